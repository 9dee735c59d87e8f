/*
 * Runs a particle system on the CPU: it emits, ages, moves and colours particles in a preallocated
 * buffer. OnEnable may call Play, which restarts the emission clock and fires a burst; after that
 * OnUpdate passes the frame time to Simulate. Live particles stay packed at the front of the
 * buffer, with its count as the boundary, and both bursts and timed emission go through EmitOne.
 * Stop ends emission only, so particles already alive play out, while Clear drops them at once.
 */
#include "platform/fx/ParticleSystem.h"

#include <algorithm>
#include <cmath>

#include "platform/runtime/Engine.h"
#include "platform/scene/Registry.h"

namespace zr {

namespace {
constexpr int MAX_PARTICLES_LIMIT = 100000;
constexpr float PI = 3.14159265358979f;

Vec3 Normalised(Vec3 v) {
  float len = std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
  if (len < 1e-6f) return {0, 1, 0};
  return {v.x / len, v.y / len, v.z / len};
}

Vec3 Cross(Vec3 a, Vec3 b) { return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x}; }

Color Multiply(Color a, Color b) { return {a.r * b.r, a.g * b.g, a.b * b.b, a.a * b.a}; }
}  // namespace

ParticleSystem::ParticleSystem() : _buffer(std::make_shared<ParticleBuffer>()) {}

void ParticleSystem::Describe(TypeBuilder<ParticleSystem>& t) {
  t.Doc("Emits particles in the frame loop; drawn over its object in the UI (local units: canvas pixels), or in the "
        "3D world facing the camera when its object is outside the canvases (world units).");
  t.Field("duration", &ParticleSystem::_duration);
  t.Field("looping", &ParticleSystem::_looping);
  t.Field("playOnAwake", &ParticleSystem::_playOnAwake);
  t.Field("rateOverTime", &ParticleSystem::_rateOverTime);
  t.Field("burstCount", &ParticleSystem::_burstCount);
  t.Field("startLifetime", &ParticleSystem::_startLifetime);
  t.Field("startSize", &ParticleSystem::_startSize);
  t.Field("startSpeed", &ParticleSystem::_startSpeed);
  t.Field("startColor", &ParticleSystem::_startColor);
  t.Field("gravity", &ParticleSystem::_gravity);
  t.Field("direction", &ParticleSystem::_direction);
  t.Field("spreadAngle", &ParticleSystem::_spreadAngle);
  t.Field("emitBox", &ParticleSystem::_emitBox);
  t.Field("colorOverLifetime", &ParticleSystem::_colorOverLifetime);
  t.Field("maxParticles", &ParticleSystem::_maxParticles);
  t.Field("picture", &ParticleSystem::_picture);
  t.Method("Play", &ParticleSystem::Play);
  t.Method("Stop", &ParticleSystem::Stop);
  t.Method("Clear", &ParticleSystem::Clear);
}

void ParticleSystem::OnEnable() {
  if (_playOnAwake && !_emitting) Play();
}

void ParticleSystem::OnUpdate() {
  Engine* engine = Engine::Current();
  if (engine) Simulate(engine->Time().Delta());
}

// The state must not be zero, since the shifts and xors would keep it zero for ever. The top 24
// bits fit a float exactly, so the result is at least 0 and always below 1.
float ParticleSystem::Random01() {
  // xorshift32: cheap, repeatable, no allocation
  _random ^= _random << 13;
  _random ^= _random >> 17;
  _random ^= _random << 5;
  return static_cast<float>(_random >> 8) / static_cast<float>(1u << 24);
}

void ParticleSystem::Reserve() {
  size_t want = static_cast<size_t>(std::clamp(_maxParticles, 0, MAX_PARTICLES_LIMIT));
  if (_buffer->particles.size() < want) _buffer->particles.resize(want);
}

void ParticleSystem::Play() {
  Reserve();
  _emitting = true;
  _time = 0;
  _pending = 0;
  Emit(_burstCount);
}

void ParticleSystem::Stop() { _emitting = false; }

void ParticleSystem::Clear() { _buffer->count = 0; }

void ParticleSystem::Emit(int count) {
  Reserve();
  for (int i = 0; i < count; ++i) EmitOne();
}

// Blends evenly spaced colours. With three colours and fraction 0.75, f is 1.5, so i is 1 and k is
// 0.5, halfway between the second and third. At fraction 1 the cap of n - 2 keeps i + 1 in range
// and k becomes 1.
Color ParticleSystem::LifetimeColor(float fraction) const {
  const size_t n = _colorOverLifetime.size();
  if (n == 0) return Color::White();
  if (n == 1) return _colorOverLifetime[0];
  float f = std::clamp(fraction, 0.0f, 1.0f) * static_cast<float>(n - 1);
  size_t i = std::min(static_cast<size_t>(f), n - 2);
  float k = f - static_cast<float>(i);
  const Color& a = _colorOverLifetime[i];
  const Color& b = _colorOverLifetime[i + 1];
  return {a.r + (b.r - a.r) * k, a.g + (b.g - a.g) * k, a.b + (b.b - a.b) * k, a.a + (b.a - a.a) * k};
}

void ParticleSystem::EmitOne() {
  // The buffer never shrinks, so a lowered _maxParticles has to be applied here as well as the
  // storage size. Once full, further particles are dropped.
  const size_t limit = std::min(_buffer->particles.size(), static_cast<size_t>(std::max(_maxParticles, 0)));
  if (_buffer->count >= limit) return;
  Particle& p = _buffer->particles[_buffer->count++];
  // A direction in the cone: tilt the axis by up to half the spread, around it at a random angle.
  Vec3 axis = Normalised(_direction);
  // The helper vector must not be nearly parallel to the axis, or the cross product would shrink
  // towards zero and give no usable side.
  Vec3 side = std::fabs(axis.z) < 0.9f ? Normalised(Cross(axis, {0, 0, 1})) : Normalised(Cross(axis, {1, 0, 0}));
  Vec3 up = Cross(axis, side);
  // A spread of 90 gives a tilt between -45 and 45 degrees, here in radians.
  float tilt = (Random01() * 2 - 1) * std::clamp(_spreadAngle, 0.0f, 360.0f) * 0.5f * PI / 180.0f;
  float around = Random01() * 2 * PI;
  Vec3 off = side * std::cos(around) + up * std::sin(around);
  Vec3 dir = axis * std::cos(tilt) + off * std::sin(tilt);
  p.position = {(Random01() - 0.5f) * _emitBox.x, (Random01() - 0.5f) * _emitBox.y, (Random01() - 0.5f) * _emitBox.z};
  p.velocity = dir * _startSpeed;
  p.startColor = _startColor;
  p.color = Multiply(_startColor, LifetimeColor(0));
  p.size = _startSize;
  p.age = 0;
  p.lifetime = _startLifetime > 0 ? _startLifetime : 0.001f;
}

void ParticleSystem::Simulate(float dt) {
  if (!std::isfinite(dt) || dt <= 0) return;
  ParticleBuffer& b = *_buffer;
  // Age and move what is alive; the dead are replaced by the last live one.
  for (size_t i = 0; i < b.count;) {
    Particle& p = b.particles[i];
    p.age += dt;
    if (p.age >= p.lifetime - 1e-5f) {
      // The moved particle has not been aged this step, so i stays put and the next pass handles
      // it. Buffer order is therefore not emission order.
      p = b.particles[b.count - 1];
      --b.count;
      continue;
    }
    p.velocity = p.velocity + _gravity * dt;
    p.position = p.position + p.velocity * dt;
    p.color = Multiply(p.startColor, LifetimeColor(p.age / p.lifetime));
    ++i;
  }
  // Emission comes after ageing, so new particles keep age 0 and their start position until the
  // next step.
  if (!_emitting) return;
  float step = dt;
  // Splits the step at loop ends. With duration 1, _time 0.9, rate 10 and a step of 0.3, the first
  // pass covers 0.1 and emits one particle, the loop restarts with its burst, and the second pass
  // covers 0.2 and emits two.
  while (step > 0) {
    const float loopLeft = _duration > 0 ? _duration - _time : step;
    const float part = std::min(step, loopLeft);
    _pending += std::max(_rateOverTime, 0.0f) * part;
    int whole = static_cast<int>(_pending + 1e-4f);  // sums of frame times fall a hair short
    // The fraction carries over to later frames, so low rates still emit; it can dip slightly
    // below zero after the rounding allowance above.
    _pending -= static_cast<float>(whole);
    for (int i = 0; i < whole; ++i) EmitOne();
    _time += part;
    step -= part;
    if (_duration > 0 && _time >= _duration - 1e-6f) {
      if (!_looping) {
        _emitting = false;
        _time = _duration;
        return;
      }
      _time = 0;
      for (int i = 0; i < _burstCount; ++i) EmitOne();
    }
    if (_duration <= 0) break;
  }
}

void RegisterFxTypes() { TypeRegistry::Instance().Component<ParticleSystem>("ParticleSystem"); }

}  // namespace zr
