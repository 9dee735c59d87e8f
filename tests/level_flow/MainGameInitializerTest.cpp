// Level start-up in a level's first scene: the order of its steps, the tutorial shown once per installation,
// SavedLevel, the level store and the restore of held items.
#include <gtest/gtest.h>

#include <algorithm>

#include "game_state/EscapeEditorUtility.h"
#include "level_flow/LevelFlowFixture.h"
#include "items/ItemRecords.h"
#include "level_flow/MainGameInitializer.h"
#include "platform/scene/Registry.h"
#include "platform/scene/SceneFile.h"
#include "support/TempDir.h"

namespace zr::test {
namespace {

// Stands in for the in-game ad manager set in the scene.
class FakeAdManager : public Component {};

// Non-owning pointers into the scene that LoadLevel builds. After NewEngine a test has to load
// again and use the new set; tutorial stays null when the level is built without an overlay.
struct LevelObjects {
  MainGameInitializer* startup = nullptr;
  SceneObject* inventory = nullptr;
  SceneObject* tutorial = nullptr;
};

// Drives the start-up component through LevelFlowTest's engine, prefs and journal. LoadLevel runs
// the creation step and Step() runs frames, so a check placed between the two sees what happened
// at creation alone.
class MainGameInitializerTest : public LevelFlowTest {
 protected:
  // A level scene "1": an inactive inventory bar and tutorial overlay (each with a probe), an ad manager and the
  // start-up component wired to them.
  LevelObjects LoadLevel(std::vector<LevelItem> items = {}, int levelIndex = 1, bool withTutorial = true) {
    LevelObjects out;
    // The builder runs inside Activate, so capturing out by reference is enough to have it filled
    // before it is returned.
    Activate("1", [&](SceneBuilder& b) {
      SceneObject* ads = b.Root("Ads");
      auto* admob = SceneBuilder::Add<FakeAdManager>(ads);
      // The bar starts inactive, which holds back its probe's Create and Enable lines until the
      // start-up shows it. That makes the moment of showing visible in the journal.
      out.inventory = b.Root("Inventory", false);
      Probe* bar = SceneBuilder::AddProbe(out.inventory, "Inventory");
      if (withTutorial) {
        out.tutorial = b.Root("Tutorial", false);
        SceneBuilder::AddProbe(out.tutorial, "Tutorial");
      }
      // The setters below are called after the component is added but still take effect at
      // creation, because creation runs once the builder has returned. With levelIndex 7,
      // SavedLevel already reads 7 when LoadLevel returns.
      out.startup = SceneBuilder::Add<MainGameInitializer>(b.Root("Startup"));
      out.startup->SetAdmob(admob);
      out.startup->SetInventory(bar);
      out.startup->SetTutorialCanvas(out.tutorial);
      out.startup->SetLevelIndex(levelIndex);
      out.startup->SetItemList(std::move(items));
    });
    return out;
  }

  // Turns each hook into a journal line, so that hook calls, probe notifications and recorded
  // prefs accesses form one ordered list. Prefs accesses join it once prefs.record is set.
  void JournalHooks() {
    LevelFlowHooks& h = LevelFlowSeams();
    h.initializeInGameAds = [](Component* admob) {
      Journal::Get().Add(std::string("ads: init ") + (admob ? admob->Owner()->Name() : "null"));
    };
    h.initializeAnalytics = [] { Journal::Get().Add("analytics: init"); };
    // Answers true so that the start-up does not go on to create a manager from its resource.
    h.analyticsManagerExists = [] {
      Journal::Get().Add("analytics: manager exists?");
      return true;
    };
    h.addItemFromSaveData = [](Component* inventory, const LevelItem& item) {
      Journal::Get().Add("inventory: add " + item.uniqueId + " to " + inventory->Owner()->Name());
    };
    h.parkSavedItemProperty = [](const LevelItem& item) { Journal::Get().Add("inventory: park " + item.uniqueId); };
  }

  // Journal lines without the probes' per-frame notifications.
  std::vector<std::string> Steps() {
    // Taking the journal also empties it, so each call returns just the lines added since the
    // previous one.
    std::vector<std::string> out;
    // The LateUpdate test is needed separately: ":LateUpdate" does not contain ":Update", because
    // the colon is followed by "Late".
    for (auto& l : journal.Take())
      if (l.find(":Start") == std::string::npos && l.find(":Update") == std::string::npos &&
          l.find(":LateUpdate") == std::string::npos)
        out.push_back(l);
    return out;
  }

  // The property is left null; tests that care about the handed-over entry build a LevelItem
  // themselves.
  static LevelItem Item(const std::string& id, bool hasConsumable = true) { return LevelItem{hasConsumable, id, {}}; }
};

// SavedLevel is written twice, once at creation and again on the first frame. The exact comparison
// makes a moved, missing or additional step fail.
TEST_F(MainGameInitializerTest, RecordsTheLevelAtCreationThenRunsTheStartUpStepsInOrderOnTheFirstFrame) {
  // The current level chooses the prefs key the level store reads, here "1"; the entry stored
  // under it marks gem as held.
  Data::SetCurrentLevel(1);
  prefs.SetString("1", "gem:Open");
  JournalHooks();
  // Recording starts after the seeding above, so the test's own write does not show up among the
  // steps.
  prefs.record = true;

  LoadLevel({Item("gem")});
  EXPECT_EQ(Steps(), (std::vector<std::string>{"prefs: set SavedLevel=1"}));

  Step();
  // The bar is shown before held items are restored, so gem goes to the inventory and is not
  // parked. The tutorial key is checked before the overlay appears and is written after it.
  EXPECT_EQ(Steps(), (std::vector<std::string>{
                         "ads: init Ads",
                         "analytics: init",
                         "Inventory:Create",
                         "Inventory:Enable",
                         "prefs: has Tutorial",
                         "Tutorial:Create",
                         "Tutorial:Enable",
                         "prefs: set Tutorial=Completed",
                         "analytics: manager exists?",
                         "prefs: set SavedLevel=1",
                         "prefs: has 1",
                         "prefs: get 1",
                         "inventory: add gem to Inventory",
                     }));

  Step(3);
  EXPECT_EQ(Steps(), std::vector<std::string>{}) << "the start-up runs once";
}

// The prefs outlive NewEngine, which is what makes each pass a restart of the same installation.
// Run 1 finds no key, shows the overlay and stores "Completed"; runs 2 and 3 find that text and
// leave the overlay inactive.
TEST_F(MainGameInitializerTest, ShowsTheTutorialOnceAcrossRestartsOfTheProgram) {
  for (int run = 1; run <= 3; ++run) {
    SCOPED_TRACE("run " + std::to_string(run));
    NewEngine();
    LevelObjects level = LoadLevel();
    EXPECT_FALSE(level.tutorial->ActiveSelf()) << "not before the first frame";
    Step();
    EXPECT_EQ(level.tutorial->ActiveSelf(), run == 1);
    EXPECT_EQ(prefs.GetString(MainGameInitializer::TUTORIAL_COMPLETED_KEY), "Completed");
  }
}

// The comparison is case-sensitive: the lower-case "completed" does not count as seen, so the
// overlay is shown and the text is replaced by "Completed".
TEST_F(MainGameInitializerTest, ShowsTheTutorialAgainWhenTheStoredTextIsNotCompleted) {
  prefs.SetString("Tutorial", "completed");
  LevelObjects level = LoadLevel();
  Step();
  EXPECT_TRUE(level.tutorial->ActiveSelf());
  EXPECT_EQ(prefs.GetString("Tutorial"), "Completed");
}

TEST_F(MainGameInitializerTest, TheTutorialKeyIsOnePerInstallationWhileSavedLevelIsPerEpisode) {
  // With an episode selected, its id becomes a suffix of the SavedLevel key, giving
  // SavedLevel_Ep2, while the tutorial key stays plain.
  GameStateSeams().selectedEpisodeId = []() -> std::optional<std::string> { return "Ep2"; };
  LevelObjects level = LoadLevel({}, 4);
  Step();
  EXPECT_TRUE(level.tutorial->ActiveSelf());
  EXPECT_EQ(prefs.GetString("Tutorial"), "Completed");
  EXPECT_FALSE(prefs.HasKey("Tutorial_Ep2"));
  EXPECT_EQ(prefs.GetInt("SavedLevel_Ep2"), 4);
  EXPECT_FALSE(prefs.HasKey("SavedLevel"));

  // Another episode: the tutorial was seen already.
  GameStateSeams().selectedEpisodeId = []() -> std::optional<std::string> { return "Ep3"; };
  NewEngine();
  // Replaces the pointers from the previous engine before they are used again.
  level = LoadLevel({}, 1);
  Step();
  EXPECT_FALSE(level.tutorial->ActiveSelf());
  EXPECT_EQ(prefs.GetInt("SavedLevel_Ep3"), 1);
}

// Current level 3 and level index 7 differ on purpose: the index goes into SavedLevel, while the
// store's key comes from the current level. Equal numbers would hide a mix-up of the two.
TEST_F(MainGameInitializerTest, WritesSavedLevelAtCreationAndCreatesTheLevelStoreOnTheFirstFrame) {
  Data::SetCurrentLevel(3);
  prefs.SetString("3", "door:Open");
  LevelObjects level = LoadLevel({}, 7, false);
  EXPECT_EQ(prefs.GetInt("SavedLevel"), 7);
  // The store does not exist between creation and the first frame, so code that reads it must wait
  // for that frame.
  EXPECT_EQ(level.startup->LevelStore(), nullptr);

  Step();
  ASSERT_NE(level.startup->LevelStore(), nullptr);
  EXPECT_EQ(level.startup->LevelStore()->GetDataKey(), "3");
  EXPECT_EQ(level.startup->LevelStore()->GetState("door"), std::optional<std::string>("Open"));
  EXPECT_TRUE(level.inventory->ActiveSelf()) << "the inventory's object is shown";
  EXPECT_TRUE(Errors().empty());
}

// An item is handed over for Open, Change2ndId, Change3rdId and the numeric texts "1" and "5". A
// missing entry, an empty or unknown text, and the states Close, Unlocked, Locked and InProcess
// all leave it out.
TEST_F(MainGameInitializerTest, PutsBackExactlyTheItemsTheSavedStateSaysAreHeld) {
  struct Case {
    const char* stored;  // nullptr: no entry
    bool held;
  };
  const Case cases[] = {
      {nullptr, false},      {"Close", false},      {"Unlocked", false}, {"Locked", false},
      {"InProcess", false},  {"not a state", false}, {"", false},        {"Open", true},
      {"Change2ndId", true}, {"Change3rdId", true},  {"1", true},        {"5", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.stored ? c.stored : "(no entry)");
    NewEngine();
    // Stored entries survive NewEngine, so the key is removed to keep one case's state from
    // reaching another. No current level is set here, and the store reads key "0".
    prefs.DeleteKey("0");
    if (c.stored) prefs.SetString("0", std::string("key:") + c.stored);
    std::vector<std::string> added;
    // Installed anew for each case because it captures that pass's own list by reference.
    LevelFlowSeams().addItemFromSaveData = [&](Component*, const LevelItem& item) { added.push_back(item.uniqueId); };
    LoadLevel({Item("key")}, 1, false);
    Step();
    EXPECT_EQ(added, c.held ? std::vector<std::string>{"key"} : std::vector<std::string>{});
  }
}

TEST_F(MainGameInitializerTest, SkipsEntriesWithoutAnItemOrWithoutAUniqueIdAndHandsTheEntryOver) {
  // Entries are separated by tabs, each an id and a state joined by a colon. All four are Open, so
  // b can be left out just for lacking a consumable and the third for its empty id, which leaves a
  // and c.
  prefs.SetString("0", "a:Open\tb:Open\t:Open\tc:Open");
  auto property = std::make_shared<RecordBase>();
  std::vector<LevelItem> added;
  LevelFlowSeams().addItemFromSaveData = [&](Component*, const LevelItem& item) { added.push_back(item); };
  LoadLevel({LevelItem{true, "a", property}, Item("b", false), Item(""), Item("c")}, 1, false);
  Step();
  ASSERT_EQ(added.size(), 2u);
  EXPECT_EQ(added[0].uniqueId, "a");
  // Compares shared pointers, so an equal copy of the record would fail.
  EXPECT_EQ(added[0].property, property) << "the entry reaches the inventory untouched";
  EXPECT_EQ(added[1].uniqueId, "c");
}

// An item of a level's list, as the items of a game will be written (a record implementing the item contract).
struct ListedItem : RecordBase, IItem {
  std::string _uniqueId;
  std::string GetUniqueId() const override { return _uniqueId; }
  // Ties the JSON field "_uniqueId" to the member; the data files in the test below fill the id
  // through this.
  static void Describe(TypeBuilder<ListedItem>& t) { t.Field("_uniqueId", &ListedItem::_uniqueId); }
};

// The scene names its item list, a data file in data/: the held ones of its items are restored from it, and a
// list naming what is not an item is refused with the file, object and field.
TEST_F(MainGameInitializerTest, ItemListIsADataFileNamedInTheScene) {
  // The registry is reached through one shared instance, so the type is registered only if it is
  // not there yet, for instance when the test is repeated in one process.
  if (!TypeRegistry::Instance().Find("TestListedItem")) TypeRegistry::Instance().Record<ListedItem>("TestListedItem");
  TempDir game;
  // Six entries, of which three have a usable id: the null consumable, the empty object and the
  // empty id must be kept in the list but skipped by the restore.
  game.Write("data/items.json", R"({ "type": "ItemPropertyList", "Items": [
      { "Consumable": { "$type": "TestListedItem", "_uniqueId": "key" } }, { "Consumable": null }, {},
      { "Consumable": { "$type": "TestListedItem", "_uniqueId": "" } },
      { "Consumable": { "$type": "TestListedItem", "_uniqueId": "gem" } },
      { "Consumable": { "$type": "TestListedItem", "_uniqueId": "map" } } ] })");
  game.Write("data/empty.json", R"({ "type": "ItemPropertyList" })");
  game.Write("data/bad.json", R"({ "type": "ItemPropertyList", "Items": [ { "Consumable": { "$type": "Lantern" } } ] })");
  AssetStore assets(game.Root());
  // Splices the list's path into a one-object scene and returns what was built together with its
  // errors, so the same helper serves the good, empty and bad lists.
  auto build = [&](const std::string& list) {
    auto json = ParseJsonText(R"({ "objects": [ { "name": "Startup", "components": [
                                  { "type": "MainGameInitializer", "_itemList": ")" + list + R"(" } ] } ] })",
                              "scenes/level1.json");
    EXPECT_TRUE(json) << json.ErrorMessage();
    return BuildObjects(json.Value()["objects"], "scenes/level1.json", &assets);
  };

  // gem is Close and so is not held, leaving key and map to be restored in list order.
  prefs.SetString("0", "key:Open\tgem:Close\tmap:Change2ndId");
  std::vector<LevelItem> added;
  LevelFlowSeams().addItemFromSaveData = [&](Component*, const LevelItem& item) { added.push_back(item); };
  // This scene wires no inventory, so held items are parked. Both hooks feed one list because the
  // test is about which items come through, not about the route.
  LevelFlowSeams().parkSavedItemProperty = [&](const LevelItem& item) { added.push_back(item); };
  BuiltObjects built = build("data/items.json");
  ASSERT_TRUE(built.errors.empty()) << built.errors.front();
  Activate("1", [&](SceneBuilder& b) {
    // The roots were built outside any scene; adopting them is what lets the engine run their
    // components.
    for (auto& root : built.roots) b.scene.AdoptRoot(root);
  });
  Step();
  MainGameInitializer* startup = engine->Find("Startup")->GetComponent<MainGameInitializer>();
  EXPECT_EQ(startup->ItemList().size(), 6u) << "the list is kept whole";
  ASSERT_EQ(added.size(), 2u);
  EXPECT_EQ(added[0].uniqueId, "key");
  EXPECT_EQ(added[1].uniqueId, "map");
  // The property must be the holder read from the data file, so that its Consumable is reachable
  // from the entry the inventory receives.
  auto* holder = dynamic_cast<ItemProperty*>(added[0].property.get());
  ASSERT_NE(holder, nullptr) << "the inventory gets the list's own holder";
  EXPECT_EQ(holder->Consumable->GetUniqueId(), "key");

  EXPECT_TRUE(build("data/empty.json").errors.empty());
  // The unknown type "Lantern" must give a single error that names the data file, the field and
  // the type.
  std::vector<std::string> errors = build("data/bad.json").errors;
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_NE(errors[0].find("data/bad.json"), std::string::npos) << errors[0];
  EXPECT_NE(errors[0].find("Items"), std::string::npos) << errors[0];
  EXPECT_NE(errors[0].find("unknown record type \"Lantern\""), std::string::npos) << errors[0];
}

// Held items are parked in list order when there is no usable inventory, and none goes to the add
// hook.
TEST_F(MainGameInitializerTest, ParksHeldItemsWhenTheInventoryIsMissingOrInactive) {
  prefs.SetString("0", "a:Open\tb:Change3rdId");
  for (int variant = 0; variant < 2; ++variant) {
    SCOPED_TRACE(variant == 0 ? "no inventory" : "inventory under an inactive parent");
    NewEngine();
    std::vector<std::string> parked, added;
    LevelFlowSeams().parkSavedItemProperty = [&](const LevelItem& item) { parked.push_back(item.uniqueId); };
    LevelFlowSeams().addItemFromSaveData = [&](Component*, const LevelItem& item) { added.push_back(item.uniqueId); };
    Activate("1", [&](SceneBuilder& b) {
      auto* startup = SceneBuilder::Add<MainGameInitializer>(b.Root("Startup"));
      startup->SetItemList({Item("a"), Item("b")});
      if (variant == 1) {
        SceneObject* hidden = b.Root("Hidden", false);
        // The start-up can activate the bar itself, but the inactive parent still keeps it
        // inactive in the hierarchy, so this counts as no usable inventory.
        startup->SetInventory(SceneBuilder::AddProbe(SceneBuilder::Child(hidden, "Inventory", false), "Inventory"));
      }
    });
    Step();
    EXPECT_EQ(parked, (std::vector<std::string>{"a", "b"}));
    EXPECT_TRUE(added.empty());
  }
}

// The store is created whether or not the level lists items. The stored "a:Open" stays readable
// through it, yet neither hook is called, since the restore goes by the level's list and not by
// the stored entries.
TEST_F(MainGameInitializerTest, WithAnEmptyItemListCreatesTheStoreAndRestoresNothing) {
  prefs.SetString("0", "a:Open");
  int calls = 0;
  LevelFlowSeams().addItemFromSaveData = [&](Component*, const LevelItem&) { ++calls; };
  LevelFlowSeams().parkSavedItemProperty = [&](const LevelItem&) { ++calls; };
  LevelObjects level = LoadLevel({}, 1, false);
  Step();
  ASSERT_NE(level.startup->LevelStore(), nullptr);
  EXPECT_EQ(level.startup->LevelStore()->GetState("a"), std::optional<std::string>("Open"));
  EXPECT_EQ(calls, 0);
}

TEST_F(MainGameInitializerTest, WithoutHooksAndOptionalSettingsTheStartUpStillCompletes) {
  Activate("1", [&](SceneBuilder& b) {
    SceneBuilder::Add<MainGameInitializer>(b.Root("Startup"))->SetItemList({Item("a")});
  });
  // Written after creation but still in time, because the level store is read on the first frame.
  prefs.SetString("0", "a:Open");
  Step(2);
  EXPECT_EQ(prefs.GetInt("SavedLevel"), 1);
  EXPECT_FALSE(prefs.HasKey("Tutorial")) << "no overlay set: nothing to show, nothing stored";
  EXPECT_TRUE(Errors().empty());
}

TEST_F(MainGameInitializerTest, CreatesAnAnalyticsManagerFromItsResourceOnlyWhenNoneExists) {
  TempFolder folder;
  folder.Write("prefabs/AnalyticsManager.json",
               R"({ "objects": [ { "name": "AnalyticsManager", "components": [ { "type": "TestProbe", "label": "Analytics" } ] } ] })");
  engine->SetService(std::make_shared<AssetStore>(folder.Root()));
  // The resource is available in both halves, so finding no object here shows that the existing
  // manager, not a missing file, prevented the creation.
  bool exists = true;
  LevelFlowSeams().analyticsManagerExists = [&] { return exists; };
  LoadLevel({}, 1, false);
  Step();
  EXPECT_EQ(engine->Find("AnalyticsManager"), nullptr);

  exists = false;
  NewEngine();
  // The asset store is a service of the engine, so the new engine has to be given one again.
  engine->SetService(std::make_shared<AssetStore>(folder.Root()));
  // Drops lines from the first half, so a later Analytics:Create can come only from the second
  // start-up.
  journal.Clear();
  LoadLevel({}, 1, false);
  Step();
  EXPECT_NE(engine->Find("AnalyticsManager"), nullptr);
  EXPECT_TRUE(journal.Has("Analytics:Create"));
  EXPECT_TRUE(Errors().empty());
}

}  // namespace
}  // namespace zr::test
