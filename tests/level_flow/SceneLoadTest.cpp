// The scene loader in both builds, and the title transitions that preload the first game scene.
#include <gtest/gtest.h>

#include "game_state/EscapeEditorUtility.h"
#include "level_flow/SceneFlowFixture.h"
#include "level_flow/SceneTransition.h"
#include "platform/ui/Graphics.h"

namespace zr::test {
namespace {

// Drives LoadSceneManager and the title transition components through small scene sets written as
// text, then checks which scenes became active, what NextSceneName holds and which level name
// reached the container hook. Selecting an episode and starting in EscapeGame_Play puts the loader
// in its container behaviour; without an episode the same calls act as the stand-alone game. Start
// empties the record of loads, so `loaded` then holds just what the tested call caused. Loads
// finish over frames, so the tests step the engine between a call and the check of its result.
std::string Marker(const std::string& name) { return R"({ "name": ")" + name + R"(" })"; }

// A title scene with one transition component; `fields` are its scene fields.
std::string TitleWith(const std::string& type, const std::string& fields) {
  // The comma after the type is written whatever follows, so `fields` must hold at least one
  // member; an empty string would leave a trailing comma, which is not valid JSON.
  return R"({ "name": "Transition", "components": [ { "type": ")" + type + R"(", )" + fields + " } ] }";
}

// One build list serves both builds: the rooms are the stand-alone levels, while EscapeGame_Play
// and LobbyScene are where the container cases end up. Tests also call SetUp by hand inside loops,
// so it has to work more than once per test.
class LoaderTest : public SceneFlowTest {
 protected:
  void SetUp() override {
    SceneFlowTest::SetUp();
    Scenes({{"Title", Marker("TitleMarker")},
            {"RoomA", Marker("RoomAMarker")},
            {"RoomB", Marker("RoomBMarker")},
            {"EscapeGame_Play", Marker("PlayMarker")},
            {"LobbyScene", Marker("LobbyMarker")}});
  }
};

// What one loader operation leaves after a frame, in each build.
struct LoaderCase {
  std::string name;
  // True selects an episode and starts in EscapeGame_Play; false starts in RoomA with no episode,
  // which is the stand-alone game.
  bool fromLobby;
  std::function<void()> call;
  std::vector<std::string> loads;  // scenes made active by the operation
  std::string nextSceneName;
  // Unset means the container hook must not be called at all, which differs from a call with an
  // empty name.
  std::optional<std::string> nextLevel;
};

TEST_F(LoaderTest, EachOperationLoadsWhatItsBuildNeeds) {
  // The same call splits by build. LoadEscapeGameScene("RoomB") makes RoomB active in the
  // stand-alone game; in the container it loads EscapeGame_Play and passes "RoomB" on as the next
  // level. Lobby and play-scene calls do nothing stand-alone, so they expect no load and an empty
  // name.
  const std::vector<LoaderCase> cases = {
      {"level, stand-alone", false, [] { LoadSceneManager::LoadEscapeGameScene("RoomB"); }, {"RoomB"}, "RoomB", {}},
      {"level, container", true, [] { LoadSceneManager::LoadEscapeGameScene("RoomB"); }, {"EscapeGame_Play"},
       "EscapeGame_Play", "RoomB"},
      {"level in the background, stand-alone", false, [] { LoadSceneManager::LoadEscapeGameSceneAsync("RoomB"); },
       {"RoomB"}, "RoomB", {}},
      {"level in the background, container", true, [] { LoadSceneManager::LoadEscapeGameSceneAsync("RoomB"); },
       {"EscapeGame_Play"}, "EscapeGame_Play", "RoomB"},
      {"container scene, stand-alone", false, [] { LoadSceneManager::LoadContainerAppScene("LobbyScene"); }, {}, "",
       {}},
      {"container scene, container", true, [] { LoadSceneManager::LoadContainerAppScene("LobbyScene"); },
       {"LobbyScene"}, "LobbyScene", {}},
      {"play scene, stand-alone", false, [] { LoadSceneManager::LoadEscapeGamePlayScene(); }, {}, "", {}},
      {"play scene, container", true, [] { LoadSceneManager::LoadEscapeGamePlayScene(); }, {"EscapeGame_Play"},
       "EscapeGame_Play", {}},
      {"play scene in the background, container", true, [] { LoadSceneManager::LoadEscapeGamePlaySceneAsync(); },
       {"EscapeGame_Play"}, "EscapeGame_Play", {}},
      {"lobby, stand-alone", false, [] { LoadSceneManager::LoadLobbyScene(); }, {}, "", {}},
      {"lobby, container", true, [] { LoadSceneManager::LoadLobbyScene(); }, {"LobbyScene"}, "LobbyScene", {}},
  };
  for (const LoaderCase& c : cases) {
    SCOPED_TRACE(c.name);
    // The cases share one test body, so the state is reset and SetUp run again by hand; this
    // clears the recorded values and installs the hooks and scene list anew.
    ResetLevelFlowState();
    SetUp();
    if (c.fromLobby) SelectEpisode("Ep1");
    Start(c.fromLobby ? "EscapeGame_Play" : "RoomA");
    nextLevel.reset();
    c.call();
    // The background forms need frames to finish, so one two-frame step serves both them and the
    // direct calls.
    Step(2);
    EXPECT_EQ(loaded, c.loads);
    EXPECT_EQ(LoadSceneManager::NextSceneName, c.nextSceneName);
    EXPECT_EQ(nextLevel, c.nextLevel);
    EXPECT_TRUE(Errors().empty()) << Errors().front();
  }
}

TEST_F(LoaderTest, ContainerBackgroundFormsHoldActivationAndTheStandAloneOnesReturnNothing) {
  // No episode is selected yet, so both calls take the stand-alone path and give no operation to
  // hold.
  EXPECT_EQ(LoadSceneManager::LoadContainerAppSceneAsync("LobbyScene"), nullptr);
  EXPECT_EQ(LoadSceneManager::LoadEscapeGamePlaySceneAsync(), nullptr);

  SelectEpisode("Ep1");
  Start("EscapeGame_Play");
  auto op = LoadSceneManager::LoadContainerAppSceneAsync("LobbyScene");
  ASSERT_NE(op, nullptr);
  // The hold must be set before the next frame, or the lobby could become active before its
  // progress is looked at.
  op->SetAllowSceneActivation(false);
  Step(3);
  EXPECT_FLOAT_EQ(op->Progress(), 0.9f);
  EXPECT_EQ(Active(), "") << "the play scene is unloaded first; the lobby waits for its activation";
  op->SetAllowSceneActivation(true);
  Step();
  EXPECT_EQ(Active(), "LobbyScene");
}

// The lobby return saves what the level's objects hold and drops the cached store, so the next episode's level
// reads its own; the stand-alone game has no lobby and neither saves nor loads.
TEST_F(LoaderTest, LobbyReturnSavesAndDropsTheLevelStoreOnlyInTheContainer) {
  for (bool fromLobby : {false, true}) {
    SCOPED_TRACE(fromLobby ? "container" : "stand-alone");
    ResetLevelFlowState();
    SetUp();
    if (fromLobby) SelectEpisode("Ep1");
    Start(fromLobby ? "EscapeGame_Play" : "RoomA");
    const std::string key = EscapeEditorUtility::DataKey::CurrentLevel();
    // In the stand-alone run Save is not raised and the writer below stays idle, so this object is
    // the test's own source of the cached data that must still be there at the end.
    SaveDataInLevel store;
    // Writes when Save is raised and at no other time, so "door:Open" reaches the preferences only
    // if the lobby return raises Save before it stores the level data.
    EventAction::Save.Subscribe({this, "writer"}, [] { SaveDataInLevel().AddData("door", StateEnum::Open); });
    LoadSceneManager::LoadLobbyScene();
    Step();
    EXPECT_EQ(prefs.GetString(key, "<none>"), fromLobby ? "door:Open" : "<none>");
    EXPECT_EQ(SaveDataInLevel::HasCachedData(), !fromLobby);
    EXPECT_EQ(Active(), fromLobby ? "LobbyScene" : "RoomA");
    EventAction::Save.Unsubscribe({this, "writer"});
  }
}

// ---------------------------------------------------------------- title transitions

class TransitionTest : public SceneFlowTest {
 protected:
  void Game(const std::string& titleObjects) {
    Scenes({{"Title", titleObjects},
            {"Room1", Marker("Room1Marker")},
            {"Room2", Marker("Room2Marker")},
            {"Room3", Marker("Room3Marker")},
            {"EscapeGame_Play", Marker("PlayMarker")}});
  }
  static std::string LevelTransition(bool preload) {
    // The scene list mixes plain names with an object holding m_SceneName, so both written forms
    // of a scene reference are read.
    return TitleWith("SceneTransition_EscapeGameLevel",
                     std::string(R"("_mainGameScenes": ["Room1", "Room2", { "m_SceneName": "Room3" }], )") +
                         R"("_isLoadStartOnAwake": )" + (preload ? "true" : "false"));
  }
};

TEST_F(TransitionTest, TheLevelTransitionStartsTheMainSceneOfTheSavedLevel) {
  Game(LevelTransition(false));
  // Saved levels count from 1, so 2 gives Room2 and 3 gives Room3. An absent value, 0, -1 and
  // numbers past the list, such as 4, fall back to the first scene.
  const std::vector<std::pair<std::optional<int>, std::string>> cases = {
      {std::nullopt, "Room1"}, {0, "Room1"}, {-1, "Room1"}, {1, "Room1"},
      {2, "Room2"},            {3, "Room3"}, {4, "Room1"},  {5, "Room1"}};
  Start("Title");
  auto* t = Get<SceneTransition_EscapeGameLevel>("Transition");
  ASSERT_NE(t, nullptr);
  for (auto& [saved, scene] : cases) {
    if (saved)
      prefs.SetInt("SavedLevel", *saved);
    else
      prefs.DeleteKey("SavedLevel");
    EXPECT_EQ(t->GetLoadSceneName(), scene) << (saved ? std::to_string(*saved) : "absent");
  }
  t->SetMainGameScenes({});
  EXPECT_EQ(t->GetLoadSceneName(), "");
}

TEST_F(TransitionTest, APreloadedLevelWaitsOnTheTitleUntilThePlayerStarts) {
  Game(LevelTransition(true));
  // The level is stored before Start because the preload picks its scene in the first frame.
  prefs.SetInt("SavedLevel", 2);
  Start("Title");
  Step(30);
  auto* t = Get<SceneTransition_EscapeGameLevel>("Transition");
  ASSERT_NE(t->PendingLoad(), nullptr);
  EXPECT_FLOAT_EQ(t->PendingLoad()->Progress(), 0.9f);
  EXPECT_EQ(Active(), "Title");
  t->SceneChangeAsyncLoaded();
  Step();
  EXPECT_EQ(Active(), "Room2");
  EXPECT_EQ(loaded, std::vector<std::string>{"Room2"});
}

// The wait routine activates a load that is ready at its first look, without the 3 s pause; started while the
// first-frame preload is still held, it takes that load over instead of queueing a second one behind it (which
// the held one would block for good).
TEST_F(TransitionTest, TheWaitRoutineActivatesAReadyLoadAtOnce) {
  for (bool preload : {false, true}) {
    SCOPED_TRACE(preload ? "after the first-frame preload" : "alone");
    ResetLevelFlowState();
    SetUp();
    Game(LevelTransition(preload));
    prefs.SetInt("SavedLevel", 3);
    Start("Title");
    // With the preload, these frames let the held load become ready; without it, nothing is
    // pending when the routine starts.
    Step(5);
    Get<SceneTransition_EscapeGameLevel>("Transition")->StartLoadSceneAsyncWait();
    Step(3);
    EXPECT_EQ(Active(), "Room3");
    EXPECT_EQ(loaded, std::vector<std::string>{"Room3"});
  }
}

TEST_F(TransitionTest, InTheContainerTheFixedTransitionDoesNotPreloadAndStartsThroughTheLoader) {
  Game(TitleWith("SceneTransition", R"("_androidScene": "Room2", "_iosScene": "Room3", "_isLoadStartOnAwake": true)"));
  SelectEpisode("Ep1");
  ASSERT_TRUE(engine->Scenes().LoadSceneNow("EscapeGame_Play"));
  // The play scene holds the episode's title content.
  SceneObject* holder = engine->CreateObject("Transition");
  auto* t = holder->AddComponent<SceneTransition>();
  t->SetScene("Room2");
  t->SetLoadStartOnAwake(true);
  // LoadSceneNow was called directly instead of through Start, so its own entry has to be cleared
  // by hand.
  loaded.clear();
  Step(5);
  EXPECT_EQ(t->PendingLoad(), nullptr);
  EXPECT_TRUE(loaded.empty());
  t->SceneChangeAsyncLoaded();
  Step();
  EXPECT_EQ(nextLevel, "Room2");
  EXPECT_EQ(loaded, std::vector<std::string>{"EscapeGame_Play"});
}

TEST_F(TransitionTest, StandAloneTheFixedTransitionStartsItsOwnSceneWhateverItIsGiven) {
  Game(TitleWith("SceneTransition", R"("_androidScene": "Room2", "_iosScene": "Room3", "_isLoadStartOnAwake": true)"));
  Start("Title");
  auto* t = Get<SceneTransition>("Transition");
  // The requested "Room3" is ignored: the component answers with the "Room2" from its scene
  // fields.
  EXPECT_EQ(t->GetSceneName("Room3", true), "Room2");
  ASSERT_NE(t->PendingLoad(), nullptr);
  Step(3);
  EXPECT_EQ(Active(), "Title");
  t->SceneChangeAsyncLoaded();
  Step();
  EXPECT_EQ(Active(), "Room2");
  EXPECT_EQ(LoadSceneManager::NextSceneName, "Room2");
}

TEST_F(TransitionTest, TheVersionLabelShowsOnlyInTitleScenes) {
  const std::string transition = TitleWith("SceneTransition", R"("_androidScene": "Room1", "_bundleVersionLabel": "1.2.3")");
  // Both scenes hold the same transition, label text included, so the scene is the only thing that
  // can decide whether a label exists.
  Scenes({{"Title", transition}, {"Room1", transition}});
  for (const std::string scene : {"Title", "Room1"}) {
    SCOPED_TRACE(scene);
    Start(scene);
    auto* t = Get<SceneTransition>("Transition");
    EXPECT_EQ(t->IsInTitleScene(), scene == "Title");
    SceneObject* label = t->VersionLabelObject();
    ASSERT_EQ(label != nullptr, scene == "Title");
    if (!label) continue;
    Text* text = label->FindInSubtree<Text>(true);
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(text->GetText(), "1.2.3");
    EXPECT_EQ(text->FontSize(), 36);
    EXPECT_EQ(text->GetColor(), Color::White());
    EXPECT_TRUE(label->ActiveInHierarchy());
    t->SetEnabled(false);
    EXPECT_FALSE(label->ActiveInHierarchy()) << "a disabled transition draws no label";
  }
}

}  // namespace
}  // namespace zr::test
