/*
 * Turns taps, unlocks and open requests into movements, scalings, swaps and on/off switches, and
 * carries the resulting state across saves. OnStart opens the level store, lays a saved state over
 * the configured one, poses the object to match and sets _started; until then taps change nothing
 * and nothing is written. A tap that is accepted runs the change at once or over several frames,
 * and the new state goes to the callback set through ActionElement. The state is written on the
 * Save event and again in OnDisable, because a disabled object no longer listens for that event.
 */
#include "gimmicks/StepObjects.h"

#include <algorithm>
#include <charconv>

#include "game_state/Data.h"
#include "game_state/EscapeEditorUtility.h"
#include "gimmicks/TapEvent.h"
#include "gimmicks/UniqueId.h"
#include "platform/anim/Animator.h"
#include "platform/core/Log.h"
#include "platform/runtime/Engine.h"
#include "platform/scene/Registry.h"
#include "platform/world/World.h"
#include "sound/SoundController.h"

namespace zr {

namespace {
std::string NameOf(const Component& c) { return c.Owner() ? c.Owner()->Name() : std::string(); }

// The sound player of the object, added (on the sound-effect group) when there is none.
SoundController* OwnSoundPlayer(Component& c) {
  SceneObject* o = c.Owner();
  if (!o) return nullptr;
  SoundController* player = o->GetComponent<SoundController>();
  if (!player) {
    player = o->AddComponent<SoundController>();
    // The group is set only on a player added here; one already on the object keeps its own setup.
    if (player) player->SetOutputGroup("SE");
  }
  return player;
}

// Gives -1 when no engine runs, which FirstTapThisFrame takes as "frame unknown" and lets every
// tap through.
int64_t CurrentFrame() {
  Engine* engine = Engine::Current();
  return engine ? engine->Time().frame : -1;
}

// True once per frame: a tap that reaches an object both as OnClick and as a pointer click acts once.
bool FirstTapThisFrame(int64_t& lastTapFrame) {
  int64_t frame = CurrentFrame();
  // A tap in frame 120 stores 120, so its second arrival in frame 120 is refused and a tap in
  // frame 121 passes. The test for a negative frame keeps the starting value -1 from matching an
  // unknown frame.
  if (frame >= 0 && frame == lastTapFrame) return false;
  lastTapFrame = frame;
  return true;
}

// Anything but Open becomes Open, Locked included, unlike ItemRotateAndMoveController::Toggled,
// which leaves such states alone.
StateEnum ToggledOpen(StateEnum s) { return s == StateEnum::Open ? StateEnum::Close : StateEnum::Open; }
}  // namespace

std::optional<StateEnum> ReadSavedStateStrict(const SaveDataInLevel& store, const std::string& id,
                                              const Component& owner, const char* type) {
  if (id.empty()) return std::nullopt;
  auto saved = store.GetState(id);
  if (!saved) return std::nullopt;
  auto parsed = ParseStateEnumStrict(*saved, NameOf(owner) + " " + type + " saved state of " + id);
  if (parsed) return parsed.Value();
  Log::Error("ZuraviRozorov: " + parsed.ErrorMessage() + "; the configured state is kept");
  return std::nullopt;
}

// ---------------------------------------------------------------- ItemRotateAndMoveController

StateEnum ItemRotateAndMoveController::Toggled(StateEnum state) {
  // Only Open and Close swap. Locked and InProcess come back unchanged, so a movement that began
  // in Locked also ends in Locked.
  if (state == StateEnum::Open) return StateEnum::Close;
  if (state == StateEnum::Close) return StateEnum::Open;
  return state;
}

void ItemRotateAndMoveController::OnEnable() { Listen(EventAction::Save, this, &ItemRotateAndMoveController::OnSave); }

void ItemRotateAndMoveController::OnDisable() {
  Unlisten(EventAction::Save, this, &ItemRotateAndMoveController::OnSave);
  // The store exists only once OnStart has run. A movement still under way is InProcess here and
  // is written as the state and step it would end in.
  if (_sdil) WriteOwnEntries();
  MoveRotateBase::OnDisable();
}

void ItemRotateAndMoveController::OnStart() {
  // Without a UniqueId the object has no id: it neither saves nor matches an item.
  std::string uniqueId = UniqueId::Of(Owner());
  // An empty id stays empty instead of going through ConnectId, because the reading and writing
  // code tests _id for emptiness to leave the store alone.
  _id = uniqueId.empty() ? std::string() : EscapeEditorUtility::ConnectId(uniqueId);
  if (!ItemTransform) Log::Error("ZuraviRozorov: Item Transform can't be null " + NameOf(*this));
  if (_clickClip || _moveClip) _soundController.Reset(OwnSoundPlayer(*this));
  _sdil.emplace();
  std::optional<int> savedStep;
  if (auto saved = ReadSavedStateStrict(*_sdil, _id, *this, "ItemRotateAndMoveController")) {
    _itemState = *saved;
    // The step is looked up only after a valid state was found, so a step entry on its own is
    // ignored.
    if (auto step = _sdil->GetState(_id + "_step")) {
      int value = -1;
      auto [p, ec] = std::from_chars(step->data(), step->data() + step->size(), value);
      // The whole text must be a number within 0 to _stateNumber. With three steps "2" is
      // accepted, while "2x" fails because parsing stops before the end, "4" is out of range, and
      // a number too large for int sets ec.
      if (ec == std::errc() && p == step->data() + step->size() && value >= 0 && value <= _stateNumber)
        savedStep = value;
      else
        Log::Error("ZuraviRozorov: " + NameOf(*this) + " ItemRotateAndMoveController: the saved step \"" + *step +
                   "\" of " + _id + " is not one of its steps; its state alone is restored");
    }
  }
  // A save made during a movement (older saves) comes back usable.
  if (_itemState == StateEnum::InProcess) _itemState = StateEnum::Close;
  _isOpen = _itemState == StateEnum::Open;
  _prevStateEnum = _itemState;
  SceneObject* moved = ItemTransform.Get();
  SetLandsWhileInactive(true);
  if (savedStep) {
    // The open flag is false here even for an Open object, because RestoreStep sets the pose from
    // the step. The state cannot do that: it flips with each tap, so an object of three steps may
    // be Open while only part of the way along.
    InitData(moved ? &moved->GetTransform() : nullptr, Mode, Offset, Time, false, _stateNumber, _returnWaitTime);
    RestoreStep(*savedStep);
  } else {
    InitData(moved ? &moved->GetTransform() : nullptr, Mode, Offset, Time, _isOpen, _stateNumber, _returnWaitTime);
  }
  // At rest, the end of the movement is simply where the object stands now.
  _endState = _itemState;
  _endStep = CurrentState();
  _started = true;
}

void ItemRotateAndMoveController::Play(const Asset<AudioClip>& clip) {
  if (SoundController* sc = _soundController.Get()) sc->PlaySound(clip, 1);
}

void ItemRotateAndMoveController::OnClick() {
  // The click sound comes before the checks, so a locked or still moving object answers a tap with
  // the sound alone.
  Play(_clickClip);
  // Refusing InProcess keeps a second tap from overwriting _prevStateEnum, from which ChangeState
  // works out the final state.
  if (!_started || _itemState == StateEnum::Locked || _itemState == StateEnum::InProcess) return;
  if (_isReturnToOriginalPosition) OutAndBack();
  else Open();
}

// Makes one movement and flips the state when it ends: from Close, _prevStateEnum is Close,
// _endState is Open, and ChangeState later sets Open. It does not itself check for Locked or a
// running movement; OnClick does that before calling it.
void ItemRotateAndMoveController::Open() {
  if (!CallAction()) return;
  Play(_moveClip);
  _prevStateEnum = _itemState;
  // Set before the movement starts, so that taps are refused from its first moment and ChangeState
  // has the last word if the end callback comes early.
  _itemState = StateEnum::InProcess;
  _endState = Toggled(_prevStateEnum);
  // The callback holds a Ref instead of the bare pointer, because the object may be gone by the
  // time the movement ends.
  Ref<ItemRotateAndMoveController> self(this);
  CallAction()([self] {
    if (auto* c = self.Get()) c->ChangeState();
  });
  // Read after the movement has been started, to get the step it leads to. OutAndBack reads it
  // beforehand, since there the object returns to the step it left.
  _endStep = CurrentState();
  // Progress counts from the start of the movement, not from its end.
  ReportProgress(_progressId);
}

// Moves out and back, ending in the state it began in. The way back is started from the end
// callback of the way out, and the state stays InProcess across both, so no tap can come between
// them.
void ItemRotateAndMoveController::OutAndBack() {
  _prevStateEnum = _itemState;
  _endState = _itemState;
  if (CallAction() && (_itemState == StateEnum::Locked || _itemState == StateEnum::Close ||
                       _itemState == StateEnum::Open)) {
    _endStep = CurrentState();
    Ref<ItemRotateAndMoveController> self(this);
    _itemState = StateEnum::InProcess;
    CallAction()([self] {
      auto* c = self.Get();
      // The mechanic is checked again because it is fetched anew for the way back, some time after
      // the first check.
      if (!c || !c->CallAction()) return;
      c->CallAction()([self] {
        if (auto* d = self.Get()) d->ReturnState();
      });
    });
  }
  // Nothing moves in any other state (or without a mechanic), so the object is not left waiting in InProcess.
}

void ItemRotateAndMoveController::ReturnState() {
  // Flipping the remembered state first makes the flip in ChangeState cancel out. From Close,
  // _prevStateEnum becomes Open and ChangeState sets Close again, while subscribers are still told
  // that a movement has ended.
  _prevStateEnum = Toggled(_prevStateEnum);
  ChangeState();
}

void ItemRotateAndMoveController::ChangeState() {
  // The state is final before the callback and the subscribers run, so those that ask State() get
  // the new one and not InProcess.
  _itemState = Toggled(_prevStateEnum);
  if (_prevStateEnum != StateEnum::Open && _prevStateEnum != StateEnum::Close) _itemState = _prevStateEnum;
  _endState = _itemState;
  _endStep = CurrentState();
  // This callback gets the step reached, whereas the other controllers here pass the state as a
  // number.
  if (_action) _action(_id, CurrentState());
  _onStateChange.Raise(_itemState, _numOfSwitch);
}

void ItemRotateAndMoveController::UnLock() {
  // During a movement the request is dropped: setting Close now would let OnClick accept a tap
  // halfway, and ChangeState would overwrite the state at the end anyway.
  if (_itemState == StateEnum::InProcess) return;
  _itemState = StateEnum::Close;
  _endState = _itemState;
}

void ItemRotateAndMoveController::SubscribeOnStateChange(ListenerKey key, StateChange callback,
                                                         std::weak_ptr<const EngineObject> life) {
  _onStateChange.Subscribe(std::move(key), std::move(callback), std::move(life));
}

void ItemRotateAndMoveController::OnSave() { WriteOwnEntries(); }

void ItemRotateAndMoveController::WriteOwnEntries() {
  if (!_started || _id.empty()) return;
  // A movement under way is saved as the state and step it ends in.
  StateEnum state = _itemState == StateEnum::InProcess ? _endState : _itemState;
  // State and step must come from the same moment. Mixing the end state with the present step
  // would restore a pose that does not belong to the state.
  int step = _itemState == StateEnum::InProcess ? _endStep : CurrentState();
  if (!_sdil) _sdil.emplace();
  _sdil->AddData(_id, state);
  // With one step the state alone tells the pose (Open: full travel); with more, the step reached is kept too.
  if (_stateNumber > 1) _sdil->AddData(_id + "_step", std::to_string(step));
}

void ItemRotateAndMoveController::Describe(TypeBuilder<ItemRotateAndMoveController>& t) {
  t.Doc("Turns or slides `ItemTransform` by `Offset` over `_stateNumber` steps (one per tap), or out and back on "
        "each tap with `_isReturnToOriginalPosition`. Saved under the scene-qualified UniqueId id, with the step "
        "reached under that id followed by \"_step\".");
  t.Field("Mode", &ItemRotateAndMoveController::Mode);
  t.Field("Offset", &ItemRotateAndMoveController::Offset);
  t.Field("Time", &ItemRotateAndMoveController::Time);
  t.Field("ItemTransform", &ItemRotateAndMoveController::ItemTransform);
  t.Field("_itemState", &ItemRotateAndMoveController::_itemState);
  t.Field("_isReturnToOriginalPosition", &ItemRotateAndMoveController::_isReturnToOriginalPosition);
  t.Field("_stateNumber", &ItemRotateAndMoveController::_stateNumber);
  t.Field("_clickClip", &ItemRotateAndMoveController::_clickClip);
  t.Field("_moveClip", &ItemRotateAndMoveController::_moveClip);
  t.Field("_progressId", &ItemRotateAndMoveController::_progressId);
  t.Field("_returnWaitTime", &ItemRotateAndMoveController::_returnWaitTime);
  // _currentState is inherited, so its member pointer has the base class's type. The cast turns it
  // into a pointer to a member of this class, like the other fields.
  t.Field("CurrentState", static_cast<int ItemRotateAndMoveController::*>(&ItemRotateAndMoveController::_currentState));
  t.Method("OnClick", &ItemRotateAndMoveController::OnClick);
  t.Method("UnLock", &ItemRotateAndMoveController::UnLock);
}

// ---------------------------------------------------------------- ScaleObjectController

void ScaleObjectController::OnEnable() { Listen(EventAction::Save, this, &ScaleObjectController::OnSave); }

void ScaleObjectController::OnDisable() {
  Unlisten(EventAction::Save, this, &ScaleObjectController::OnSave);
  if (_sdLevel) OnSave();
  // No frames run for an inactive object: a scaling under way lands at its end.
  if (_isActive) {
    // With _t at 1, OnUpdate skips the time step and goes straight to its finishing part, which
    // flips the state and runs the callback.
    _t = 1;
    OnUpdate();
  }
}

void ScaleObjectController::OnStart() {
  _id = UniqueId::Of(Owner());
  _sdLevel.emplace();
  if (auto saved = ReadSavedStateStrict(*_sdLevel, _id, *this, "ScaleObjectController")) _state = *saved;
  if (!Data::IsOffSound() && _openCloseAudioClip) _soundController.Reset(OwnSoundPlayer(*this));
  Transform& tr = Owner()->GetTransform();
  // The scale found at start is the "open" one, whatever _isClose says. With a scale of (1, 1, 1)
  // and an offset of (0.5, 0, 0), the closed scale is (1.5, 1, 1).
  _openScale = tr.LocalScale();
  _closeScale = _openScale + _scaleOffset;
  // _isClose is configured for the untapped object, so a state of Open means the opposite scale.
  // With _isClose false, a restored Open object appears at _closeScale.
  if (_state == StateEnum::Open) _isClose = !_isClose;
  tr.SetLocalScale(_isClose ? _closeScale : _openScale);
  _started = true;
}

void ScaleObjectController::OnPointerClick(const PointerEventData&) { OnClick(); }

void ScaleObjectController::OnClick() {
  // A tap during a scaling is ignored. This also drops the second arrival of one tap, as the
  // scaling begun by the first is still running.
  if (!_started || _isActive) return;
  _endScale = _isClose ? _openScale : _closeScale;
  _startScale = Owner()->GetTransform().LocalScale();
  _t = 0;
  _isActive = true;
  if (SoundController* sc = _soundController.Get()) sc->PlaySound(_openCloseAudioClip, 1);
  // An inactive object gets no frames, so the scaling is finished on the spot in the same way as
  // in OnDisable.
  if (!Owner()->ActiveInHierarchy()) {
    _t = 1;
    OnUpdate();
  }
}

void ScaleObjectController::OnUpdate() {
  if (!_isActive) return;
  Transform& tr = Owner()->GetTransform();
  float t = std::clamp(_t, 0.0f, 1.0f);
  // The scale is set from _t before _t advances, so the first frame still shows the start scale.
  // With _time 1 and frames of 0.25 s, _t reaches 1 in the fourth frame, which then falls through
  // to the finishing part.
  tr.SetLocalScale(_startScale + (_endScale - _startScale) * t);
  if (_t < 1) {
    Engine* engine = Engine::Current();
    float dt = engine ? engine->Time().Delta() : 0.0f;
    // A _time of zero or less ends the scaling in its first frame and avoids a division by zero.
    _t = _time > 0 ? _t + dt / _time : 1.0f;
    if (_t < 1) return;
  }
  _isClose = !_isClose;
  // The exact end scale is set, so rounding in the interpolation cannot build up over many taps.
  tr.SetLocalScale(_endScale);
  _state = ToggledOpen(_state);
  // Cleared before the callback, so a tap made from inside it is accepted.
  _isActive = false;
  if (_action) _action(_id, static_cast<int>(_state));
}

void ScaleObjectController::OnSave() {
  if (_started && _sdLevel) _sdLevel->AddData(_id, _state);
}

void ScaleObjectController::Describe(TypeBuilder<ScaleObjectController>& t) {
  t.Doc("Toggles its object between the scale it starts with and that scale plus `_scaleOffset` over `_time` "
        "seconds on each tap; Open is the other scale. Saved under its UniqueId id.");
  t.Field("_scaleOffset", &ScaleObjectController::_scaleOffset);
  t.Field("_time", &ScaleObjectController::_time);
  t.Field("_isClose", &ScaleObjectController::_isClose);
  t.Field("_openCloseAudioClip", &ScaleObjectController::_openCloseAudioClip);
  t.Field("_progressId", &ScaleObjectController::_progressId);
  t.Field("_state", &ScaleObjectController::_state);
  t.Method("OnClick", &ScaleObjectController::OnClick);
}

// ---------------------------------------------------------------- ChangeObjectController

void ChangeObjectController::OnEnable() {
  Listen(EventAction::Save, this, &ChangeObjectController::OnSave);
  Listen(EventAction::ActionOpen, this, &ChangeObjectController::ActionOpen);
}

void ChangeObjectController::OnDisable() {
  Unlisten(EventAction::Save, this, &ChangeObjectController::OnSave);
  Unlisten(EventAction::ActionOpen, this, &ChangeObjectController::ActionOpen);
  if (_sdLevel) OnSave();
}

void ChangeObjectController::OnStart() {
  _sdLevel.emplace();
  if (auto saved = ReadSavedStateStrict(*_sdLevel, _id, *this, "ChangeObjectController")) _state = *saved;
  _isActive = false;
  _isClick = _changeBy == ChangeableEnum::Click;
  if (!Data::IsOffSound() && _changeClip) _soundController.Reset(OwnSoundPlayer(*this));
  // The second object starts hidden whatever the scene says, and is shown again below only for a
  // tap-driven change already made.
  if (SceneObject* second = _ItemSecond.Get()) second->SetActive(false);
  if (_state == StateEnum::Open) {
    // Shown as one change left it: the first object gone and, for a tap-driven change, the second one shown.
    if (SceneObject* first = _ItemFirst.Get()) first->SetActive(false);
    // _isActive tells whether the next Change shows the first object. That object is hidden now,
    // so with many changes the next one must bring it back.
    if (_isManyChanges) _isActive = true;
    if (_isClick)
      if (SceneObject* second = _ItemSecond.Get()) second->SetActive(true);
    _isChangeSuccess = true;
  }
  _started = true;
}

void ChangeObjectController::OnClick() {
  // The mode is tested first, so a tap refused for its mode does not mark the frame as used.
  if (_isClick && FirstTapThisFrame(_lastTapFrame)) Change();
}

void ChangeObjectController::OnPointerClick(const PointerEventData&) {
  if (FirstTapThisFrame(_lastTapFrame)) Change();
}

// The shared path for taps, UnLock and ActionOpen. The once-per-frame check sits in the tap
// handlers, so unlocks and open requests are not held back by it.
void ChangeObjectController::Change() {
  if (!_started) return;
  if (SoundController* sc = _soundController.Get()) sc->PlaySound(_changeClip, 1);
  _state = StateEnum::Open;
  // Copied because _isActive may flip below, while the second object still needs the old value.
  // With many changes, the first call hides the first object and sets _isActive to true, and the
  // second call shows it again and sets false.
  bool firstShown = _isActive;
  if (SceneObject* first = _ItemFirst.Get()) first->SetActive(firstShown);
  if (_isManyChanges) _isActive = !_isActive;
  if (_action) _action(_id, static_cast<int>(_state));
  // The second object shows exactly while the first is hidden, with many changes as well.
  if (_isClick)
    if (SceneObject* second = _ItemSecond.Get()) second->SetActive(!firstShown);
  _isChangeSuccess = true;
  ReportProgress(_progressId);
}

void ChangeObjectController::ActionOpen(const std::string& key, const EventAction::Callback&) {
  // Every enabled object of this kind hears the request, and the key picks the one meant. An empty
  // key is refused, or it would change each object that has no id.
  if (!key.empty() && key == _id) Change();
}

void ChangeObjectController::OnSave() {
  if (_started && _sdLevel) _sdLevel->AddData(_id, _state);
}

void ChangeObjectController::Describe(TypeBuilder<ChangeObjectController>& t) {
  t.Doc("Changes `_ItemFirst` into `_ItemSecond` on a tap (`_changeBy` Click), an item or a solved puzzle for "
        "`_id` (ActionOpen); Open once changed. Saved under `_id`.");
  // This id is configured, because items and puzzles address the object by it; the other
  // controllers here take theirs from UniqueId.
  t.Field("_id", &ChangeObjectController::_id);
  t.Field("_ItemFirst", &ChangeObjectController::_ItemFirst);
  t.Field("_ItemSecond", &ChangeObjectController::_ItemSecond);
  t.Field("_changeBy", &ChangeObjectController::_changeBy);
  t.Field("_isManyChanges", &ChangeObjectController::_isManyChanges);
  t.Field("_changeClip", &ChangeObjectController::_changeClip);
  t.Field("_progressId", &ChangeObjectController::_progressId);
  t.Field("_state", &ChangeObjectController::_state);
  t.Method("OnClick", &ChangeObjectController::OnClick);
  t.Method("Change", &ChangeObjectController::Change);
}

// ---------------------------------------------------------------- OnOffObjectController

void OnOffObjectController::OnEnable() { Listen(EventAction::Save, this, &OnOffObjectController::OnSave); }

void OnOffObjectController::OnDisable() {
  Unlisten(EventAction::Save, this, &OnOffObjectController::OnSave);
  if (_sdLevel) OnSave();
}

void OnOffObjectController::OnStart() {
  std::string uniqueId = UniqueId::Of(Owner());
  _id = uniqueId.empty() ? std::string() : EscapeEditorUtility::ConnectId(uniqueId);
  _sdLevel.emplace();
  if (_clickClip) _soundController.Reset(OwnSoundPlayer(*this));
  if (auto saved = ReadSavedStateStrict(*_sdLevel, _id, *this, "OnOffObjectController")) _state = *saved;
  _started = true;
  // Repeats the effects of the saved switch without flipping the state. A target that the scene
  // holds inactive is turned on, and _state stays Open; flipping it here would undo the save at
  // each load.
  if (_state == StateEnum::Open) Switch(false);
}

void OnOffObjectController::OnPointerClick(const PointerEventData&) { OnClick(); }

void OnOffObjectController::OnClick() {
  // The frame check comes last because it records the frame, which should happen only for a tap
  // that is otherwise accepted.
  if (!_started || _usedUp || !FirstTapThisFrame(_lastTapFrame)) return;
  if (SoundController* sc = _soundController.Get()) sc->PlaySound(_clickClip, 1);
  Switch(true);
  ReportProgress(_progressId);
}

void OnOffObjectController::Switch(bool toggle) {
  if (_isOneTimeUsed) {
    // No further taps: the collider of a 3D object goes, and taps on an interface object are ignored.
    if (Collider* collider = GetComponent<Collider>()) collider->SetEnabled(false);
    _usedUp = true;
  }
  if (SimpleAnimation* animation = _animation.Get()) animation->Play();
  if (SceneObject* target = _onOffObject.Get()) {
    target->SetActive(!target->ActiveSelf());
    // With _isOnWhenClick the target ends up active whatever it was before; one already active
    // goes off and on again.
    if (_isOnWhenClick) target->SetActive(true);
  }
  // A restore stops here: the state is already right, and the callback is kept for real taps.
  if (!toggle) return;
  _state = ToggledOpen(_state);
  if (_action) _action(_id, static_cast<int>(_state));
}

void OnOffObjectController::OnSave() {
  // Nothing is stored without an id, as ReadSavedStateStrict would not read it back.
  if (_started && _sdLevel && !_id.empty()) _sdLevel->AddData(_id, _state);
}

void OnOffObjectController::Describe(TypeBuilder<OnOffObjectController>& t) {
  t.Doc("Switches `_onOffObject` on and off with each tap (Open: switched). Saved under the scene-qualified "
        "UniqueId id.");
  t.Field("_onOffObject", &OnOffObjectController::_onOffObject);
  t.Field("_animation", &OnOffObjectController::_animation);
  t.Field("_isOneTimeUsed", &OnOffObjectController::_isOneTimeUsed);
  t.Field("_isOnWhenClick", &OnOffObjectController::_isOnWhenClick);
  t.Field("_clickClip", &OnOffObjectController::_clickClip);
  t.Field("_progressId", &OnOffObjectController::_progressId);
  // An object may also be configured as Open. With no saved state, OnStart then applies the switch
  // once, just as for a saved Open.
  t.Field("_state", &OnOffObjectController::_state);
  t.Method("OnClick", &OnOffObjectController::OnClick);
}

}  // namespace zr
