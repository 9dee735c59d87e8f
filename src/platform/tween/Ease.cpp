/*
 * Maps a progress value to an eased one by a formula chosen from an enum, and converts between the
 * enum and its names. Evaluate clamps its input first, and the formulas rely on that range. In,
 * out and in-out variants are largely built from one shape by mirroring it and by joining two
 * half-size copies at t = 0.5. ParseEase searches ALL_EASES and compares with EaseName, so the
 * table, the enum and the name switch must agree.
 */
#include "platform/tween/Ease.h"

#include <cmath>

namespace zr {

namespace {

// Runs at compile time. Besides the order it checks that InOutBounce is the last value, so an ease
// added after it needs this line changed as well.
constexpr bool AllEasesInOrder() {
  for (std::size_t i = 0; i < EASE_COUNT; ++i) {
    if (static_cast<std::size_t>(ALL_EASES[i]) != i) return false;
  }
  return static_cast<std::size_t>(Ease::InOutBounce) + 1 == EASE_COUNT;
}
static_assert(AllEasesInOrder(), "ALL_EASES must list every Ease once, in declaration order");

constexpr float PI = 3.14159265358979323846f;
constexpr float BACK_OVERSHOOT = 1.70158f;              // about 10 % overshoot
// About 2.595. It is larger than the plain constant because the in-out form halves the height of
// each part.
constexpr float BACK_OVERSHOOT_IN_OUT = BACK_OVERSHOOT * 1.525f;
constexpr float ELASTIC_PHASE = 2.0f * PI / 3.0f;         // period 0.3 of the whole
constexpr float ELASTIC_PHASE_IN_OUT = 2.0f * PI / 4.5f;  // period 0.45 of the whole

float Pow(float t, int n) {
  float r = 1.0f;
  for (int i = 0; i < n; ++i) r *= t;
  return r;
}

float InPower(float t, int n) { return Pow(t, n); }
// The in-curve turned half round: for t = 0.25 and n = 2 it gives 1 - 0.75 * 0.75 = 0.4375.
float OutPower(float t, int n) { return 1.0f - Pow(1.0f - t, n); }
float InOutPower(float t, int n) {
  // The in-half is 2^(n-1) t^n; the out-half mirrors it.
  if (t < 0.5f) return 0.5f * Pow(2.0f * t, n);
  // For n = 2, t = 0.75 gives 1 - 0.5 * 0.25 = 0.875, matching 0.125 at t = 0.25; the two add up
  // to 1.
  return 1.0f - 0.5f * Pow(2.0f - 2.0f * t, n);
}

// Four parabolas joined at height 1. N is D squared, so the first reaches 1 at t = 1/D. Each later
// one is centred on its own section and raised to its lowest point: in the second, the edges lie
// 0.5/D from the centre, giving 0.25 + 0.75 = 1. Changing one constant alone breaks the joins.
float OutBounce(float t) {
  constexpr float N = 7.5625f;
  constexpr float D = 2.75f;
  if (t < 1.0f / D) return N * t * t;
  if (t < 2.0f / D) {
    t -= 1.5f / D;
    return N * t * t + 0.75f;
  }
  if (t < 2.5f / D) {
    t -= 2.25f / D;
    return N * t * t + 0.9375f;
  }
  t -= 2.625f / D;
  return N * t * t + 0.984375f;
}

}  // namespace

// The input is limited to 0..1 but the result is not: the back and elastic curves go outside that
// range on purpose.
float Evaluate(Ease ease, float t) {
  if (!(t > 0.0f)) t = 0.0f;  // also catches NaN
  if (t > 1.0f) t = 1.0f;
  switch (ease) {
    case Ease::Linear: return t;

    case Ease::InSine: return 1.0f - std::cos(t * PI * 0.5f);
    case Ease::OutSine: return std::sin(t * PI * 0.5f);
    case Ease::InOutSine: return 0.5f * (1.0f - std::cos(t * PI));

    case Ease::InQuad: return InPower(t, 2);
    case Ease::OutQuad: return OutPower(t, 2);
    case Ease::InOutQuad: return InOutPower(t, 2);
    case Ease::InCubic: return InPower(t, 3);
    case Ease::OutCubic: return OutPower(t, 3);
    case Ease::InOutCubic: return InOutPower(t, 3);
    case Ease::InQuart: return InPower(t, 4);
    case Ease::OutQuart: return OutPower(t, 4);
    case Ease::InOutQuart: return InOutPower(t, 4);
    case Ease::InQuint: return InPower(t, 5);
    case Ease::OutQuint: return OutPower(t, 5);
    case Ease::InOutQuint: return InOutPower(t, 5);

    // The exponential and elastic formulas miss their end points by about 2^-10; the ends are pinned.
    case Ease::InExpo: return t == 0.0f ? 0.0f : std::exp2(10.0f * t - 10.0f);
    case Ease::OutExpo: return t == 1.0f ? 1.0f : 1.0f - std::exp2(-10.0f * t);
    case Ease::InOutExpo:
      // Exact comparison works here because the clamp produces exactly 0 and 1.
      if (t == 0.0f || t == 1.0f) return t;
      // t = 0.25 gives 0.5 * 2^-5 = 0.015625, and t = 0.75 gives 0.984375 below. Both halves
      // approach 0.5 in the middle.
      if (t < 0.5f) return 0.5f * std::exp2(20.0f * t - 10.0f);
      return 1.0f - 0.5f * std::exp2(10.0f - 20.0f * t);

    // The clamp keeps the root's argument from going negative, here and in the next two circular
    // cases.
    case Ease::InCirc: return 1.0f - std::sqrt(1.0f - t * t);
    case Ease::OutCirc: return std::sqrt(1.0f - (t - 1.0f) * (t - 1.0f));
    case Ease::InOutCirc:
      if (t < 0.5f) return 0.5f * (1.0f - std::sqrt(1.0f - 4.0f * t * t));
      return 0.5f * (1.0f + std::sqrt(1.0f - (2.0f - 2.0f * t) * (2.0f - 2.0f * t)));

    // Negative while t is below about 0.63: at t = 0.5 it is 0.25 * (1.35079 - 1.70158), about
    // -0.088.
    case Ease::InBack: return t * t * ((BACK_OVERSHOOT + 1.0f) * t - BACK_OVERSHOOT);
    case Ease::OutBack: {
      const float u = t - 1.0f;
      return 1.0f + u * u * ((BACK_OVERSHOOT + 1.0f) * u + BACK_OVERSHOOT);
    }
    case Ease::InOutBack: {
      constexpr float S = BACK_OVERSHOOT_IN_OUT;
      if (t < 0.5f) {
        const float u = 2.0f * t;
        return 0.5f * u * u * ((S + 1.0f) * u - S);
      }
      // u runs from -1 to 0 over this half. At t = 0.5 the inner product is -1, so the result is
      // 0.5 * (-1 + 2) = 0.5 and meets the first half.
      const float u = 2.0f * t - 2.0f;
      return 0.5f * (u * u * ((S + 1.0f) * u + S) + 2.0f);
    }

    case Ease::InElastic:
      if (t == 0.0f || t == 1.0f) return t;
      return -std::exp2(10.0f * t - 10.0f) * std::sin((10.0f * t - 10.75f) * ELASTIC_PHASE);
    case Ease::OutElastic:
      if (t == 0.0f || t == 1.0f) return t;
      // The offset 0.75 makes the sine start at -1, so the curve rises from 0 and swings around 1
      // while the power of two damps it.
      return std::exp2(-10.0f * t) * std::sin((10.0f * t - 0.75f) * ELASTIC_PHASE) + 1.0f;
    case Ease::InOutElastic: {
      if (t == 0.0f || t == 1.0f) return t;
      // Both halves share this sine. At t = 0.5 its angle is -1.125 * 2 PI / 4.5 = -PI / 2, so s
      // is -1 and either branch gives 0.5.
      const float s = std::sin((20.0f * t - 11.125f) * ELASTIC_PHASE_IN_OUT);
      if (t < 0.5f) return -0.5f * std::exp2(20.0f * t - 10.0f) * s;
      return 0.5f * std::exp2(10.0f - 20.0f * t) * s + 1.0f;
    }

    case Ease::InBounce: return 1.0f - OutBounce(1.0f - t);
    case Ease::OutBounce: return OutBounce(t);
    case Ease::InOutBounce:
      // Each half plays the bounce at double speed and half height, the first one reversed.
      if (t < 0.5f) return 0.5f * (1.0f - OutBounce(1.0f - 2.0f * t));
      return 0.5f * (1.0f + OutBounce(2.0f * t - 1.0f));
  }
  // Reached only for a value that is none of the listed eases; it then acts as linear.
  return t;
}

// ParseEase accepts exactly these spellings, so changing one also changes which text is
// understood.
const char* EaseName(Ease ease) {
  switch (ease) {
    case Ease::Linear: return "Linear";
    case Ease::InSine: return "InSine";
    case Ease::OutSine: return "OutSine";
    case Ease::InOutSine: return "InOutSine";
    case Ease::InQuad: return "InQuad";
    case Ease::OutQuad: return "OutQuad";
    case Ease::InOutQuad: return "InOutQuad";
    case Ease::InCubic: return "InCubic";
    case Ease::OutCubic: return "OutCubic";
    case Ease::InOutCubic: return "InOutCubic";
    case Ease::InQuart: return "InQuart";
    case Ease::OutQuart: return "OutQuart";
    case Ease::InOutQuart: return "InOutQuart";
    case Ease::InQuint: return "InQuint";
    case Ease::OutQuint: return "OutQuint";
    case Ease::InOutQuint: return "InOutQuint";
    case Ease::InExpo: return "InExpo";
    case Ease::OutExpo: return "OutExpo";
    case Ease::InOutExpo: return "InOutExpo";
    case Ease::InCirc: return "InCirc";
    case Ease::OutCirc: return "OutCirc";
    case Ease::InOutCirc: return "InOutCirc";
    case Ease::InBack: return "InBack";
    case Ease::OutBack: return "OutBack";
    case Ease::InOutBack: return "InOutBack";
    case Ease::InElastic: return "InElastic";
    case Ease::OutElastic: return "OutElastic";
    case Ease::InOutElastic: return "InOutElastic";
    case Ease::InBounce: return "InBounce";
    case Ease::OutBounce: return "OutBounce";
    case Ease::InOutBounce: return "InOutBounce";
  }
  return "Unknown";
}

std::optional<Ease> ParseEase(std::string_view name) {
  // The comparison is exact and case-sensitive: "InQuad" is found, "inquad" gives nullopt.
  for (Ease ease : ALL_EASES) {
    if (name == EaseName(ease)) return ease;
  }
  return std::nullopt;
}

}  // namespace zr
