/*
 * Tests objects that change when tapped and remember it: knobs that turn in steps, buttons that
 * move out and back, a lid that scales, a lamp that swaps two children and a chain that switches
 * another object. The usual path is to load a scene from JSON text, tap, step past the movement
 * and check pose, state and callbacks. Persistence is tested by saving with DataSave and loading
 * the scene again through Restart, or by writing the level store's text before the scene loads.
 * The store holds entries of the form id:value separated by tabs, and the state and the step of a
 * knob are separate entries.
 */
#include <gtest/gtest.h>

#include "GimmickWorld.h"
#include "game_state/EscapeEditorUtility.h"
#include "gimmicks/StepObjects.h"
#include "gimmicks/UniqueId.h"

namespace zr::test {
namespace {

// A knob of three steps turning 90 degrees about z in all, saved under the UniqueId "knob" (stored as "1knob":
// the level is build index 1).
std::string Knob(const std::string& fields = R"("_itemState": "Close")") {
  // fields replaces the default text altogether, so a caller that passes its own has to give
  // _itemState as well.
  return R"({ "name": "Knob", "id": "knob", "components": [ { "type": "UniqueId", "uniqueId": "knob" },
    { "type": "ItemRotateAndMoveController", "ItemTransform": "#knob", "_stateNumber": 3, "Offset": [0, 0, 90],
      "Time": 0.2, )" + fields + " } ] }";
}

float Z(SceneObject* o) {
  float z = o->GetTransform().LocalEulerAngles().z;
  // An angle a hair below zero reads as almost 360. 359.995 becomes -0.005 here, so a comparison
  // with 0 works.
  return z > 359.5f ? z - 360 : z;
}

class StepObjectTest : public GimmickTest {
 protected:
  ItemRotateAndMoveController* KnobOf() { return Get<ItemRotateAndMoveController>("knob"); }
  void Tap(IData* data) {
    data->OnClick();
    // The knob needs 0.2 seconds for a step; 0.3 makes sure it has stopped, because a tap during
    // the movement is ignored.
    StepSeconds(0.3);
  }
};

TEST_F(StepObjectTest, ThreeStepsTurnAThirdEachAndTheFourthReturns) {
  Load(SceneOf({Knob()}));
  Step();
  ItemRotateAndMoveController* knob = KnobOf();
  std::vector<int> steps;
  std::vector<std::string> states;
  // The callback gets the id with its level prefix and the step being reached, where 0 is the
  // start.
  knob->ActionElement([&](const std::string& id, int step) {
    EXPECT_EQ(id, "1knob");
    steps.push_back(step);
  });
  knob->SubscribeOnStateChange({nullptr, "test"}, [&](StateEnum s, int) { states.push_back(StateEnumName(s)); }, Obj("knob")->weak_from_this());
  std::vector<float> angles;
  for (int i = 0; i < 4; ++i) {
    knob->OnClick();
    EXPECT_EQ(knob->State(), StateEnum::InProcess);
    // If this second click counted, the knob would advance by two and the lists below would be
    // longer or skip steps.
    knob->OnClick();  // ignored while moving
    StepSeconds(0.3);
    angles.push_back(Z(Obj("knob")));
  }
  EXPECT_EQ(steps, (std::vector<int>{1, 2, 3, 0}));
  // The state alternates with each step and does not say how far the knob has turned: steps 1 and
  // 3 are both Open, steps 2 and 0 both Close.
  EXPECT_EQ(states, (std::vector<std::string>{"Open", "Close", "Open", "Close"}));
  ASSERT_EQ(angles.size(), 4u);
  EXPECT_NEAR(angles[0], 30, 0.01);
  EXPECT_NEAR(angles[1], 60, 0.01);
  EXPECT_NEAR(angles[2], 90, 0.01);
  EXPECT_NEAR(angles[3], 0, 0.01);
}

struct RestoreRow {
  const char* name;
  const char* stored;  // the level store's text before the level starts ("" for none)
  const char* state;   // state after the restore
  float angle;         // the knob's angle
  int step;            // the step counter
  int errors;          // error lines written
  float nextAngle;     // the angle after one more tap
};

class StepRestoreTable : public StepObjectTest, public ::testing::WithParamInterface<RestoreRow> {};

TEST_P(StepRestoreTable, SavedStateAndStepComeBack) {
  const RestoreRow& row = GetParam();
  // Must come before Load, since the components read their saved state as the level starts. An
  // empty text writes no key at all, which stands for a first visit.
  if (*row.stored) world.prefs.SetString("0", row.stored);
  Load(SceneOf({Knob()}));
  Step();
  ItemRotateAndMoveController* knob = KnobOf();
  EXPECT_STREQ(StateEnumName(knob->State()), row.state);
  EXPECT_NEAR(Z(Obj("knob")), row.angle, 0.01);
  EXPECT_EQ(knob->CurrentState(), row.step);
  EXPECT_EQ(world.log->Texts(LogLevel::Error).size(), static_cast<size_t>(row.errors));
  // One more tap shows that the count goes on from the restored step and not just that the pose
  // looks right: 30 goes to 60, and full travel goes back to 0.
  Tap(knob);
  EXPECT_NEAR(Z(Obj("knob")), row.nextAngle, 0.01);
}

// The step entry decides the angle when it is usable: Close with step 2 is 60 degrees, though
// Close alone would be 0. With an unreadable step the state alone counts, so Open with x gives 90
// and one error. Step 7 is beyond the three steps and leaves the knob at its start, also with one
// error. InProcess is taken as Close without an error.
INSTANTIATE_TEST_SUITE_P(
    Saves, StepRestoreTable,
    ::testing::Values(RestoreRow{"None", "", "Close", 0, 0, 0, 30},
                      // Saves written before the step entry: Open is full travel, Close the start.
                      RestoreRow{"OlderOpen", "1knob:Open", "Open", 90, 3, 0, 0},
                      RestoreRow{"OlderClose", "1knob:Close", "Close", 0, 0, 0, 30},
                      RestoreRow{"PartWayOne", "1knob:Open\t1knob_step:1", "Open", 30, 1, 0, 60},
                      RestoreRow{"PartWayTwo", "1knob:Close\t1knob_step:2", "Close", 60, 2, 0, 90},
                      RestoreRow{"FullTravel", "1knob:Open\t1knob_step:3", "Open", 90, 3, 0, 0},
                      RestoreRow{"NotAState", "1knob:Opened", "Close", 0, 0, 1, 30},
                      RestoreRow{"StepOutOfRange", "1knob:Close\t1knob_step:7", "Close", 0, 0, 1, 30},
                      RestoreRow{"StepNotANumber", "1knob:Open\t1knob_step:x", "Open", 90, 3, 1, 0},
                      // Saved by an older build while moving: usable again.
                      RestoreRow{"InProcess", "1knob:InProcess", "Close", 0, 0, 0, 30}),
    [](const ::testing::TestParamInfo<RestoreRow>& info) { return info.param.name; });

TEST_F(StepObjectTest, PartWayKnobIsSavedAndComesBackAtItsStepAfterARestart) {
  const std::string scene = SceneOf({Knob()});
  Load(scene);
  Step();
  Tap(KnobOf());
  Tap(KnobOf());
  // A save during the third movement records where that movement ends.
  KnobOf()->OnClick();
  // Two frames are far less than the 0.2 seconds of a step, so the save falls within the movement.
  // It must hold the end of the movement, Open and 3, and neither InProcess nor the step just
  // left.
  Step(2);
  EscapeEditorUtility::DataSave(false);
  EXPECT_EQ(Stored("1knob"), "Open");
  EXPECT_EQ(Stored("1knob_step"), "3");
  StepSeconds(0.3);
  // The fourth step leads from 90 back to 0 and is saved half way, at 0.1 of 0.2 seconds.
  KnobOf()->OnClick();
  StepSeconds(0.1);
  EscapeEditorUtility::DataSave(false);
  Restart(scene);
  Step();
  // The fourth step was under way (back to the start) when the level was left.
  EXPECT_EQ(KnobOf()->State(), StateEnum::Close);
  EXPECT_NEAR(Z(Obj("knob")), 0, 0.01);
  Tap(KnobOf());
  Tap(KnobOf());
  // At step 2 the state is Close, the same as at the start, so the 60 degrees after the restart
  // can come from nowhere but the saved step.
  EscapeEditorUtility::DataSave(false);
  Restart(scene);
  Step();
  EXPECT_NEAR(Z(Obj("knob")), 60, 0.01);
  EXPECT_EQ(KnobOf()->CurrentState(), 2);
  Tap(KnobOf());
  EXPECT_NEAR(Z(Obj("knob")), 90, 0.01);
  EXPECT_EQ(KnobOf()->State(), StateEnum::Open);
}

TEST_F(StepObjectTest, OutAndBackEndsInTheStateItHadAndReportsProgressOnlyForSteps) {
  Load(SceneOf({SoundPlayerObjects(),
                R"({ "name": "Button", "id": "button", "transform": { "position": [0, 0, 0] }, "components": [
                     { "type": "UniqueId", "uniqueId": "button" },
                     { "type": "ItemRotateAndMoveController", "ItemTransform": "#button", "Mode": "Move",
                       "Offset": [0, 0, 0.1], "Time": 0.1, "_itemState": "Close", "_isReturnToOriginalPosition": true,
                       "_clickClip": "sounds/chime.ogg", "_progressId": 4 } ] })"}));
  ProgressRecorder* progress = InstallProgress();
  Step();
  auto* button = Get<ItemRotateAndMoveController>("button");
  std::vector<std::string> states;
  button->SubscribeOnStateChange({nullptr, "t"}, [&](StateEnum s, int n) {
    states.push_back(std::string(StateEnumName(s)) + "/" + std::to_string(n));
  }, Obj("button")->weak_from_this());
  // This number is passed on to state listeners as their second argument, hence the "Close/2"
  // below.
  button->SetNumberOfSwitch(2);
  button->OnClick();
  StepSeconds(0.1);
  EXPECT_GT(Obj("button")->GetTransform().LocalPosition().z, 0.05f) << "out first";
  StepSeconds(0.2);
  EXPECT_NEAR(Obj("button")->GetTransform().LocalPosition().z, 0, 1e-4);
  EXPECT_EQ(button->State(), StateEnum::Close);
  // A single report for the whole trip, made with the state the button ends in; the way out is not
  // reported as Open.
  EXPECT_EQ(states, std::vector<std::string>{"Close/2"});
  EXPECT_EQ(Played("chime"), 1u);
  EXPECT_TRUE(progress->unlocked.empty()) << "out-and-back reports no progress";
}

// Unlocked is neither end of a movement, yet the button must get it back after the trip. Left in
// InProcess, it would go on ignoring taps.
TEST_F(StepObjectTest, OutAndBackInAStateThatDoesNotMoveIsNotLeftInProcess) {
  Load(SceneOf({R"({ "name": "Button", "id": "button", "components": [ { "type": "UniqueId", "uniqueId": "button" },
                     { "type": "ItemRotateAndMoveController", "ItemTransform": "#button", "Mode": "Move",
                       "Offset": [0, 0, 0.1], "Time": 0.1, "_itemState": "Unlocked",
                       "_isReturnToOriginalPosition": true } ] })"}));
  Step();
  auto* button = Get<ItemRotateAndMoveController>("button");
  button->OnClick();
  StepSeconds(0.3);
  EXPECT_EQ(button->State(), StateEnum::Unlocked);
  EXPECT_NEAR(Obj("button")->GetTransform().LocalPosition().z, 0, 1e-4);
}

TEST_F(StepObjectTest, LockedKnobOnlyClicksUntilUnlocked) {
  Load(SceneOf({Knob(R"("_itemState": "Locked", "_clickClip": "sounds/chime.ogg", "_moveClip": "sounds/open.ogg")")}));
  Step();
  ItemRotateAndMoveController* knob = KnobOf();
  Tap(knob);
  EXPECT_EQ(knob->State(), StateEnum::Locked);
  EXPECT_NEAR(Z(Obj("knob")), 0, 0.01);
  EXPECT_EQ(Played("chime"), 1u);
  EXPECT_EQ(Played("open"), 0u);
  // Unlocking changes the state to Close without turning the knob; the first step of 30 degrees
  // comes with the next tap.
  knob->UnLock();
  EXPECT_EQ(knob->State(), StateEnum::Close);
  Tap(knob);
  EXPECT_NEAR(Z(Obj("knob")), 30, 0.01);
  EXPECT_EQ(Played("open"), 1u);
}

TEST_F(StepObjectTest, MissingTransformIsReported) {
  Load(SceneOf({R"({ "name": "Loose", "components": [ { "type": "UniqueId", "uniqueId": "loose" },
                     { "type": "ItemRotateAndMoveController", "_itemState": "Close" } ] })"}));
  Step();
  // The object's name at the end of the message tells which one in the scene lacks its
  // ItemTransform.
  EXPECT_TRUE(world.log->Contains(LogLevel::Error, "ZuraviRozorov: Item Transform can't be null Loose"));
}

// ---------------------------------------------------------------- scale, change, on/off

std::string Lid() {
  // The offset is added to the scale: 1 + 0.5 gives 1.5 in x and y, while z stays at 1.
  return R"({ "name": "Lid", "id": "lid", "transform": { "scale": [1, 1, 1] }, "components": [
    { "type": "UniqueId", "uniqueId": "lid" },
    { "type": "ScaleObjectController", "_scaleOffset": [0.5, 0.5, 0], "_time": 0.2 } ] })";
}

TEST_F(StepObjectTest, ScaleObjectTogglesItsScaleAndComesBackAtTheOtherOne) {
  const std::string scene = SceneOf({Lid()});
  Load(scene);
  Step();
  auto* lid = Get<ScaleObjectController>("lid");
  std::vector<int> reported;
  lid->ActionElement([&](const std::string&, int s) { reported.push_back(s); });
  lid->OnClick();
  StepSeconds(0.1);
  // Half of the 0.2 seconds has passed, so the next click falls within the scaling and must not
  // turn it round.
  EXPECT_TRUE(lid->IsScaling());
  lid->OnClick();  // ignored while scaling
  StepSeconds(0.2);
  EXPECT_NEAR(Obj("lid")->GetTransform().LocalScale().x, 1.5f, 1e-4);
  EXPECT_EQ(reported, std::vector<int>{1});
  EscapeEditorUtility::DataSave(false);
  // This is the complete store text, so the lid writes one entry, and its id has no level prefix,
  // unlike the knob's 1knob.
  EXPECT_EQ(SavedText(), "lid:Open");
  Restart(scene);
  Step();
  EXPECT_NEAR(Obj("lid")->GetTransform().LocalScale().x, 1.5f, 1e-4);
  // From the restored 1.5 a tap must lead back to 1.0. If the restored scale were taken as the
  // starting one, the offset would be applied on top of it.
  Get<ScaleObjectController>("lid")->OnClick();
  StepSeconds(0.3);
  EXPECT_NEAR(Obj("lid")->GetTransform().LocalScale().x, 1.0f, 1e-4);
  EscapeEditorUtility::DataSave(false);
  EXPECT_EQ(SavedText(), "lid:Close");
}

std::string Lamp(const std::string& fields = "") {
  // The id comes from the component's own _id and is stored as plain "lamp"; lampStand just names
  // the object in the scene. Both children are active in the text, and the component hides the
  // second one at the start.
  return R"({ "name": "Lamp", "id": "lampStand", "components": [
    { "type": "ChangeObjectController", "_id": "lamp", "_ItemFirst": "#unlit", "_ItemSecond": "#lit", "_progressId": 2)" +
         fields + R"( } ],
    "children": [ { "name": "Unlit", "id": "unlit" }, { "name": "Lit", "id": "lit" } ] })";
}

TEST_F(StepObjectTest, ChangeObjectTurnsIntoTheSecondAndStaysChangedAfterARestart) {
  const std::string scene = SceneOf({Lamp()});
  Load(scene);
  ProgressRecorder* progress = InstallProgress();
  Step();
  EXPECT_FALSE(Obj("lit")->ActiveSelf());
  auto* lamp = Get<ChangeObjectController>("lampStand");
  EXPECT_EQ(lamp->GetProgress(), 0);
  lamp->OnClick();
  // No frame is stepped after the tap: the swap, the state and the progress report happen at once.
  EXPECT_FALSE(Obj("unlit")->ActiveSelf());
  EXPECT_TRUE(Obj("lit")->ActiveSelf());
  EXPECT_EQ(lamp->State(), StateEnum::Open);
  EXPECT_EQ(lamp->GetProgress(), 2);
  EXPECT_EQ(progress->unlocked, std::vector<int>{2});
  EscapeEditorUtility::DataSave(false);
  Restart(scene);
  Step();
  EXPECT_FALSE(Obj("unlit")->ActiveSelf());
  EXPECT_TRUE(Obj("lit")->ActiveSelf());
  EXPECT_EQ(Get<ChangeObjectController>("lampStand")->State(), StateEnum::Open);
}

TEST_F(StepObjectTest, ChangeByItemIgnoresTapsAndChangesOnItemOrPuzzle) {
  Load(SceneOf({Lamp(R"(, "_changeBy": "Item")")}));
  Step();
  auto* lamp = Get<ChangeObjectController>("lampStand");
  lamp->OnClick();
  EXPECT_TRUE(Obj("unlit")->ActiveSelf());
  // Sends the event under the lamp's id, the way in that remains when taps are ignored.
  EventAction::SetEvent("lamp", EventAction::Callback{});
  EXPECT_FALSE(Obj("unlit")->ActiveSelf());
  EXPECT_FALSE(Obj("lit")->ActiveSelf()) << "only a tap-driven change shows the second object";
}

TEST_F(StepObjectTest, ManyChangesAlternateTheFirstObject) {
  Load(SceneOf({Lamp(R"(, "_isManyChanges": true)")}));
  Step();
  auto* lamp = Get<ChangeObjectController>("lampStand");
  std::vector<bool> first, second;
  for (int i = 0; i < 3; ++i) {
    lamp->OnClick();
    Step();
    first.push_back(Obj("unlit")->ActiveSelf());
    second.push_back(Obj("lit")->ActiveSelf());
  }
  // Odd taps show the second object and even taps bring back the first, so one of the two is
  // visible after each tap.
  EXPECT_EQ(first, (std::vector<bool>{false, true, false}));
  EXPECT_EQ(second, (std::vector<bool>{true, false, true}));
}

std::string Chain(const std::string& fields = "") {
  // Yields two scene objects joined by a comma, the chain and the bulb beside it, and so fits
  // where SceneOf expects one entry. The bulb starts inactive.
  return R"({ "name": "Chain", "id": "chain", "components": [ { "type": "UniqueId", "uniqueId": "chain" },
    { "type": "OnOffObjectController", "_onOffObject": "#bulb")" + fields + R"( } ] },
    { "name": "Bulb", "id": "bulb", "active": false })";
}

TEST_F(StepObjectTest, OnOffObjectStaysSwitchedThroughTwoRestarts) {
  const std::string scene = SceneOf({Chain()});
  Load(scene);
  Step();
  auto* chain = Get<OnOffObjectController>("chain");
  chain->OnClick();
  // If both calls acted, the bulb would go on and straight off again.
  chain->OnPointerClick(PointerEventData{});  // the same tap arriving twice acts once
  EXPECT_TRUE(Obj("bulb")->ActiveSelf());
  EXPECT_EQ(chain->State(), StateEnum::Open);
  // The second round saves without a tap in between. It passes only if the restored state counts
  // as the chain's own, so that saving does not fall back to Close.
  for (int run = 0; run < 2; ++run) {
    EscapeEditorUtility::DataSave(false);
    EXPECT_EQ(SavedText(), "1chain:Open");
    Restart(scene);
    Step();
    EXPECT_TRUE(Obj("bulb")->ActiveSelf()) << "run " << run;
    EXPECT_EQ(Get<OnOffObjectController>("chain")->State(), StateEnum::Open);
  }
  Step();
  Get<OnOffObjectController>("chain")->OnClick();
  EXPECT_FALSE(Obj("bulb")->ActiveSelf());
  EXPECT_EQ(Get<OnOffObjectController>("chain")->State(), StateEnum::Close);
}

TEST_F(StepObjectTest, OneTimeOnOffTakesOneTap) {
  Load(SceneOf({Chain(R"(, "_isOneTimeUsed": true)")}));
  Step();
  auto* chain = Get<OnOffObjectController>("chain");
  chain->OnClick();
  // A new frame begins here, so the second click is refused because the chain is used up and not
  // because it repeats the first tap.
  Step();
  chain->OnClick();
  EXPECT_TRUE(Obj("bulb")->ActiveSelf());
  EXPECT_EQ(chain->State(), StateEnum::Open);
}

struct BadTextRow {
  const char* name;
  // A plain function pointer, filled by lambdas without captures, because Knob, Lamp and Chain
  // have default arguments that a pointer to them would not carry.
  std::string (*scene)();
  const char* id;       // stored id
  const char* objectId;
};

class BadSavedText : public StepObjectTest, public ::testing::WithParamInterface<BadTextRow> {};

TEST_P(BadSavedText, CountsAsNoSaveWithOneErrorLine) {
  const BadTextRow& row = GetParam();
  // State names are matched with their case: "open" is not "Open" and cannot be read as a state.
  world.prefs.SetString("0", std::string(row.id) + ":open");
  Load(SceneOf({row.scene()}));
  Step(2);
  auto errors = world.log->Texts(LogLevel::Error);
  // Two frames have run, so a message repeated each frame would show here as a second line.
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_NE(errors[0].find("open"), std::string::npos) << errors[0];
  EXPECT_NE(errors[0].find(row.id), std::string::npos) << errors[0];
  EscapeEditorUtility::DataSave(false);
  EXPECT_EQ(Stored(row.id), "Close") << "the configured state, and the component still saves";
}

// The stored ids differ by component: the knob and the chain save with the level prefix 1, the lid
// and the lamp without it.
INSTANTIATE_TEST_SUITE_P(
    Components, BadSavedText,
    ::testing::Values(BadTextRow{"Step", [] { return Knob(); }, "1knob", "knob"},
                      BadTextRow{"Scale", [] { return Lid(); }, "lid", "lid"},
                      BadTextRow{"Change", [] { return Lamp(); }, "lamp", "lampStand"},
                      BadTextRow{"OnOff", [] { return Chain(); }, "1chain", "chain"}),
    [](const ::testing::TestParamInfo<BadTextRow>& info) { return info.param.name; });

}  // namespace
}  // namespace zr::test
