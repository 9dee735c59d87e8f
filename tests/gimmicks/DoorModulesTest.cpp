/*
 * Checks how door modules behave on two paths: a live unlock through UnLock(), and a restore,
 * where a scene is loaded while the saved data already lists its doors as open. Most tests put a
 * JSON scene together from string helpers, load it, unlock the door, step the clock and look at
 * the objects; Restart() then loads the same scene again on top of what the first run saved. Calls
 * that leave the modules are caught by hooks in GimmickSeams(), by the journal and by the recorded
 * sounds. Hooks and assets that a restore or a reference needs must be in place before Load(),
 * because restoring happens inside it.
 */
#include "support/AnimTestSupport.h"
#include <gtest/gtest.h>

#include <tuple>

#include "GimmickWorld.h"
#include "gimmicks/DoorModules.h"
#include "level_flow/OrderedLoadActive.h"
#include "platform/anim/Animator.h"
#include "platform/tween/TweenEngine.h"
#include "platform/ui/Graphics.h"
#include "platform/ui/Widgets.h"
#include "platform/video/VideoPlayer.h"

namespace zr::test {
namespace {

// A slide-sequence record as the slide Part will provide one.
struct TestSlideData : RecordBase {
  std::string name;
  static void Describe(TypeBuilder<TestSlideData>& t) { t.Field("name", &TestSlideData::name); }
};

// Each test gets its own instance of this fixture, while the type registry is a single object for
// the process. That is why the constructor asks for TestSlideData first and registers it only when
// it is not there yet.
class ModulesTest : public GimmickTest {
 protected:
  ModulesTest() {
    if (!TypeRegistry::Instance().Find("TestSlideData")) TypeRegistry::Instance().Record<TestSlideData>("TestSlideData");
  }
  // Stores the given doors as Open, as a previous run would have left them.
  void SaveOpen(std::initializer_list<const char*> ids) {
    // The saved text is a list of id:state pairs joined by tabs, stored under the key "0". For
    // {"shows", "hides"} it becomes shows:Open, a tab, hides:Open; the empty check keeps a tab
    // from leading the list. It has to be written before Load() to count as an earlier run, and a
    // second call replaces the first list instead of adding to it.
    std::string text;
    for (const char* id : ids) text += (text.empty() ? "" : "\t") + std::string(id) + ":Open";
    world.prefs.SetString("0", text);
  }
  // Asks about the whole hierarchy, so an object that is switched on itself still counts as
  // inactive under an inactive parent.
  bool Active(const std::string& id) const { return Obj(id)->ActiveInHierarchy(); }
  float Alpha(const std::string& id) const { return Get<Image>(id)->Alpha(); }
};

// Name and id are the same string, so a "#key" reference in the JSON and a hook that compares
// Name() with "key" mean the same object. The components text is pasted into the array as it is:
// several components need their own commas between them, and an empty text gives an empty array.
std::string Plain(const std::string& id, bool active = true, const std::string& components = "") {
  return R"({ "name": ")" + id + R"(", "id": ")" + id + R"(", "active": )" + (active ? "true" : "false") +
         R"(, "components": [ )" + components + " ] }";
}
// The Button is there for the fade tests, which watch it being disabled and enabled along with the
// picture. An alpha of 1 is written as 1.000000, which is still a valid JSON number.
std::string ImageObject(const std::string& id, bool active, float alpha = 1) {
  return R"({ "name": ")" + id + R"(", "id": ")" + id + R"(", "active": )" + (active ? "true" : "false") +
         R"(, "rect": {}, "components": [ { "type": "Image", "color": [1, 1, 1, )" + std::to_string(alpha) +
         R"(] }, { "type": "Button" } ] })";
}

// ---------------------------------------------------------------- ordered restore

class OrderedRestore : public ModulesTest, public ::testing::WithParamInterface<std::tuple<bool, int, int>> {};

// Both doors are saved as open, so both modules restore during Load() and compete for the shelf.
// With show 0 against hide 1 the shelf ends hidden, with show 2 against hide 1 it ends shown, and
// reversing the creation order must change neither result.
TEST_P(OrderedRestore, HighestPriorityDecidesWhateverTheCreationOrder) {
  auto [reverse, showPriority, hidePriority] = GetParam();
  engine.SetReverseCreationOrder(reverse);
  SaveOpen({"shows", "hides"});
  auto module = [](bool active, int priority) {
    return std::string(R"({ "type": "DoorController_ActiveObject", "_target": "#shelf", "_isActive": )") +
           (active ? "true" : "false") + R"(, "_priority": )" + std::to_string(priority) + " }";
  };
  Load(SceneOf({Plain("shelf", false), DoorObject("shows", R"("Id": "shows")", module(true, showPriority)),
                DoorObject("hides", R"("Id": "hides")", module(false, hidePriority))}));
  // The parameters give 0 or 2 against 1, so the two priorities are never equal and a plain
  // comparison names the winner. Adding a pair with equal values would need a different
  // expectation, since registration order decides there.
  EXPECT_EQ(Active("shelf"), showPriority > hidePriority);
  auto* ordered = Obj("shelf")->GetComponent<OrderedLoadActive>();
  ASSERT_NE(ordered, nullptr) << "the ordering component is added to the target on demand";
  EXPECT_EQ(ordered->Count(), 2u);
}

// Two creation orders times two show priorities times one hide priority give four cases.
INSTANTIATE_TEST_SUITE_P(BothCreationOrders, OrderedRestore,
                         ::testing::Combine(::testing::Bool(), ::testing::Values(0, 2), ::testing::Values(1)),
                         [](const ::testing::TestParamInfo<std::tuple<bool, int, int>>& info) {
                           // Builds names such as Reverse_Show2_Hide1. Test names may hold only
                           // letters, digits and underscores and must be unique, so a negative
                           // priority could not be written into the name this way.
                           return std::string(std::get<0>(info.param) ? "Reverse" : "FileOrder") + "_Show" +
                                  std::to_string(std::get<1>(info.param)) + "_Hide" + std::to_string(std::get<2>(info.param));
                         });

// A priority below zero bypasses the ordering component, so each module switches the shelf the
// moment it restores. In file order "hides" comes last and the shelf ends inactive; reversed,
// "shows" comes last and it ends active. The expected value is therefore the reverse flag itself.
// The second module leaves out _isActive, which makes it a hide.
TEST_F(ModulesTest, NegativePrioritySwitchesAtOnceSoTheLastCreatedDecides) {
  for (bool reverse : {false, true}) {
    // Both orders run inside one test body, so the fixture's fresh start does not come between
    // them and the reset has to be made by hand.
    ResetGimmickState();
    engine.SetReverseCreationOrder(reverse);
    SaveOpen({"shows", "hides"});
    Load(SceneOf({Plain("shelf", false),
                  DoorObject("shows", R"("Id": "shows")",
                             R"({ "type": "DoorController_ActiveObject", "_target": "#shelf", "_isActive": true, "_priority": -1 })"),
                  DoorObject("hides", R"("Id": "hides")",
                             R"({ "type": "DoorController_ActiveObject", "_target": "#shelf", "_priority": -1 })")}));
    EXPECT_EQ(Active("shelf"), reverse) << "reverse " << reverse;
    EXPECT_EQ(Obj("shelf")->GetComponent<OrderedLoadActive>(), nullptr);
  }
}

// Registers the same two switches in both orders. Each registration replays the list from the
// lowest priority to the highest, so the switch with the highest priority has the last word; an
// inactive target gets one extra run of the highest switch before that replay.
TEST_F(ModulesTest, OrderedLoadActiveReplaysEverySwitchInAscendingPriority) {
  Load(SceneOf({Plain("target")}));
  SceneObject* target = Obj("target");
  auto* ordered = target->AddComponent<OrderedLoadActive>();
  std::vector<std::string> runs;
  // The lambdas hold the variable target by reference, not the object it points to now. When
  // target is pointed at the newly loaded object further down, the same two lambdas act on that
  // one.
  auto show = [&] { runs.push_back("show"); target->SetActive(true); };
  auto hide = [&] { runs.push_back("hide"); target->SetActive(false); };

  ordered->Subscribe(hide, 2);
  ordered->Subscribe(show, 0);
  EXPECT_FALSE(target->ActiveInHierarchy());
  // hide (target active); then hide at once because the target is inactive, then show, hide.
  EXPECT_EQ(runs, (std::vector<std::string>{"hide", "hide", "show", "hide"}));
  EXPECT_EQ(ordered->Priorities(), (std::vector<int>{0, 2}));

  // A fresh scene gives an active target with no registrations. Now the lower priority comes
  // first: show runs alone, then the arrival of hide replays show and hide. The target is active
  // both times, so no extra run is added and the total is three.
  Load(SceneOf({Plain("target")}));
  target = Obj("target");
  ordered = target->AddComponent<OrderedLoadActive>();
  runs.clear();
  ordered->Subscribe(show, 0);
  EXPECT_TRUE(target->ActiveInHierarchy()) << "shown after the first registration";
  ordered->Subscribe(hide, 2);
  EXPECT_FALSE(target->ActiveInHierarchy());
  EXPECT_EQ(runs, (std::vector<std::string>{"show", "show", "hide"}));

  // A single registration applies its switch once, twice when the target is inactive.
  Load(SceneOf({Plain("target"), Plain("hidden", false)}));
  // The callback only counts and leaves the target's state alone, so the number shows the replay
  // rule by itself: one run for an active target, and for a hidden one the run at once plus the
  // run from the list.
  int count = 0;
  Obj("target")->AddComponent<OrderedLoadActive>()->Subscribe([&] { ++count; }, 0);
  EXPECT_EQ(count, 1);
  count = 0;
  Obj("hidden")->AddComponent<OrderedLoadActive>()->Subscribe([&] { ++count; }, 0);
  EXPECT_EQ(count, 2);
}

TEST_F(ModulesTest, ASwitchThatRegistersDuringAReplayLeavesTheRestOfThatReplayAsItBegan) {
  Load(SceneOf({Plain("target")}));
  auto* ordered = Obj("target")->AddComponent<OrderedLoadActive>();
  std::vector<std::string> runs;
  bool registered = false;
  ordered->Subscribe([&] { runs.push_back("C"); }, 2);
  // A registers B below itself on its first run: B's own replay runs B, A, C; then the replay A began goes on
  // with C, once, and never runs A again or B, which came after it began.
  ordered->Subscribe(
      [&] {
        runs.push_back("A");
        if (registered) return;
        // Must be set before the nested Subscribe. That call replays the list and enters this same
        // callback again before it returns; with the flag still false, each entry would register
        // another B without end.
        registered = true;
        ordered->Subscribe([&] { runs.push_back("B"); }, 0);
      },
      1);
  EXPECT_EQ(runs, (std::vector<std::string>{"C", "A", "B", "A", "C", "C"}));
  EXPECT_EQ(ordered->Priorities(), (std::vector<int>{0, 1, 2}));

  // Equal priorities keep their registration order; the owner switches run among the callbacks in that order.
  Load(SceneOf({Plain("shelf", false)}));
  SceneObject* shelf = Obj("shelf");
  ordered = shelf->AddComponent<OrderedLoadActive>();
  runs.clear();
  ordered->Subscribe([&] { runs.push_back(shelf->ActiveSelf() ? "seen shown" : "seen hidden"); }, 1);
  // This registration switches the component's own object instead of calling back. It is the later
  // of two entries with priority 1, so it is the one run at once for the hidden shelf, and the
  // replay then reaches the callback with the shelf already shown.
  ordered->SubscribeOwnerSwitch(true, 1);
  EXPECT_TRUE(shelf->ActiveSelf()) << "the later switch of the same priority decides";
  ordered->SubscribeOwnerSwitch(false, 0);
  EXPECT_TRUE(shelf->ActiveSelf()) << "a lower priority registered later does not";
  // Hidden: the callback at once (the highest so far) and in the list; then the show at once, so the list sees
  // the shelf shown; last the list from the hide: the callback sees it hidden before the show comes again.
  EXPECT_EQ(runs, (std::vector<std::string>{"seen hidden", "seen hidden", "seen shown", "seen hidden"}));
  // Equal priorities stay as separate entries; the second 1 is not merged into the first.
  EXPECT_EQ(ordered->Priorities(), (std::vector<int>{0, 1, 1}));
}

// ---------------------------------------------------------------- guards of the show/hide modules

TEST_F(ModulesTest, TakenItemIsNeverShownAgainFromSavedData) {
  // Both modules aim at the key, one alone and one as part of a list, and both must leave it
  // hidden. The note shares the list with the key and does appear, which proves that the list
  // module ran and skipped just the taken target.
  GimmickSeams().isTakenItem = [](SceneObject* o) { return o->Name() == "key"; };
  SaveOpen({"drawer"});
  Load(SceneOf({Plain("key", false), Plain("note", false),
                DoorObject("drawer", R"("Id": "drawer")",
                           R"({ "type": "DoorController_ActiveObject", "_target": "#key", "_isActive": true },
                              { "type": "DoorController_ActiveObjectMultiple", "_onTargetObject": ["#key", "#note"] })")}));
  EXPECT_FALSE(Active("key"));
  EXPECT_TRUE(Active("note"));
}

TEST_F(ModulesTest, LookPositionTargetsAreUnlockedInsteadOfSwitched) {
  std::vector<std::string> unlocked;
  // The return value tells the module whether the hook has dealt with the target. True for lookPos
  // means the active flag is left as it is; false for the other object lets the ordinary switch go
  // ahead.
  GimmickSeams().unlockLookPosition = [&](SceneObject* o) {
    if (o->Name() != "lookPos") return false;
    unlocked.push_back(o->Name());
    return true;
  };
  const std::string scene = SceneOf(
      {Plain("lookPos", false), Plain("plain", false),
       DoorObject("door", R"("Id": "door")",
                  R"({ "type": "DoorController_ActiveObject", "_target": "#lookPos", "_isActive": true },
                     { "type": "DoorController_ActiveObject", "_target": "#plain", "_isActive": true })")});
  Load(scene);
  Door("door")->UnLock();
  EXPECT_FALSE(Active("lookPos"));
  EXPECT_TRUE(Active("plain"));
  Restart(scene);
  EXPECT_FALSE(Active("lookPos"));
  // One entry comes from the live unlock and one from the restore. The list lives in the test and
  // is not cleared in between, so it holds both.
  EXPECT_EQ(unlocked, (std::vector<std::string>{"lookPos", "lookPos"}));
}

// ---------------------------------------------------------------- fades

TEST_F(ModulesTest, ShowAndHideWithFadeKeepTheButtonOffWhileFading) {
  // One unlock starts two fades of 0.5 seconds in opposite directions. The first step lands in the
  // middle of both, and the second brings the total to 0.55, just past their end. The limits on
  // the middle alpha are wide, so the test does not depend on the exact curve of the fade.
  Load(SceneOf({ImageObject("panel", false), ImageObject("poster", true),
                DoorObject("door", R"("Id": "door")",
                           R"({ "type": "DoorController_ActiveObject", "_target": "#panel", "_isActive": true, "_isFade": true, "_fadeTime": 0.5 },
                              { "type": "DoorController_ActiveObject", "_target": "#poster", "_isFade": true, "_fadeTime": 0.5 })")}));
  Door("door")->UnLock();
  EXPECT_TRUE(Active("panel")) << "shown at once, fading in";
  EXPECT_FLOAT_EQ(Alpha("panel"), 0);
  EXPECT_FALSE(Get<Button>("panel")->Enabled());
  EXPECT_FALSE(Get<Button>("poster")->Enabled());
  StepSeconds(0.25);
  EXPECT_GT(Alpha("panel"), 0.1f);
  EXPECT_LT(Alpha("panel"), 0.95f);
  EXPECT_TRUE(Active("poster")) << "hidden only once faded out";
  StepSeconds(0.3);
  EXPECT_FLOAT_EQ(Alpha("panel"), 1);
  EXPECT_TRUE(Get<Button>("panel")->Enabled());
  EXPECT_FALSE(Active("poster"));
  // The poster is inactive by now, but its button's own flag must be back on, or the poster could
  // not be pressed if something showed it again.
  EXPECT_TRUE(Get<Button>("poster")->Enabled());
}

// Each row brackets the moment the image goes away with a check 0.05 seconds before it and one
// 0.05 seconds after. Both times count from the unlock.
struct FlashRow {
  // Appended right after the _fadeTarget entry, so a text that is not empty has to begin with a
  // comma.
  const char* fields;
  double activeUntil;   // last checked second at which the image is still shown
  double goneFrom;      // first checked second at which it is inactive
};

class FlashTiming : public ModulesTest, public ::testing::WithParamInterface<FlashRow> {};

TEST_P(FlashTiming, ImageFadesInWaitsAndFadesOut) {
  const FlashRow& row = GetParam();
  Load(SceneOf({ImageObject("flash", false),
                DoorObject("door", R"("Id": "door")",
                           std::string(R"({ "type": "DoorController_FadeImage", "_fadeTarget": "#flash")") + row.fields + " }")}));
  Door("door")->UnLock();
  EXPECT_TRUE(Active("flash"));
  StepSeconds(row.activeUntil);
  EXPECT_TRUE(Active("flash"));
  // StepSeconds moves on from the current time, so only the difference between the two moments is
  // stepped.
  StepSeconds(row.goneFrom - row.activeUntil);
  EXPECT_FALSE(Active("flash"));
}

// The expected ends are sums of the phases. By default 0.5 in, 0.5 wait and 0.5 out make 1.5;
// without the fade-out the image goes right after the wait, at 1.0; without the fade-in, 0.2 wait
// and 0.3 out make 0.5.
INSTANTIATE_TEST_SUITE_P(Settings, FlashTiming,
                         ::testing::Values(FlashRow{"", 1.45, 1.55},
                                           FlashRow{R"(, "_isFadeOut": false)", 0.95, 1.05},
                                           FlashRow{R"(, "_isFadeIn": false, "_waitTime": 0.2, "_fadeOutTime": 0.3)", 0.45,
                                                    0.55}));

// Follows the alpha through the default phases: checks at 0.25 while rising, at 0.5 when full, at
// 0.95 near the end of the wait, and at 1.25 halfway through the fade-out, when the image must
// still be active.
TEST_F(ModulesTest, DefaultFlashRisesStaysAndFallsInHalfSeconds) {
  Load(SceneOf({ImageObject("flash", false),
                DoorObject("door", R"("Id": "door")", R"({ "type": "DoorController_FadeImage", "_fadeTarget": "#flash" })")}));
  Door("door")->UnLock();
  EXPECT_FLOAT_EQ(Alpha("flash"), 0);
  StepSeconds(0.25);
  float rising = Alpha("flash");
  EXPECT_GT(rising, 0.1f);
  EXPECT_LT(rising, 0.95f);
  StepSeconds(0.25);
  EXPECT_FLOAT_EQ(Alpha("flash"), 1);
  StepSeconds(0.45);
  EXPECT_FLOAT_EQ(Alpha("flash"), 1) << "held for the wait";
  StepSeconds(0.3);
  EXPECT_LT(Alpha("flash"), 0.95f);
  EXPECT_TRUE(Active("flash"));
}

// ---------------------------------------------------------------- what a restore re-runs

TEST_F(ModulesTest, RestoreReappliesLastingEffectsOnly) {
  // One door carries both kinds of module. Switched objects and the door's own rotation are
  // lasting and must be there after a restore; the flash, the sounds, the view moves and the item
  // are passing events and must not happen again.
  std::vector<std::string> views;
  GimmickSeams().moveToView = [&](SceneObject* v) { views.push_back(v->Name()); };
  const std::string scene = SceneOf(
      {SoundPlayerObjects(), ImageObject("shelf", false), ImageObject("flash", false), ImageObject("poster", true),
       Plain("view", false), Plain("item", true, R"({ "type": "TestTappable", "label": "item" })"),
       Plain("chime", true, R"({ "type": "AudioSource", "clip": "sounds/chime.ogg" })"),
       DoorObject("door", R"("Id": "door", "_UnlockDoorClip": "sounds/unlock.ogg", "Offset": [0, 90, 0], "Time": 0.2)",
                  R"({ "type": "DoorController_ActiveObject", "_target": "#shelf", "_isActive": true, "_isFade": true },
                     { "type": "DoorController_DelayedActiveObject", "_target": "#poster", "_waitStart": 0.3 },
                     { "type": "DoorController_FadeImage", "_fadeTarget": "#flash" },
                     { "type": "DoorController_PlaySound", "_audioSource": "#chime" },
                     { "type": "DoorController_DelayedPlaySound", "_audioSource": "#chime", "_waitStart": 0.2 },
                     { "type": "DoorController_MoveImageLookPos", "_lookPos": "#view" },
                     { "type": "DoorController_DelayedMoveImageLookPos", "_lookPos": "#view", "_waitStart": 0.1 },
                     { "type": "DoorController_GetItem", "itemController": "#item" },
                     { "type": "TestModule", "label": "M" })")});
  Load(scene);
  Door("door")->UnLock();
  // Long enough for the slowest module, the flash with its 1.5 seconds. Views and chime are each
  // expected twice because a direct and a delayed module use the same target.
  StepSeconds(2);
  EXPECT_TRUE(Active("shelf"));
  EXPECT_FALSE(Active("poster"));
  EXPECT_FALSE(Active("flash"));
  EXPECT_EQ(views, (std::vector<std::string>{"view", "view"}));
  EXPECT_EQ(Calls("item:"), std::vector<std::string>{"item:OnClick"});
  EXPECT_EQ(Played("chime"), 2u);
  EXPECT_EQ(Played("unlock"), 1u);

  // The sound record and the views list carry on across the restart, so they are compared with
  // their earlier size. The journal is cleared instead, so whatever it holds later comes from the
  // restore.
  size_t playsBefore = Sounds().Count(RecordingAudioBackend::EventKind::Play);
  journal.Clear();
  Restart(scene);
  EXPECT_TRUE(Active("shelf"));
  EXPECT_FLOAT_EQ(Alpha("shelf"), 1) << "no fade from saved data";
  EXPECT_FALSE(Active("poster")) << "hidden at once through the ordered restore";
  EXPECT_FALSE(Active("flash"));
  // Looked at before any time is stepped. The delayed hide of the poster would still be waiting
  // here if the restore had kept its 0.3 seconds.
  EXPECT_EQ(engine.Tweens().ActiveCount(), 0u) << "no fade or delay is running";
  EXPECT_NEAR(Y(Obj("door")), 90, 0.01);
  // Outlasts the delays of 0.1, 0.2 and 0.3 seconds, so a module that had wrongly started its wait
  // would show up now. A flash begun by the restore would still be visible too, as it takes 1.5
  // seconds.
  StepSeconds(1);
  EXPECT_EQ(Sounds().Count(RecordingAudioBackend::EventKind::Play), playsBefore) << "no sound";
  EXPECT_EQ(views.size(), 2u) << "no view move";
  EXPECT_TRUE(Calls("item:").empty()) << "no item given again";
  // The argument is how a module tells the two paths apart: true for a restore from saved data,
  // false for a live unlock.
  EXPECT_EQ(Calls("M:"), std::vector<std::string>{"M:OnUnlock(true)"});
  EXPECT_FALSE(Active("flash"));
  EXPECT_NEAR(Y(Obj("door")), 90, 0.01) << "no movement";
}

// Five kinds of module get the same wait of 0.5 seconds and are checked at 0.4, when nothing may
// have happened, and at 0.6, when each must have acted. The fade module calls its wait _startWait,
// the others _waitStart. With the speed at zero, a wait counted in scaled time would not run out
// and the second group of checks would fail.
TEST_F(ModulesTest, DelayedModulesActAfterTheirWaitInUnscaledTime) {
  std::vector<std::string> views;
  GimmickSeams().moveToView = [&](SceneObject* v) { views.push_back(v->Name()); };
  Load(SceneOf({ImageObject("flash", false), Plain("poster", true), Plain("view", false),
                Plain("item", true, R"({ "type": "TestTappable", "label": "item" })"),
                Plain("chime", true, R"({ "type": "AudioSource", "clip": "sounds/chime.ogg" })"),
                DoorObject("door", R"("Id": "door")",
                           R"({ "type": "DoorController_DelayedFadeImage", "_fadeTarget": "#flash", "_startWait": 0.5 },
                              { "type": "DoorController_DelayedActiveObject", "_target": "#poster", "_waitStart": 0.5 },
                              { "type": "DoorController_DelayedPlaySound", "_audioSource": "#chime", "_waitStart": 0.5 },
                              { "type": "DoorController_DelayedMoveImageLookPos", "_lookPos": "#view", "_waitStart": 0.5 },
                              { "type": "DoorController_GetItem", "itemController": "#item", "_waitStart": 0.5 })")}));
  engine.MutableTime().speed = 0;  // the game is paused; presentation delays still run
  Door("door")->UnLock();
  StepSeconds(0.4);
  EXPECT_FALSE(Active("flash"));
  EXPECT_TRUE(Active("poster"));
  EXPECT_TRUE(views.empty());
  EXPECT_TRUE(Calls("item:").empty());
  EXPECT_EQ(Played("chime"), 0u);
  StepSeconds(0.2);
  EXPECT_TRUE(Active("flash"));
  EXPECT_FALSE(Active("poster"));
  EXPECT_EQ(views, std::vector<std::string>{"view"});
  EXPECT_EQ(Calls("item:"), std::vector<std::string>{"item:OnClick"});
  EXPECT_EQ(Played("chime"), 1u);
}

TEST_F(ModulesTest, MultipleModuleFadesOnlyTargetsWithAPicture) {
  // Assets are looked up by type and path, so the sprite has to be stored under the path the
  // lamp's JSON names before the scene loads. The object called bare gets an Image without a
  // sprite; both are listed in _onImages, and only the lamp may fade.
  auto sprite = std::make_shared<Sprite>();
  sprite->path = "images/lamp.png";
  assets.Put(typeid(Sprite), sprite->path, sprite);
  const std::string scene = SceneOf(
      {R"({ "name": "lamp", "id": "lamp", "active": false, "rect": {},
            "components": [ { "type": "Image", "sprite": "images/lamp.png" }, { "type": "Button" } ] })",
       ImageObject("bare", false), ImageObject("dark", true),
       DoorObject("door", R"("Id": "door")",
                  R"({ "type": "DoorController_ActiveObjectMultiple", "_onTargetObject": ["#lamp", "#bare"],
                       "_onImages": ["#lamp", "#bare"], "_onButtons": ["#lamp"], "_offTargetObject": ["#dark"],
                       "_waitStart": 0.2, "_fadeTime": 0.4 })")});
  Load(scene);
  Door("door")->UnLock();
  EXPECT_FALSE(Active("lamp"));
  // The wait of 0.2 seconds is over and the fade of 0.4 has run for about 0.05, so the lamp is
  // active but still faint. The next step reaches 0.75, past the end of the fade at 0.6.
  StepSeconds(0.25);
  EXPECT_TRUE(Active("lamp"));
  EXPECT_LT(Alpha("lamp"), 0.5f) << "fading in";
  EXPECT_FALSE(Get<Button>("lamp")->Enabled());
  EXPECT_TRUE(Active("bare"));
  EXPECT_FLOAT_EQ(Alpha("bare"), 1) << "an image without a picture does not fade";
  EXPECT_FALSE(Active("dark")) << "no image given: hidden at once";
  StepSeconds(0.5);
  EXPECT_FLOAT_EQ(Alpha("lamp"), 1);
  EXPECT_TRUE(Get<Button>("lamp")->Enabled());

  Restart(scene);
  EXPECT_TRUE(Active("lamp"));
  EXPECT_TRUE(Active("bare"));
  EXPECT_FALSE(Active("dark"));
  EXPECT_EQ(engine.Tweens().ActiveCount(), 0u);
}

// ---------------------------------------------------------------- items, objects, exits

TEST_F(ModulesTest, DeleteItemRemovesTheItemOncePerCreation) {
  std::vector<std::string> removed;
  // Records item and inventory as one string, such as key@bag, so a single comparison covers both
  // arguments. Without an inventory the name of the item stands alone.
  GimmickSeams().removeNonSelectingItem = [&](SceneObject* inventory, SceneObject* item) {
    removed.push_back(item->Name() + (inventory ? "@" + inventory->Name() : ""));
  };
  const std::string scene =
      SceneOf({Plain("key"), Plain("bag"),
               DoorObject("door", R"("Id": "door")",
                          R"({ "type": "DoorController_DeleteItem", "_itemController": "#key", "_inventory": "#bag", "_waitStart": 0.3 })")});
  Load(scene);
  // The second unlock comes while the first removal is still waiting, and it must not queue
  // another one: a single entry is expected after the wait.
  Door("door")->UnLock();
  Door("door")->UnLock();
  EXPECT_TRUE(removed.empty()) << "waits for _waitStart";
  StepSeconds(0.5);
  EXPECT_EQ(removed, std::vector<std::string>{"key@bag"});

  // The restore skips the wait of 0.3 seconds, so the removal is recorded before any time is
  // stepped. The list still holds the live entry, which makes two, and unlocking the restored door
  // once more must not add a third.
  Restart(scene);
  EXPECT_EQ(removed.size(), 2u) << "restored: removed now, once";
  Door("door")->UnLock();
  StepSeconds(0.5);
  EXPECT_EQ(removed.size(), 2u);
}

TEST_F(ModulesTest, DestroyModuleActivatesThenDestroysLiveAndFromSavedData) {
  const std::string scene = SceneOf(
      {Plain("board", false, R"({ "type": "TestProbe", "label": "board" })"),
       DoorObject("door", R"("Id": "door")", R"({ "type": "DoorController_Destroy", "_object": "#board" })")});
  Load(scene);
  Door("door")->UnLock();
  // Right after the unlock the object may be out of the scene already or only marked as gone, and
  // either is accepted. The step lets the destruction finish before the journal is compared.
  EXPECT_TRUE(world.scene->FindByStableId("board") == nullptr || Obj("board")->IsGone());
  Step();
  // The board starts inactive. Enable before Disable and Destroy is the proof that the module
  // switched it on first.
  EXPECT_EQ(journal.With("board:"), (std::vector<std::string>{"board:Create", "board:Enable", "board:Disable",
                                                                "board:Destroy"}));
  // The board has already left the first scene, and the journal is emptied before the restart, so
  // the one Destroy counted afterwards belongs to the restored scene.
  journal.Clear();
  Restart(scene);
  Step();
  EXPECT_EQ(journal.With("board:Destroy").size(), 1u);
}

// Unlike the item modules, this one acts again after a restore, and it keeps its wait: nothing at
// 0.4 seconds, one click by 0.6.
TEST_F(ModulesTest, ExitModuleLeavesAgainAfterItsWaitWhenRestoredOpen) {
  const std::string scene = SceneOf(
      {Plain("exit", true, R"({ "type": "TestTappable", "label": "exit" })"),
       DoorObject("door", R"("Id": "door")", R"({ "type": "DoorController_Exit", "_exit": "#exit", "_waitStart": 0.5 })")});
  Load(scene);
  Door("door")->UnLock();
  StepSeconds(0.6);
  EXPECT_EQ(Calls("exit:").size(), 1u);
  journal.Clear();
  Restart(scene);
  StepSeconds(0.4);
  EXPECT_TRUE(Calls("exit:").empty());
  StepSeconds(0.2);
  EXPECT_EQ(Calls("exit:"), std::vector<std::string>{"exit:OnClick"});
}

TEST_F(ModulesTest, SetEventModuleRaisesActionOpenLiveOnly) {
  Load(SceneOf({DoorObject("drawer", R"("Id": "drawer", "Offset": [0, 90, 0], "Time": 0.1)"),
                DoorObject("door", R"("Id": "door")", R"({ "type": "DoorController_SetEvent", "_openId": "drawer" })")}));
  std::vector<std::string> raised;
  EventAction::ActionOpen.Subscribe({nullptr, "count"},
                                    [&](const std::string& key, const EventAction::Callback&) { raised.push_back(key); });
  // Calls the restore path of the module directly, which must raise no event. Only the live unlock
  // that follows does.
  Get<DoorController_SetEvent>("door")->OnUnlock(true);
  EXPECT_TRUE(raised.empty());
  Door("door")->UnLock();
  EXPECT_EQ(raised, std::vector<std::string>{"drawer"});
  // No time has been stepped since the unlock, so the drawer counts as open before its turn of 0.1
  // seconds has been played.
  EXPECT_EQ(Door("drawer")->DoorState(), StateEnum::Open);
}

TEST_F(ModulesTest, ChangePriorityRetunesTheFirstShowHideModuleOfItsTarget) {
  // The _target of the changing module is the object that carries the show/hide module, here the
  // holder, and not the shelf which that module switches.
  Load(SceneOf({Plain("shelf"), Plain("holder", true, R"({ "type": "DoorController_ActiveObject", "_target": "#shelf", "_priority": 1 })"),
                DoorObject("door", R"("Id": "door")",
                           R"({ "type": "DoorController_ChangePriorityActiveObject", "_target": "#holder", "_newPriority": 7 })")}));
  auto* module = Get<DoorController_ActiveObject>("holder");
  EXPECT_EQ(module->Priority(), 1);
  Door("door")->UnLock();
  EXPECT_EQ(module->Priority(), 7);
}

// The door names only a clip; the player comes from the pool, whose two caches each point to a
// different VideoPlayer. The cutscene module must take the one from the cutscene cache and leave
// the other inactive. Comparing the clip by pointer shows that the stored asset itself is playing.
TEST_F(ModulesTest, VideoModulesPlayOnTheirPooledPlayerLiveOnly) {
  auto clip = std::make_shared<VideoClip>();
  clip->path = "videos/intro.webm";
  assets.Put(typeid(VideoClip), clip->path, clip);
  const std::string scene = SceneOf(
      {R"({ "name": "Pool", "components": [ { "type": "ObjectPool", "_objectPool": ["#videoCache", "#cutCache"] } ],
            "children": [ { "name": "VideoCache", "id": "videoCache", "components": [ { "type": "ObjectCache_VideoPlayer", "_videoPlayer": "#video" } ] },
                          { "name": "CutCache", "id": "cutCache", "components": [ { "type": "ObjectCache_Cutscene", "_videoPlayer": "#cut" } ] } ] })",
       Plain("video", false, R"({ "type": "VideoPlayer" })"), Plain("cut", false, R"({ "type": "VideoPlayer" })"),
       DoorObject("door", R"("Id": "door")",
                  R"({ "type": "DoorController_Cutscene", "_videoClip": "videos/intro.webm" })")});
  Load(scene);
  Door("door")->UnLock();
  EXPECT_TRUE(Active("cut"));
  EXPECT_EQ(Get<VideoPlayer>("cut")->Clip(), clip.get());
  EXPECT_FALSE(Active("video"));
  Restart(scene);
  EXPECT_FALSE(Active("cut"));
}

TEST_F(ModulesTest, BackButtonModuleSwitchesTheViewControlsBackButtonLiveOnly) {
  const std::string scene = SceneOf(
      {R"({ "name": "CameraRotateButton", "children": [ { "name": "Back", "id": "back", "active": false } ] })",
       DoorObject("door", R"("Id": "door")",
                  R"({ "type": "DoorController_ActiveBackButton", "_isActive": true, "_waitStart": 0.2 })")});
  Load(scene);
  // The door's JSON holds no reference to the button, so the module has to find it in the scene by
  // itself.
  EXPECT_EQ(Get<DoorController_ActiveBackButton>("door")->BackButton(), Obj("back"));
  Door("door")->UnLock();
  EXPECT_FALSE(Active("back"));
  StepSeconds(0.3);
  EXPECT_TRUE(Active("back"));
  Restart(scene);
  StepSeconds(0.3);
  EXPECT_FALSE(Active("back"));
}

// The "$type" entry selects the record type registered by the fixture. The cast to a reference
// throws if the module hands over any other kind of record, so a wrong type fails the test instead
// of passing unnoticed.
TEST_F(ModulesTest, SlideModuleStartsItsSequenceAndHidesTheEndTapEvent) {
  std::vector<std::string> started;
  GimmickSeams().startSlide = [&](const RecordBase& data) {
    started.push_back(dynamic_cast<const TestSlideData&>(data).name);
  };
  GimmickSeams().slideEndTapEventObject = [this](const RecordBase&) { return Obj("endTap"); };
  Load(SceneOf({Plain("endTap"),
                DoorObject("door", R"("Id": "door")",
                           R"({ "type": "DoorController_SlideImage", "_slideData": { "$type": "TestSlideData", "name": "story" } })")}));
  EXPECT_TRUE(Active("endTap"));
  // The end tap object is still active after Load() and disappears only with the first frame, so a
  // check without this step would see it shown.
  Step();
  EXPECT_FALSE(Active("endTap")) << "hidden on the module's first frame";
  Door("door")->UnLock();
  EXPECT_EQ(started, std::vector<std::string>{"story"});
}

TEST_F(ModulesTest, ModulesWithoutTheirMainReferenceDoNothing) {
  Load(SceneOf({DoorObject("door", R"("Id": "door")",
                           R"({ "type": "DoorController_ActiveObject" }, { "type": "DoorController_DelayedActiveObject" },
                              { "type": "DoorController_ActiveObjectMultiple" }, { "type": "DoorController_FadeImage" },
                              { "type": "DoorController_DelayedFadeImage" }, { "type": "DoorController_PlaySound" },
                              { "type": "DoorController_DelayedPlaySound" }, { "type": "DoorController_Video" },
                              { "type": "DoorController_Cutscene" }, { "type": "DoorController_MoveImageLookPos" },
                              { "type": "DoorController_DelayedMoveImageLookPos" }, { "type": "DoorController_SlideImage" },
                              { "type": "DoorController_GetItem" }, { "type": "DoorController_DeleteItem" },
                              { "type": "DoorController_Destroy" }, { "type": "DoorController_Exit" },
                              { "type": "DoorController_Unlock" }, { "type": "DoorController_SetEvent" },
                              { "type": "DoorController_Anim" }, { "type": "DoorController_ChangePriorityActiveObject" },
                              { "type": "DoorController_ActiveBackButton" })")}));
  Door("door")->UnLock();
  // Gives modules that act after a delay the time to do so, since a missing reference might cause
  // trouble only then.
  StepSeconds(1);
  EXPECT_EQ(Door("door")->DoorState(), StateEnum::Open);
  // Matches the number of entries in the JSON above and shows that none was dropped while loading.
  // A module type added to the list must raise this number as well.
  EXPECT_EQ(Door("door")->Modules().size(), 21u);
  EXPECT_TRUE(world.log->Texts(LogLevel::Error).empty());
}

// ---------------------------------------------------------------- animation

class AnimModuleTest : public ModulesTest {
 protected:
  // Collects the lock and unlock calls for the view in order; the lock entry also tells whether
  // hiding was asked for.
  std::vector<std::string> camera;
  std::string scene;
  // Kept as a member so that a test can still change the controller between SetUp() and its own
  // Load().
  std::shared_ptr<AnimatorController> controller;
  // Prepares the asset, the hooks and the scene text but does not load the scene. There is no door
  // here: the module sits on its own object beside the lid, the tests call it directly, and its
  // end modules are the two on the object called end.
  void SetUp() override {
    controller = std::make_shared<AnimatorController>();
    // One state of 0.5 seconds that turns the lid from 0 to 80 degrees around z. With a linear
    // track the angle at 0.3 seconds is about 48, well inside the limits of 10 and 70 used below.
    controller->states = {
        test::MakeState("LidOpen", 0.5f, {test::LinearTrack(AnimProperty::Rotation, {0, 0, 0}, {0, 0, 80}, 0.5f)})};
    assets.Put(typeid(AnimatorController), "anim/lid.json", controller);
    GimmickSeams().lockCameraMovement = [this](bool hide) { camera.push_back(hide ? "lock+hide" : "lock"); };
    GimmickSeams().unlockCameraMovement = [this] { camera.push_back("unlock"); };
    scene = SceneOf({R"({ "name": "Rig", "children": [ { "name": "Lid", "id": "lid", "components": [ { "type": "Animator", "controller": "anim/lid.json" } ] },
                                                       { "name": "Anim", "id": "anim", "components": [ { "type": "DoorController_Anim",
                                                         "_animator": "#lid", "_animStateName": "LidOpen", "_onAnimEnd": "#end" } ] } ] })",
                     Plain("end", true, R"({ "type": "TestModule", "label": "E1" }, { "type": "TestModule", "label": "E2" })")});
  }
  void UnlockAnimation() { Get<DoorController_Anim>("anim")->OnUnlock(false); }
};

TEST_F(AnimModuleTest, LivePlayLocksTheViewAndRunsTheEndModulesWhenTheStateEnds) {
  Load(scene);
  UnlockAnimation();
  EXPECT_EQ(camera, std::vector<std::string>{"lock+hide"});
  StepSeconds(0.3);
  EXPECT_TRUE(Calls("E").empty());
  float mid = Obj("lid")->GetTransform().LocalEulerAngles().z;
  EXPECT_GT(mid, 10);
  EXPECT_LT(mid, 70);
  // Brings the total to 0.7 seconds, past the end of the state. The view is released and both end
  // modules run in component order, with the live flag passed on to them.
  StepSeconds(0.4);
  EXPECT_EQ(camera, (std::vector<std::string>{"lock+hide", "unlock"}));
  EXPECT_EQ(Calls("E"), (std::vector<std::string>{"E1:OnUnlock(false)", "E2:OnUnlock(false)"}));
  // The animator may stay at the end of its state for many frames, and the end modules must not
  // run again on each of them.
  StepSeconds(0.5);
  EXPECT_EQ(Calls("E").size(), 2u) << "once";
}

TEST_F(AnimModuleTest, RestoredAnimationShowsTheEndPoseAndRunsTheEndModulesAtOnce) {
  Load(scene);
  // No time passes before the checks that follow, so the end pose and the end modules must both be
  // in place when this call returns.
  Get<DoorController_Anim>("anim")->OnUnlock(true);
  EXPECT_NEAR(Obj("lid")->GetTransform().LocalEulerAngles().z, 80, 0.01);
  EXPECT_EQ(Calls("E"), (std::vector<std::string>{"E1:OnUnlock(true)", "E2:OnUnlock(true)"}));
  StepSeconds(1);
  EXPECT_EQ(Calls("E").size(), 2u);
  EXPECT_TRUE(camera.empty()) << "the view controls are not locked";
  EXPECT_TRUE(Get<DoorController_Anim>("anim")->IsExecuted());
}

// The animator starts in the module's state by itself: its end is not the module's, whose owner is still locked.
TEST_F(AnimModuleTest, StateTheModuleDidNotStartRunsNoEndModules) {
  // Has to be set before Load(), so that the animator finds it when it is created and enters the
  // state without the module.
  controller->defaultState = "LidOpen";
  Load(scene);
  StepSeconds(1);
  // These two conditions give the following checks their meaning: if the animator had not reached
  // the end of that state, the absence of end modules would prove nothing.
  ASSERT_EQ(Get<Animator>("lid")->CurrentStateName(), "LidOpen");
  ASSERT_GE(Get<Animator>("lid")->NormalizedTime(), 1);
  EXPECT_TRUE(Calls("E").empty());
  EXPECT_FALSE(Get<DoorController_Anim>("anim")->IsExecuted());
  EXPECT_TRUE(camera.empty());

  UnlockAnimation();
  StepSeconds(0.3);
  EXPECT_TRUE(Calls("E").empty()) << "the module's own play starts from the beginning";
  StepSeconds(0.4);
  EXPECT_EQ(Calls("E"), (std::vector<std::string>{"E1:OnUnlock(false)", "E2:OnUnlock(false)"}));
  EXPECT_EQ(camera, (std::vector<std::string>{"lock+hide", "unlock"}));
}

TEST_F(AnimModuleTest, DestroyedModuleTakesItsAnimatorAndItsParentWithIt) {
  Load(scene);
  // These references turn false once their object is gone, so they can be tested after the
  // destruction, when a raw pointer could not. The check that rig is set at first rules out a path
  // that matched nothing.
  Ref<SceneObject> rig(world.scene->FindByPath("Rig"));
  Ref<Animator> animator(Get<Animator>("lid"));
  ASSERT_TRUE(rig);
  // Only the component is destroyed here, yet its object's parent must go as well, and the lid
  // with its animator is another child of that parent. The step is needed for the destruction to
  // be carried out.
  engine.Destroy(Get<DoorController_Anim>("anim"));
  Step();
  EXPECT_FALSE(rig);
  EXPECT_FALSE(animator);
}

}  // namespace
}  // namespace zr::test
