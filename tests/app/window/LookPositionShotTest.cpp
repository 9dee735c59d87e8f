// `zuravi shot --save-dir` of the 3D second level: the picture shows the saved game, so two saves left at two
// look positions (the desk, the cabinet) give two different pictures, each of what stands there.
#include <gtest/gtest.h>

#include "app/window/ProcessSupport.h"
#include "app/window/SampleProbes.h"

namespace zr {
namespace {

using namespace window_test;

const std::map<std::string, std::string> HEADLESS = {
    {"DISPLAY", ""}, {"WAYLAND_DISPLAY", ""}, {"SDL_AUDIODRIVER", "dummy"}};
const std::string SAMPLE = std::string(ZR_CONTENT_DIR) + "/sample";

bool Reddish(Color c) { return c.r > 0.4f && c.r > 2 * c.g && c.r > 2 * c.b; }
bool Bluish(Color c) { return c.b > 0.4f && c.b > 2 * c.r; }
bool Pale(Color c) { return c.r > 0.45f && c.g > 0.4f && c.b > 0.3f; }
bool Dark(Color c) { return c.r < 0.25f && c.g < 0.25f && c.b < 0.25f; }

// Plays to a look position in a save folder of its own, then draws that save.
std::string ShotAt(TempDir& dir, const std::string& name, const std::string& taps) {
  std::string save = dir.File(name + "-save"), png = dir.File(name + ".png");
  WriteFile(dir.File(name + ".zrs"), "frames 2\n" + taps + "quit\n");
  int code = RunToEnd({ZURAVI_EXE, "run", SAMPLE, "--scene", "Level2", "--script", dir.File(name + ".zrs"),
                       "--save-dir", save},
                      HEADLESS, dir.File(name + ".out"), dir.File(name + ".err"));
  EXPECT_EQ(code, 0) << ReadFile(dir.File(name + ".out")) << ReadFile(dir.File(name + ".err"));
  code = RunToEnd({ZURAVI_EXE, "shot", SAMPLE, "--scene", "Level2", "--save-dir", save, "--out", png}, HEADLESS,
                  dir.File(name + ".shot.out"), dir.File(name + ".shot.err"));
  EXPECT_EQ(code, 0) << ReadFile(dir.File(name + ".shot.err"));
  return png;
}

TEST(LookPositionShotTest, TwoSavedLookPositionsGiveTwoPicturesOfWhatStandsThere) {
  TempDir dir;
  std::string desk = ShotAt(dir, "desk", "tap 540 788\nwait 0.6\n");
  std::string cabinet = ShotAt(dir, "cabinet", "tap 930 460\nwait 0.5\ntap 540 980\nwait 0.6\ntap 540 728\nwait 1\n");
  Picture d(desk), c(cabinet);
  ASSERT_TRUE(d.Ok());
  ASSERT_TRUE(c.Ok());
  // At the desk: the red block on the left, the blue one on the right, close up.
  EXPECT_TRUE(Reddish(d.At({153, 1287})));
  EXPECT_TRUE(Bluish(d.At({927, 1287})));
  // At the open cabinet: the candle on its pale saucer in the middle, the dark inside above it, no blocks.
  EXPECT_TRUE(Pale(c.At({600, 760})));
  EXPECT_TRUE(Dark(c.At({540, 1400})));
  EXPECT_FALSE(Reddish(c.At({153, 1287})));
  EXPECT_FALSE(Bluish(c.At({927, 1287})));
  // The pictures differ over much of the screen.
  int differing = 0;
  for (int y = 0; y < SAMPLE_H; y += 8)
    for (int x = 0; x < SAMPLE_W; x += 8) {
      Color a = d.At({float(x), float(y)}), b = c.At({float(x), float(y)});
      differing += std::fabs(a.r - b.r) + std::fabs(a.g - b.g) + std::fabs(a.b - b.b) > 0.1f ? 1 : 0;
    }
  EXPECT_GT(differing, (SAMPLE_W / 8) * (SAMPLE_H / 8) / 3);
}

TEST(LookPositionShotTest, ASaveFolderWithoutASavedGameIsRefused) {
  TempDir dir;
  int code = RunToEnd({ZURAVI_EXE, "shot", SAMPLE, "--scene", "Level2", "--save-dir", dir.File("nothing"), "--out",
                       dir.File("x.png")},
                      HEADLESS, dir.File("out"), dir.File("err"));
  EXPECT_EQ(code, 2);
  EXPECT_NE(ReadFile(dir.File("err")).find(dir.File("nothing")), std::string::npos) << ReadFile(dir.File("err"));
}

}  // namespace
}  // namespace zr
