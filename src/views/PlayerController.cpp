/*
 * Moves the camera of a 3D level: turns, travels to tapped look positions, steps back, and saves
 * and restores its place. Taps arrive as static events, heard between OnEnable and OnDisable. A
 * look move first pushes the current placement and the new visible list onto the history, then
 * PlaceCamera jumps or starts a travel that OnUpdate carries on frame by frame. A turn and a
 * travel do not run together: RotateTween refuses to start during either, and PlaceCamera ends a
 * running turn. On start, the saved position is matched to a marker and the path to it is
 * replayed, so the back step works as before.
 */
#include "views/PlayerController.h"

#include <unordered_map>
#include <unordered_set>

#include "game_state/EventAction.h"
#include "gimmicks/TapItemController.h"
#include "platform/runtime/Engine.h"
#include "platform/runtime/Routine.h"
#include "platform/scene/Registry.h"
#include "utility/EaseField.h"
#include "views/SavePlayerPosition.h"

namespace zr {

namespace {
Vec3 Wrapped(Vec3 e) { return {WrapDegrees(e.x), WrapDegrees(e.y), WrapDegrees(e.z)}; }

int ActiveBuildIndex() {
  Engine* engine = Engine::Current();
  Scene* scene = engine ? engine->Scenes().ActiveScene() : nullptr;
  // The -1 for no active scene makes both saving and restoring give up.
  return scene ? scene->BuildIndex() : -1;
}

Routine DelayRoutine(std::function<void()> action, float seconds, bool real) {
  float elapsed = 0;
  while (true) {
    // The time is tested before waiting, so a delay of 0 or less acts as soon as the routine runs.
    // With 0.5 seconds and frames of 0.2 the sum goes 0.2, 0.4, 0.6, and the action runs after the
    // third wait.
    if (elapsed >= seconds) {
      if (action) action();
      co_return;
    }
    Engine* engine = Engine::Current();
    elapsed += engine ? (real ? engine->Time().RealDelta() : engine->Time().Delta()) : 0.0f;
    co_await NextFrame{};
  }
}
}  // namespace

void PlayerController::OnCreate() {
  CanMovePosition = true;
  _lookPosHistory = LookHistory{};
  if (!_tapIData) _tapIData.Reset(GetComponent<TapItemController>());
  SetInstance(this);
}

void PlayerController::OnEnable() {
  Listen(PositionController::MoveToPosition, this, &PlayerController::PositionController_MoveToPosition);
  Listen(PositionRotationController::MoveToPosition, this,
         &PlayerController::PositionController_MoveToPositionAndRotation);
  Listen(EventAction::Save, this, &PlayerController::EventAction_Save);
}

void PlayerController::OnDisable() { OnRestart(); }

// Also registered as a callable method: after a call, taps and save events no longer reach this
// object until OnEnable runs again.
void PlayerController::OnRestart() {
  Unlisten(PositionController::MoveToPosition, this, &PlayerController::PositionController_MoveToPosition);
  Unlisten(PositionRotationController::MoveToPosition, this,
           &PlayerController::PositionController_MoveToPositionAndRotation);
  Unlisten(EventAction::Save, this, &PlayerController::EventAction_Save);
}

void PlayerController::OnStart() {
  _transform = GetTransform();
  // The start position's markers are shown before the restore, because a restored look position
  // must have the last word on what is visible.
  if (PositionController* start = _startPos.Get())
    PositionController_MoveToPosition(start->GetTransform(), start->GetVisibleAnotherPositions());
  RestoreLastLookPosition();
}

bool PlayerController::TakeCamera() {
  // Normally set in OnStart; the search by tag covers calls that come earlier.
  if (_transform) return true;
  Engine* engine = Engine::Current();
  SceneObject* camera = engine ? engine->FindWithTag("MainCamera") : nullptr;
  if (camera) _transform = &camera->GetTransform();
  return _transform != nullptr;
}

Vec3 PlayerController::TargePosition() const {
  if (!_transform) return {};
  return _transform->Position() + _transform->Forward() * _distanceOfItemToCamera;
}

// ---------------------------------------------------------------- quarter turns

void PlayerController::RotateTween(Vec3 rotateVec) {
  // A turn asked for during another turn or a travel is dropped, not queued, so turns cannot add
  // up from a half-finished angle.
  if (_isRotate || _isTravel || !TakeCamera()) return;
  Vec3 start = Wrapped(_transform->EulerAngles());
  // Turning at once here also keeps OnUpdate from dividing by a zero _rotateTime.
  if (_rotateTime <= 0) {
    _transform->SetEulerAngles(start + rotateVec);
    return;
  }
  _startRotate = start;
  _targetRotate = start + rotateVec;
  Engine* engine = Engine::Current();
  _startTime = engine ? engine->Time().elapsed : 0;
  // Every turn runs its full time: the clock of the turn starts again with it.
  _timeRotate = 0;
  _isRotate = true;
}

void PlayerController::OnUpdate() {
  Engine* engine = Engine::Current();
  if (!engine || !_transform) return;
  float dt = engine->Time().Delta();
  if (_isRotate) {
    // The angle follows the engine's elapsed time: from 30 to 120 degrees, halfway through gives
    // 75. The end is decided by the summed frame times instead, and the last assignment lands
    // exactly on the target even if the two clocks differ slightly.
    float t = std::clamp(static_cast<float>((engine->Time().elapsed - _startTime) / _rotateTime), 0.0f, 1.0f);
    _transform->SetEulerAngles(_startRotate + (_targetRotate - _startRotate) * t);
    _timeRotate += dt;
    if (_timeRotate >= _rotateTime) {
      _transform->SetEulerAngles(_targetRotate);
      _isRotate = false;
    }
  }
  if (_isTravel) {
    _travelTime += dt;
    float t = _moveTime > 0 ? std::clamp(_travelTime / _moveTime, 0.0f, 1.0f) : 1.0f;
    float e = Evaluate(_moveEase, t);
    // The position is not clamped, so an ease that goes beyond 1 can overshoot the target. The end
    // is judged by t, not by the eased value, and the exact placement is then set.
    _transform->SetPosition(Vec3::LerpUnclamped(_travelFromPos, _travelToPos, e));
    _transform->SetRotation(Quat::Slerp(_travelFromRot, _travelToRot, e));
    if (t >= 1) {
      _transform->SetPosition(_travelToPos);
      _transform->SetRotation(_travelToRot);
      _isTravel = false;
    }
  }
}

void PlayerController::OnPostUpdate() {
  // Counts down the lock that ResumePosAndRotate sets, during which taps on look positions are
  // ignored.
  if (!_isLockMoveLookPos) return;
  Engine* engine = Engine::Current();
  _timer += engine ? engine->Time().Delta() : 0.0f;
  if (_timer >= WAIT_TIME_RESUME_UNTIL_MOVE) _isLockMoveLookPos = false;
}

// ---------------------------------------------------------------- look positions

Vec3 PlayerController::PlacementPosition() const {
  // During a travel the destination counts as the placement. A point on the way would put a
  // meaningless stop in the history, and a saved one would match no marker on restore.
  if (_isTravel) return _travelToPos;
  return _transform ? _transform->Position() : Vec3{};
}

Quat PlayerController::PlacementRotation() const {
  if (_isTravel) return _travelToRot;
  return _transform ? _transform->Rotation() : Quat{};
}

// Callers must have made sure that _transform is set; it is used here without a check.
void PlayerController::PlaceCamera(Vec3 position, Quat rotation, bool instantly) {
  // A placement ends a running turn, which would otherwise keep setting the angle.
  _isRotate = false;
  if (instantly || _moveTime <= 0) {
    _isTravel = false;
    _transform->SetPosition(position);
    _transform->SetRotation(rotation);
    return;
  }
  // A travel starts from where the camera is now, so a new one begun during another bends off from
  // that point without a jump.
  _travelFromPos = _transform->Position();
  _travelFromRot = _transform->Rotation();
  _travelToPos = position;
  _travelToRot = rotation;
  _travelTime = 0;
  _isTravel = true;
}

void PlayerController::PositionController_MoveToPositionAndRotation(Transform* pointToMove,
                                                                    const LookPositionList& anotherLookPosList) {
  if (!CanMovePosition || _isLockMoveLookPos || !pointToMove) return;
  if (!TakeCamera()) return;
  // The history must be written before PlaceCamera, which changes what the Placement methods
  // return. Starting at S and tapping A then B stores S with A's list, then A with B's list.
  _lookPosHistory.Next(PlacementPosition(), PlacementRotation(), anotherLookPosList);
  OnPeak.Invoke();
  _startPositionVector3 = _transform->Position();
  PlaceCamera(pointToMove->Position(), pointToMove->Rotation(), false);
}

void PlayerController::ResumePosAndRotate() {
  _timer = 0;
  _isLockMoveLookPos = true;
  if (TakeCamera())
    if (const LookHistory::LookTransform* last = _lookPosHistory.GetBeforeLookTransform())
      PlaceCamera(last->Pos, last->Rotate, false);
  _lookPosHistory.Back();
  // Listeners get the depth left after the step, 0 meaning that there is nothing further to go
  // back to.
  OnResumeBeforeLookPos.Invoke(_lookPosHistory.LookPosIndex());
}

// Only records the start point and distance and changes the visible markers; the camera is not
// moved and no history entry is made. The lock after a back step is not checked here.
void PlayerController::PositionController_MoveToPosition(Transform* pointToMove,
                                                         const LookPositionList& anotherLookPositions) {
  if (!CanMovePosition || !pointToMove) return;
  TakeCamera();
  if (_transform) _startPositionVector3 = _transform->Position();
  _timeMove = 0;
  _distance = Vec3::Distance(_startPositionVector3, pointToMove->Position());
  _isMove = true;
  if (LookPositionCollector* collector = LookPositionCollector::Find()) collector->SetActiveSelected(anotherLookPositions);
}

// ---------------------------------------------------------------- progress, delays, saving

void PlayerController::InitalizeProgress(IUnlockData* progress) {
  // A later call replaces the target without adding a second listener, since OnTapProgress reads
  // Progress at the time of the tap. If there is no tap controller yet, the flag stays false and
  // the next call tries again.
  Progress = progress;
  if (_progressListened) return;
  if (TapItemController* tap = _tapIData.Get()) {
    Ref<PlayerController> self(this);
    tap->OnUnlockIData.AddListener(
        MemberKey(this, &PlayerController::OnTapProgress),
        [self](int progressId) {
          if (PlayerController* p = self.Get()) p->OnTapProgress(progressId);
        },
        weak_from_this());
    _progressListened = true;
  }
}

void PlayerController::OnTapProgress(int progressId) {
  if (Progress) Progress->OnUnlock(progressId);
}

void PlayerController::Pause(std::function<void()> callAction, float pause) {
  if (Engine* engine = Engine::Current()) engine->StartRoutine(this, DelayRoutine(std::move(callAction), pause, false));
}

void PlayerController::PauseRealize(std::function<void()> action, float pause) {
  if (Engine* engine = Engine::Current()) engine->StartRoutine(this, DelayRoutine(std::move(action), pause, true));
}

void PlayerController::EventAction_Save() {
  if (!_transform) return;
  int buildIndex = ActiveBuildIndex();
  if (buildIndex < 0) return;
  SavePlayerPosition store(buildIndex);
  // Just the position is stored; on restore the angle comes from the marker found at that place.
  store.Add(PlacementPosition());
  store.Save();
}

void PlayerController::OnQuitting() {
  // Saves before the base class does its own quitting work.
  EventAction_Save();
  Singleton<PlayerController>::OnQuitting();
}

void PlayerController::RestoreLastLookPosition() {
  int buildIndex = ActiveBuildIndex();
  Engine* engine = Engine::Current();
  if (buildIndex < 0 || !engine || !_transform) return;
  SavePlayerPosition store(buildIndex);
  if (!store.HasPosition()) return;
  Vec3 stored = store.GetPosition();
  // Every look position of the scene, the hidden ones too (one shown only from another joins the collector
  // when it is first shown).
  std::vector<PositionRotationController*> all = engine->FindAllLive<PositionRotationController>(true);
  PositionRotationController* target = nullptr;
  // The first unlocked marker within 0.001 of the stored point is taken. If none is that near, for
  // instance when the save was made at the start position, the camera stays where it is.
  for (PositionRotationController* p : all)
    if (!p->IsLocked() && Vec3::Distance(p->GetTransform()->Position(), stored) < 1e-3f) {
      target = p;
      break;
    }
  if (!target) return;
  // The look position each one is reached from: the first that lists it.
  std::unordered_map<PositionRotationController*, PositionRotationController*> from;
  for (PositionRotationController* p : all)
    for (auto& next : p->VisibleAnotherPositions())
      if (PositionRotationController* n = next.Get())
        if (n != p && !from.count(n)) from[n] = p;
  std::vector<PositionRotationController*> chain;
  std::unordered_set<PositionRotationController*> seen;
  // Walks from the target back to its origin, inserting at the front so the chain reads in tap
  // order. The seen set stops loops: if A and B list each other and B is the target, the chain
  // becomes A, B and ends when B comes up again.
  for (PositionRotationController* p = target; p && seen.insert(p).second;) {
    chain.insert(chain.begin(), p);
    auto it = from.find(p);
    p = it == from.end() ? nullptr : it->second;
  }
  // Replays the taps without animation. Each jump must be instant and follow its Next, so that the
  // following entry records the placement just reached.
  for (PositionRotationController* p : chain) {
    _lookPosHistory.Next(PlacementPosition(), PlacementRotation(), p->VisibleAnotherPositions());
    PlaceCamera(p->GetTransform()->Position(), p->GetTransform()->Rotation(), true);
  }
  // Raised once for the whole replay, not once for each step.
  OnPeak.Invoke();
}

void PlayerController::Describe(TypeBuilder<PlayerController>& t) {
  t.Doc("The player of a 3D level, on the main camera: quarter turns over `_rotateTime` seconds, moves to tapped "
        "look positions over `_moveTime` seconds (0: at once) along `_moveEase`, the look history with its back "
        "step, and the level's progress flags. The camera's placement is kept in the player-position store and "
        "the last look position is taken again when the level starts.");
  t.Field("_distanceOfItemToCamera", &PlayerController::_distanceOfItemToCamera);
  t.Field("_startPos", &PlayerController::_startPos);
  t.Field("_tapIData", &PlayerController::_tapIData);
  t.Field("CanMovePosition", &PlayerController::CanMovePosition);
  t.Field("_rotateTime", &PlayerController::_rotateTime);
  t.Field("_moveTime", &PlayerController::_moveTime);
  t.Field("_moveEase", &PlayerController::_moveEase);
  t.Field("OnPeak", &PlayerController::OnPeak);
  t.Field("OnResumeBeforeLookPos", &PlayerController::OnResumeBeforeLookPos);
  t.Field("_isRotate", &PlayerController::_isRotate);
  t.Field("_isTravel", &PlayerController::_isTravel);
  t.Method("RotateRight", &PlayerController::RotateRight);
  t.Method("RotateLeft", &PlayerController::RotateLeft);
  t.Method("ResumePosAndRotate", &PlayerController::ResumePosAndRotate);
  t.Method("OnRestart", &PlayerController::OnRestart);
}

}  // namespace zr
