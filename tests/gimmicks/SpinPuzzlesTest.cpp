/*
 * Tests drums that are dragged or flicked and then settle on a cell, a panel that compares the
 * labels of three drums with a password, and a controller that checks the order of switch presses.
 * Scenes are put together as JSON text by small helper functions, and time passes through explicit
 * steps, so durations and frame rates are under the test's control. Drums are driven with
 * RotateObj and Release; once they rest on the right labels, the panel opens the door of its id.
 * Panel and door talk through EventAction, and an open panel sets the static
 * TapItemController::IsLock.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "GimmickWorld.h"
#include "gimmicks/SpinPuzzles.h"
#include "gimmicks/StepObjects.h"
#include "gimmicks/TapItemController.h"
#include "platform/ui/Widgets.h"

namespace zr::test {
namespace {

// A vertical drum of five cells of pitch 100 labelled 1 to 5, all placed at the drum's centre by the scene.
std::string Drum(const std::string& id) {
  // Two lists grow in step: the cell objects, and the "#id" references by which the Spin finds
  // them. Cell ids start with the drum's id, d1c0 to d1c4 for "d1", so several drums fit in one
  // scene without a clash.
  std::string cells, refs;
  for (int i = 0; i < 5; ++i) {
    std::string cell = id + "c" + std::to_string(i);
    cells += std::string(i ? "," : "") + R"({ "name": ")" + cell + R"(", "id": ")" + cell +
             R"(", "rect": { "size": [100, 100] }, "components": [ { "type": "SpinItem", "_value": ")" +
             std::to_string(i + 1) + R"(" } ] })";
    refs += std::string(i ? "," : "") + "\"#" + cell + "\"";
  }
  return R"({ "name": ")" + id + R"(", "id": ")" + id + R"(", "rect": { "size": [100, 300] },
    "components": [ { "type": "Spin", "Rects": [)" + refs + R"(] } ], "children": [)" + cells + "] }";
}

std::string CanvasWith(const std::string& children) {
  return R"({ "name": "Canvas", "id": "canvas", "rect": {}, "components": [ { "type": "Canvas" } ], "children": [)" +
         children + "] }";
}

class SpinTest : public GimmickTest {
 protected:
  // IsLock is static and outlives the scene. A test that ends with its panel still up would
  // otherwise hand the lock on to the next test.
  ~SpinTest() override { TapItemController::IsLock = false; }
  Spin* DrumOf(const std::string& id) { return Get<Spin>(id); }
  // Remainder of the centred cell's position to the nearest alignment.
  static float Misalignment(Spin* s) {
    // fmod keeps the sign and may land just short of a full cell, so both ends are measured: with
    // size 100, a position of 30 gives 30, and -99.9995 gives 0.0005 rather than 99.9995.
    float r = std::fmod(s->CellPosition(s->FindWinNumber()), s->Size());
    return std::min(std::fabs(r), s->Size() - std::fabs(r));
  }
  // Steps at `dt` until the drum is idle (at most `seconds`); returns the frames it took.
  int StepUntilIdle(Spin* s, double dt, double seconds = 10) {
    int frames = 0;
    // The limit keeps a drum that never rests from hanging the test: 10 seconds at 1/60 are 600
    // frames. Reaching it is not reported here, so callers check the phase or the position
    // afterwards.
    while (s->CurrentPhase() != Spin::Phase::Idle && frames < seconds / dt) {
      world.Step(1, dt);
      ++frames;
    }
    return frames;
  }
};

TEST_F(SpinTest, SetUpPlacesTheCellsAroundTheCentreCell) {
  Load(SceneOf({CanvasWith(Drum("drum"))}));
  Step();
  Spin* drum = DrumOf("drum");
  std::vector<float> positions;
  for (int i = 0; i < 5; ++i) positions.push_back(drum->CellPosition(i));
  // Cell i lies at (2 - i) * 100, which puts index 2, labelled 3, in the centre. Other tests count
  // on this start when they follow cell 2.
  EXPECT_EQ(positions, (std::vector<float>{200, 100, 0, -100, -200}));
  EXPECT_EQ(drum->GetValue(), "3");
}

TEST_F(SpinTest, EmptyDrumIsReported) {
  Load(SceneOf({CanvasWith(R"({ "name": "Bare", "rect": {}, "components": [ { "type": "Spin" } ] })")}));
  Step();
  EXPECT_TRUE(world.log->Contains(LogLevel::Error, "ZuraviRozorov: Rects is empty Bare"));
}

TEST_F(SpinTest, DraggedALongWayEitherWayTheStripNeverShowsAGap) {
  Load(SceneOf({CanvasWith(Drum("drum"))}));
  Step();
  Spin* drum = DrumOf("drum");
  // The drum is not reset between the deltas, so each run starts where the last one ended. 200
  // steps of 33 pixels make 6600, more than thirteen times round the 500 pixels of the strip.
  for (float delta : {7.0f, -7.0f, 33.0f, -49.0f}) {
    for (int k = 0; k < 200; ++k) {
      drum->RotateObj(delta);
      std::vector<float> p;
      for (int i = 0; i < 5; ++i) p.push_back(drum->CellPosition(i));
      // Cells that leave one end come back at the other, so index order stops matching the order
      // on screen; the gaps are measured between sorted positions.
      std::sort(p.begin(), p.end());
      for (int i = 1; i < 5; ++i) ASSERT_NEAR(p[i] - p[i - 1], 100, 0.01) << "delta " << delta << " step " << k;
      ASSERT_LE(p.front(), -50.0f) << "the centre is covered";
      ASSERT_GE(p.back(), 50.0f);
    }
  }
}

TEST_F(SpinTest, AFlickSpinsOnForTwoSecondsThenSettlesInItsDirection) {
  Load(SceneOf({CanvasWith(Drum("drum"))}));
  Step();
  Spin* drum = DrumOf("drum");
  int rested = 0;
  drum->AddListener([&] { ++rested; });
  float before = drum->CellPosition(2);
  drum->Release(15);
  EXPECT_EQ(drum->CurrentPhase(), Spin::Phase::SpinningOn);
  Step();
  EXPECT_NEAR(drum->CellPosition(2), before + 15, 0.01) << "15 pixels in the first frame";
  // The two seconds are bracketed: still spinning 1.9 seconds after the first frame, settling
  // after 0.15 more.
  world.Step(Frames(1.9), 1.0 / 60);
  EXPECT_EQ(drum->CurrentPhase(), Spin::Phase::SpinningOn);
  world.Step(Frames(0.15), 1.0 / 60);
  ASSERT_EQ(drum->CurrentPhase(), Spin::Phase::Settling);
  // The spin has carried other cells to the centre, so the cell to follow is looked up again when
  // settling begins. Its position must grow because the release speed was positive.
  int centred = drum->Index();
  float start = drum->CellPosition(centred);
  StepUntilIdle(drum, 1.0 / 60);
  EXPECT_GT(drum->CellPosition(centred), start) << "settles the way it was flicked";
  EXPECT_NEAR(Misalignment(drum), 0, 1e-3);
  EXPECT_EQ(rested, 1);
}

TEST_F(SpinTest, ASlowReleaseSettlesTowardsTheNearerAlignmentAt200PixelsASecond) {
  Load(SceneOf({CanvasWith(Drum("drum"))}));
  Step();
  Spin* drum = DrumOf("drum");
  int rested = 0;
  drum->AddListener([&] { ++rested; });
  // Cell 2 now stands at 30, nearer to 0 than to 100, so it goes back even though the release
  // speed of 8 points forward. That speed is too low to spin on, unlike the 15 of the flick.
  drum->RotateObj(30);
  drum->Release(8);
  EXPECT_EQ(drum->CurrentPhase(), Spin::Phase::Settling);
  // 6 frames at 1/60 are 0.1 seconds, or 20 pixels at 200 a second: from 30 down to 10.
  world.Step(6, 1.0 / 60);
  EXPECT_NEAR(drum->CellPosition(2), 10, 0.01);
  StepUntilIdle(drum, 1.0 / 60);
  EXPECT_NEAR(drum->CellPosition(2), 0, 1e-3);
  EXPECT_EQ(drum->GetValue(), "3");
  EXPECT_EQ(rested, 1);
}

struct RateRow {
  const char* name;
  double fps;
  float offset;   // moved before the release
  float release;  // speed of the release
};

class SpinFrameRate : public SpinTest, public ::testing::WithParamInterface<RateRow> {};

TEST_P(SpinFrameRate, SettlesOnACellAndCallsBackOnce) {
  const RateRow& row = GetParam();
  Load(SceneOf({CanvasWith(Drum("drum"))}));
  Step();
  Spin* drum = DrumOf("drum");
  int rested = 0;
  drum->AddListener([&] { ++rested; });
  drum->RotateObj(row.offset);
  drum->Release(row.release);
  StepUntilIdle(drum, 1.0 / row.fps);
  EXPECT_EQ(drum->CurrentPhase(), Spin::Phase::Idle);
  EXPECT_NEAR(Misalignment(drum), 0, 1e-3);
  // 30 further frames at rest give a repeated callback the time to show up.
  world.Step(30, 1.0 / row.fps);
  EXPECT_EQ(rested, 1);
}

// Low rates make the last settling step longer than the way left. At 20 frames a second a step is
// 10 pixels, so an offset of 37 leaves 7 for the fourth step, which must stop on the cell instead
// of passing it.
INSTANTIATE_TEST_SUITE_P(
    Rates, SpinFrameRate,
    ::testing::Values(RateRow{"Slow30", 30, 37, 3}, RateRow{"Slow20", 20, 37, 3}, RateRow{"SlowDown20", 20, -63, -1},
                      RateRow{"Flick30", 30, 0, 18}, RateRow{"Flick20", 20, 11, -25}, RateRow{"Flick7", 7, 0, 12},
                      RateRow{"Slow60", 60, 41, 0}),
    [](const ::testing::TestParamInfo<RateRow>& info) { return info.param.name; });

TEST_F(SpinTest, ANewDragInterruptsSettling) {
  Load(SceneOf({CanvasWith(Drum("drum"))}));
  Step();
  Spin* drum = DrumOf("drum");
  int rested = 0;
  drum->AddListener([&] { ++rested; });
  drum->RotateObj(40);
  drum->Release(0);
  Step();
  // The drag begins one frame into settling. Listeners must hear nothing, since the drum has not
  // come to rest.
  drum->OnBeginDrag(PointerEventData{});
  EXPECT_EQ(drum->CurrentPhase(), Spin::Phase::Dragged);
  float p = drum->CellPosition(2);
  Step(5);
  EXPECT_EQ(drum->CellPosition(2), p) << "held by the finger";
  EXPECT_EQ(rested, 0);
}

// ---------------------------------------------------------------- panel

std::string Panel(const std::string& extra = "") {
  // The controller has an object of its own and not a place under #drums, because #drums starts
  // inactive and is switched on and off by the panel. extra is pasted in after the last field, so
  // it must begin with a comma.
  return R"({ "name": "SpinPanel", "id": "spinPanel", "components": [ { "type": "SpinPanelController",
      "_openItemId": "safe", "_password": "123", "_spins": ["#d1", "#d2", "#d3"], "_parentGO": "#drums")" +
         extra + R"( } ] })";
}

class SpinPanelTest : public SpinTest {
 protected:
  // extra adds fields to the panel controller and more adds objects to the canvas beside the
  // drums; both begin with a comma when given.
  std::string Scene(const std::string& extra = "", const std::string& more = "") {
    return SceneOf({CanvasWith(R"({ "name": "Drums", "id": "drums", "active": false, "rect": {}, "children": [)" +
                               Drum("d1") + "," + Drum("d2") + "," + Drum("d3") + "]}" + more),
                    Panel(extra),
                    DoorObject("safe", R"("Id": "1safe", "Offset": [0, 90, 0], "Time": 0.2)")});
  }
  // Turns a drum so that the cell labelled `label` (1..5) is in the centre, and lets it come to rest.
  void Show(const std::string& drum, int label) {
    // Counts from the starting position with label 3 in the centre: label 1 sits at 200 and is
    // moved by (1 - 3) * 100 = -200. It therefore works once per drum. The drum is already aligned
    // when released, so one frame is enough to rest.
    Spin* s = DrumOf(drum);
    s->RotateObj(static_cast<float>(label - 3) * 100.0f);
    s->Release(0);
    Step();
  }
};

TEST_F(SpinPanelTest, TheRightLabelsOpenTheGuardedObjectTwoSecondsAfterTheLastDrumRests) {
  Load(Scene());
  Step();
  std::vector<std::string> opens;
  // Records the ids that are asked to open, so the test sees when the request comes and how often.
  EventAction::ActionOpen.Subscribe({nullptr, "t"}, [&](const std::string& id, const EventAction::Callback&) {
    opens.push_back(id);
  });
  EventAction::ShowPasswordPanel("safe");
  EXPECT_FALSE(Obj("drums")->ActiveSelf()) << "its id is scene-qualified";
  Door("safe")->OnClick();  // the locked door asks for the panel of its id
  EXPECT_TRUE(Obj("drums")->ActiveSelf());
  EXPECT_TRUE(TapItemController::IsLock);
  Step();
  Show("d1", 1);
  Show("d2", 2);
  EXPECT_TRUE(opens.empty());
  Show("d3", 3);
  world.Step(Frames(1.9), 1.0 / 60);
  EXPECT_TRUE(opens.empty());
  // The drum resting on its label once more asks for nothing more.
  DrumOf("d3")->Release(0);
  // 2.1 seconds have now passed since the last drum came to rest. Had the second release started
  // the wait anew, nothing would be open yet; had it started another wait, a second id would turn
  // up in the three seconds stepped below.
  world.Step(Frames(0.2), 1.0 / 60);
  EXPECT_EQ(opens, std::vector<std::string>{"1safe"});
  EXPECT_EQ(Get<SpinPanelController>("spinPanel")->State(), StateEnum::Open);
  EXPECT_EQ(Door("safe")->DoorState(), StateEnum::Open);
  EXPECT_FALSE(Obj("drums")->ActiveSelf()) << "the door closed the panel";
  EXPECT_FALSE(TapItemController::IsLock);
  world.Step(Frames(3), 1.0 / 60);
  EXPECT_EQ(opens.size(), 1u);
}

TEST_F(SpinPanelTest, AWrongAnswerOpensNothing) {
  Load(Scene());
  Step();
  Door("safe")->OnClick();
  Step();
  // The labels read 321: the right ones in the wrong order, so the place of each drum counts.
  Show("d1", 3);
  Show("d2", 2);
  Show("d3", 1);
  world.Step(Frames(3), 1.0 / 60);
  EXPECT_EQ(Door("safe")->DoorState(), StateEnum::Locked);
  EXPECT_TRUE(Obj("drums")->ActiveSelf());
}

TEST_F(SpinPanelTest, WithAnOkButtonOnlyThePressComparesAndCloseHidesThePanel) {
  Load(Scene(R"(, "_okButton": "#ok", "_closeButton": "#close")",
             R"(, { "name": "OK", "id": "ok", "rect": {}, "components": [ { "type": "Image" }, { "type": "Button" } ] },
                { "name": "Close", "id": "close", "rect": {}, "components": [ { "type": "Image" }, { "type": "Button" } ] })"));
  Step();
  Door("safe")->OnClick();
  Step();
  Show("d1", 1);
  Show("d2", 2);
  Show("d3", 3);
  // Longer than the two seconds after which a panel without an OK button would have opened the
  // door.
  world.Step(Frames(2.5), 1.0 / 60);
  EXPECT_EQ(Door("safe")->DoorState(), StateEnum::Locked);
  Get<Button>("ok")->Press();
  world.Step(Frames(2.5), 1.0 / 60);
  EXPECT_EQ(Door("safe")->DoorState(), StateEnum::Open);
  Door("safe")->OnClick();
  // The qualified id brings the panel back after the door has been opened, so that the close
  // button has something to hide and a lock to release.
  EventAction::ShowPasswordPanel("1safe");
  EXPECT_TRUE(Obj("drums")->ActiveSelf());
  Get<Button>("close")->Press();
  EXPECT_FALSE(Obj("drums")->ActiveSelf());
  EXPECT_FALSE(TapItemController::IsLock);
}

// ---------------------------------------------------------------- order switch

std::string Switch(int i) {
  // The switch returns to its place after a press and is Close again, which lets a row press the
  // same switch several times.
  std::string id = "switch" + std::to_string(i);
  return R"({ "name": ")" + id + R"(", "id": ")" + id + R"(", "components": [
    { "type": "UniqueId", "uniqueId": ")" + id + R"(" },
    { "type": "ItemRotateAndMoveController", "ItemTransform": "#)" + id + R"(", "Mode": "Move", "Offset": [0, 0, 0.1],
      "Time": 0.05, "_itemState": "Close", "_isReturnToOriginalPosition": true } ] })";
}

struct OrderRow {
  const char* name;
  // Switch numbers from 1 to 3 in the order pressed; 2 means #switch2, as in switchOrderAnswer.
  std::vector<int> presses;
  bool opens;
};

class OrderSwitchTable : public GimmickTest, public ::testing::WithParamInterface<OrderRow> {};

TEST_P(OrderSwitchTable, OnlyTheLastPressesCount) {
  const OrderRow& row = GetParam();
  Load(SceneOf({Switch(1), Switch(2), Switch(3),
                R"({ "name": "Order", "id": "order", "components": [ { "type": "OrderSwitchController",
                     "_openId": "hatch", "switchOrderAnswer": [2, 1, 3], "switches": ["#switch1", "#switch2", "#switch3"] } ] })",
                DoorObject("hatch", R"("Id": "hatch", "Offset": [0, 90, 0], "Time": 0.2)")}));
  Step();
  for (int press : row.presses) {
    Get<ItemRotateAndMoveController>("switch" + std::to_string(press))->OnClick();
    // Longer than the switch's short movement, since a press during it would be lost and the
    // sequence would differ from the row.
    StepSeconds(0.2);
  }
  EXPECT_EQ(Door("hatch")->DoorState(), row.opens ? StateEnum::Open : StateEnum::Locked);
  auto* order = Get<OrderSwitchController>("order");
  EXPECT_EQ(order->State(), row.opens ? StateEnum::Open : StateEnum::Close);
  // The list of presses is emptied after a success, so old presses cannot count towards the next
  // answer.
  if (row.opens) {
    EXPECT_TRUE(order->AnswerInput().empty()) << "a new sequence starts";
  }
}

// The last three presses are compared with 2, 1, 3. AfterAWrongStart presses 1, 2, 1, 3 and ends
// in 2, 1, 3, so it opens; DoubledMiddle presses 2, 1, 1, 3 and ends in 1, 1, 3, so it does not.
INSTANTIATE_TEST_SUITE_P(
    Presses, OrderSwitchTable,
    ::testing::Values(OrderRow{"Exact", {2, 1, 3}, true}, OrderRow{"AfterAWrongStart", {1, 2, 1, 3}, true},
                      OrderRow{"DoubledMiddle", {2, 1, 1, 3}, false}, OrderRow{"TooFew", {2, 1}, false},
                      OrderRow{"LongHistory", {3, 3, 1, 2, 2, 2, 1, 3}, true}),
    [](const ::testing::TestParamInfo<OrderRow>& info) { return info.param.name; });

}  // namespace
}  // namespace zr::test
