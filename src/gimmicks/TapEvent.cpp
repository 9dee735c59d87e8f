/*
 * Turns a tap into a state change plus a run of the door modules on the same object, and keeps
 * that state in the level store. At creation the modules are collected first, then the saved state
 * is read and, if it stands for a finished effect, the modules are run again with the save-data
 * flag. A tap then runs them without the flag, reports progress and writes the new state. The
 * state is written again on the bus's Save and on disable.
 */
#include "gimmicks/TapEvent.h"

#include "game_state/EscapeEditorUtility.h"
#include "game_state/EventAction.h"
#include "game_state/ProgressIndexManager.h"
#include "gimmicks/DoorController.h"
#include "gimmicks/GimmickSeams.h"
#include "gimmicks/UniqueId.h"
#include "platform/core/Log.h"
#include "platform/scene/Registry.h"
#include "platform/ui/Widgets.h"

namespace zr {

// A null object gives an empty list, which RunModules accepts, so callers need not check their
// owner.
std::vector<Ref<IDoorControllerModule>> CollectOrderedModules(SceneObject* object) {
  std::vector<Ref<IDoorControllerModule>> out;
  if (!object) return out;
  for (auto* m : DoorController::MoveToLastSelfDeactiveMod(object->GetComponents<IDoorControllerModule>()))
    out.emplace_back(m);
  return out;
}

// Works on a copy because a module may change or destroy the component that owns the list while
// the loop runs. Each Ref is resolved just before its call, so a module destroyed by an earlier
// one is skipped.
void RunModules(const std::vector<Ref<IDoorControllerModule>>& modules, bool bySaveData) {
  std::vector<Ref<IDoorControllerModule>> copy = modules;
  for (auto& m : copy)
    if (IDoorControllerModule* module = m.Get()) module->OnUnlock(bySaveData);
}

void ReportProgress(int progressId) {
  if (progressId <= 0 || !GimmickSeams().progress) return;
  if (IUnlockData* progress = GimmickSeams().progress()) progress->OnUnlock(progressId);
}

namespace {
void WarnMissingUniqueId(const Component& c, const char* type) {
  Log::Warning(std::string("ZuraviRozorov: ") + (c.Owner() ? c.Owner()->Name() : std::string()) + " " + type +
               " needs a UniqueId component to save its state");
}
}  // namespace

// ---------------------------------------------------------------- TapEvent

void TapEvent::OnCreate() {
  _modules = CollectOrderedModules(Owner());
  _sdil.emplace();
  if (!_isSaveCurrentState) return;
  if (!Owner() || !Owner()->GetComponent<UniqueId>()) WarnMissingUniqueId(*this, "TapEvent");
  _id = UniqueId::Of(Owner());
  // When nothing readable is stored, the scene's `_state` stays and no module runs.
  auto saved = TryParseStateEnum(_sdil->GetState(_id));
  if (!saved) return;
  _state = *saved;
  // The two modes finish in opposite states. A stored Close means "used" for a switch and replays
  // its modules, but "not yet tapped" for a one-shot event, where nothing is replayed.
  if (_isSwitchState) {
    if (_state == StateEnum::Close) UnlockModules(true);
  } else if (_state == StateEnum::Open) {
    UnlockModules(true);
  }
  // Needed after a restore too, or an object that hid itself when tapped would be back after
  // loading.
  ApplySelfDeactivation();
}

void TapEvent::UnlockModules(bool fromSaveData) { RunModules(_modules, fromSaveData); }

// In switch mode only an armed event runs its modules. Say A is Open and its pair B is Close: a
// tap on A runs A's modules and leaves A Close and B Open. A tap on an event that is Close just
// arms it.
void TapEvent::OnClick() {
  if (!_isSwitchState) {
    UnlockModules(false);
    _state = StateEnum::Open;
  } else if (_state == StateEnum::Open) {
    UnlockModules(false);
    _state = StateEnum::Close;
    if (SceneObject* pair = _pairObject.Get())
      if (TapEvent* other = pair->GetComponent<TapEvent>()) {
        // Forcing Close first sends the pair's OnClick into its last branch, which only sets Open.
        // If the pair were still Open, its click would run its modules and click back on this
        // event.
        other->SetState(StateEnum::Close);
        other->OnClick();
      }
  } else {
    _state = StateEnum::Open;
  }
  ReportProgress(_progressId);
  if (_sdil) _sdil->AddData(_id, _state);
  if (_id.empty()) EscapeEditorUtility::DataSave(false);
  ApplySelfDeactivation();
}

// Uses the same finished states as the replay in OnCreate. OnClick calls it last, when the new
// state is already in the store.
void TapEvent::ApplySelfDeactivation() {
  if (!_isDisableSelfIfTapped || !Owner()) return;
  bool done = _isSwitchState ? _state == StateEnum::Close : _state == StateEnum::Open;
  if (done) Owner()->SetActive(false);
}

void TapEvent::OnEnable() { Listen(EventAction::Save, this, &TapEvent::OnSave); }

void TapEvent::OnDisable() {
  Unlisten(EventAction::Save, this, &TapEvent::OnSave);
  if (_sdil) _sdil->AddData(_id, _state);
}

void TapEvent::OnSave() {
  if (_sdil) _sdil->AddData(_id, _state);
}

void TapEvent::Describe(TypeBuilder<TapEvent>& t) {
  t.Doc("Runs the door modules of its object when tapped: once-and-done, or one side of a switch pair.");
  t.Field("_progressId", &TapEvent::_progressId);
  t.Field("_isSaveCurrentState", &TapEvent::_isSaveCurrentState);
  t.Field("_isDisableSelfIfTapped", &TapEvent::_isDisableSelfIfTapped);
  t.Field("_isSwitchState", &TapEvent::_isSwitchState);
  t.Field("_pairObject", &TapEvent::_pairObject);
  t.Field("_state", &TapEvent::_state);
  t.Method("OnClick", &TapEvent::OnClick);
  t.Method("UnlockFromSaveData", &TapEvent::UnlockFromSaveData);
}

// ---------------------------------------------------------------- TapEvent_Switch

void TapEvent_Switch::Show(Button* button, bool shown) {
  if (button && button->Owner()) button->Owner()->SetActive(shown);
}

void TapEvent_Switch::OnCreate() {
  _modules = CollectOrderedModules(Owner());
  _sdil.emplace();
  if (!Owner() || !Owner()->GetComponent<UniqueId>()) WarnMissingUniqueId(*this, "TapEvent_Switch");
  _id = UniqueId::Of(Owner());
  if (auto saved = TryParseStateEnum(_sdil->GetState(_id))) {
    // The switch comes back as it was left: the button of its saved state is shown and the state kept, so the
    // next save writes it again and the effect its modules rebuilt lasts. (Other states leave the buttons as
    // the scene shows them.)
    _state = *saved;
    // Only Open has an effect to rebuild; a switch restored as Close just gets its buttons set.
    if (_state == StateEnum::Open) RunModules(_modules, true);
    if (_state == StateEnum::Open || _state == StateEnum::Close) {
      bool open = _state == StateEnum::Open;
      Show(_openObject.Get(), open);
      Show(_closeObject.Get(), !open);
    }
  }
  Ref<TapEvent_Switch> self(this);
  // Both buttons share one handler, as OnClick picks the direction from `_state` and not from the
  // button clicked. An unset button is skipped and the other still works.
  for (Button* b : {_closeObject.Get(), _openObject.Get()}) {
    if (!b) continue;
    b->OnClickEvent().AddListener(
        MemberKey(this, &TapEvent_Switch::OnClick),
        [self] {
          if (TapEvent_Switch* s = self.Get()) s->OnClick();
        },
        weak_from_this());
  }
}

// State and buttons change before the modules run, so a module that asks for State() sees the new
// one: a click in Open shows the close button, sets Close, then runs the modules. In a state other
// than these two, nothing is toggled but the modules still run.
void TapEvent_Switch::OnClick() {
  if (_state == StateEnum::Open) {
    Show(_openObject.Get(), false);
    Show(_closeObject.Get(), true);
    _state = StateEnum::Close;
  } else if (_state == StateEnum::Close) {
    Show(_openObject.Get(), true);
    Show(_closeObject.Get(), false);
    _state = StateEnum::Open;
  }
  RunModules(_modules, false);
  ReportProgress(_progressId);
  if (_sdil) _sdil->AddData(_id, _state);
  if (_id.empty()) EscapeEditorUtility::DataSave(false);
}

void TapEvent_Switch::OnEnable() { Listen(EventAction::Save, this, &TapEvent_Switch::OnSave); }

void TapEvent_Switch::OnDisable() {
  Unlisten(EventAction::Save, this, &TapEvent_Switch::OnSave);
  if (_sdil) _sdil->AddData(_id, _state);
}

void TapEvent_Switch::OnSave() {
  if (_sdil) _sdil->AddData(_id, _state);
}

void TapEvent_Switch::Describe(TypeBuilder<TapEvent_Switch>& t) {
  t.Doc("An on/off switch drawn as two buttons; every click toggles it and runs the door modules of its object.");
  t.Field("_closeObject", &TapEvent_Switch::_closeObject);
  t.Field("_openObject", &TapEvent_Switch::_openObject);
  t.Field("_isOpenDefault", &TapEvent_Switch::_isOpenDefault);
  t.Field("_progressId", &TapEvent_Switch::_progressId);
  t.Field("_state", &TapEvent_Switch::_state);
  t.Method("OnClick", &TapEvent_Switch::OnClick);
  t.Method("UnlockFromSaveData", &TapEvent_Switch::UnlockFromSaveData);
}

}  // namespace zr
