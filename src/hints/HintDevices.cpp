/*
 * Shows the player help in two forms, text messages and a map picture. A tapped TapHint picks its
 * text and passes it to the scene's Dialog, which either closes by time or pages on its continue
 * button. HintsController opens the map panel separately and keeps its count of hints in Data. The
 * paged dialog and the map both set TapItemController::IsLock while open and clear it on closing;
 * it is set and cleared outright, not counted, so one of them closing ends the lock for both.
 */
#include "hints/HintDevices.h"

#include "game_state/Data.h"
#include "gimmicks/TapItemController.h"
#include "platform/runtime/Engine.h"
#include "platform/scene/Registry.h"
#include "platform/scene/Resources.h"
#include "platform/scene/Scene.h"
#include "platform/ui/Graphics.h"
#include "platform/ui/Widgets.h"

namespace zr {

// ---------------------------------------------------------------- TapHint

void TapHint::OnClick() {
  // The empty-list test also protects the modulo below from dividing by zero.
  if (_isUnlock || _numberOfShowCycles == 0 || _text.empty()) return;
  if (Dialog* dialog = Dialog::Instance()) {
    if (_isMultiMessages) dialog->ShowInformationMessage(_text);
    else dialog->ShowWaitingMessage(_text[static_cast<size_t>(_messageIndex) % _text.size()]);
  }
  // The index moves by one per call in both modes, even when no dialog exists. With two texts and
  // one cycle, the first call leaves index 1, the second wraps it to 0 and takes the cycles from 1
  // to 0, and a third call returns at the top. Starting from -1, the count moves away from 0, so
  // that test does not stop it.
  ++_messageIndex;
  if (_messageIndex >= static_cast<int>(_text.size())) {
    _messageIndex = 0;
    --_numberOfShowCycles;
  }
}

// OnClick tests this flag first, so later calls neither show a text nor use up a cycle.
void TapHint::OnPointerClick(const PointerEventData&) { _isUnlock = true; }

// The start message goes through OnClick and so counts as one showing: with two texts and one
// cycle, a single tap is left.
void TapHint::OnStart() {
  if (_playOnStart) OnClick();
}

void TapHint::Describe(TypeBuilder<TapHint>& t) {
  t.Doc("A message hint on a tappable object: each OnClick shows the next of `_text` in the dialog (all of them as "
        "a paged sequence with `_isMultiMessages`); after the last the list starts again and one of "
        "`_numberOfShowCycles` is used (-1: without limit). A direct pointer click on the object silences it for "
        "good. Reports `_progressId` as its progress; its id is \"TapHint\".");
  t.Field("_isMultiMessages", &TapHint::_isMultiMessages);
  t.Field("_playOnStart", &TapHint::_playOnStart);
  t.Field("_text", &TapHint::_text);
  t.Field("_numberOfShowCycles", &TapHint::_numberOfShowCycles);
  t.Field("_progressId", &TapHint::_progressId);
  t.Method("OnClick", &TapHint::OnClick);
}

// ---------------------------------------------------------------- HintsController

void HintsController::ShowCount() {
  // An unlimited or negative count leaves the field blank instead of showing a number.
  if (Text* text = _numberOfHintsTextField.Get())
    text->SetText(_AreHintsLimited && Data::NumberOfHits() >= 0 ? std::to_string(Data::NumberOfHits()) : "");
}

void HintsController::OnCreate() {
  Data::IsHintsForCurrentLevel = _AreHintsForCurrentLevel;
  Data::SetHints(_AreHintsLimited, _numberOfHints);
  if (Text* text = _numberOfHintsTextField.Get())
    text->SetText(_AreHintsLimited ? std::to_string(Data::NumberOfHits()) : "");
  if (SceneObject* panel = _hintParent.Get()) {
    panel->SetActive(false);
    Button* b = panel->GetComponent<Button>();
    // A button already on the panel is reused, otherwise one is added, so the panel can close
    // itself by a click. OnEnable attaches HideHint to whatever is stored here.
    _hideButton.Reset(b ? b : panel->AddComponent<Button>());
  }
  if (Owner()) Owner()->SetAsLastSibling();
}

void HintsController::OnEnable() {
  // The listeners hold a Ref and resolve it at click time, so a click that finds no controller
  // does nothing.
  Ref<HintsController> self(this);
  if (Button* hide = _hideButton.Get())
    hide->OnClickEvent().AddListener(MemberKey(this, &HintsController::HideHint), [self] {
      if (HintsController* h = self.Get()) h->HideHint();
    });
  if (Button* show = _buttonShowHint.Get())
    show->OnClickEvent().AddListener(MemberKey(this, &HintsController::ShowHint), [self] {
      if (HintsController* h = self.Get()) h->ShowHint();
    });
}

void HintsController::OnDisable() {
  if (Button* hide = _hideButton.Get()) hide->OnClickEvent().RemoveAllListeners();
  if (Button* show = _buttonShowHint.Get()) show->OnClickEvent().RemoveAllListeners();
}

void HintsController::ShowHint() {
  // Opening the map sets this lock itself, so a second press stops here until the lock is cleared.
  if (TapItemController::IsLock) return;
  if (_AreHintsLimited && Data::NumberOfHits() < 1) return;
  if (Engine* engine = Engine::Current()) {
    Resources& resources = Resources::Of(*engine);
    Scene* active = engine->ActiveScene();
    auto map = resources.LoadSprite(active ? active->Name() : std::string());
    // Each fallback is tried only when the load before it gave nothing. If even "NoMap" fails, the
    // image keeps the sprite it had.
    if (!map && !Data::CurrentLevelName().empty()) map = resources.LoadSprite(Data::CurrentLevelName());
    if (!map) map = resources.LoadSprite("NoMap");
    if (map)
      if (Image* image = _hintImage.Get()) image->SetSprite(map.Value());
  }
  // Reached with the panel open only after other code has cleared IsLock, as Dialog::NextMessage
  // does; the press then closes the map through HideHint, which also charges the hint.
  if (_isShow) {
    HideHint();
    return;
  }
  if (SceneObject* panel = _hintParent.Get()) panel->SetActive(true);
  _isShow = true;
  TapItemController::IsDrag = true;
  TapItemController::IsLock = true;
}

void HintsController::HideHint() {
  if (SceneObject* panel = _hintParent.Get()) panel->SetActive(false);
  _isShow = false;
  TapItemController::IsDrag = false;
  TapItemController::IsLock = false;
  // The hint is charged on closing, not on opening. With two limited hints, opening leaves the
  // count at 2 and closing makes it 1; after the next closing it is 0 and ShowHint returns early.
  if (_AreHintsLimited && Data::NumberOfHits() > 0) {
    Data::DecrementHints();
    ShowCount();
  }
}

void HintsController::AddShowHitsCounter() { Data::IncrementHints(); }

void HintsController::Describe(TypeBuilder<HintsController>& t) {
  t.Doc("The map hint: `_buttonShowHint` opens (or closes) the panel `_hintParent` with the map picture, loaded from "
        "images/ by the active scene's name, else the current level's name, else \"NoMap\". With "
        "`_AreHintsLimited` each closing uses one of the hints counted from `_numberOfHints` (per level with "
        "`_AreHintsForCurrentLevel`); at 0 the map does not open. The panel's own button closes it.");
  t.Field("_AreHintsForCurrentLevel", &HintsController::_AreHintsForCurrentLevel);
  t.Field("_AreHintsLimited", &HintsController::_AreHintsLimited);
  t.Field("_numberOfHints", &HintsController::_numberOfHints);
  t.Field("_buttonShowHint", &HintsController::_buttonShowHint);
  t.Field("_hintParent", &HintsController::_hintParent);
  t.Field("_numberOfHintsTextField", &HintsController::_numberOfHintsTextField);
  t.Field("_hintImage", &HintsController::_hintImage);
  t.Method("ShowHint", &HintsController::ShowHint);
  t.Method("HideHint", &HintsController::HideHint);
  t.Method("AddShowHitsCounter", &HintsController::AddShowHitsCounter);
}

// ---------------------------------------------------------------- Dialog

void Dialog::OnCreate() {
  // TapHint reaches the dialog through Dialog::Instance, so the instance is set before any message
  // is requested.
  SetInstance(this);
  if (Button* b = _continueButton.Get())
    if (b->Owner()) b->Owner()->SetActive(false);
  if (SceneObject* o = _messageObject.Get()) o->SetActive(false);
}

void Dialog::OnEnable() {
  Ref<Dialog> self(this);
  if (Button* b = _continueButton.Get())
    b->OnClickEvent().AddListener(MemberKey(this, &Dialog::NextMessage), [self] {
      if (Dialog* d = self.Get()) d->NextMessage();
    });
}

void Dialog::OnDisable() {
  if (Button* b = _continueButton.Get()) b->OnClickEvent().RemoveAllListeners();
}

// Only waiting messages are timed; paged ones clear both flags and stay until acknowledged. The
// comparison is strict: with a minimum of 2 seconds and frames of 0.5, the fourth frame reaches
// 2.0 and keeps the message, and the fifth closes it.
void Dialog::OnUpdate() {
  if (!_waitingMessageActive || !_closeWaitingMessage) return;
  Engine* engine = Engine::Current();
  _waitingMessageTime += engine ? engine->Time().Delta() : 0.f;
  if (_waitingMessageTime > _minTimeWaintingMessageDisplayed) {
    SetActive(false);
    _waitingMessageActive = false;
    _closeWaitingMessage = false;
  }
}

void Dialog::SetActive(bool visible) {
  if (SceneObject* o = _messageObject.Get()) o->SetActive(visible);
}

void Dialog::ShowWaitingMessage(const std::string& message) {
  if (Text* text = _text.Get()) text->SetText(message);
  SetActive(true);
  // A new message restarts the clock, so it gets its full time even if it replaces one about to
  // close.
  _waitingMessageTime = 0;
  _waitingMessageActive = true;
  _closeWaitingMessage = true;
}

// An index outside the list, including any index into an empty list, leaves the previous text in
// place.
void Dialog::ShowCurrent() {
  if (Text* text = _text.Get())
    if (_messageIndex >= 0 && _messageIndex < static_cast<int>(_messages.size()))
      text->SetText(_messages[static_cast<size_t>(_messageIndex)]);
}

void Dialog::ShowInformationMessage(const std::vector<std::string>& messages) {
  _messages = messages;
  // The page index is kept if it still fits the new list: at index 2, a list of three opens on its
  // third message, while a list of two starts again at 0.
  if (_messageIndex >= static_cast<int>(_messages.size())) _messageIndex = 0;
  ShowInformationMessage();
}

void Dialog::ShowInformationMessage() {
  ShowCurrent();
  if (Button* b = _continueButton.Get())
    if (b->Owner()) b->Owner()->SetActive(true);
  // Clearing these stops OnUpdate from closing the paged message on the timer of an earlier
  // waiting one.
  _waitingMessageActive = false;
  _closeWaitingMessage = false;
  TapItemController::IsLock = true;
  SetActive(true);
}

// With three messages the index goes 0, 1, 2, and the press that makes it 3 closes the dialog,
// rewinds to 0 and releases the world lock.
void Dialog::NextMessage() {
  ++_messageIndex;
  if (_messageIndex < static_cast<int>(_messages.size())) {
    SetActive(false);
    ShowCurrent();
    SetActive(true);
    return;
  }
  SetActive(false);
  if (Button* b = _continueButton.Get())
    if (b->Owner()) b->Owner()->SetActive(false);
  _messageIndex = 0;
  TapItemController::IsLock = false;
}

void Dialog::Describe(TypeBuilder<Dialog>& t) {
  t.Doc("The message dialog (one per scene): ShowWaitingMessage shows one message in `_text` that closes by itself "
        "after `_minTimeWaintingMessageDisplayed` seconds; ShowInformationMessage pages a sequence with "
        "`_continueButton` and blocks world taps until the last message is acknowledged.");
  t.Field("_text", &Dialog::_text);
  t.Field("_messageObject", &Dialog::_messageObject);
  t.Field("_continueButton", &Dialog::_continueButton);
  t.Field("_minTimeWaintingMessageDisplayed", &Dialog::_minTimeWaintingMessageDisplayed);
  t.Method("ShowWaitingMessage", &Dialog::ShowWaitingMessage);
  // The cast selects the overload without arguments, which shows the messages already held; the
  // bare name would be ambiguous.
  t.Method("ShowInformationMessage", static_cast<void (Dialog::*)()>(&Dialog::ShowInformationMessage));
  t.Method("NextMessage", &Dialog::NextMessage);
  t.Method("SetActive", &Dialog::SetActive);
}

}  // namespace zr
