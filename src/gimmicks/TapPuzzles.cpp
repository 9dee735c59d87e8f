/*
 * Holds three kinds of tap puzzle: a sequence of steps shown one at a time, a spot that is used
 * once, and pieces that are exchanged in pairs. Ids are connected or fetched at start, before the
 * store is read, because they are the keys of the saved entries. Solving runs over the event bus:
 * one puzzle raises an open event for an id, and a listener that owns the id unlocks its steps and
 * calls back. The step and swap puzzles write their progress on Save and on disable, once OnStart
 * has made the store.
 */
#include "gimmicks/TapPuzzles.h"

#include <charconv>

#include "game_state/EscapeEditorUtility.h"
#include "gimmicks/GimmickSound.h"
#include "gimmicks/TapEvent.h"
#include "gimmicks/UniqueId.h"
#include "platform/anim/Animator.h"
#include "platform/core/Log.h"
#include "platform/scene/Registry.h"
#include "platform/ui/Widgets.h"
#include "platform/video/VideoPlayer.h"
#include "platform/world/World.h"
#include "utility/ObjectPool.h"

namespace zr {

namespace {
std::string NameOf(const Component& c) { return c.Owner() ? c.Owner()->Name() : std::string(); }
}  // namespace

// ---------------------------------------------------------------- feed puzzle

void FeedObject::Describe(TypeBuilder<FeedObject>& t) {
  t.Field("_obj", &FeedObject::_obj);
  t.Field("_openId", &FeedObject::_openId);
  t.Field("_progressId", &FeedObject::_progressId);
  t.Field("_isAutoFeeding", &FeedObject::_isAutoFeeding);
  t.Field("_tapEvent", &FeedObject::_tapEvent);
  t.Field("_unlocked", &FeedObject::_unlocked);
}

void TapFeedObjectController::OnEnable() {
  Listen(EventAction::Action, this, &TapFeedObjectController::OnAction);
  Listen(EventAction::ActionOpen, this, &TapFeedObjectController::ActionOpen);
  Listen(EventAction::Save, this, &TapFeedObjectController::OnSave);
}

void TapFeedObjectController::OnDisable() {
  Unlisten(EventAction::Action, this, &TapFeedObjectController::OnAction);
  Unlisten(EventAction::ActionOpen, this, &TapFeedObjectController::ActionOpen);
  Unlisten(EventAction::Save, this, &TapFeedObjectController::OnSave);
  if (_sdil) WriteOwnEntries();
}

// The order matters: ids first, then the unlocked steps, then the step to show. The tap events
// must have been created by then, as their modules are collected in OnCreate.
void TapFeedObjectController::OnStart() {
  Id = EscapeEditorUtility::ConnectId(Id);
  // An empty open id stays empty, because OnClick takes it as a step that needs no unlocking.
  for (auto& step : _objList)
    if (!step._openId.empty()) step._openId = EscapeEditorUtility::ConnectId(step._openId);
  _sdil.emplace();
  for (auto& step : _objList) {
    if (TryParseStateEnum(_sdil->GetState(Id + step._openId)) != StateEnum::Open) continue;
    step._unlocked = true;
    // Rebuilds the effect through the modules alone. OnClick would also report progress and change
    // the tap event's own state again.
    if (TapEvent* tap = step._tapEvent.Get()) tap->UnlockModules(true);
  }
  // A restored puzzle shows the step the player had reached (kept beside the unlocked steps).
  if (auto saved = _sdil->GetState(Id + "_index")) {
    int index = -1;
    auto [p, ec] = std::from_chars(saved->data(), saved->data() + saved->size(), index);
    // The whole text must be a number in range, so "2x" is refused. A step without an object is
    // refused as well, since Feed does not stop at one; index 0 is the exception, as a puzzle may
    // begin without an object.
    bool ok = ec == std::errc() && p == saved->data() + saved->size() && index >= 0 &&
              index < static_cast<int>(_objList.size()) && (index == 0 || _objList[index]._obj);
    if (!ok) {
      Log::Error("ZuraviRozorov: " + NameOf(*this) + " TapFeedObjectController: the saved step \"" + *saved +
                 "\" of " + Id + " is not one of its steps; it starts at the first");
    } else if (index != _currentObjIndex) {
      if (SceneObject* first = _objList[_currentObjIndex]._obj.Get()) first->SetActive(false);
      _currentObjIndex = index;
      if (SceneObject* shown = _objList[index]._obj.Get()) shown->SetActive(true);
    }
  }
}

// The id changes as the puzzle advances, because it names what the current step needs. It is empty
// for a free step or an index out of range.
std::string TapFeedObjectController::GetId() {
  if (_currentObjIndex < 0 || _currentObjIndex >= static_cast<int>(_objList.size())) return {};
  return _objList[_currentObjIndex]._openId;
}

// The panel is requested on every tap, whatever the step. After that only a free or already
// unlocked step moves on; a locked one waits for UnLock or UnLockItem.
void TapFeedObjectController::OnClick() {
  EventAction::ShowPasswordPanel(Id);
  if (_currentObjIndex < 0 || _currentObjIndex >= static_cast<int>(_objList.size())) return;
  const FeedObject& step = _objList[_currentObjIndex];
  if (step._openId.empty() || step._unlocked) Feed();
}

// Moves one step forward, or does nothing at the last step or when the next one has no object. The
// unchanged index is how UnLockItem notices that it is stuck. A start index of -1 is allowed:
// there is nothing to hide and step 0 is shown.
void TapFeedObjectController::Feed() {
  int next = _currentObjIndex + 1;
  if (next >= static_cast<int>(_objList.size()) || !_objList[next]._obj) return;
  if (_currentObjIndex >= 0)
    if (SceneObject* current = _objList[_currentObjIndex]._obj.Get()) current->SetActive(false);
  _currentObjIndex = next;
  if (SceneObject* shown = _objList[next]._obj.Get()) shown->SetActive(true);
}

void TapFeedObjectController::RunTapEvent(FeedObject& step) {
  if (TapEvent* tap = step._tapEvent.Get()) tap->OnClick();
}

// Unlocks the current step. The index is kept in a local because Feed moves `_currentObjIndex`:
// with step 1 current and auto feeding on, step 2 is shown, yet the tap event and progress id must
// still be those of step 1.
void TapFeedObjectController::UnLock() {
  if (_currentObjIndex < 0 || _currentObjIndex >= static_cast<int>(_objList.size())) return;
  int index = _currentObjIndex;
  _objList[index]._unlocked = true;
  if (_objList[index]._isAutoFeeding) Feed();
  RunTapEvent(_objList[index]);
  ReportProgress(_objList[index]._progressId);
}

// Unlocks every step with this key, also ones not reached yet. With step 0 current and the key on
// auto-feeding step 2, Feed runs twice and step 2 is shown. UnLock differs: it moves past the step
// it unlocks, while this moves up to it.
void TapFeedObjectController::UnLockItem(const std::string& key) {
  for (int i = 0; i < static_cast<int>(_objList.size()); ++i) {
    if (_objList[i]._openId != key) continue;
    _objList[i]._unlocked = true;
    if (i > _currentObjIndex && _objList[i]._isAutoFeeding) {
      // Feed only while it moves: a step without an object in between stops the way there.
      while (_currentObjIndex < i) {
        int before = _currentObjIndex;
        Feed();
        if (_currentObjIndex == before) break;
      }
    }
    RunTapEvent(_objList[i]);
  }
}

// The bus sends each open event to all its listeners, so a key that none of the steps has is left
// alone and its callback is not called. For a key of its own, the sender is told first and the
// steps are unlocked afterwards.
void TapFeedObjectController::ActionOpen(const std::string& key, const EventAction::Callback& callback) {
  bool mine = false;
  for (auto& step : _objList) mine = mine || step._openId == key;
  if (!mine) return;
  if (_unlockVideoClip) {
    ObjectPool* pool = ObjectPool::Instance();
    // The pool or its player may be missing; then just the video is left out and the unlocking
    // goes on.
    VideoPlayer* player = pool ? pool->GetSpecificObject<VideoPlayer, ObjectCache_VideoPlayer>() : nullptr;
    if (player && player->Owner()) {
      player->SetClip(_unlockVideoClip);
      player->Owner()->SetActive(true);
    }
  }
  if (Animator* animator = _unlockAnimator.Get())
    if (!_unlockAnimStateName.empty()) animator->Play(_unlockAnimStateName);
  if (callback) callback();
  UnLockItem(key);
}

void TapFeedObjectController::OnAction(const std::string& key, const EventAction::OptionalText& value,
                                       const EventAction::OptionalText&) {
  if (value && *value == "open") UnLockItem(key);
}

void TapFeedObjectController::OnSave() {
  if (_sdil) WriteOwnEntries();
}

// Needs `_sdil`, which the callers check. Locked steps are not written, so a missing entry reads
// as locked. With Id "box" and open id "key", the entries are "boxkey" and "box_index".
void TapFeedObjectController::WriteOwnEntries() {
  for (auto& step : _objList)
    if (step._unlocked) _sdil->AddData(Id + step._openId, StateEnum::Open);
  _sdil->AddData(Id + "_index", std::to_string(_currentObjIndex));
}

void TapFeedObjectController::Describe(TypeBuilder<TapFeedObjectController>& t) {
  t.Doc("A sequence of steps shown one at a time; each is unlocked by an item, a solved puzzle (ActionOpen) or "
        "the bus's Action \"open\" with the step's `_openId`, and a tap on an unlocked step shows the next one. "
        "Unlocked steps are saved under `Id` followed by the step's open id, the step reached under `Id` "
        "followed by \"_index\".");
  t.Field("Id", &TapFeedObjectController::Id);
  t.Field("_objList", &TapFeedObjectController::_objList);
  t.Field("_progressId", &TapFeedObjectController::_progressId);
  t.Field("_unlockVideoClip", &TapFeedObjectController::_unlockVideoClip);
  t.Field("_unlockAnimator", &TapFeedObjectController::_unlockAnimator);
  t.Field("_unlockAnimStateName", &TapFeedObjectController::_unlockAnimStateName);
  t.Field("_currentObjIndex", &TapFeedObjectController::_currentObjIndex);
  t.Method("OnClick", &TapFeedObjectController::OnClick);
  t.Method("UnLock", &TapFeedObjectController::UnLock);
  t.Method("Feed", &TapFeedObjectController::Feed);
  t.Method("UnLockItem", &TapFeedObjectController::UnLockItem);
}

// ---------------------------------------------------------------- putting place

void PuttingPlaceController::OnStart() {
  sdl.emplace();
  _puttingPlaceId = EscapeEditorUtility::ConnectId(_puttingPlaceId);
  if (auto saved = sdl->GetState(_puttingPlaceId)) {
    // Unreadable text is logged and the state set in the scene is kept.
    auto parsed = ParseStateEnumStrict(*saved, NameOf(*this) + " PuttingPlaceController saved state");
    if (parsed) state = parsed.Value();
    else Log::Error("ZuraviRozorov: " + parsed.ErrorMessage());
  }
  _started = true;
  // Goes straight to Place, so a restored spot does not raise its open event again.
  if (state == StateEnum::Open) Place();
}

// Taps before OnStart are ignored, since the id is not yet connected and the saved state not yet
// read. Once Place has set Open, further taps end here too.
void PuttingPlaceController::OnPointerClick(const PointerEventData&) {
  if (!_started || state == StateEnum::Open) return;
  EventAction::SetEvent(_puttingPlaceId, EventAction::Callback{});
  Place();
}

// Shared by the tap and the restore, so `_action` hears 1 in both cases. The spot's own collider
// is preferred; one lower in its subtree is used only when it has none.
void PuttingPlaceController::Place() {
  Collider* collider = GetComponent<Collider>();
  if (!collider) collider = FindInSubtree<Collider>(true);
  if (collider) collider->SetEnabled(false);
  state = StateEnum::Open;
  if (_action) _action(_puttingPlaceId, 1);
}

void PuttingPlaceController::Describe(TypeBuilder<PuttingPlaceController>& t) {
  t.Doc("A spot that fires once when tapped: raises the bus's ActionOpen for its id (scene-qualified with the "
        "build index), then disables its collider. Starts placed when the level store holds Open under its id.");
  t.Field("_puttingPlaceId", &PuttingPlaceController::_puttingPlaceId);
  t.Field("_progressId", &PuttingPlaceController::_progressId);
  t.Field("state", &PuttingPlaceController::state);
}

// ---------------------------------------------------------------- swap pieces

void TapSwapButton::Setup(int id, TapCallback onTap) {
  _swapId = id;
  if (onTap) _onTap.Subscribe(ListenerKey{this, "onTap#" + std::to_string(_onTap.Count())}, std::move(onTap));
  if (!_listening)
    if (Button* button = GetComponent<Button>()) {
      Ref<TapSwapButton> self(this);
      button->OnClickEvent().AddListener(
          MemberKey(this, &TapSwapButton::OnClick),
          [self] {
            if (TapSwapButton* s = self.Get()) s->OnClick();
          },
          weak_from_this());
      _listening = true;
    }
  _rect = GetTransform();
  // This becomes the rest position for Float and ResumeScale, so call Setup while the button is
  // not lifted.
  if (_rect) _firstPos = _rect->AnchoredPosition();
}

void TapSwapButton::OnClick() {
  if (_blocker) return;
  _onTap.Raise(this);
}

// Works from the rest position and not the current one, so a second call does not lift further:
// rest y 10 with an offset of 5 gives 15 both times.
void TapSwapButton::Float() {
  if (!_rect) return;
  _rect->SetLocalScale({_scaleSelected, _scaleSelected, _scaleSelected});
  _rect->SetAnchoredPosition(_firstPos + _offset);
}

void TapSwapButton::ResumeScale() {
  if (!_rect) return;
  _rect->SetLocalScale(Vec3::One());
  _rect->SetAnchoredPosition(_firstPos);
}

void TapSwapButton::Describe(TypeBuilder<TapSwapButton>& t) {
  t.Doc("An interface button that a swap puzzle lifts (scale `_scaleSelected`, moved by `_offset`) and exchanges.");
  t.Field("_offset", &TapSwapButton::_offset);
  t.Field("_scaleSelected", &TapSwapButton::_scaleSelected);
  t.Field("_key", &TapSwapButton::_key);
  t.Field("_swapId", &TapSwapButton::_swapId);
  t.Field("_blocker", &TapSwapButton::_blocker);
  t.Method("OnClick", &TapSwapButton::OnClick);
  t.Method("EnableBlocker", &TapSwapButton::EnableBlocker);
}

void TapSwapObject::Setup(int id, TapCallback onTap) {
  _swapId = id;
  if (onTap) _onTap.Subscribe(ListenerKey{this, "onTap#" + std::to_string(_onTap.Count())}, std::move(onTap));
}

void TapSwapObject::OnClick() { _onTap.Raise(this); }

// The rest position is taken at the moment of lifting, because the group moves pieces between
// places after Setup. `_floating` keeps a second call from taking the lifted position as the rest:
// from y 1 with offset 2 it stays at 3.
void TapSwapObject::Float() {
  Transform* t = GetTransform();
  if (!t) return;
  if (!_floating) _defaultPos = t->Position();
  _floating = true;
  t->SetPosition(_defaultPos + _offset);
}

// Without the `_floating` test, a piece that was not lifted would jump to an old or unset
// `_defaultPos`.
void TapSwapObject::ResumePos() {
  Transform* t = GetTransform();
  if (!t || !_floating) return;
  t->SetPosition(_defaultPos);
  _floating = false;
}

void TapSwapObject::Describe(TypeBuilder<TapSwapObject>& t) {
  t.Doc("A world object that a swap puzzle lifts by `_offset` and exchanges with another piece.");
  t.Field("_offset", &TapSwapObject::_offset);
  t.Field("_key", &TapSwapObject::_key);
  t.Field("_swapId", &TapSwapObject::_swapId);
  t.Method("OnClick", &TapSwapObject::OnClick);
}

// ---------------------------------------------------------------- swap puzzle of world pieces

void TapSwapObjectGroup::OnEnable() { Listen(EventAction::Save, this, &TapSwapObjectGroup::OnSave); }

void TapSwapObjectGroup::OnDisable() {
  Unlisten(EventAction::Save, this, &TapSwapObjectGroup::OnSave);
  if (_sdil) WriteOwnEntries();
}

void TapSwapObjectGroup::OnStart() {
  _sdil.emplace();
  if (!Owner() || !Owner()->GetComponent<UniqueId>())
    Log::Warning("ZuraviRozorov: " + NameOf(*this) + " TapSwapObjectGroup needs a UniqueId component to save its state");
  _id = UniqueId::Of(Owner());
  _pieces = _objects;
  _places.clear();
  _order.clear();
  for (size_t i = 0; i < _pieces.size(); ++i) {
    TapSwapObject* piece = _pieces[i].Get();
    if (!piece || !piece->GetTransform()) {
      Log::Error("ZuraviRozorov: " + NameOf(*this) + " TapSwapObjectGroup._objects[" + std::to_string(i) +
                 "] is missing");
      // One missing piece cancels the whole puzzle, because `_order` and `_places` rely on
      // complete indices. `_started` stays false, so taps are ignored, and the empty `_order`
      // keeps WriteOwnEntries from overwriting a saved order.
      _pieces.clear();
      _places.clear();
      _order.clear();
      return;
    }
    // Places are the pieces' positions in the scene, so they must be read before Arrange moves
    // anything.
    _places.push_back(piece->GetTransform()->Position());
    _order.push_back(static_cast<int>(i));
  }
  if (auto saved = _sdil->GetState(_id + "_order")) {
    // A comma-separated permutation of the pieces; anything else is reported and the scene's order kept.
    std::vector<int> order;
    std::vector<bool> seen(_pieces.size(), false);
    bool ok = true;
    size_t pos = 0;
    // The `<=` gives a trailing comma one more pass over an empty piece of text, which fails to
    // parse. For three pieces "2,0,1" is accepted, "0,0,1" fails on the repeat, and "0,1" passes
    // the loop but fails the size check below.
    while (ok && pos <= saved->size()) {
      size_t end = saved->find(',', pos);
      if (end == std::string::npos) end = saved->size();
      int v = -1;
      auto [p, ec] = std::from_chars(saved->data() + pos, saved->data() + end, v);
      ok = ec == std::errc() && p == saved->data() + end && v >= 0 && v < static_cast<int>(_pieces.size()) && !seen[v];
      if (ok) {
        seen[v] = true;
        order.push_back(v);
      }
      pos = end + 1;
    }
    if (ok && order.size() == _pieces.size()) _order = order;
    else Log::Error("ZuraviRozorov: " + NameOf(*this) + " TapSwapObjectGroup: the saved order \"" + *saved +
                    "\" of " + _id + " is not an order of its pieces; the scene's order is kept");
  }
  if (TryParseStateEnum(_sdil->GetState(_id)) == StateEnum::Open) _state = StateEnum::Open;
  Ref<TapSwapObjectGroup> self(this);
  for (size_t i = 0; i < _pieces.size(); ++i)
    _pieces[i]->Setup(0, [self](TapSwapObject* tapped) {
      if (TapSwapObjectGroup* g = self.Get()) g->OnTapSwapObject(tapped);
    });
  Arrange();
  _started = true;
}

// `_order[place]` is the index of the piece standing there. With {2,0,1}, piece 2 goes to place 0,
// piece 0 to place 1 and piece 1 to place 2. The swap id is set to the place, which is what Swap
// expects.
void TapSwapObjectGroup::Arrange() {
  for (size_t place = 0; place < _order.size(); ++place) {
    TapSwapObject* piece = _pieces[_order[place]].Get();
    if (!piece) continue;
    piece->SetSwapId(static_cast<int>(place));
    piece->GetTransform()->SetPosition(_places[place]);
  }
}

// Keys are joined without a separator, so `_answer` must be written the same way: keys A, B, C in
// the order {2,0,1} give "CAB".
std::string TapSwapObjectGroup::CurrentAnswer() const {
  std::string out;
  for (int index : _order)
    if (TapSwapObject* piece = _pieces[index].Get()) out += piece->GetKey();
  return out;
}

// The first tap selects and lifts, a second on the same piece puts it back, and a second on
// another piece swaps. A solved puzzle ignores taps.
void TapSwapObjectGroup::OnTapSwapObject(TapSwapObject* tapped) {
  if (!_started || _state == StateEnum::Open || !tapped) return;
  TapSwapObject* selected = _selected.Get();
  if (!selected) {
    _selected.Reset(tapped);
    tapped->Float();
    return;
  }
  _selected.Reset();
  if (selected == tapped) {
    tapped->ResumePos();
    return;
  }
  // Must come before Swap: it clears the piece's floating flag. Left set, the next Float would
  // lift the piece from its old place instead of the new one.
  selected->ResumePos();
  Swap(selected->GetSwapId(), tapped->GetSwapId());
  CheckAnswer();
}

// Takes places, not piece indices: in {0,1,2}, swapping places 0 and 2 gives {2,1,0}. A place out
// of range changes nothing and plays no sound.
void TapSwapObjectGroup::Swap(int placeA, int placeB) {
  int n = static_cast<int>(_order.size());
  if (placeA < 0 || placeB < 0 || placeA >= n || placeB >= n) return;
  std::swap(_order[placeA], _order[placeB]);
  Arrange();
  GimmickSound::PlayPooled(_keyAudioClip, 1);
}

// An empty `_answer` means the puzzle cannot be solved by swapping. A match alone does not end it:
// OnSolved runs only when a listener of the open event calls back, and until then the pieces can
// still be moved.
void TapSwapObjectGroup::CheckAnswer() {
  if (_answer.empty() || CurrentAnswer() != _answer) return;
  Ref<TapSwapObjectGroup> self(this);
  EventAction::SetEvent(_openId, [self] {
    if (TapSwapObjectGroup* g = self.Get()) g->OnSolved();
  });
}

// Written to the store at once, without waiting for the next Save or disable.
void TapSwapObjectGroup::OnSolved() {
  _state = StateEnum::Open;
  if (_sdil) WriteOwnEntries();
}

void TapSwapObjectGroup::OnSave() {
  if (_sdil) WriteOwnEntries();
}

// Skipped without an id, since such groups would all share the key "_order", and after a failed
// start, when there is no order. The text has the form that OnStart reads, such as "2,0,1".
void TapSwapObjectGroup::WriteOwnEntries() {
  if (_id.empty() || _order.empty()) return;
  std::string order;
  for (size_t i = 0; i < _order.size(); ++i) order += (i ? "," : "") + std::to_string(_order[i]);
  _sdil->AddData(_id + "_order", order);
  _sdil->AddData(_id, _state);
}

void TapSwapObjectGroup::Describe(TypeBuilder<TapSwapObjectGroup>& t) {
  t.Doc("The swap puzzle of world pieces (TapSwapObject): a tap lifts a piece, a tap on another exchanges the "
        "two; when the pieces' keys in place order equal `_answer`, ActionOpen is raised for `_openId` and, once "
        "that door has opened, the pieces take no more taps. The order and the solved state are saved under the "
        "object's UniqueId.");
  t.Field("_openId", &TapSwapObjectGroup::_openId);
  t.Field("_answer", &TapSwapObjectGroup::_answer);
  t.Field("_objects", &TapSwapObjectGroup::_objects);
  t.Field("_keyAudioClip", &TapSwapObjectGroup::_keyAudioClip);
}

}  // namespace zr
