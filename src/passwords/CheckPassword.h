#pragma once
// The answer checker shared by the typed and arranged passwords: an exact comparison, then a short confirmation
// delay during which a wrong answer still cancels, then one call of the unlock callback and never another.
#include <functional>
#include <string>

namespace zr {

class CheckPassword {
 public:
  CheckPassword() = default;
  // waitTime below 0 means the default delay (EscapeEditorUtility::UNLOCK_CORRECT_WAIT_TIME).
  CheckPassword(std::string answer, std::function<void()> onUnlock, float waitTime = -1);

  // Compares character for character (case included). Ignored once fired; a wrong answer cancels a pending one.
  void CheckAnswer(const std::string& input);
  // Advances the delay by the frame time of the running engine.
  void Tick();
  // Advances the delay by deltaSeconds.
  void Tick(float deltaSeconds);
  // Behaves as a correct answer.
  void ForceUnlock();

  bool Unlocked() const { return _unlocked; }
  bool IsWaiting() const { return _timerStart && !_unlocked; }
  const std::string& Answer() const { return _answer; }

 private:
  std::string _answer;
  float _correctAnswerTimer = 0;
  bool _timerStart = false;
  std::function<void()> _onUnlock;
  bool _unlocked = false;
  float _waitTime = -1;
};

}  // namespace zr
