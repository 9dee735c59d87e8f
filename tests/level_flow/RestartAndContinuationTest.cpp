// Restart of both start-up components, and the start-up of the scenes that continue a level.
#include <gtest/gtest.h>

#include "level_flow/ContinuallyMainGameInitializer.h"
#include "level_flow/LevelFlowFixture.h"
#include "level_flow/MainGameInitializer.h"
#include "platform/scene/Resources.h"
#include "platform/ui/Graphics.h"
#include "utility/FadeInOut.h"
#include "utility/ObjectPool.h"

namespace zr::test {
namespace {

// Selects which start-up component RestartTest places in its level, so both are held to the same
// restart rules.
enum class Starter { Main, Continually };

// The Ref members turn false once their object is destroyed, so tests can still query them after a
// restart where a raw pointer would dangle.
struct RestartLevel {
  Component* startup = nullptr;
  Ref<SceneObject> pool, tracker, canvas, inventory, keeper, room;
};

// Runs each test once per start-up component. Scenes come from a factory rather than Activate, so
// a test can load the level again after a restart and get fresh objects.
class RestartTest : public LevelFlowTest, public ::testing::WithParamInterface<Starter> {
 protected:
  TempFolder folder;
  int clears = 0;
  RestartLevel level;

  void SetUp() override {
    LevelFlowTest::SetUp();
    folder.Write("prefabs/Thing.json", R"({ "objects": [ { "name": "Thing" } ] })");
    LevelFlowSeams().clearSavedItems = [this] { ++clears; };
    // Looks the tracker up when called, not when installed, because each scene load puts a new one
    // into level.
    LevelFlowSeams().viewTrackerObject = [this] { return level.tracker.Get(); };
    UseScenes();
  }

  void UseScenes() {
    engine->SetService(std::make_shared<AssetStore>(folder.Root()));
    engine->Scenes().SetBuildList({{"1", ""}});
    // Called for each load of the scene. Build refills level every time, so the checks after a
    // second load refer to the new objects.
    engine->Scenes().SetSceneFactory([this](const SceneManager::BuildEntry& entry, int index)
                                         -> Result<std::unique_ptr<Scene>> {
      auto s = std::make_unique<Scene>(entry.name, index);
      SceneBuilder b{*s};
      Build(b);
      return s;
    });
  }

  // The level: a pool and a view tracker that outlive scene loads, another kept object that must survive, the
  // inventory bar, the level's canvas (for the continuing scene: the shared canvas holding the detail image) and
  // an ordinary room object.
  void Build(SceneBuilder& b) {
    // Clears the handles of the previous load first, so none of them can be mistaken for an object
    // of the new scene.
    level = {};
    SceneObject* pool = b.Root("Pool");
    SceneBuilder::Add<ObjectPool>(pool);
    level.pool.Reset(pool);
    level.tracker.Reset(b.Root("Tracker"));
    level.keeper.Reset(b.Root("Keeper"));
    SceneObject* bar = b.Root("InventoryBar");
    // The main component is handed the bar and canvas directly below, while the continuing one
    // gets no reference, so the scene carries tags.
    bar->SetTag("Inventory");
    Probe* barProbe = SceneBuilder::AddProbe(bar, "Inventory");
    level.inventory.Reset(bar);
    SceneObject* canvas = b.Root("Canvas");
    // The continuing start-up takes the parent of the object tagged ItemDetailImage as the shared
    // canvas, so this child makes Canvas the object that its restart destroys.
    SceneBuilder::Child(canvas, "Detail")->SetTag("ItemDetailImage");
    level.canvas.Reset(canvas);
    level.room.Reset(b.Root("Room"));
    SceneObject* startup = b.Root("Startup");
    if (GetParam() == Starter::Main) {
      auto* m = SceneBuilder::Add<MainGameInitializer>(startup);
      m->SetInventory(barProbe);
      m->SetCanvas(canvas);
      level.startup = m;
    } else {
      level.startup = SceneBuilder::Add<ContinuallyMainGameInitializer>(startup);
    }
  }

  void LoadLevel() {
    ASSERT_TRUE(engine->Scenes().LoadSceneNow("1"));
    // Keeping objects across loads is done after the scene exists. The pool is not listed because
    // it ends up in the persistent scene without the test's help.
    engine->Scenes().KeepAcrossLoads(level.tracker.Get());
    engine->Scenes().KeepAcrossLoads(level.keeper.Get());
  }

  // The two components are told apart by a cast, since the test holds them as a plain Component
  // and calls each one's own Restart.
  void Restart() {
    if (auto* m = dynamic_cast<MainGameInitializer*>(level.startup)) m->Restart();
    else static_cast<ContinuallyMainGameInitializer*>(level.startup)->Restart();
  }
};

// Checks both sides of the teardown: the pool, tracker and canvas go, while the keeper, the room
// object and the hidden inventory bar stay.
TEST_P(RestartTest, TearsDownExactlyWhatOutlivesSceneLoads) {
  LoadLevel();
  Step(2);
  ASSERT_EQ(ObjectPool::Instance(), level.pool->GetComponent<ObjectPool>());
  ASSERT_EQ(level.pool->GetScene(), engine->Scenes().PersistentScene()) << "the pool is kept across loads";
  // Loads a prefab that nothing uses, so the count has to fall from 1 to 0 for the unloading to be
  // seen.
  ASSERT_TRUE(Resources::Of(*engine).LoadPrefab("Thing"));
  ASSERT_EQ(Resources::Of(*engine).LoadedPrefabCount(), 1u);
  journal.Clear();

  Restart();
  EXPECT_FALSE(level.inventory->ActiveSelf()) << "the inventory bar is hidden";
  EXPECT_TRUE(journal.Has("Inventory:Disable"));
  // These handles must be empty as soon as Restart returns, before another frame runs.
  EXPECT_FALSE(level.pool) << "the object pool is destroyed";
  EXPECT_FALSE(level.tracker) << "the view tracker is destroyed";
  EXPECT_FALSE(level.canvas) << "the level's canvas is destroyed";
  EXPECT_EQ(clears, 1) << "the inventory's list of held items is emptied";
  EXPECT_EQ(Resources::Of(*engine).LoadedPrefabCount(), 0u) << "unused resources are unloaded";
  // One more frame gives any delayed destruction a chance to show before the survivors are
  // checked.
  Step();
  EXPECT_TRUE(level.keeper) << "other objects kept across loads stay";
  EXPECT_TRUE(level.room) << "the scene's other objects stay";
  EXPECT_TRUE(level.inventory);
  EXPECT_TRUE(Errors().empty());

  // The next load of the level builds them afresh.
  LoadLevel();
  Step();
  ASSERT_TRUE(level.pool);
  EXPECT_EQ(ObjectPool::Instance(), level.pool->GetComponent<ObjectPool>());
  EXPECT_TRUE(level.inventory->ActiveSelf());
}

// A restart clears the running level, not the stored progress: the level's states, the tutorial
// mark and SavedLevel must all still be there.
TEST_P(RestartTest, DeletesNoSavedData) {
  prefs.SetString("0", "door:Open");
  prefs.SetString("Tutorial", "Completed");
  LoadLevel();
  Step();
  Restart();
  Step();
  EXPECT_EQ(prefs.GetString("0"), "door:Open");
  EXPECT_EQ(prefs.GetString("Tutorial"), "Completed");
  EXPECT_TRUE(prefs.HasKey("SavedLevel"));
}

TEST_P(RestartTest, RestartWithNothingToTearDownIsHarmless) {
  // Resets the hooks that SetUp installed, so the restart has neither a tracker to look up nor a
  // callback for clearing items.
  LevelFlowSeams() = LevelFlowHooks{};
  Activate("1", [&](SceneBuilder& b) {
    if (GetParam() == Starter::Main) level.startup = SceneBuilder::Add<MainGameInitializer>(b.Root("Startup"));
    else level.startup = SceneBuilder::Add<ContinuallyMainGameInitializer>(b.Root("Startup"));
  });
  Step();
  Restart();
  // The second call covers a restart after everything has already been torn down.
  Restart();
  Step();
  EXPECT_TRUE(Errors().empty());
}

// The lambda gives each run a readable suffix, Main or Continually, in place of an index.
INSTANTIATE_TEST_SUITE_P(BothStartUps, RestartTest, ::testing::Values(Starter::Main, Starter::Continually),
                         [](const auto& info) { return info.param == Starter::Main ? "Main" : "Continually"; });

class ContinuallyMainGameInitializerTest : public LevelFlowTest {};

// No frame is stepped here, so everything checked has to happen at creation. This differs from the
// main start-up, which initialises analytics on its first frame.
TEST_F(ContinuallyMainGameInitializerTest, AtCreationInitialisesAnalyticsFadesFindsTheSharedCanvasAndRecordsTheLevel) {
  LevelFlowSeams().initializeAnalytics = [] { Journal::Get().Add("analytics: init"); };
  LevelFlowSeams().analyticsManagerExists = [] {
    Journal::Get().Add("analytics: manager exists?");
    return true;
  };
  prefs.record = true;
  ContinuallyMainGameInitializer* startup = nullptr;
  FadeInOut* fade = nullptr;
  SceneObject* shared = nullptr;
  Activate("2", [&](SceneBuilder& b) {
    shared = b.Root("SharedCanvas");
    // The tagged Picture lies two levels below the root, which separates its direct parent Detail,
    // the expected result, from the topmost SharedCanvas.
    SceneBuilder::Child(SceneBuilder::Child(shared, "Detail"), "Picture")->SetTag("ItemDetailImage");
    SceneObject* fadeObject = b.Root("Fade", true, true);
    auto* image = SceneBuilder::Add<Image>(fadeObject);
    fade = SceneBuilder::Add<FadeInOut>(fadeObject);
    fade->SetFade(image);
    startup = SceneBuilder::Add<ContinuallyMainGameInitializer>(b.Root("Startup"));
    startup->SetFade(fade);
  });
  EXPECT_EQ(journal.Take(), (std::vector<std::string>{"analytics: init", "analytics: manager exists?",
                                                      "prefs: set SavedLevel=2"}));
  EXPECT_EQ(startup->CanvasDontDestroy(), shared->FindChild("Detail"))
      << "the parent of the object tagged ItemDetailImage";
  ASSERT_NE(fade->CurrentStrategy(), nullptr);
  EXPECT_TRUE(fade->CurrentStrategy()->IsFading());
  EXPECT_EQ(prefs.GetInt("SavedLevel"), 2);
}

// The alpha falls evenly from 1 to 0 over 0.5 s. After 24 frames, 0.4 s, it is 1 - 0.4/0.5 = 0.2;
// one frame changes it by about 0.033, so the 0.02 tolerance catches a fade that is a frame off.
TEST_F(ContinuallyMainGameInitializerTest, TheFadeOutLastsHalfASecondAndThenItsObjectIsDeactivated) {
  SceneObject* fadeObject = nullptr;
  Image* image = nullptr;
  Activate("2", [&](SceneBuilder& b) {
    fadeObject = b.Root("Fade", true, true);
    image = SceneBuilder::Add<Image>(fadeObject);
    auto* fade = SceneBuilder::Add<FadeInOut>(fadeObject);
    fade->SetFade(image);
    SceneBuilder::Add<ContinuallyMainGameInitializer>(b.Root("Startup"))->SetFade(fade);
  });
  EXPECT_FLOAT_EQ(image->Alpha(), 1.0f);
  Step(24);  // 0.4 s
  EXPECT_TRUE(fadeObject->ActiveSelf());
  EXPECT_NEAR(image->Alpha(), 0.2f, 0.02f);
  // 32 frames make about 0.53 s, so the fade has ended and its object must be inactive with the
  // alpha at exactly 0.
  Step(8);  // past 0.5 s
  EXPECT_FALSE(fadeObject->ActiveSelf());
  EXPECT_FLOAT_EQ(image->Alpha(), 0.0f);
}

TEST_F(ContinuallyMainGameInitializerTest, TakesTheSharedCanvasFromItsResourceOrTheTaggedObjectItself) {
  TempFolder folder;
  folder.Write("prefabs/CanvasDontDestroy.json", R"({ "objects": [ { "name": "CanvasDontDestroy" } ] })");
  struct Case {
    const char* what;
    bool tagged, taggedAtRoot, prefab;
    const char* expected;  // name of the shared canvas, "" for none
  };
  // The first case also has the resource available, which shows that a tagged object wins over it.
  // The second falls back to the resource, and the third ends with no shared canvas and no error.
  const Case cases[] = {
      {"tagged object at the root", true, true, true, "Detail"},
      {"no tagged object: the resource", false, false, true, "CanvasDontDestroy"},
      {"no tagged object, no resource", false, false, false, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    NewEngine();
    TempFolder empty;
    // An asset store over an empty folder stands for the missing resource, so the lookup itself
    // still runs.
    engine->SetService(std::make_shared<AssetStore>(c.prefab ? folder.Root() : empty.Root()));
    ContinuallyMainGameInitializer* startup = nullptr;
    Activate("2", [&](SceneBuilder& b) {
      // A tagged object at the root has no parent to return, so the object itself is taken as the
      // shared canvas.
      if (c.tagged) b.Root("Detail")->SetTag("ItemDetailImage");
      startup = SceneBuilder::Add<ContinuallyMainGameInitializer>(b.Root("Startup"));
    });
    SceneObject* shared = startup->CanvasDontDestroy();
    EXPECT_EQ(shared ? shared->Name() : std::string(), c.expected);
    EXPECT_TRUE(Errors().empty());
  }
}

}  // namespace
}  // namespace zr::test
