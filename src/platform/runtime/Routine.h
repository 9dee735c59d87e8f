#pragma once
// Routines: C++20 coroutines owned by a component (or, as tasks, by nobody).
//  - Started, a routine runs to its first wait inside the start call.
//  - It stops when its owner's object is deactivated or destroyed; disabling only the component does not stop it.
//  - Waits: NextFrame, WaitSeconds (scaled time), WaitRealSeconds (unscaled), DelayMs (unscaled milliseconds),
//    EndOfFrame, WaitUntil(predicate), an AsyncOperation, or another Routine.
#include <coroutine>
#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <string>

namespace zr {

class AsyncOperation {
 public:
  virtual ~AsyncOperation() = default;
  virtual bool IsDone() const = 0;
  virtual float Progress() const { return IsDone() ? 1.0f : 0.0f; }
};

// A simple operation completed by its producer.
class PendingOperation : public AsyncOperation {
 public:
  bool IsDone() const override { return _done; }
  float Progress() const override { return _done ? 1.0f : _progress; }
  void SetProgress(float p) { _progress = p; }
  void Finish() { _done = true; }

 private:
  bool _done = false;
  float _progress = 0;
};

enum class WaitKind { None, NextFrame, Seconds, RealSeconds, EndOfFrame, Until, Operation, Child };

struct WaitState {
  WaitKind kind = WaitKind::None;
  double remaining = 0;
  std::function<bool()> predicate;
  std::shared_ptr<AsyncOperation> operation;
  uint64_t child = 0;
  int64_t suspendedFrame = -1;
};

inline WaitState MakeWait(WaitKind kind) {
  WaitState w;
  w.kind = kind;
  return w;
}

class Routine {
 public:
  struct promise_type {
    WaitState wait;
    std::exception_ptr error;
    Routine get_return_object() { return Routine(std::coroutine_handle<promise_type>::from_promise(*this)); }
    std::suspend_always initial_suspend() noexcept { return {}; }
    std::suspend_always final_suspend() noexcept { return {}; }
    void return_void() {}
    void unhandled_exception() { error = std::current_exception(); }
  };
  using Handle = std::coroutine_handle<promise_type>;

  Routine() = default;
  explicit Routine(Handle h) : _h(h) {}
  Routine(Routine&& o) noexcept : _h(o._h) { o._h = nullptr; }
  Routine& operator=(Routine&& o) noexcept {
    if (this != &o) {
      if (_h) _h.destroy();
      _h = o._h;
      o._h = nullptr;
    }
    return *this;
  }
  Routine(const Routine&) = delete;
  Routine& operator=(const Routine&) = delete;
  ~Routine() {
    if (_h) _h.destroy();
  }
  bool Valid() const { return static_cast<bool>(_h); }
  Handle Release() {
    Handle h = _h;
    _h = nullptr;
    return h;
  }

  // Awaiting a routine inside another runs it as a child; the parent resumes when the child has finished.
  bool await_ready() const noexcept { return !_h; }
  bool await_suspend(Handle parent);
  void await_resume() const noexcept {}

 private:
  Handle _h;
};

struct NextFrame {
  bool await_ready() const noexcept { return false; }
  void await_suspend(Routine::Handle h) const noexcept { h.promise().wait = MakeWait(WaitKind::NextFrame); }
  void await_resume() const noexcept {}
};

struct EndOfFrame {
  bool await_ready() const noexcept { return false; }
  void await_suspend(Routine::Handle h) const noexcept { h.promise().wait = MakeWait(WaitKind::EndOfFrame); }
  void await_resume() const noexcept {}
};

struct WaitSeconds {
  double seconds;
  bool await_ready() const noexcept { return false; }
  void await_suspend(Routine::Handle h) const noexcept {
    WaitState w = MakeWait(WaitKind::Seconds);
    w.remaining = seconds;
    h.promise().wait = std::move(w);
  }
  void await_resume() const noexcept {}
};

struct WaitRealSeconds {
  double seconds;
  bool await_ready() const noexcept { return false; }
  void await_suspend(Routine::Handle h) const noexcept {
    WaitState w = MakeWait(WaitKind::RealSeconds);
    w.remaining = seconds;
    h.promise().wait = std::move(w);
  }
  void await_resume() const noexcept {}
};

// Millisecond delay in real (unscaled) time, for main-thread tasks.
struct DelayMs {
  int64_t milliseconds;
  bool await_ready() const noexcept { return false; }
  void await_suspend(Routine::Handle h) const noexcept {
    WaitState w = MakeWait(WaitKind::RealSeconds);
    w.remaining = static_cast<double>(milliseconds) / 1000.0;
    h.promise().wait = std::move(w);
  }
  void await_resume() const noexcept {}
};

// WaitUntil and WaitFor have constructors on purpose: g++ 12 destroys an aggregate-initialised temporary of a
// co_await expression twice, which corrupts members with destructors. The same compiler fault hits a lambda
// written inside the co_await expression when it captures by value something with a destructor (a shared_ptr,
// a string): capture pointers or references, or build the lambda in a variable first.
struct WaitUntil {
  explicit WaitUntil(std::function<bool()> p) : predicate(std::move(p)) {}
  std::function<bool()> predicate;
  bool await_ready() const { return predicate && predicate(); }
  void await_suspend(Routine::Handle h) {
    WaitState w = MakeWait(WaitKind::Until);
    w.predicate = std::move(predicate);
    h.promise().wait = std::move(w);
  }
  void await_resume() const noexcept {}
};

struct WaitFor {
  explicit WaitFor(std::shared_ptr<AsyncOperation> op) : operation(std::move(op)) {}
  std::shared_ptr<AsyncOperation> operation;
  bool await_ready() const { return !operation || operation->IsDone(); }
  void await_suspend(Routine::Handle h) {
    WaitState w = MakeWait(WaitKind::Operation);
    w.operation = std::move(operation);
    h.promise().wait = std::move(w);
  }
  void await_resume() const noexcept {}
};

// Handle to a started routine: a value, safe after the routine ended.
struct RoutineHandle {
  uint64_t id = 0;
  explicit operator bool() const { return id != 0; }
  bool operator==(const RoutineHandle&) const = default;
};

// Cancellation of main-thread tasks: a cancelled task ends at its next wait without error.
class CancellationSource {
 public:
  CancellationSource() : _flag(std::make_shared<bool>(false)) {}
  void Cancel() { *_flag = true; }
  bool IsCancelled() const { return *_flag; }
  std::shared_ptr<const bool> Token() const { return _flag; }

 private:
  std::shared_ptr<bool> _flag;
};

}  // namespace zr
