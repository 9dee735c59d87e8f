/*
 * Holds two passwords whose answer is read from the scene: the pictures shown by a row of icons,
 * and the order of pieces that the player swaps. Both join their parts into one string and give it
 * to a CheckPassword, whose callback leads through PasswordPause to the door request. _requestSent
 * keeps each to a single request. The swap password also stores its own solved state in the
 * level's save data and reads it back in OnStart, while the icon password leaves that to its door.
 */
#include "passwords/PicturePasswords.h"

#include "game_state/Data.h"
#include "game_state/EscapeEditorUtility.h"
#include "game_state/EventAction.h"
#include "gimmicks/GimmickSound.h"
#include "gimmicks/TapPuzzles.h"
#include "gimmicks/UniqueId.h"
#include "items/ItemDetailImage.h"
#include "passwords/PasswordFramework.h"
#include "platform/audio/AudioSource.h"
#include "platform/core/Log.h"
#include "platform/scene/Registry.h"
#include "platform/ui/Widgets.h"

namespace zr {

// ---------------------------------------------------------------- ImagePasswordController

void ImagePasswordController::OnCreate() {
  _numberOfIcons = static_cast<int>(_iconKeyControllers.size());
  // Each icon answers for one character, so the counts must agree. A mismatch is only logged and
  // setup goes on.
  if (_numberOfIcons != static_cast<int>(_password.size()))
    Log::Error("Error:" + Name() + "のIconKeyControllersがpasswordの文字数と一致していません IconKeyControllers:" +
               std::to_string(_numberOfIcons) + " password:" + std::to_string(_password.size()));
  // Without an OK button each icon triggers the check itself. Because a wrong answer cancels a
  // pending one, moving an icon on during the confirmation delay calls the unlock off.
  if (!_okButton) {
    Ref<ImagePasswordController> self(this);
    for (auto& icon : _iconKeyControllers)
      if (IconKeyController* i = icon.Get())
        i->AddListener([self] {
          if (ImagePasswordController* c = self.Get()) c->ClickOkButton();
        });
  }
  Ref<ImagePasswordController> self(this);
  _checker = CheckPassword(
      _password,
      [self] {
        if (ImagePasswordController* c = self.Get()) c->Open();
      },
      -1);
}

void ImagePasswordController::OnStart() {
  if (_password.empty()) Log::Warning("Error:" + Name() + "のPasswordが空です");
  if (_iconKeyControllers.empty()) Log::Error("ZuraviRozorov: Icon Key Controllers can't be null " + Name());
  if (!_panel) Log::Error("ZuraviRozorov: Panel can't be null " + Name());
}

void ImagePasswordController::OnEnable() {
  Ref<ImagePasswordController> self(this);
  if (Button* ok = _okButton.Get())
    ok->OnClickEvent().AddListener(
        MemberKey(this, &ImagePasswordController::ClickOkButton),
        [self] {
          if (ImagePasswordController* c = self.Get()) c->ClickOkButton();
        },
        weak_from_this());
  if (Button* close = _closeButton.Get())
    close->OnClickEvent().AddListener(
        MemberKey(this, &ImagePasswordController::ClosePanel),
        [self] {
          if (ImagePasswordController* c = self.Get()) c->ClosePanel();
        },
        weak_from_this());
  Listen(EventAction::ShowPswPanel, this, &ImagePasswordController::EventAction_ShowPswPanel);
}

void ImagePasswordController::OnDisable() {
  if (Button* ok = _okButton.Get()) ok->OnClickEvent().RemoveListener(MemberKey(this, &ImagePasswordController::ClickOkButton));
  if (Button* close = _closeButton.Get())
    close->OnClickEvent().RemoveListener(MemberKey(this, &ImagePasswordController::ClosePanel));
  Unlisten(EventAction::ShowPswPanel, this, &ImagePasswordController::EventAction_ShowPswPanel);
}

void ImagePasswordController::EventAction_ShowPswPanel(const std::string& id) {
  // The id is compared as set in the scene, without the ConnectId step that PasswordPanel applies,
  // so it must equal the announced id exactly.
  if (id != _openItemId) return;
  if (SceneObject* panel = _panel.Get()) panel->SetActive(true);
  SetPasswordTapLock(true);
}

// Joins the picture indices in list order: icons showing pictures 2, 0 and 1 give "201". Indices
// up to 9 keep to the one character per icon that OnCreate expects; index 10 would add two.
std::string ImagePasswordController::CurrentAnswer() const {
  std::string text;
  for (auto& icon : _iconKeyControllers)
    if (IconKeyController* i = icon.Get()) text += std::to_string(i->GetNumbOfsprite());
  return text;
}

void ImagePasswordController::ClickOkButton() { _checker.CheckAnswer(CurrentAnswer()); }

// The checker's callback. It prefers the player controller for the wait, as the keypad panel does,
// whereas the swap password asks for the view tracker first.
void ImagePasswordController::Open() {
  Ref<ImagePasswordController> self(this);
  PasswordPause(
      this, PauseRunner::PlayerController,
      [self] {
        if (ImagePasswordController* c = self.Get()) c->OpenItem();
      },
      _pauseWhenOpen);
}

void ImagePasswordController::OpenItem() {
  if (_requestSent) return;
  // The panel is not closed here but in the callback handed to SetEvent, so it stays visible until
  // the request is answered.
  _requestSent = true;
  Ref<ImagePasswordController> self(this);
  EventAction::SetEvent(_openItemId, [self] {
    if (ImagePasswordController* c = self.Get()) c->ClosePanel();
  });
}

void ImagePasswordController::ClosePanel() {
  // Done before and apart from hiding the panel, so that the tap lock is released even if the
  // panel object no longer exists.
  SetPasswordTapLock(false);
  if (SceneObject* panel = _panel.Get()) panel->SetActive(false);
}

void ImagePasswordController::Describe(TypeBuilder<ImagePasswordController>& t) {
  t.Doc("A picture-icon password panel: each icon of `_iconKeyControllers` must show the picture whose index is the "
        "digit of `_password` at its place. Shows for its door's id (`_openItemId`, without a prefix).");
  t.Field("_openItemId", &ImagePasswordController::_openItemId);
  t.Field("_password", &ImagePasswordController::_password);
  t.Field("_iconKeyControllers", &ImagePasswordController::_iconKeyControllers);
  t.Field("_panel", &ImagePasswordController::_panel);
  t.Field("_okButton", &ImagePasswordController::_okButton);
  t.Field("_closeButton", &ImagePasswordController::_closeButton);
  t.Field("_pauseWhenOpen", &ImagePasswordController::_pauseWhenOpen);
  t.Method("ClickOkButton", &ImagePasswordController::ClickOkButton);
  t.Method("ClosePanel", &ImagePasswordController::ClosePanel);
}

// ---------------------------------------------------------------- SwapObjectPasswordController

void SwapObjectPasswordController::MakeChecker() {
  // Replaces the checker as a whole, which also drops a delay already running and any earlier
  // result.
  Ref<SwapObjectPasswordController> self(this);
  _checker = CheckPassword(
      _answer,
      [self] {
        if (SwapObjectPasswordController* c = self.Get()) c->TryOpenToDoorWithPause();
      },
      -1);
}

void SwapObjectPasswordController::OnCreate() {
  MakeChecker();
  // The source is added when the object has none. Without an owner the Ref stays empty and Swap
  // makes no sound.
  _keySound.Reset(Owner() ? Owner()->GetOrAddComponent<AudioSource>() : nullptr);
}

void SwapObjectPasswordController::OnEnable() {
  // While no request has been made, enabling starts over with a fresh checker and judges the
  // present order at once. A correct order whose delay was cut off by disabling therefore gets a
  // full new delay instead of being lost.
  if (!_requestSent) {
    MakeChecker();
    CheckAnswer();
  }
  Listen(EventAction::ActionOpen, this, &SwapObjectPasswordController::OnActionOpen);
  Listen(EventAction::Save, this, &SwapObjectPasswordController::OnSave);
}

void SwapObjectPasswordController::OnDisable() {
  Unlisten(EventAction::ActionOpen, this, &SwapObjectPasswordController::OnActionOpen);
  Unlisten(EventAction::Save, this, &SwapObjectPasswordController::OnSave);
}

void SwapObjectPasswordController::OnStart() {
  if (!_sdLevel) _sdLevel.emplace();
  Ref<SwapObjectPasswordController> self(this);
  // Marks the request as made and blocks the pieces when the door is already open. _state is not
  // touched: it has its own record, read below.
  PasswordControllerSDK::OnAlreadyDoorOpened(
      [self] {
        if (SwapObjectPasswordController* c = self.Get()) {
          c->_requestSent = true;
          for (auto& o : c->_objects)
            if (TapSwapButton* b = o.Get()) b->EnableBlocker();
        }
      },
      _openId, &*_sdLevel, _blockInputAlreadyUnlocked);
  // The stored id is the object's own, the same in every run: its UniqueId, else its path in the scene, with the
  // scene's build index in front.
  std::string own = UniqueId::Of(Owner());
  if (own.empty() && Owner()) own = Owner()->Path();
  _id = EscapeEditorUtility::ConnectId(own);
  // Without a readable record _state keeps the value set in the scene.
  if (auto saved = TryParseStateEnum(_sdLevel->GetState(_id))) _state = *saved;
  if (_state == StateEnum::Open) {
    // Keeps a restored solution from asking the door again: TryOpenToDoorWithPause returns early
    // and OnEnable no longer renews the checker.
    _requestSent = true;
    Change();
  }
  Ref<SwapObjectPasswordController> me(this);
  for (size_t i = 0; i < _objects.size(); ++i)
    if (TapSwapButton* b = _objects[i].Get())
      b->Setup(static_cast<int>(i), [me](TapSwapButton* tapped) {
        if (SwapObjectPasswordController* c = me.Get()) c->OnTapSwapObject(tapped);
      });
}

// The first tap selects a piece and lifts it. A second tap on the same piece puts it back, while
// one on another piece exchanges the two and checks the order. Either way the selection ends, so
// the next tap starts a new pair.
void SwapObjectPasswordController::OnTapSwapObject(TapSwapButton* tapped) {
  if (_state == StateEnum::Open || !tapped) return;
  TapSwapButton* selected = _selectedObject.Get();
  if (!selected) {
    _selectedObject.Reset(tapped);
    tapped->Float();
    return;
  }
  if (selected == tapped) {
    tapped->ResumeScale();
  } else {
    Swap(selected, tapped);
    CheckAnswer();
  }
  _selectedObject.Reset();
}

// Swap ids are indices into _positions. With a at 0 and b at 2, a moves under _positions[2] and b
// under _positions[0], and their ids become 2 and 0. All checks come before the first move, so a
// bad id or a missing place never leaves a swap half done.
void SwapObjectPasswordController::Swap(TapSwapButton* a, TapSwapButton* b) {
  int ia = a->GetSwapId(), ib = b->GetSwapId();
  int count = static_cast<int>(_positions.size());
  if (ia < 0 || ib < 0 || ia >= count || ib >= count) return;
  SceneObject* placeA = _positions[static_cast<size_t>(ia)].Get();
  SceneObject* placeB = _positions[static_cast<size_t>(ib)].Get();
  if (!placeA || !placeB || !a->Owner() || !b->Owner()) return;
  a->Owner()->SetParent(placeB, false);
  b->Owner()->SetParent(placeA, false);
  // Zero local position puts each piece exactly on its new place, whatever offset it had before.
  a->Owner()->GetTransform().SetLocalPosition({0, 0, 0});
  b->Owner()->GetTransform().SetLocalPosition({0, 0, 0});
  a->SetSwapId(ib);
  b->SetSwapId(ia);
  // Keeps _objects in place order, which the answer depends on: with keys A, B, C, exchanging
  // places 0 and 2 turns "ABC" into "CBA".
  if (static_cast<size_t>(ia) < _objects.size() && static_cast<size_t>(ib) < _objects.size())
    std::swap(_objects[static_cast<size_t>(ia)], _objects[static_cast<size_t>(ib)]);
  a->ResumeScale();
  b->ResumeScale();
  if (AudioSource* sound = _keySound.Get(); sound && _keyAudioClip) sound->PlayOneShot(_keyAudioClip, 1);
}

// Pieces that no longer exist add nothing, so the text gets shorter and the later keys move up.
std::string SwapObjectPasswordController::CurrentAnswer() const {
  std::string text;
  for (auto& o : _objects)
    if (TapSwapButton* b = o.Get()) text += b->GetKey();
  return text;
}

// Must run after Swap has reordered _objects, since the keys are joined by index. A wrong order
// also cancels a confirmation still pending.
void SwapObjectPasswordController::CheckAnswer() {
  _current.clear();
  for (auto& o : _objects)
    if (TapSwapButton* b = o.Get()) _current += b->GetKey();
  _checker.CheckAnswer(_current);
}

void SwapObjectPasswordController::TryOpenToDoorWithPause() {
  if (_requestSent) return;
  // Set before the wait, not after it, so that neither another correct order nor a disable and
  // enable during the pause can lead to a second request.
  _requestSent = true;
  Ref<SwapObjectPasswordController> self(this);
  PasswordPause(
      this, PauseRunner::ViewTracker,
      [self] {
        if (SwapObjectPasswordController* c = self.Get()) c->TryOpenToDoor();
      },
      _pauseWhenOpen);
}

void SwapObjectPasswordController::TryOpenToDoor() {
  Ref<SwapObjectPasswordController> self(this);
  EventAction::SetEvent(_openId, [self] {
    if (SwapObjectPasswordController* c = self.Get()) c->OnUnlock();
  });
}

// Runs as the door's callback. _state has to be Open before OnSave, which writes whatever _state
// holds at that moment.
void SwapObjectPasswordController::OnUnlock() {
  _state = StateEnum::Open;
  SetPasswordTapLock(false);
  for (auto& o : _objects)
    if (TapSwapButton* b = o.Get()) b->EnableBlocker();
  OnSave();
}

void SwapObjectPasswordController::OnActionOpen(const std::string& id, const std::function<void()>&) {
  // The empty test keeps a password without a door id from reacting to an event that carries none.
  if (!id.empty() && id == _openId) Change();
}

void SwapObjectPasswordController::OnPointerClick(const PointerEventData&) { Change(); }

void SwapObjectPasswordController::Change() {
  if (_changeClip && !Data::IsOffSound()) GimmickSound::PlayPooled(_changeClip, 1);
  // The state turns Open only when there is an _action to run, and it does so first, so the action
  // already sees the new state. Without one, only the clip is played.
  if (_action) {
    _state = StateEnum::Open;
    _action(_openId, 1);
  }
}

void SwapObjectPasswordController::OnSave() {
  // _id is filled in OnStart, so a Save event before that writes nothing.
  if (_id.empty()) return;
  if (!_sdLevel) _sdLevel.emplace();
  _sdLevel->AddData(_id, _state);
}

void SwapObjectPasswordController::Describe(TypeBuilder<SwapObjectPasswordController>& t) {
  t.Doc("A swap password: tap two pieces of `_objects` to exchange their places (`_positions`); their keys in place "
        "order must equal `_answer`. Saves whether it is solved under the object's UniqueId (else its path).");
  t.Field("_openId", &SwapObjectPasswordController::_openId);
  t.Field("_answer", &SwapObjectPasswordController::_answer);
  // These two lists run in parallel: the piece at an index of _objects stands on the place at the
  // same index of _positions, and Swap relies on it.
  t.Field("_positions", &SwapObjectPasswordController::_positions);
  t.Field("_objects", &SwapObjectPasswordController::_objects);
  t.Field("_changeClip", &SwapObjectPasswordController::_changeClip);
  t.Field("_pauseWhenOpen", &SwapObjectPasswordController::_pauseWhenOpen);
  t.Field("_blockInputAlreadyUnlocked", &SwapObjectPasswordController::_blockInputAlreadyUnlocked);
  t.Field("_keyAudioClip", &SwapObjectPasswordController::_keyAudioClip);
  t.Field("_state", &SwapObjectPasswordController::_state);
}

}  // namespace zr
