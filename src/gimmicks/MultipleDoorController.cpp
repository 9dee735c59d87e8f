/*
 * Opens a composite lock once its part doors are all unlocked. OnCreate either restores a saved
 * Open state or subscribes to the parts; each part's callback leads to OnUnlockDoorPart, which
 * checks the whole list and calls Unlock. Live and restored opening share Unlock, differing in the
 * bySaveData flag handed to the modules. The state is written under _id on opening, on save events
 * and on disabling.
 */
#include "gimmicks/MultipleDoorController.h"

#include "game_state/EscapeEditorUtility.h"
#include "game_state/EventAction.h"
#include "gimmicks/DoorController.h"
#include "gimmicks/StepObjects.h"
#include "gimmicks/TapEvent.h"
#include "gimmicks/UniqueId.h"
#include "platform/scene/Registry.h"
#include "platform/ui/Widgets.h"

namespace zr {

void MultipleDoorController::OnCreate() {
  // Collected before the saved state is read, because a restored Open state runs the modules at
  // once.
  _modules = CollectOrderedModules(Owner());
  _sdil.emplace();
  _id = UniqueId::Of(Owner());
  if (!_id.empty()) {
    if (auto saved = ReadSavedStateStrict(*_sdil, _id, *this, "MultipleDoorController")) {
      _doorState = *saved;
      _isOpen = *saved == StateEnum::Open;
      if (_isOpen) {
        Unlock(true);
        return;
      }
    }
  }
  Ref<MultipleDoorController> self(this);
  for (auto& part : _doorPartList)
    if (DoorController* door = part.Get())
      door->SetUnlockEvent(MemberKey(this, &MultipleDoorController::OnUnlockDoorPart),
                           [self] {
                             if (MultipleDoorController* m = self.Get()) m->OnUnlockDoorPart();
                           },
                           weak_from_this());
  _watching = true;
}

void MultipleDoorController::OnEnable() { Listen(EventAction::Save, this, &MultipleDoorController::OnSave); }

void MultipleDoorController::OnDisable() {
  Unlisten(EventAction::Save, this, &MultipleDoorController::OnSave);
  // Before OnCreate has made _sdil there is no restored state yet, so the default Locked is not
  // written.
  if (_sdil) WriteOwnEntry();
}

void MultipleDoorController::OnDestroy() {
  Unlisten(EventAction::Save, this, &MultipleDoorController::OnSave);
  StopWatching();
}

void MultipleDoorController::StopWatching() {
  if (!_watching) return;
  // Removal uses the same member key as the subscription in OnCreate.
  for (auto& part : _doorPartList)
    if (DoorController* door = part.Get()) door->DisableUnlockEvent(MemberKey(this, &MultipleDoorController::OnUnlockDoorPart));
  _watching = false;
}

void MultipleDoorController::OnUnlockDoorPart() {
  if (_doorPartList.empty()) return;
  for (auto& part : _doorPartList) {
    DoorController* door = part.Get();
    // An empty slot in the list blocks opening just as a locked part does.
    if (!door || !door->IsUnlock()) return;
  }
  Unlock(false);
}

void MultipleDoorController::Unlock(bool bySaveData) {
  _doorState = StateEnum::Open;
  ReportProgress(_progressId);
  RunModules(_modules, bySaveData);
  // A module may have destroyed this object, so its members are not used after that.
  if (IsGone()) return;
  WriteOwnEntry();
  EscapeEditorUtility::DataSave(false);
}

void MultipleDoorController::OnSave() { WriteOwnEntry(); }

void MultipleDoorController::WriteOwnEntry() {
  // Without an id there is no key to store under, and the state is not saved.
  if (_id.empty()) return;
  if (!_sdil) _sdil.emplace();
  _sdil->AddData(_id, _doorState);
}

void MultipleDoorController::Describe(TypeBuilder<MultipleDoorController>& t) {
  t.Doc("Opens once every door of `_doorPartList` is unlocked: Open, progress, its door modules, save. Saved "
        "under its UniqueId id.");
  t.Field("_doorPartList", &MultipleDoorController::_doorPartList);
  t.Field("_useButton", &MultipleDoorController::_useButton);
  t.Field("_progressId", &MultipleDoorController::_progressId);
  t.Field("_doorState", &MultipleDoorController::_doorState);
}

}  // namespace zr
