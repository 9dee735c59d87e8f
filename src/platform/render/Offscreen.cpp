/*
 * Draws a DrawList into a block of memory through SDL's software renderer, then saves it as a PNG
 * or reads single pixels back. WriteScreenshot runs the whole path: it collects the list,
 * allocates the pixels, starts the pictures, and only then creates the target, renders and saves.
 * The pixel block is shared between the early pictures and the target, and a drawn-into flag
 * travels with it so that Create doesn't wipe what is already there. Render must come before
 * SavePng or PixelAt for them to see the frame.
 */
#include "platform/render/Offscreen.h"

#include <SDL.h>
#include <SDL_image.h>

#include <cstring>
#include <new>

#include "platform/core/Log.h"
#include "platform/render/PngFile.h"
#include "platform/runtime/Engine.h"
#include "platform/ui/Input.h"

namespace zr {

namespace {

// The upper bound also keeps the sums below in range: at 16384 a row is 65536 bytes, which fits
// the int pitch SDL takes, and the whole picture is 1 GiB.
bool GoodSize(int width, int height) { return width > 0 && height > 0 && width <= 16384 && height <= 16384; }

}  // namespace

// Returns null for a bad size as well as for failed allocation; Create accepts that null and
// reports the bad size or allocates for itself.
std::unique_ptr<uint8_t[]> OffscreenTarget::MakeMemory(int width, int height) {
  if (!GoodSize(width, height)) return nullptr;
  return std::unique_ptr<uint8_t[]>(new (std::nothrow) uint8_t[static_cast<size_t>(width) * 4 * static_cast<size_t>(height)]);
}

Result<std::unique_ptr<OffscreenTarget>> OffscreenTarget::Create(int width, int height,
                                                                 std::unique_ptr<uint8_t[]>* memory, bool drawnInto) {
  if (!GoodSize(width, height))
    return MakeError("offscreen picture: bad size " + std::to_string(width) + "x" + std::to_string(height));
  std::unique_ptr<OffscreenTarget> t(new OffscreenTarget());
  t->_width = width;
  t->_height = height;
  // The picture's memory is the target's own, made and zeroed before the first call into the window library (a
  // shot makes it while that library is still loading), or the memory given, which the first picture may be
  // being drawn into (it is taken only once nothing below can fail, so a failure leaves it to the caller).
  const size_t pitch = static_cast<size_t>(width) * 4;
  std::unique_ptr<uint8_t[]> own;
  uint8_t* pixels = memory && *memory ? memory->get() : nullptr;
  if (!pixels) {
    own.reset(new (std::nothrow) uint8_t[pitch * static_cast<size_t>(height)]);
    if (!own) return MakeError("offscreen picture: no memory for " + std::to_string(width) + "x" + std::to_string(height));
    pixels = own.get();
    // Fresh memory holds no early picture, so it must be zeroed below whatever the caller passed.
    drawnInto = false;
  }
  // Memory that a picture may already be drawn into is left alone, as clearing it would erase that
  // picture.
  if (!drawnInto) std::memset(pixels, 0, pitch * static_cast<size_t>(height));
  t->_surface = SDL_CreateRGBSurfaceWithFormatFrom(pixels, width, height, 32, static_cast<int>(pitch),
                                                   SDL_PIXELFORMAT_RGBA32);
  if (!t->_surface) return MakeError(std::string("offscreen picture: cannot create surface: ") + SDL_GetError());
  t->_sdl = SDL_CreateSoftwareRenderer(t->_surface);
  if (!t->_sdl) return MakeError(std::string("offscreen picture: cannot create software renderer: ") + SDL_GetError());
  t->_renderer = std::make_unique<SdlRenderer>(t->_sdl);
  t->_renderer->Textures().DrawAtShownSize(true);
  t->_renderer->RasteriseTextsInColour(true);
  // SDL doesn't own pixels handed to it this way, so the target keeps them for as long as the
  // surface points at them.
  t->_pixels = own ? std::move(own) : std::move(*memory);
  t->_drawnInto = drawnInto;
  return t;
}

// Order matters: _renderer goes first because it holds pointers to both _world and _sdl, and the
// SDL renderer goes before the surface it draws on.
OffscreenTarget::~OffscreenTarget() {
  _renderer.reset();
  _world.reset();
  if (_sdl) SDL_DestroyRenderer(_sdl);
  if (_surface) SDL_FreeSurface(_surface);
}

PendingPictures OffscreenTarget::StartPictures(const DrawList& list, int width, int height, uint8_t* into,
                                               bool* drawsInto) {
  // The viewport and the flag after it match those Render passes, so pictures started early are
  // laid out for the same output size.
  return SdlRenderer::StartPictures(list, Viewport::Fit(list.width, list.height, width, height), true, into, width,
                                    height, drawsInto);
}

void OffscreenTarget::Render(const DrawList& list, PendingPictures early) {
  // The 3D renderer is made on the first list that has a world and kept for later ones. If no
  // context can be had, the rest is still drawn; each later call tries again, but the error is
  // logged once per process.
  if (list.world.present && !_world) {
    static bool reported = false;
    auto context = HeadlessGlContext();
    if (context) {
      _world = std::make_unique<WorldRenderer>(context.Value());
      _renderer->SetWorldRenderer(_world.get());
    } else if (!reported) {
      reported = true;
      Log::Error(context.ErrorMessage() + "; pictures show no 3D world");
    }
  }
  const SdlRenderer::OutputPixels output{_pixels.get(), _surface->pitch, _width, _height, _drawnInto};
  _renderer->Render(list, Viewport::Fit(list.width, list.height, _width, _height), true, std::move(early), &output);
  // The early drawing counts for one frame only; a later Render must not take the old pixels for a
  // picture of its own list.
  _drawnInto = false;
  // SDL may batch drawing commands, so they are flushed here before anyone reads the surface's
  // memory directly.
  SDL_RenderFlush(_sdl);
}

Result<void> OffscreenTarget::SavePng(const std::string& path) const {
  return WritePngRgba(path, static_cast<const uint8_t*>(_surface->pixels), _width, _height, _surface->pitch);
}

Color OffscreenTarget::PixelAt(int x, int y) const {
  // y counts up from the bottom while rows are stored from the top: with height 1920, y = 0 is row
  // 1919. Points outside the picture read as black.
  int row = _height - 1 - y;
  if (x < 0 || x >= _width || row < 0 || row >= _height) return Color::Black();
  const auto* p = static_cast<const Uint8*>(_surface->pixels) + row * _surface->pitch + x * 4;
  Uint32 v;
  std::memcpy(&v, p, 4);
  Uint8 r, g, b, a;
  SDL_GetRGBA(v, _surface->format, &r, &g, &b, &a);
  return Color{r / 255.0f, g / 255.0f, b / 255.0f, a / 255.0f};
}

Result<std::unique_ptr<OffscreenTarget>> WriteScreenshot(Engine& engine, const std::string& path, int width,
                                                         int height, const std::function<void()>& picturesUnderWay) {
  DrawList list = CollectDrawList(engine);
  // Each side falls back by itself: 540 by 0 with a 1080x1920 list gives 540x1920.
  if (width <= 0) width = list.width;
  if (height <= 0) height = list.height;
  // The picture's memory is made first (uninitialised: nothing touches it yet), so that a full-screen wall can be
  // drawn straight into it; it outlives the pictures drawn into it.
  std::unique_ptr<uint8_t[]> memory = OffscreenTarget::MakeMemory(width, height);
  bool drawsInto = false;
  PendingPictures pictures = OffscreenTarget::StartPictures(list, width, height, memory.get(), &drawsInto);
  // The callback runs only after the wait on the picture threads, and before the target is
  // created.
  if (picturesUnderWay) {
    WaitPictureThreads(pictures);
    picturesUnderWay();
  }
  // On success the target takes over `memory`, so the pixels live on in the returned target.
  auto target = OffscreenTarget::Create(width, height, &memory, drawsInto);
  if (!target) return MakeError(path + ": " + target.ErrorMessage());
  target.Value()->Render(list, std::move(pictures));
  if (auto saved = target.Value()->SavePng(path); !saved) return MakeError(saved.ErrorMessage());
  return target;
}

Result<void> SaveScreenshot(Engine& engine, const std::string& path, int width, int height) {
  auto written = WriteScreenshot(engine, path, width, height);
  if (!written) return MakeError(written.ErrorMessage());
  return {};
}

}  // namespace zr
