/*
 * Sets frame pacing, trails a camera behind a target, cycles a particle system's start colour and
 * reads scene names out of JSON. The components share no state and take the current engine afresh
 * in each callback, doing nothing without one. The colour cycle depends on its creation step,
 * which works out the time per colour that the updates then count against.
 */
#include "utility/SceneComponents.h"

#include <algorithm>
#include <cmath>

#include "platform/runtime/Engine.h"
#include "platform/scene/Registry.h"

namespace zr {

void FPSInitializer::OnCreate() {
  Engine* engine = Engine::Current();
  if (!engine) return;
  engine->MutableTime().vSyncCount = 0;
  engine->MutableTime().targetFrameRate = _targetFPS;
}

void FPSInitializer::Describe(TypeBuilder<FPSInitializer>& t) {
  t.Doc("Switches vertical sync off and sets the target frame rate at creation.");
  t.Field("_targetFPS", &FPSInitializer::_targetFPS);
}

void CameraFollow::OnPostUpdate() {
  SceneObject* goal = target.Get();
  Engine* engine = Engine::Current();
  if (!goal || !engine) return;
  Transform& self = Owner()->GetTransform();
  Vec3 targetPosition = goal->GetTransform().Position();
  // With SmoothSpeed 5 and a 0.02 s frame the camera covers 0.1 of the remaining way. A 0.5 s
  // hitch would give 2.5; the clamp makes it land on the goal instead of overshooting.
  float fraction = std::clamp(SmoothSpeed * engine->Time().Delta(), 0.0f, 1.0f);
  self.SetPosition(Vec3::Lerp(self.Position(), targetPosition + offset, fraction));
  // Comes after the move so that the aim is taken from the new position.
  self.LookAt(targetPosition);
}

void ParticleColorOverDuration::OnCreate() {
  if (!_particleSystem) _particleSystem.Reset(GetComponent<ParticleSystem>());
  ParticleSystem* ps = _particleSystem.Get();
  // A step of 0 marks the cycle as off: OnUpdate returns on it, which also keeps it from dividing
  // by zero.
  _step = (ps && !_colorList.empty()) ? ps->Duration() / static_cast<float>(_colorList.size()) : 0;
  _elapsed = 0;
  _index = 0;
}

void ParticleColorOverDuration::OnUpdate() {
  ParticleSystem* ps = _particleSystem.Get();
  if (!ps || _colorList.empty() || !(_step > 0)) return;
  Engine* engine = Engine::Current();
  if (!engine) return;
  _elapsed += engine->Time().Delta();
  if (_elapsed < _step) return;
  // A long frame can span several steps. With a step of 0.5 s and 1.7 s elapsed, 3 steps are taken
  // and 0.2 s is carried over, so the rhythm doesn't drift.
  double steps = std::floor(_elapsed / _step);
  _elapsed -= static_cast<float>(steps) * _step;
  auto size = static_cast<long long>(_colorList.size());
  // The count is reduced by the list size while still a double, so that a huge one can't overflow
  // the integer conversion.
  _index = static_cast<int>((_index + static_cast<long long>(std::fmod(steps, static_cast<double>(size)))) % size);
  ps->SetStartColor(_colorList[static_cast<size_t>(_index)]);
}

void ParticleColorOverDuration::Describe(TypeBuilder<ParticleColorOverDuration>& t) {
  t.Field("_colorList", &ParticleColorOverDuration::_colorList);
  t.Field("_particleSystem", &ParticleColorOverDuration::_particleSystem);
}

void CameraFollow::Describe(TypeBuilder<CameraFollow>& t) {
  t.Doc("Follows target at offset, smoothed by SmoothSpeed, looking at it.");
  t.Field("target", &CameraFollow::target);
  t.Field("offset", &CameraFollow::offset);
  t.Field("SmoothSpeed", &CameraFollow::SmoothSpeed);
}

void SceneReference::Describe(TypeBuilder<SceneReference>& t) {
  t.Doc("A scene by name.");
  t.Field("m_SceneName", &SceneReference::m_SceneName);
}

// Null and an object without m_SceneName both read as an empty name. A value of another kind fails
// with out untouched, whereas a failure inside an object leaves the name already cleared.
bool FieldCodec<SceneReference>::Read(SceneReference& out, JsonView j, LoadContext& ctx) {
  if (j.IsString()) {
    out.m_SceneName = j.AsString();
    return true;
  }
  if (j.IsObject()) {
    out.m_SceneName.clear();
    for (const auto& key : j.Keys()) {
      // Rejecting unknown keys reports a misspelt field instead of reading it as an empty name.
      if (key != "m_SceneName") {
        ctx.Fail("unknown field \"" + key + "\" of a scene reference (expected m_SceneName)");
        return false;
      }
    }
    JsonView name = j;
    const bool hasName = j.Find("m_SceneName", &name);
    if (hasName && !name.IsString()) {
      ctx.Fail("m_SceneName: expected a scene name (a string), got " + name.KindName());
      return false;
    }
    if (hasName) out.m_SceneName = name.AsString();
    return true;
  }
  if (j.IsNull()) {
    out.m_SceneName.clear();
    return true;
  }
  ctx.Fail("expected a scene name (a string), got " + j.KindName());
  return false;
}

}  // namespace zr
