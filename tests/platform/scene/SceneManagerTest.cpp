// Scene management: the build list, replacing loads at the frame boundary, background loads held at 0.9,
// same-name reloads, unload-then-load, objects kept across loads and the reverse creation-order switch.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "support/TestWorld.h"

namespace zr::test {
namespace {

using Lines = std::vector<std::string>;

// Notes go into the same journal the probes write to, so test notes, scene events and life-cycle
// lines can be compared as one ordered list.
void Note(const std::string& line) { Journal::Get().Add(line); }

// Each scene has one root "<Scene>Root" with a probe labelled by the scene name and a child with a probe.
TestWorld::SceneBuilder RootFor(const std::string& scene) {
  // The scene name is captured by copy because the builder runs at load time, long after this call
  // has returned and its argument may be gone.
  return [scene](Scene& s) {
    auto root = TestWorld::NewObject(scene + "Root");
    // Object names and probe labels differ for the root: engine.Find takes "TitleRoot", while the
    // journal shows "Title:Update". For the child both are "TitleChild".
    TestWorld::AddProbeUnattached(*root, scene);
    auto child = TestWorld::NewObject(scene + "Child");
    TestWorld::AddProbeUnattached(*child, scene + "Child");
    TestWorld::AddChildUnattached(*root, child);
    s.AdoptRoot(root);
  };
}

// Each test starts with Title active, listeners for both scene events in place and an empty
// journal. Tests request loads through scenes, let frames pass with world.Step and read the
// outcome from the journal, which also carries the "unloaded" and "loaded" lines written by the
// listeners.
class SceneManagerTest : public WorldTest {
 protected:
  SceneManager& scenes = engine.Scenes();

  void SetUp() override {
    // Position in this list is the build index: Title 0, Lobby 1, Level 2.
    world.SetScenes({{"Title", RootFor("Title")}, {"Lobby", RootFor("Lobby")}, {"Level", RootFor("Level")}});
    scenes.SceneUnloaded.Subscribe(ListenerKey{this, "unloaded"}, [this](const std::string& name) {
      Note("unloaded " + name);
      // The state in the middle of a switch is over by the time Step returns, so it is recorded
      // inside the event and checked afterwards.
      seenDuringUnload = scenes.LoadedScenes().size();
      activeDuringUnload = scenes.ActiveScene() != nullptr;
    });
    scenes.SceneLoaded.Subscribe(ListenerKey{this, "loaded"}, [](Scene* s) {
      Note("loaded " + s->Name() + " roots=" + std::to_string(s->RootCount()));
    });
    ASSERT_TRUE(scenes.LoadSceneNow("Title").Ok());
    // Taking the journal empties it, dropping the lines of this first load. No frame has run yet,
    // so Title's Start calls are still to come in frame 1.
    world.Take();
  }
  void TearDown() override {
    // The listeners hold this, and one test adds a listener that refers to its own locals, so they
    // are removed before those objects can be used after their end.
    scenes.SceneUnloaded.Clear();
    scenes.SceneLoaded.Clear();
  }

  // Both fields start at the opposite of what the tests expect (1 and false), so a test that
  // checks them fails if the unload event never comes.
  size_t seenDuringUnload = 0;
  bool activeDuringUnload = true;
};

TEST_F(SceneManagerTest, BuildListGivesIndicesAndTheActiveSceneKnowsItsOwn) {
  EXPECT_EQ(scenes.BuildIndexOf("Title"), 0);
  EXPECT_EQ(scenes.BuildIndexOf("Level"), 2);
  EXPECT_EQ(scenes.BuildIndexOf("Nowhere"), -1);
  EXPECT_EQ(scenes.BuildList().size(), 3u);
  ASSERT_TRUE(scenes.LoadSceneNow("Lobby").Ok());
  EXPECT_EQ(engine.ActiveScene()->Name(), "Lobby");
  EXPECT_EQ(engine.ActiveScene()->BuildIndex(), 1);
  // The active scene comes first and the persistent scene last; the latter is listed even when
  // nothing has been kept.
  EXPECT_EQ(scenes.LoadedScenes(), (std::vector<Scene*>{engine.ActiveScene(), scenes.PersistentScene()}));
}

TEST_F(SceneManagerTest, LoadIsAppliedAtTheFrameBoundaryAndTheRequestingCodeFinishesInTheOldScene) {
  Probe* title = engine.Find("TitleRoot")->GetComponent<Probe>();
  title->onUpdate = [&](Probe&) {
    if (world.Frame() != 1) return;
    // This only records the request. The active scene stays Title until the frame ends, which the
    // note on the next line proves.
    scenes.LoadScene("Level");
    Note("after request in " + engine.ActiveScene()->Name());
  };
  world.Step();
  // Comparing the whole list also proves what is absent: Level gets no Start or Update in frame 1.
  // Disable and Destroy come in pairs per object, parent before child.
  EXPECT_EQ(world.Take(),
            (Lines{"frame 1", "Title:Start", "TitleChild:Start", "Title:Update", "after request in Title",
                   "TitleChild:Update", "Title:LateUpdate", "TitleChild:LateUpdate", "Title:Disable", "Title:Destroy",
                   "TitleChild:Disable", "TitleChild:Destroy", "unloaded Title", "Level:Create", "Level:Enable",
                   "LevelChild:Create", "LevelChild:Enable", "loaded Level roots=1"}))
      << "old scene finishes its frame; unloaded(old) before loaded(new); loaded after create/enable, before start";
  EXPECT_EQ(engine.ActiveScene()->Name(), "Level");
  EXPECT_EQ(engine.ActiveScene()->BuildIndex(), 2);
  EXPECT_EQ(engine.Find("TitleRoot"), nullptr);
  world.Step();
  EXPECT_EQ(world.Take(), (Lines{"frame 2", "Level:Start", "LevelChild:Start", "Level:Update", "LevelChild:Update",
                                 "Level:LateUpdate", "LevelChild:LateUpdate"}));
}

TEST_F(SceneManagerTest, BackgroundLoadWithActivationHeldStopsAtExactly09UntilAllowed) {
  auto op = scenes.LoadSceneAsync("Level");
  // Activation must be held before the first Step, since an unheld load is applied at the first
  // frame boundary.
  op->SetAllowSceneActivation(false);
  EXPECT_FALSE(op->IsDone());
  EXPECT_LT(op->Progress(), 0.9f);
  for (int i = 0; i < 5; ++i) {
    world.Step();
    // The comparison is exact, with no tolerance, so progress has to be set to 0.9f itself and not
    // to a sum that comes close to it.
    EXPECT_EQ(op->Progress(), 0.9f) << "frame " << i + 1;
    EXPECT_FALSE(op->IsDone());
    EXPECT_EQ(engine.ActiveScene()->Name(), "Title");
  }
  EXPECT_TRUE(world.journal.With("Level").empty()) << "the held scene's objects are not live";
  // One Update for each of the five held frames: the old scene keeps running while the new one
  // waits.
  EXPECT_EQ(world.journal.Count("Title:Update"), 5u);

  op->SetAllowSceneActivation(true);
  EXPECT_FALSE(op->IsDone()) << "completes at a frame boundary, not inside the call";
  world.Step();
  EXPECT_TRUE(op->IsDone());
  EXPECT_EQ(op->Progress(), 1.0f);
  EXPECT_FALSE(op->Failed());
  EXPECT_EQ(engine.ActiveScene()->Name(), "Level");
  EXPECT_TRUE(world.journal.Has("loaded Level roots=1"));
}

// The operation is passed by value so that the coroutine's frame owns a share of it while
// suspended; a reference could outlive what it refers to.
Routine AwaitLoad(std::shared_ptr<SceneLoadOperation> op) {
  co_await WaitFor{op};
  Note("load finished");
}

TEST_F(SceneManagerTest, RoutineKeptAcrossTheLoadCanWaitForIt) {
  SceneObject* keeper = world.Make("Keeper");
  Probe* p = world.AddProbe(keeper);
  // The routine runs on this object's probe, so the object has to leave Title first; otherwise the
  // load would destroy it along with the scene.
  scenes.KeepAcrossLoads(keeper);
  auto op = scenes.LoadSceneAsync("Lobby");
  engine.StartRoutine(p, AwaitLoad(op));
  world.Step(2);
  Lines lines = world.Take();
  auto loaded = std::find(lines.begin(), lines.end(), "loaded Lobby roots=1");
  auto finished = std::find(lines.begin(), lines.end(), "load finished");
  // Both lines must be found before their order is compared: if "load finished" were missing, its
  // iterator would be end() and the comparison would still pass.
  ASSERT_NE(loaded, lines.end());
  ASSERT_NE(finished, lines.end());
  EXPECT_LT(loaded, finished);
}

TEST_F(SceneManagerTest, ReloadingTheActiveSceneGivesUnloadedThenLoadedWithTheSameName) {
  ASSERT_TRUE(scenes.LoadSceneNow("Level").Ok());
  // A Ref turns false once its object is destroyed, so it can be tested after the reload, when a
  // raw pointer would dangle.
  Ref<SceneObject> before(engine.Find("LevelRoot"));
  world.Take();
  scenes.LoadScene("Level");
  world.Step();
  Lines names;
  // rfind with position 0 tests for a prefix. "unloaded Level" does not begin with "loaded", so
  // each event needs its own test.
  for (auto& l : world.Take())
    if (l.rfind("unloaded", 0) == 0 || l.rfind("loaded", 0) == 0) names.push_back(l);
  EXPECT_EQ(names, (Lines{"unloaded Level", "loaded Level roots=1"}));
  EXPECT_FALSE(before) << "the old scene's objects are gone";
  ASSERT_NE(engine.Find("LevelRoot"), nullptr);
  EXPECT_EQ(engine.ActiveScene()->Name(), "Level");
}

TEST_F(SceneManagerTest, UnloadThenLoadPassesThroughAMomentWithOnlyThePersistentScene) {
  SceneObject* keeper = world.Make("Keeper");
  world.AddProbe(keeper);
  scenes.KeepAcrossLoads(keeper);
  auto unload = scenes.UnloadActiveSceneAsync();
  world.Step();
  EXPECT_TRUE(unload->IsDone());
  // The count of 1 is the persistent scene alone: Title has already left the list, and no scene is
  // active, when its event is raised.
  EXPECT_EQ(seenDuringUnload, 1u);
  EXPECT_FALSE(activeDuringUnload);
  EXPECT_EQ(engine.ActiveScene(), nullptr);
  EXPECT_EQ(scenes.LoadedScenes(), (std::vector<Scene*>{scenes.PersistentScene()}));
  // Emptying the journal here leaves out the Keeper update of the unloading frame, so the two
  // frames below give exactly 2.
  world.Take();
  world.Step(2);
  EXPECT_EQ(world.journal.Count("Keeper:Update"), 2u) << "kept objects go on while no scene is active";

  auto load = scenes.LoadSceneAsync("Level");
  world.Step();
  EXPECT_TRUE(load->IsDone());
  EXPECT_EQ(engine.ActiveScene()->Name(), "Level");
}

TEST_F(SceneManagerTest, UnloadAndLoadRequestedTogetherRaiseUnloadedBeforeLoaded) {
  // The returned operations are dropped, yet both requests are carried out within a single Step.
  scenes.UnloadActiveSceneAsync();
  scenes.LoadSceneAsync("Level");
  world.Step();
  Lines lines = world.Take();
  auto u = std::find(lines.begin(), lines.end(), "unloaded Title");
  auto l = std::find(lines.begin(), lines.end(), "loaded Level roots=1");
  ASSERT_NE(u, lines.end());
  ASSERT_NE(l, lines.end());
  EXPECT_LT(u, l);
  EXPECT_EQ(seenDuringUnload, 1u) << "only the persistent scene is loaded while unloaded(Title) runs";
}

TEST_F(SceneManagerTest, ObjectsKeptAcrossLoadsSurviveAndGetNoCreateOrEnableAgain) {
  SceneObject* canvas = world.Make("Canvas");
  world.AddProbe(canvas);
  SceneObject* bar = world.Make("Bar", canvas);
  world.AddProbe(bar);
  SceneObject* loose = world.Make("Loose", engine.Find("TitleRoot"));
  world.AddProbe(loose);
  // This frame gives the new objects their first Start before the journal is emptied; otherwise a
  // ":Start" line would turn up later and look like a second one.
  world.Step();
  scenes.KeepAcrossLoads(canvas);
  scenes.KeepAcrossLoads(loose);  // a child is detached to the root first
  EXPECT_EQ(loose->Parent(), nullptr);
  Ref<SceneObject> kept(canvas), keptLoose(loose);
  world.Take();
  scenes.LoadScene("Level");
  world.Step();
  scenes.LoadScene("Lobby");
  // One frame for Level and two here make the three updates expected of each kept object.
  world.Step(2);
  ASSERT_TRUE(kept && keptLoose);
  EXPECT_EQ(canvas->GetScene(), scenes.PersistentScene());
  EXPECT_EQ(bar->GetScene(), scenes.PersistentScene());
  for (const char* who : {"Canvas", "Bar", "Loose"}) {
    for (const char* what : {":Create", ":Enable", ":Disable", ":Destroy", ":Start"})
      EXPECT_FALSE(world.journal.Has(std::string(who) + what)) << who << what;
    EXPECT_EQ(world.journal.Count(std::string(who) + ":Update"), 3u) << who;
  }
  // Canvas and Loose are the two roots. Bar moved along as Canvas's child without a call of its
  // own.
  EXPECT_EQ(scenes.PersistentScene()->RootCount(), 2u);
  EXPECT_EQ(engine.Find("Bar"), bar) << "finds cover the persistent scene";
  EXPECT_EQ(engine.FindAllLive<Probe>().back(), loose->GetComponent<Probe>())
      << "active scene first, then the persistent scene";
}

TEST_F(SceneManagerTest, UnknownSceneFailsWithAnErrorAndKeepsTheActiveScene) {
  auto op = scenes.LoadSceneAsync("Nowhere");
  world.Step();
  // A failed operation also counts as done, so waiting code has to ask Failed() to tell the two
  // apart.
  EXPECT_TRUE(op->IsDone());
  EXPECT_TRUE(op->Failed());
  EXPECT_EQ(engine.ActiveScene()->Name(), "Title");
  EXPECT_TRUE(world.log->Contains(LogLevel::Error, "Scene 'Nowhere' could not be loaded: scene 'Nowhere' is not in the build list"));
  auto now = scenes.LoadSceneNow("Nowhere");
  ASSERT_FALSE(now.Ok());
  EXPECT_NE(now.ErrorMessage().find("Nowhere"), std::string::npos);
}

TEST_F(SceneManagerTest, ReverseCreationOrderSwitchReversesObjectsButNotComponents) {
  // Two roots, each with two probes and two children, make the order of roots, children and
  // components visible separately.
  world.SetScenes({{"Shelf", [](Scene& s) {
                      for (const char* name : {"R1", "R2"}) {
                        auto root = TestWorld::NewObject(name);
                        TestWorld::AddProbeUnattached(*root, std::string(name) + "a");
                        TestWorld::AddProbeUnattached(*root, std::string(name) + "b");
                        for (const char* kid : {"K1", "K2"}) {
                          auto child = TestWorld::NewObject(std::string(name) + kid);
                          TestWorld::AddProbeUnattached(*child);
                          TestWorld::AddChildUnattached(*root, child);
                        }
                        s.AdoptRoot(root);
                      }
                    }}});
  // Keeps the labels of ":Create" lines and cuts off the 7-character ending: "R1a:Create" gives
  // "R1a". Each call empties the journal, so it covers just the load before it.
  auto creations = [&] {
    Lines out;
    for (auto& l : world.Take())
      if (l.size() > 7 && l.compare(l.size() - 7, 7, ":Create") == 0) out.push_back(l.substr(0, l.size() - 7));
    return out;
  };
  ASSERT_TRUE(scenes.LoadSceneNow("Shelf").Ok());
  EXPECT_EQ(creations(), (Lines{"R1a", "R1b", "R1K1", "R1K2", "R2a", "R2b", "R2K1", "R2K2"}));
  engine.SetReverseCreationOrder(true);
  ASSERT_TRUE(scenes.LoadSceneNow("Shelf").Ok());
  // Roots run R2, R1 and children K2, K1, but probes a and b keep their order and a parent still
  // comes before its children.
  EXPECT_EQ(creations(), (Lines{"R2a", "R2b", "R2K2", "R2K1", "R1a", "R1b", "R1K2", "R1K1"}));
}

TEST_F(SceneManagerTest, SceneLoadedListenerSeesCreatedButNotStartedObjects) {
  // Both start at the wrong answer, so the test fails if the listener is never called.
  bool created = false, started = true;
  scenes.SceneLoaded.Subscribe(ListenerKey{nullptr, "check"}, [&](Scene* s) {
    auto* p = s->Roots().front()->GetComponent<Probe>();
    created = p->IsCreated();
    started = p->IsStarted();
  });
  ASSERT_TRUE(scenes.LoadSceneNow("Lobby").Ok());
  EXPECT_TRUE(created);
  EXPECT_FALSE(started);
}

TEST_F(SceneManagerTest, ScenesFindObjectsByStableIdAndByPathIncludingInactive) {
  SceneObject* root = engine.Find("TitleRoot");
  SceneObject* child = root->FindChild("TitleChild");
  child->SetStableId("kid");
  // The child is made inactive before the lookups, so both searches have to look at inactive
  // objects too.
  child->SetActive(false);
  Scene* s = engine.ActiveScene();
  EXPECT_EQ(s->FindByStableId("kid"), child);
  EXPECT_EQ(s->FindByPath("TitleRoot/TitleChild"), child);
  EXPECT_EQ(s->FindByPath("TitleRoot"), root);
  // The first part of this path matches; the result must still be null and not the last object
  // reached.
  EXPECT_EQ(s->FindByPath("TitleRoot/Nope"), nullptr);
  EXPECT_EQ(s->FindByStableId("nope"), nullptr);
  EXPECT_EQ(child->Path(), "TitleRoot/TitleChild");
}

}  // namespace
}  // namespace zr::test
