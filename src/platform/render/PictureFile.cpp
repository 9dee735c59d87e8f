#include "platform/render/PictureFile.h"

#include "platform/render/SvgOpacity.h"
#include "platform/render/ThirdPartyCaches.h"

#include <SDL.h>
#include <SDL_image.h>
#include <cairo.h>
#include <librsvg/rsvg.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <cstdint>
#include <fstream>
#include <functional>
#include <iterator>
#include <filesystem>
#include <thread>
#include <vector>

namespace zr {

namespace {

// Pictures of at least this many pixels are drawn in bands on several threads at once.
constexpr long long BANDED_PIXELS = 512 * 512;
// The number of bands, fixed so that a picture comes out the same on every machine (the bands run on as many
// threads as the machine has, up to one each). Cairo places a gradient relative to the area it fills, so a
// picture drawn in bands may differ from one drawn whole by a step of 255 in a colour channel.
constexpr int BANDS = 8;
// The fewest rows a band has.
constexpr int BAND_ROWS = 64;

// Whether the SVG file uses filter effects: a filter (a blur, a drop shadow) reads pixels around the ones it
// makes, so such a picture is drawn whole and not in bands. Unreadable files count as filtered (drawn whole).
bool UsesFilters(const std::string& file) {
  std::ifstream in(file, std::ios::binary);
  if (!in) return true;
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  return text.find("filter") != std::string::npos;
}

// Cairo keeps premultiplied ARGB in native 32-bit words; the surface wants straight RGBA bytes. Converts rows
// [y0, y1) of `src` into `dst` (which may be the same memory: each pixel is read before it is written) and
// says whether every pixel converted is opaque.
bool ToStraightRgba(const unsigned char* src, int stride, uint8_t* dst, int pitch, int width, int y0, int y1) {
  bool opaque = true;
  for (int y = y0; y < y1; ++y) {
    const auto* from = reinterpret_cast<const uint32_t*>(src + static_cast<size_t>(y) * stride);
    uint8_t* to = dst + static_cast<size_t>(y) * pitch;
    for (int x = 0; x < width; ++x) {
      uint32_t p = from[x];
      uint32_t a = p >> 24, r = (p >> 16) & 255, g = (p >> 8) & 255, b = p & 255;
      if (a != 0 && a != 255) {
        r = std::min<uint32_t>(255, (r * 255 + a / 2) / a);
        g = std::min<uint32_t>(255, (g * 255 + a / 2) / a);
        b = std::min<uint32_t>(255, (b * 255 + a / 2) / a);
      }
      opaque = opaque && a == 255;
      to[x * 4 + 0] = static_cast<uint8_t>(r);
      to[x * 4 + 1] = static_cast<uint8_t>(g);
      to[x * 4 + 2] = static_cast<uint8_t>(b);
      to[x * 4 + 3] = static_cast<uint8_t>(a);
    }
  }
  return opaque;
}

// A handle on the SVG file. A document whose shapes' opacity can be folded into their paint (SvgOpacity.h)
// is read from the folded text, with the file as the base of the references in it; any other, or one whose
// folded text does not read, from the file as it is (so errors name what is wrong with the file).
RsvgHandle* OpenSvg(const std::string& file, GError** error) {
  std::ifstream in(file, std::ios::binary);
  std::string text;
  if (in) text.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  if (in && FoldShapeOpacity(&text)) {
    std::error_code ec;
    const std::string absolute = std::filesystem::absolute(file, ec).string();
    gchar* uri = ec ? nullptr : g_filename_to_uri(absolute.c_str(), nullptr, nullptr);
    if (uri) {
      RsvgHandle* handle = rsvg_handle_new_with_flags(RSVG_HANDLE_FLAGS_NONE);
      rsvg_handle_set_base_uri(handle, uri);
      g_free(uri);
      G_GNUC_BEGIN_IGNORE_DEPRECATIONS
      const bool read = rsvg_handle_write(handle, reinterpret_cast<const guchar*>(text.data()), text.size(), nullptr) &&
                        rsvg_handle_close(handle, nullptr);
      G_GNUC_END_IGNORE_DEPRECATIONS
      if (read) return handle;
      g_object_unref(handle);
    }
  }
  return rsvg_handle_new_from_file(file.c_str(), error);
}

// Draws rows [y0, y1) of the document, `width` x `height` pixels in all, into `pixels` (ARGB32 rows of
// `stride` bytes, the picture's first row first). Each band gets a surface of its own over its rows, shifted
// by whole pixels, so a band's shapes fall on the pixels they take in the whole picture.
bool DrawSvgBand(RsvgHandle* handle, double w, double h, int width, int height, unsigned char* pixels, int stride,
                 int y0, int y1, std::string* error) {
  cairo_surface_t* band = cairo_image_surface_create_for_data(pixels + static_cast<size_t>(y0) * stride,
                                                              CAIRO_FORMAT_ARGB32, width, y1 - y0, stride);
  if (cairo_surface_status(band) != CAIRO_STATUS_SUCCESS) {
    *error = "no memory to draw the SVG picture";
    cairo_surface_destroy(band);
    return false;
  }
  cairo_t* cr = cairo_create(band);
  cairo_translate(cr, 0, -y0);
  cairo_scale(cr, width / w, height / h);
  RsvgRectangle viewport{0, 0, w, h};
  GError* gerror = nullptr;
  bool drawn = rsvg_handle_render_document(handle, cr, &viewport, &gerror);
  cairo_destroy(cr);
  cairo_surface_flush(band);
  cairo_surface_destroy(band);
  if (!drawn) {
    *error = gerror && gerror->message ? gerror->message : "the SVG picture could not be drawn";
    if (gerror) g_error_free(gerror);
  }
  return drawn;
}

// The size the document declares in pixels: its width and height, else its view box. False when that is not
// 1 to MAX_SVG_SIDE pixels on each side.
bool DeclaredSize(RsvgHandle* handle, double* width, double* height) {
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
  *width = w;
  *height = h;
  return w >= 1 && h >= 1 && w <= MAX_SVG_SIDE && h <= MAX_SVG_SIDE;
}

// Draws the opened document, declared w x h, at width x height pixels into `pixels` (rows of `stride` bytes,
// ARGB32's stride; zeroed, or zeroed here band by band with `zero`) and converts them to straight RGBA. Takes
// over the handle.
bool DrawDocument(RsvgHandle* handle, const std::string& file, double w, double h, int width, int height,
                  unsigned char* pixels, int stride, bool zero, bool* opaque, std::string* error,
                  const std::function<void()>& started = {}) {
  // A large picture is drawn in bands on worker threads, each with a handle of its own (a handle is used by
  // one thread at a time); the calling thread draws the first bands with the handle it has.
  int bands = 1;
  if (static_cast<long long>(width) * height >= BANDED_PIXELS && !UsesFilters(file))
    bands = std::clamp(height / BAND_ROWS, 1, BANDS);
  const int threads = std::clamp(static_cast<int>(std::thread::hardware_concurrency()), 1, bands);
  std::vector<std::string> errors(static_cast<size_t>(bands));
  std::vector<char> ok(static_cast<size_t>(bands), 0), opaqueBands(static_cast<size_t>(bands), 0);
  auto drawBands = [&](RsvgHandle* own, int first) {
    for (int i = first; i < bands; i += threads) {
      const int y0 = static_cast<int>(static_cast<long long>(height) * i / bands);
      const int y1 = static_cast<int>(static_cast<long long>(height) * (i + 1) / bands);
      if (zero) std::memset(pixels + static_cast<size_t>(y0) * stride, 0, static_cast<size_t>(y1 - y0) * stride);
      ok[i] = DrawSvgBand(own, w, h, width, height, pixels, stride, y0, y1, &errors[i]);
      if (ok[i]) opaqueBands[i] = ToStraightRgba(pixels, stride, pixels, stride, width, y0, y1);
    }
  };
  std::vector<std::thread> workers;
  for (int t = 1; t < threads; ++t)
    workers.emplace_back([&, t] {
      GError* werror = nullptr;
      RsvgHandle* own = OpenSvg(file, &werror);
      if (!own) {
        for (int i = t; i < bands; i += threads)
          errors[i] = werror && werror->message ? werror->message : "not a readable SVG file";
        if (werror) g_error_free(werror);
        return;
      }
      drawBands(own, t);
      g_object_unref(own);
    });
  if (started) started();
  drawBands(handle, 0);
  for (auto& worker : workers) worker.join();
  g_object_unref(handle);
  for (int i = 0; i < bands; ++i)
    if (!ok[i]) {
      *error = errors[i];
      return false;
    }
  if (opaque) *opaque = std::all_of(opaqueBands.begin(), opaqueBands.end(), [](char b) { return b != 0; });
  return true;
}

// The document of the file, opened, with its declared size; null with *error set.
RsvgHandle* OpenSized(const std::string& file, double* w, double* h, std::string* error) {
  GError* gerror = nullptr;
  NoteThirdPartyCaches();
  RsvgHandle* handle = OpenSvg(file, &gerror);
  if (!handle) {
    *error = gerror && gerror->message ? gerror->message : "not a readable SVG file";
    if (gerror) g_error_free(gerror);
    return nullptr;
  }
  if (!DeclaredSize(handle, w, h)) {
    *error = "the SVG picture declares no usable size (width and height of 1 to 8192 pixels)";
    g_object_unref(handle);
    return nullptr;
  }
  return handle;
}

// The pixel size of a document declared w x h drawn at a scale.
void ScaledSize(double w, double h, double* scale, int* width, int* height) {
  if (!(*scale > 0)) *scale = 1;
  *scale = std::min(*scale, MAX_SVG_SIDE / std::max(w, h));
  *width = std::max(1, static_cast<int>(std::ceil(w * *scale - 1e-6)));
  *height = std::max(1, static_cast<int>(std::ceil(h * *scale - 1e-6)));
}

SDL_Surface* LoadSvg(const std::string& file, std::string* error, double scale, bool* opaque, int exactWidth,
                     int exactHeight) {
  double w = 0, h = 0;
  RsvgHandle* handle = OpenSized(file, &w, &h, error);
  if (!handle) return nullptr;
  int width = 0, height = 0;
  ScaledSize(w, h, &scale, &width, &height);
  if (exactWidth > 0 && exactHeight > 0) {
    width = std::min(exactWidth, MAX_SVG_SIDE);
    height = std::min(exactHeight, MAX_SVG_SIDE);
  }
  // Drawn straight into the surface's own (zeroed) pixels, then converted in place.
  SDL_Surface* out = SDL_CreateRGBSurfaceWithFormat(0, width, height, 32, SDL_PIXELFORMAT_RGBA32);
  if (!out) {
    *error = SDL_GetError();
    g_object_unref(handle);
    return nullptr;
  }
  if (out->pitch != cairo_format_stride_for_width(CAIRO_FORMAT_ARGB32, width)) {
    *error = "no memory to draw the SVG picture";
    SDL_FreeSurface(out);
    g_object_unref(handle);
    return nullptr;
  }
  if (!DrawDocument(handle, file, w, h, width, height, static_cast<unsigned char*>(out->pixels), out->pitch, false,
                    opaque, error)) {
    SDL_FreeSurface(out);
    return nullptr;
  }
  return out;
}

}  // namespace

bool IsSvgFile(const std::string& file) {
  if (file.size() < 4) return false;
  std::string ext = file.substr(file.size() - 4);
  std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return ext == ".svg";
}

bool SvgPixelSize(const std::string& file, int* width, int* height) {
  NoteThirdPartyCaches();
  RsvgHandle* handle = rsvg_handle_new_from_file(file.c_str(), nullptr);
  if (!handle) return false;
  double w = 0, h = 0;
  const bool usable = DeclaredSize(handle, &w, &h);
  g_object_unref(handle);
  if (!usable) return false;
  // As LoadPictureSurface sizes the picture at scale 1.
  *width = std::max(1, static_cast<int>(std::ceil(w - 1e-6)));
  *height = std::max(1, static_cast<int>(std::ceil(h - 1e-6)));
  return true;
}

double SvgScaleFor(int width, int height, float shownWidth, float shownHeight) {
  if (width <= 0 || height <= 0 || !(shownWidth > 0) || !(shownHeight > 0)) return 1;
  const double needed = std::max(shownWidth / static_cast<double>(width), shownHeight / static_cast<double>(height));
  // Half steps of powers of two, from 2^-2 to 2^2; a hair of slack keeps an exact fit on its own step.
  const int step = std::clamp(static_cast<int>(std::ceil(2 * std::log2(needed) - 1e-6)), -4, 4);
  return std::pow(2.0, step / 2.0);
}

int ShownPixels(float shown) {
  if (!(shown >= 1)) return 1;
  return shown >= static_cast<float>(MAX_SVG_SIDE) ? MAX_SVG_SIDE : static_cast<int>(shown);
}

bool DrawSvgPicture(const std::string& file, double scale, float shownWidth, float shownHeight, PicturePixels* out,
                    std::string* error, const std::function<void()>& started, bool atShownSize, uint8_t* into) {
  // `started` is called once on every path: after the band threads are made, or when none will be.
  bool called = false;
  const std::function<void()> once = [&] {
    if (!called && started) started();
    called = true;
  };
  struct AtEnd {
    const std::function<void()>& f;
    ~AtEnd() { f(); }
  } atEnd{once};
  *out = PicturePixels{};
  double w = 0, h = 0;
  RsvgHandle* handle = OpenSized(file, &w, &h, error);
  if (!handle) return false;
  // As SvgPixelSize sizes the picture at scale 1.
  out->declaredWidth = std::max(1, static_cast<int>(std::ceil(w - 1e-6)));
  out->declaredHeight = std::max(1, static_cast<int>(std::ceil(h - 1e-6)));
  if (!(scale > 0)) scale = SvgScaleFor(out->declaredWidth, out->declaredHeight, shownWidth, shownHeight);
  out->scale = scale;
  int width = 0, height = 0;
  ScaledSize(w, h, &scale, &width, &height);
  if (atShownSize) {
    width = ShownPixels(shownWidth);
    height = ShownPixels(shownHeight);
    out->scale = 0;
  }
  // Each band zeroes its own rows just before drawing them, on its own thread (cairo reads what it draws over:
  // fresh zero pages read first and written then would each be faulted in twice).
  const size_t stride = static_cast<size_t>(width) * 4;
  if (atShownSize && into) out->pixels = std::unique_ptr<uint8_t[], PicturePixels::Free>(into, PicturePixels::Free{false});
  else out->pixels.reset(static_cast<uint8_t*>(std::malloc(stride * static_cast<size_t>(height))));
  if (!out->pixels) {
    *error = "no memory to draw the SVG picture";
    g_object_unref(handle);
    return false;
  }
  out->width = width;
  out->height = height;
  if (!DrawDocument(handle, file, w, h, width, height, out->pixels.get(), static_cast<int>(stride), true,
                    &out->opaque, error, once)) {
    out->pixels.reset();
    return false;
  }
  return true;
}

SDL_Surface* LoadPictureSurface(const std::string& file, std::string* error, double svgScale, bool* opaque,
                                int svgWidth, int svgHeight) {
  if (opaque) *opaque = false;
  if (file.empty()) {
    *error = "no file";
    return nullptr;
  }
  if (IsSvgFile(file)) return LoadSvg(file, error, svgScale, opaque, svgWidth, svgHeight);
  SDL_Surface* loaded = IMG_Load(file.c_str());
  if (!loaded) {
    *error = IMG_GetError();
    return nullptr;
  }
  SDL_Surface* rgba = SDL_ConvertSurfaceFormat(loaded, SDL_PIXELFORMAT_RGBA32, 0);
  SDL_FreeSurface(loaded);
  if (!rgba) {
    *error = SDL_GetError();
    return nullptr;
  }
  if (opaque) {
    *opaque = true;
    for (int y = 0; y < rgba->h && *opaque; ++y) {
      const auto* row = static_cast<const uint8_t*>(rgba->pixels) + static_cast<size_t>(y) * rgba->pitch;
      for (int x = 0; x < rgba->w; ++x)
        if (row[x * 4 + 3] != 255) {
          *opaque = false;
          break;
        }
    }
  }
  return rgba;
}

}  // namespace zr
