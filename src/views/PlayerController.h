#pragma once
// The player of a 3D level: the main camera, moved by quarter turns and by look positions.
//
//  - RotateTween turns the camera by an angle over `_rotateTime` seconds, each Euler angle interpolated on its
//    own; a turn asked for while one runs is ignored.
//  - A tapped look position puts the camera at its place and angle: over `_moveTime` seconds along the curve
//    `_moveEase`, or at once when `_moveTime` is 0. The placement left goes onto the look history, and only the
//    look positions visible from the new one are shown.
//  - ResumePosAndRotate is the back step to the placement before; look positions ignore taps for
//    WAIT_TIME_RESUME_UNTIL_MOVE seconds after it.
//  - The controller holds the level's progress flags (`Progress`); the progress id of every object tapped through
//    the tap router reaches them.
//  - On the save cycle the camera's placement goes into the player-position store of the level; when the level
//    starts again with a stored position that is a look position's place, the camera goes back there through
//    the look positions that lead to it, so the back steps work as before.
#include <functional>
#include <vector>

#include "game_state/GameInterfaces.h"
#include "game_state/ProgressIndexManager.h"
#include "platform/core/Math.h"
#include "platform/scene/SceneEvent.h"
#include "platform/tween/Ease.h"
#include "utility/Singleton.h"
#include "views/LookPosition3D.h"

namespace zr {

template <class T>
class TypeBuilder;
class TapItemController;

class PlayerController : public Singleton<PlayerController> {
 public:
  static constexpr float WAIT_TIME_RESUME_UNTIL_MOVE = 0.6f;

  // Scene events.
  SceneEvent<> OnPeak;
  SceneEvent<int> OnResumeBeforeLookPos;

  bool CanMovePosition = true;
  IUnlockData* Progress = nullptr;

  void RotateTween(Vec3 rotateVec);
  void RotateRight() { RotateTween({0, 90, 0}); }
  void RotateLeft() { RotateTween({0, -90, 0}); }
  void PositionController_MoveToPosition(Transform* pointToMove, const LookPositionList& anotherLookPositions);
  void PositionController_MoveToPositionAndRotation(Transform* pointToMove, const LookPositionList& anotherLookPosList);
  void ResumePosAndRotate();
  void InitalizeProgress(IUnlockData* progress);
  void Pause(std::function<void()> callAction, float pause);
  void PauseRealize(std::function<void()> action, float pause);
  void EventAction_Save();
  void OnRestart();

  // Where an examined item is held: in front of the camera by `_distanceOfItemToCamera`.
  Vec3 TargePosition() const;
  Transform* TargeTransform() const { return _transform; }

  const LookHistory& History() const { return _lookPosHistory; }
  int LookPosIndex() const { return _lookPosHistory.LookPosIndex(); }
  bool IsRotating() const { return _isRotate; }
  bool IsTravelling() const { return _isTravel; }
  bool IsLockMoveLookPos() const { return _isLockMoveLookPos; }

  void OnCreate() override;
  void OnEnable() override;
  void OnStart() override;
  void OnUpdate() override;
  void OnPostUpdate() override;
  void OnDisable() override;
  // The placement is stored before the singleton base lets the controller go, whichever of the quit
  // notifications comes first.
  void OnQuitting() override;

  static void Describe(TypeBuilder<PlayerController>& t);

 private:
  float _distanceOfItemToCamera = 0.5f;
  Ref<PositionController> _startPos;
  Ref<TapItemController> _tapIData;
  Transform* _transform = nullptr;
  float _rotateTime = 0;
  float _moveTime = 0;
  Ease _moveEase = Ease::InOutSine;

  // Turn.
  bool _isRotate = false;
  float _timeRotate = 0;
  double _startTime = 0;
  Vec3 _startRotate{}, _targetRotate{};
  // Walk (recorded only).
  Vec3 _startPositionVector3{};
  float _distance = 0;
  float _timeMove = 0;
  bool _isMove = false;
  // Travel to a placement.
  bool _isTravel = false;
  float _travelTime = 0;
  Vec3 _travelFromPos{}, _travelToPos{};
  Quat _travelFromRot{}, _travelToRot{};
  // Back-step block.
  float _timer = 0;
  bool _isLockMoveLookPos = false;
  bool _progressListened = false;
  LookHistory _lookPosHistory;

  bool TakeCamera();
  void PlaceCamera(Vec3 position, Quat rotation, bool instantly);
  Vec3 PlacementPosition() const;
  Quat PlacementRotation() const;
  void RestoreLastLookPosition();
  void OnTapProgress(int progressId);
};

}  // namespace zr
