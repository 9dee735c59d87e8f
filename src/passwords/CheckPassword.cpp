#include "passwords/CheckPassword.h"

#include "game_state/EscapeEditorUtility.h"
#include "platform/runtime/Engine.h"

namespace zr {

CheckPassword::CheckPassword(std::string answer, std::function<void()> onUnlock, float waitTime)
    : _answer(std::move(answer)), _onUnlock(std::move(onUnlock)), _waitTime(waitTime) {}

void CheckPassword::CheckAnswer(const std::string& input) {
  if (_unlocked) return;
  _timerStart = input == _answer;
  _correctAnswerTimer = 0;
}

void CheckPassword::Tick() {
  if (!_timerStart || _unlocked) return;
  Engine* engine = Engine::Current();
  Tick(engine ? engine->Time().Delta() : 0.0f);
}

void CheckPassword::Tick(float deltaSeconds) {
  if (!_timerStart || _unlocked) return;
  _correctAnswerTimer += deltaSeconds;
  float wait = _waitTime < 0 ? EscapeEditorUtility::UNLOCK_CORRECT_WAIT_TIME : _waitTime;
  // A small tolerance: frame steps that add up to the delay in decimal may fall a hair short in binary.
  if (_correctAnswerTimer + 1e-5f < wait) return;
  _unlocked = true;
  _timerStart = false;
  if (_onUnlock) {
    auto callback = _onUnlock;
    callback();
  }
}

void CheckPassword::ForceUnlock() {
  if (_unlocked) return;
  _timerStart = true;
  _correctAnswerTimer = 0;
}

}  // namespace zr
