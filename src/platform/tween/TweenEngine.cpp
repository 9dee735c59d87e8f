#include "platform/tween/TweenEngine.h"

#include <algorithm>
#include <cmath>
#include <deque>
#include <exception>
#include <string>
#include <vector>

#include "platform/core/Log.h"

namespace zr {
namespace tween_detail {

namespace {

// A target counts as reached within a millionth of it (at least 1e-6 s), so that float frame deltas that add up to
// it a hair short still end the tween on the frame one expects.
bool Reached(double elapsed, double target) {
  return std::isfinite(target) && elapsed >= target - 1e-6 * std::max(1.0, target);
}

float SanitizeSeconds(float seconds, const char* what) {
  if (std::isnan(seconds)) {
    Log::Warning(std::string("TweenEngine: ") + what + " is NaN; using 0");
    return 0.0f;
  }
  return seconds < 0.0f ? 0.0f : seconds;
}

float SanitizeDelta(float delta) { return delta > 0.0f ? delta : 0.0f; }  // negative and NaN count as 0

void LogThrow(const char* what, const std::exception* e) {
  Log::Error(std::string("TweenEngine: tween ") + what + " threw: " + (e ? e->what() : "unknown exception"));
}

enum class Phase : std::uint8_t { Free, Waiting, Running, Dead };
enum class Kind : std::uint8_t { Call, Value };

bool IsLivePhase(Phase phase) { return phase == Phase::Waiting || phase == Phase::Running; }

}  // namespace

struct Record {
  std::uint32_t generation = 0;
  Phase phase = Phase::Free;
  Kind kind = Kind::Call;
  TimeMode time = TimeMode::Unscaled;
  Ease ease = DEFAULT_EASE;
  std::uint8_t dims = 1;
  bool fromGiven = false;
  double delay = 0.0;    // seconds to wait before the start
  double waited = 0.0;   // seconds of the delay gone by
  double duration = 0.0;
  double elapsed = 0.0;  // seconds since the start
  std::array<float, 4> from{};
  std::array<float, 4> to{};
  std::function<void()> action;  // delayed calls
  std::function<void()> onComplete;
  std::function<bool()> alive;
  std::function<float()> get1;
  std::function<void(float)> set1;
  std::function<void(float*)> getN;
  std::function<void(const float*)> setN;
};

// The engine's state, shared so that handles can tell that the engine is gone.
//
// Storage: records live in a deque (stable addresses while callbacks add tweens) and are reused through a free
// list. `_order` lists (slot, generation) of the tweens in creation order; entries of dead tweens are dropped by
// compaction at the end of a Step. While user code runs (`_depth` > 0) a dead record is not recycled, so the
// function being run is never destroyed under its own feet; recycling happens when the outermost call returns.
class TweenPool : public std::enable_shared_from_this<TweenPool> {
 public:
  ~TweenPool() = default;

  bool IsLive(std::uint32_t index, std::uint32_t generation) const {
    if (index >= _records.size()) return false;
    const Record& r = _records[index];
    return r.generation == generation && IsLivePhase(r.phase);
  }

  std::size_t ActiveCount() const { return _active; }
  std::size_t SlotCount() const { return _records.size(); }

  TweenHandle AddCall(float seconds, std::function<void()> fn, DelayedCallOptions options) {
    const std::uint32_t index = Acquire();
    Record& r = _records[index];
    r.kind = Kind::Call;
    r.time = options.time;
    r.duration = SanitizeSeconds(seconds, "delayed call time");
    r.action = std::move(fn);
    r.alive = std::move(options.alive);
    return Activate(index);
  }

  TweenHandle AddValue(ValueSetup setup, TweenOptions options) {
    const bool scalar = setup.dims == 1;
    if (scalar ? !setup.set1 : !setup.setN) {
      Log::Error("TweenEngine: value tween without a setter; not started");
      return {};
    }
    if (!setup.fromGiven && (scalar ? !setup.get1 : !setup.getN)) {
      Log::Error("TweenEngine: value tween without a getter or a start value; not started");
      return {};
    }
    const float duration = SanitizeSeconds(setup.duration, "tween duration");
    const float delay = SanitizeSeconds(options.delay, "tween delay");
    if (setup.fromGiven) {
      Guard guard(*this);
      if (options.alive) {
        bool ok = false;
        try {
          ok = options.alive();
        } catch (const std::exception& e) {
          LogThrow("liveness predicate", &e);
        } catch (...) {
          LogThrow("liveness predicate", nullptr);
        }
        if (!ok) return {};
      }
      try {
        if (scalar) {
          setup.set1(setup.from[0]);
        } else {
          setup.setN(setup.from.data());
        }
      } catch (const std::exception& e) {
        LogThrow("setter", &e);
        return {};
      } catch (...) {
        LogThrow("setter", nullptr);
        return {};
      }
    }
    const std::uint32_t index = Acquire();
    Record& r = _records[index];
    r.kind = Kind::Value;
    r.time = options.time;
    r.ease = setup.ease;
    r.dims = static_cast<std::uint8_t>(setup.dims);
    r.fromGiven = setup.fromGiven;
    r.delay = delay;
    r.duration = duration;
    r.from = setup.from;
    r.to = setup.to;
    r.onComplete = std::move(options.onComplete);
    r.alive = std::move(options.alive);
    r.get1 = std::move(setup.get1);
    r.set1 = std::move(setup.set1);
    r.getN = std::move(setup.getN);
    r.setN = std::move(setup.setN);
    return Activate(index);
  }

  void Step(float scaledDelta, float unscaledDelta) {
    if (_stepping) {
      Log::Error("TweenEngine::Step called from inside a tween callback; ignored");
      return;
    }
    const auto self = shared_from_this();  // the engine may be destroyed by a callback
    const double scaled = SanitizeDelta(scaledDelta);
    const double unscaled = SanitizeDelta(unscaledDelta);
    _stepping = true;
    {
      Guard guard(*this);
      const std::size_t count = _order.size();  // tweens added by callbacks wait for the next Step
      for (std::size_t i = 0; i < count; ++i) {
        const Entry entry = _order[i];
        Record& r = _records[entry.index];
        if (r.generation != entry.generation || !IsLivePhase(r.phase)) continue;
        Advance(r, entry, r.time == TimeMode::Scaled ? scaled : unscaled);
      }
      Compact();
      _stepping = false;
    }
  }

  void Kill(std::uint32_t index, std::uint32_t generation) {
    if (!IsLive(index, generation)) return;
    MarkDead(index);
  }

  void Complete(std::uint32_t index, std::uint32_t generation) {
    if (!IsLive(index, generation)) return;
    Guard guard(*this);
    Record& r = _records[index];
    const Entry entry{index, generation};
    if (r.alive && !CheckAlive(r, entry)) return;
    if (r.kind == Kind::Value && !Apply(r, entry, r.to.data())) return;
    Finish(r, index);
  }

  void SetOnComplete(std::uint32_t index, std::uint32_t generation, std::function<void()> fn) {
    if (!IsLive(index, generation)) return;
    Guard guard(*this);
    std::function<void()> old = std::move(_records[index].onComplete);
    _records[index].onComplete = std::move(fn);
  }  // `old` is destroyed here, under the guard: its captures' destructors may call back in

  void KillAll() {
    Guard guard(*this);
    for (std::uint32_t i = 0; i < _records.size(); ++i) {
      if (IsLivePhase(_records[i].phase)) MarkDead(i);
    }
  }

 private:
  struct Entry {
    std::uint32_t index;
    std::uint32_t generation;
  };

  // Marks user code as running; recycles dead records when the outermost guard ends.
  class Guard {
   public:
    explicit Guard(TweenPool& pool) : _pool(pool) { ++_pool._depth; }
    ~Guard() {
      if (--_pool._depth == 0) _pool.Recycle();
    }
    Guard(const Guard&) = delete;
    Guard& operator=(const Guard&) = delete;

   private:
    TweenPool& _pool;
  };

  std::uint32_t Acquire() {
    std::uint32_t index;
    if (!_free.empty()) {
      index = _free.back();
      _free.pop_back();
    } else {
      index = static_cast<std::uint32_t>(_records.size());
      _records.emplace_back();
    }
    Record& r = _records[index];
    const std::uint32_t generation = r.generation;
    r = Record{};
    r.generation = generation;
    return index;
  }

  TweenHandle Activate(std::uint32_t index) {
    Record& r = _records[index];
    r.phase = Phase::Waiting;
    ++_active;
    // Entries of tweens killed between Steps are dropped here too, so create/kill outside Step cannot grow it.
    if (!_stepping && _order.size() >= 2 * _active + 64) Compact();
    _order.push_back(Entry{index, r.generation});
    return TweenHandle(weak_from_this(), index, r.generation);
  }

  void MarkDead(std::uint32_t index) {
    Record& r = _records[index];
    r.phase = Phase::Dead;
    ++r.generation;
    --_active;
    _pendingRecycle.push_back(index);
    if (_depth == 0) Recycle();
  }

  // Frees dead records. Their callbacks are moved out first and destroyed with the slot already free, so a
  // destructor that calls back into the engine finds it consistent.
  void Recycle() {
    if (_depth > 0) return;
    ++_depth;
    while (!_pendingRecycle.empty()) {
      const std::uint32_t index = _pendingRecycle.back();
      _pendingRecycle.pop_back();
      Record& r = _records[index];
      Record dead;
      dead.action = std::move(r.action);
      dead.onComplete = std::move(r.onComplete);
      dead.alive = std::move(r.alive);
      dead.get1 = std::move(r.get1);
      dead.set1 = std::move(r.set1);
      dead.getN = std::move(r.getN);
      dead.setN = std::move(r.setN);
      const std::uint32_t generation = r.generation;
      r = Record{};
      r.generation = generation;
      _free.push_back(index);
    }
    --_depth;
  }

  void Compact() {
    std::erase_if(_order, [this](const Entry& e) {
      const Record& r = _records[e.index];
      return r.generation != e.generation || !IsLivePhase(r.phase);
    });
  }

  bool Live(const Record& r, const Entry& entry) const {
    return r.generation == entry.generation && IsLivePhase(r.phase);
  }

  // Asks the liveness predicate; false (or a throw) stops the tween. True when the tween goes on.
  bool CheckAlive(Record& r, const Entry& entry) {
    bool alive = false;
    if (!Guarded(r, entry, "liveness predicate", [&] { alive = r.alive(); })) return false;
    if (!alive) {
      MarkDead(entry.index);
      return false;
    }
    return true;
  }

  // Runs a getter or setter of the tween's target; a throw stops the tween (logged), and so does a target
  // that the call itself made gone.
  template <class F>
  bool Guarded(Record& r, const Entry& entry, const char* what, F&& call) {
    bool ok = true;
    try {
      call();
    } catch (const std::exception& e) {
      LogThrow(what, &e);
      ok = false;
    } catch (...) {
      LogThrow(what, nullptr);
      ok = false;
    }
    if (!Live(r, entry)) return false;
    if (!ok) {
      MarkDead(entry.index);
      return false;
    }
    return true;
  }

  bool ReadStart(Record& r, const Entry& entry) {
    return Guarded(r, entry, "getter", [&] {
      if (r.dims == 1) r.from[0] = r.get1();
      else r.getN(r.from.data());
    });
  }

  bool Apply(Record& r, const Entry& entry, const float* values) {
    return Guarded(r, entry, "setter", [&] {
      if (r.dims == 1) r.set1(values[0]);
      else r.setN(values);
    });
  }

  static void Run(std::function<void()>& fn, const char* what) {
    if (!fn) return;
    try {
      fn();
    } catch (const std::exception& e) {
      LogThrow(what, &e);
    } catch (...) {
      LogThrow(what, nullptr);
    }
  }

  // Ends a live tween: dead first, then its function and completion run once. Called under a guard.
  void Finish(Record& r, std::uint32_t index) {
    std::function<void()> action = std::move(r.action);
    std::function<void()> complete = std::move(r.onComplete);
    r.action = nullptr;
    r.onComplete = nullptr;
    MarkDead(index);
    Run(action, "delayed call");
    Run(complete, "completion");
  }

  void Advance(Record& r, const Entry& entry, double delta) {
    if (r.alive && !CheckAlive(r, entry)) return;
    double remaining = delta;
    if (r.phase == Phase::Waiting) {
      if (r.delay > 0.0) {
        if (!Reached(r.waited + remaining, r.delay)) {
          r.waited += remaining;
          return;
        }
        remaining = std::max(0.0, r.waited + remaining - r.delay);
      }
      if (r.kind == Kind::Value && !r.fromGiven && !ReadStart(r, entry)) return;
      r.phase = Phase::Running;
    }
    r.elapsed += remaining;
    const bool done = Reached(r.elapsed, r.duration);
    if (r.kind == Kind::Value) {
      if (done) {
        if (!Apply(r, entry, r.to.data())) return;
      } else {
        const float eased = Evaluate(r.ease, static_cast<float>(r.elapsed / r.duration));
        std::array<float, 4> value{};
        for (std::size_t i = 0; i < r.dims; ++i) value[i] = r.from[i] + (r.to[i] - r.from[i]) * eased;
        if (!Apply(r, entry, value.data())) return;
      }
    }
    if (done) Finish(r, entry.index);
  }

  std::deque<Record> _records;
  std::vector<std::uint32_t> _free;
  std::vector<std::uint32_t> _pendingRecycle;
  std::vector<Entry> _order;
  std::size_t _active = 0;
  int _depth = 0;
  bool _stepping = false;
};

}  // namespace tween_detail

// ---- TweenHandle

bool TweenHandle::IsActive() const {
  const auto pool = _pool.lock();
  return pool && pool->IsLive(_index, _generation);
}

void TweenHandle::Kill() const {
  if (const auto pool = _pool.lock()) pool->Kill(_index, _generation);
}

void TweenHandle::Complete() const {
  if (const auto pool = _pool.lock()) pool->Complete(_index, _generation);
}

TweenHandle TweenHandle::OnComplete(std::function<void()> fn) const {
  if (const auto pool = _pool.lock()) pool->SetOnComplete(_index, _generation, std::move(fn));
  return *this;
}

// ---- TweenEngine

TweenEngine::TweenEngine() : _pool(std::make_shared<tween_detail::TweenPool>()) {}

TweenEngine::~TweenEngine() {
  if (_pool) _pool->KillAll();
}

void TweenEngine::Step(float scaledDelta, float unscaledDelta) { _pool->Step(scaledDelta, unscaledDelta); }

TweenHandle TweenEngine::DelayedCall(float seconds, std::function<void()> fn, DelayedCallOptions options) {
  return _pool->AddCall(seconds, std::move(fn), std::move(options));
}

TweenHandle TweenEngine::To(std::function<float()> getter, std::function<void(float)> setter, float to,
                            float duration, Ease ease, TweenOptions options) {
  tween_detail::ValueSetup setup;
  setup.dims = 1;
  setup.to[0] = to;
  setup.get1 = std::move(getter);
  setup.set1 = std::move(setter);
  setup.duration = duration;
  setup.ease = ease;
  return AddValue(std::move(setup), std::move(options));
}

TweenHandle TweenEngine::FromTo(std::function<void(float)> setter, float from, float to, float duration, Ease ease,
                                TweenOptions options) {
  tween_detail::ValueSetup setup;
  setup.dims = 1;
  setup.fromGiven = true;
  setup.from[0] = from;
  setup.to[0] = to;
  setup.set1 = std::move(setter);
  setup.duration = duration;
  setup.ease = ease;
  return AddValue(std::move(setup), std::move(options));
}

TweenHandle TweenEngine::AddValue(tween_detail::ValueSetup setup, TweenOptions options) {
  return _pool->AddValue(std::move(setup), std::move(options));
}

bool TweenEngine::Owns(const TweenHandle& handle) const { return handle._pool.lock() == _pool; }

bool TweenEngine::IsActive(const TweenHandle& handle) const {
  return Owns(handle) && _pool->IsLive(handle._index, handle._generation);
}

void TweenEngine::Kill(const TweenHandle& handle) {
  if (Owns(handle)) _pool->Kill(handle._index, handle._generation);
}

void TweenEngine::Complete(const TweenHandle& handle) {
  if (Owns(handle)) _pool->Complete(handle._index, handle._generation);
}

void TweenEngine::KillAll() { _pool->KillAll(); }

std::size_t TweenEngine::ActiveCount() const { return _pool->ActiveCount(); }

std::size_t TweenEngine::SlotCount() const { return _pool->SlotCount(); }

}  // namespace zr
