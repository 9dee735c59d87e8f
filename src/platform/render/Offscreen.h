#pragma once
// Rendering without any display: SDL's software renderer drawing into a memory surface, saved as PNG.
// Needs no video driver, no window and no audio device. The 3D world is drawn through the headless OpenGL
// context (EGL with no surface) by the same world renderer a window uses, and the interface over it.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "platform/core/Math.h"
#include "platform/core/Result.h"
#include "platform/render/DrawList.h"
#include "platform/render/SdlRenderer.h"
#include "platform/render/WorldRenderer.h"

struct SDL_Surface;

namespace zr {

class OffscreenTarget {
 public:
  // A width x height picture (the game's reference resolution, usually). `memory` (if set, width * height * 4
  // bytes made by MakeMemory) becomes the picture's memory, taken only when the target is made: with `drawnInto`
  // the first Render's first picture is being drawn into it (StartPictures) and it is not cleared here.
  static Result<std::unique_ptr<OffscreenTarget>> Create(int width, int height,
                                                         std::unique_ptr<uint8_t[]>* memory = nullptr,
                                                         bool drawnInto = false);
  // Uninitialised memory for a width x height picture, or null (a bad size, no memory).
  static std::unique_ptr<uint8_t[]> MakeMemory(int width, int height);
  ~OffscreenTarget();
  OffscreenTarget(const OffscreenTarget&) = delete;
  OffscreenTarget& operator=(const OffscreenTarget&) = delete;

  int Width() const { return _width; }
  int Height() const { return _height; }
  // Draws the list scaled to fit the picture (letterboxed when the aspect differs). `early`: its pictures
  // already being drawn (StartPictures).
  void Render(const DrawList& list, PendingPictures early = {});
  // Starts drawing the SVG pictures of a list for a first Render of it into a width x height picture, on
  // worker threads, before the picture is made (needs neither the target nor the window library). With `into`
  // (the picture's memory to be, MakeMemory), a first picture that would be copied into the picture as it is
  // drawn (a full-screen opaque wall) is drawn straight into it, and *drawsInto says so.
  static PendingPictures StartPictures(const DrawList& list, int width, int height, uint8_t* into = nullptr,
                                       bool* drawsInto = nullptr);
  Result<void> SavePng(const std::string& path) const;
  // The colour of a pixel, x from the left and y from the bottom (screen convention); black outside.
  Color PixelAt(int x, int y) const;
  SdlRenderer& Renderer() { return *_renderer; }
  // The 3D world's renderer, made on the first frame with a 3D world; null before or when no OpenGL context
  // could be made (reported once).
  WorldRenderer* World() const { return _world.get(); }

 private:
  OffscreenTarget() = default;
  int _width = 0, _height = 0;
  std::unique_ptr<uint8_t[]> _pixels;  // the surface's pixels
  bool _drawnInto = false;             // until the first Render: its first picture is being drawn into them
  SDL_Surface* _surface = nullptr;
  SDL_Renderer* _sdl = nullptr;
  std::unique_ptr<SdlRenderer> _renderer;
  std::unique_ptr<WorldRenderer> _world;
};

// Renders the engine's current frame (CollectDrawList) into a PNG of the engine's screen size, or of
// width x height when given. The error names the output file.
Result<void> SaveScreenshot(Engine& engine, const std::string& path, int width = 0, int height = 0);
// As SaveScreenshot, and hands the picture back, for a caller that keeps it to the end. The frame's pictures
// are drawn while the picture is made; `picturesUnderWay` (when given) runs once their threads exist.
Result<std::unique_ptr<OffscreenTarget>> WriteScreenshot(Engine& engine, const std::string& path, int width = 0,
                                                         int height = 0,
                                                         const std::function<void()>& picturesUnderWay = {});

}  // namespace zr
