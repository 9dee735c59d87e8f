// Leaving a level through its exit, the clear scene, and the in-game menu.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>

#include "game_state/EscapeEditorUtility.h"
#include "gimmicks/DoorController.h"
#include "platform/services/Device.h"
#include "level_flow/ClearSceneManager.h"
#include "level_flow/ExitFromScene.h"
#include "level_flow/SceneFlowFixture.h"
#include "platform/services/Analytics.h"
#include "platform/ui/Graphics.h"
#include "services/AnalyticsManager.h"
#include "views/SavePlayerPosition.h"

namespace zr::test {
namespace {

// The level: an open door that writes its state on every save, the save cycle of pause, focus and quit, a fade
// overlay, the exit (its fields given by the test), a door whose exit module leaves through it, and two probes,
// one of them on the exit's delete list.
std::string LevelObjects(const std::string& exitFields) {
  // exitFields lands behind a comma inside the exit's component, so it needs at least one field,
  // such as "_waitTime": 0, for the JSON to stay valid. The order of the objects counts too: the
  // saved text lists door before finalDoor.
  return R"(
    { "name": "Door", "components": [ { "type": "DoorController", "Id": "door", "_doorState": "Open" } ] },
    { "name": "FinalDoor", "components": [ { "type": "DoorController", "Id": "finalDoor", "_doorState": "Locked" },
                                           { "type": "DoorController_Exit", "_exit": "#exit", "_waitStart": 0.2 } ] },
    { "name": "SaveCycle", "components": [ { "type": "DataSaveManager" } ] },
    { "name": "FadeController", "id": "fadeController", "components": [ { "type": "FadeInOut", "_fade": "#fadeImage" } ],
      "children": [ { "name": "FadeImage", "id": "fadeImage", "active": false, "rect": {},
                      "components": [ { "type": "Image", "color": [0.1, 0.2, 0.3, 0] } ] } ] },
    { "name": "Exit", "id": "exit", "components": [ { "type": "ExitFromScene", "_fade": "#fadeController",
                                       "_deleteOnExitList": ["#doomed"], )" +
         exitFields + R"( } ] },
    { "name": "Doomed", "id": "doomed", "components": [ { "type": "TestProbe", "label": "Doomed" } ] },
    { "name": "Other", "components": [ { "type": "TestProbe", "label": "Other" } ] },
    { "name": "Menu", "components": [ { "type": "MenuManager", "_titleSceneName": "Title" } ] })";
}

// The fade image starts active and opaque here, the reverse of the level's, because this scene
// opens by fading out. The windows and buttons start inactive, so finding one active later proves
// that the clear scene switched it on.
const char* CLEAR_OBJECTS = R"(
    { "name": "FadeController", "id": "fadeController", "components": [ { "type": "FadeInOut", "_fade": "#fadeImage" } ],
      "children": [ { "name": "FadeImage", "id": "fadeImage", "rect": {},
                      "components": [ { "type": "Image", "color": [0, 0, 0, 1] } ] } ] },
    { "name": "LineWindow", "id": "lineWindow", "active": false },
    { "name": "AfterFade", "id": "afterFade", "active": false },
    { "name": "InterstitialButton", "id": "interstitialButton", "active": false },
    { "name": "LobbyButton", "id": "lobbyButton", "active": false },
    { "name": "Review", "id": "review", "components": [ { "type": "StoreReview" } ] },
    { "name": "Clear", "components": [ { "type": "ClearSceneManager", "_fade": "#fadeController",
        "_storeReview": "#review", "_lineWindow": "#lineWindow", "_showInterstitialButton": "#interstitialButton",
        "_returnLobbyButton": "#lobbyButton",
        "_onFadeOut": [ { "target": "#afterFade", "method": "SetActive", "arg": true } ] } ] },
    { "name": "Count", "rect": {}, "components": [ { "type": "Text" },
        { "type": "ClearCountText", "_format": "Cleared {0} times", "_jpFormat": "{0}回クリア" } ] })";

class ExitTest : public SceneFlowTest {
 protected:
  std::string levelKey, positionKey;

  // Registers the three scenes without starting one, which leaves a test room to prepare stored
  // data before Start.
  void Game(const std::string& exitFields) {
    Scenes({{"Title", R"({ "name": "TitleMarker" })"},
            {"Level1", LevelObjects(exitFields)},
            {"Clear", CLEAR_OBJECTS}});
    // Both keys come from the game's own functions, so the tests cannot drift from the names it
    // uses. They are fixed at this call and do not follow a later change of episode.
    levelKey = EscapeEditorUtility::DataKey::CurrentLevel();
    positionKey = SavePlayerPosition(1).DataKey();
  }
  // A level half played: the door's state and a camera position are stored.
  void PlayedBefore() {
    // An entry is the object's id and state joined by a colon; several entries are separated by
    // tabs.
    prefs.SetString(levelKey, "door:Open");
    prefs.SetString(positionKey, R"({"items":[{"key":1,"value":"1;2;3"}]})");
  }
  // Looked up afresh on each call, since a scene change destroys the exit and a kept pointer would
  // dangle.
  ExitFromScene* Exit() { return Get<ExitFromScene>("Exit"); }
  std::string Stored() { return prefs.GetString(levelKey, "<none>"); }
};

// The change must fall between 0.75 and 0.85 seconds. With a _waitTime of 0.3 that leaves about
// half a second for the fade, a length the other timings in these tests build on.
TEST_F(ExitTest, ASavingExitStoresEveryObjectBeforeItsFadeThenLoadsTheNextSceneAfterFadeAndWait) {
  Game(R"("_nextScene": "Clear", "_waitTime": 0.3)");
  Start("Level1");
  // Starting the level stores nothing by itself, so the text found after the click comes from the
  // exit.
  ASSERT_EQ(Stored(), "<none>");
  Exit()->OnClick();
  // No frame has run since OnClick, so the save happens inside the call.
  EXPECT_EQ(Stored(), "door:Open\tfinalDoor:Locked") << "written before the fade starts";
  EXPECT_EQ(Exit()->GetId(), "Level1");
  StepSeconds(0.75);
  EXPECT_EQ(Active(), "Level1");
  StepSeconds(0.1);
  EXPECT_EQ(Active(), "Clear");
  EXPECT_EQ(Data::LastEndedLevel(), "") << "not the end of the level";
  EXPECT_EQ(background, (Color{0.1f, 0.2f, 0.3f, 1})) << "the play background takes the fade's colour";
}

TEST_F(ExitTest, AnErasingEndOfLevelExitLeavesNothingStoredAndRecordsTheLevelAsFinished) {
  Game(R"("_nextScene": "Clear", "_isEraseData": true, "_isEndOfLevel": true, "_waitTime": 0.2)");
  // Set by hand because the test starts the scene directly instead of through a level button,
  // which would store the name.
  Data::SetCurrentLevelName("Level1");
  PlayedBefore();
  Start("Level1");
  // Drops the lines from starting the level, so that only those from leaving it are compared
  // below.
  journal.Clear();
  Exit()->OnClick();
  // Checked before any frame runs: the erase belongs to the click, not to the end of the fade.
  EXPECT_FALSE(prefs.HasKey(levelKey));
  EXPECT_FALSE(prefs.HasKey(positionKey));
  // Half a second of fade and 0.2 of waiting put the change at about 0.7 seconds, between the two
  // checks.
  StepSeconds(0.65);
  EXPECT_EQ(Active(), "Level1");
  StepSeconds(0.1);
  EXPECT_EQ(Active(), "Clear");
  EXPECT_EQ(Data::LastEndedLevel(), "Level1");
  EXPECT_FALSE(prefs.HasKey(levelKey)) << "the level's own objects wrote nothing back while leaving";
  // The delete list goes just before the scene change, ahead of the scene's other objects.
  std::vector<std::string> ends;
  // The empty filter takes in every journal line, and the suffixes then pick out the endings. The
  // expected list also fixes that each object is disabled before it is destroyed.
  for (const std::string& line : journal.With(""))
    if (line.ends_with(":Destroy") || line.ends_with(":Disable")) ends.push_back(line);
  EXPECT_EQ(ends, (std::vector<std::string>{"Doomed:Disable", "Doomed:Destroy", "Other:Disable", "Other:Destroy"}));
}

TEST_F(ExitTest, ASecondTapDuringTheFadeStartsNoSecondExit) {
  Game(R"("_nextScene": "Clear")");
  Start("Level1");
  Exit()->OnClick();
  // Lands inside the half-second fade, while the first exit is still under way.
  StepSeconds(0.2);
  Exit()->OnClick();
  EXPECT_TRUE(Exit()->InExiting());
  // Long enough for a second exit begun at 0.2 seconds to have finished as well, so its load would
  // show up in the list.
  StepSeconds(1);
  EXPECT_EQ(loaded, std::vector<std::string>{"Clear"});
  // The clear scene counts when it starts, so entering it twice would give 2.
  EXPECT_EQ(prefs.GetInt(EscapeEditorUtility::DataKey::KeyClearCount(), 0), 1);
}

TEST_F(ExitTest, TheDoorsExitModuleLeavesThroughTheExit) {
  Game(R"("_nextScene": "Clear")");
  Start("Level1");
  // Unlocking is all the test does; the exit itself is never clicked. With a _waitStart of 0.2 the
  // module is still waiting at 0.15 seconds and has begun the exit by 0.25.
  Get<DoorController>("FinalDoor")->UnLock();
  StepSeconds(0.15);
  EXPECT_FALSE(Exit()->InExiting()) << "the module waits its _waitStart first";
  StepSeconds(0.1);
  EXPECT_TRUE(Exit()->InExiting());
  StepSeconds(0.6);
  EXPECT_EQ(Active(), "Clear");
}

TEST_F(ExitTest, AnExitWithoutNextSceneSaysSoAndStays) {
  // A zero wait leaves only the fade, which is over within the 0.7 seconds stepped below.
  Game(R"("_waitTime": 0)");
  Start("Level1");
  Exit()->OnClick();
  StepSeconds(0.7);
  EXPECT_EQ(Active(), "Level1");
  // An ASSERT, because front() on an empty list would be undefined behaviour.
  ASSERT_EQ(Errors().size(), 1u);
  EXPECT_NE(Errors().front().find("ExitFromScene on Exit has no _nextScene"), std::string::npos) << Errors().front();
}

// An erase waits for its scene change (the exit's fade, the restart's load at the frame's end). Whatever saves in
// between must not write the erased level back, and the next load of the level must not find it in the cache.
struct SaveInBetween {
  std::string name;
  // The engine is an argument rather than a capture, because every round of the test builds a new
  // one.
  std::function<void(Engine&)> save;
};

// Runs ten rounds, five ways of saving against both ways of erasing. Each round starts from stored
// data, erases, saves while the scene change is pending, and then looks at the preferences and at
// the cache.
TEST_F(ExitTest, ASaveDuringAnErasingExitOrRestartDoesNotUndoTheErase) {
  const std::vector<SaveInBetween> saves = {
      {"a door's save cycle", [](Engine&) { EscapeEditorUtility::DataSave(false); }},
      {"the pause save", [](Engine& e) { e.SendApplicationPause(true); }},
      {"the focus save", [](Engine& e) { e.SendApplicationFocus(false); }},
      {"the quit save", [](Engine& e) { e.SendApplicationQuit(); }},
      {"a camera position save",
       [](Engine&) {
         // Writes a new position straight to its own key, without going through the level's save
         // event.
         SavePlayerPosition positions(1);
         positions.Add({4, 5, 6});
         positions.Save();
       }},
  };
  for (bool restart : {false, true}) {
    for (const SaveInBetween& s : saves) {
      SCOPED_TRACE(std::string(restart ? "restart, " : "exit, ") + s.name);
      // The framework calls SetUp once per test, so each round resets the shared state and builds
      // a fresh engine itself. PlayedBefore then stores both keys again, whatever the previous
      // round left in them.
      ResetLevelFlowState();
      SetUp();
      // The exit leads back to the same level, so a leftover in the cache would reach the reloaded
      // door.
      Game(R"("_nextScene": "Level1", "_isEraseData": true)");
      PlayedBefore();
      Start("Level1");
      if (restart) {
        // No frame is stepped here, since the restart's load would happen at the end of it and the
        // save would come too late to be in between.
        Get<MenuManager>("Menu")->Restart();
      } else {
        Exit()->OnClick();
        // Stops partway through the fade; the 0.5 seconds after the save complete it.
        StepSeconds(0.2);
      }
      s.save(*engine);
      EXPECT_FALSE(prefs.HasKey(levelKey)) << Stored();
      EXPECT_FALSE(prefs.HasKey(positionKey));
      StepSeconds(0.5);
      EXPECT_EQ(Active(), restart ? "Title" : "Level1");
      EXPECT_FALSE(prefs.HasKey(levelKey)) << Stored();
      EXPECT_FALSE(SaveDataInLevel().GetState("door").has_value()) << "nothing of the erased level is cached";
      // Once the scene has changed, saving works as before.
      EventAction::Save.Subscribe({this, "writer"}, [] { SaveDataInLevel().AddData("later", StateEnum::Open); });
      EscapeEditorUtility::DataSave(false);
      // The handler is removed so that it does not write into the stored text again.
      EventAction::Save.Unsubscribe({this, "writer"});
      // Searches instead of comparing the whole text, because after an exit the reloaded level's
      // doors write their entries too, while after a restart the title has none.
      EXPECT_NE(Stored().find("later:Open"), std::string::npos) << Stored();
    }
  }
}

// ---------------------------------------------------------------- clear scene

class ClearTest : public ExitTest {
 protected:
  TempFolder folder;
  std::shared_ptr<AnalyticsService> analytics;

  // The base SetUp creates the engine, so it has to run before the service can be set on it. The
  // service is in place before any scene starts.
  void SetUp() override {
    ExitTest::SetUp();
    AnalyticsSettings s;
    s.folder = (std::filesystem::path(folder.Root()) / "analytics").string();
    analytics = std::make_shared<AnalyticsService>(s);
    engine->SetService(analytics);
    Game(R"("_nextScene": "Clear")");
  }
  // Reads the queue file back, one JSON object per line, as the name followed by the compact
  // parameters: game_clear_count {"game_clear_count":1}. A file that does not exist yields no
  // lines and so an empty list.
  std::vector<std::string> Queued() const {
    std::vector<std::string> out;
    std::ifstream in(std::filesystem::path(folder.Root()) / "analytics/queue");
    std::string line;
    while (std::getline(in, line)) {
      auto j = nlohmann::json::parse(line);
      out.push_back(j["name"].get<std::string>() + " " + j["params"].dump());
    }
    return out;
  }
};

TEST_F(ClearTest, EachClearOfAnEpisodeCountsAndReportsTheNewCount) {
  // The episode is chosen before the first start, since it decides which key the clears are
  // counted under: here the one ending in _Ep1, while the plain key stays absent.
  SelectEpisode("Ep1");
  engine->CreateObject("AnalyticsManager")->AddComponent<AnalyticsManager>();
  for (int i = 0; i < 3; ++i) Start("Clear");
  EXPECT_EQ(prefs.GetInt("key_clear_count_Ep1", 0), 3);
  EXPECT_FALSE(prefs.HasKey("key_clear_count"));
  // The reported number is the one after counting, so the first clear sends 1 and not 0.
  EXPECT_EQ(Queued(), (std::vector<std::string>{
                          R"(game_clear {"game_clear":true})", R"(game_clear_count {"game_clear_count":1})",
                          R"(game_clear {"game_clear":true})", R"(game_clear_count {"game_clear_count":2})",
                          R"(game_clear {"game_clear":true})", R"(game_clear_count {"game_clear_count":3})"}));
  EXPECT_EQ(Get<Text>("Count")->GetText(), "Cleared 3 times");
  // The language changes between two clears, and the next start takes the Japanese format and the
  // fourth count together.
  Device(*engine).SetLanguage(SystemLanguage::Japanese);
  Start("Clear");
  EXPECT_EQ(Get<Text>("Count")->GetText(), "4回クリア");
}

// The analytics service is installed here as well, so the empty queue shows that the events come
// from the manager. With no episode selected the plain key is used.
TEST_F(ClearTest, WithoutAnAnalyticsManagerTheClearStillCounts) {
  Start("Clear");
  EXPECT_EQ(prefs.GetInt("key_clear_count", 0), 1);
  EXPECT_TRUE(Queued().empty());
}

TEST_F(ClearTest, TheButtonsAndAdsFollowTheBuild) {
  for (bool fromLobby : {false, true}) {
    SCOPED_TRACE(fromLobby ? "container" : "stand-alone");
    // The episode has to be selected after this reset, which replaces the hooks that hold it.
    ResetLevelFlowState();
    SetUp();
    if (fromLobby) SelectEpisode("Ep1");
    Start("Clear");
    auto* clear = Get<ClearSceneManager>("Clear");
    EXPECT_EQ(clear->IsShowInterstitialButton(), !fromLobby);
    EXPECT_EQ(clearSceneAdInits, fromLobby ? 0 : 1);
    EXPECT_FALSE(Find("AfterFade")->ActiveSelf());
    // Just past the half second that the fade-out takes.
    StepSeconds(0.55);
    EXPECT_FALSE(Find("FadeController")->ActiveSelf()) << "the fade's object goes when the fade-out is done";
    EXPECT_TRUE(Find("AfterFade")->ActiveSelf()) << "_onFadeOut runs then";
    clear->ActiveLINEWindow();
    EXPECT_TRUE(Find("LineWindow")->ActiveSelf());
    EXPECT_EQ(Find("InterstitialButton")->ActiveSelf(), !fromLobby);
    EXPECT_EQ(Find("LobbyButton")->ActiveSelf(), fromLobby);
  }
}

TEST_F(ClearTest, TheReviewIsFollowedByTheMessengerWindowThreeSecondsLater) {
  Start("Clear");
  // The three seconds run from this call, so the window is still closed at 2.9 and open at 3.1.
  Get<ClearSceneManager>("Clear")->SendStoreReview();
  StepSeconds(2.9);
  EXPECT_FALSE(Find("LineWindow")->ActiveSelf());
  StepSeconds(0.2);
  EXPECT_TRUE(Find("LineWindow")->ActiveSelf());
}

TEST_F(ClearTest, TheMessengerWindowOpensOncePerEpisode) {
  Start("Clear");
  SceneObject* image = engine->CreateObject("Subscribe");
  SceneObject* area = engine->CreateObject("OffArea");
  auto* window = engine->CreateObject("Window")->AddComponent<LINEWindow>();
  window->SetWindow(image, area);
  int closes = 0;
  window->OnCloseEvent().AddListener([&] { ++closes; });
  // The order matters, as each entry depends on those before it: playing without an episode is
  // remembered like an episode of its own, Ep1 opens once and then stays shut, and Ep2 starts
  // afresh.
  const std::vector<std::pair<std::optional<std::string>, bool>> opens = {
      {std::nullopt, true}, {std::nullopt, false}, {"Ep1", true}, {"Ep1", false}, {"Ep2", true}};
  for (auto& [episode, shows] : opens) {
    SCOPED_TRACE(episode.value_or("stand-alone"));
    if (episode)
      SelectEpisode(*episode);
    else
      GameStateSeams().selectedEpisodeId = nullptr;
    // Both objects are switched off before every attempt, so an active one was shown by this call
    // and not by an earlier one.
    image->SetActive(false);
    area->SetActive(false);
    window->OpenLineWindowOnlyOnce();
    EXPECT_EQ(image->ActiveSelf(), shows);
    EXPECT_EQ(area->ActiveSelf(), shows);
  }
  window->OnClose();
  EXPECT_EQ(closes, 1);
  // Opening the account also closes the window: the close event fires a second time and the
  // window's object becomes inactive.
  window->OpenLINEAccount();
  EXPECT_EQ(closes, 2);
  EXPECT_FALSE(window->Owner()->ActiveSelf());
}

// ---------------------------------------------------------------- menu

TEST_F(ExitTest, TheMenuAsksForAnInterstitialOnOpeningAndOnClosingAfterAVolumeChange) {
  // The running total of requests is 1 for the first opening, none for closing without a change, 2
  // for the second opening, 3 for closing after a change, and 4 for the last opening.
  Game(R"("_nextScene": "Clear")");
  Start("Level1");
  auto* menu = Get<MenuManager>("Menu");
  std::vector<bool> opened;
  MenuManager::OnMenuOpenEvent().Subscribe({this, "menu"}, [&](bool open) { opened.push_back(open); });
  menu->OnMenuOpen();
  menu->OnMenuClose();
  EXPECT_EQ(interstitialAsks, 1);
  menu->OnMenuOpen();
  menu->OnVolumeChanged();
  EXPECT_TRUE(menu->IsChangedVolume());
  menu->OnMenuClose();
  EXPECT_EQ(interstitialAsks, 3);
  EXPECT_FALSE(menu->IsChangedVolume());
  menu->OnVolumeChanged();
  menu->OnMenuOpen();
  menu->OnMenuClose();
  EXPECT_EQ(interstitialAsks, 4) << "a change before opening is forgotten when the menu opens";
  EXPECT_EQ(opened, (std::vector<bool>{true, false, true, false, true, false}));
}

TEST_F(ExitTest, RestartDeletesTheLevelsSavedStateAndStartsFromTheTitle) {
  Game(R"("_nextScene": "Clear")");
  PlayedBefore();
  // Besides the two keys of the level, the test fills two more that a restart must delete and a
  // clear count that it must keep.
  prefs.SetInt("SavedLevel", 2);
  prefs.SetString("Tutorial", "Completed");
  prefs.SetInt("key_clear_count", 4);
  Start("Level1");
  SceneObject* listener = engine->CreateObject("Listener");
  // The relay passes the menu's static events on to listeners of its own. It lives in the level's
  // scene and goes away with it.
  auto* relay = listener->AddComponent<MenuEventListener>();
  int restarts = 0;
  std::vector<bool> opened;
  relay->OnRestart().AddListener([&] { ++restarts; });
  relay->OnMenuOpen().AddListener([&](bool open) { opened.push_back(open); });
  auto* menu = Get<MenuManager>("Menu");
  menu->OnMenuOpen();
  menu->Restart();
  EXPECT_EQ(restarts, 1);
  // One entry only: restarting from the open menu raises no closing event.
  EXPECT_EQ(opened, std::vector<bool>{true});
  for (const std::string& key : {levelKey, positionKey, std::string("SavedLevel"), std::string("Tutorial")})
    EXPECT_FALSE(prefs.HasKey(key)) << key;
  EXPECT_EQ(prefs.GetInt("key_clear_count", 0), 4) << "the clear count is not the level's";
  // The keys are gone already, but the title is loaded at the end of this frame.
  Step();
  EXPECT_EQ(Active(), "Title");
  // A listener that is gone hears nothing more.
  MenuManager::OnRestartEvent().Raise();
  EXPECT_EQ(restarts, 1);
}

}  // namespace
}  // namespace zr::test
