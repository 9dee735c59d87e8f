#pragma once
#include <span>

#include "platform/scene/FieldCodec.h"

namespace zr {

// Which way a strip of views slides.
enum class MoveDirection { Right = 0, Left = 1 };

inline std::span<const EnumName<MoveDirection>> DescribeEnum(MoveDirection) {
  static const EnumName<MoveDirection> names[] = {{MoveDirection::Right, "Right"}, {MoveDirection::Left, "Left"}};
  return names;
}

}  // namespace zr
