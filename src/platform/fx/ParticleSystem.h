#pragma once
// A particle system: an emitter that sends out particles for `duration` seconds (again and again when
// `looping`), `rateOverTime` a second plus `burstCount` at the start of every loop, each living `startLifetime`
// seconds from a point (or a box of `emitBox`) in a cone of `spreadAngle` degrees around `direction`, at
// `startSpeed`, pulled by `gravity`, `startSize` wide, coloured `startColor` times `colorOverLifetime` (colours
// spread evenly over a particle's life; empty: no change).
//
// It runs in the frame loop on scaled time while its object is active and it is enabled. All units are those of
// its object's local space: pixels of the canvas for a system on a rectangle object of a canvas, where the UI
// draws it over the object's own graphics; world units for a system on a plain object outside the canvases, which
// the 3D world renderer draws as camera-facing squares among the room's meshes. At most `maxParticles` live at
// once; the particle storage is made when the system first plays, so a running system does not allocate.
//
// Changing the start colour or size affects particles emitted from then on.
#include <cstdint>
#include <memory>
#include <vector>

#include "platform/core/Object.h"
#include "platform/fx/ParticleBuffer.h"
#include "platform/scene/Assets.h"

namespace zr {

template <class T>
class TypeBuilder;

class ParticleSystem : public Component {
 public:
  ParticleSystem();
  static void Describe(TypeBuilder<ParticleSystem>& t);

  bool WantsPostUpdate() const override { return false; }
  void OnEnable() override;
  void OnUpdate() override;

  float Duration() const { return _duration; }
  void SetDuration(float d) { _duration = d; }
  Color StartColor() const { return _startColor; }
  void SetStartColor(Color c) { _startColor = c; }
  bool Looping() const { return _looping; }
  void SetLooping(bool loop) { _looping = loop; }
  void SetRate(float perSecond) { _rateOverTime = perSecond; }
  void SetBurst(int count) { _burstCount = count; }
  void SetLifetime(float seconds) { _startLifetime = seconds; }
  void SetStartSize(float size) { _startSize = size; }
  void SetStartSpeed(float speed) { _startSpeed = speed; }
  void SetGravity(Vec3 g) { _gravity = g; }
  void SetDirection(Vec3 d) { _direction = d; }
  void SetSpreadAngle(float degrees) { _spreadAngle = degrees; }
  void SetColorOverLifetime(std::vector<Color> colors) { _colorOverLifetime = std::move(colors); }
  void SetMaxParticles(int n) { _maxParticles = n; }
  void SetSeed(uint32_t seed) { _random = seed ? seed : 1; }

  // Starts (or restarts) emitting from the beginning of a loop; particles alive go on.
  void Play();
  // Stops emitting; particles alive live out their lifetime.
  void Stop();
  // Removes every particle.
  void Clear();
  // Sends out `count` particles now (within maxParticles).
  void Emit(int count);
  bool IsEmitting() const { return _emitting; }
  // Emitting, or particles still alive.
  bool IsAlive() const { return _emitting || _buffer->count > 0; }
  size_t ParticleCount() const { return _buffer->count; }
  // Seconds into the current loop.
  float LoopTime() const { return _time; }
  // The colour over lifetime at a fraction 0..1 of a particle's life (white without colours).
  Color LifetimeColor(float fraction) const;

  const ParticleBuffer& Buffer() const { return *_buffer; }
  std::shared_ptr<const ParticleBuffer> BufferShared() const { return _buffer; }
  const Sprite* Picture() const { return _picture.Get(); }

  // Advances the system by `dt` seconds (the frame loop calls it with the frame's scaled time).
  void Simulate(float dt);

 private:
  float _duration = 5;  // seconds of one emission loop
  bool _looping = true;
  bool _playOnAwake = true;
  float _rateOverTime = 10;
  int _burstCount = 0;
  float _startLifetime = 1;
  float _startSize = 16;
  float _startSpeed = 100;
  Color _startColor = Color::White();
  Vec3 _gravity;
  Vec3 _direction{0, 1, 0};
  float _spreadAngle = 30;
  Vec3 _emitBox;
  std::vector<Color> _colorOverLifetime;
  int _maxParticles = 200;
  Asset<Sprite> _picture;

  std::shared_ptr<ParticleBuffer> _buffer;
  bool _emitting = false;
  float _time = 0;
  float _pending = 0;  // fractional particles owed by the rate
  uint32_t _random = 0x9e3779b9u;

  float Random01();
  void Reserve();
  void EmitOne();
};

void RegisterFxTypes();

}  // namespace zr
