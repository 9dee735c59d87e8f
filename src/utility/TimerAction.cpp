#include "utility/TimerAction.h"

#include "platform/runtime/Engine.h"

namespace zr {

TimerAction::TimerAction(float interval, std::function<void()> callback, bool isOnce)
    : _interval(interval), _callback(std::move(callback)), _isOnce(isOnce) {}

void TimerAction::Tick() {
  Engine* engine = Engine::Current();
  Tick(engine ? engine->Time().Delta() : 0.0f);
}

void TimerAction::Tick(float delta) {
  if (!_isStarted) return;
  _timer += delta;
  // The small tolerance makes sums of float frame times (60 x 1/60 s) count as the whole interval.
  if (_timer + 1e-6f < _interval) return;
  _timer = 0;
  if (_isOnce) _isStarted = false;
  if (_callback) _callback();
}

void TimerAction::Reset() {
  _timer = 0;
  _isStarted = true;
}

}  // namespace zr
