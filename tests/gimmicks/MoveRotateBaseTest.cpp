/*
 * Runs a bare MoveRotateBase on a knob at position (1, 2, 0), turned 30 degrees about y, and
 * checks pose, state number and completion callbacks. A test sets the motion with InitData, starts
 * one step with Step1, then advances the world by enough frames for that step to finish.
 */
#include <gtest/gtest.h>

#include "GimmickWorld.h"
#include "gimmicks/MoveRotateBase.h"

namespace zr::test {
namespace {

class Stepper : public MoveRotateBase {
 public:
  // Steps still finish with both updates off, so the motion does not rely on this component's own
  // frame update.
  bool WantsUpdate() const override { return false; }
  bool WantsPostUpdate() const override { return false; }
};

class MoveRotateBaseTest : public GimmickTest {
 protected:
  SceneObject* object = nullptr;
  Stepper* stepper = nullptr;
  int completions = 0;
  void SetUp() override {
    Load(SceneOf({R"({ "name": "Knob", "id": "knob", "transform": { "position": [1, 2, 0], "rotation": [0, 30, 0] } })"}));
    object = Obj("knob");
    stepper = object->AddComponent<Stepper>();
  }
  void Step1(bool rotate) {
    auto done = [this] { ++completions; };
    if (rotate) stepper->Rotate(done);
    else stepper->Move(done);
  }
  Vec3 Pos() const { return object->GetTransform().LocalPosition(); }
};

TEST_F(MoveRotateBaseTest, MoveStepsThroughItsStatesAndReturnsClosedAfterTheLast) {
  // An offset of 3 over 3 states is 1 per step: from x = 1 it goes to 2, 3 and 4, the fourth step
  // returns to 1, and the fifth ends in state 1.
  stepper->InitData(nullptr, ActionRotateOrMoveEnum::Move, {3, 0, 0}, 0.1f, false, 3, 0);
  const float expectedX[] = {2, 3, 4, 1, 2};
  for (int i = 0; i < 5; ++i) {
    Step1(false);
    // Twice the step time, so one step has ended before the next begins.
    StepSeconds(0.2);
    EXPECT_NEAR(Pos().x, expectedX[i], 1e-4) << "step " << i + 1;
    EXPECT_EQ(completions, i + 1);
  }
  EXPECT_EQ(stepper->CurrentState(), 1);
}

TEST_F(MoveRotateBaseTest, OpenStartShowsTheOpenPoseAndTheNextStepCloses) {
  stepper->InitData(&object->GetTransform(), ActionRotateOrMoveEnum::Rotate, {0, 60, 0}, 0.1f, true, 1, 0);
  // The open pose is there before any frame runs: 30 + 60 = 90.
  EXPECT_NEAR(object->GetTransform().LocalEulerAngles().y, 90, 1e-3);
  EXPECT_EQ(stepper->CurrentState(), 1);
  Step1(true);
  StepSeconds(0.2);
  EXPECT_NEAR(object->GetTransform().LocalEulerAngles().y, 30, 1e-3);
  EXPECT_EQ(stepper->CurrentState(), 0);
}

TEST_F(MoveRotateBaseTest, RotationWaitsItsLateTimeBeforeCompleting) {
  stepper->InitData(nullptr, ActionRotateOrMoveEnum::Rotate, {0, 0, 90}, 0.2f, false, 1, 0.5f);
  Step1(true);
  // 0.3 s covers the 0.2 s turn but not the 0.5 s wait after it; the callback is due at about 0.7
  // s, inside the next 0.5 s.
  StepSeconds(0.3);
  EXPECT_NEAR(object->GetTransform().LocalEulerAngles().z, 90, 1e-3);
  EXPECT_EQ(completions, 0);
  StepSeconds(0.5);
  EXPECT_EQ(completions, 1);
}

TEST_F(MoveRotateBaseTest, RotationOfAnInactiveObjectDoesNothingWhileAMoveLandsAtOnce) {
  stepper->InitData(nullptr, ActionRotateOrMoveEnum::Rotate, {0, 0, 90}, 0.2f, false, 1, 0);
  object->SetActive(false);
  Step1(true);
  EXPECT_EQ(stepper->CurrentState(), 0);
  EXPECT_EQ(completions, 0);
  stepper->InitData(nullptr, ActionRotateOrMoveEnum::Move, {5, 0, 0}, 0.2f, false, 1, 0);
  Step1(false);
  // No frame has run since Step1, yet x is already 1 + 5 = 6 and the callback has fired.
  EXPECT_NEAR(Pos().x, 6, 1e-4);
  EXPECT_EQ(completions, 1);
  EXPECT_TRUE(world.log->Texts(LogLevel::Warning).empty());
}

TEST_F(MoveRotateBaseTest, NegativeTimeIsClampedAndUnknownModeChoosesNoMechanic) {
  stepper->InitData(nullptr, ActionRotateOrMoveEnum::Move, {1, 0, 0}, -3, false, 1, 0);
  EXPECT_EQ(stepper->StepTime(), 0);
  stepper->InitData(nullptr, static_cast<ActionRotateOrMoveEnum>(7), {1, 0, 0}, 1, false, 1, 0);
  EXPECT_FALSE(stepper->CallAction());
}

}  // namespace
}  // namespace zr::test
