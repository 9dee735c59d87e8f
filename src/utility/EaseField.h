#pragma once
// Easing curves as scene fields: stored by the curve's name ("Linear", "OutQuad", ...).
#include <array>
#include <span>

#include "platform/scene/FieldCodec.h"
#include "platform/tween/Ease.h"

namespace zr {

inline std::span<const EnumName<Ease>> DescribeEnum(Ease) {
  static const std::array<EnumName<Ease>, EASE_COUNT> names = [] {
    std::array<EnumName<Ease>, EASE_COUNT> out{};
    for (size_t i = 0; i < EASE_COUNT; ++i) out[i] = {ALL_EASES[i], EaseName(ALL_EASES[i])};
    return out;
  }();
  return names;
}

}  // namespace zr
