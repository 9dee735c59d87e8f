#pragma once
// How the window paces its frames from what the game asked of the engine's frame clock (FPSInitializer sets
// both values): with vertical sync (vSyncCount above 0) a frame lasts vSyncCount refreshes of the display;
// without it, a frame lasts 1 / targetFrameRate seconds, or one refresh when no rate is set. Headless runs
// ignore both and keep their fixed step.
#include <string>

namespace zr {

struct FrameTime;

struct FramePacing {
  bool verticalSync = true;  // the renderer waits for the display's refresh when presenting
  double frameSeconds = 1.0 / 60.0;  // the shortest time one frame takes
  bool operator==(const FramePacing&) const = default;
  // "vertical sync on, 60 frames a second" (for the log).
  std::string Describe() const;
};

// The pacing for the engine's frame clock on a display refreshing `displayHz` times a second (60 when unknown).
FramePacing PacingFor(const FrameTime& time, int displayHz);

}  // namespace zr
