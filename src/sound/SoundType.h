#pragma once
// The four volume groups of the audio mixer.
#include <span>

#include "platform/scene/FieldCodec.h"

namespace zr {

enum class SoundType { Master = 0, Bgm = 1, Se = 2, Voice = 3 };

inline std::span<const EnumName<SoundType>> DescribeEnum(SoundType) {
  static const EnumName<SoundType> names[] = {
      {SoundType::Master, "Master"}, {SoundType::Bgm, "Bgm"}, {SoundType::Se, "Se"}, {SoundType::Voice, "Voice"}};
  return names;
}

}  // namespace zr
