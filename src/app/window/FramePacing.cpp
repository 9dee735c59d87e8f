/*
 * Turns the frame clock's settings and the display's refresh rate into a frame length, and words
 * the result for the log.
 */
#include "app/window/FramePacing.h"

#include <cmath>

#include "platform/runtime/Engine.h"

namespace zr {

FramePacing PacingFor(const FrameTime& time, int displayHz) {
  const double refresh = 1.0 / (displayHz > 0 ? displayHz : 60);
  FramePacing p;
  if (time.vSyncCount > 0) {
    p.verticalSync = true;
    // A count of 2 at 60 Hz gives 1/30 s, whatever targetFrameRate says.
    p.frameSeconds = refresh * time.vSyncCount;
  } else {
    p.verticalSync = false;
    p.frameSeconds = time.targetFrameRate > 0 ? 1.0 / time.targetFrameRate : refresh;
  }
  return p;
}

std::string FramePacing::Describe() const {
  double rate = frameSeconds > 0 ? 1.0 / frameSeconds : 0;
  long shown = std::lround(rate);
  return std::string("vertical sync ") + (verticalSync ? "on" : "off") + ", " + std::to_string(shown) +
         " frames a second";
}

}  // namespace zr
