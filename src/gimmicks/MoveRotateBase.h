#pragma once
// Step mechanics shared by doors and stepping objects: a transform moves (local position) or turns (local Euler
// angles) by an offset split into a number of steps, each step lasting `_time` seconds of game time. After the
// last step the next one returns to the closed pose.
#include <functional>
#include <span>

#include "platform/core/Math.h"
#include "platform/core/Object.h"
#include "platform/runtime/Routine.h"
#include "platform/scene/FieldCodec.h"

namespace zr {

template <class T>
class TypeBuilder;

enum class ActionRotateOrMoveEnum : int32_t { Move = 0, Rotate = 1 };
std::span<const EnumName<ActionRotateOrMoveEnum>> DescribeEnum(ActionRotateOrMoveEnum);

class MoveRotateBase : public Component {
 public:
  using Completion = std::function<void()>;
  using Mechanic = std::function<void(Completion)>;

  // Stores the settings, chooses the mechanic, puts the transform in the open pose (isOpen) or the closed one.
  // A null transform means the component's own.
  void InitData(Transform* transformObj, ActionRotateOrMoveEnum state, Vec3 offcet, float time, bool isOpen,
                int stateNumber, float lateTime);
  // One step; the completion runs when the step has reached its target (after `_lateTime` for a rotation).
  // A rotation does nothing while the component's object is not active in the hierarchy, unless the owner asked
  // for inactive steps to land (SetLandsWhileInactive): then it lands on its target at once, as a move does.
  void Move(Completion callback);
  void Rotate(Completion callback);

  // The chosen mechanic (Move or Rotate); empty until InitData chose one.
  const Mechanic& CallAction() const { return _callAction; }
  int CurrentState() const { return _currentState; }
  int NumberOfState() const { return _numberOfState; }
  // Whether a step is under way.
  bool IsStepping() const { return _isStepping; }
  float StepTime() const { return _time; }
  ActionRotateOrMoveEnum StepMode() const { return _mode; }
  Vec3 StepOffset() const { return _offset; }

  void SetLandsWhileInactive(bool lands) { _landsWhileInactive = lands; }
  // After InitData with the closed pose: puts the transform where `step` steps from closed take it (clamped to
  // 0..number of steps) and sets the step counter, so the next step goes on from there.
  void RestoreStep(int step);

  // A step cut short by its object being deactivated lands on its target at once and completes, so that an
  // owner waiting for the completion is not left waiting for good.
  void OnDisable() override;

 protected:
  ActionRotateOrMoveEnum _mode = ActionRotateOrMoveEnum::Rotate;
  Vec3 _offset{};
  Mechanic _callAction;
  float _time = 0;
  Quat _closedRotation{}, _openRotation{}, _targetRotation{}, _startRotation{};
  Vec3 _closedPosition{}, _openPosition{}, _targetPosition{}, _startPosition{};
  Ref<SceneObject> _transform;  // the object whose transform moves
  float _timer = 0;
  bool _state = false;
  int _numberOfState = 1;
  int _currentState = 0;
  float _lateTime = 0;
  bool _isStepping = false;
  RoutineHandle _stepRoutine;
  Completion _pendingCompletion;
  bool _stepIsRotation = false;
  bool _landsWhileInactive = false;

 private:
  Transform* MovedTransform() const;
  // Steps 1 to 4 of a step: bookkeeping and the target pose.
  void BeginStep(bool rotation);
  Routine StepRoutine(bool rotation);
  void Land();
  void ApplyProgress(bool rotation, float t);
  void ApplyTarget(bool rotation);
};

}  // namespace zr
