// The window's frame pacing from the engine's frame clock.
#include <gtest/gtest.h>

#include "app/window/FramePacing.h"
#include "platform/runtime/Engine.h"

namespace zr {
namespace {

TEST(FramePacing, FollowsVerticalSyncOrTheTargetFrameRate) {
  struct Case {
    int vSyncCount;
    int targetFrameRate;
    int displayHz;
    bool verticalSync;
    double frameSeconds;
  };
  const Case cases[] = {
      {1, -1, 60, true, 1.0 / 60},   // the engine's defaults: every refresh
      {1, 30, 60, true, 1.0 / 60},   // with vertical sync the target rate is not used
      {2, -1, 60, true, 2.0 / 60},   // every second refresh
      {0, 30, 60, false, 1.0 / 30},  // what FPSInitializer asks for
      {0, 120, 60, false, 1.0 / 120},
      {0, -1, 75, false, 1.0 / 75},  // no rate set: one refresh
      {0, 0, 0, false, 1.0 / 60},    // unknown display: 60 a second
  };
  for (const Case& c : cases) {
    FrameTime time;
    time.vSyncCount = c.vSyncCount;
    time.targetFrameRate = c.targetFrameRate;
    FramePacing p = PacingFor(time, c.displayHz);
    std::string what = "vSyncCount " + std::to_string(c.vSyncCount) + ", target " + std::to_string(c.targetFrameRate) +
                       ", " + std::to_string(c.displayHz) + " Hz";
    EXPECT_EQ(p.verticalSync, c.verticalSync) << what;
    EXPECT_DOUBLE_EQ(p.frameSeconds, c.frameSeconds) << what;
  }
  FrameTime fps;
  fps.vSyncCount = 0;
  fps.targetFrameRate = 30;
  EXPECT_EQ(PacingFor(fps, 60).Describe(), "vertical sync off, 30 frames a second");
}

}  // namespace
}  // namespace zr
