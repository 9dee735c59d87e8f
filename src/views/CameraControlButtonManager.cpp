/*
 * Keeps the two arrows and the back button of an image level in step with where the player stands.
 * Tracker events deliver the current view, and its flags decide what shows; strips can also switch
 * single buttons through callbacks, and a picture sequence hides and restores all three. A lock
 * overrides this: it saves what was shown, hides everything and holds back a move until
 * UnlockButton. OnCreate connects tracker, clicks and strips, OnStart connects the picture player,
 * and OnDestroy undoes the event subscriptions using the same keys.
 */
#include "views/CameraControlButtonManager.h"

#include "platform/runtime/Engine.h"
#include "platform/scene/Registry.h"
#include "platform/ui/Widgets.h"
#include "utility/ObjectPool.h"
#include "views/ImageLookPosition.h"
#include "views/SlideImage.h"
#include "views/SlideImagePlayer.h"
#include "views/SlideImageStrips.h"
#include "views/ViewSeams.h"

namespace zr {

namespace {
// The flag picks the pool cache to ask: true for the video player, false for the item detail
// image. A missing pool or object leaves everything as it is.
void HidePooled(bool video) {
  ObjectPool* pool = ObjectPool::Instance();
  if (!pool) return;
  SceneObject* o = video ? pool->GetSpecificObject<SceneObject, ObjectCache_VideoPlayer>()
                         : pool->GetSpecificObject<SceneObject, ObjectCache_ItemDetailImage>();
  if (o) o->SetActive(false);
}

// The listener key is built from the object and the member function, which lets RemoveClick find
// the same listener later without storing a handle. The Ref is checked at click time, so a click
// that outlives its target does nothing.
template <class C>
void OnClick(Button* button, C* self, void (C::*member)()) {
  if (!button) return;
  Ref<C> ref(self);
  button->OnClickEvent().AddListener(
      MemberKey(self, member),
      [ref, member] {
        if (C* s = ref.Get()) (s->*member)();
      },
      self->weak_from_this());
}

template <class C>
void RemoveClick(Button* button, C* self, void (C::*member)()) {
  if (button) button->OnClickEvent().RemoveListener(MemberKey(self, member));
}

// Switches the whole object that holds the button, not just its ability to be clicked. The class
// has a member also called ShowButton that hides this name inside its methods, which is why Show
// calls it with the zr:: prefix.
void ShowButton(Button* button, bool shown) {
  if (button && button->Owner()) button->Owner()->SetActive(shown);
}
}  // namespace

// ---------------------------------------------------------------- CameraControlButtonManager_SlideImage

void CameraControlButtonManager_SlideImage::Show(Button* button, bool shown) { zr::ShowButton(button, shown); }

void CameraControlButtonManager_SlideImage::ActiveMoveRightButton(bool enable) { Show(_rightRotate.Get(), enable); }
void CameraControlButtonManager_SlideImage::ActiveMoveLeftButton(bool enable) { Show(_leftRotate.Get(), enable); }
void CameraControlButtonManager_SlideImage::ActiveMoveResumeButton(bool enable) { Show(_resumePos.Get(), enable); }

// Each listener is keyed by the method it calls, and UnsubscribeTracker must name the same five. A
// new subscription here needs its counterpart there.
void CameraControlButtonManager_SlideImage::SubscribeTracker(SlideImagePlayer* tracker) {
  Ref<CameraControlButtonManager_SlideImage> self(this);
  auto life = weak_from_this();
  // Two of the events pass a scene object instead of a view. A null object or one without an
  // ImageLookPosition becomes null, which the handlers must accept.
  auto view = [](SceneObject* o) { return o ? o->GetComponent<ImageLookPosition>() : nullptr; };
  tracker->OnMove.AddListener(
      MemberKey(this, &CameraControlButtonManager_SlideImage::OnMove_SlideImage),
      [self, view](SceneObject* o) {
        if (auto* s = self.Get()) s->OnMove_SlideImage(view(o));
      },
      life);
  tracker->OnResume.Subscribe(
      MemberKey(this, &CameraControlButtonManager_SlideImage::OnResumePos_SlideImage),
      [self](ImageLookPosition* v) {
        if (auto* s = self.Get()) s->OnResumePos_SlideImage(v);
      },
      life);
  tracker->OnLockCamera.Subscribe(
      MemberKey(this, &CameraControlButtonManager_SlideImage::LockButton),
      [self] {
        if (auto* s = self.Get()) s->LockButton();
      },
      life);
  tracker->OnUnlockCamera.Subscribe(
      MemberKey(this, &CameraControlButtonManager_SlideImage::UnlockButton),
      [self] {
        if (auto* s = self.Get()) s->UnlockButton();
      },
      life);
  tracker->OnSettingFirstPos.AddListener(
      MemberKey(this, &CameraControlButtonManager_SlideImage::OnSettingFirstPos),
      [self, view](SceneObject* o) {
        if (auto* s = self.Get()) s->OnSettingFirstPos(view(o));
      },
      life);
}

void CameraControlButtonManager_SlideImage::UnsubscribeTracker(SlideImagePlayer* tracker) {
  tracker->OnMove.RemoveListener(MemberKey(this, &CameraControlButtonManager_SlideImage::OnMove_SlideImage));
  tracker->OnResume.Unsubscribe(MemberKey(this, &CameraControlButtonManager_SlideImage::OnResumePos_SlideImage));
  tracker->OnLockCamera.Unsubscribe(MemberKey(this, &CameraControlButtonManager_SlideImage::LockButton));
  tracker->OnUnlockCamera.Unsubscribe(MemberKey(this, &CameraControlButtonManager_SlideImage::UnlockButton));
  tracker->OnSettingFirstPos.RemoveListener(
      MemberKey(this, &CameraControlButtonManager_SlideImage::OnSettingFirstPos));
}

void CameraControlButtonManager_SlideImage::OnCreate() {
  SlideImagePlayer* tracker = SlideImagePlayer::Instance();
  // Kept so that OnDestroy unsubscribes from the tracker used here; the tap handlers ask for the
  // current instance each time instead.
  _tracker.Reset(tracker);
  if (tracker) SubscribeTracker(tracker);
  OnClick(_resumePos.Get(), this, &CameraControlButtonManager_SlideImage::OnBackTap);
  OnClick(_rightRotate.Get(), this, &CameraControlButtonManager_SlideImage::OnRightTap);
  OnClick(_leftRotate.Get(), this, &CameraControlButtonManager_SlideImage::OnLeftTap);

  Engine* engine = Engine::Current();
  if (!engine) return;
  std::vector<SlideImageFirstPositionEasing*> strips;
  const std::vector<SceneObject*> tagged = engine->FindAllWithTag("SlideImagePosition");
  for (SceneObject* o : tagged)
    for (auto* strip : o->GetComponents<SlideImageFirstPositionEasing>()) strips.push_back(strip);
  // The search through all live strips runs only when no object carries the tag. Tagged objects
  // that hold no strip component do not trigger it.
  if (tagged.empty()) strips = engine->FindAllLive<SlideImageFirstPositionEasing>();
  Ref<CameraControlButtonManager_SlideImage> self(this);
  // The callbacks are passed in the order right, left, back. They hold a Ref because a strip may
  // still call them after this manager is gone.
  for (auto* strip : strips)
    strip->SetActiveButtonCallback(
        [self](bool e) {
          if (auto* s = self.Get()) s->ActiveMoveRightButton(e);
        },
        [self](bool e) {
          if (auto* s = self.Get()) s->ActiveMoveLeftButton(e);
        },
        [self](bool e) {
          if (auto* s = self.Get()) s->ActiveMoveResumeButton(e);
        });
}

// Unlike the arrow taps, this does not hide the detail image itself; OnResumePos_SlideImage does
// so when it handles a resume.
void CameraControlButtonManager_SlideImage::OnBackTap() {
  if (SlideImagePlayer* tracker = SlideImagePlayer::Instance()) tracker->ResumePos();
}

void CameraControlButtonManager_SlideImage::OnRightTap() {
  HideDetailImage();
  if (SlideImagePlayer* tracker = SlideImagePlayer::Instance()) tracker->OnClickCameraRotateButton_Right();
}

void CameraControlButtonManager_SlideImage::OnLeftTap() {
  HideDetailImage();
  if (SlideImagePlayer* tracker = SlideImagePlayer::Instance()) tracker->OnClickCameraRotateButton_Left();
}

void CameraControlButtonManager_SlideImage::OnStart() {
  ObjectPool* pool = ObjectPool::Instance();
  SlideImage* player = pool ? pool->GetSpecificObject<SlideImage>() : nullptr;
  // Without a picture player the buttons simply do not react to sequences; moves and locks still
  // work.
  if (!player) return;
  _slideImage.Reset(player);
  Ref<CameraControlButtonManager_SlideImage> self(this);
  player->OnStartSlide.Subscribe(
      MemberKey(this, &CameraControlButtonManager_SlideImage::HideButton),
      [self] {
        if (auto* s = self.Get()) s->HideButton();
      },
      weak_from_this());
  player->OnEndSlide.Subscribe(
      MemberKey(this, &CameraControlButtonManager_SlideImage::ShowButton),
      [self](bool isForce) {
        if (auto* s = self.Get()) s->ShowButton(isForce);
      },
      weak_from_this());
}

void CameraControlButtonManager_SlideImage::OnDestroy() {
  if (SlideImagePlayer* tracker = _tracker.Get()) UnsubscribeTracker(tracker);
  RemoveClick(_resumePos.Get(), this, &CameraControlButtonManager_SlideImage::OnBackTap);
  RemoveClick(_rightRotate.Get(), this, &CameraControlButtonManager_SlideImage::OnRightTap);
  RemoveClick(_leftRotate.Get(), this, &CameraControlButtonManager_SlideImage::OnLeftTap);
  SlideImage* player = _slideImage.Get();
  // Used when the stored reference yields nothing, for instance because OnStart found no picture
  // player.
  if (!player) player = FindSlideImagePlayer();
  if (player) {
    player->OnStartSlide.Unsubscribe(MemberKey(this, &CameraControlButtonManager_SlideImage::HideButton));
    player->OnEndSlide.Unsubscribe(MemberKey(this, &CameraControlButtonManager_SlideImage::ShowButton));
  }
  // The references are cleared last, since the removals above still need them.
  _rightRotate.Reset();
  _leftRotate.Reset();
  _resumePos.Reset();
  _tracker.Reset();
  _slideImage.Reset();
}

// Only hides arrows and never shows one, so it has to run after the arrows have been set for the
// view. With both arrows on and a dead end on the right, just the left one remains.
void CameraControlButtonManager_SlideImage::ApplyDeadEnds(ImageLookPosition* view) {
  if (view->IsRightDeadEnd()) ActiveMoveRightButton(false);
  if (view->IsLeftDeadEnd()) ActiveMoveLeftButton(false);
}

// Sets each arrow both ways from the dead-end flags and leaves the back button as it was.
void CameraControlButtonManager_SlideImage::OnSettingFirstPos(ImageLookPosition* view) {
  if (!view) return;
  ActiveMoveRightButton(!view->IsRightDeadEnd());
  ActiveMoveLeftButton(!view->IsLeftDeadEnd());
}

void CameraControlButtonManager_SlideImage::OnMove_SlideImage(ImageLookPosition* view) {
  if (_isLock) {
    Ref<CameraControlButtonManager_SlideImage> self(this);
    Ref<ImageLookPosition> target(view);
    // Each move during a lock overwrites the one before: after moves to views A and B, only B is
    // applied. The view is held by Ref, so if it is gone by the unlock the queued call changes
    // nothing.
    _queueDuringLock = [self, target] {
      if (auto* s = self.Get())
        if (ImageLookPosition* v = target.Get()) s->OnMove_SlideImage(v);
    };
    return;
  }
  if (!view) return;
  // A view inside a sub strip can slide both ways, so it starts with both arrows, and its back
  // button follows whether there is a position to return to. Other views start with no arrows.
  if (view->IsSubSlideImage()) {
    ActiveMoveRightButton(true);
    ActiveMoveLeftButton(true);
    ActiveMoveResumeButton(view->IsExistsBackPos());
  } else {
    ActiveMoveRightButton(false);
    ActiveMoveLeftButton(false);
    // The back button is only switched on here; a view without a back position leaves it in its
    // present state.
    if (view->IsExistsBackPos()) ActiveMoveResumeButton(true);
  }
  ApplyDeadEnds(view);
  HideDetailImage();
}

void CameraControlButtonManager_SlideImage::OnResumePos_SlideImage(ImageLookPosition* view) {
  // A resume that arrives during a lock is dropped, not queued as a move is.
  if (_isLock || !view) return;
  // Tested before the sub strip case, so a view that is both counts as a first position and shows
  // no back button.
  if (view->IsFirstPos()) {
    ActiveMoveRightButton(true);
    ActiveMoveLeftButton(true);
    ActiveMoveResumeButton(false);
  } else if (view->IsSubSlideImage()) {
    ActiveMoveRightButton(true);
    ActiveMoveLeftButton(true);
    ActiveMoveResumeButton(view->IsExistsBackPos());
  } else {
    // The back button is left untouched here, so a view reached by stepping back keeps it if it
    // was showing.
    ActiveMoveRightButton(false);
    ActiveMoveLeftButton(false);
  }
  ApplyDeadEnds(view);
  HideDetailImage();
}

void CameraControlButtonManager_SlideImage::OnMove_SubSlideImage() {
  ActiveMoveRightButton(true);
  ActiveMoveLeftButton(true);
  ActiveMoveResumeButton(true);
}

void CameraControlButtonManager_SlideImage::ShowButton(bool isForce) {
  // A forced call gets through a lock, an ordinary one does not; the flag comes straight from the
  // picture player's end event.
  if (!isForce && _isLock) return;
  SlideImagePlayer* tracker = SlideImagePlayer::Instance();
  // Before the first move or slide of a level the player stands on the start view of the room's strip, a first
  // position, though the tracker holds no current view yet.
  bool atStart = tracker && (tracker->IsStartPos() || !tracker->CurrentPos());
  // The arrows and the back button exclude each other here. Without a tracker atStart is false, so
  // only the back button shows.
  ActiveMoveRightButton(atStart);
  ActiveMoveLeftButton(atStart);
  ActiveMoveResumeButton(!atStart);
}

void CameraControlButtonManager_SlideImage::HideButton() {
  ActiveMoveRightButton(false);
  ActiveMoveLeftButton(false);
  ActiveMoveResumeButton(false);
}

namespace {
// Reads the button object's own active flag, so a button under an inactive parent still counts as
// shown. Show sets that same flag, which is what lets a saved state be put back exactly.
bool IsShown(Button* button) { return button && button->Owner() && button->Owner()->ActiveSelf(); }
}  // namespace

void CameraControlButtonManager_SlideImage::LockButton() {
  // Must be read before HideButton clears the flags, and only on the first lock: a second
  // LockButton would find all three hidden and save false, false, false over the real state.
  if (!_isLock) _shownBeforeLock = {IsShown(_rightRotate.Get()), IsShown(_leftRotate.Get()), IsShown(_resumePos.Get())};
  HideButton();
  _isLock = true;
}

void CameraControlButtonManager_SlideImage::UnlockButton() {
  const bool wasLocked = _isLock;
  // Cleared before the queued update runs, because OnMove_SlideImage would otherwise see the lock
  // and queue itself again.
  _isLock = false;
  // Moved out and then set to null, since a moved-from std::function has no guaranteed state and
  // HasQueuedUpdate must report false from here on.
  std::function<void()> queued = std::move(_queueDuringLock);
  _queueDuringLock = nullptr;
  if (queued) {
    // The queued move decides the buttons for the new view, so the state saved before the lock no
    // longer applies.
    queued();
    return;
  }
  // A lock that ends with nothing queued and every button still hidden (a door animation that moved no view)
  // gives the player back the buttons shown before it.
  if (wasLocked && !IsShown(_rightRotate.Get()) && !IsShown(_leftRotate.Get()) && !IsShown(_resumePos.Get())) {
    // A lock taken with the right arrow and back button showing saved true, false, true, and those
    // values return here. If some button is already visible, something else has set the buttons
    // since, and the saved state is ignored. The wasLocked test keeps a stray unlock from bringing
    // back an old state.
    ActiveMoveRightButton(_shownBeforeLock[0]);
    ActiveMoveLeftButton(_shownBeforeLock[1]);
    ActiveMoveResumeButton(_shownBeforeLock[2]);
  }
}

void CameraControlButtonManager_SlideImage::HideDetailImage() { HidePooled(false); }

// Only the buttons are registered as fields; the lock flag, the queued move and the saved
// visibility are runtime state and stay out.
void CameraControlButtonManager_SlideImage::Describe(TypeBuilder<CameraControlButtonManager_SlideImage>& t) {
  t.Doc("The arrows (`_rightRotate`, `_leftRotate`) and back button (`_resumePos`) of an image level: the arrows "
        "slide the current strip, the back button steps back; each is shown or hidden as the player moves and "
        "hidden while a picture story plays or movement is locked with hidden buttons.");
  t.Field("_rightRotate", &CameraControlButtonManager_SlideImage::_rightRotate);
  t.Field("_leftRotate", &CameraControlButtonManager_SlideImage::_leftRotate);
  t.Field("_resumePos", &CameraControlButtonManager_SlideImage::_resumePos);
  t.Method("ShowButton", &CameraControlButtonManager_SlideImage::ShowButton);
  t.Method("HideButton", &CameraControlButtonManager_SlideImage::HideButton);
  t.Method("OnMove_SubSlideImage", &CameraControlButtonManager_SlideImage::OnMove_SubSlideImage);
  t.Method("HideDetailImage", &CameraControlButtonManager_SlideImage::HideDetailImage);
}

}  // namespace zr
