#pragma once
// What the sample's title scene (content/sample/scenes/title.json) shows at a few screen points
// (1080 x 1920, origin bottom-left).
#include <SDL.h>
#include <SDL_image.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>

#include "platform/core/Math.h"
#include "platform/render/SdlRenderer.h"

namespace zr::window_test {

constexpr int SAMPLE_W = 1080, SAMPLE_H = 1920;

struct Probe {
  const char* what;
  Vec2 at;     // screen pixel of the game
  Color color;
};

constexpr Color Hex(unsigned rgb) {
  return Color{((rgb >> 16) & 255) / 255.0f, ((rgb >> 8) & 255) / 255.0f, (rgb & 255) / 255.0f, 1};
}
constexpr Color Over(Color top, Color under) {
  return Color{top.r * top.a + under.r * (1 - top.a), top.g * top.a + under.g * (1 - top.a),
               top.b * top.a + under.b * (1 - top.a), 1};
}

// The door of the background picture (an SVG): its upper panel and its frame; the floor light (a white-ish
// image at half alpha over the picture's floor); the menu button.
inline const Probe SAMPLE_PROBES[] = {
    {"picture: door panel", {420, 1250}, Hex(0x6b4a35)},
    {"picture: door frame", {365, 920}, Hex(0x5a3d2b)},
    {"overlay at half alpha", {180, 120}, Over({1, 0.9f, 0.6f, 0.5f}, Hex(0x1b1410))},
    {"menu button", {300, 200}, {0.85f, 0.65f, 0.3f, 1}},
};
// After a click on the menu button: the panel covers the door and the button shows "Close".
inline const Probe CLICKED_PROBES[] = {
    {"panel over the door", {420, 1250}, Over({0.08f, 0.08f, 0.1f, 0.9f}, Hex(0x6b4a35))},
    {"close button", {300, 200}, {0.55f, 0.6f, 0.65f, 1}},
};
// Where the menu button is.
inline const Vec2 MENU_BUTTON{540, 260};
// The greeting of the Utilities screen (its text in the device's language).
inline const Rect GREETING_AREA{60, 1600, 960, 160};
// The title's rectangle ("ZuraviRozorov" in near-white).
inline const Rect TITLE_AREA{60, 1520, 960, 200};

// A PNG read into memory with pixels looked up in game screen coordinates through the letterbox fit.
class Picture {
 public:
  explicit Picture(const std::string& file) {
    SDL_Surface* s = IMG_Load(file.c_str());
    if (!s) {
      ADD_FAILURE() << file << ": " << IMG_GetError();
      return;
    }
    _s = SDL_ConvertSurfaceFormat(s, SDL_PIXELFORMAT_RGBA32, 0);
    SDL_FreeSurface(s);
    _fit = Viewport::Fit(SAMPLE_W, SAMPLE_H, _s->w, _s->h);
  }
  ~Picture() {
    if (_s) SDL_FreeSurface(_s);
  }
  Picture(const Picture&) = delete;
  Picture& operator=(const Picture&) = delete;
  bool Ok() const { return _s != nullptr; }
  int Width() const { return _s ? _s->w : 0; }
  int Height() const { return _s ? _s->h : 0; }
  // The output pixel (x from the left, y from the top).
  Color Raw(int x, int y) const {
    if (!_s || x < 0 || y < 0 || x >= _s->w || y >= _s->h) return Color::Black();
    const Uint8* p = static_cast<const Uint8*>(_s->pixels) + y * _s->pitch + x * 4;
    return Color{p[0] / 255.0f, p[1] / 255.0f, p[2] / 255.0f, p[3] / 255.0f};
  }
  // The pixel that shows a game screen point.
  Color At(Vec2 screen) const {
    float x = _fit.offsetX + screen.x * _fit.scale, y = _fit.offsetY + (SAMPLE_H - screen.y) * _fit.scale;
    return Raw(static_cast<int>(x), static_cast<int>(y));
  }
  // Output pixels inside a screen rectangle brighter than `level` on every channel (text ink).
  int BrightIn(Rect r, float level = 0.6f) const {
    int n = 0;
    for (float y = r.y; y < r.y + r.height; y += 1 / _fit.scale)
      for (float x = r.x; x < r.x + r.width; x += 1 / _fit.scale) {
        Color c = At({x, y});
        if (c.r > level && c.g > level && c.b > level) ++n;
      }
    return n;
  }
  const Viewport& Fit() const { return _fit; }

 private:
  SDL_Surface* _s = nullptr;
  Viewport _fit;
};

inline ::testing::AssertionResult Near(const Color& a, const Color& e, float tol = 6.0f / 255) {
  if (std::fabs(a.r - e.r) <= tol && std::fabs(a.g - e.g) <= tol && std::fabs(a.b - e.b) <= tol)
    return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << "(" << a.r << ", " << a.g << ", " << a.b << ") expected (" << e.r << ", "
                                       << e.g << ", " << e.b << ")";
}

// Output pixels of a screen rectangle that differ between two pictures by more than a little on some channel.
inline int PixelsThatDiffer(const Picture& a, const Picture& b, Rect r) {
  int n = 0;
  for (float y = r.y; y < r.y + r.height; y += 1 / a.Fit().scale)
    for (float x = r.x; x < r.x + r.width; x += 1 / a.Fit().scale)
      if (!Near(a.At({x, y}), b.At({x, y}), 40.0f / 255)) ++n;
  return n;
}

}  // namespace zr::window_test
