/*
 * Restores a door's saved state on creation, moves it on through taps, bus events and used items,
 * and writes the result back to the level store. Opening ends in OpenImpl, which starts the
 * inherited mechanic and finishes in ChangeState. Unlocking ends in UnlockSteps, which sets the
 * state to Open, reports progress, may take the opening path and runs the modules last.
 * _isActionLock covers the time from a tap until the move calls back.
 */
#include "gimmicks/DoorController.h"

#include "game_state/EscapeEditorUtility.h"
#include "game_state/ProgressIndexManager.h"
#include "gimmicks/DoorModules.h"
#include "gimmicks/GimmickSeams.h"
#include "gimmicks/GimmickSound.h"
#include "gimmicks/TapEvent.h"
#include "gimmicks/UniqueId.h"
#include "platform/audio/AudioSource.h"
#include "platform/core/HotPath.h"
#include "platform/scene/Registry.h"
#include "sound/SoundController.h"

namespace zr {

namespace {
constexpr const char* TAP_HINT_ID = "TapHint";

bool IsSelfDeactivating(IDoorControllerModule* m) {
  auto* active = dynamic_cast<DoorController_ActiveObject*>(m);
  auto* component = dynamic_cast<Component*>(m);
  return active && component && active->Target() && active->Target() == component->Owner();
}
}  // namespace

std::vector<IDoorControllerModule*> DoorController::MoveToLastSelfDeactiveMod(
    const std::vector<IDoorControllerModule*>& modules) {
  std::vector<IDoorControllerModule*> list = modules;
  if (list.size() <= 1) return list;
  size_t found = list.size();
  // Scans from the end, so only the last match moves. With [A, B, S, C, D] and S the match,
  // erasing leaves four modules and S goes in at index 3: [A, B, C, S, D]. In [A, S] it goes in at
  // index 0, giving [S, A].
  for (size_t i = list.size(); i-- > 0;) {
    if (IsSelfDeactivating(list[i])) {
      found = i;
      break;
    }
  }
  if (found == list.size() || found == 0) return list;
  IDoorControllerModule* self = list[found];
  list.erase(list.begin() + static_cast<std::ptrdiff_t>(found));
  // Index count - 1 of the shortened list: second-to-last of the full list.
  list.insert(list.begin() + static_cast<std::ptrdiff_t>(list.size() - 1), self);
  return list;
}

std::string DoorController::SaveId() const { return Id.empty() ? UniqueId::Of(Owner()) : Id; }

ZR_LOAD_PATH void DoorController::OnCreate() {
  std::vector<IDoorControllerModule*> found;
  if (Owner())
    for (auto* m : Owner()->GetComponents<IDoorControllerModule>()) found.push_back(m);
  _modules.clear();
  for (auto* m : MoveToLastSelfDeactiveMod(found)) _modules.emplace_back(m);

  _sdil.emplace();
  // Keeps the configured state before the saved one replaces it; ChangeState picks its direction
  // from this value.
  _prevStateEnum = _doorState;

  std::string id = SaveId();
  if (!id.empty()) {
    // An absent or unreadable entry leaves the configured state in place. Only Open, stored as
    // "Open" or "1", marks the door as standing open; a stored Unlocked is restored without
    // running the modules.
    if (auto saved = TryParseStateEnum(_sdil->GetState(id))) {
      _doorState = *saved;
      _isOpen = *saved == StateEnum::Open;
      if (_isOpen) {
        // The mechanic is not initialised yet: this only runs the unlock callbacks and marks the door opened.
        if (_isAutoOpening) OpenImpl(true);
        RunModules(true);
      }
    }
  }
  // A door unlocked while its view is hidden (UnlockSeconDoor reaches disabled doors) stands open when shown,
  // whether it slides or turns.
  SetLandsWhileInactive(true);
  SceneObject* moved = _doorTransform ? _doorTransform.Get() : Owner();
  InitData(moved ? &moved->GetTransform() : nullptr, Mode, Offset, Time, _isOpen, 1, 0);
}

void DoorController::OnEnable() {
  Listen(EventAction::Action, this, &DoorController::OnAction);
  Listen(EventAction::ActionOpen, this, &DoorController::ActionOpen);
  Listen(EventAction::Save, this, &DoorController::OnSave);
  Listen(OpenSeconDoor, this, &DoorController::OnOpenSeconDoor);
  if (!_listensUnlockSecond) {
    Listen(UnlockSeconDoor, this, &DoorController::OnUnlockSeconDoor);
    _listensUnlockSecond = true;
  }
}

void DoorController::OnDisable() {
  Unlisten(EventAction::Action, this, &DoorController::OnAction);
  Unlisten(EventAction::ActionOpen, this, &DoorController::ActionOpen);
  Unlisten(EventAction::Save, this, &DoorController::OnSave);
  Unlisten(OpenSeconDoor, this, &DoorController::OnOpenSeconDoor);
  // A disabled door no longer hears Save, so its state goes into the store now; otherwise a change
  // made since the last save would be missing from the next one.
  if (_sdil) WriteOwnEntry();
  MoveRotateBase::OnDisable();
}

void DoorController::OnDestroy() {
  Unlisten(EventAction::Action, this, &DoorController::OnAction);
  Unlisten(EventAction::ActionOpen, this, &DoorController::ActionOpen);
  Unlisten(EventAction::Save, this, &DoorController::OnSave);
  Unlisten(OpenSeconDoor, this, &DoorController::OnOpenSeconDoor);
  if (_listensUnlockSecond) {
    Unlisten(UnlockSeconDoor, this, &DoorController::OnUnlockSeconDoor);
    _listensUnlockSecond = false;
  }
}

// While another progress holds the door it reports a shared constant, so a caller comparing ids
// does not match it by Id. SaveId is unaffected, so the stored entry keeps its place.
std::string DoorController::GetId() {
  return _doorState == StateEnum::LockAnotherProgress ? EscapeEditorUtility::DOOR_LOCK_ANOTHER_PROGRESS : Id;
}

void DoorController::OnClick() {
  if (_isOpened || _isActionLock) return;
  // Nothing opens while another progress holds the door; the tap lock stays free for when it is released.
  if (_doorState == StateEnum::LockAnotherProgress) return;
  // Taken before an open starts, so a second tap during the move is dropped. ChangeState gives it
  // back when the mechanic calls back, OpenImpl when the door is held open, and the locked branch
  // below at once.
  _isActionLock = true;
  if (_doorState == StateEnum::Locked) {
    if (SoundController* sc = _soundController.Get()) sc->PlaySound(_LookedDoorClip, 1);
    // An empty id names no panel: raised, it would open every password panel without an id.
    if (!Id.empty()) EventAction::ShowPasswordPanel(Id);
    _isActionLock = false;
    return;
  }
  if (Id.empty()) OpenImpl(false);
  else OpenSeconDoor.Raise(Id);
}

void DoorController::OnOpenSeconDoor(const std::string& id) {
  if (id.empty() || id != Id || _doorState == StateEnum::LockAnotherProgress) return;
  Open();
}

void DoorController::Open() { OpenImpl(false); }

ZR_LOAD_PATH void DoorController::OpenImpl(bool bySaveData) {
  // An unlocked door standing open stays open: the next step of the mechanic would take it back shut.
  bool holdOpen = CallAction() && CurrentState() >= NumberOfState() && IsUnlock();
  if (!bySaveData && !holdOpen) {
    // The clip follows the state before the move: Open plays _closeDoorClip, and Close plays
    // _openDoorClip unless the door was restored open. UnlockSteps sets Open first, so an
    // automatic opening takes the first branch.
    if (_doorState == StateEnum::Open)
      if (SoundController* sc = _soundController.Get()) sc->PlaySound(_closeDoorClip, 1);
    if (!_isOpen && _doorState == StateEnum::Close) GimmickSound::PlayPooled(_openDoorClip, 1);
  }
  if (CallAction()) {
    if (holdOpen) {
      _isActionLock = false;
    } else {
      Ref<DoorController> self(this);
      CallAction()([self] {
        if (DoorController* d = self.Get()) d->ChangeState();
      });
    }
  }
  // Raised on held-open and restored passes too, so a subscriber can be called more than once.
  // During the first call IsOpened and GetProgress still give their old answers.
  _onUnlock.Raise();
  _isOpened = true;
}

// _prevStateEnum is not advanced here: a door configured Close ends in Open each time, one
// configured Open ends in Close. For a door configured Locked neither branch applies, and the
// state set by the unlock stays.
void DoorController::ChangeState() {
  if (_prevStateEnum == StateEnum::Open) _doorState = StateEnum::Close;
  else if (_prevStateEnum == StateEnum::Close) _doorState = StateEnum::Open;
  if (_action) _action(Id, static_cast<int>(_doorState));
  _isActionLock = false;
}

ZR_LOAD_PATH void DoorController::RunModules(bool bySaveData) {
  // The list is only set at creation; the door is held so that it outlives a module that tears its scene down,
  // after which the modules gone with it are skipped.
  auto keep = shared_from_this();
  for (size_t i = 0; i < _modules.size(); ++i)
    if (IDoorControllerModule* module = _modules[i].Get()) module->OnUnlock(bySaveData);
}

void DoorController::UnLock() {
  if (Id.empty()) UnlockByItem();
  else UnlockSeconDoor.Raise(Id);
  WriteOwnEntry();
  EscapeEditorUtility::DataSave(false);
}

void DoorController::OnUnlockSeconDoor(const std::string& id) {
  if (id.empty() || id != Id) return;
  UnlockByItem();
}

void DoorController::UnlockSteps() {
  if (!_isOpen) GimmickSound::PlayPooled(_UnlockDoorClip, 0.3f);
  if (AudioSource* se = _unlockDoorSE.Get()) se->Play();
  // Set before Open(), because OpenImpl reads it to choose the clip and to decide whether to hold
  // the door. The modules come last, since one of them may tear the scene down.
  _doorState = StateEnum::Open;
  if (GimmickSeams().progress)
    if (IUnlockData* progress = GimmickSeams().progress()) progress->OnUnlock(_progressId);
  if (_isAutoOpening) Open();
  RunModules(false);
}

void DoorController::UnlockByItem() {
  if (_doorState == StateEnum::LockAnotherProgress) return;
  UnlockSteps();
  // A module may have destroyed the door or its object by now, so both are tested before the
  // siblings are searched. The door skips itself there, or one whose own id is TapHint would
  // unlock itself without end.
  if (IsGone() || !Owner() || Owner()->IsGone()) return;
  for (IData* data : Owner()->GetComponents<IData>())
    if (data != this && data->GetId() == TAP_HINT_ID) data->UnLock();
}

void DoorController::ActionOpen(const std::string& key, const EventAction::Callback& callback) {
  if (_doorState == StateEnum::LockAnotherProgress || key.empty() || key != Id || _isActionLock) return;
  // For a door already past Locked this is a plain open request and the callback is not run; it
  // belongs to a real unlock.
  if (_doorState != StateEnum::Locked) {
    Open();
    return;
  }
  if (callback) callback();
  UnlockSteps();
  // Open() has run the unlock callbacks already when the door opens by itself.
  if (!_isAutoOpening && !IsGone()) _onUnlock.Raise();
}

void DoorController::OnAction(const std::string& key, const EventAction::OptionalText& value,
                              const EventAction::OptionalText&) {
  if (_doorState == StateEnum::LockAnotherProgress || key.empty() || key != Id) return;
  if (value && *value == "open") Open();
}

void DoorController::UnLockAnotherProgress() {
  if (_doorState == StateEnum::LockAnotherProgress) _doorState = StateEnum::Locked;
}

void DoorController::UnlockAnswer(bool bySavedata) {
  SaveDataInLevel store;
  // During a load this can run before the door's own OnCreate, with _doorState still at its
  // configured value. Writing then would replace a stored Open with Locked, so a stored Open ends
  // the call. An absent entry compares unequal and goes on.
  if (bySavedata && TryParseStateEnum(store.GetState(SaveId())) == StateEnum::Open) return;
  if (_doorState == StateEnum::LockAnotherProgress) {
    _doorState = StateEnum::Locked;
    _prevStateEnum = StateEnum::Locked;
  }
  WriteOwnEntry();
  EscapeEditorUtility::DataSave(false);
}

void DoorController::TapEventOnNoUnlock() {
  if (TapEvent* tap = _tapEvent.Get()) tap->OnClick();
}

void DoorController::SetUnlockEvent(ListenerKey key, std::function<void()> callback) {
  _onUnlock.Subscribe(std::move(key), std::move(callback));
}

void DoorController::SetUnlockEvent(ListenerKey key, std::function<void()> callback,
                                    std::weak_ptr<const EngineObject> life) {
  _onUnlock.Subscribe(std::move(key), std::move(callback), std::move(life));
}

void DoorController::DisableUnlockEvent(const ListenerKey& key) { _onUnlock.Unsubscribe(key); }

void DoorController::OnSave() { WriteOwnEntry(); }

void DoorController::WriteOwnEntry() {
  std::string id = SaveId();
  if (id.empty()) return;
  // The kept handle carries the key of the level the door was created in, while a fresh one takes
  // the current key, which may already be another level's. The temporary serves calls that arrive
  // before OnCreate.
  if (_sdil) _sdil->AddData(id, _doorState);
  else SaveDataInLevel().AddData(id, _doorState);
}

void DoorController::Describe(TypeBuilder<DoorController>& t) {
  t.Doc("A lockable or openable thing: opens by turning or sliding, saves its state, runs its modules on unlock.");
  t.Field("Id", &DoorController::Id);
  t.Field("Mode", &DoorController::Mode);
  t.Field("Offset", &DoorController::Offset);
  t.Field("Time", &DoorController::Time);
  t.Field("_doorTransform", &DoorController::_doorTransform);
  t.Field("_doorState", &DoorController::_doorState);
  t.Field("_isAutoOpening", &DoorController::_isAutoOpening);
  t.Field("_openDoorClip", &DoorController::_openDoorClip);
  t.Field("_closeDoorClip", &DoorController::_closeDoorClip);
  t.Field("_LookedDoorClip", &DoorController::_LookedDoorClip);
  t.Field("_UnlockDoorClip", &DoorController::_UnlockDoorClip);
  t.Field("_unlockDoorSE", &DoorController::_unlockDoorSE);
  t.Field("_progressId", &DoorController::_progressId);
  t.Field("_tapEvent", &DoorController::_tapEvent);
  t.Field("_soundController", &DoorController::_soundController);
  t.Method("OnClick", &DoorController::OnClick);
  t.Method("Open", &DoorController::Open);
  t.Method("UnLock", &DoorController::UnLock);
  t.Method("UnLockAnotherProgress", &DoorController::UnLockAnotherProgress);
  t.Method("UnlockAnswer", &DoorController::UnlockAnswer);
  t.Method("TapEventOnNoUnlock", &DoorController::TapEventOnNoUnlock);
}

}  // namespace zr
