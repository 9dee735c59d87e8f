/*
 * Runs two kinds of password that end in the same door request. In the object password a tap
 * advances one key's counter and notifies the controller, which joins the counters into a string
 * and hands it to its CheckPassword. In the order-switch password a button passes its index to the
 * controller, which appends it to a history and compares the tail with the answer. A match sets
 * `_requestSent`, waits through PasswordPause and calls EventAction::SetEvent, whose callback
 * leads to OnUnlock. Callbacks capture a Ref and resolve it when they run, so one that outlives
 * its component does nothing.
 */
#include "passwords/ArrangedPasswords.h"

#include "game_state/EventAction.h"
#include "passwords/PasswordFramework.h"
#include "platform/audio/AudioSource.h"
#include "platform/core/Log.h"
#include "platform/scene/Registry.h"
#include "platform/ui/Graphics.h"
#include "platform/ui/Widgets.h"

namespace zr {

// ---------------------------------------------------------------- ObjectKeyController

void ObjectKeyController::OnClick() {
  // A blocked key neither moves nor notifies, so taps cannot disturb the arrangement once the door
  // is unlocked.
  if (_blocker) return;
  _counter += 1;
  // With three objects the counter runs 0, 1, 2, 0. With an empty list 1 >= 0 puts it straight
  // back to 0, and the listener is still told.
  if (_counter >= static_cast<int>(_objects.size())) _counter = 0;
  ChangeVisibleObject(_counter);
  // The listener comes last because the controller reads the counters back through
  // GetNumbOfObject; told earlier, it would judge the previous arrangement.
  if (_callBackAction) _callBackAction();
}

void ObjectKeyController::ChangeVisibleObject(int index) {
  // A bad index leaves the present object showing. `_counter` is not touched here, so calling this
  // directly changes the picture but not the number that goes into the answer.
  if (index < 0 || index >= static_cast<int>(_objects.size())) return;
  for (auto& o : _objects)
    if (SceneObject* obj = o.Get()) obj->SetActive(false);
  // Showing comes after hiding the whole list, so an object listed at two positions still ends up
  // active when either is chosen.
  if (SceneObject* shown = _objects[static_cast<size_t>(index)].Get()) shown->SetActive(true);
}

SceneObject* ObjectKeyController::GetObject() const {
  // The range test also covers an empty list, where counter 0 is already out of range.
  return _counter >= 0 && _counter < static_cast<int>(_objects.size()) ? _objects[static_cast<size_t>(_counter)].Get()
                                                                       : nullptr;
}

void ObjectKeyController::Describe(TypeBuilder<ObjectKeyController>& t) {
  t.Doc("One position of an object password: each tap shows the next of `_objects`, wrapping to the first.");
  t.Field("_objects", &ObjectKeyController::_objects);
  t.Field("_counter", &ObjectKeyController::_counter);
  t.Method("OnClick", &ObjectKeyController::OnClick);
}

// ---------------------------------------------------------------- ObjectPasswordController

void ObjectPasswordController::MakeChecker() {
  Ref<ObjectPasswordController> self(this);
  // Replaces the previous checker together with the state it held. The success callback goes
  // through `self`, so it stays harmless if the checker fires after the controller is gone.
  _checker = CheckPassword(
      _password,
      [self] {
        if (ObjectPasswordController* c = self.Get()) c->TryOpenToDoorWithPause();
      },
      -1);
  _hasChecker = true;
}

void ObjectPasswordController::OnCreate() {
  _numberOfIcons = static_cast<int>(_objectKeyControllers.size());
  Ref<ObjectPasswordController> self(this);
  for (auto& k : _objectKeyControllers) {
    ObjectKeyController* key = k.Get();
    if (!key) {
      // An empty slot is reported but does not stop the setup; the remaining keys still get their
      // listener.
      Log::Error("Error:" + Name() + "のObjectKeyControllerのどこかが空かMissingになっています");
      continue;
    }
    // The key holds a single callback, so this takes the place of one that was set before.
    key->AddListener([self] {
      if (ObjectPasswordController* c = self.Get()) c->CheckAnswer();
    });
  }
  MakeChecker();
}

void ObjectPasswordController::OnEnable() {
  // A password whose request has gone keeps its fired checker: a fresh one would ask the door a second time.
  if (_requestSent) return;
  // Before a request, enabling starts with a new checker and submits the present arrangement at
  // once, because the counters keep their values while the controller is disabled.
  MakeChecker();
  CheckAnswer();
}

void ObjectPasswordController::OnStart() {
  if (_password.empty()) Log::Warning("Warning:" + Name() + "のPasswordが空です");
  if (_objectKeyControllers.empty()) Log::Error("ZuraviRozorov: Icon Key Controllers can't be null " + Name());
  Ref<ObjectPasswordController> self(this);
  // Handles a door that is already open. The flag is set before OnUnlock so that a later match
  // cannot send a request for it.
  PasswordControllerSDK::OnAlreadyDoorOpened(
      [self] {
        if (ObjectPasswordController* c = self.Get()) {
          c->_requestSent = true;
          c->OnUnlock();
        }
      },
      _openId, nullptr, _blockInputAlreadyUnlocked);
}

std::string ObjectPasswordController::CurrentAnswer() const {
  std::string text;
  // Counters are joined in list order without separators: 2, 0 and 1 give "201". An empty slot
  // adds nothing, so the digits after it move up one place.
  for (auto& k : _objectKeyControllers)
    if (ObjectKeyController* key = k.Get()) text += std::to_string(key->GetNumbOfObject());
  return text;
}

void ObjectPasswordController::CheckAnswer() {
  // This method is public and also registered by name in Describe, so it does not rely on OnCreate
  // having built the checker.
  if (!_hasChecker) MakeChecker();
  _current.clear();
  for (auto& k : _objectKeyControllers)
    if (ObjectKeyController* key = k.Get()) _current += std::to_string(key->GetNumbOfObject());
  _checker.CheckAnswer(_current);
}

// The checker needs a tick per update, which is why this controller, unlike the other components
// here, does not turn updates off.
void ObjectPasswordController::OnUpdate() { _checker.Tick(); }

void ObjectPasswordController::TryOpenToDoorWithPause() {
  if (_requestSent) return;
  // Set before the pause, not after it, so a second match during the wait returns above. Nothing
  // in this class clears it, which limits each instance to one request by this route.
  _requestSent = true;
  Ref<ObjectPasswordController> self(this);
  PasswordPause(
      this, PauseRunner::ViewTracker,
      [self] {
        if (ObjectPasswordController* c = self.Get()) c->TryOpenToDoor();
      },
      _pauseWhenOpen);
}

void ObjectPasswordController::TryOpenToDoor() {
  Ref<ObjectPasswordController> self(this);
  // There is no `_requestSent` test here: a direct call sends the event again. The keys are
  // blocked from the callback, not at the moment of asking.
  EventAction::SetEvent(_openId, [self] {
    if (ObjectPasswordController* c = self.Get()) c->OnUnlock();
  });
}

void ObjectPasswordController::OnUnlock() {
  SetPasswordTapLock(false);
  // The per-key blockers are permanent, since ObjectKeyController has no way to lift one.
  for (auto& k : _objectKeyControllers)
    if (ObjectKeyController* key = k.Get()) key->EnableBlocker();
}

void ObjectPasswordController::Describe(TypeBuilder<ObjectPasswordController>& t) {
  t.Doc("An object password: the indexes shown by `_objectKeyControllers`, joined, must equal `_password`.");
  t.Field("_openId", &ObjectPasswordController::_openId);
  t.Field("_password", &ObjectPasswordController::_password);
  t.Field("_objectKeyControllers", &ObjectPasswordController::_objectKeyControllers);
  t.Field("_pauseWhenOpen", &ObjectPasswordController::_pauseWhenOpen);
  t.Field("_blockInputAlreadyUnlocked", &ObjectPasswordController::_blockInputAlreadyUnlocked);
  t.Method("CheckAnswer", &ObjectPasswordController::CheckAnswer);
}

// ---------------------------------------------------------------- OrderSwitchButton

void OrderSwitchButton::Setup(int index, PushCallback onClick, AudioSource* keySound) {
  _numOfSwitch = index;
  _onClick = std::move(onClick);
  _keySound.Reset(keySound);
  // A repeated Setup refreshes the index, callback and sound above but must not add a second
  // listener, or one press would count twice. The listener reads those members when pressed, so
  // new values take effect without rewiring.
  if (_wired) return;
  Button* button = GetComponent<Button>();
  // Without a Button `_wired` stays false, so a later Setup can try again.
  if (!button) return;
  _wired = true;
  Ref<OrderSwitchButton> self(this);
  button->OnClickEvent().AddListener(
      MemberKey(this, &OrderSwitchButton::OnClick),
      [self] {
        OrderSwitchButton* s = self.Get();
        if (!s) return;
        s->OnClick();
        // The key sound plays on every press, blocked or not.
        if (AudioSource* sound = s->_keySound.Get()) sound->Play();
      },
      weak_from_this());
}

void OrderSwitchButton::OnClick() {
  // A blocked switch reports nothing, and neither does one whose Setup has not supplied a
  // callback.
  if (_blocker) return;
  if (_onClick) _onClick(_numOfSwitch);
}

// The press look ignores the blocker, so a blocked switch still reacts visibly to a finger.
void OrderSwitchButton::OnPointerDown(const PointerEventData&) { ShowPressed(true); }
void OrderSwitchButton::OnPointerUp(const PointerEventData&) { ShowPressed(false); }

void OrderSwitchButton::ShowPressed(bool pressed) {
  if (!Owner()) return;
  // Release sets the scale to exactly 1 instead of restoring an earlier value, so a switch is
  // expected to rest at scale 1.
  float s = pressed ? _scaleOnPressed : 1.0f;
  Owner()->GetTransform().SetLocalScale({s, s, 1});
}

void OrderSwitchButton::Describe(TypeBuilder<OrderSwitchButton>& t) {
  t.Doc("One switch of an order-switch password; shrinks to `_scaleOnPressed` while pressed.");
  t.Field("_scaleOnPressed", &OrderSwitchButton::_scaleOnPressed);
  t.Method("OnClick", &OrderSwitchButton::OnClick);
}

void OrderSwitchButton_changeImage::OnCreate() {
  _image.Reset(GetComponent<Image>());
  // Taken before any press so that release has a picture to return to. A sprite put on the image
  // later is replaced by this one at the next release.
  if (Image* image = _image.Get()) _baseSprite = image->SpriteAsset();
}

void OrderSwitchButton_changeImage::ShowPressed(bool pressed) {
  Image* image = _image.Get();
  if (!image) return;
  // Without a `_changeSprite` the base picture stays even while pressed.
  image->SetSprite(pressed && _changeSprite ? _changeSprite : _baseSprite);
}

void OrderSwitchButton_changeImage::Describe(TypeBuilder<OrderSwitchButton_changeImage>& t) {
  t.Doc("A switch of an order-switch password that shows `_changeSprite` while pressed instead of shrinking.");
  t.Base<OrderSwitchButton>();
  t.Field("_changeSprite", &OrderSwitchButton_changeImage::_changeSprite);
}

// ---------------------------------------------------------------- ImageOrderSwitchController

void ImageOrderSwitchController::SetupSwitches(const std::vector<OrderSwitchButton*>& list) {
  Ref<ImageOrderSwitchController> self(this);
  // The index is the slot's position in the list, and empty slots keep theirs: if the second slot
  // is empty, the third switch still reports 2.
  for (size_t i = 0; i < list.size(); ++i)
    if (OrderSwitchButton* s = list[i])
      s->Setup(
          static_cast<int>(i),
          [self](int index) {
            if (ImageOrderSwitchController* c = self.Get()) c->OnPushedSwitch(index);
          },
          _keySound.Get());
}

void ImageOrderSwitchController::OnStart() {
  std::vector<OrderSwitchButton*> list;
  // Null entries are pushed too, because dropping them would renumber the switches behind them.
  for (auto& s : switches) list.push_back(s.Get());
  SetupSwitches(list);
  Ref<ImageOrderSwitchController> self(this);
  PasswordControllerSDK::OnAlreadyDoorOpened(
      [self] {
        if (ImageOrderSwitchController* c = self.Get()) {
          // With the flag set first, presses on an already open door can no longer lead to a
          // request.
          c->_requestSent = true;
          c->OnUnlock();
        }
      },
      _openId, nullptr, _blockInputAlreadyUnlocked);
}

void ImageOrderSwitchController::OnPushedSwitch(int index) {
  // Switch indexes start at 0 but the answer counts from 1, so the first switch is stored as 1.
  answerInput.push_back(index + 1);
  size_t n = switchOrderAnswer.size();
  // An empty answer can never match. Earlier wrong presses do no harm, since the last n are
  // compared: with answer {2, 1}, presses 1, 2, 1 open the door on the third.
  if (n == 0 || answerInput.size() < n) return;
  // The door opens exactly when the latest presses, in order, equal the answer.
  if (std::equal(switchOrderAnswer.begin(), switchOrderAnswer.end(), answerInput.end() - static_cast<std::ptrdiff_t>(n)))
    TryOpenToDoorWithPause();
}

void ImageOrderSwitchController::TryOpenToDoorWithPause() {
  if (_requestSent) return;
  // Presses are still recorded during the pause, so this flag is what keeps a repeated match from
  // asking again.
  _requestSent = true;
  Ref<ImageOrderSwitchController> self(this);
  PasswordPause(
      this, PauseRunner::ViewTracker,
      [self] {
        if (ImageOrderSwitchController* c = self.Get()) c->TryOpenToDoor();
      },
      _pauseWhenOpen);
}

void ImageOrderSwitchController::TryOpenToDoor() {
  Ref<ImageOrderSwitchController> self(this);
  EventAction::SetEvent(_openId, [self] {
    if (ImageOrderSwitchController* c = self.Get()) c->OnUnlock();
  });
}

void ImageOrderSwitchController::OnUnlock() {
  // The history otherwise grows with each press for as long as the door stays locked.
  answerInput.clear();
  for (auto& s : switches)
    if (OrderSwitchButton* sw = s.Get()) sw->EnableBlocker();
}

void ImageOrderSwitchController::Describe(TypeBuilder<ImageOrderSwitchController>& t) {
  t.Doc("An order-switch password: the latest presses of `switches` (numbered from 1) must equal `switchOrderAnswer`.");
  t.Field("_openId", &ImageOrderSwitchController::_openId);
  t.Field("switchOrderAnswer", &ImageOrderSwitchController::switchOrderAnswer);
  t.Field("switches", &ImageOrderSwitchController::switches);
  t.Field("_pauseWhenOpen", &ImageOrderSwitchController::_pauseWhenOpen);
  t.Field("_blockInputAlreadyUnlocked", &ImageOrderSwitchController::_blockInputAlreadyUnlocked);
  t.Field("_keyAudioClip", &ImageOrderSwitchController::_keyAudioClip);
  t.Field("_keySound", &ImageOrderSwitchController::_keySound);
}

void ImageOrderSwitchController_ChangeImage::OnStart() {
  // Replaces the base OnStart without calling it, so the inherited `switches` are not wired. The
  // pointers are widened to the base button type so that SetupSwitches can serve both variants.
  std::vector<OrderSwitchButton*> list;
  for (auto& s : changeImageSwitches) list.push_back(s.Get());
  SetupSwitches(list);
  // These switches are not blocked by the unlock, but a door that is already open is never asked again.
  if (PasswordControllerSDK::IsDoorSavedOpen(_openId)) _requestSent = true;
}

void ImageOrderSwitchController_ChangeImage::Describe(TypeBuilder<ImageOrderSwitchController_ChangeImage>& t) {
  t.Doc("The order-switch password over switches that change their picture while pressed (`changeImageSwitches`).");
  t.Base<ImageOrderSwitchController>();
  t.Field("changeImageSwitches", &ImageOrderSwitchController_ChangeImage::changeImageSwitches);
}

}  // namespace zr
