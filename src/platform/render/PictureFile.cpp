#include "platform/render/PictureFile.h"

#include "platform/render/ThirdPartyCaches.h"

#include <SDL.h>
#include <SDL_image.h>
#include <cairo.h>
#include <librsvg/rsvg.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdint>

namespace zr {

namespace {

SDL_Surface* LoadSvg(const std::string& file, std::string* error, double scale) {
  GError* gerror = nullptr;
  NoteThirdPartyCaches();
  RsvgHandle* handle = rsvg_handle_new_from_file(file.c_str(), &gerror);
  if (!handle) {
    *error = gerror && gerror->message ? gerror->message : "not a readable SVG file";
    if (gerror) g_error_free(gerror);
    return nullptr;
  }
  double w = 0, h = 0;
  if (!rsvg_handle_get_intrinsic_size_in_pixels(handle, &w, &h)) {
    // No width and height in absolute units: the view box gives the size.
    gboolean hasWidth = false, hasHeight = false, hasViewBox = false;
    RsvgLength lw, lh;
    RsvgRectangle box;
    rsvg_handle_get_intrinsic_dimensions(handle, &hasWidth, &lw, &hasHeight, &lh, &hasViewBox, &box);
    if (hasViewBox) {
      w = box.width;
      h = box.height;
    }
  }
  if (!(w >= 1 && h >= 1 && w <= MAX_SVG_SIDE && h <= MAX_SVG_SIDE)) {
    *error = "the SVG picture declares no usable size (width and height of 1 to 8192 pixels)";
    g_object_unref(handle);
    return nullptr;
  }
  if (!(scale > 0)) scale = 1;
  scale = std::min(scale, MAX_SVG_SIDE / std::max(w, h));
  const int width = std::max(1, static_cast<int>(std::ceil(w * scale - 1e-6)));
  const int height = std::max(1, static_cast<int>(std::ceil(h * scale - 1e-6)));
  cairo_surface_t* canvas = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height);
  if (cairo_surface_status(canvas) != CAIRO_STATUS_SUCCESS) {
    *error = "no memory to draw the SVG picture";
    cairo_surface_destroy(canvas);
    g_object_unref(handle);
    return nullptr;
  }
  cairo_t* cr = cairo_create(canvas);
  cairo_scale(cr, width / w, height / h);
  RsvgRectangle viewport{0, 0, w, h};
  bool drawn = rsvg_handle_render_document(handle, cr, &viewport, &gerror);
  cairo_destroy(cr);
  g_object_unref(handle);
  if (!drawn) {
    *error = gerror && gerror->message ? gerror->message : "the SVG picture could not be drawn";
    if (gerror) g_error_free(gerror);
    cairo_surface_destroy(canvas);
    return nullptr;
  }
  cairo_surface_flush(canvas);
  SDL_Surface* out = SDL_CreateRGBSurfaceWithFormat(0, width, height, 32, SDL_PIXELFORMAT_RGBA32);
  if (!out) {
    *error = SDL_GetError();
    cairo_surface_destroy(canvas);
    return nullptr;
  }
  // Cairo keeps premultiplied ARGB in native 32-bit words; the surface wants straight RGBA bytes.
  const int stride = cairo_image_surface_get_stride(canvas);
  const unsigned char* data = cairo_image_surface_get_data(canvas);
  for (int y = 0; y < height; ++y) {
    const auto* src = reinterpret_cast<const uint32_t*>(data + static_cast<size_t>(y) * stride);
    auto* dst = static_cast<uint8_t*>(out->pixels) + static_cast<size_t>(y) * out->pitch;
    for (int x = 0; x < width; ++x) {
      uint32_t p = src[x];
      uint32_t a = p >> 24, r = (p >> 16) & 255, g = (p >> 8) & 255, b = p & 255;
      if (a != 0 && a != 255) {
        r = std::min<uint32_t>(255, (r * 255 + a / 2) / a);
        g = std::min<uint32_t>(255, (g * 255 + a / 2) / a);
        b = std::min<uint32_t>(255, (b * 255 + a / 2) / a);
      }
      dst[x * 4 + 0] = static_cast<uint8_t>(r);
      dst[x * 4 + 1] = static_cast<uint8_t>(g);
      dst[x * 4 + 2] = static_cast<uint8_t>(b);
      dst[x * 4 + 3] = static_cast<uint8_t>(a);
    }
  }
  cairo_surface_destroy(canvas);
  return out;
}

}  // namespace

bool IsSvgFile(const std::string& file) {
  if (file.size() < 4) return false;
  std::string ext = file.substr(file.size() - 4);
  std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return ext == ".svg";
}

double SvgScaleFor(int width, int height, float shownWidth, float shownHeight) {
  if (width <= 0 || height <= 0 || !(shownWidth > 0) || !(shownHeight > 0)) return 1;
  const double needed = std::max(shownWidth / static_cast<double>(width), shownHeight / static_cast<double>(height));
  // Half steps of powers of two, from 2^-2 to 2^2; a hair of slack keeps an exact fit on its own step.
  const int step = std::clamp(static_cast<int>(std::ceil(2 * std::log2(needed) - 1e-6)), -4, 4);
  return std::pow(2.0, step / 2.0);
}

SDL_Surface* LoadPictureSurface(const std::string& file, std::string* error, double svgScale) {
  if (file.empty()) {
    *error = "no file";
    return nullptr;
  }
  if (IsSvgFile(file)) return LoadSvg(file, error, svgScale);
  SDL_Surface* loaded = IMG_Load(file.c_str());
  if (!loaded) {
    *error = IMG_GetError();
    return nullptr;
  }
  SDL_Surface* rgba = SDL_ConvertSurfaceFormat(loaded, SDL_PIXELFORMAT_RGBA32, 0);
  SDL_FreeSurface(loaded);
  if (!rgba) *error = SDL_GetError();
  return rgba;
}

}  // namespace zr
