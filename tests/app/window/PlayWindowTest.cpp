// `zuravi play` in a real window on a virtual display (Xvfb): the sample scene is shown, a click travels the
// window's pointer path to the button's scene event, resizing letterboxes, and closing the window runs the
// quit notification (the save cycle writes the preference store) before the program exits.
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

class PlayWindowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!VirtualDisplay::Installed())
      GTEST_SKIP() << "Xvfb is not installed (scripts/install-deps installs it); the window test needs a virtual display";
    display = std::make_unique<VirtualDisplay>(dir);
    ASSERT_FALSE(display->Display().empty()) << "Xvfb did not start: " << display->Error();
    env = PlayEnvironment(*display, dir);
  }

  std::unique_ptr<Child> Play(const std::string& events, const std::string& scene = "Title",
                              const std::map<std::string, std::string>& moreEnv = {},
                              const std::string& game = SAMPLE) {
    WriteFile(dir.File("events.txt"), events);
    auto e = env;
    for (auto& [k, v] : moreEnv) e[k] = v;
    return std::make_unique<Child>(
        std::vector<std::string>{ZURAVI_EXE, "play", game, "--scene", scene, "--save-dir", dir.File("save"), "--events", dir.File("events.txt")},
        e, dir.File("play.out"), dir.File("play.err"));
  }
  std::string Prefs() {
    int code = RunToEnd({ZURAVI_EXE, "prefs", dir.File("save")}, {}, dir.File("prefs.out"), dir.File("prefs.err"));
    return code == 0 ? ReadFile(dir.File("prefs.out")) : "(exit " + std::to_string(code) + ") " + ReadFile(dir.File("prefs.err"));
  }

  TempDir dir;
  std::unique_ptr<VirtualDisplay> display;
  std::map<std::string, std::string> env;
};

TEST_F(PlayWindowTest, ShowsTheSceneAndAClickInTheLetterboxedWindowRunsTheButtonsEvent) {
  auto play = Play("wait 10\n"
                   "shot " + dir.File("before.png") + "\n"
                   "resize 900 700\n"  // landscape: the portrait screen gets bars left and right
                   "wait 10\n"
                   "click " + std::to_string(MENU_BUTTON.x) + " " + std::to_string(MENU_BUTTON.y) + "\n"
                   "wait 10\n"
                   "shot " + dir.File("after.png") + "\n"
                   "close\n");
  auto code = play->Wait(seconds(120));
  ASSERT_TRUE(code.has_value()) << "zuravi play did not end\n" << play->Out() << play->Err();
  ASSERT_EQ(*code, 0) << play->Out() << play->Err();
  EXPECT_NE(play->Out().find("zuravi play: window "), std::string::npos) << play->Out();

  Picture before(dir.File("before.png"));
  ASSERT_TRUE(before.Ok());
  EXPECT_LT(std::fabs(before.Width() * 1920.0f / before.Height() - 1080), 4) << "the window keeps the portrait aspect";
  for (const auto& probe : SAMPLE_PROBES) EXPECT_TRUE(Near(before.At(probe.at), probe.color)) << probe.what;
  EXPECT_GT(before.BrightIn(TITLE_AREA), 500);

  Picture after(dir.File("after.png"));
  ASSERT_TRUE(after.Ok());
  EXPECT_EQ(after.Width(), 900);
  EXPECT_EQ(after.Height(), 700);
  EXPECT_GT(after.Fit().offsetX, 100) << "bars left and right";
  EXPECT_TRUE(Near(after.Raw(20, 350), Color::Black())) << "left bar";
  EXPECT_TRUE(Near(after.Raw(880, 350), Color::Black())) << "right bar";
  for (const auto& probe : CLICKED_PROBES) EXPECT_TRUE(Near(after.At(probe.at), probe.color)) << probe.what;
}

TEST_F(PlayWindowTest, The3DRoomIsDrawnInTheWindowAndAClickReachesAModelThroughTheCamera) {
  auto play = Play("wait 10\n"
                   "shot " + dir.File("before.png") + "\n"
                   "click 850 1010\n"  // the vase (a model with no collider)
                   "wait 10\n"
                   "shot " + dir.File("after.png") + "\n"
                   "close\n",
                   "Showroom");
  auto code = play->Wait(seconds(120));
  ASSERT_TRUE(code.has_value()) << "zuravi play did not end\n" << play->Out() << play->Err();
  ASSERT_EQ(*code, 0) << play->Out() << play->Err();
  EXPECT_NE(play->Out().find("zuravi play: 3D drawing through SDL2 window"), std::string::npos) << play->Out();
  Picture before(dir.File("before.png")), after(dir.File("after.png"));
  ASSERT_TRUE(before.Ok() && after.Ok());
  Color vase = before.At({850, 1010}), red = before.At({860, 1261}), yellow = after.At({860, 1261});
  EXPECT_GT(vase.b, std::max(vase.r, vase.g) + 0.15f) << "the blue vase";
  EXPECT_GT(red.r, std::max(red.g, red.b) + 0.4f) << "the red flower";
  EXPECT_TRUE(yellow.r > 0.5f && yellow.g > 0.4f && yellow.b < 0.2f) << "the yellow flower after the click";
  EXPECT_GT(before.BrightIn({300, 1700, 480, 140}), 300) << "the title label over the 3D world";
}

TEST_F(PlayWindowTest, ClosingTheWindowRunsTheQuitNotificationBeforeTheProgramEnds) {
  // Control: a window that is killed instead of closed leaves nothing saved (nothing else saves in this scene
  // without a pause or a focus change).
  {
    auto play = Play("wait 5\nshot " + dir.File("shown.png") + "\nwait 100000\n");
    ASSERT_TRUE(play->WaitForOutput("zuravi play: saved", seconds(60))) << play->Out() << play->Err();
    play->Kill(SIGKILL);
    play->Wait(seconds(10));
    std::string prefs = Prefs();
    EXPECT_EQ(prefs.find("\"0\""), std::string::npos) << prefs;
  }
  auto play = Play("wait 5\nclose\n");
  auto code = play->Wait(seconds(120));
  ASSERT_TRUE(code.has_value()) << play->Out() << play->Err();
  ASSERT_EQ(*code, 0) << play->Out() << play->Err();
  // The save cycle (DataSaveManager on quit) wrote the level store of build index 0.
  std::string prefs = Prefs();
  EXPECT_NE(prefs.find("\"0\""), std::string::npos) << prefs;
  // One line, at the end, says so and where.
  std::string out = play->Out();
  const std::string saved = "zuravi: the game was saved in " + dir.File("save") + "/prefs.sqlite\n";
  ASSERT_GE(out.size(), saved.size()) << out;
  EXPECT_EQ(out.substr(out.size() - saved.size()), saved) << out;
  EXPECT_EQ(out.find("the game was saved"), out.rfind("the game was saved")) << "said once\n" << out;
}

TEST_F(PlayWindowTest, TheWindowFollowsTheUsersLocaleWithoutTheLanguageOption) {
  for (const char* locale : {"ja_JP.UTF-8", "en_US.UTF-8"}) {
    auto play = Play("wait 10\nshot " + dir.File(std::string(locale) + ".png") + "\nclose\n", "Utilities",
                     {{"LANG", locale}, {"LC_ALL", ""}, {"LC_MESSAGES", ""}});
    auto code = play->Wait(seconds(120));
    ASSERT_TRUE(code.has_value()) << play->Out() << play->Err();
    ASSERT_EQ(*code, 0) << play->Out() << play->Err();
    if (std::string(locale) == "ja_JP.UTF-8")
      EXPECT_NE(play->Out().find("language ja-JP from the locale (device: Japanese)"), std::string::npos) << play->Out();
    else
      EXPECT_NE(play->Out().find("language en-US from the locale (device: Other)"), std::string::npos) << play->Out();
  }
  Picture ja(dir.File("ja_JP.UTF-8.png")), en(dir.File("en_US.UTF-8.png"));
  ASSERT_TRUE(ja.Ok() && en.Ok());
  EXPECT_GT(ja.BrightIn(GREETING_AREA), 100) << "the greeting is drawn";
  EXPECT_GT(PixelsThatDiffer(ja, en, GREETING_AREA), 100) << "a Japanese device sees ようこそ, not Welcome";
}

TEST_F(PlayWindowTest, SavesGoToTheGamesOwnFolderAndTheScreenMayBeAnotherPhones) {
  // A save folder of the old kind, named by the game folder's last name, may be another game's: it is named and
  // left alone.
  const std::string data = dir.File("data");
  std::filesystem::create_directories(data + "/zuravi/sample");
  WriteFile(data + "/zuravi/sample/prefs.sqlite", "");
  WriteFile(dir.File("events.txt"), "wait 5\nclose\n");
  auto e = env;
  e["XDG_DATA_HOME"] = data;
  Child play({ZURAVI_EXE, "play", SAMPLE, "--scene", "Title", "--size", "540x960", "--dpi", "480", "--events",
              dir.File("events.txt")},
             e, dir.File("play.out"), dir.File("play.err"));
  auto code = play.Wait(seconds(120));
  ASSERT_TRUE(code.has_value()) << play.Out() << play.Err();
  ASSERT_EQ(*code, 0) << play.Out() << play.Err();
  const std::string own = data + "/zuravi/org.zuravirozorov.sample";
  EXPECT_NE(play.Out().find("save folder " + own + "\n"), std::string::npos) << play.Out();
  EXPECT_NE(play.Out().find("zuravi: the game was saved in " + own + "/prefs.sqlite"), std::string::npos) << play.Out();
  EXPECT_NE(play.Out().find("saves of a game in a folder named \"sample\" are in " + data + "/zuravi/sample; they are "
                            "not used"),
            std::string::npos)
      << play.Out();
  EXPECT_EQ(ReadFile(data + "/zuravi/sample/prefs.sqlite"), "") << "left as it was";
  EXPECT_NE(play.Out().find(" showing 540x960,"), std::string::npos) << play.Out();
}

// A scene's FPSInitializer slows the window to its target rate: 20 frames at 10 a second take two seconds (at
// the display's 60 they would take a third of one).
TEST_F(PlayWindowTest, TheWindowKeepsTheTargetFrameRateThatFPSInitializerSets) {
  std::filesystem::create_directories(dir.File("slow/scenes"));
  WriteFile(dir.File("slow/game.json"),
            R"({ "title": "Slow", "scenes": [ { "name": "Room", "file": "scenes/room.json" } ], "startScene": "Room",
                 "referenceResolution": [360, 640], "languages": ["en"] })");
  WriteFile(dir.File("slow/scenes/room.json"),
            R"({ "objects": [ { "name": "Fps", "components": [ { "type": "FPSInitializer", "_targetFPS": 10 } ] } ] })");
  auto play = Play("wait 5\nshot " + dir.File("a.png") + "\nwait 20\nshot " + dir.File("b.png") + "\nclose\n",
                   "Room", {}, dir.File("slow"));
  auto code = play->Wait(seconds(120));
  ASSERT_TRUE(code.has_value()) << play->Out() << play->Err();
  ASSERT_EQ(*code, 0) << play->Out() << play->Err();
  EXPECT_NE(play->Out().find("zuravi play: frames paced with vertical sync off, 10 frames a second"), std::string::npos)
      << play->Out();
  auto elapsed = std::filesystem::last_write_time(dir.File("b.png")) - std::filesystem::last_write_time(dir.File("a.png"));
  EXPECT_GE(std::chrono::duration<double>(elapsed).count(), 1.8) << play->Out();
}

TEST_F(PlayWindowTest, TheThreeDimensionalLevelTakesClicksDragsArrowsAndTheBackButton) {
  // The right arrow turns to the cabinet, a click on it goes to its look position, a drag across the cabinet
  // door opens nothing, a click opens it, and the back button returns to the room.
  auto play = Play("wait 10\n"
                   "click 930 460\n"
                   "wait 40\n"
                   "click 540 980\n"
                   "wait 60\n"
                   "press 400 728\nmove 450 728\nmove 550 728\nmove 650 728\nrelease 650 728\n"
                   "wait 30\n"
                   "shot " + dir.File("look.png") + "\n"
                   "click 540 728\n"
                   "wait 80\n"
                   "click 540 460\n"
                   "wait 60\n"
                   "close\n",
                   "Level2");
  auto code = play->Wait(seconds(120));
  ASSERT_TRUE(code.has_value()) << "zuravi play did not end\n" << play->Out() << play->Err();
  ASSERT_EQ(*code, 0) << play->Out() << play->Err();
  // At the look position, the shut cabinet door fills the middle of the view.
  Picture look(dir.File("look.png"));
  ASSERT_TRUE(look.Ok());
  Color door = look.At({540, 900});
  EXPECT_TRUE(door.r > 0.25f && door.r > 1.3f * door.g && door.g > door.b) << door.r << " " << door.g << " " << door.b;
  std::string prefs = Prefs();
  EXPECT_NE(prefs.find("cabinet:Open"), std::string::npos) << prefs;
  EXPECT_EQ(prefs.find("cabinet:Open"), prefs.rfind("cabinet:Open")) << prefs;
  // Back in the room when the window closed.
  EXPECT_NE(prefs.find(R"(\"value\":\"0;1.6;0\")"), std::string::npos) << prefs;
}

TEST_F(PlayWindowTest, ABadEventScriptIsReportedWithExitCodeTwo) {
  auto play = Play("wait 2\njump 3\n");
  auto code = play->Wait(seconds(60));
  ASSERT_TRUE(code.has_value());
  EXPECT_EQ(*code, 2);
  EXPECT_NE(play->Err().find("events.txt:2: unknown command \"jump\""), std::string::npos) << play->Err();
}

}  // namespace
}  // namespace zr
