#pragma once
// The one source of randomness of an engine: every random choice of the engine and of the game code (which
// house ad is shown, how cards are shuffled, ...) draws from it, so that a run started from the same seed makes
// the same choices, and a recorded play-through replays exactly. One per engine (Random(engine)); the program
// seeds it before the first scene loads (`zuravi play` from the clock unless --seed is given, `zuravi run` with
// 0 unless --seed or the script says otherwise) and a recording notes the seed.
//
// The generator is xoshiro256** seeded through splitmix64, written out here rather than taken from the standard
// library, whose distributions differ between implementations: the same seed gives the same numbers everywhere.
#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

namespace zr {

class Engine;

class RandomSource {
 public:
  RandomSource() { Seed(0); }
  explicit RandomSource(uint64_t seed) { Seed(seed); }

  // Starts the sequence of a seed again.
  void Seed(uint64_t seed);
  uint64_t SeedValue() const { return _seed; }
  // How many numbers were drawn since the seed was set.
  uint64_t Draws() const { return _draws; }

  // The next 64 random bits.
  uint64_t Next();
  // A whole number in [minInclusive, maxExclusive); minInclusive when the range is empty.
  int Range(int minInclusive, int maxExclusive);
  // A number in [minInclusive, maxInclusive].
  float Range(float minInclusive, float maxInclusive);
  // A number in [0, 1).
  double Value();
  // An index chosen with the given weights (weights of 0 or below are never chosen); -1 when none can be.
  int Weighted(const std::vector<float>& weights);
  // The elements in a random order (Fisher-Yates).
  template <class T>
  void Shuffle(std::vector<T>& items) {
    for (std::size_t i = items.size(); i > 1; --i) {
      std::size_t j = static_cast<std::size_t>(Below(i));
      std::swap(items[i - 1], items[j]);
    }
  }

 private:
  uint64_t _s[4] = {};
  uint64_t _seed = 0;
  uint64_t _draws = 0;
  // A number in [0, bound), without the bias of a plain modulo.
  uint64_t Below(uint64_t bound);
};

// The random source of an engine; without a running engine, a process-wide one (seed 0).
RandomSource& Random(Engine& engine);
RandomSource& Random();

}  // namespace zr
