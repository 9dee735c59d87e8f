// Singleton<T> and PersistentSingleton<T>.
#include <gtest/gtest.h>

#include "UtilityWorld.h"
#include "utility/PersistentSingleton.h"
#include "utility/Singleton.h"

namespace zr::test {
namespace {

// Checks two ways of finding a scene's single component, using small component types that count or
// switch off life-cycle calls. The plain base searches the active objects when asked, remembers
// what it found and logs when there is none or more than one. The persistent base moves its object
// out of the level and destroys later copies as they are created. The tests share the fixture's
// engine and captured log, so an expected count covers the whole test so far.
const char* const NO_INSTANCE = "[Singleton] No active instance in the scene!";
// The double space before the dash belongs to the text. If it drifted from the logged line, the
// checks for a count of 0 would still pass, and only those for 1 would fail.
const char* const MORE_THAN_ONE =
    "[Singleton] Something went really wrong  - there should never be more than 1 singleton! Reopening the scene "
    "might fix it.";

// Does nothing at creation, so Instance() has to search the scene for it.
class SceneSingle : public Singleton<SceneSingle> {
 public:
  bool WantsUpdate() const override { return false; }
  bool WantsPostUpdate() const override { return false; }
};

// Registers itself at creation, as the dialog does.
class SelfRegistering : public Singleton<SelfRegistering> {
 public:
  // Runs for each new component, so the latest one created replaces the one before it.
  void OnCreate() override { SetInstance(this); }
  bool WantsUpdate() const override { return false; }
  bool WantsPostUpdate() const override { return false; }
};

// The counters belong to each component, so a test can tell which copy received which life-cycle
// call.
class Kept : public PersistentSingleton<Kept> {
 public:
  int awakes = 0;
  int starts = 0;
  int updates = 0;
  int enables = 0;
  void OnAwake() override { ++awakes; }
  void OnEnable() override { ++enables; }
  void OnStart() override { ++starts; }
  void OnUpdate() override { ++updates; }
};

using SingletonTest = UtilityTest;

TEST_F(SingletonTest, NoInstanceLogsTheErrorAndGivesNull) {
  EXPECT_EQ(SceneSingle::Instance(), nullptr);
  EXPECT_EQ(Log().Count(NO_INSTANCE), 1u);
  EXPECT_TRUE(Log().Contains(LogLevel::Error, NO_INSTANCE));
}

TEST_F(SingletonTest, TheLookupIfPresentFindsWhatInstanceFindsButIsSilentWithoutOne) {
  EXPECT_EQ(SceneSingle::InstanceIfPresent(), nullptr);
  auto* hidden = Make("Hidden")->AddComponent<SceneSingle>();
  // A switched-off object counts as absent, so the next lookup still gives null.
  hidden->Owner()->SetActive(false);
  EXPECT_EQ(SceneSingle::InstanceIfPresent(), nullptr);
  EXPECT_EQ(Log().Count(NO_INSTANCE), 0u);
  auto* first = Make("First")->AddComponent<SceneSingle>();
  Make("Second")->AddComponent<SceneSingle>();
  // Hidden comes earlier in the scene but is inactive, so First is the answer.
  EXPECT_EQ(SceneSingle::InstanceIfPresent(), first);
  EXPECT_EQ(Log().Count(MORE_THAN_ONE), 1u) << "two instances are still a fault of the scene";
  EXPECT_EQ(SceneSingle::Instance(), first);
}

TEST_F(SingletonTest, OneInstanceIsFoundOnceAndRemembered) {
  auto* s = Make("Manager")->AddComponent<SceneSingle>();
  EXPECT_EQ(SceneSingle::Instance(), s);
  EXPECT_EQ(SceneSingle::Instance(), s);
  EXPECT_TRUE(Log().Texts(LogLevel::Error).empty());
}

TEST_F(SingletonTest, TwoInstancesGiveTheFirstInSceneOrderAndTheErrorLine) {
  auto* first = Make("First")->AddComponent<SceneSingle>();
  Make("Second")->AddComponent<SceneSingle>();
  EXPECT_EQ(SceneSingle::Instance(), first);
  EXPECT_EQ(Log().Count(MORE_THAN_ONE), 1u);
  // Once known, the instance is answered without another search or line.
  EXPECT_EQ(SceneSingle::Instance(), first);
  // Both objects are still active, so a second search would have raised this count to 2.
  EXPECT_EQ(Log().Count(MORE_THAN_ONE), 1u);
}

TEST_F(SingletonTest, InactiveCopiesAreNotFoundAndADestroyedInstanceIsLookedUpAgain) {
  auto* hidden = Make("Hidden")->AddComponent<SceneSingle>();
  hidden->Owner()->SetActive(false);
  EXPECT_EQ(SceneSingle::Instance(), nullptr);
  // The failed lookup above must not be remembered, or this new component would stay unseen.
  auto* live = Make("Live")->AddComponent<SceneSingle>();
  EXPECT_EQ(SceneSingle::Instance(), live);
  // The remembered instance goes away here. Hidden is then the only candidate, so the last lookup
  // has to search again instead of returning the old pointer.
  engine.Destroy(live->Owner());
  hidden->Owner()->SetActive(true);
  EXPECT_EQ(SceneSingle::Instance(), hidden);
}

TEST_F(SingletonTest, QuittingDestroysTheInstanceAndRefusesLookups) {
  auto* s = Make("Manager")->AddComponent<SceneSingle>();
  ASSERT_EQ(SceneSingle::Instance(), s);
  engine.SendApplicationQuit();
  EXPECT_TRUE(s->IsGone());
  EXPECT_TRUE(SceneSingle::IsApplicationQuitting());
  // An active candidate exists again, so the null below comes from quitting and not from an empty
  // scene. That refusal is also silent.
  Make("Late")->AddComponent<SceneSingle>();
  EXPECT_EQ(SceneSingle::Instance(), nullptr);
  EXPECT_EQ(Log().Count(NO_INSTANCE), 0u);
}

TEST_F(SingletonTest, TheQuittingFlagBelongsToTheRunThatQuit) {
  {
    TestWorld earlier;
    earlier.Make("Manager")->AddComponent<SceneSingle>();
    // Only the inner engine quits. If the flag were shared by all runs, the fixture's lookup below
    // would be refused too.
    earlier.engine.SendApplicationQuit();
    EXPECT_EQ(SceneSingle::Instance(), nullptr);
  }
  // The next run (the fixture's engine is current again once the inner one is gone) finds its instance.
  EXPECT_FALSE(SceneSingle::IsApplicationQuitting());
  auto* s = Make("Manager")->AddComponent<SceneSingle>();
  EXPECT_EQ(SceneSingle::Instance(), s);
}

TEST_F(SingletonTest, ASubclassMaySetItsInstanceAtCreation) {
  Make("Other")->AddComponent<SelfRegistering>();
  auto* second = Make("Dialog")->AddComponent<SelfRegistering>();
  EXPECT_EQ(SelfRegistering::Instance(), second);
  // Two components are active, but the instance was set at creation, so no search runs that could
  // report them.
  EXPECT_EQ(Log().Count(MORE_THAN_ONE), 0u);
}

// ---------------------------------------------------------------- PersistentSingleton

TEST_F(SingletonTest, PersistentInstanceIsDetachedToTheRootAndKeptAcrossLoads) {
  SceneObject* parent = Make("Managers");
  // The reference turns false once its object is destroyed, which lets the test observe the
  // parent's end without touching it.
  Ref<SceneObject> parentRef(parent);
  // The object starts as a child on purpose: left under Managers, it would be destroyed together
  // with that parent at the load.
  auto* kept = Make("Keeper", parent)->AddComponent<Kept>();
  EXPECT_EQ(Kept::Instance(), kept);
  EXPECT_EQ(kept->Owner()->Parent(), nullptr);
  EXPECT_EQ(kept->Owner()->GetScene(), engine.Scenes().PersistentScene());
  EXPECT_EQ(kept->awakes, 1);

  world.SetScenes({{"Next", nullptr}});
  engine.Scenes().LoadScene("Next");
  Step();
  EXPECT_FALSE(parentRef);  // the level's object went with the level
  EXPECT_FALSE(kept->IsGone());
  EXPECT_EQ(Kept::Instance(), kept);
  EXPECT_EQ(kept->enables, 1);  // kept objects get no second enable
}

TEST_F(SingletonTest, SecondCopyIsDestroyedAtCreationAndTheFirstStaysTheInstance) {
  auto* first = Make("First")->AddComponent<Kept>();
  SceneObject* copyObject = Make("Copy");
  Ref<SceneObject> copyRef(copyObject);
  // Held here so that their counters can be read after the destroyed object is freed.
  auto sibling = std::make_shared<Probe>();
  // The sibling goes on first, so it is already in place when attaching the copy destroys their
  // shared object.
  copyObject->AttachComponent(sibling);
  auto copy = std::make_shared<Kept>();
  copyObject->AttachComponent(copy);
  // The object is gone as soon as the attach returns, before any frame has run.
  EXPECT_FALSE(copyRef);
  EXPECT_EQ(Kept::Instance(), first);
  EXPECT_EQ(copy->awakes, 0);
  EXPECT_EQ(copy->enables, 0);
  Step(3);
  EXPECT_EQ(copy->starts, 0);
  EXPECT_EQ(copy->updates, 0);
  // The whole object is destroyed, not just the extra component, so its neighbour gets no update
  // either.
  EXPECT_EQ(sibling->updates, 0);
  EXPECT_EQ(first->starts, 1);
  // Three steps give one start and three updates, so the first update falls in the same frame as
  // the start.
  EXPECT_EQ(first->updates, 3);
}

TEST_F(SingletonTest, CopyInALoadedSceneIsDestroyedWhileTheKeptOneLives) {
  auto* first = Make("First")->AddComponent<Kept>();
  Kept* inScene = nullptr;
  world.SetScenes({{"Level", [&](Scene& s) {
                      auto root = TestWorld::NewObject("Managers");
                      auto k = std::make_shared<Kept>();
                      // Kept only to prove that the builder ran. The component is destroyed during
                      // the load, so the pointer is compared with null and not followed.
                      inScene = k.get();
                      root->AddComponentUnattached(k);
                      s.AdoptRoot(root);
                    }}});
  engine.Scenes().LoadScene("Level");
  Step(2);
  ASSERT_NE(inScene, nullptr);
  EXPECT_EQ(Kept::Instance(), first);
  EXPECT_EQ(engine.Find("Managers"), nullptr);
  EXPECT_EQ(first->awakes, 1);
}

TEST_F(SingletonTest, PersistentLookupFindsAnActiveComponentBeforeItsCreation) {
  EXPECT_EQ(Kept::Instance(), nullptr);  // none: null, and no error line for this base
  EXPECT_TRUE(Log().Texts(LogLevel::Error).empty());
  Kept* inScene = nullptr;
  Kept* seenByEarlier = nullptr;
  world.ActivateBuilt("Level", [&](Scene& s) {
    auto a = TestWorld::NewObject("Asker");
    Probe* asker = TestWorld::AddProbeUnattached(*a, "Asker");
    // Asker is adopted before Keeper, so its creation callback asks while the other component has
    // not been created yet. The lookup must find it by searching.
    asker->onCreate = [&](Probe&) { seenByEarlier = Kept::Instance(); };
    s.AdoptRoot(a);
    auto b = TestWorld::NewObject("Keeper");
    auto k = std::make_shared<Kept>();
    inScene = k.get();
    b->AddComponentUnattached(k);
    s.AdoptRoot(b);
  });
  EXPECT_EQ(seenByEarlier, inScene);
  EXPECT_EQ(Kept::Instance(), inScene);
  EXPECT_FALSE(inScene->IsGone());
  // Being found early must not make the component awake a second time when its own creation comes.
  EXPECT_EQ(inScene->awakes, 1);
}

}  // namespace
}  // namespace zr::test
