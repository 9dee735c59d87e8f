// Reading picture files: SVG drawn by librsvg at its declared size, other formats through SDL2_image.
#include "platform/render/PictureFile.h"

#include <SDL.h>
#include <SDL_image.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>

#include "support/TempDir.h"

namespace zr {
namespace {

using test::TempDir;

struct SurfaceFree {
  void operator()(SDL_Surface* s) const { SDL_FreeSurface(s); }
};
using SurfacePtr = std::unique_ptr<SDL_Surface, SurfaceFree>;

struct Rgba {
  int r, g, b, a;
};

Rgba PixelAt(const SDL_Surface* s, int x, int y) {
  const auto* p = static_cast<const uint8_t*>(s->pixels) + static_cast<size_t>(y) * s->pitch + x * 4;
  return {p[0], p[1], p[2], p[3]};
}

SurfacePtr Load(const std::string& file, std::string* error) { return SurfacePtr(LoadPictureSurface(file, error)); }

TEST(PictureFile, SvgIsDrawnAtItsDeclaredSizeWithGradientsAndStraightAlpha) {
  TempDir dir;
  // A red-to-blue gradient on the top half, white at half opacity on the bottom half.
  const std::string file = dir / dir.Write("pic.svg", R"svg(<svg xmlns="http://www.w3.org/2000/svg" width="40" height="20">
  <defs><linearGradient id="g" x1="0" y1="0" x2="1" y2="0">
    <stop offset="0" stop-color="#ff0000"/><stop offset="1" stop-color="#0000ff"/></linearGradient></defs>
  <rect x="0" y="0" width="40" height="10" fill="url(#g)"/>
  <rect x="0" y="10" width="40" height="10" fill="#ffffff" opacity="0.5"/>
</svg>)svg");
  std::string error;
  SurfacePtr s = Load(file, &error);
  ASSERT_TRUE(s) << error;
  EXPECT_EQ(s->w, 40);
  EXPECT_EQ(s->h, 20);
  EXPECT_EQ(s->format->format, static_cast<Uint32>(SDL_PIXELFORMAT_RGBA32));

  Rgba left = PixelAt(s.get(), 0, 5), right = PixelAt(s.get(), 39, 5), middle = PixelAt(s.get(), 20, 5);
  EXPECT_GT(left.r, 240);
  EXPECT_LT(left.b, 15);
  EXPECT_GT(right.b, 240);
  EXPECT_LT(right.r, 15);
  EXPECT_GT(middle.r, 100);
  EXPECT_GT(middle.b, 100);
  EXPECT_EQ(left.a, 255);

  // Half-covered white keeps its colour: the premultiplied canvas is divided back by its alpha.
  Rgba half = PixelAt(s.get(), 20, 15);
  EXPECT_NEAR(half.a, 128, 2);
  EXPECT_GE(half.r, 253);
  EXPECT_GE(half.g, 253);
  EXPECT_GE(half.b, 253);
}

TEST(PictureFile, SvgWithOnlyAViewBoxTakesItsSizeFromTheBox) {
  TempDir dir;
  const std::string file = dir / dir.Write("box.SVG", R"svg(<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 30 12">
  <rect width="30" height="12" fill="#00ff00"/></svg>)svg");
  std::string error;
  SurfacePtr s = Load(file, &error);
  ASSERT_TRUE(s) << error;
  EXPECT_EQ(s->w, 30);
  EXPECT_EQ(s->h, 12);
  EXPECT_GT(PixelAt(s.get(), 15, 6).g, 240);
}

TEST(PictureFile, UnreadablePicturesAreRefusedWithAReason) {
  TempDir dir;
  struct Case {
    const char* name;
    const char* text;  // null: the file is not written
  } cases[] = {
      {"missing.svg", nullptr},
      {"broken.svg", "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"10\" height=\"10\"><rect"},
      {"notsvg.svg", "just some words"},
      {"nosize.svg", "<svg xmlns=\"http://www.w3.org/2000/svg\"><rect width=\"5\" height=\"5\"/></svg>"},
      {"huge.svg", "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"100000\" height=\"10\"/>"},
      {"missing.png", nullptr},
      {"garbage.png", "not a png at all"},
      {"", nullptr},
  };
  for (const Case& c : cases) {
    std::string file = *c.name ? dir / c.name : std::string();
    if (c.text) dir.Write(c.name, c.text);
    std::string error;
    SurfacePtr s = Load(file, &error);
    EXPECT_FALSE(s) << c.name;
    EXPECT_FALSE(error.empty()) << c.name;
  }
}

TEST(PictureFile, OtherFormatsAreReadAsRgba) {
  TempDir dir;
  SurfacePtr src(SDL_CreateRGBSurfaceWithFormat(0, 3, 2, 24, SDL_PIXELFORMAT_RGB24));
  ASSERT_TRUE(src);
  SDL_FillRect(src.get(), nullptr, SDL_MapRGB(src->format, 10, 200, 30));
  const std::string file = dir / "pic.png";
  ASSERT_EQ(IMG_SavePNG(src.get(), file.c_str()), 0) << IMG_GetError();
  std::string error;
  SurfacePtr s = Load(file, &error);
  ASSERT_TRUE(s) << error;
  EXPECT_EQ(s->format->format, static_cast<Uint32>(SDL_PIXELFORMAT_RGBA32));
  Rgba p = PixelAt(s.get(), 2, 1);
  EXPECT_EQ(p.r, 10);
  EXPECT_EQ(p.g, 200);
  EXPECT_EQ(p.b, 30);
  EXPECT_EQ(p.a, 255);
}

// A large picture is drawn in bands on several threads. A shape across the edges of the bands, a gradient over
// the whole height and a translucent strip come out as the picture drawn whole (a document that mentions
// filters is drawn whole), give or take a step of rounding.
TEST(PictureFile, ALargeSvgDrawnInBandsIsThePictureDrawnWhole) {
  TempDir dir;
  const std::string body = R"svg(<svg xmlns="http://www.w3.org/2000/svg" width="600" height="900">
  <defs><linearGradient id="g" x1="0" y1="0" x2="0" y2="1">
    <stop offset="0" stop-color="#102030"/><stop offset="1" stop-color="#d0a070"/></linearGradient></defs>
  <rect width="600" height="900" fill="url(#g)"/>
  <circle cx="300" cy="225" r="150" fill="#ffffff"/>
  <rect x="50" y="0" width="40" height="900" fill="#000000" opacity="0.5"/>)svg";
  const std::string banded = dir / dir.Write("banded.svg", body + "</svg>");
  const std::string whole = dir / dir.Write("whole.svg", body + "<!-- no filter here --></svg>");
  std::string error;
  SurfacePtr a = Load(banded, &error), b = Load(whole, &error);
  ASSERT_TRUE(a && b) << error;
  ASSERT_EQ(a->w, 600);
  ASSERT_EQ(a->h, 900);
  int worst = 0;
  for (int y = 0; y < 900; ++y)
    for (int x = 0; x < 600; ++x) {
      const Rgba p = PixelAt(a.get(), x, y), q = PixelAt(b.get(), x, y);
      worst = std::max({worst, std::abs(p.r - q.r), std::abs(p.g - q.g), std::abs(p.b - q.b), std::abs(p.a - q.a)});
    }
  EXPECT_LE(worst, 1);
  // The circle's top and bottom edges lie on both sides of the first band's edge (225 rows down).
  EXPECT_EQ(PixelAt(a.get(), 300, 80).r, 255);
  EXPECT_EQ(PixelAt(a.get(), 300, 370).r, 255);
  EXPECT_LT(PixelAt(a.get(), 300, 70).r, 200);
}

}  // namespace
}  // namespace zr
