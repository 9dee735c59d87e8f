#pragma once
// A repeating timer advanced by the owner's frame: each Tick() while running adds the frame time; once the total
// reaches the interval the callback runs, the total restarts at 0 and a one-shot timer stops. Reset() restarts.
#include <functional>

namespace zr {

class TimerAction {
 public:
  // Starts running at once.
  TimerAction(float interval, std::function<void()> callback, bool isOnce = false);

  // Advances by the current frame's (scaled) time.
  void Tick();
  // Advances by an explicit time step.
  void Tick(float delta);
  void Reset();

  bool IsStarted() const { return _isStarted; }
  float Elapsed() const { return _timer; }
  float Interval() const { return _interval; }

 private:
  float _timer = 0;
  float _interval;
  std::function<void()> _callback;
  bool _isStarted = true;
  bool _isOnce;
};

}  // namespace zr
