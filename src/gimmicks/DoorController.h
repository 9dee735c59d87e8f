#pragma once
// The component of every lockable or openable thing of a room: doors, drawers, lids, boxes, panels.
//
// A door holds a state, opens by turning or sliding a transform (MoveRotateBase), plays its sounds, reports
// progress, runs the add-on modules of its scene object on unlock and saves its state under its id. Doors that
// share an id (one door seen from two views) act together: a tap or an unlock on one reaches all of them through
// the static events OpenSeconDoor and UnlockSeconDoor. A door with no id acts only on itself.
//
// Rules beyond the plain state table:
//  - A door in LockAnotherProgress ignores taps without taking its tap lock, so once the lock is released
//    (UnLockAnotherProgress, UnlockAnswer) it is tapped and unlocked like any locked door.
//  - The subscription to UnlockSeconDoor survives a disable (disabled doors still unlock with their id) and is
//    never doubled by the enable that follows, so one unlock reaches a door once.
//  - An open request (tap, Action "open", ActionOpen, a repeated unlock) for a door that is already unlocked and
//    stands open never moves it back shut.
//  - A door restored open from saved data plays no sound.
//  - A step cut short by deactivating the door's object lands open at once (see MoveRotateBase), and a door
//    that opens while its object is inactive lands in its open pose at once, whether it slides or turns.
#include <functional>
#include <string>
#include <vector>

#include "game_state/EventAction.h"
#include "game_state/GameInterfaces.h"
#include "game_state/SaveDataInLevel.h"
#include "game_state/StateEnum.h"
#include "gimmicks/IDoorControllerModule.h"
#include "gimmicks/MoveRotateBase.h"
#include "platform/core/Event.h"
#include "platform/scene/Assets.h"

namespace zr {

class AudioSource;
class SoundController;
class TapEvent;

class DoorController : public MoveRotateBase, public IData, public ITapEventOnNoUnlock, public ProgressSetter {
 public:
  // Raised by a tap on a door that is not locked; every enabled door with that id opens.
  static inline Event<const std::string&> OpenSeconDoor;
  // Raised by an item used on a door; every door with that id unlocks, disabled ones included.
  static inline Event<const std::string&> UnlockSeconDoor;

  // Orders a module list: the last module that hides its own scene object (a DoorController_ActiveObject whose
  // target is the module's own object) moves to the second-to-last place, unless it is first already.
  static std::vector<IDoorControllerModule*> MoveToLastSelfDeactiveMod(const std::vector<IDoorControllerModule*>& modules);

  void Open();
  // IData.
  std::string GetId() override;
  void OnClick() override;
  void UnLock() override;
  void ActionElement(StateCallback callback) override { _action = std::move(callback); }
  int GetProgress() override { return _isOpened ? _progressId : 0; }
  // ProgressSetter.
  void SetProgressId(int progressId) override { _progressId = progressId; }
  SceneObject* GetSceneObject() override { return Owner(); }
  int GetProgressId() const { return _progressId; }
  // ITapEventOnNoUnlock: a wrong item was used on the door.
  void TapEventOnNoUnlock() override;

  // The bus's ActionOpen: a puzzle or password for `key` was solved.
  void ActionOpen(const std::string& key, const EventAction::Callback& callback);
  void UnLockAnotherProgress();
  // Called by the unlock module of another object: releases the progress lock and saves (nothing when restoring
  // and the store already holds the door as Open).
  void UnlockAnswer(bool bySavedata);

  // Multicast callback run when the door opens or is unlocked by a puzzle (multiple-condition doors use it).
  void SetUnlockEvent(ListenerKey key, std::function<void()> callback);
  // The same, skipped once the owner of `life` is gone.
  void SetUnlockEvent(ListenerKey key, std::function<void()> callback, std::weak_ptr<const EngineObject> life);
  void DisableUnlockEvent(const ListenerKey& key);

  bool IsUnlock() const { return _doorState == StateEnum::Open || _doorState == StateEnum::Unlocked; }
  // The configured state.
  StateEnum StateValue() const { return _prevStateEnum; }
  // The current state.
  StateEnum DoorState() const { return _doorState; }
  bool IsOpened() const { return _isOpened; }
  bool IsActionLock() const { return _isActionLock; }
  const std::vector<Ref<IDoorControllerModule>>& Modules() const { return _modules; }
  // The id the door saves and loads under: Id, or the UniqueId id when Id is empty.
  std::string SaveId() const;

  void OnCreate() override;
  void OnEnable() override;
  void OnDisable() override;
  void OnDestroy() override;
  bool WantsUpdate() const override { return false; }
  bool WantsPostUpdate() const override { return false; }

  static void Describe(TypeBuilder<DoorController>& t);

  // Scene settings.
  std::string Id;
  ActionRotateOrMoveEnum Mode = ActionRotateOrMoveEnum::Rotate;
  Vec3 Offset{};
  float Time = 1;

 private:
  Ref<SceneObject> _doorTransform;
  StateEnum _doorState = StateEnum::Locked;
  bool _isAutoOpening = true;
  Asset<AudioClip> _openDoorClip, _closeDoorClip, _LookedDoorClip, _UnlockDoorClip;
  Ref<AudioSource> _unlockDoorSE;
  int _progressId = 0;
  Ref<TapEvent> _tapEvent;
  Ref<SoundController> _soundController;

  // Run-time.
  StateEnum _prevStateEnum = StateEnum::Locked;
  std::optional<SaveDataInLevel> _sdil;
  bool _isOpen = false;
  bool _isOpened = false;
  bool _isActionLock = false;
  StateCallback _action;
  std::vector<Ref<IDoorControllerModule>> _modules;
  Event<> _onUnlock;
  bool _listensUnlockSecond = false;

  void OpenImpl(bool bySaveData);
  void ChangeState();
  void RunModules(bool bySaveData);
  // Steps 1 to 4 of an unlock: effects, progress, open, modules.
  void UnlockSteps();
  void OnOpenSeconDoor(const std::string& id);
  void OnUnlockSeconDoor(const std::string& id);
  void UnlockByItem();
  void OnAction(const std::string& key, const EventAction::OptionalText& value, const EventAction::OptionalText& option);
  void OnSave();
  void WriteOwnEntry();
};

}  // namespace zr
