/*
 * Carries a solved password to its door request. PasswordPause picks who holds the wait, trying
 * the two level holders in the order asked for before starting an engine task.
 * PasswordControllerCore looks up the saved door state in OnStart and then sets up its gimmicks;
 * the values they report reach OnValueChangedHandler, and a correct one goes through OpenDoor to
 * EventAction::SetEvent, whose callback blocks the gimmicks. Delayed callbacks hold a Ref and look
 * the component up again, since it may be gone by the time they run.
 */
#include "passwords/PasswordFramework.h"

#include "game_state/SaveDataInLevel.h"
#include "game_state/StateEnum.h"
#include "platform/audio/AudioSource.h"
#include "platform/runtime/Engine.h"
#include "views/SlideImagePlayer.h"

namespace zr {

PasswordHooks& PasswordSeams() {
  static PasswordHooks hooks;
  return hooks;
}

namespace {

// A false result means the action was not taken over, so the caller may offer it to the next
// holder; a tracker under an inactive owner counts as absent.
bool PauseOnViewTracker(const std::function<void()>& action, float seconds) {
  SlideImagePlayer* tracker = SlideImagePlayer::Instance();
  if (!tracker || !tracker->Owner() || !tracker->Owner()->ActiveInHierarchy()) return false;
  tracker->Pause(action, seconds);
  return true;
}

bool PauseOnPlayer(const std::function<void()>& action, float seconds) {
  return PasswordSeams().playerPause && PasswordSeams().playerPause(action, seconds);
}

// The parameters are taken by value so that they live in the coroutine across the wait; references
// would dangle once PasswordPause returns.
Routine OwnPause(Ref<Component> requester, std::function<void()> action, float seconds) {
  co_await WaitSeconds{seconds};
  if (requester.Get() && action) action();
}

}  // namespace

void PasswordPause(Component* requester, PauseRunner preferred, std::function<void()> action, float seconds) {
  if (!action) return;
  // The action runs before PasswordPause returns here, so callers must have updated their own
  // state before calling.
  if (seconds <= 0) {
    action();
    return;
  }
  // The short-circuit hands the action to one holder at most. It is passed on unmoved because the
  // later attempts still need it.
  if (preferred == PauseRunner::PlayerController) {
    if (PauseOnPlayer(action, seconds) || PauseOnViewTracker(action, seconds)) return;
  } else {
    if (PauseOnViewTracker(action, seconds) || PauseOnPlayer(action, seconds)) return;
  }
  // Neither holder is in this level: a task of our own, which outlives the password's view being closed.
  if (Engine* engine = Engine::Current()) engine->RunTask(OwnPause(Ref<Component>(requester), std::move(action), seconds));
}

void SetPasswordTapLock(bool lock) {
  if (PasswordSeams().setTapLock) PasswordSeams().setTapLock(lock);
}

bool PasswordControllerSDK::IsDoorSavedOpen(const std::string& openId) {
  if (openId.empty()) return false;
  SaveDataInLevel store;
  // A state that does not parse compares unequal to Open, so a door without a usable record counts
  // as closed.
  return TryParseStateEnum(store.GetState(openId)) == StateEnum::Open;
}

void PasswordControllerSDK::OnAlreadyDoorOpened(const std::function<void()>& onOpened, const std::string& openId,
                                                const SaveDataInLevel* store, bool enable) {
  if (!enable || openId.empty()) return;
  bool open = store ? TryParseStateEnum(store->GetState(openId)) == StateEnum::Open : IsDoorSavedOpen(openId);
  if (open && onOpened) onOpened();
}

// ---------------------------------------------------------------- PasswordControllerCore

void PasswordControllerCore::OnStart() {
  Ref<PasswordControllerCore> self(this);
  // The callback runs inside this call, so _solved is final when it is read below. With
  // _blockInputAlreadyUnlocked off, the saved state is not consulted at all.
  PasswordControllerSDK::OnAlreadyDoorOpened(
      [self] {
        if (PasswordControllerCore* c = self.Get()) {
          c->_solved = true;
          c->EnableGimmickBlockers(true);
        }
      },
      _openId, nullptr, _blockInputAlreadyUnlocked);
  InitializeGimmicks();
  _setUp = true;
  // Setting up may have unblocked the gimmicks (a card pair turns face down and takes taps again).
  if (_solved) EnableGimmickBlockers(true);
}

void PasswordControllerCore::ResetAnswerInput() {
  // One slot per gimmick; the size is also the range OnValueChangedHandler accepts, so with three
  // gimmicks only orders 0 to 2 pass.
  _answerInput.assign(GimmickCount(), DefaultGimmickValue());
}

void PasswordControllerCore::OnValueChangedHandler(int order, int value) {
  if (order < 0 || static_cast<size_t>(order) >= _answerInput.size()) return;
  // The value is not stored here: judging it, and recording it if needed, belongs to the derived
  // class.
  if (IsCorrectAnswerOnInput(order, value)) OpenDoor();
}

void PasswordControllerCore::OpenDoor() {
  // One request per solve: a second one would open (or shut) an unlocked door again.
  if (_solved) return;
  // Set before the pause, because further correct values may arrive while it runs.
  _solved = true;
  Ref<PasswordControllerCore> self(this);
  std::string openId = _openId;
  PasswordPause(
      this, PauseRunner::ViewTracker,
      [self, openId] {
        EventAction::SetEvent(openId, [self] {
          if (PasswordControllerCore* c = self.Get()) c->EnableGimmickBlockers(true);
        });
      },
      _pauseWhenOpen);
}

void PasswordControllerCore::Describe(TypeBuilder<PasswordControllerCore>& t) {
  t.Field("_openId", &PasswordControllerCore::_openId);
  t.Field("_pauseWhenOpen", &PasswordControllerCore::_pauseWhenOpen);
  t.Field("_blockInputAlreadyUnlocked", &PasswordControllerCore::_blockInputAlreadyUnlocked);
  t.Field("_audioSource", &PasswordControllerCore::_audioSource);
}

}  // namespace zr
