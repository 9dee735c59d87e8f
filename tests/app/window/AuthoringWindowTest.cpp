// The authoring tools in a real window on a virtual display (Xvfb): a play-through recorded through the window's
// input path (injected window events) replays headless with the same level store and the same pictures, and
// --watch reloads an edited scene while the game runs, keeping the level store, and shows a broken edit's lint
// finding instead of loading it.
#include <chrono>
#include <filesystem>
#include <gtest/gtest.h>

#include "app/window/ProcessSupport.h"
#include "app/window/SampleProbes.h"
#include "app/window/VirtualDisplay.h"

namespace zr {
namespace {

using namespace window_test;
using std::chrono::seconds;

const std::string SAMPLE = std::string(ZR_CONTENT_DIR) + "/sample";

// Grid points of the game's screen where two pictures differ by more than a little, out of all points looked at.
double ShareThatDiffers(const Picture& a, const Picture& b, int screenW, int screenH) {
  int differ = 0, all = 0;
  for (float y = 10; y < static_cast<float>(screenH); y += 40)
    for (float x = 10; x < static_cast<float>(screenW); x += 40, ++all)
      if (!Near(a.At({x, y}), b.At({x, y}), 40.0f / 255)) ++differ;
  return all ? static_cast<double>(differ) / all : 1;
}

class AuthoringWindowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!VirtualDisplay::Installed())
      GTEST_SKIP() << "Xvfb is not installed (scripts/install-deps installs it); the window test needs a virtual display";
    display = std::make_unique<VirtualDisplay>(dir);
    ASSERT_FALSE(display->Display().empty()) << "Xvfb did not start: " << display->Error();
    env = PlayEnvironment(*display, dir);
  }
  std::string Prefs(const std::string& saveDir) {
    int code = RunToEnd({ZURAVI_EXE, "prefs", saveDir}, {}, dir.File("prefs.out"), dir.File("prefs.err"));
    return code == 0 ? ReadFile(dir.File("prefs.out")) : "(exit " + std::to_string(code) + ") " + ReadFile(dir.File("prefs.err"));
  }

  TempDir dir;
  std::unique_ptr<VirtualDisplay> display;
  std::map<std::string, std::string> env;
};

TEST_F(AuthoringWindowTest, APlayThroughRecordedInTheWindowReplaysHeadlessWithTheSameStoreAndPictures) {
  // The level select, level 1, its tutorial closed, a turn to the east wall and the cabinet opened.
  WriteFile(dir.File("events.txt"), "wait 10\nshot " + dir.File("window_select.png") +
                                        "\nclick 540 1220\nwait 40\nclick 540 760\nwait 40\nclick 960 330\nwait 40\n"
                                        "click 540 980\nwait 20\nclick 480 1390\nwait 60\nshot " +
                                        dir.File("window_cabinet.png") + "\nclose\n");
  // Offline, so that no ad banner lies over the pictures: the banners are the ad network's own drawing (with its
  // own tests), not part of what a recording replays.
  auto offline = env;
  offline["ZURAVI_OFFLINE"] = "1";
  Child play({ZURAVI_EXE, "play", SAMPLE, "--save-dir", dir.File("played"), "--events", dir.File("events.txt"), "--record",
              dir.File("rec.zrs")},
             offline, dir.File("play.out"), dir.File("play.err"));
  auto code = play.Wait(seconds(120));
  ASSERT_TRUE(code.has_value()) << "zuravi play did not end\n" << play.Out() << play.Err();
  ASSERT_EQ(*code, 0) << play.Out() << play.Err();
  EXPECT_NE(play.Out().find("zuravi: the play-through was recorded in " + dir.File("rec.zrs")), std::string::npos)
      << play.Out();

  std::string rec = ReadFile(dir.File("rec.zrs"));
  // The seed the window was given is the one the recording notes; the clicks are pointer lines of finger 0.
  size_t seedAt = play.Out().find(", seed ");
  ASSERT_NE(seedAt, std::string::npos) << play.Out();
  std::string seed = play.Out().substr(seedAt + 7, play.Out().find(',', seedAt + 7) - seedAt - 7);
  EXPECT_NE(rec.find("\ndevice seed " + seed + "\n"), std::string::npos) << rec;
  EXPECT_NE(rec.find("\nstart LevelSelect\n"), std::string::npos) << rec;
  EXPECT_NE(rec.find("\ndown 0 540 "), std::string::npos) << rec;
  EXPECT_NE(rec.find("\nup 0 540 "), std::string::npos) << rec;
  EXPECT_NE(rec.find("\nshot " + dir.File("window_cabinet.png") + "\nquit\n"), std::string::npos) << rec;

  // The replay's pictures go beside the window's.
  std::string replay = rec;
  for (size_t at = replay.find("window_"); at != std::string::npos; at = replay.find("window_", at))
    replay.replace(at, 7, "replay_");
  // A recording ends in expect lines like a script.
  replay += "expect pref SavedLevel 1\n";
  WriteFile(dir.File("replay.zrs"), replay);
  int replayed = RunToEnd({ZURAVI_EXE, "run", SAMPLE, "--replay", dir.File("replay.zrs"), "--save-dir", dir.File("replayed")},
                          {{"ZURAVI_OFFLINE", "1"}}, dir.File("replay.out"), dir.File("replay.err"));
  ASSERT_EQ(replayed, 0) << ReadFile(dir.File("replay.out")) << ReadFile(dir.File("replay.err"));

  std::string played = Prefs(dir.File("played"));
  EXPECT_NE(played.find("\"SavedLevel\""), std::string::npos) << played;
  EXPECT_EQ(Prefs(dir.File("replayed")), played) << "the same level store and preferences";

  Picture windowSelect(dir.File("window_select.png")), windowCabinet(dir.File("window_cabinet.png"));
  Picture replaySelect(dir.File("replay_select.png")), replayCabinet(dir.File("replay_cabinet.png"));
  ASSERT_TRUE(windowSelect.Ok() && windowCabinet.Ok() && replaySelect.Ok() && replayCabinet.Ok());
  EXPECT_LT(ShareThatDiffers(windowSelect, replaySelect, SAMPLE_W, SAMPLE_H), 0.03);
  EXPECT_LT(ShareThatDiffers(windowCabinet, replayCabinet, SAMPLE_W, SAMPLE_H), 0.03);
  // The comparison tells two frames of the play-through apart (the level select and the room).
  EXPECT_GT(ShareThatDiffers(windowSelect, windowCabinet, SAMPLE_W, SAMPLE_H), 0.1);
}

// A room with a wall of one colour and a light switch whose state the level store keeps.
std::string Room(const std::string& wall) {
  return R"({ "objects": [
  { "name": "Canvas", "rect": {}, "components": [ { "type": "Canvas", "referenceResolution": [360, 640] } ],
    "children": [
      { "name": "Wall", "rect": { "anchors": [0, 0, 1, 1], "size": [0, 0] },
        "components": [ { "type": "Image", "color": )" + wall + R"(, "raycastTarget": false } ] },
      { "name": "Switch", "id": "switch", "rect": { "position": [0, -200], "size": [120, 120] },
        "components": [
          { "type": "TapEvent_Switch", "_closeObject": "#switchOff", "_openObject": "#switchOn", "_isOpenDefault": false,
            "_state": "Close" },
          { "type": "UniqueId", "uniqueId": "light" } ],
        "children": [
          { "name": "Off", "id": "switchOff", "rect": { "anchors": [0, 0, 1, 1], "size": [0, 0] },
            "components": [ { "type": "Image", "color": [0.3, 0.3, 0.3, 1] }, { "type": "Button" } ] },
          { "name": "On", "id": "switchOn", "active": false, "rect": { "anchors": [0, 0, 1, 1], "size": [0, 0] },
            "components": [ { "type": "Image", "color": [1, 0.9, 0.2, 1] }, { "type": "Button" } ] } ] } ] },
  { "name": "SaveCycle", "components": [ { "type": "DataSaveManager" } ] } ] })";
}

TEST_F(AuthoringWindowTest, WatchReloadsAnEditedSceneKeepingTheLevelStoreAndShowsABrokenEditsFinding) {
  const std::string game = dir.File("watch");
  std::filesystem::create_directories(game + "/scenes");
  WriteFile(game + "/game.json", R"({ "id": "org.example.watch", "title": "Watch",
      "scenes": [ { "name": "Room", "file": "scenes/room.json" } ], "referenceResolution": [360, 640], "languages": ["en"] })");
  WriteFile(game + "/scenes/room.json", Room("[0.8, 0.1, 0.1, 1]"));
  // The switch is turned on, then the test edits the file while the game runs; the events wait for its go.
  WriteFile(dir.File("events.txt"), "wait 10\nclick 180 120\nwait 10\nshot " + dir.File("a.png") + "\nwaitfor " +
                                        dir.File("go1") + "\nwait 5\nshot " + dir.File("b.png") + "\nwaitfor " +
                                        dir.File("go2") + "\nwait 5\nshot " + dir.File("c.png") + "\nclose\n");
  Child play({ZURAVI_EXE, "play", game, "--watch", "--save-dir", dir.File("save"), "--events", dir.File("events.txt")}, env,
             dir.File("play.out"), dir.File("play.err"));
  ASSERT_TRUE(play.WaitForOutput("saved " + dir.File("a.png"), seconds(60))) << play.Out() << play.Err();

  WriteFile(game + "/scenes/room.json", Room("[0.1, 0.1, 0.8, 1]"));
  ASSERT_TRUE(play.WaitForOutput("zuravi play: scenes/room.json changed; scene Room reloaded", seconds(30)))
      << play.Out() << play.Err();
  WriteFile(dir.File("go1"), "");
  ASSERT_TRUE(play.WaitForOutput("saved " + dir.File("b.png"), seconds(30))) << play.Out() << play.Err();

  WriteFile(game + "/scenes/room.json", Room(R"("blue")"));
  ASSERT_TRUE(play.WaitForOutput("scenes/room.json changed; not reloaded, lint found 1 problem:", seconds(30)))
      << play.Out() << play.Err();
  WriteFile(dir.File("go2"), "");
  auto code = play.Wait(seconds(60));
  ASSERT_TRUE(code.has_value()) << play.Out() << play.Err();
  ASSERT_EQ(*code, 0) << play.Out() << play.Err();
  EXPECT_NE(play.Out().find("[warning]   scenes/room.json: Canvas/Wall: Image.color: "), std::string::npos) << play.Out();

  struct Look {
    const char* picture;
    Vec2 at;
    Color color;
    const char* what;
  } looks[] = {
      {"a.png", {180, 400}, {0.8f, 0.1f, 0.1f, 1}, "the red wall"},
      {"a.png", {180, 120}, {1, 0.9f, 0.2f, 1}, "the switch turned on"},
      {"b.png", {180, 400}, {0.1f, 0.1f, 0.8f, 1}, "the wall as edited"},
      {"b.png", {180, 120}, {1, 0.9f, 0.2f, 1}, "the switch still on after the reload"},
      {"c.png", {180, 400}, {0.1f, 0.1f, 0.8f, 1}, "the game goes on with the last good scene"},
      {"c.png", {180, 120}, {1, 0.9f, 0.2f, 1}, "the switch still on"},
  };
  for (auto& l : looks) {
    Picture p(dir.File(l.picture));
    ASSERT_TRUE(p.Ok()) << l.picture;
    EXPECT_TRUE(Near(p.At({l.at.x * 3, l.at.y * 3}), l.color)) << l.picture << ": " << l.what;
  }
  // The finding is shown over the top of the screen, in white on dark red.
  Picture shown(dir.File("c.png")), before(dir.File("b.png"));
  EXPECT_GT(shown.BrightIn({0, 600 * 3, 360 * 3, 40 * 3}), 50) << "text of the finding";
  EXPECT_EQ(before.BrightIn({0, 600 * 3, 360 * 3, 40 * 3}), 0);
  EXPECT_NE(Prefs(dir.File("save")).find("light:Open"), std::string::npos) << Prefs(dir.File("save"));
}

}  // namespace
}  // namespace zr
