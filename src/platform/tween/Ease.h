#pragma once
// Easing curves of the tween library. A curve maps normalised time t in [0, 1] to progress; every curve starts at
// 0 and ends at 1 (Back and Elastic overshoot in between). Scene files store a curve by its name, which is the
// enumerator's name ("Linear", "OutQuad", ...), matched exactly.
#include <array>
#include <cstddef>
#include <optional>
#include <string_view>

namespace zr {

enum class Ease {
  Linear,
  InSine,
  OutSine,
  InOutSine,
  InQuad,
  OutQuad,
  InOutQuad,
  InCubic,
  OutCubic,
  InOutCubic,
  InQuart,
  OutQuart,
  InOutQuart,
  InQuint,
  OutQuint,
  InOutQuint,
  InExpo,
  OutExpo,
  InOutExpo,
  InCirc,
  OutCirc,
  InOutCirc,
  InBack,
  OutBack,
  InOutBack,
  InElastic,
  OutElastic,
  InOutElastic,
  InBounce,
  OutBounce,
  InOutBounce,
};

// The curve used when a caller (or a scene field left unset) names none.
inline constexpr Ease DEFAULT_EASE = Ease::OutQuad;

inline constexpr std::size_t EASE_COUNT = 31;

// Every curve in declaration order (for linters, documentation and tests).
inline constexpr std::array<Ease, EASE_COUNT> ALL_EASES = {
    Ease::Linear,    Ease::InSine,     Ease::OutSine,    Ease::InOutSine,    Ease::InQuad,     Ease::OutQuad,
    Ease::InOutQuad, Ease::InCubic,    Ease::OutCubic,   Ease::InOutCubic,   Ease::InQuart,    Ease::OutQuart,
    Ease::InOutQuart, Ease::InQuint,   Ease::OutQuint,   Ease::InOutQuint,   Ease::InExpo,     Ease::OutExpo,
    Ease::InOutExpo, Ease::InCirc,     Ease::OutCirc,    Ease::InOutCirc,    Ease::InBack,     Ease::OutBack,
    Ease::InOutBack, Ease::InElastic,  Ease::OutElastic, Ease::InOutElastic, Ease::InBounce,   Ease::OutBounce,
    Ease::InOutBounce,
};

// Progress of `ease` at normalised time t. t is clamped to [0, 1] (NaN counts as 0). A value outside the
// enumeration evaluates as Linear.
float Evaluate(Ease ease, float t);

// The curve's name as scene files store it; "Unknown" for a value outside the enumeration.
const char* EaseName(Ease ease);

// The curve of that exact name, or nothing.
std::optional<Ease> ParseEase(std::string_view name);

}  // namespace zr
