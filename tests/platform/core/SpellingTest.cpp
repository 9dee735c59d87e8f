// Near misses of hand-written names: what counts as one slip away, and how the suggestion reads.
#include <gtest/gtest.h>

#include "platform/core/Spelling.h"

namespace zr {
namespace {

struct NearCase {
  const char* a;
  const char* b;
  bool near;
};

TEST(Spelling, OneEditApartCountsOneChangeInsertionRemovalSwapOrCaseOnly) {
  const NearCase cases[] = {
      {"colour", "color", true},      // one removed
      {"Imag", "Image", true},        // one missing at the end
      {"xImage", "Image", true},      // one extra at the start
      {"Rotata", "Rotate", true},     // one changed
      {"Tmie", "Time", true},         // neighbours swapped
      {"Imgae", "Image", true},       // neighbours swapped
      {"ab", "ba", true},
      {"image", "Image", true},
      {"DOORCONTROLLER", "DoorController", true},  // case only, however many letters
      {"Image", "Image", false},      // equal is no near miss
      {"Img", "Image", false},        // two removed
      {"Rotate", "Move", false},
      {"abc", "cab", false},          // not neighbours
      {"Tiem", "Time", true},
      {"Tmei", "Time", false},        // two swaps
      {"", "a", true},
      {"", "ab", false},
  };
  for (auto& c : cases) {
    EXPECT_EQ(OneEditApart(c.a, c.b), c.near) << "\"" << c.a << "\" and \"" << c.b << "\"";
    EXPECT_EQ(OneEditApart(c.b, c.a), c.near) << "\"" << c.b << "\" and \"" << c.a << "\" (swapped)";
  }
}

TEST(Spelling, DidYouMeanNamesEveryNearNameInTheOrderGiven) {
  EXPECT_EQ(DidYouMean("colr", {"color", "raycastTarget", "sprite"}), "did you mean \"color\"?");
  EXPECT_EQ(DidYouMean("Sav", {"Save", "Load", "Saw"}), "did you mean \"Save\" or \"Saw\"?");
  EXPECT_EQ(DidYouMean("at", {"an", "as", "it"}), "did you mean \"an\", \"as\" or \"it\"?");
  EXPECT_EQ(DidYouMean("Wobbler", {"Image", "Button"}), "");
  EXPECT_EQ(DidYouMean("Image", {"Image"}), "") << "a known name is not a slip";
}

}  // namespace
}  // namespace zr
