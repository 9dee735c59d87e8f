/*
 * Tracks the current view and strip of an image level and switches their objects as the player
 * goes forward through OnMovePos or back through ResumePos. Strip turns, door movements and
 * picture stories share one movement lock. The instance outlives its scene, so the tracker of a
 * newly loaded level hands its settings to the kept one through StartLevel. Progress flags are
 * made on demand and feed both unlocks and analytics.
 */
#include "views/SlideImagePlayer.h"

#include "game_state/ProgressIndexManager.h"
#include "platform/runtime/Engine.h"
#include "platform/scene/Registry.h"
#include "views/ImageLookPosition.h"
#include "views/SlideImageStrips.h"
#include "views/ViewSeams.h"

namespace zr {

namespace {
// Gives null for a null pointer as well as for a component of another type, so callers need one
// test only.
SlideImageFirstPositionEasing* AsStrip(Component* c) { return dynamic_cast<SlideImageFirstPositionEasing*>(c); }
}  // namespace

ImageLookPosition* SlideImagePlayer::CurrentPos() const { return _currentPos.Get(); }

SlideImageFirstPositionEasing* SlideImagePlayer::CurrentSlideImage() const {
  return AsStrip(_currentSlideImage.Get());
}

IUnlockData* SlideImagePlayer::Progress() {
  // A negative length with no flags given leaves this null, so callers have to test the result.
  // Once made, the same flags are returned until StartLevel drops them.
  if (!_progress && _progressLength >= 0) _progress = std::make_shared<ProgressIndexManager>(_progressLength);
  return _progress.get();
}

void SlideImagePlayer::OnCreate() {
  SlideImagePlayer* kept = instance.Get();
  // The settings are handed over before the base OnCreate runs, so this does not depend on what
  // the base does with a second instance.
  if (kept && kept != this) kept->StartLevel(*this);
  PersistentSingleton<SlideImagePlayer>::OnCreate();
}

void SlideImagePlayer::StartLevel(const SlideImagePlayer& fresh) {
  // Views and strips belong to the level that was left, and a lock still held there must not block
  // the new one.
  _currentPos.Reset();
  _currentSlideImage.Reset();
  _beforeSlideImage.Reset();
  _isLockMove = false;
  _progress.reset();
  // The old flags were dropped just above, so the next Progress call builds them with this length.
  _progressLength = fresh._progressLength;
  _isAlreadySendSuspendGo = false;
  _isAlreadySendSuspendResume = false;
  // Only the stored listeners are replaced by those of the new level.
  OnMove.MutableStored() = fresh.OnMove.StoredListeners();
  OnSettingFirstPos.MutableStored() = fresh.OnSettingFirstPos.StoredListeners();
}

void SlideImagePlayer::OnMovePos(ImageLookPosition* view) {
  if (!view) return;
  ImageLookPosition* current = _currentPos.Get();
  // Moving to the view that is already current must not switch it off.
  if (current && current != view && current->Owner()) current->Owner()->SetActive(false);
  _currentPos.Reset(view);
  OnMove.Invoke(view->Owner());
  if (view->IsFirstPos()) OnResume.Raise(view);
  // The old strip is passed on before `_currentSlideImage` is overwritten below.
  SetBefore(_currentSlideImage.Get());
  SlideImageFirstPositionEasing* strip = view->GetParentSlideImage();
  _currentSlideImage.Reset(strip);
  if (view->IsFirstPos() && strip) strip->SetEnable(true);
  // A view outside any strip leaves the former strip enabled.
  if (!strip) return;
  if (SlideImageFirstPositionEasing* before = AsStrip(_beforeSlideImage.Get())) before->SetEnable(false);
  strip->PrepareImageStart(view);
}

void SlideImagePlayer::ResumePos() {
  if (ImageLookPosition* current = _currentPos.Get()) {
    if (current->Owner()) current->Owner()->SetActive(false);
    // The view makes its own back move first; only then is it asked which view becomes current.
    current->MoveBackPos();
    _currentPos.Reset(current->GetBackPos());
  }
  ImageLookPosition* current = _currentPos.Get();
  // Raised even when no view is left to go back to, so listeners have to accept null.
  OnResume.Raise(current);
  if (!current) return;
  SetBefore(_currentSlideImage.Get());
  SlideImageFirstPositionEasing* strip = current->GetParentSlideImage();
  _currentSlideImage.Reset(strip);
  if (strip) {
    // A strip is enabled again only on its first view. A view in a sub strip is just prepared, and
    // for other views the strip is left as it is.
    if (current->IsFirstPos()) {
      strip->SetEnable(true);
      strip->PrepareImageStart(current);
    } else if (current->IsSubSlideImage()) {
      strip->PrepareImageStart(current);
    }
  }
  // Going back switches off only a sub strip, whereas OnMovePos switches off the strip before
  // whatever its kind.
  if (SlideImageFirstPositionEasing* before = AsStrip(_beforeSlideImage.Get()))
    if (before->IsSub()) before->SetEnable(false);
}

bool SlideImagePlayer::IsStartPos() const {
  ImageLookPosition* current = _currentPos.Get();
  return current && current->IsFirstPos();
}

void SlideImagePlayer::SettingFirstLookPos(ImageLookPosition* view) {
  OnSettingFirstPos.Invoke(view ? view->Owner() : nullptr);
}

// Sets the view without hiding the old one, touching the strips or raising OnMove;
// SettingFirstLookPos raises the same event but leaves the current view alone.
void SlideImagePlayer::SetCurrentPos(ImageLookPosition* view) {
  _currentPos.Reset(view);
  OnSettingFirstPos.Invoke(view ? view->Owner() : nullptr);
}

void SlideImagePlayer::SetCurrentSlideImage(SlideImageFirstPositionEasing* strip) {
  if (!strip) return;
  SlideImageFirstPositionEasing* current = AsStrip(_currentSlideImage.Get());
  // Skipped when the strip is already current, so it is not turned off and on again.
  if (current && current != strip) current->SetEnable(false);
  _currentSlideImage.Reset(strip);
  strip->SetEnable(true);
}

void SlideImagePlayer::RotateStart(int dir) {
  // A lock held by something else (a door movement, a picture story) keeps the strip still; a slide that is
  // already running keeps the lock until it completes.
  SlideImageFirstPositionEasing* strip = CurrentSlideImage();
  if (_isLockMove && !(strip && strip->IsMoving())) return;
  // Tested before the lock is taken: a refused turn starts no slide, and nothing here would
  // release the lock afterwards.
  if (!strip || !strip->CanMove(dir)) return;
  _isLockMove = true;
  strip->MoveStart(dir);
}

void SlideImagePlayer::OnLockCameraMovement(bool hideCameraButton) {
  if (hideCameraButton) OnLockCamera.Raise();
  // The lock is set whether or not the buttons are hidden. It is a flag and not a count, so one
  // unlock ends it however many locks came before.
  _isLockMove = true;
}

void SlideImagePlayer::OnUnlockCameraMovement() {
  // Listeners run while the lock is still set.
  OnUnlockCamera.Raise();
  _isLockMove = false;
}

// `action` is taken by value so that the coroutine owns it across frames; a reference could dangle
// once Pause has returned.
Routine SlideImagePlayer::Delay(std::function<void()> action, float seconds, bool realTime) {
  double elapsed = 0;
  while (true) {
    // Tested before the first wait, so a delay of 0 runs the action without waiting for a frame.
    if (elapsed >= seconds) {
      if (action) action();
      co_return;
    }
    // Time stands still while there is no engine, and the routine goes on waiting.
    if (Engine* engine = Engine::Current())
      elapsed += realTime ? engine->Time().realDelta : engine->Time().delta;
    co_await NextFrame{};
  }
}

void SlideImagePlayer::Pause(std::function<void()> action, float seconds) {
  // Without an engine the action is dropped, not run at once.
  if (Engine* engine = Engine::Current()) engine->StartRoutine(this, Delay(std::move(action), seconds, false));
}

void SlideImagePlayer::PauseRealize(std::function<void()> action, float seconds) {
  if (Engine* engine = Engine::Current()) engine->StartRoutine(this, Delay(std::move(action), seconds, true));
}

void SlideImagePlayer::OnUnlock(int progressId) {
  if (IUnlockData* progress = Progress()) progress->OnUnlock(progressId);
}

// Each of the two suspend events rearms the other, so repeats are sent once: go, go, resume, go
// sends go, resume, go.
void SlideImagePlayer::SendSuspendGoEvent() {
  _isAlreadySendSuspendResume = false;
  auto& send = ViewSeams().sendAnalytics;
  if (_isAlreadySendSuspendGo || !send || !Progress()) return;
  send(ViewAnalyticsEvent::SuspendGo, Progress()->GetStatus());
  // Set only after a real send, so a call made before the hook or the flags exist does not use up
  // the event.
  _isAlreadySendSuspendGo = true;
}

void SlideImagePlayer::SendResumeFromSuspendEvent() {
  _isAlreadySendSuspendGo = false;
  auto& send = ViewSeams().sendAnalytics;
  if (_isAlreadySendSuspendResume || !send || !Progress()) return;
  send(ViewAnalyticsEvent::ResumeFromSuspend, Progress()->GetStatus());
  _isAlreadySendSuspendResume = true;
}

// Has no repeat guard: each call sends the event when the hook and the flags are there.
void SlideImagePlayer::SendEndEvent() {
  auto& send = ViewSeams().sendAnalytics;
  if (send && Progress()) send(ViewAnalyticsEvent::End, Progress()->GetStatus());
}

void SlideImagePlayer::Describe(TypeBuilder<SlideImagePlayer>& t) {
  t.Doc("The view tracker of image levels (kept across scene loads): the current view and strip, the movement "
        "lock, the level's progress flags and the suspend, resume and end analytics events. `OnMove` and "
        "`OnSettingFirstPos` pass the view's object. `_progressLength` of 0 or more makes progress flags of that "
        "length on first use when none were given.");
  t.Field("_progressLength", &SlideImagePlayer::_progressLength);
  t.Field("OnMove", &SlideImagePlayer::OnMove);
  t.Field("OnSettingFirstPos", &SlideImagePlayer::OnSettingFirstPos);
  t.Field("_isLockMove", &SlideImagePlayer::_isLockMove);
  t.Field("_currentPos", &SlideImagePlayer::_currentPos);
  t.Method("ResumePos", &SlideImagePlayer::ResumePos);
  t.Method("OnClickCameraRotateButton_Right", &SlideImagePlayer::OnClickCameraRotateButton_Right);
  t.Method("OnClickCameraRotateButton_Left", &SlideImagePlayer::OnClickCameraRotateButton_Left);
  t.Method("OnLockCameraMovement", &SlideImagePlayer::OnLockCameraMovement);
  t.Method("OnUnlockCameraMovement", &SlideImagePlayer::OnUnlockCameraMovement);
  t.Method("OnUnlock", &SlideImagePlayer::OnUnlock);
}

}  // namespace zr
