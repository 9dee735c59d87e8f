/*
 * Moves or turns one transform between a closed pose and an offset pose in timed steps. InitData
 * fixes both poses and picks Move or Rotate as the mechanic; each call of it goes through
 * BeginStep, which sets the target, then StepRoutine, which advances the pose frame by frame, then
 * Land, which finishes the step and runs the completion. Without frames to run on, a step can skip
 * the routine and go straight to Land. InitData must come first, since the later steps rely on the
 * closed pose it records.
 */
#include "gimmicks/MoveRotateBase.h"

#include <algorithm>

#include "platform/core/HotPath.h"
#include "platform/runtime/Engine.h"

namespace zr {

std::span<const EnumName<ActionRotateOrMoveEnum>> DescribeEnum(ActionRotateOrMoveEnum) {
  static const EnumName<ActionRotateOrMoveEnum> names[] = {{ActionRotateOrMoveEnum::Move, "Move"},
                                                           {ActionRotateOrMoveEnum::Rotate, "Rotate"}};
  return names;
}

Transform* MoveRotateBase::MovedTransform() const {
  SceneObject* o = _transform.Get();
  return o ? &o->GetTransform() : nullptr;
}

ZR_LOAD_PATH void MoveRotateBase::InitData(Transform* transformObj, ActionRotateOrMoveEnum state, Vec3 offcet,
                                           float time, bool isOpen, int stateNumber, float lateTime) {
  _mode = state;
  _offset = offcet;
  _time = time;
  _transform.Reset(transformObj ? transformObj->Owner() : Owner());
  _state = isOpen;
  _numberOfState = stateNumber;
  // An open start counts as having made all steps: with 3 steps the counter is 3, so the next step
  // raises it to 4, passes the limit and goes back to closed.
  _currentState = isOpen ? stateNumber : 0;
  _lateTime = lateTime;
  _callAction = nullptr;

  Transform* t = MovedTransform();
  if (t) {
    if (_mode == ActionRotateOrMoveEnum::Move) {
      _closedPosition = t->LocalPosition();
      _openPosition = _closedPosition + _offset;
      _callAction = [this](Completion c) { Move(std::move(c)); };
      t->SetLocalPosition(_state ? _openPosition : _closedPosition);
    } else if (_mode == ActionRotateOrMoveEnum::Rotate) {
      _closedRotation = t->LocalRotation();
      Vec3 e = _closedRotation.EulerAngles();
      e = Vec3(WrapDegrees(e.x), WrapDegrees(e.y), WrapDegrees(e.z));
      _openRotation = Quat::Euler(e + _offset);
      _callAction = [this](Completion c) { Rotate(std::move(c)); };
      t->SetLocalRotation(_state ? _openRotation : _closedRotation);
    }
  }
  // From here on _state tells what the next step does, not how the object stands: true adds a
  // share of the offset, false returns to closed. A closed start therefore leaves it true.
  _state = !_state;
  _time = std::max(_time, 0.0f);
}

void MoveRotateBase::RestoreStep(int step) {
  // Guards the division below when the number of steps is 0.
  int n = std::max(_numberOfState, 1);
  step = std::clamp(step, 0, _numberOfState);
  _currentState = step;
  // The last step counts as open: the next one returns to the closed pose.
  _state = step < _numberOfState;
  Transform* t = MovedTransform();
  if (!t) return;
  // Measured from the closed pose, not the present one: offset 90 in 3 steps restored at step 2
  // gives 60.
  Vec3 part = _offset * (static_cast<float>(step) / static_cast<float>(n));
  if (_mode == ActionRotateOrMoveEnum::Move) {
    t->SetLocalPosition(_closedPosition + part);
  } else if (_mode == ActionRotateOrMoveEnum::Rotate) {
    Vec3 e = _closedRotation.EulerAngles();
    e = Vec3(WrapDegrees(e.x), WrapDegrees(e.y), WrapDegrees(e.z));
    t->SetLocalRotation(step == 0 ? _closedRotation : Quat::Euler(e + part));
  }
}

// Sets start and target for the next step. With 3 steps the counter runs 1, 2, 3 and then back to
// 0, where the target is the recorded closed pose itself, so no rounding from the earlier
// additions remains.
void MoveRotateBase::BeginStep(bool rotation) {
  Transform* t = MovedTransform();
  _timer = 0;
  if (t) {
    _startPosition = t->LocalPosition();
    _startRotation = t->LocalRotation();
  }
  _currentState += 1;
  int n = std::max(_numberOfState, 1);
  if (_currentState > _numberOfState) {
    _currentState = 0;
    _targetPosition = _closedPosition;
    _targetRotation = _closedRotation;
    _state = true;
  } else if (_state) {
    Vec3 part = _offset / static_cast<float>(n);
    _targetPosition = _startPosition + part;
    _targetRotation = Quat::Euler(_startRotation.EulerAngles() + part);
  } else {
    _targetPosition = _closedPosition;
    _targetRotation = _closedRotation;
    _state = true;
  }
  (void)rotation;
}

void MoveRotateBase::ApplyProgress(bool rotation, float t) {
  Transform* tr = MovedTransform();
  if (!tr) return;
  t = std::clamp(t, 0.0f, 1.0f);
  if (rotation) {
    // The limit is an angle from the start pose: offset (0, 90, 0) at t = 0.5 allows 45 degrees,
    // and RotateTowards does not pass the target.
    tr->SetLocalRotation(Quat::RotateTowards(_startRotation, _targetRotation, t * _offset.Length()));
  } else {
    tr->SetLocalPosition(_startPosition + (_targetPosition - _startPosition) * t);
  }
}

void MoveRotateBase::ApplyTarget(bool rotation) {
  Transform* tr = MovedTransform();
  if (!tr) return;
  if (rotation) tr->SetLocalRotation(_targetRotation);
  else tr->SetLocalPosition(_targetPosition);
}

Routine MoveRotateBase::StepRoutine(bool rotation) {
  while (_timer < 1) {
    ApplyProgress(rotation, _timer);
    co_await NextFrame{};
    Engine* engine = Engine::Current();
    float dt = engine ? engine->Time().Delta() : 0.0f;
    // _timer is the finished share of the step: 0.1 s of a 0.5 s step adds 0.2. A step time of 0
    // ends after one frame and avoids dividing by zero.
    _timer = _time > 0 ? _timer + dt / _time : 1.0f;
  }
  ApplyTarget(rotation);
  // The object already stands on its target during this wait, yet IsStepping stays true until
  // Land.
  if (rotation && _lateTime > 0) co_await WaitSeconds{_lateTime};
  Land();
}

void MoveRotateBase::Land() {
  ApplyTarget(_stepIsRotation);
  _timer = 1;
  _isStepping = false;
  // Moved out and cleared before the call, because the completion may start the next step, which
  // stores a completion of its own in the same member.
  Completion done = std::move(_pendingCompletion);
  _pendingCompletion = nullptr;
  if (done) done();
}

void MoveRotateBase::OnDisable() {
  // Acts only on a running step whose object really went inactive in the hierarchy.
  if (!_isStepping || !Owner() || Owner()->ActiveInHierarchy()) return;
  if (Engine* engine = Engine::Current()) engine->StopRoutine(_stepRoutine);
  Land();
}

void MoveRotateBase::Move(Completion callback) {
  Engine* engine = Engine::Current();
  // A new step replaces a running one and starts from the pose reached so far; the replaced step's
  // completion is overwritten without being run.
  if (engine && _isStepping) engine->StopRoutine(_stepRoutine);
  _isStepping = false;
  BeginStep(false);
  _stepIsRotation = false;
  _pendingCompletion = std::move(callback);
  if (!engine || !Owner() || !Owner()->ActiveInHierarchy()) {
    // No frames run for an inactive object: the step lands at once.
    Land();
    return;
  }
  _isStepping = true;
  _stepRoutine = engine->StartRoutine(this, StepRoutine(false));
}

void MoveRotateBase::Rotate(Completion callback) {
  Engine* engine = Engine::Current();
  if (!engine || !Owner() || !Owner()->ActiveInHierarchy()) {
    // The callback is dropped here without running, so a caller must not wait for it.
    if (!_landsWhileInactive) return;
    // As for a move: no frames run for an inactive object, so the turn lands on its target at once.
    if (engine && _isStepping) engine->StopRoutine(_stepRoutine);
    _isStepping = false;
    BeginStep(true);
    _stepIsRotation = true;
    _pendingCompletion = std::move(callback);
    Land();
    return;
  }
  if (_isStepping) engine->StopRoutine(_stepRoutine);
  _isStepping = false;
  BeginStep(true);
  _stepIsRotation = true;
  _pendingCompletion = std::move(callback);
  _isStepping = true;
  _stepRoutine = engine->StartRoutine(this, StepRoutine(true));
}

}  // namespace zr
