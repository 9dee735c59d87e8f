// The second level's held vase examined in a real window on a virtual display (Xvfb): two clicks on its slot show
// its model before the camera, drawn in the detail view over the dimmed room; a mouse drag turns it; the cross
// puts it away.
#include <chrono>
#include <gtest/gtest.h>

#include "app/window/ProcessSupport.h"
#include "app/window/SampleProbes.h"
#include "app/window/VirtualDisplay.h"

namespace zr {
namespace {

using namespace window_test;
using std::chrono::seconds;

const std::string GAME = std::string(ZR_CONTENT_DIR) + "/sample";

TEST(ItemWindowTest, AHeldVasesModelIsDrawnInTheDetailViewAndTurnsWithAMouseDrag) {
  if (!VirtualDisplay::Installed())
    GTEST_SKIP() << "Xvfb is not installed (scripts/install-deps installs it); the window test needs a virtual display";
  TempDir dir;
  // The vase taken headless first, by the first run of the sample's vase script.
  int taken = RunToEnd({ZURAVI_EXE, "run", GAME, "--scene", "Level2", "--script",
                        std::string(ZR_TEST_DATA_DIR) + "/scripts/level2_item.1.zrs", "--save-dir", dir.File("save")},
                       {}, dir.File("run.out"), dir.File("run.err"));
  ASSERT_EQ(taken, 0) << ReadFile(dir.File("run.out")) << ReadFile(dir.File("run.err"));

  VirtualDisplay display(dir);
  ASSERT_FALSE(display.Display().empty()) << "Xvfb did not start: " << display.Error();
  WriteFile(dir.File("events.txt"),
            "wait 10\n"
            "shot " + dir.File("room.png") + "\n"
            "click 97 260\n"
            "wait 5\n"
            "click 97 260\n"
            "wait 40\n"
            "shot " + dir.File("front.png") + "\n"
            "press 270 1000\nwait 1\nmove 360 1000\nwait 1\nmove 450 1000\nwait 1\nmove 540 1000\nwait 1\n"
            "move 630 1000\nwait 1\nmove 720 1000\nwait 1\nmove 810 1000\nwait 1\nrelease 810 1000\n"
            "wait 10\n"
            "shot " + dir.File("turned.png") + "\n"
            "click 990 1520\n"
            "wait 10\n"
            "shot " + dir.File("closed.png") + "\n"
            "close\n");
  Child play({ZURAVI_EXE, "play", GAME, "--scene", "Level2", "--save-dir", dir.File("save"), "--events",
              dir.File("events.txt")},
             PlayEnvironment(display, dir), dir.File("play.out"), dir.File("play.err"));
  auto code = play.Wait(seconds(120));
  ASSERT_TRUE(code.has_value()) << "zuravi play did not end\n" << play.Out() << play.Err();
  ASSERT_EQ(*code, 0) << play.Out() << play.Err();

  Picture room(dir.File("room.png")), front(dir.File("front.png")), turned(dir.File("turned.png")),
      closed(dir.File("closed.png"));
  ASSERT_TRUE(room.Ok() && front.Ok() && turned.Ok() && closed.Ok());
  // The vase's body, low in the middle of the view: its red glaze, in front of the dark stage.
  Color body = front.At({540, 760});
  EXPECT_TRUE(body.r > 0.35f && body.r > 2 * body.g && body.r > 2 * body.b) << body.r << " " << body.g << " " << body.b;
  Color beside = front.At({150, 760}), roomBeside = room.At({150, 760});
  EXPECT_LT(beside.r + beside.g + beside.b, 0.6f * (roomBeside.r + roomBeside.g + roomBeside.b) + 0.02f)
      << "the room behind the model is dimmed";
  // Turned half round, the vase shows another side to the light.
  EXPECT_GT(PixelsThatDiffer(front, turned, Rect{380, 640, 320, 700}), 200);
  // Closed, the model and the stage are gone: the room is back as it was, but for the dust that drifts in
  // the lamp's beam (a few dozen pixels; the stage's pane alone changes every pixel of the region).
  EXPECT_LT(PixelsThatDiffer(room, closed, Rect{100, 400, 880, 1200}), 150);
}

}  // namespace
}  // namespace zr
