#pragma once
// Helpers for the drawing tests: a temporary folder, pictures written on the fly and colour comparisons.
#include "support/TempDir.h"
#include <SDL.h>
#include <SDL_image.h>
#include <gtest/gtest.h>
#include <stdlib.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "platform/core/Math.h"

namespace zr::render_test {

using TempDir = zr::test::TempDir;

// Writes a w x h PNG of one colour.
inline void WriteSolidPng(const std::string& path, int w, int h, Uint8 r, Uint8 g, Uint8 b, Uint8 a = 255) {
  SDL_Surface* s = SDL_CreateRGBSurfaceWithFormat(0, w, h, 32, SDL_PIXELFORMAT_RGBA32);
  ASSERT_NE(s, nullptr);
  SDL_FillRect(s, nullptr, SDL_MapRGBA(s->format, r, g, b, a));
  ASSERT_EQ(IMG_SavePNG(s, path.c_str()), 0) << IMG_GetError();
  SDL_FreeSurface(s);
}

inline void WriteText(const std::string& path, const std::string& text) {
  std::ofstream out(path, std::ios::binary);
  out << text;
}

inline std::string ReadText(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// Colours equal within a tolerance (in 0..1 units) on every channel but alpha.
inline ::testing::AssertionResult NearColor(const Color& actual, const Color& expected, float tolerance = 3.0f / 255) {
  if (std::fabs(actual.r - expected.r) <= tolerance && std::fabs(actual.g - expected.g) <= tolerance &&
      std::fabs(actual.b - expected.b) <= tolerance)
    return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << "colour (" << actual.r << ", " << actual.g << ", " << actual.b
                                       << ") expected (" << expected.r << ", " << expected.g << ", " << expected.b
                                       << ") within " << tolerance;
}

// Reads a pixel of a PNG file, x from the left and y from the bottom.
inline Color PngPixel(SDL_Surface* s, int x, int yUp) {
  int row = s->h - 1 - yUp;
  Uint32 v = 0;
  const Uint8* p = static_cast<const Uint8*>(s->pixels) + row * s->pitch + x * s->format->BytesPerPixel;
  std::memcpy(&v, p, s->format->BytesPerPixel);
  Uint8 r, g, b, a;
  SDL_GetRGBA(v, s->format, &r, &g, &b, &a);
  return Color{r / 255.0f, g / 255.0f, b / 255.0f, a / 255.0f};
}

}  // namespace zr::render_test
