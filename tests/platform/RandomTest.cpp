// The engine's one random source: a seed gives one sequence, the same on every machine; ranges keep their bounds;
// shuffles and weighted picks draw from it.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>

#include "platform/runtime/Engine.h"
#include "platform/runtime/Random.h"

namespace zr {
namespace {

TEST(RandomSource, ASeedGivesOneSequenceEverywhere) {
  RandomSource a(12345), b(12345), c(12346);
  std::vector<uint64_t> first;
  for (int i = 0; i < 5; ++i) first.push_back(a.Next());
  for (int i = 0; i < 5; ++i) EXPECT_EQ(b.Next(), first[i]);
  EXPECT_NE(c.Next(), first[0]);
  // The numbers are fixed by the algorithm, not by a library: a replay on another machine draws the same.
  RandomSource zero(0);
  EXPECT_EQ(zero.Next(), 0x99ec5f36cb75f2b4ULL);
  a.Seed(12345);
  EXPECT_EQ(a.Next(), first[0]) << "seeding again starts over";
  EXPECT_EQ(a.Draws(), 1u);
  EXPECT_EQ(a.SeedValue(), 12345u);
}

TEST(RandomSource, RangesKeepTheirBoundsAndReachEveryValue) {
  RandomSource r(7);
  std::set<int> seen;
  for (int i = 0; i < 2000; ++i) {
    int v = r.Range(-3, 4);
    ASSERT_GE(v, -3);
    ASSERT_LT(v, 4);
    seen.insert(v);
    float f = r.Range(0.5f, 2.0f);
    ASSERT_GE(f, 0.5f);
    ASSERT_LE(f, 2.0f);
    double d = r.Value();
    ASSERT_GE(d, 0.0);
    ASSERT_LT(d, 1.0);
  }
  EXPECT_EQ(seen.size(), 7u);
  EXPECT_EQ(r.Range(5, 5), 5) << "an empty range gives its start";
  EXPECT_EQ(r.Range(5, 2), 5);
  EXPECT_EQ(r.Range(INT32_MIN, INT32_MIN + 1), INT32_MIN);
}

TEST(RandomSource, ShufflesAndWeightedPicksDrawFromTheSeed) {
  RandomSource a(3), b(3);
  std::vector<int> x = {1, 2, 3, 4, 5, 6, 7, 8}, y = x;
  a.Shuffle(x);
  b.Shuffle(y);
  EXPECT_EQ(x, y);
  std::vector<int> sorted = x;
  std::sort(sorted.begin(), sorted.end());
  EXPECT_EQ(sorted, (std::vector<int>{1, 2, 3, 4, 5, 6, 7, 8})) << "a shuffle keeps every element";
  std::vector<int> counts(3);
  for (int i = 0; i < 3000; ++i) {
    int k = a.Weighted({1, 0, 3});
    ASSERT_TRUE(k == 0 || k == 2) << "a weight of 0 is never chosen";
    ++counts[k];
  }
  EXPECT_GT(counts[2], counts[0] * 2);
  EXPECT_EQ(a.Weighted({0, -1}), -1);
  EXPECT_EQ(a.Weighted({}), -1);
}

TEST(RandomSource, EachEngineHasItsOwnAndGameCodeReachesTheCurrentOne) {
  Engine one;
  Random(one).Seed(11);
  {
    Engine two;
    Random(two).Seed(22);
    EXPECT_EQ(&Random(), &Random(two)) << "the current engine's";
    EXPECT_EQ(Random().SeedValue(), 22u);
  }
  EXPECT_EQ(&Random(), &Random(one));
  EXPECT_EQ(Random().SeedValue(), 11u);
}

}  // namespace
}  // namespace zr
