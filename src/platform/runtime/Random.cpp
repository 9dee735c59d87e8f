/*
 * Turns one 64-bit seed into a repeatable stream of numbers. Seed fills the four state words, Next
 * advances them, and the bounded, fractional and weighted draws are all built on Next. Since they
 * share that state, adding, dropping or reordering a draw shifts what later calls receive for the
 * same seed.
 */
#include "platform/runtime/Random.h"

#include "platform/runtime/Engine.h"

namespace zr {

namespace {

uint64_t SplitMix(uint64_t& x) {
  uint64_t z = (x += 0x9e3779b97f4a7c15ULL);
  z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ULL;
  z = (z ^ (z >> 27)) * 0x94d049bb133111ebULL;
  return z ^ (z >> 31);
}

uint64_t Rotl(uint64_t x, int k) { return (x << k) | (x >> (64 - k)); }

}  // namespace

void RandomSource::Seed(uint64_t seed) {
  _seed = seed;
  _draws = 0;
  uint64_t x = seed;
  for (auto& s : _s) s = SplitMix(x);
}

uint64_t RandomSource::Next() {
  ++_draws;
  uint64_t result = Rotl(_s[1] * 5, 7) * 9;
  // Taken before the xors below overwrite _s[1]; their order is part of the generator.
  uint64_t t = _s[1] << 17;
  _s[2] ^= _s[0];
  _s[3] ^= _s[1];
  _s[1] ^= _s[2];
  _s[0] ^= _s[3];
  _s[2] ^= t;
  _s[3] = Rotl(_s[3], 45);
  return result;
}

uint64_t RandomSource::Below(uint64_t bound) {
  if (bound <= 1) return 0;
  // For a bound of 10 the remainder is 5, so the top six values are drawn again.
  uint64_t limit = UINT64_MAX - UINT64_MAX % bound;  // numbers at or above it would favour the low remainders
  uint64_t v;
  do v = Next();
  while (v >= limit);
  return v % bound;
}

int RandomSource::Range(int minInclusive, int maxExclusive) {
  if (maxExclusive <= minInclusive) return minInclusive;
  // Widened before subtracting, as the span from INT_MIN to INT_MAX does not fit an int.
  auto span = static_cast<uint64_t>(static_cast<int64_t>(maxExclusive) - minInclusive);
  return static_cast<int>(minInclusive + static_cast<int64_t>(Below(span)));
}

double RandomSource::Value() { return static_cast<double>(Next() >> 11) * (1.0 / 9007199254740992.0); }

float RandomSource::Range(float minInclusive, float maxInclusive) {
  // Written as a negation so that a NaN limit also ends here.
  if (!(maxInclusive > minInclusive)) return minInclusive;
  float v = minInclusive + static_cast<float>(Value()) * (maxInclusive - minInclusive);
  return v > maxInclusive ? maxInclusive : v;
}

int RandomSource::Weighted(const std::vector<float>& weights) {
  double total = 0;
  for (float w : weights)
    if (w > 0) total += w;
  if (!(total > 0)) return -1;
  double pick = Value() * total;
  int last = -1;
  for (size_t i = 0; i < weights.size(); ++i) {
    if (!(weights[i] > 0)) continue;
    last = static_cast<int>(i);
    // Weights {1, 0, 3} and a pick of 2.5: index 0 leaves 1.5, index 1 is skipped, index 2 is
    // returned.
    if (pick < weights[i]) return last;
    pick -= weights[i];
  }
  return last;  // rounding left a sliver past the end
}

RandomSource& Random(Engine& engine) { return engine.Service<RandomSource>(); }

RandomSource& Random() {
  if (Engine* e = Engine::Current()) return Random(*e);
  static RandomSource fallback;
  return fallback;
}

}  // namespace zr
