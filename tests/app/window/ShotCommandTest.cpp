// `zuravi shot` and the `shot` line of `zuravi run`: the sample scene drawn into a PNG without any display.
#include <gtest/gtest.h>

#include "app/window/ProcessSupport.h"
#include "app/window/SampleProbes.h"

namespace zr {
namespace {

using namespace window_test;

// No display and no audio device, as in CI.
const std::map<std::string, std::string> HEADLESS = {
    {"DISPLAY", ""}, {"WAYLAND_DISPLAY", ""}, {"SDL_AUDIODRIVER", "dummy"}};

const std::string SAMPLE = std::string(ZR_CONTENT_DIR) + "/sample";

void ExpectSampleTitle(const std::string& png) {
  Picture p(png);
  ASSERT_TRUE(p.Ok());
  EXPECT_EQ(p.Width(), SAMPLE_W);
  EXPECT_EQ(p.Height(), SAMPLE_H);
  for (const auto& probe : SAMPLE_PROBES) EXPECT_TRUE(Near(p.At(probe.at), probe.color)) << probe.what;
  // The title holds glyphs: part of its area is inked in near-white (the wall behind is dark).
  EXPECT_GT(p.BrightIn(TITLE_AREA), 5000) << "title pixels that are not background";
  EXPECT_EQ(p.BrightIn({60, 1100, 200, 100}), 0) << "a stretch of plain wall";
}

TEST(ShotCommandTest, TheSampleSceneIsDrawnAtTheReferenceResolution) {
  TempDir dir;
  std::string png = dir.File("title.png");
  int code = RunToEnd({ZURAVI_EXE, "shot", SAMPLE, "--scene", "Title", "--out", png}, HEADLESS, dir.File("out"),
                      dir.File("err"));
  ASSERT_EQ(code, 0) << ReadFile(dir.File("err"));
  ExpectSampleTitle(png);
}

TEST(ShotCommandTest, TheShotLineOfARunScriptSavesTheSameFrame) {
  TempDir dir;
  std::string png = dir.File("scripted.png");
  WriteFile(dir.File("s.zrs"), "frames 2\nshot " + png + "\n");
  int code = RunToEnd({ZURAVI_EXE, "run", SAMPLE, "--scene", "Title", "--script", dir.File("s.zrs"), "--save-dir", dir.File("save")}, HEADLESS,
                      dir.File("out"), dir.File("err"));
  ASSERT_EQ(code, 0) << ReadFile(dir.File("out")) << ReadFile(dir.File("err"));
  ExpectSampleTitle(png);
}

TEST(ShotCommandTest, BadInputIsReportedWithExitCodeTwo) {
  TempDir dir;
  struct Case {
    std::vector<std::string> args;
    std::string message;
  } cases[] = {
      {{"shot", SAMPLE, "--scene", "Nowhere", "--out", dir.File("x.png")}, "\"Nowhere\" is not in the build list"},
      {{"shot", SAMPLE, "--scene", "Title"}, "--out"},
      {{"shot", dir.File("no-game"), "--out", dir.File("x.png")}, "no-game"},
      {{"shot", SAMPLE, "--out", dir.File("missing/folder/x.png")}, "missing/folder/x.png"},
  };
  for (const auto& c : cases) {
    std::vector<std::string> argv{ZURAVI_EXE};
    argv.insert(argv.end(), c.args.begin(), c.args.end());
    int code = RunToEnd(argv, HEADLESS, dir.File("out"), dir.File("err"));
    EXPECT_EQ(code, 2) << c.message;
    EXPECT_NE(ReadFile(dir.File("err")).find(c.message), std::string::npos) << ReadFile(dir.File("err"));
  }
}

// Which channel of a colour is strongest, with a margin.
::testing::AssertionResult Dominant(const Color& c, char channel, float margin = 0.15f) {
  float v = channel == 'r' ? c.r : channel == 'g' ? c.g : c.b;
  float others = channel == 'r' ? std::max(c.g, c.b) : channel == 'g' ? std::max(c.r, c.b) : std::max(c.r, c.g);
  if (v - others >= margin) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << "colour (" << c.r << ", " << c.g << ", " << c.b << ") is not clearly " << channel;
}

TEST(ShotCommandTest, TheShowroomIs3DSeenThroughItsCameraWithTheInterfaceOver) {
  TempDir dir;
  std::string before = dir.File("before.png"), after = dir.File("after.png");
  int code = RunToEnd({ZURAVI_EXE, "shot", SAMPLE, "--scene", "Showroom", "--out", before}, HEADLESS, dir.File("out"),
                      dir.File("err"));
  ASSERT_EQ(code, 0) << ReadFile(dir.File("err"));
  // The same frame from a run, after the vase was tapped: its flower turned from red to yellow.
  WriteFile(dir.File("s.zrs"), "frames 2\ntap 850 1010\nframes 1\nshot " + after + "\n");
  code = RunToEnd({ZURAVI_EXE, "run", SAMPLE, "--scene", "Showroom", "--script", dir.File("s.zrs"), "--save-dir",
                   dir.File("save")},
                  HEADLESS, dir.File("out"), dir.File("err"));
  ASSERT_EQ(code, 0) << ReadFile(dir.File("out")) << ReadFile(dir.File("err"));

  Picture p(before), q(after);
  ASSERT_TRUE(p.Ok() && q.Ok());
  EXPECT_TRUE(Dominant(p.At({850, 1010}), 'b')) << "the vase model";
  EXPECT_TRUE(Dominant(p.At({567, 948}), 'r')) << "the ball";
  EXPECT_TRUE(Dominant(p.At({396, 1683}), 'b', 0.05f)) << "the sky of the poster's picture";
  Color floor = p.At({527, 338});
  EXPECT_TRUE(floor.r > floor.g && floor.g > floor.b) << "the wooden floor";
  EXPECT_GT(p.BrightIn({300, 1700, 480, 140}), 2000) << "the title label over the 3D world";
  EXPECT_TRUE(Dominant(p.At({860, 1261}), 'r')) << "the red flower";
  Color yellow = q.At({860, 1261});
  EXPECT_TRUE(yellow.r > 0.5f && yellow.g > 0.4f && yellow.b < 0.2f) << "the yellow flower: " << yellow.r << ", "
                                                                     << yellow.g << ", " << yellow.b;
  EXPECT_TRUE(Near(q.At({567, 948}), p.At({567, 948}))) << "the rest is unchanged";
}

TEST(PlayCommandTest, WithoutADisplayOneLineSaysSoAndHowToRunInstead) {
  TempDir dir;
  for (auto env : {HEADLESS, std::map<std::string, std::string>{{"SDL_VIDEODRIVER", "dummy"}}}) {
    int code = RunToEnd({ZURAVI_EXE, "play", SAMPLE, "--save-dir", dir.File("save")}, env, dir.File("out"),
                        dir.File("err"));
    EXPECT_EQ(code, 2);
    std::string err = ReadFile(dir.File("err"));
    EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
    EXPECT_NE(err.find("no display"), std::string::npos) << err;
    EXPECT_NE(err.find("zuravi run"), std::string::npos) << err;
    EXPECT_NE(err.find("xvfb-run zuravi play"), std::string::npos) << err;
    EXPECT_FALSE(std::filesystem::exists(dir.File("save"))) << "nothing is set up without a display";
  }
}

}  // namespace
}  // namespace zr
