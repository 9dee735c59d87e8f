// `zuravi shot` and the `shot` line of `zuravi run`: the sample scene drawn into a PNG without any display.
#include <gtest/gtest.h>

#include <functional>

#include "app/window/ProcessSupport.h"
#include "app/window/SampleProbes.h"
#include "platform/video/VideoDecoder.h"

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
  EXPECT_EQ(p.BrightIn({60, 1300, 200, 100}), 0) << "a stretch of plain wall";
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

TEST(ShotCommandTest, TheLanguageOptionIsTheDevicesLanguage) {
  TempDir dir;
  for (const char* lang : {"ja", "en"}) {
    int code = RunToEnd({ZURAVI_EXE, "shot", SAMPLE, "--scene", "Utilities", "--lang", lang, "--out",
                         dir.File(std::string(lang) + ".png")},
                        HEADLESS, dir.File("out"), dir.File("err"));
    ASSERT_EQ(code, 0) << ReadFile(dir.File("err"));
  }
  Picture ja(dir.File("ja.png")), en(dir.File("en.png"));
  ASSERT_TRUE(ja.Ok() && en.Ok());
  EXPECT_GT(ja.BrightIn(GREETING_AREA), 500) << "the greeting is drawn";
  EXPECT_GT(PixelsThatDiffer(ja, en, GREETING_AREA), 500) << "ようこそ and Welcome are different pictures";
  // The button labels below are drawn in each language's face; the pictures between are the same.
  EXPECT_EQ(PixelsThatDiffer(ja, en, {60, 170, 960, 130}), 0) << "the rest of the screen is the same";
}

// The frame of the sample's clip that a picture shows best: `shown(u, v)` is the picture's colour where it shows
// the clip's pixel (u, v) (240 x 180). Returns the mean difference per channel and the frame's time.
std::pair<double, double> BestFrameOfTheSampleClip(const std::function<Color(int u, int v)>& shown) {
  VideoDecoder::Options options;
  options.decodeSound = false;
  VideoDecoder clip(SAMPLE + "/videos/projector.mp4", "videos/projector.mp4", options);
  EXPECT_TRUE(clip.WaitOpened(std::chrono::seconds(10)));
  EXPECT_EQ(clip.Error(), "");
  EXPECT_EQ(clip.OutputWidth(), 240);
  EXPECT_GT(clip.Info().frameRate, 0);
  double bestTime = -1, bestDiff = 1e9;
  if (clip.OutputWidth() != 240 || clip.Info().frameRate <= 0) return {bestDiff, bestTime};
  std::vector<unsigned char> pixels;
  double t = 0;
  for (int k = 0; k < 200 && !clip.Finished(); ++k) {
    if (!clip.FrameAt(k / clip.Info().frameRate, pixels, &t, std::chrono::seconds(5))) continue;
    double diff = 0;
    int n = 0;
    for (int v = 10; v < 180; v += 20)
      for (int u = 10; u < 240; u += 20) {
        Color c = shown(u, v);
        const unsigned char* px = &pixels[static_cast<size_t>((v * 240 + u) * 4)];
        diff += std::fabs(c.r - px[0] / 255.0f) + std::fabs(c.g - px[1] / 255.0f) + std::fabs(c.b - px[2] / 255.0f);
        ++n;
      }
    diff /= 3 * n;
    if (diff < bestDiff) {
      bestDiff = diff;
      bestTime = t;
    }
  }
  return {bestDiff, bestTime};
}

// Light, warm pixels (yellow to orange) in the area at x0, y0 (from the top-left), w x h, of `now` that were not
// there in `was`.
int SparkPixels(const Picture& was, const Picture& now, int x0, int y0, int w, int h) {
  int n = 0;
  for (int y = y0; y < y0 + h; y += 3)
    for (int x = x0; x < x0 + w; x += 3) {
      Color a = was.Raw(x, y), b = now.Raw(x, y);
      if (b.r > a.r + 0.15f && b.g > a.g + 0.1f && b.r > 0.6f) ++n;
    }
  return n;
}

// The projection room of the sample: a shot a second after the power switch is thrown shows the clip's frame of
// about that time on the screen, and the sparks flying from the switch.
TEST(ShotCommandTest, TheProjectionRoomShowsTheClipOnItsScreenAndTheSparksOfTheSwitch) {
  TempDir dir;
  const std::string before = dir.File("before.png"), during = dir.File("during.png");
  WriteFile(dir.File("s.zrs"), "frames 2\nshot " + before + "\ntap #powerSwitch\nwait 1\nshot " + during + "\n");
  int code = RunToEnd({ZURAVI_EXE, "run", SAMPLE, "--scene", "Media", "--script", dir.File("s.zrs"), "--save-dir",
                       dir.File("save")},
                      HEADLESS, dir.File("out"), dir.File("err"));
  ASSERT_EQ(code, 0) << ReadFile(dir.File("out")) << ReadFile(dir.File("err"));
  Picture a(before), b(during);
  ASSERT_TRUE(a.Ok() && b.Ok());

  // The screen (720 x 540, its top-left corner at (180, 1660) of the screen) shows the 240 x 180 clip 3x.
  auto onScreen = [&](const Picture& p, int u, int v) { return p.At({180 + (u + 0.5f) * 3, 1660 - (v + 0.5f) * 3}); };
  auto [bestDiff, bestTime] = BestFrameOfTheSampleClip([&](int u, int v) { return onScreen(b, u, v); });
  EXPECT_LT(bestDiff, 0.03) << "the screen shows a frame of the clip";
  EXPECT_NEAR(bestTime, 1.0, 0.25) << "the frame of about a second into the clip";
  // Before the switch, the screen is off: it is the frame's dark colour.
  EXPECT_TRUE(Near(onScreen(a, 120, 90), Color{0.08f, 0.08f, 0.1f, 1}));

  // Around the switch (x 230..850, y 150..700): sparks are light, warm pixels that were not there before.
  int sparks = 0;
  for (int y = 150; y < 700; y += 3)
    for (int x = 230; x < 850; x += 3) {
      Color was = a.At({static_cast<float>(x), static_cast<float>(y)});
      Color now = b.At({static_cast<float>(x), static_cast<float>(y)});
      if (now.r > was.r + 0.15f && now.r > 0.4f) ++sparks;
    }
  EXPECT_GT(sparks, 150) << "spark pixels around the switch";
}

// The 3D study of level 2: sparks fly from the desk's blocks when their order opens the drawer, and the picture
// frame on the west wall, tapped, plays the clip on its screen, which gives its own light in the shaded corner.
TEST(ShotCommandTest, TheStudyShowsSparksOverTheSolvedBlocksAndTheClipOnThePictureFrame) {
  TempDir dir;
  const std::string desk = dir.File("desk.png"), sparks = dir.File("sparks.png"), poster = dir.File("poster.png"),
                    video = dir.File("video.png");
  // At the desk the blocks are swapped into their painted order; one back step leads into the room, a turn to the
  // left faces the picture, a tap on it starts the clip.
  WriteFile(dir.File("s.zrs"), "frames 2\ntap 540 788\nwait 0.6\nshot " + desk +
                                   "\ntap 153 1287\ntap 540 1287\ntap 540 1287\ntap 927 1287\nwait 0.3\nshot " +
                                   sparks + "\ntap 540 460\nwait 0.8\ntap 150 460\nwait 0.5\nshot " + poster +
                                   "\ntap 540 1460\nwait 1\nshot " + video + "\n");
  int code = RunToEnd({ZURAVI_EXE, "run", SAMPLE, "--scene", "Level2", "--script", dir.File("s.zrs"), "--save-dir",
                       dir.File("save")},
                      HEADLESS, dir.File("out"), dir.File("err"));
  ASSERT_EQ(code, 0) << ReadFile(dir.File("out")) << ReadFile(dir.File("err"));
  Picture d(desk), s(sparks), p(poster), v(video);
  ASSERT_TRUE(d.Ok() && s.Ok() && p.Ok() && v.Ok());

  // Over the blocks (the top 480 rows of the desk's view; the blocks, which change places, are below), sparks.
  EXPECT_GT(SparkPixels(d, s, 0, 100, SAMPLE_W, 380), 300) << "spark pixels over the blocks";
  EXPECT_EQ(SparkPixels(d, d, 0, 100, SAMPLE_W, 380), 0);

  // The screen seen from the room, slightly from below: its corners at (284, 270) and (795, 270) above, (296, 658)
  // and (783, 658) below (pixels from the top-left). The clip's pixel (u, v) is shown where the corners' blend says.
  auto onScreen = [&](const Picture& pic, int u, int vv) {
    const float across = (u + 0.5f) / 240, down = (vv + 0.5f) / 180;
    const float left = 284 + (296 - 284) * down, right = 795 + (783 - 795) * down;
    return pic.Raw(static_cast<int>(left + (right - left) * across), static_cast<int>(270 + (658 - 270) * down));
  };
  auto [bestDiff, bestTime] = BestFrameOfTheSampleClip([&](int u, int vv) { return onScreen(v, u, vv); });
  // Unlit: as bright as the clip itself, though the room's light does not reach that wall.
  EXPECT_LT(bestDiff, 0.015) << "the picture's screen shows a frame of the clip, as bright as the clip";
  EXPECT_NEAR(bestTime, 1.0, 0.25) << "the frame of about a second into the clip";
  auto [posterDiff, posterTime] = BestFrameOfTheSampleClip([&](int u, int vv) { return onScreen(p, u, vv); });
  EXPECT_GT(posterDiff, 0.03) << "before the tap the poster is shown, no frame of the clip";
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
