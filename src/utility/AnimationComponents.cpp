/*
 * Raises an event when a chosen animation state ends, and drives an animator at its own frame
 * rate. Both work by polling in OnUpdate: the first compares state and normalised time until
 * _isFired is set, the second gathers frame time in _timer.
 */
#include "utility/AnimationComponents.h"

#include "platform/runtime/Engine.h"
#include "platform/scene/Registry.h"

namespace zr {

Animator* AnimEndEvent::GetAnimator() const {
  // A reference that was once set is used even if it now yields null, with no fallback to the
  // object's own animator.
  return _animator.WasSet() ? _animator.Get() : GetComponent<Animator>();
}

void AnimEndEvent::OnUpdate() {
  if (_isFired) return;
  Animator* animator = GetAnimator();
  if (!animator || !Owner()->ActiveInHierarchy()) return;
  if (!animator->IsCurrentState(_selectedAnimStateName)) return;
  if (animator->NormalizedTime() + 1e-6f < 1.0f) return;
  // Set before the event is raised, so a listener that calls Replay() can re-arm it; set
  // afterwards it would undo that.
  _isFired = true;
  _onAnimEnd.Invoke();
}

void AnimEndEvent::Replay(std::string stateName) {
  Animator* animator = GetAnimator();
  if (!animator) return;
  _selectedAnimStateName = std::move(stateName);
  animator->Play(_selectedAnimStateName, 0, 0);
  // Apply the switch now, so that the finished state it replaces cannot fire the re-armed event.
  animator->Step(0);
  _isFired = false;
}

void AnimEndEvent::Describe(TypeBuilder<AnimEndEvent>& t) {
  t.Doc("Raises _onAnimEnd once when the animator's state _selectedAnimStateName reaches its end.");
  t.Field("_animator", &AnimEndEvent::_animator);
  t.Field("_selectedAnimStateName", &AnimEndEvent::_selectedAnimStateName);
  t.Field("_onAnimEnd", &AnimEndEvent::_onAnimEnd);
  t.Method("Replay", &AnimEndEvent::Replay);
}

void AnimatorFPSController::OnCreate() {
  _animator.Reset(GetComponent<Animator>());
  if (Animator* a = _animator.Get()) a->SetAutoUpdate(false);
}

void AnimatorFPSController::OnUpdate() {
  Animator* animator = _animator.Get();
  Engine* engine = Engine::Current();
  if (!animator || !engine) return;
  _timer += engine->Time().Delta();
  // At _fps 30 the limit is 0.0333 s, so 60 Hz frames step every second time; the small margin
  // absorbs rounding.
  if (_fps > 0 && _timer + 1e-6f < 1.0f / _fps) return;
  // Passes all collected time, so a long frame becomes one long step and no time is lost.
  animator->Step(_timer);
  _timer = 0;
}

void AnimatorFPSController::Describe(TypeBuilder<AnimatorFPSController>& t) {
  t.Doc("Steps its object's animator at _fps frames per second instead of every frame.");
  t.Field("_fps", &AnimatorFPSController::_fps);
}

}  // namespace zr
