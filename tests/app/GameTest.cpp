// Reading game.json, wiring a game into an engine, and resources (prefabs and pictures) by name.
#include <gtest/gtest.h>

#include "app/AppTestSupport.h"
#include "app/Game.h"
#include "game_registry.h"
#include "platform/core/Log.h"
#include "platform/runtime/Engine.h"
#include "platform/scene/Registry.h"
#include "platform/scene/Resources.h"
#include "platform/services/ServiceSettings.h"
#include "platform/ui/Input.h"

namespace {

using namespace app_test;
using namespace zr;

// A component made for these tests: counts its creations and carries a text and a reference.
struct GameTestProbe : Component {
  std::string note;
  Ref<SceneObject> other;
  // One count for the whole test process, never reset, so tests note its value first and compare
  // the difference.
  static inline int created = 0;
  // The names given here are the JSON keys that CARD uses in its components; a Ref field is
  // written there as an object path.
  static void Describe(TypeBuilder<GameTestProbe>& t) {
    t.Field("note", &GameTestProbe::note);
    t.Field("other", &GameTestProbe::other);
  }
  void OnCreate() override { ++created; }
  bool WantsUpdate() const override { return false; }
  bool WantsPostUpdate() const override { return false; }
};

// SetUp calls this before each GameFolder test, while the registry is one instance for the
// process; the Find check keeps the probe from being registered again.
void RegisterProbe() {
  RegisterAllTypes();
  if (!TypeRegistry::Instance().Find("GameTestProbe")) TypeRegistry::Instance().Component<GameTestProbe>("GameTestProbe");
}

// Two objects with one probe each, so one active copy adds 2 to the creation count. The notes tell
// the probes apart, and the root's reference names its own child by path.
const char* CARD = R"({ "objects": [ { "name": "Card", "rect": { "size": [10, 10] },
    "components": [ { "type": "GameTestProbe", "note": "root", "other": "Card/Label" } ],
    "children": [ { "name": "Label", "components": [ { "type": "GameTestProbe", "note": "label" } ] } ] } ] })";

// Gives each test a new game folder with a good prefab, an inactive one, one with an unknown
// component type and a picture, plus the loaded config, which a test may change before
// InstallGame.
class GameFolder : public ::testing::Test {
 protected:
  TempDir dir;
  void SetUp() override {
    RegisterProbe();
    WriteGame(dir, R"({ "objects": [ { "name": "Holder" } ] })",
              {{"prefabs/Card.json", CARD},
               {"prefabs/ui/Inactive.json", R"({ "objects": [ { "name": "Sleeper", "active": false,
                   "components": [ { "type": "GameTestProbe" } ] } ] })"},
               {"prefabs/Broken.json", R"({ "objects": [ { "name": "B", "components": [ { "type": "Nope" } ] } ] })"},
               {"images/bg.svg", R"(<svg xmlns="http://www.w3.org/2000/svg" width="64" height="32"></svg>)"}});
    auto game = LoadGameConfig(dir / "game");
    ASSERT_TRUE(game) << game.ErrorMessage();
    config = game.Value();
  }
  GameConfig config;
};

TEST_F(GameFolder, InstallSetsScreenBuildListAndLoadsSceneFiles) {
  // Differs from the 1080 x 1920 in the written game.json, so the screen size checked below must
  // come from this changed config.
  config.referenceResolution = {720, 1280};
  Engine engine;
  std::string lastError;
  // The pointer is used after this call returns: a later failed scene load writes its message
  // there, so the string must still exist whenever a scene is loaded.
  InstallGame(engine, config, &lastError);
  EXPECT_EQ(engine.Service<ScreenInfo>().width, 720);
  EXPECT_EQ(engine.Service<ScreenInfo>().height, 1280);
  ASSERT_EQ(engine.Scenes().BuildList().size(), 1u);
  EXPECT_EQ(engine.Scenes().BuildList()[0].path, "scenes/room.json");
  ASSERT_TRUE(engine.Scenes().LoadSceneNow("Room"));
  EXPECT_EQ(engine.ActiveScene()->Name(), "Room");
  EXPECT_EQ(engine.ActiveScene()->BuildIndex(), 0);
  EXPECT_NE(engine.ActiveScene()->FindByPath("Holder"), nullptr);
  EXPECT_EQ(lastError, "");

  // The scene has already loaded once from its old text; the error after this rewrite shows that
  // the second load reads the file again.
  dir.Write("game/scenes/room.json", R"({ "objects": [ { "name": "Holder", "components": [ { "type": "Nope" } ] } ] })");
  auto again = engine.Scenes().LoadSceneNow("Room");
  ASSERT_FALSE(again);
  EXPECT_EQ(again.ErrorMessage(), "scenes/room.json: Holder: components[0]: unknown component type \"Nope\"");
  EXPECT_EQ(lastError, again.ErrorMessage());
}

TEST_F(GameFolder, InstallAppliesTheDevicesScreenAndTheServiceSettings) {
  config.services = {{"LINE_FRIEND_URL", "https://messenger.example.org/studio"}};
  // Width, height and dpi. The config still has the reference resolution 1080 x 1920 from
  // game.json, so a result of 720 x 1280 shows that the device's screen wins over it.
  config.screen = {720, 1280, 480};
  Engine engine;
  InstallGame(engine, config);
  EXPECT_EQ(engine.Service<ScreenInfo>().width, 720);
  EXPECT_EQ(engine.Service<ScreenInfo>().height, 1280);
  EXPECT_FLOAT_EQ(engine.Service<ScreenInfo>().dpi, 480);
  ASSERT_NE(engine.FindService<ServiceSettings>(), nullptr);
  EXPECT_EQ(engine.FindService<ServiceSettings>()->Text("LINE_FRIEND_URL"), "https://messenger.example.org/studio");

  Engine plain;
  // Only the folder is copied into this config, so its other fields keep the defaults of
  // GameConfig.
  GameConfig unchanged;
  unchanged.folder = config.folder;
  InstallGame(plain, unchanged);
  EXPECT_EQ(plain.Service<ScreenInfo>().width, 1080);
  EXPECT_FLOAT_EQ(plain.Service<ScreenInfo>().dpi, ScreenInfo{}.dpi) << "the density is the device default";
  EXPECT_EQ(plain.FindService<ServiceSettings>()->Text("LINE_FRIEND_URL"), "") << "no address unless the game sets one";
}

TEST(SaveFolder, NamedByTheGameIdElseByTheFoldersFullPath) {
  TempDir dir;
  for (const char* parent : {"a", "b"})
    dir.Write(std::string(parent) + "/room/game.json",
              R"({ "title": "T", "scenes": [ { "name": "A", "file": "scenes/a.json" } ] })");
  auto a = LoadGameConfig(dir / "a/room");
  auto b = LoadGameConfig(dir / "b/room");
  ASSERT_TRUE(a && b);
  // Two games in folders of the same name never share a save folder; one folder always gets the same one, however
  // it is written.
  EXPECT_NE(SaveFolderName(a.Value()), SaveFolderName(b.Value()));
  // Without an id the name starts with the folder's own name; what follows must differ, since both
  // folders are called room.
  EXPECT_EQ(SaveFolderName(a.Value()).rfind("room-", 0), 0u) << SaveFolderName(a.Value());
  // The same folder as a/room, written with a detour through b and a final slash; the path has to
  // be brought to one form before a name is made from it.
  auto same = LoadGameConfig(dir / "b/../a/room/");
  ASSERT_TRUE(same);
  EXPECT_EQ(SaveFolderName(same.Value()), SaveFolderName(a.Value()));
  // With an id the folder's place does not matter.
  for (const char* parent : {"a", "b"})
    dir.Write(std::string(parent) + "/room/game.json",
              R"({ "id": "org.example.room", "title": "T", "scenes": [ { "name": "A", "file": "scenes/a.json" } ] })");
  // Loaded again because a and b still hold the values read before the files were rewritten.
  a = LoadGameConfig(dir / "a/room");
  b = LoadGameConfig(dir / "b/room");
  ASSERT_TRUE(a && b);
  EXPECT_EQ(SaveFolderName(a.Value()), "org.example.room");
  EXPECT_EQ(SaveFolderName(b.Value()), "org.example.room");
}

TEST_F(GameFolder, PrefabCopiesGoToTheActiveSceneOrUnderAParentWithInsideReferencesRepointed) {
  Engine engine;
  InstallGame(engine, config);
  ASSERT_TRUE(engine.Scenes().LoadSceneNow("Room"));
  Resources& res = Resources::Of(engine);
  EXPECT_EQ(&res, engine.FindService<Resources>());
  int before = GameTestProbe::created;

  SceneObject* a = res.Instantiate("Card");
  SceneObject* b = res.Instantiate("Card");
  ASSERT_NE(a, nullptr);
  ASSERT_NE(b, nullptr);
  EXPECT_NE(a, b);
  EXPECT_EQ(a->GetScene(), engine.ActiveScene());
  EXPECT_EQ(a->Parent(), nullptr);
  // Two copies with two probes each: 2 x 2 = 4. No frame is run between the calls and this check,
  // so the creation cannot have waited for one.
  EXPECT_EQ(GameTestProbe::created - before, 4) << "create runs inside the call for each component of each copy";
  EXPECT_EQ(res.LoadedPrefabCount(), 1u) << "the file is read once";
  auto* probe = a->GetComponent<GameTestProbe>();
  ASSERT_NE(probe, nullptr);
  EXPECT_EQ(probe->note, "root");
  // Both copies are roots named Card, so the path Card/Label alone would be ambiguous in the
  // scene; comparing with a's own child shows that it is resolved within the copy.
  EXPECT_EQ(probe->other.Get(), a->FindChild("Label")) << "a reference inside the copy points into the copy";

  SceneObject* holder = engine.ActiveScene()->FindByPath("Holder");
  SceneObject* named = res.InstantiateAsChild("Card", holder, "Card (2)");
  ASSERT_NE(named, nullptr);
  EXPECT_EQ(named->Parent(), holder);
  EXPECT_EQ(named->Name(), "Card (2)");

  auto* label = res.InstantiateComponent<GameTestProbe>("Card");
  ASSERT_NE(label, nullptr);
  EXPECT_EQ(label->note, "root") << "the copy itself is searched before its descendants";
}

TEST_F(GameFolder, PrefabNamesMayHaveFoldersAndInactiveTemplatesGiveInactiveCopies) {
  Engine engine;
  InstallGame(engine, config);
  ASSERT_TRUE(engine.Scenes().LoadSceneNow("Room"));
  int before = GameTestProbe::created;
  SceneObject* s = Resources::Of(engine).Instantiate("ui/Inactive");
  ASSERT_NE(s, nullptr);
  EXPECT_FALSE(s->ActiveSelf());
  EXPECT_EQ(GameTestProbe::created, before) << "an inactive copy is not created until activated";
  // Activation makes up for the skipped create: the count goes up by one during this call, with no
  // frame run.
  s->SetActive(true);
  EXPECT_EQ(GameTestProbe::created, before + 1);
}

TEST_F(GameFolder, MissingPrefabsAreNullQuietlyAndBrokenOnesAreNullWithTheirErrorsLogged) {
  Engine engine;
  InstallGame(engine, config);
  ASSERT_TRUE(engine.Scenes().LoadSceneNow("Room"));
  Resources& res = Resources::Of(engine);
  // Starts after the install and the scene load, so the entries come only from the calls below.
  ScopedLogCapture log;
  // A name without a file, a name that climbs out of the folder, an absolute path, an empty name
  // and names with an empty part all get the same quiet answer.
  for (const char* name : {"Nothing", "../game/prefabs/Card", "/etc/passwd", "", "ui/", "a//b"}) {
    EXPECT_EQ(res.Instantiate(name), nullptr) << name;
    EXPECT_FALSE(res.HasPrefab(name)) << name;
  }
  EXPECT_TRUE(log->Entries().empty());
  EXPECT_FALSE(res.LoadPrefab("../x"));
  EXPECT_EQ(res.LoadPrefab("Nothing").ErrorMessage(), "there is no prefab \"Nothing\" (prefabs/Nothing.json)");

  // HasPrefab is true though the prefab cannot be built, so it must not be taken as a promise that
  // Instantiate succeeds.
  EXPECT_TRUE(res.HasPrefab("Broken"));
  EXPECT_EQ(res.Instantiate("Broken"), nullptr);
  // The whole list is compared: one error line for the broken file, and none from the failed
  // LoadPrefab calls above.
  EXPECT_EQ(log->Texts(LogLevel::Error),
            std::vector<std::string>{"prefabs/Broken.json: B: components[0]: unknown component type \"Nope\""});
  EXPECT_EQ(engine.ActiveScene()->Roots().size(), 1u) << "nothing was added to the scene";
}

TEST_F(GameFolder, PicturesByName) {
  Engine engine;
  InstallGame(engine, config);
  // The name has neither folder nor extension; the svg file is found for it, and its width
  // attribute gives the 64 below.
  auto bg = Resources::Of(engine).LoadSprite("bg");
  ASSERT_TRUE(bg) << bg.ErrorMessage();
  EXPECT_EQ(bg.Value()->path, "images/bg.svg");
  EXPECT_EQ(bg.Value()->width, 64);
  auto none = Resources::Of(engine).LoadSprite("NoMap");
  ASSERT_FALSE(none);
  EXPECT_EQ(none.ErrorMessage(), "there is no picture \"NoMap\" (images/NoMap.png or .svg)");
}

TEST(GameConfigFile, DefaultsAndKeptSettings) {
  TempDir dir;
  dir.Write("g/game.json", R"({
    // comments are fine
    "title": "T",
    "scenes": [ { "name": "A", "file": "scenes/a.json" }, { "name": "B", "file": "scenes/b.json" } ],
    "services": { "ads": { "fillRate": 0.5 } }
  })");
  auto game = LoadGameConfig(dir / "g");
  ASSERT_TRUE(game) << game.ErrorMessage();
  EXPECT_EQ(game->title, "T");
  // The file gives no startScene, and the first of its two listed scenes is expected.
  EXPECT_EQ(game->startScene, "A");
  EXPECT_EQ(game->referenceResolution, (Vec2Int{1080, 1920}));
  EXPECT_EQ(game->languages, std::vector<std::string>{"en"});
  EXPECT_EQ(game->language, "en");
  EXPECT_EQ(game->services["ads"]["fillRate"], 0.5);
  ASSERT_EQ(game->scenes.size(), 2u);
  EXPECT_EQ(game->scenes[1].name, "B");
  EXPECT_TRUE(game->HasScene("B"));
  EXPECT_FALSE(game->HasScene("C"));
}

TEST(GameConfigFile, TheMessengerAddressIsAWebAddressOrEmpty) {
  struct Case {
    // Raw JSON pasted into game.json, so a text carries its own quotes. The javascript case is an
    // ordinary literal because its closing parenthesis followed by a quote would end a raw string
    // early.
    const char* setting;
    const char* finding;  // "" = fine
  } cases[] = {
      {R"("")", ""},
      {R"("https://messenger.example.org/studio")", ""},
      {R"("http://localhost:8080/page")", ""},
      {R"(3)", "game.json: services.LINE_FRIEND_URL: expected a web address (a text, \"\" for none), got a whole number"},
      {R"("file:///etc/passwd")", "game.json: services.LINE_FRIEND_URL: \"file:///etc/passwd\" is not an http or https address"},
      {"\"javascript:alert(1)\"", "game.json: services.LINE_FRIEND_URL: \"javascript:alert(1)\" is not an http or https address"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.setting);
    TempDir dir;
    dir.Write("g/game.json", std::string(R"({ "title": "T", "scenes": [ { "name": "A", "file": "scenes/a.json" } ],
                                              "services": { "LINE_FRIEND_URL": )") + c.setting + " } }");
    auto errors = CheckGameConfig(dir / "g");
    // In the else branch, front() is evaluated only when the check fails, and then the list has at
    // least one entry.
    if (*c.finding) EXPECT_EQ(errors, std::vector<std::string>{c.finding});
    else EXPECT_TRUE(errors.empty()) << errors.front();
  }
}

TEST(GameConfigFile, EveryProblemIsItsOwnLine) {
  TempDir dir;
  dir.Write("g/game.json", R"({
    "id": "../other game",
    "title": "",
    "scenes": [ { "name": "A", "file": "scenes/a.json" }, { "name": "A", "file": 3, "extra": 1 }, "B" ],
    "languages": ["ja", 5],
    "services": [],
    "startScene": "Z"
  })");
  // The list is compared whole, so order and wording are fixed too. Lines follow the checker's
  // order and not the file's: startScene is last in the file but is reported before languages, and
  // within scenes[1] the unknown key comes before name and file. One bad entry can give several
  // lines.
  EXPECT_EQ(CheckGameConfig(dir / "g"),
            (std::vector<std::string>{
                "game.json: id: \"../other game\" must be letters, digits, '.', '-' and '_' (not first '.'), at most "
                "200, as \"org.example.game\"",
                "game.json: title: must not be empty",
                "game.json: scenes[1].extra: unknown key (keys: name, file)",
                "game.json: scenes[1].name: the scene \"A\" is listed twice",
                "game.json: scenes[1].file: expected a path relative to the game folder, got a whole number",
                "game.json: scenes[2]: expected {\"name\", \"file\"}, got a string",
                "game.json: startScene: \"Z\" is not in the build list (scenes)",
                "game.json: languages[1]: expected a language code, got a whole number",
                "game.json: services: expected an object of service settings, got a list",
            }));
  // LoadGameConfig puts the folder, as it was passed, in front of the reason, unlike the findings
  // above, which start with game.json.
  EXPECT_EQ(LoadGameConfig(dir / "nowhere").ErrorMessage(), dir / "nowhere" + ": not a game folder (no such folder)");
  // A folder without game.json is named: the user learns which folder could not be used.
  EXPECT_EQ(LoadGameConfig(dir / "").ErrorMessage(), dir / "" + ": not a game folder (no game.json)");
}

}  // namespace
