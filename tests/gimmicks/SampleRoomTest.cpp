// The sample game's first level, the study (content/sample/scenes/level1.json): played in-process with the real
// scene file, then loaded again from the saved preferences as after a restart of the program; the scripted runs
// of tests/scripts/room_restart.N.zrs through the zuravi binary with screenshots of both runs compared; and the
// walk through the study's views (tests/scripts/image_level.zrs) with screenshots of walls and a close-up.
#include <SDL.h>
#include <SDL_image.h>
#include <gtest/gtest.h>

#include <cmath>
#include <map>

#include "GimmickWorld.h"
#include "app/AppTestSupport.h"
#include "app/Game.h"
#include "game_state/EscapeEditorUtility.h"
#include "gimmicks/TapEvent.h"
#include "platform/services/Desktop.h"
#include "platform/tween/TweenEngine.h"
#include "platform/ui/Widgets.h"
#include "views/ImageLookPosition.h"
#include "views/ViewSeams.h"

namespace zr::test {
namespace {

class SampleRoom : public ::testing::Test {
 protected:
  TestWorld world;
  Engine& engine = world.engine;

  SampleRoom() {
    RegisterGimmickTestTypes();
    ResetGimmickState();
    ConnectViewSeams();
    auto game = LoadGameConfig(std::string(ZR_CONTENT_DIR) + "/sample");
    EXPECT_TRUE(game) << game.ErrorMessage();
    if (game) InstallGame(engine, game.Value());
    // Offline: the level's ad banners are no part of the room.
    Desktop(engine).SetReachable(false);
  }
  ~SampleRoom() override {
    engine.Scenes().UnloadAll();
    ResetGimmickState();
  }

  void LoadRoom() {
    auto r = engine.Scenes().LoadSceneNow("Level1");
    ASSERT_TRUE(r) << r.ErrorMessage();
  }
  // As after quitting and starting the program again with the same save folder.
  void RestartRoom() {
    engine.SendApplicationQuit();
    engine.Scenes().UnloadAll();
    SaveDataInLevel::DeleteCachedSaveData();
    EventAction::ClearAll();
    DoorController::OpenSeconDoor.Clear();
    DoorController::UnlockSeconDoor.Clear();
    LoadRoom();
  }
  SceneObject* Obj(const std::string& id) {
    SceneObject* o = engine.ActiveScene() ? engine.ActiveScene()->FindByStableId(id) : nullptr;
    EXPECT_NE(o, nullptr) << "#" << id;
    return o;
  }
  void Press(const std::string& id) {
    SceneObject* o = Obj(id);
    Button* b = o ? o->GetComponent<Button>() : nullptr;
    ASSERT_NE(b, nullptr) << "#" << id << " has no button";
    b->Press();
  }
  // Brings a view on screen as a view button does.
  void Look(const std::string& viewId) { MoveToView(Obj(viewId)->GetComponent<ImageLookPosition>()); }
  void Seconds(double s) { world.Step(static_cast<int>(s * 60 + 0.5)); }
  StateEnum State(const std::string& id) { return Obj(id)->GetComponent<DoorController>()->DoorState(); }
  // Sounds played, the level's background music (started again with every load) left out.
  size_t Plays() {
    auto* r = AudioSystem::For(engine).Recording();
    return r->Count(RecordingAudioBackend::EventKind::Play) - r->Count(RecordingAudioBackend::EventKind::Play, "bgm");
  }

  // The pose and look of every object of the scene, as text (the alpha of shown graphics only).
  std::map<std::string, std::string> Snapshot() {
    std::map<std::string, std::string> out;
    engine.VisitObjects(true, [&](SceneObject* o) {
      const Transform& t = o->GetTransform();
      char buf[256];
      Vec2 p = t.AnchoredPosition();
      Vec3 e = t.LocalEulerAngles();
      std::string look;
      if (auto* g = o->GetComponent<Graphic>(); g && o->ActiveInHierarchy()) look = " alpha " + std::to_string(g->Alpha());
      std::snprintf(buf, sizeof buf, "%d (%.3f %.3f) (%.3f %.3f %.3f)", o->ActiveInHierarchy() ? 1 : 0, p.x, p.y, e.x,
                    e.y, e.z);
      out[o->Path()] = buf + look;
      return true;
    });
    return out;
  }
};

TEST_F(SampleRoom, PlayedRoomComesBackAsItWasLeftWithoutMovementSoundOrFade) {
  LoadRoom();
  world.Step(2);
  Press("tutorialClose");
  Seconds(5.5);  // the opening story
  EXPECT_EQ(State("drawer"), StateEnum::Locked);
  Look("wallSouth");
  Press("boxLid");
  Look("cabinetView");
  Press("cabinetDoor");
  Seconds(1);
  EXPECT_EQ(State("boxLid"), StateEnum::Open);
  EXPECT_EQ(State("cabinetDoor"), StateEnum::Open);
  Look("drawerView");
  Press("drawer");
  Seconds(0.5);
  EXPECT_EQ(State("drawer"), StateEnum::Locked) << "a tap only knocks";
  Press("lever");
  Seconds(0.3);
  EXPECT_EQ(State("drawer"), StateEnum::Locked) << "the lever's animation runs first";
  Seconds(1.2);
  EXPECT_EQ(State("drawer"), StateEnum::Open);
  EXPECT_TRUE(Obj("drawerNote")->ActiveInHierarchy());
  Look("wallNorth");
  Press("switchOff");
  Seconds(2);
  Press("switchOn");
  Seconds(2);
  Look("wallWest");
  Press("shutterRight");
  Seconds(1);
  Look("wallNorth");
  EXPECT_EQ(State("shutterLeft"), StateEnum::Open);
  size_t playsLive = Plays();
  EXPECT_GE(playsLive, 7u) << "open sounds, the knock, the unlock and the chime";
  auto left = Snapshot();

  RestartRoom();
  world.Step(1);  // the level's start-up shows the inventory bar on the first frame
  EXPECT_EQ(engine.Tweens().ActiveCount(), 0u) << "no fade or delayed effect is running";
  auto restored = Snapshot();
  world.Step(1);
  EXPECT_EQ(Snapshot(), restored) << "nothing moves after the restore";
  Seconds(2);
  EXPECT_EQ(Snapshot(), restored);
  EXPECT_EQ(Plays(), playsLive) << "no sound is replayed";
  for (auto& [path, look] : left) {
    auto it = restored.find(path);
    if (it == restored.end()) continue;  // the program's own persistent objects
    EXPECT_EQ(it->second, look) << path;
  }
  EXPECT_EQ(Obj("lever")->GetComponent<TapEvent>()->State(), StateEnum::Open);
  EXPECT_FALSE(Obj("lampGlow")->ActiveInHierarchy());
}

// ---------------------------------------------------------------- scripted runs with screenshots

class Picture {
 public:
  explicit Picture(const std::string& file) {
    SDL_Surface* s = IMG_Load(file.c_str());
    if (!s) return;
    _s = SDL_ConvertSurfaceFormat(s, SDL_PIXELFORMAT_RGBA32, 0);
    SDL_FreeSurface(s);
  }
  ~Picture() {
    if (_s) SDL_FreeSurface(_s);
  }
  Picture(const Picture&) = delete;
  Picture& operator=(const Picture&) = delete;
  bool Ok() const { return _s != nullptr; }
  // Pixels whose channels differ by more than `tolerance` (0..255) from the other picture's; -1 when the sizes
  // differ.
  long Differing(const Picture& o, int tolerance = 3) const {
    if (!_s || !o._s || _s->w != o._s->w || _s->h != o._s->h) return -1;
    long n = 0;
    for (int y = 0; y < _s->h; ++y) {
      const Uint8* a = static_cast<const Uint8*>(_s->pixels) + y * _s->pitch;
      const Uint8* b = static_cast<const Uint8*>(o._s->pixels) + y * o._s->pitch;
      for (int x = 0; x < _s->w * 4; x += 4) {
        bool same = true;
        for (int c = 0; c < 4; ++c) same = same && std::abs(a[x + c] - b[x + c]) <= tolerance;
        n += same ? 0 : 1;
      }
    }
    return n;
  }

 private:
  SDL_Surface* _s = nullptr;
};

// A script of tests/scripts with `extra` lines put before its "quit" line.
std::string WithBeforeQuit(const std::string& script, const std::string& extra) {
  std::string out;
  for (const std::string& line : app_test::Lines(script)) {
    if (line == "quit") out += extra;
    out += line + "\n";
  }
  return out;
}

TEST(SampleRoomRuns, ScreenshotsOfBothRunsLookAlike) {
  app_test::TempDir dir;
  const std::string scripts = std::string(ZR_TEST_DATA_DIR) + "/scripts/";
  const std::string game = std::string(ZR_CONTENT_DIR) + "/sample";
  dir.Write("run1.zrs", WithBeforeQuit(app_test::ReadText(scripts + "room_restart.1.zrs"), "shot " + dir / "left.png" + "\n"));
  dir.Write("run2.zrs", WithBeforeQuit(app_test::ReadText(scripts + "room_restart.2.zrs"), ""));
  // The second run's picture is taken on its first frame, before the taps of its script.
  std::string second = app_test::ReadText(scripts + "room_restart.2.zrs");
  std::string firstFrame;
  for (const std::string& line : app_test::Lines(second)) {
    firstFrame += line + "\n";
    if (line == "frames 1") firstFrame += "shot " + dir / "restored.png" + "\nwait 1\nshot " + dir / "later.png" + "\n";
  }
  dir.Write("run2.zrs", firstFrame);

  // Offline: the level's ad banners (which come a moment after the start) are no part of the room's pictures.
  const std::vector<std::string> offline = {"ZURAVI_OFFLINE=1"};
  auto run1 = app_test::RunZuravi({"run", game, "--script", dir / "run1.zrs", "--save-dir", dir / "save"}, offline);
  if (run1.code == 1 && run1.err.find("window build") != std::string::npos) GTEST_SKIP() << "no window build";
  ASSERT_EQ(run1.code, 0) << app_test::Describe(run1);
  auto run2 = app_test::RunZuravi({"run", game, "--script", dir / "run2.zrs", "--save-dir", dir / "save"}, offline);
  ASSERT_EQ(run2.code, 0) << app_test::Describe(run2);

  Picture left(dir / "left.png"), restored(dir / "restored.png"), later(dir / "later.png");
  ASSERT_TRUE(left.Ok() && restored.Ok() && later.Ok());
  EXPECT_EQ(left.Differing(restored), 0) << "the room as left equals the room restored on the first frame";
  EXPECT_EQ(restored.Differing(later), 0) << "and nothing moves or fades afterwards";
}

// The walk of tests/scripts/image_level.zrs with a picture at each "# shot: NAME" line: the walls and the
// close-up look different from each other.
TEST(SampleRoomRuns, ScreenshotsOfTwoWallsAndACloseUpDiffer) {
  app_test::TempDir dir;
  const std::string game = std::string(ZR_CONTENT_DIR) + "/sample";
  std::string script;
  for (const std::string& line : app_test::Lines(app_test::ReadText(std::string(ZR_TEST_DATA_DIR) + "/scripts/image_level.zrs")))
    script += (line.rfind("# shot: ", 0) == 0 ? "shot " + dir / (line.substr(8) + ".png") : line) + "\n";
  dir.Write("walk.zrs", script);
  auto run = app_test::RunZuravi({"run", game, "--script", dir / "walk.zrs", "--save-dir", dir / "save"});
  if (run.code == 1 && run.err.find("window build") != std::string::npos) GTEST_SKIP() << "no window build";
  ASSERT_EQ(run.code, 0) << app_test::Describe(run);
  Picture north(dir / "north.png"), east(dir / "east.png"), desk(dir / "desk.png");
  ASSERT_TRUE(north.Ok() && east.Ok() && desk.Ok());
  const long quarter = 1080L * 1920 / 4;
  EXPECT_GT(north.Differing(east), quarter);
  EXPECT_GT(north.Differing(desk), quarter);
  EXPECT_GT(east.Differing(desk), quarter);
}

}  // namespace
}  // namespace zr::test
