/*
 * Checks the easing curves through Evaluate, and their names through EaseName and ParseEase. Rules
 * that hold for every curve run as parameterized tests over ALL_EASES, while the In, Out and InOut
 * forms of a family are compared with each other through the FAMILIES table. Fixed points then pin
 * the actual formulas, since a wrong curve could still satisfy the general rules. The last tests
 * cover exact name parsing and a value outside the enumeration.
 */
#include "platform/tween/Ease.h"

#include <gtest/gtest.h>

#include <cmath>
#include <set>
#include <string>

namespace zr {
namespace {

// Each TEST_P below runs once per entry of ALL_EASES, so a curve added to that list is covered
// without further work here.
class EveryEase : public ::testing::TestWithParam<Ease> {};

TEST_P(EveryEase, StartsAtZeroAndEndsAtOne) {
  const Ease ease = GetParam();
  EXPECT_NEAR(Evaluate(ease, 0.0f), 0.0f, 1e-6f);
  EXPECT_NEAR(Evaluate(ease, 1.0f), 1.0f, 1e-6f);
}

TEST_P(EveryEase, IsContinuousAtItsEnds) {
  // A wrong sign or offset in a formula shows up as a jump right next to an end point. (Circ has a vertical
  // tangent at its ends, hence the small distance.)
  const Ease ease = GetParam();
  // At this distance a circular curve has already moved by about sqrt(2e-5) = 0.0045, which still
  // fits the tolerance of 0.01.
  EXPECT_NEAR(Evaluate(ease, 1e-5f), 0.0f, 0.01f);
  EXPECT_NEAR(Evaluate(ease, 1.0f - 1e-5f), 1.0f, 0.01f);
}

TEST_P(EveryEase, ClampsTimeOutsideTheUnitRange) {
  const Ease ease = GetParam();
  EXPECT_EQ(Evaluate(ease, -0.5f), Evaluate(ease, 0.0f));
  EXPECT_EQ(Evaluate(ease, 1.5f), Evaluate(ease, 1.0f));
  // NaN is not equal to itself, so this passes only if Evaluate turns it into the start value and
  // does not hand it on.
  EXPECT_EQ(Evaluate(ease, std::nanf("")), Evaluate(ease, 0.0f));
}

TEST_P(EveryEase, NameParsesBackToTheSameCurve) {
  const Ease ease = GetParam();
  const std::optional<Ease> parsed = ParseEase(EaseName(ease));
  ASSERT_TRUE(parsed.has_value()) << EaseName(ease);
  EXPECT_EQ(*parsed, ease);
}

// The curve's name becomes the test's suffix. GoogleTest accepts only unique names made of
// letters, digits and underscores here, so EaseName must keep to that.
INSTANTIATE_TEST_SUITE_P(Ease, EveryEase, ::testing::ValuesIn(ALL_EASES),
                         [](const ::testing::TestParamInfo<Ease>& info) { return std::string(EaseName(info.param)); });

// monotonic is false for families that turn back on the way, and PlainCurvesNeverGoBackwards skips
// those.
struct Family {
  const char* name;
  Ease in, out, inOut;
  bool monotonic;
};

const Family FAMILIES[] = {
    {"Sine", Ease::InSine, Ease::OutSine, Ease::InOutSine, true},
    {"Quad", Ease::InQuad, Ease::OutQuad, Ease::InOutQuad, true},
    {"Cubic", Ease::InCubic, Ease::OutCubic, Ease::InOutCubic, true},
    {"Quart", Ease::InQuart, Ease::OutQuart, Ease::InOutQuart, true},
    {"Quint", Ease::InQuint, Ease::OutQuint, Ease::InOutQuint, true},
    {"Expo", Ease::InExpo, Ease::OutExpo, Ease::InOutExpo, true},
    {"Circ", Ease::InCirc, Ease::OutCirc, Ease::InOutCirc, true},
    {"Back", Ease::InBack, Ease::OutBack, Ease::InOutBack, false},
    {"Elastic", Ease::InElastic, Ease::OutElastic, Ease::InOutElastic, false},
    {"Bounce", Ease::InBounce, Ease::OutBounce, Ease::InOutBounce, false},
};

TEST(EaseFamilies, OutIsTheInCurveMirrored) {
  for (const Family& f : FAMILIES) {
    for (float t = 0.05f; t < 1.0f; t += 0.05f) {
      // Example with Quad at t = 0.25: In(0.75) is 0.5625, so Out(0.25) must be 0.4375, which is 1
      // - 0.75 * 0.75.
      EXPECT_NEAR(Evaluate(f.out, t), 1.0f - Evaluate(f.in, 1.0f - t), 2e-5f) << f.name << " t=" << t;
    }
  }
}

TEST(EaseFamilies, InOutIsPointSymmetricAboutTheMiddle) {
  for (const Family& f : FAMILIES) {
    EXPECT_NEAR(Evaluate(f.inOut, 0.5f), 0.5f, 1e-5f) << f.name;
    // Half the range is enough because each step also evaluates the mirrored time. For Quad, 0.125
    // at 0.25 and 0.875 at 0.75 add up to 1.
    for (float t = 0.05f; t < 0.5f; t += 0.05f) {
      EXPECT_NEAR(Evaluate(f.inOut, t) + Evaluate(f.inOut, 1.0f - t), 1.0f, 2e-5f) << f.name << " t=" << t;
    }
  }
}

TEST(EaseFamilies, PlainCurvesNeverGoBackwards) {
  for (const Family& f : FAMILIES) {
    if (!f.monotonic) continue;
    for (Ease ease : {f.in, f.out, f.inOut}) {
      float previous = Evaluate(ease, 0.0f);
      for (int i = 1; i <= 200; ++i) {
        const float v = Evaluate(ease, static_cast<float>(i) / 200.0f);
        // Compares neighbours 0.005 apart; the small allowance absorbs float rounding where a
        // curve is nearly flat.
        EXPECT_GE(v, previous - 1e-6f) << EaseName(ease) << " i=" << i;
        EXPECT_GE(v, -1e-6f) << EaseName(ease);
        EXPECT_LE(v, 1.0f + 1e-6f) << EaseName(ease);
        previous = v;
      }
    }
  }
}

struct KnownValue {
  Ease ease;
  float t;
  float expected;
};

TEST(EaseValues, MatchKnownPoints) {
  // An InOut value in the first half is half the In value at twice the time for the entries here:
  // InExpo at 0.5 is 2^-5 = 0.03125, so InOutExpo at 0.25 is 0.015625. InBounce at 0.5 is 1 -
  // 0.765625 = 0.234375.
  const KnownValue cases[] = {
      {Ease::Linear, 0.3f, 0.3f},
      {Ease::InSine, 0.5f, 1.0f - std::sqrt(0.5f)},
      {Ease::OutSine, 0.5f, std::sqrt(0.5f)},
      {Ease::InOutSine, 0.25f, 0.5f * (1.0f - std::sqrt(0.5f))},
      {Ease::InQuad, 0.5f, 0.25f},
      {Ease::OutQuad, 0.5f, 0.75f},
      {Ease::InOutQuad, 0.25f, 0.125f},
      {Ease::InOutQuad, 0.75f, 0.875f},
      {Ease::InCubic, 0.5f, 0.125f},
      {Ease::OutCubic, 0.5f, 0.875f},
      {Ease::InOutCubic, 0.25f, 0.0625f},
      {Ease::InQuart, 0.5f, 0.0625f},
      {Ease::InOutQuart, 0.25f, 0.03125f},
      {Ease::InQuint, 0.5f, 0.03125f},
      {Ease::OutQuint, 0.5f, 0.96875f},
      {Ease::InExpo, 0.5f, 0.03125f},
      {Ease::OutExpo, 0.5f, 0.96875f},
      {Ease::InOutExpo, 0.25f, 0.015625f},
      {Ease::InCirc, 0.5f, 1.0f - std::sqrt(0.75f)},
      {Ease::OutCirc, 0.5f, std::sqrt(0.75f)},
      {Ease::InBack, 0.5f, -0.0876975f},
      {Ease::OutBack, 0.5f, 1.0876975f},
      {Ease::OutElastic, 0.5f, 1.015625f},
      {Ease::InElastic, 0.5f, -0.015625f},
      {Ease::OutBounce, 0.5f, 0.765625f},
      {Ease::OutBounce, 0.2f, 7.5625f * 0.04f},
      {Ease::InBounce, 0.5f, 0.234375f},
      {Ease::InOutBounce, 0.25f, 0.1171875f},
  };
  for (const KnownValue& c : cases) {
    EXPECT_NEAR(Evaluate(c.ease, c.t), c.expected, 2e-6f) << EaseName(c.ease) << " t=" << c.t;
  }
}

// Callers cannot rely on results between 0 and 1: only time is clamped, and Back and Elastic pass
// beyond their end values.
TEST(EaseValues, OvershootingCurvesLeaveTheUnitRange) {
  EXPECT_LT(Evaluate(Ease::InBack, 0.3f), 0.0f);
  EXPECT_GT(Evaluate(Ease::OutBack, 0.7f), 1.0f);
  EXPECT_LT(Evaluate(Ease::InOutBack, 0.15f), 0.0f);
  EXPECT_GT(Evaluate(Ease::InOutBack, 0.85f), 1.0f);
  EXPECT_GT(Evaluate(Ease::OutElastic, 0.1f), 1.0f);
}

TEST(EaseNames, AreTheEnumeratorNamesAndUnique) {
  EXPECT_STREQ(EaseName(Ease::Linear), "Linear");
  EXPECT_STREQ(EaseName(Ease::OutQuad), "OutQuad");
  EXPECT_STREQ(EaseName(Ease::InOutElastic), "InOutElastic");
  EXPECT_STREQ(EaseName(Ease::InOutBounce), "InOutBounce");
  std::set<std::string> names;
  for (Ease ease : ALL_EASES) names.insert(EaseName(ease));
  // The sizes agree only if no two curves share a name and the list holds EASE_COUNT of them.
  EXPECT_EQ(names.size(), EASE_COUNT);
}

TEST(EaseNames, ParsingIsExact) {
  // No trimming, case folding or prefix match is allowed. "Unknown" must fail too, because
  // EaseName returns it for values that are no curve.
  for (const char* bad : {"", "outquad", "OUTQUAD", "Out Quad", " OutQuad", "OutQuad ", "Unknown", "InOutQuadX"}) {
    EXPECT_FALSE(ParseEase(bad).has_value()) << '"' << bad << '"';
  }
  EXPECT_EQ(ParseEase("InOutCirc"), Ease::InOutCirc);
}

TEST(EaseNames, ValueOutsideTheEnumerationIsHandled) {
  const Ease bogus = static_cast<Ease>(99);
  EXPECT_STREQ(EaseName(bogus), "Unknown");
  // An unknown value falls back to the linear curve, so 0.3 comes back as 0.3.
  EXPECT_FLOAT_EQ(Evaluate(bogus, 0.3f), 0.3f);
}

}  // namespace
}  // namespace zr
