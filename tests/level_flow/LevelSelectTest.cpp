// The level select: level buttons registering and unlocking after the last finished level, starting a level,
// the error lines, and the drag threshold from the screen's pixel density.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "level_flow/LevelFlowFixture.h"
#include "level_flow/LevelsController.h"
#include "platform/ui/Canvas.h"
#include "platform/ui/Graphics.h"
#include "platform/ui/Input.h"
#include "platform/ui/Widgets.h"

namespace zr::test {
namespace {

struct ButtonEntry {
  // Unlocking compares this number, not the button's place in the row.
  int id;
  // The name under which the button registers with the controller, and the scene that a tap loads.
  // It is expected to be unique and not empty; tests below break both rules on purpose.
  std::string scene;
  // The state set in the scene. Registration can unlock a locked button but does not lock an
  // unlocked one.
  bool locked;
};

class LevelSelectTest : public LevelFlowTest {
 protected:
  // Like the button pointers, this belongs to the scene built last and dangles once that scene or
  // its engine is gone.
  LevelsController* controller = nullptr;
  std::vector<SceneProperty*> buttons;

  // The level select: a canvas with one button per entry (image, button, level property), in a row from the left,
  // and the controller on the event system's object (listed last, so that in the reverse creation order it comes
  // first).
  void LoadSelect(const std::vector<ButtonEntry>& entries, float dpi = 326) {
    // Set before the scene is built, because the controller reads the density in its first frame.
    // A new engine has its own ScreenInfo, so each load sets it again.
    engine->Service<ScreenInfo>().dpi = dpi;
    buttons.clear();
    Activate("LevelSelect", [&](SceneBuilder& b) {
      SceneObject* canvas = b.Root("Canvas", true, true);
      SceneBuilder::Add<Canvas>(canvas);
      float x = 0;
      for (const ButtonEntry& s : entries) {
        // The object is named after the id, not the scene, which is how the error about an empty
        // scene name can still say "Level1".
        SceneObject* o = SceneBuilder::Child(canvas, "Level" + std::to_string(s.id));
        Transform& t = o->GetTransform();
        // With anchors and pivot at the lower left corner, positions are plain offsets: the first
        // button covers x 0 to 200, the second 250 to 450, both y 100 to 200. The gap of 50 keeps
        // a tap at one centre off its neighbours.
        t.SetAnchorMin({0, 0});
        t.SetAnchorMax({0, 0});
        t.SetPivot({0, 0});
        t.SetAnchoredPosition({x, 100});
        t.SetSizeDelta({200, 100});
        x += 250;
        SceneBuilder::Add<Image>(o);
        SceneBuilder::Add<Button>(o);
        auto* p = SceneBuilder::Add<SceneProperty>(o);
        // Has to happen while the scene is being built, since activating it runs the components'
        // start-up code.
        p->Configure(s.id, s.scene, s.locked);
        buttons.push_back(p);
      }
      SceneObject* events = b.Root("EventSystem");
      SceneBuilder::Add<EventSystem>(events);
      controller = SceneBuilder::Add<LevelsController>(events);
    });
  }

  // Sends a real press and release through the input queue, so the hit test and the image's
  // raycast flag count. Both events are handled in the single frame stepped. If the tap loads a
  // scene, the button passed in is destroyed.
  void Tap(SceneProperty* p) {
    Vec2 centre = p->Owner()->GetTransform().WorldRect().Center();
    engine->Service<InputQueue>().PointerDown(0, centre);
    engine->Service<InputQueue>().PointerUp(0, centre);
    Step();
  }

  // All start locked, so an unlocked button in a test can only come from the unlock rule.
  static std::vector<ButtonEntry> FourLockedLevels() {
    return {{1, "Level1", true}, {2, "Level2", true}, {3, "Level3", true}, {4, "Level4", true}};
  }
};

struct UnlockCase {
  const char* lastEnded;  // "" = no level finished
  // The id registered for lastEnded, or -1 when no level was finished or no button has that scene.
  int lastId;
  // The order in which first frames run; the outcome must be the same for both values.
  bool reverse;
};

// Found by the test framework through the argument's namespace, so it must stay beside the struct.
void PrintTo(const UnlockCase& c, std::ostream* os) {
  *os << "last ended \"" << c.lastEnded << "\" (id " << c.lastId << ")" << (c.reverse ? ", reverse order" : "");
}

class LevelButtonsUnlockTest : public LevelSelectTest, public ::testing::WithParamInterface<UnlockCase> {};

TEST_P(LevelButtonsUnlockTest, TheLevelAfterTheLastFinishedOneUnlocksWhateverOrderTheFirstFramesRunIn) {
  const UnlockCase& c = GetParam();
  // An empty name leaves the key unwritten, as on a first run, instead of storing an empty string.
  if (*c.lastEnded) prefs.SetString("ZuraviRozorov_Data_LastEndedScene", c.lastEnded);
  // Must precede the load, so that the order already applies to the objects created there.
  engine->SetReverseCreationOrder(c.reverse);
  LoadSelect(FourLockedLevels());
  Step();
  EXPECT_EQ(controller->GetLastScenaId(), c.lastId);
  for (SceneProperty* p : buttons) {
    SCOPED_TRACE(p->SceneName());
    // For "Level2" the last id is 2, so 1, 2 and 3 are open and 4 is locked. With -1 the limit is
    // 0 and all four stay locked; with 4 it is 5 and all are open.
    bool unlocked = p->Id() <= c.lastId + 1;
    EXPECT_EQ(p->IsLocked(), !unlocked);
    EXPECT_EQ(p->GetComponent<Button>()->Interactable(), unlocked);
    EXPECT_EQ(p->GetComponent<Image>()->RaycastTarget(), unlocked);
  }
  EXPECT_TRUE(Errors().empty());
}

INSTANTIATE_TEST_SUITE_P(
    LastFinishedLevel, LevelButtonsUnlockTest,
    ::testing::Values(UnlockCase{"", -1, false}, UnlockCase{"", -1, true}, UnlockCase{"Level1", 1, false},
                      UnlockCase{"Level1", 1, true}, UnlockCase{"Level2", 2, false}, UnlockCase{"Level2", 2, true},
                      UnlockCase{"Level3", 3, false}, UnlockCase{"Level3", 3, true},
                      UnlockCase{"Level4", 4, false}, UnlockCase{"Level4", 4, true},
                      UnlockCase{"Elsewhere", -1, false}, UnlockCase{"Elsewhere", -1, true}),
    [](const auto& info) {
      // Test names may not be empty, so the case without a finished level is called "None", giving
      // names such as "None_Reverse".
      return std::string(*info.param.lastEnded ? info.param.lastEnded : "None") +
             (info.param.reverse ? "_Reverse" : "_FileOrder");
    });

TEST_F(LevelSelectTest, AButtonConfiguredUnlockedStaysUnlockedAndIdZeroUnlocksWithNothingFinished) {
  // Level 3 being open does not count as having finished it, so level 4 stays locked.
  LoadSelect({{0, "Intro", true}, {3, "Level3", false}, {3 + 1, "Level4", true}});
  Step();
  EXPECT_FALSE(buttons[0]->IsLocked()) << "lastId -1 + 1 >= 0";
  EXPECT_FALSE(buttons[1]->IsLocked()) << "as configured";
  EXPECT_TRUE(buttons[2]->IsLocked());
}

TEST_F(LevelSelectTest, TappingAnUnlockedButtonStoresTheLevelAndLoadsItsScene) {
  engine->Scenes().SetBuildList({{"LevelSelect", ""}, {"Level1", ""}, {"Level2", ""}});
  std::vector<std::string> built;
  // The factory returns empty scenes and notes each name, so the test sees which loads were made
  // without needing scene files.
  engine->Scenes().SetSceneFactory([&](const SceneManager::BuildEntry& e, int index) -> Result<std::unique_ptr<Scene>> {
    built.push_back(e.name);
    return std::make_unique<Scene>(e.name, index);
  });
  LoadSelect({{1, "Level1", false}, {2, "Level2", true}});  // no level finished: the first is unlocked in the scene
  Step();

  Tap(buttons[1]);
  // One more frame, so that a load started late by the locked button would still be noticed.
  Step();
  EXPECT_TRUE(built.empty()) << "a locked button does not react";
  EXPECT_FALSE(prefs.HasKey("ZuraviRozorov_Data_CurrentLevel"));

  Tap(buttons[0]);
  EXPECT_EQ(built, std::vector<std::string>{"Level1"});
  EXPECT_EQ(engine->ActiveScene()->Name(), "Level1");
  // The choice is held in memory and written to the preferences, as number and as name.
  EXPECT_EQ(Data::CurrentLevel(), 1);
  EXPECT_EQ(prefs.GetInt("ZuraviRozorov_Data_CurrentLevel"), 1);
  EXPECT_EQ(prefs.GetString("ZuraviRozorov_Data_CurrentLevelName"), "Level1");
}

TEST_F(LevelSelectTest, ALockedButtonStartsNothingEvenWhenATapReachesIt) {
  engine->Scenes().SetBuildList({{"LevelSelect", ""}, {"Level2", ""}});
  LoadSelect({{2, "Level2", true}});
  Step();
  // A tap that reaches the locked button despite its image ignoring taps (a label child that takes hits).
  buttons[0]->OnPointerClick(PointerEventData{});
  Step();
  EXPECT_EQ(engine->ActiveScene()->Name(), "LevelSelect");
  // Zero is the value from before any level was chosen.
  EXPECT_EQ(Data::CurrentLevel(), 0);
}

TEST_F(LevelSelectTest, ADuplicateSceneNameIsReportedAndTheFirstRegistrationStays) {
  prefs.SetString("ZuraviRozorov_Data_LastEndedScene", "Level1");
  LoadSelect({{1, "Level1", true}, {5, "Level1", true}});
  Step();
  EXPECT_EQ(Errors(), std::vector<std::string>{"Scena Level1 5 is exist"});
  EXPECT_EQ(controller->Scenes().at("Level1"), 1);
  // The finished level is looked up by scene name, so had the second registration replaced the
  // first, this would be 5.
  EXPECT_EQ(controller->GetLastScenaId(), 1);
}

TEST_F(LevelSelectTest, AButtonWithoutASceneNameIsReportedWithItsObjectName) {
  // The error is expected straight after loading, before a frame has run.
  LoadSelect({{1, "", false}});
  EXPECT_EQ(Errors(), std::vector<std::string>{"ZuraviRozorov: Scene Name is empty Level1"});
  Tap(buttons[0]);
  EXPECT_EQ(engine->ActiveScene()->Name(), "LevelSelect") << "nothing to load";
}

// Both events are static, so a handler left behind by a disabled controller would go on answering
// buttons. Enabling it again must add exactly one handler to each.
TEST_F(LevelSelectTest, ADisabledControllerNoLongerListensToTheButtons) {
  LoadSelect({});
  controller->SetEnabled(false);
  EXPECT_EQ(SceneProperty::AddSceneInfo.Count(), 0u);
  EXPECT_EQ(SceneProperty::GetLastSceneId.Count(), 0u);
  controller->SetEnabled(true);
  EXPECT_EQ(SceneProperty::AddSceneInfo.Count(), 1u);
  EXPECT_EQ(SceneProperty::GetLastSceneId.Count(), 1u);
}

TEST_F(LevelSelectTest, DataIsLoadedWhenTheControllerIsCreated) {
  prefs.SetString("ZuraviRozorov_Data_LastEndedScene", "Level2");
  // No frame is stepped: the stored value has to be available as soon as the scene is active.
  LoadSelect({});
  EXPECT_EQ(Data::LastEndedLevel(), "Level2");
}

// ---------------------------------------------------------------- drag threshold

struct DragCase {
  const char* what;
  // A float, as the screen reports it; the fraction is dropped before the calculation.
  float dpi;
  int baseTH;
  // The density at which the threshold equals baseTH; a zero here gives a threshold of 0.
  int basePPI;
  int expected;
};

void PrintTo(const DragCase& c, std::ostream* os) {
  *os << c.what << ": dpi " << c.dpi << ", baseTH " << c.baseTH << ", basePPI " << c.basePPI;
}

constexpr float kInf = std::numeric_limits<float>::infinity();
constexpr int kIntMax = std::numeric_limits<int>::max();
constexpr int kIntMin = std::numeric_limits<int>::min();

class DragThresholdTest : public LevelSelectTest, public ::testing::WithParamInterface<DragCase> {};

// The threshold is baseTH times the whole-number dpi divided by basePPI, rounded down for positive
// values: 6 * 420 / 210 is 12, and 6 * 480 / 210 is 13.7 and becomes 13. A dpi below one, NaN or
// infinite gives baseTH itself. A finite dpi too large for an int counts as the largest int, and a
// result outside the int range stops at its limit. The expected values for huge densities are
// computed in 64 bits, because the product would overflow an int.
TEST_P(DragThresholdTest, ComesFromThePixelDensity) {
  const DragCase& c = GetParam();
  EXPECT_EQ(LevelsController::ComputeDragThreshold(c.dpi, c.baseTH, c.basePPI), c.expected);
}

INSTANTIATE_TEST_SUITE_P(
    Table, DragThresholdTest,
    ::testing::Values(DragCase{"dpi420", 420, 6, 210, 12}, DragCase{"dpi210", 210, 6, 210, 6},
                      DragCase{"dpi326_truncated", 326.9f, 6, 210, 9}, DragCase{"dpi480", 480, 6, 210, 13},
                      DragCase{"dpi0", 0, 6, 210, 6}, DragCase{"dpiBelowOne", 0.5f, 6, 210, 6},
                      DragCase{"dpiNegative", -300, 6, 210, 6}, DragCase{"dpiNaN", std::nanf(""), 6, 210, 6},
                      DragCase{"dpiInfinite", kInf, 6, 210, 6}, DragCase{"dpiMinusInfinite", -kInf, 6, 210, 6},
                      DragCase{"dpiHuge", 1e12f, 6, 210, static_cast<int>(int64_t{kIntMax} * 6 / 210)},
                      DragCase{"dpiLargestFloat", std::numeric_limits<float>::max(), 6, 210,
                               static_cast<int>(int64_t{kIntMax} * 6 / 210)},
                      DragCase{"basePPI0", 420, 6, 0, 0}, DragCase{"basePPI0dpi0", 0, 6, 0, 0},
                      DragCase{"baseTHHuge", 420, kIntMax, 1, kIntMax},
                      DragCase{"baseTHMostNegative", 420, kIntMin, 1, kIntMin},
                      DragCase{"customBase", 300, 10, 150, 20}),
    [](const auto& info) { return std::string(info.param.what); });

TEST_F(LevelSelectTest, TheFirstFrameSetsTheThresholdOfTheEventSystemOnTheControllersObject) {
  for (float dpi : {420.0f, 0.0f, std::nanf("")}) {
    SCOPED_TRACE(dpi);
    // Each density gets a fresh engine, so a threshold set in the previous round cannot satisfy
    // the checks.
    NewEngine();
    LoadSelect({}, dpi);
    EventSystem* events = controller->GetComponent<EventSystem>();
    EXPECT_EQ(events->DragThreshold(), EventSystem::DEFAULT_DRAG_THRESHOLD) << "not before the first frame";
    Step();
    // 420 doubles the base of 6, while zero and NaN fall back to it. The controller, its event
    // system and the UI service must all agree on the number.
    int expected = dpi == 420.0f ? 12 : 6;
    EXPECT_EQ(controller->dragTH, expected);
    EXPECT_EQ(events->DragThreshold(), expected);
    EXPECT_EQ(engine->Service<UiSystem>().DragThreshold(), expected);
  }
}

TEST_F(LevelSelectTest, WithoutAnEventSystemOnItsObjectTheControllerOnlyComputesTheThreshold) {
  engine->Service<ScreenInfo>().dpi = 420;
  LevelsController* alone = nullptr;
  // The object carries the controller alone, so there is no event system to hand the threshold to,
  // and the frame must still complete.
  Activate("LevelSelect", [&](SceneBuilder& b) { alone = SceneBuilder::Add<LevelsController>(b.Root("Select")); });
  Step();
  EXPECT_EQ(alone->dragTH, 12);
}

}  // namespace
}  // namespace zr::test
