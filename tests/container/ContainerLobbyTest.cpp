// The container application end to end on the container sample's own lobby and play scenes
// (content/container/scenes), with a catalogue served over loopback HTTP: the list built from the catalogue
// records, the start panel's sizes, the download, the start, level changes inside the play scene, the return to
// the lobby with every handle released, and sprite atlases requested per scene load.
#include <algorithm>
#include <chrono>
#include <thread>

#include <gtest/gtest.h>

#include "app/Game.h"
#include "game_registry.h"
#include "game_state/EscapeEditorUtility.h"
#include "container/AssetDeliverySDK.h"
#include "container/AssetHandleReleaser.h"
#include "container/ContainerAppManager.h"
#include "container/Lobby.h"
#include "level_flow/LoadSceneManager.h"
#include "platform/scene/SpriteAtlas.h"
#include "platform/services/Desktop.h"
#include "platform/ui/Graphics.h"
#include "platform/ui/Widgets.h"
#include "support/DeliveryContent.h"
#include "support/DeliveryTestSupport.h"
#include "support/LoopbackServer.h"
#include "support/TestWorld.h"

namespace zr::test {
namespace {

using Releaser = AssetHandleReleaser;

// Builds the JSON of one catalogue record. states and names are inserted as they are, so they must
// be JSON arrays; that lets SetUp pass arrays that are empty, too short or hold an unknown state.
// For "Ep1" the name becomes "ContainerData_Ep1" and the second title "Title Ep1".
std::string Record(const std::string& id, const std::string& states, const std::string& names) {
  return R"({ "type": "ContainerData", "id": ")" + id + R"(", "name": "ContainerData_)" + id +
         R"(", "_productNames": ["題)" + id + R"(", "Title )" + id + R"("], "_releaseStates": )" + states +
         R"(, "_containerNames": )" + names + " }";
}

const char* SVG = "<svg xmlns='http://www.w3.org/2000/svg' width='8' height='8'><rect width='8' height='8'/></svg>";

// SetUp publishes the content and installs the game, but Start is left to each test, so that
// preferences, server rules or altered bundles can be put in place before the lobby first reads
// them. From then on a test presses buttons as a player would, lets Settle run the frames, and
// inspects scene objects, the log and the static handle registry.
class ContainerLobbyTest : public DeliveryTest {
 public:
  GameConfig game;

  void SetUp() override {
    RegisterAllTypes();
    // The registry, the selected episode and the background colour are static, so what an earlier
    // test left in them would carry over into this one.
    ClearHandleRegistry();
    ContainerAppManager::SetContainerData(nullptr);
    EscapeGamePlayBackground::SetColor(Color::Clear());
    // The catalogue records: usable ones in every release state, and three a newer catalogue might send that this
    // version cannot use.
    std::map<std::string, std::string> records = {
        {"Ep1", Record("Ep1", R"(["Released", "Released"])", R"(["Level1", "Level2"])")},
        {"Ep2", Record("Ep2", R"(["New", "New"])", R"(["Level1"])")},
        {"Ep10", Record("Ep10", R"(["Released", "Released"])", R"(["Level1"])")},
        {"EpSpecial", Record("EpSpecial", R"(["Ad", "Ad"])", R"(["Level1"])")},
        {"Ep7", Record("Ep7", R"(["InPreparation", "InPreparation"])", R"(["Level1"])")},
        {"Ep8", Record("Ep8", R"(["Debug", "Debug"])", R"(["Level1"])")},
        {"Ep9", Record("Ep9", R"(["Released", "Released"])", R"(["Missing"])")},
        {"Ep30", Record("Ep30", R"(["Released", "Released"])", R"(["Level1"])")},  // no content in the catalogue
        {"Ep20", Record("Ep20", R"(["Released", "Released"])", "[]")},
        {"Ep21", Record("Ep21", R"(["Released"])", R"(["Level1"])")},
        {"Ep22", Record("Ep22", R"(["Released", "Withdrawn"])", R"(["Level1"])")},
    };
    std::map<std::string, std::string> catalogFiles;
    // Unusable records are published like the others, so it is up to the lobby to leave them out.
    for (auto& [id, text] : records) catalogFiles["data/ContainerData/" + id + ".json"] = text;
    // The play scene's badge picture (content/container/scenes/play.json), from an atlas loaded on demand.
    catalogFiles["data/PlayAtlas.json"] = R"({ "type": "SpriteAtlas", "name": "Catalog/PlayAtlas", "_sprites": ["images/badge.svg"] })";
    catalogFiles["images/badge.svg"] = SVG;
    content.AddBundle("Catalog.zip", catalogFiles);
    content.AddEntry("Catalog/PlayAtlas", "Catalog.zip", "data/PlayAtlas.json", {"Catalog"});
    content.AddEntry("Catalog/images/badge.svg", "Catalog.zip", "images/badge.svg", {"Catalog"});
    // All eleven records carry the label "ContainerData" besides "Catalog".
    for (auto& [id, text] : records)
      content.AddEntry("Catalog/" + id, "Catalog.zip", "data/ContainerData/" + id + ".json", {"Catalog", "ContainerData"});
    // Only these four episodes get a bundle. "Ep30" is listed without one, which the store page
    // test relies on.
    for (const std::string ep : {"Ep1", "Ep2", "Ep9", "Ep10"}) {
      std::map<std::string, std::string> files = {{"prefabs/Level1.json", ProbePrefab("Level1", ep + "/Level1")},
                                                  {"prefabs/Level2.json", ProbePrefab("Level2", ep + "/Level2")},
                                                  {"images/a.svg", SVG},
                                                  {"data/Room.json", R"({ "type": "SpriteAtlas", "name": "Room", "_sprites": ["images/a.svg"] })"}};
      // The noise brings Ep2.zip to the 0.12 MB that the start panel test expects to read.
      if (ep == "Ep2") files["images/noise.bin"] = NoiseBytes(123456);
      content.AddBundle(ep + ".zip", files);
      // "Ep9" still has its other entries, so its label is known and its download works; only the
      // level its record names is absent.
      if (ep != "Ep9") content.AddEntry(ep + "/Level1.prefab", ep + ".zip", "prefabs/Level1.json", {ep});
      content.AddEntry(ep + "/Level2.prefab", ep + ".zip", "prefabs/Level2.json", {ep});
      content.AddEntry(ep + "/images/a.svg", ep + ".zip", "images/a.svg", {ep});
      if (ep == "Ep2") content.AddEntry("Ep2/images/noise.bin", "Ep2.zip", "images/noise.bin", {"Ep2"});
      // The first episode's atlas has the bare key "Room", which the atlas tests ask for. Keys of
      // the others carry the episode's id, as in "Ep2/Room", so that they stay distinct.
      content.AddEntry(ep == "Ep1" ? "Room" : ep + "/Room", ep + ".zip", "data/Room.json", {ep});
    }
    // Comes after the last AddBundle and AddEntry, because the catalogue text is produced when it
    // is served.
    Serve();
    auto loaded = LoadGameConfig(std::string(ZR_CONTENT_DIR) + "/container");
    ASSERT_TRUE(loaded) << loaded.ErrorMessage();
    game = loaded.Value();
    InstallGame(world.engine, game);
  }
  void TearDown() override {
    // The scenes go first, while the registry and the selected episode they work with are still in
    // place.
    world.engine.Scenes().UnloadAll();
    ClearHandleRegistry();
    ContainerAppManager::SetContainerData(nullptr);
  }
  void Serve() {
    server.Put("catalog.json", content.CatalogText());
    // The bundle names are listed by hand; an episode bundle added in SetUp has to be added here
    // too, or its download finds nothing.
    for (const char* b : {"Catalog.zip", "Ep1.zip", "Ep2.zip", "Ep9.zip", "Ep10.zip"}) server.Put(b, content.Bytes(b));
  }
  void Start() {
    AssetDeliverySettings s;
    s.baseAddress = server.Base();
    s.cacheFolder = dir / "data";
    s.fetch.attempts = 2;
    s.fetch.backoffMs = 5;
    s.fetch.connectTimeoutMs = 500;
    system = std::make_shared<AssetDeliverySystem>(world.engine, s);
    // The service must be in the engine before the lobby loads, because the lobby builds its list
    // from the catalogue.
    world.engine.SetService(system);
    auto lobby = world.engine.Scenes().LoadSceneNow("LobbyScene");
    ASSERT_TRUE(lobby) << lobby.ErrorMessage();
    Settle();
  }
  // Steps frames (real time passes for the worker) until nothing is pending, then enough for the 50 ms polls.
  void Settle(int after = 12) {
    // The loop ends after `after` quiet frames in a row; one busy frame starts the count again.
    // The default of 12 frames of 0.02 s makes 0.24 s of game time, enough for several 50 ms
    // polls. The 20 s limit is in real time and ends the loop without a failure, so a hang shows
    // up in the checks that follow.
    auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    for (int quiet = 0; quiet < after && std::chrono::steady_clock::now() < end;) {
      // Idleness is read before the step, so work that the step starts is noticed in the next
      // round. Without a system a frame counts as quiet.
      bool idle = !system || system->IsIdle();
      world.Step(1, 0.02);
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
      quiet = idle ? quiet + 1 : 0;
    }
  }

  // Whether a log line of that level contains text.
  bool Logged(LogLevel level, const std::string& text) {
    for (auto& e : world.log->Entries())
      if (e.level == level && e.text.find(text) != std::string::npos) return true;
    return false;
  }
  SceneObject* Find(const std::string& name) { return world.engine.FindIncludingInactive(name); }
  template <class T>
  T* One() {
    // Passing true includes inactive objects, without which the hidden panels could not be found.
    return world.engine.FindFirstLive<T>(true);
  }
  std::vector<std::string> ListedIds() {
    std::vector<std::string> ids;
    // The order of the children is the order on screen. Buttons already destroyed are skipped, and
    // a button without a record shows up as "?" instead of being passed over silently.
    SceneObject* list = Find("EpList");
    if (!list) return ids;
    for (size_t i = 0; i < list->ChildCount(); ++i)
      if (auto* b = list->Child(i)->GetComponent<EpButton>(); b && !list->Child(i)->IsGone())
        ids.push_back(b->_containerData ? b->_containerData->id : "?");
    return ids;
  }
  EpButton* ButtonOf(const std::string& id) {
    // Relies on the buttons being named "EpButton_" plus the id. The result is null for an episode
    // that is not listed, which the tests use to check that a record was left out.
    SceneObject* o = Find("EpButton_" + id);
    return o ? o->GetComponent<EpButton>() : nullptr;
  }
  void Tap(SceneObject* o) {
    // A failed ASSERT here leaves only Tap; the calling test goes on.
    ASSERT_NE(o, nullptr);
    auto* b = o->GetComponent<Button>();
    ASSERT_NE(b, nullptr) << o->Name();
    b->Press();
  }
  std::string ActiveScene() { return world.engine.ActiveScene() ? world.engine.ActiveScene()->Name() : ""; }
  // The prefabs served in SetUp carry a Probe, so finding a live one means that a level is there,
  // and its label, such as "Ep1/Level1", tells which.
  Probe* Level() { return world.engine.FindFirstLive<Probe>(); }
  void StartEpisode(const std::string& id) {
    // The episode has to be in the list, as the button is not checked for null. The Settle between
    // the taps is needed because the start button stays hidden until the download size is known;
    // the second one lets the download, the scene change and the level run to their end.
    Tap(ButtonOf(id)->Owner());
    Settle();
    Tap(Find("Start"));
    Settle();
  }
};

TEST_F(ContainerLobbyTest, TheListShowsTheUsableRecordsHighestNumberFirstWithBadgesAndClearMarks) {
  // The counts are set before Start, so that they are there when the buttons are built.
  world.prefs.SetInt("key_clear_count_Ep1", 2);
  world.prefs.SetInt("key_clear_count_Ep10", 0);
  Start();
  // No number after "Ep" sorts first; InPreparation, Debug (in a release build) and unusable records are left out.
  EXPECT_EQ(ListedIds(), (std::vector<std::string>{"EpSpecial", "Ep30", "Ep10", "Ep9", "Ep2", "Ep1"}));
  for (const char* id : {"Ep20", "Ep21", "Ep22"}) {
    EXPECT_TRUE(Logged(LogLevel::Warning, std::string("catalogue record \"") + id + "\"")) << id;
    EXPECT_EQ(ButtonOf(id), nullptr) << id;
  }
  // Each message names the record, the field and the reason, so that a bad record can be found
  // from the log.
  EXPECT_TRUE(Logged(LogLevel::Warning, "\"Ep20\" (name \"ContainerData_Ep20\") skipped: _containerNames: empty"));
  EXPECT_TRUE(Logged(LogLevel::Warning, "\"Ep21\" (name \"ContainerData_Ep21\") skipped: _releaseStates: 1 entries"));
  EXPECT_TRUE(Logged(LogLevel::Warning, "\"Ep22\" (name \"ContainerData_Ep22\") skipped: _releaseStates[1]: unknown"));
  EXPECT_FALSE(Find("LoadingPanel")->ActiveSelf());
  EXPECT_FALSE(Find("RetryPanel")->ActiveSelf());
  EXPECT_FALSE(ContainerAppManager::IsLaunchContainerApp());

  auto badges = [&](const std::string& id) {
    EpButton* b = ButtonOf(id);
    // Image 0 is the advertisement badge and image 1 the one for new episodes; a released episode
    // shows neither.
    return std::make_pair(b->_stateImageObjects[0]->ActiveSelf(), b->_stateImageObjects[1]->ActiveSelf());
  };
  EXPECT_EQ(badges("Ep2"), std::make_pair(false, true)) << "new";
  EXPECT_EQ(badges("EpSpecial"), std::make_pair(true, false)) << "advertisement";
  EXPECT_EQ(badges("Ep1"), std::make_pair(false, false)) << "released";
  EXPECT_TRUE(ButtonOf("Ep1")->_clearImageObject->ActiveSelf()) << "cleared twice";
  EXPECT_FALSE(ButtonOf("Ep10")->_clearImageObject->ActiveSelf()) << "count 0";
  EXPECT_FALSE(ButtonOf("Ep2")->_clearImageObject->ActiveSelf()) << "no count: as in the template";

  // A debug build lists Debug records too.
  One<EpButtonGenerator>()->_buildType = DataStore::BuildType::Debug;
  One<EpButtonGenerator>()->Initialize();
  Settle();
  EXPECT_EQ(ListedIds(), (std::vector<std::string>{"EpSpecial", "Ep30", "Ep10", "Ep9", "Ep8", "Ep2", "Ep1"}));
}

TEST_F(ContainerLobbyTest, ACatalogueThatCannotBeLoadedShowsTheRetryPanelAndRetryRebuildsTheList) {
  // The catalogue itself still loads; only the bundle with the records is refused, so the lobby
  // fails while reading its episodes.
  LoopbackServer::Rule refuse;
  refuse.status = 404;
  server.SetRule("Catalog.zip", refuse);
  Start();
  EXPECT_TRUE(Find("RetryPanel")->ActiveSelf());
  EXPECT_FALSE(Find("EpList")->ActiveSelf());
  EXPECT_FALSE(Find("LoadingPanel")->ActiveSelf());
  EXPECT_TRUE(ListedIds().empty());

  // The server has to work again before the tap, as the retry starts loading at once.
  server.SetRule("Catalog.zip", LoopbackServer::Rule());
  Tap(Find("Retry"));
  Settle();
  EXPECT_FALSE(Find("RetryPanel")->ActiveSelf());
  // Of the eleven records, Ep7 and Ep8 are held back by their state and Ep20, Ep21 and Ep22 are
  // unusable, which leaves six.
  EXPECT_EQ(ListedIds().size(), 6u);
}

TEST_F(ContainerLobbyTest, TheStartPanelShowsTheSizeStillToDownloadAndNothingOnceCached) {
  Start();
  Tap(ButtonOf("Ep2")->Owner());
  // Checked before any frame runs: the tap itself selects the episode and its first level, without
  // waiting for the size.
  EXPECT_TRUE(ContainerAppManager::IsLaunchContainerApp());
  EXPECT_EQ(ContainerAppManager::NextEscapePlaySceneName, "Level1");
  auto* panel = One<EpCheckStartPanel>();
  EXPECT_TRUE(panel->Owner()->ActiveSelf());
  EXPECT_FALSE(panel->_startButton->Owner()->ActiveSelf()) << "hidden while the size is measured";
  Settle();
  EXPECT_EQ(panel->_titleText->GetText(), ButtonOf("Ep2")->_containerData->ProductName());
  EXPECT_NE(panel->_titleText->GetText(), "");
  // This line ties the text to the real size of the bundle; the next one fixes the literal text,
  // so that a change in the shared formatting functions is noticed too.
  EXPECT_EQ(panel->_downloadSizeText->GetText(), EpCheckStartPanel::SizeText(EpCheckStartPanel::ToMegabytes(content.Size("Ep2.zip"))));
  EXPECT_EQ(panel->_downloadSizeText->GetText(), "(0.12MB)");
  // The first text belongs to an episode that still has something to download, the second to one
  // that is ready to play. They swap once the bundle is cached.
  EXPECT_TRUE(panel->_installTexts[0]->ActiveSelf());
  EXPECT_FALSE(panel->_installTexts[1]->ActiveSelf());
  EXPECT_TRUE(Releaser::Handle::LongHandles.empty()) << "size handles are released once read";

  // Download it, come back, and the panel offers to play with nothing to download.
  Tap(Find("Start"));
  Settle();
  ASSERT_EQ(ActiveScene(), "EscapeGame_Play");
  LoadSceneManager::LoadLobbyScene();
  Settle();
  ASSERT_EQ(ActiveScene(), "LobbyScene");
  Tap(ButtonOf("Ep2")->Owner());
  Settle();
  // The lobby was loaded anew, so the earlier pointer belongs to a panel that is gone and must not
  // be used any more.
  panel = One<EpCheckStartPanel>();
  EXPECT_EQ(panel->_downloadSizeText->GetText(), "(0MB)");
  EXPECT_FALSE(panel->_installTexts[0]->ActiveSelf());
  EXPECT_TRUE(panel->_installTexts[1]->ActiveSelf());
  EXPECT_TRUE(panel->_startButton->Owner()->ActiveSelf());

  // Closing the panel clears the selection.
  panel->ClosePanelHandler();
  EXPECT_FALSE(panel->Owner()->ActiveSelf());
  EXPECT_FALSE(ContainerAppManager::IsLaunchContainerApp());
}

TEST_F(ContainerLobbyTest, AnAdvertisementOrAnEpisodeWithoutContentOpensTheStorePage) {
  Start();
  auto& desktop = Desktop(world.engine);
  auto opened = [&] {
    size_t n = 0;
    // An argument counts when it begins with the store address: rfind with position 0 matches only
    // at the start. Launches add up over the test, hence 1 and then 2.
    for (auto& argv : desktop.Launched())
      for (auto& a : argv) n += a.rfind("https://example.org/store/android/", 0) == 0;
    return n;
  };
  // An advertisement opens the store page instead of the episode.
  Tap(ButtonOf("EpSpecial")->Owner());
  Settle();
  EXPECT_EQ(opened(), 1u);
  EXPECT_FALSE(One<EpCheckStartPanel>()->Owner()->ActiveSelf());
  EXPECT_FALSE(ContainerAppManager::IsLaunchContainerApp());

  // An episode whose content the catalogue does not hold: the start panel closes and the store page opens.
  Tap(ButtonOf("Ep30")->Owner());
  // The panel does open at first, because only the size lookup that Settle lets finish reveals
  // that there is no content.
  EXPECT_TRUE(One<EpCheckStartPanel>()->Owner()->ActiveSelf());
  Settle();
  EXPECT_EQ(opened(), 2u);
  EXPECT_FALSE(One<EpCheckStartPanel>()->Owner()->ActiveSelf());
  EXPECT_FALSE(ContainerAppManager::IsLaunchContainerApp());
  EXPECT_TRUE(Logged(LogLevel::Warning, "EpCheckStartPanel: the catalogue has no content for \"Ep30\""));
}

TEST_F(ContainerLobbyTest, SizesAreMegabytesToTwoDecimalsInTheDefaultNumberFormat) {
  struct Case {
    int64_t bytes;
    std::string text;
  };
  for (const Case& c : std::vector<Case>{{0, "(0MB)"},
                                         {4999, "(0MB)"},  // below 0.005 MB: nothing to download
                                         {123456, "(0.12MB)"},
                                         {1234567, "(1.23MB)"},
                                         {1500000, "(1.5MB)"},
                                         {12000000, "(12MB)"},
                                         {987654321, "(987.65MB)"}}) {
    // A megabyte is 1,000,000 bytes here and zeros at the end are dropped: 1500000 bytes give 1.5,
    // not 1.50, and 12000000 give 12.
    EXPECT_EQ(EpCheckStartPanel::SizeText(EpCheckStartPanel::ToMegabytes(c.bytes)), c.text) << c.bytes;
  }
  EXPECT_EQ(EpCheckStartPanel::ToMegabytes(4999), 0.0f) << "the panel then starts without the download panel";
}

TEST_F(ContainerLobbyTest, DownloadShowsProgressUpTo100ThenStartsTheFirstLevelInThePlayScene) {
  Start();
  Tap(ButtonOf("Ep2")->Owner());
  Settle();
  Tap(Find("Start"));
  // No Settle before this, as it would run the download to its end before the listener is
  // attached. The Ref can tell when the panel has gone with the lobby, unlike a plain pointer.
  Ref<EpDownloadPanel> download(One<EpDownloadPanel>());
  ASSERT_TRUE(download);
  EXPECT_TRUE(download->Owner()->ActiveSelf());
  EXPECT_FALSE(One<EpCheckStartPanel>()->Owner()->ActiveSelf()) << "the download panel replaces the start panel";
  // Every value the bar is given, with the text shown beside it at that moment, until the scene changes.
  std::vector<std::pair<float, std::string>> shown;
  Text* text = download->_progressText.Get();
  download->_progressSlider->OnValueChanged().AddListener([&](float v) { shown.emplace_back(v, text->GetText()); });
  // Steps by hand, so that the loop stops as soon as the lobby is left; the limit of 2000 frames
  // ends it if that never happens.
  for (int i = 0; i < 2000 && ActiveScene() == "LobbyScene"; ++i) {
    world.Step(1, 0.02);
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  ASSERT_FALSE(shown.empty());
  std::string seq;
  for (auto& [value, before] : shown) {
    seq += std::to_string(static_cast<int>(value)) + " ";
    EXPECT_GE(value, 0.0f);
    EXPECT_LE(value, 100.0f);
  }
  // Pairs compare by value first and by text only when the values are equal, so this fails if the
  // bar ever moves backwards.
  EXPECT_TRUE(std::is_sorted(shown.begin(), shown.end())) << seq;
  EXPECT_EQ(shown.back().first, 100.0f) << "100 before the scene changes: " << seq;
  Settle();
  ASSERT_EQ(ActiveScene(), "EscapeGame_Play");
  ASSERT_NE(Level(), nullptr);
  EXPECT_EQ(Level()->label, "Ep2/Level1");
  EXPECT_TRUE(Logged(LogLevel::Info, "ContainerAppManager: Ep2/Level1.prefab instantiated"));
  EXPECT_FALSE(One<EscapeGamePlayBackground>()->_backgroundImage->Owner()->ActiveSelf())
      << "the background hides once the level is there";
  EXPECT_NE(One<ContainerAppManager>(), nullptr) << "kept across the load";
  // The play scene's own picture asked for its atlas while the scene was being created, and got it.
  Image* badge = Find("EpisodeBadge")->GetComponent<Image>();
  ASSERT_NE(badge->GetSprite(), nullptr);
  // The sprite is named after its file without folder and extension: "images/badge.svg" becomes
  // "badge".
  EXPECT_EQ(badge->GetSprite()->name, "badge");
  EXPECT_FALSE(One<EscapeGamePlayLoading>()->_loadingPanel->Owner()->ActiveSelf());
}

TEST_F(ContainerLobbyTest, ProgressValuesStayWithin0And100) {
  struct Case {
    int64_t done, total;
    bool isDone;
    int shown;
  };
  // Fractions are cut off, not rounded: 1 of 3 gives 33, and 999 of 1000 gives 99. A total of 0
  // cannot be divided by, so the done flag decides between 0 and 100. Counts outside the range are
  // limited: 1200 of 1000 gives 100 and -5 gives 0.
  for (const Case& c : std::vector<Case>{{0, 0, false, 0}, {0, 0, true, 100}, {1, 3, false, 33}, {999, 1000, false, 99},
                                         {1200, 1000, false, 100}, {-5, 1000, false, 0}}) {
    DownloadStatus s{c.done, c.total, c.isDone};
    EXPECT_EQ(EpDownloadPanel::ProgressValue(s), c.shown) << c.done << "/" << c.total;
  }
}

TEST_F(ContainerLobbyTest, ACorruptBundleShowsTheRetryPanelAndPlaysNothingOfIt) {
  std::string bytes = content.Bytes("Ep2.zip");
  // Changes one byte in the middle and leaves the length as it was, so comparing sizes alone would
  // not reveal the damage.
  bytes[bytes.size() / 2] ^= 0x5a;
  server.Put("Ep2.zip", bytes);
  Start();
  StartEpisode("Ep2");
  EXPECT_EQ(ActiveScene(), "LobbyScene");
  EXPECT_TRUE(Find("RetryPanel")->ActiveSelf());
  EXPECT_FALSE(Find("DownloadPanel")->ActiveSelf());
  EXPECT_EQ(One<EpDownloadPanel>()->_progressText->GetText(), "100") << "the bar ends at 100 before the retry panel";
  EXPECT_FALSE(ContainerAppManager::IsLaunchContainerApp());
  EXPECT_EQ(Level(), nullptr);
  // The selection is dropped along with the failed download, and the log names the episode
  // concerned.
  EXPECT_TRUE(Logged(LogLevel::Warning, "EpDownloadPanel: the download of \"Ep2\" failed"));
  // Retry brings the list back.
  Tap(Find("Retry"));
  Settle();
  EXPECT_TRUE(Find("EpList")->ActiveSelf());
  EXPECT_FALSE(Find("RetryPanel")->ActiveSelf());
}

TEST_F(ContainerLobbyTest, LevelChangesReloadThePlaySceneKeepingHandlesAndTheLobbyReleasesThemAll) {
  Start();
  StartEpisode("Ep1");
  ASSERT_EQ(ActiveScene(), "EscapeGame_Play");
  ASSERT_NE(Level(), nullptr);
  EXPECT_EQ(Level()->label, "Ep1/Level1");
  // Something the episode keeps across loads (as a level's view tracker is).
  SceneObject* stray = world.engine.CreateObject("EpisodeSingleton");
  // A kept object outlives scene changes by design, so it disappears on the return to the lobby
  // only if that return removes it explicitly.
  world.engine.Scenes().KeepAcrossLoads(stray);
  Ref<SceneObject> strayRef(stray);

  // The lobby's unload released the download; what the play scene holds now: the level and an atlas.
  One<ContainerAppManager>()->LoadSpriteAtlas("Room", nullptr);
  Settle();
  ASSERT_EQ(Releaser::Handle::SpriteAtlasHandles.size(), 2u) << "the play scene's badge atlas and this one";
  ASSERT_EQ(Releaser::Handle::Instances.size(), 1u);
  // Copies are kept because the registry's own lists are emptied in the lobby; through them the
  // test can still ask afterwards whether each handle was released.
  std::vector<DeliveryHandle> held(Releaser::Handle::SpriteAtlasHandles.begin(), Releaser::Handle::SpriteAtlasHandles.end());
  for (auto& h : Releaser::Handle::LocationsHandles) held.push_back(h);
  // Both later checks compare with this count: it must be unchanged after the level change and
  // higher after the return to the lobby.
  const int releasesBefore = system->ReleaseCalls();
  EscapeGamePlayBackground::SetColor(Color{0.2f, 0.1f, 0.05f, 1});
  Ref<Probe> first(Level());
  // Only the level is named; the episode stays the one selected in the lobby, so the label to wait
  // for is "Ep1/Level2".
  LoadSceneManager::LoadEscapeGameScene("Level2");
  EXPECT_EQ(ContainerAppManager::NextEscapePlaySceneName, "Level2");
  // Frame by frame until the next level is there: the background covers the screen meanwhile.
  bool covered = false;
  Color coverColor;
  for (int i = 0; i < 1000 && !(Level() && Level()->label == "Ep1/Level2"); ++i) {
    world.Step(1, 0.02);
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
    // Looked up again in each frame, because the reload replaces the play scene and its background
    // object.
    auto* background = One<EscapeGamePlayBackground>();
    if (background && background->_backgroundImage->Owner()->ActiveSelf()) {
      covered = true;
      coverColor = background->_backgroundImage->GetColor();
    }
  }
  EXPECT_FALSE(first) << "the first level went with the reloaded play scene";
  EXPECT_EQ(ActiveScene(), "EscapeGame_Play");
  EXPECT_TRUE(covered) << "covers the screen while the next level is built";
  EXPECT_EQ(coverColor, (Color{0.2f, 0.1f, 0.05f, 1})) << "in the colour the last level faded to";
  Settle();
  ASSERT_NE(Level(), nullptr);
  EXPECT_EQ(Level()->label, "Ep1/Level2");
  EXPECT_EQ(system->ReleaseCalls(), releasesBefore) << "a level change releases no handle";
  for (auto& h : held) EXPECT_TRUE(h.IsValid());
  // The first entry refers to a level that no longer exists. It stays listed until the sweep,
  // which skips instances that are gone.
  EXPECT_EQ(Releaser::Handle::Instances.size(), 2u) << "both levels' instances stay registered";

  LoadSceneManager::LoadLobbyScene();
  Settle();
  EXPECT_EQ(ActiveScene(), "LobbyScene");
  EXPECT_GT(system->ReleaseCalls(), releasesBefore);
  // With an empty list the loop below would pass without checking anything.
  ASSERT_FALSE(held.empty());
  for (auto& h : held) EXPECT_FALSE(h.IsValid()) << "every handle released on the way out of the play scene";
  for (auto& h : Releaser::Handle::SpriteAtlasHandles) EXPECT_TRUE(std::find(held.begin(), held.end(), h) == held.end());
  EXPECT_EQ(Level(), nullptr);
  EXPECT_FALSE(strayRef) << "the episode's persistent objects are gone";
  EXPECT_NE(One<ContainerAppManager>(), nullptr);
  // The manager is kept across loads, so loading the lobby scene again must not leave a second one
  // beside it.
  EXPECT_EQ(world.engine.FindAllLive<ContainerAppManager>(true).size(), 1u);
  EXPECT_EQ(ListedIds().size(), 6u) << "the list is rebuilt";
  EXPECT_FALSE(ContainerAppManager::IsLaunchContainerApp());
}

TEST_F(ContainerLobbyTest, ALevelThatCannotBeInstantiatedIsReportedAndThePlayerIsBackInTheLobby) {
  Start();
  StartEpisode("Ep9");  // its record names "Missing", which its content does not hold
  // The failed level leads to one more scene load, back to the lobby, which gets its own time to
  // finish.
  Settle();
  EXPECT_TRUE(Logged(LogLevel::Error, "ContainerAppManager: Ep9/Missing.prefab could not be instantiated"));
  EXPECT_EQ(ActiveScene(), "LobbyScene");
  EXPECT_EQ(ListedIds().size(), 6u);
}

TEST_F(ContainerLobbyTest, ThePlaySceneInstantiatesOnlyWithAnEpisodeAndALevelSelected) {
  Start();
  auto* manager = One<ContainerAppManager>();
  ASSERT_NE(manager, nullptr);
  struct Case {
    const char* name;
    bool select;
    std::string next;
    std::string scene;
  };
  // Each case lacks one of the three conditions: an episode, a level name, and the play scene as
  // the scene that was loaded.
  for (const Case& c : std::vector<Case>{{"NoEpisode", false, "", "EscapeGame_Play"},
                                         {"NoLevel", true, "", "EscapeGame_Play"},
                                         {"AnotherScene", true, "Level1", "LobbyScene"}}) {
    SCOPED_TRACE(c.name);
    ContainerAppManager::SetContainerData(nullptr);
    if (c.select) ContainerAppManager::SetContainerData(ButtonOf("Ep1")->_containerData);
    // Set after the episode, because selecting one fills in its first level and would overwrite
    // this value.
    ContainerAppManager::NextEscapePlaySceneName = c.next;
    Releaser::Handle::Instances.clear();
    manager->InstantiateContainer(c.scene);
    Settle();
    // A failed instantiation also files an entry, so an empty list means that none was attempted.
    EXPECT_TRUE(Releaser::Handle::Instances.empty());
  }
}

TEST_F(ContainerLobbyTest, AtlasRequestsLoadOneAtATimeAreCountedPerSceneLoadAndIgnoredInTheLobby) {
  Start();
  auto* manager = One<ContainerAppManager>();
  std::vector<int> counts;
  manager->_onAtlasRequestingCountChanged.AddListener([&](int n) { counts.push_back(n); });
  int delivered = 0;
  // Adds 1 only for an atlas that is not null and has the expected name, so a call with a wrong
  // atlas would show as a missing delivery.
  auto callback = [&](std::shared_ptr<SpriteAtlas> atlas) { delivered += atlas && atlas->name == "Room"; };

  manager->LoadSpriteAtlas("Room", callback);
  Settle();
  EXPECT_TRUE(counts.empty()) << "ignored in the lobby";
  EXPECT_EQ(delivered, 0);

  StartEpisode("Ep1");
  ASSERT_EQ(ActiveScene(), "EscapeGame_Play");
  // Discards the counts from the play scene's own badge atlas, which was requested while the scene
  // loaded.
  counts.clear();
  // This pointer is good only until the next scene load; the last check of the test therefore
  // looks the panel up again, while manager survives the load.
  auto* loading = One<EscapeGamePlayLoading>();
  manager->LoadSpriteAtlas("Room", callback);
  manager->LoadSpriteAtlas("Room", callback);
  // A single frame leaves both requests open, so the count and the panel can be seen before the
  // loads finish.
  world.Step();
  EXPECT_EQ(manager->AtlasRequestingCount(), 2);
  EXPECT_TRUE(loading->_loadingPanel->Owner()->ActiveSelf());
  Settle();
  // The count rises with each request, queued ones included, and falls by one as each load ends.
  EXPECT_EQ(counts, (std::vector<int>{1, 2, 1, 0}));
  EXPECT_EQ(delivered, 2) << "both requests were waiting before the first load finished";
  EXPECT_FALSE(loading->_loadingPanel->Owner()->ActiveSelf());
  EXPECT_EQ(Releaser::Handle::SpriteAtlasHandles.size(), 3u) << "the play scene's badge atlas, then these two";

  // Loaded and registered: a further request does nothing.
  counts.clear();
  manager->LoadSpriteAtlas("Room", callback);
  Settle();
  EXPECT_TRUE(counts.empty());
  EXPECT_EQ(delivered, 2);

  // A failed load frees the slot and lowers the count; its callback is not called.
  manager->LoadSpriteAtlas("NoSuchAtlas", callback);
  Settle();
  EXPECT_EQ(counts, (std::vector<int>{1, 0}));
  EXPECT_EQ(delivered, 2);

  // A scene load starts the count again: back to 0, and the panel hides.
  counts.clear();
  manager->LoadSpriteAtlas("Ep1/Room", callback);
  manager->LoadSpriteAtlas("Ep1/Room", callback);
  world.Step();
  EXPECT_EQ(manager->AtlasRequestingCount(), 2);
  LoadSceneManager::LoadEscapeGameScene("Level1");
  Settle();
  EXPECT_EQ(manager->AtlasRequestingCount(), 0);
  EXPECT_EQ(counts.back(), 0);
  EXPECT_FALSE(One<EscapeGamePlayLoading>()->_loadingPanel->Owner()->ActiveSelf());
}

TEST_F(ContainerLobbyTest, AnAtlasImageGetsItsSpriteThroughTheManagerOncePerLoad) {
  Start();
  StartEpisode("Ep1");
  ASSERT_EQ(ActiveScene(), "EscapeGame_Play");
  auto* manager = One<ContainerAppManager>();
  std::vector<int> counts;
  manager->_onAtlasRequestingCountChanged.AddListener([&](int n) { counts.push_back(n); });
  auto make = [&](const std::string& name) {
    SceneObject* o = world.engine.CreateObject(name, nullptr, true);
    // The object is switched off while its components are attached and filled in, so that
    // AtlasImage already knows its atlas and sprite names when it becomes active.
    o->SetActive(false);
    auto image = std::make_shared<Image>();
    o->AttachComponent(image);
    auto wanting = std::make_shared<AtlasImage>();
    wanting->_atlasName = "Room";
    wanting->_spriteName = "a";
    o->AttachComponent(wanting);
    o->SetActive(true);
    // The object shares ownership of the image, so the plain pointer stays good while the object
    // lives.
    return image.get();
  };
  Image* first = make("First");
  Settle();
  ASSERT_NE(first->GetSprite(), nullptr);
  EXPECT_EQ(first->GetSprite()->name, "a");
  Image* second = make("Second");
  // There is no Settle after the second make: the sprite must be there as soon as the object is
  // activated.
  EXPECT_NE(second->GetSprite(), nullptr) << "an atlas already delivered is handed over at once";
  EXPECT_EQ(counts, (std::vector<int>{1, 0})) << "one load for both pictures";
}

TEST(ContainerRecords, EpisodeNumbersComeFromTheIdWithoutItsEpPrefixes) {
  struct Case {
    const char* id;
    int number;
  };
  // Each "Ep" is removed, so "EpEp3" gives 3, and the whole remainder must be an integer: "007"
  // and "-4" are accepted, while "3a", "X" and an empty rest give 1000, which the list places
  // ahead of lower numbers.
  for (const Case& c : std::vector<Case>{{"Ep2", 2}, {"Ep10", 10}, {"Ep007", 7}, {"Ep", 1000}, {"EpX", 1000},
                                         {"EpEp3", 3}, {"Ep-4", -4}, {"Ep3a", 1000}, {"", 1000}}) {
    EXPECT_EQ(EpButton::ParseEpNumber(c.id), c.number) << c.id;
  }
}

TEST(ContainerRecords, SelectingAnEpisodeNamesItsFirstLevelAndTheSaveKeysCarryItsId) {
  RegisterAllTypes();  // connects the container's seams
  auto data = std::make_shared<DataStore::ContainerData>();
  data->id = "Ep4";
  data->_containerNames = {"Room", "Hall"};
  ContainerAppManager::SetContainerData(data);
  EXPECT_TRUE(ContainerAppManager::IsLaunchContainerApp());
  EXPECT_TRUE(LoadSceneManager::IsLaunchedFromLobby());
  // The path is made of the id, the first of the record's level names and ".prefab"; "Hall" is not
  // used until a level change names it.
  EXPECT_EQ(ContainerAppManager::CurrentContainerName(), "Ep4/Room.prefab");
  EXPECT_EQ(EscapeEditorUtility::SelectDataKey("key_clear_count"), "key_clear_count_Ep4");
  // Selecting nothing must also clear the level name. As the selection is static and this test has
  // no fixture to reset it, it also leaves the state clear for the tests after it.
  ContainerAppManager::SetContainerData(nullptr);
  EXPECT_FALSE(LoadSceneManager::IsLaunchedFromLobby());
  EXPECT_EQ(ContainerAppManager::NextEscapePlaySceneName, "");
  EXPECT_EQ(ContainerAppManager::CurrentContainerName(), "");
}

}  // namespace
}  // namespace zr::test
