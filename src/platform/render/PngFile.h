#pragma once
// Writing pictures as PNG files. Screenshots favour speed over size: fast deflate and one cheap row
// filter, which for flat UI pictures costs little in size.
#include <cstdint>
#include <string>

#include "platform/core/Result.h"

namespace zr {

// Writes 8-bit RGBA rows (top row first, `pitch` bytes apart) to `path`. The file is written to a
// temporary name beside it and renamed into place, so a failed write never leaves half a picture.
Result<void> WritePngRgba(const std::string& path, const uint8_t* pixels, int width, int height, int pitch);

}  // namespace zr
