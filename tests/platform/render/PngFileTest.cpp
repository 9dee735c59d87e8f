// Writing PNG files: the rows are compressed in parts taken in turn by several threads; read back, every byte is the one
// written, whatever the size and row pitch. A file that cannot be written leaves nothing behind.
#include "platform/render/PngFile.h"

#include <SDL.h>
#include <SDL_image.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "support/TempDir.h"

namespace zr {
namespace {

TEST(PngFile, WhatIsReadBackIsWhatWasWritten) {
  test::TempDir dir;
  struct Case {
    int width, height, pitchExtra;
  };
  // One pixel; fewer rows than a part wants; rows that do not split evenly into parts; a screen-like picture
  // with padded rows.
  const Case cases[] = {{1, 1, 0}, {3, 17, 0}, {100, 129, 12}, {37, 300, 4}, {540, 960, 64}};
  for (const Case& c : cases) {
    const int pitch = c.width * 4 + c.pitchExtra;
    std::vector<uint8_t> pixels(static_cast<size_t>(pitch) * c.height, 0xEE);
    uint32_t seed = 12345;
    for (int y = 0; y < c.height; ++y)
      for (int x = 0; x < c.width * 4; ++x) {
        // Flat runs with noise in them, as a screen has.
        seed = seed * 1103515245u + 12345u;
        pixels[static_cast<size_t>(y) * pitch + x] = (seed >> 16) % 7 == 0 ? static_cast<uint8_t>(seed >> 8) : x % 4 * 60 + y % 3;
      }
    const std::string file = dir / ("pic" + std::to_string(c.width) + "x" + std::to_string(c.height) + ".png");
    auto written = WritePngRgba(file, pixels.data(), c.width, c.height, pitch);
    ASSERT_TRUE(written) << written.ErrorMessage();
    EXPECT_FALSE(std::filesystem::exists(file + ".part"));
    SDL_Surface* loaded = IMG_Load(file.c_str());
    ASSERT_NE(loaded, nullptr) << c.width << "x" << c.height << ": " << IMG_GetError();
    SDL_Surface* rgba = SDL_ConvertSurfaceFormat(loaded, SDL_PIXELFORMAT_RGBA32, 0);
    SDL_FreeSurface(loaded);
    ASSERT_NE(rgba, nullptr);
    EXPECT_EQ(rgba->w, c.width);
    EXPECT_EQ(rgba->h, c.height);
    int wrong = 0;
    for (int y = 0; y < c.height; ++y)
      for (int x = 0; x < c.width * 4; ++x)
        wrong += static_cast<const uint8_t*>(rgba->pixels)[y * rgba->pitch + x] != pixels[static_cast<size_t>(y) * pitch + x];
    EXPECT_EQ(wrong, 0) << c.width << "x" << c.height;
    SDL_FreeSurface(rgba);
  }
}

TEST(PngFile, AFileThatCannotBeWrittenNamesItselfAndLeavesNothing) {
  test::TempDir dir;
  std::vector<uint8_t> pixels(16 * 16 * 4, 200);
  const std::string file = dir / "no-such-folder/pic.png";
  auto written = WritePngRgba(file, pixels.data(), 16, 16, 16 * 4);
  ASSERT_FALSE(written);
  EXPECT_NE(written.ErrorMessage().find(file), std::string::npos) << written.ErrorMessage();
  EXPECT_FALSE(std::filesystem::exists(dir / "no-such-folder"));
  EXPECT_FALSE(WritePngRgba(dir / "empty.png", pixels.data(), 0, 16, 64));
}

}  // namespace
}  // namespace zr
