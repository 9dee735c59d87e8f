#pragma once
// Reading picture files into SDL surfaces. SVG pictures are drawn by librsvg, with gradients, opacity, text and
// clipping as the file describes them, at the size the file declares (its width and height, else its view box;
// a game gives the size the picture is shown at on the reference screen) times a scale, so the renderer can draw
// them again at the size they take on the actual screen. Every other picture (PNG, JPEG, ...) is read by
// SDL2_image at its own size.
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>

struct SDL_Surface;

namespace zr {

// Whether the file name ends in ".svg" (any letter case).
bool IsSvgFile(const std::string& file);

// Largest side, in pixels, an SVG picture is drawn at; a larger declared size is refused, a larger scaled one
// is drawn at this size.
constexpr int MAX_SVG_SIDE = 8192;

// The picture as a new 32-bit RGBA surface (straight alpha) that the caller frees, or null with *error set.
// `svgScale` (above 0) multiplies an SVG picture's declared size; other pictures ignore it. With `opaque`, also
// says whether every pixel of the picture has full alpha. The opacity of simple SVG shapes is folded into their
// paint before drawing (SvgOpacity.h).
// `svgWidth` and `svgHeight` (both above 0) draw an SVG picture at exactly that many pixels instead, its
// declared size stretched to them.
SDL_Surface* LoadPictureSurface(const std::string& file, std::string* error, double svgScale = 1.0,
                                bool* opaque = nullptr, int svgWidth = 0, int svgHeight = 0);

// The size in pixels an SVG file is drawn at at scale 1 (what LoadPictureSurface makes of it), read without
// drawing it; false when the file cannot be read or declares no usable size.
bool SvgPixelSize(const std::string& file, int* width, int* height);

// The scale an SVG picture of `width` x `height` pixels (its size at scale 1) is drawn at to be shown
// `shownWidth` x `shownHeight` pixels large: the smallest step of a square-root-of-two ladder (1/4, 0.35, 1/2,
// 0.71, 1, 1.41, 2, 2.83, 4) that covers the larger of the two ratios, so a picture is drawn again only when
// its size on screen changes by a step, and never more than 4 times its declared size.
double SvgScaleFor(int width, int height, float shownWidth, float shownHeight);

// An SVG picture drawn into memory of its own, with no call into the window library (so it can be drawn while
// that is still being loaded): straight RGBA rows of `width * 4` bytes, the first row on top.
struct PictureFree {
  bool owned = true;  // false: memory the caller gave (DrawSvgPicture's `into`)
  void operator()(uint8_t* p) const {
    if (owned) std::free(p);
  }
};
struct PicturePixels {
  using Free = PictureFree;
  std::unique_ptr<uint8_t[], Free> pixels;
  int width = 0, height = 0;
  bool opaque = false;                       // every pixel has full alpha
  int declaredWidth = 0, declaredHeight = 0;  // the picture's size at scale 1 (as SvgPixelSize says)
  double scale = 1.0;                         // the scale it was drawn at (0 when drawn at a given size)
};

// Draws an SVG file as LoadPictureSurface does, at `scale`; a scale of 0 or less is found from the size the
// picture is shown at (SvgScaleFor of its size at scale 1, read from the same parse). False with *error set.
// `started` (if set) is called once the threads the picture is drawn with have all been made (no thread can be
// made while the dynamic loader loads a library, so a caller may hold a library's loading back until then).
// With `atShownSize`, the picture is drawn at exactly the size it is shown at (its shown width and height cut to
// whole pixels, as the software renderer places it), whatever the scale says; with `into` too, it is drawn into
// that memory (rows of its width * 4 bytes, as many as its height; uninitialised is fine), which `out` then uses
// without owning it.
bool DrawSvgPicture(const std::string& file, double scale, float shownWidth, float shownHeight, PicturePixels* out,
                    std::string* error, const std::function<void()>& started = {}, bool atShownSize = false,
                    uint8_t* into = nullptr);

// The whole pixels a picture shown `shown` pixels large takes (as the software renderer cuts it), at least 1
// and at most MAX_SVG_SIDE.
int ShownPixels(float shown);

}  // namespace zr
