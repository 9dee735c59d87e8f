#pragma once
// Components over the engine's animator: an event at the end of a state, and an animator stepped at a fixed
// frame rate of its own.
#include <string>

#include "platform/anim/Animator.h"
#include "platform/core/Object.h"
#include "platform/scene/SceneEvent.h"

namespace zr {

template <class T>
class TypeBuilder;

// Each frame, until it has fired, when its animator exists and its object is active: if layer 0 plays the state
// named _selectedAnimStateName and its normalised time has reached 1, raises _onAnimEnd once. Replay(stateName)
// plays that state from its start and re-arms the event. The animator defaults to the one on its own object.
class AnimEndEvent : public Component {
 public:
  void Replay(std::string stateName);
  bool HasFired() const { return _isFired; }
  SceneEvent<>& OnAnimEndEvent() { return _onAnimEnd; }
  void OnUpdate() override;
  bool WantsPostUpdate() const override { return false; }
  static void Describe(TypeBuilder<AnimEndEvent>& t);

 private:
  Ref<Animator> _animator;
  std::string _selectedAnimStateName;
  SceneEvent<> _onAnimEnd;
  bool _isFired = false;
  Animator* GetAnimator() const;
};

// Takes the animator of its object off automatic update and advances it by the collected frame time each time
// that reaches 1 / _fps (a _fps of 0 or less steps it every frame).
class AnimatorFPSController : public Component {
 public:
  void OnCreate() override;
  void OnUpdate() override;
  bool WantsPostUpdate() const override { return false; }
  static void Describe(TypeBuilder<AnimatorFPSController>& t);

 private:
  float _fps = 30;
  float _timer = 0;
  Ref<Animator> _animator;
};

}  // namespace zr
