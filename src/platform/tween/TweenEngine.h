#pragma once
// The tween library: delayed calls and value tweens (one float, or a vector of 2 to 4 floats such as a colour),
// advanced once per frame by the frame loop's tween step.
//
// Rules every caller can rely on:
// - Time. Each tween follows one clock, scaled or unscaled, chosen at creation. Unscaled is the default for
//   delayed calls and for value tweens alike: the time scale pauses the game's simulation, while fades, slides
//   and timed calls of the presentation keep running.
// - Start. A tween created outside Step first advances in the next Step, by that Step's whole delta. A tween
//   created inside Step (by a callback) first advances in the Step after. A delayed call of 0 s therefore fires
//   in the next Step, never inside the call that created it.
// - Reaching the end. A tween ends in the first Step in which its accumulated time reaches its duration (within a
//   millionth of it, so that sums of float frame deltas such as 120 x 1/60 s count as 2 s). Time left over in a
//   Step after a delay carries into the tween's own progress.
// - Start values. FromTo applies `from` through the setter at once, inside the creating call, even when the tween
//   has a delay. To reads the start value with its getter when the tween starts, that is in the Step in which its
//   delay has run out, so anything that sets the value between creation and then is honoured.
// - End. On its last Step a value tween sets exactly `to` (no rounding of the ease), then the tween is dead, then
//   its completion runs, once. A delayed call runs its function, then its completion (if any).
// - Kill stops a tween with no completion and no further setter call. Complete ("complete now") sets the end
//   value, runs the function and completion, and leaves the tween dead. Both are no-ops on a tween that has
//   finished, been killed or stopped. Inside its own completion a tween already reads as inactive.
// - Liveness. An optional predicate is asked before each Step of the tween, before its start value is read and
//   before Complete; once it returns false the tween stops silently: no setter call, no completion. A FromTo whose
//   predicate is already false at creation applies nothing and returns an inactive handle.
// - Callbacks (getter, setter, functions, completions, liveness) may create, kill or complete any tween,
//   themselves included. A callback that throws is caught and logged as an error; a throwing getter, setter or
//   predicate stops its tween silently, a throwing completion has no further effect. The engine stays usable.
// - Handles are cheap values, safe to copy and to use after the tween ended or after the engine was destroyed
//   (they then read as inactive and do nothing).
// - Main thread only; not thread-safe. Step allocates nothing once the engine's slot storage has grown to the
//   number of tweens alive at once.
#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <type_traits>
#include <utility>

#include "platform/tween/Ease.h"

namespace zr {

enum class TimeMode { Scaled, Unscaled };

struct DelayedCallOptions {
  TimeMode time = TimeMode::Unscaled;
  std::function<bool()> alive{};  // optional: false stops the call silently
};

struct TweenOptions {
  TimeMode time = TimeMode::Unscaled;
  float delay = 0.0f;                // seconds before the tween starts, on the tween's own clock
  std::function<bool()> alive{};       // optional: false stops the tween silently
  std::function<void()> onComplete{};  // optional: runs once at the end (or on Complete)
};

template <std::size_t N>
using TweenVec = std::array<float, N>;

namespace tween_detail {
class TweenPool;

// What a value tween needs, independent of its dimension (1 to 4 floats).
struct ValueSetup {
  std::size_t dims = 1;
  bool fromGiven = false;
  std::array<float, 4> from{};
  std::array<float, 4> to{};
  std::function<float()> get1;               // dims == 1
  std::function<void(float)> set1;           // dims == 1
  std::function<void(float*)> getN;          // dims > 1: writes `dims` floats
  std::function<void(const float*)> setN;    // dims > 1: reads `dims` floats
  float duration = 0.0f;
  Ease ease = DEFAULT_EASE;
};
}  // namespace tween_detail

class TweenHandle {
 public:
  TweenHandle() = default;

  // True from creation until the tween ends, is killed, completed or stopped.
  bool IsActive() const;
  // Stops the tween without completion. No-op when it is no longer active.
  void Kill() const;
  // Jumps to the end value, runs the function and the completion, then the tween is dead. No-op when it is no
  // longer active; when its liveness predicate is false it stops silently instead.
  void Complete() const;
  // Sets (replaces) the completion. No-op when the tween is no longer active. Returns a copy for chaining.
  TweenHandle OnComplete(std::function<void()> fn) const;

  friend bool operator==(const TweenHandle& a, const TweenHandle& b) {
    return a._index == b._index && a._generation == b._generation && !a._pool.owner_before(b._pool) &&
           !b._pool.owner_before(a._pool);
  }

 private:
  friend class tween_detail::TweenPool;
  friend class TweenEngine;
  TweenHandle(std::weak_ptr<tween_detail::TweenPool> pool, std::uint32_t index, std::uint32_t generation)
      : _pool(std::move(pool)), _index(index), _generation(generation) {}

  std::weak_ptr<tween_detail::TweenPool> _pool;
  std::uint32_t _index = 0;
  std::uint32_t _generation = 0;
};

class TweenEngine {
 public:
  TweenEngine();
  ~TweenEngine();  // kills every tween (no completions)
  TweenEngine(const TweenEngine&) = delete;
  TweenEngine& operator=(const TweenEngine&) = delete;

  // Advances every tween by the delta of its clock. Negative or NaN deltas count as 0. Calling Step from inside a
  // tween callback is refused with an error log.
  void Step(float scaledDelta, float unscaledDelta);

  // Calls `fn` once `seconds` have passed. Negative seconds count as 0; NaN counts as 0 with a warning;
  // infinity never fires.
  TweenHandle DelayedCall(float seconds, std::function<void()> fn, DelayedCallOptions options = {});

  // Tweens a float from the getter's value at start to `to`.
  TweenHandle To(std::function<float()> getter, std::function<void(float)> setter, float to, float duration,
                 Ease ease = DEFAULT_EASE, TweenOptions options = {});
  // Tweens a float from `from` (applied at once) to `to`.
  TweenHandle FromTo(std::function<void(float)> setter, float from, float to, float duration,
                     Ease ease = DEFAULT_EASE, TweenOptions options = {});

  // The same for vectors of N = 2..4 floats (positions, scales, colours). N is deduced from `to`/`from`, so pass
  // them as TweenVec<N> (or name N: ToVector<3>(...)).
  template <std::size_t N>
  TweenHandle ToVector(std::type_identity_t<std::function<TweenVec<N>()>> getter,
                       std::type_identity_t<std::function<void(const TweenVec<N>&)>> setter, TweenVec<N> to,
                       float duration, Ease ease = DEFAULT_EASE, TweenOptions options = {});
  template <std::size_t N>
  TweenHandle FromToVector(std::type_identity_t<std::function<void(const TweenVec<N>&)>> setter, TweenVec<N> from,
                           TweenVec<N> to, float duration, Ease ease = DEFAULT_EASE, TweenOptions options = {});

  bool IsActive(const TweenHandle& handle) const;
  // As the handle's Kill / Complete; no-op for a handle of another engine.
  void Kill(const TweenHandle& handle);
  void Complete(const TweenHandle& handle);
  // Kills every tween: no completions.
  void KillAll();

  // Number of tweens alive (created and not yet ended, killed or stopped).
  std::size_t ActiveCount() const;
  // Number of tween slots allocated so far (diagnostics: stays at the peak number of tweens alive at once).
  std::size_t SlotCount() const;

 private:
  TweenHandle AddValue(tween_detail::ValueSetup setup, TweenOptions options);
  bool Owns(const TweenHandle& handle) const;

  std::shared_ptr<tween_detail::TweenPool> _pool;
};

template <std::size_t N>
TweenHandle TweenEngine::ToVector(std::type_identity_t<std::function<TweenVec<N>()>> getter,
                                  std::type_identity_t<std::function<void(const TweenVec<N>&)>> setter,
                                  TweenVec<N> to, float duration, Ease ease, TweenOptions options) {
  static_assert(N >= 2 && N <= 4, "vector tweens have 2 to 4 components; use To for one float");
  tween_detail::ValueSetup setup;
  setup.dims = N;
  for (std::size_t i = 0; i < N; ++i) setup.to[i] = to[i];
  if (getter) {
    setup.getN = [g = std::move(getter)](float* out) {
      const TweenVec<N> v = g();
      for (std::size_t i = 0; i < N; ++i) out[i] = v[i];
    };
  }
  if (setter) {
    setup.setN = [s = std::move(setter)](const float* in) {
      TweenVec<N> v;
      for (std::size_t i = 0; i < N; ++i) v[i] = in[i];
      s(v);
    };
  }
  setup.duration = duration;
  setup.ease = ease;
  return AddValue(std::move(setup), std::move(options));
}

template <std::size_t N>
TweenHandle TweenEngine::FromToVector(std::type_identity_t<std::function<void(const TweenVec<N>&)>> setter,
                                      TweenVec<N> from, TweenVec<N> to, float duration, Ease ease,
                                      TweenOptions options) {
  static_assert(N >= 2 && N <= 4, "vector tweens have 2 to 4 components; use FromTo for one float");
  tween_detail::ValueSetup setup;
  setup.dims = N;
  setup.fromGiven = true;
  for (std::size_t i = 0; i < N; ++i) {
    setup.from[i] = from[i];
    setup.to[i] = to[i];
  }
  if (setter) {
    setup.setN = [s = std::move(setter)](const float* in) {
      TweenVec<N> v;
      for (std::size_t i = 0; i < N; ++i) v[i] = in[i];
      s(v);
    };
  }
  setup.duration = duration;
  setup.ease = ease;
  return AddValue(std::move(setup), std::move(options));
}

}  // namespace zr
