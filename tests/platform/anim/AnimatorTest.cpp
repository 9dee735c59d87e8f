/*
 * Plays two small animation states on a box and its lid and checks the state name, the normalised
 * time and the resulting pose. The fixture builds the objects and the controller, then advances
 * the engine in frames of 0.25 s. The first frame after a plain Play only enters the state at time
 * 0, so n frames give (n - 1) * 0.25 s of playback.
 */
#include <gtest/gtest.h>

#include "platform/anim/Animator.h"
#include "support/AnimTestSupport.h"
#include "platform/runtime/Engine.h"
#include "platform/ui/Graphics.h"

namespace zr {
namespace {

// Slides the object 10 units along x and hides its child "Lid" at the end.
AnimState MakeSlide(const std::string& name, float length, bool loop) {
  return test::MakeState(name, length,
                         {test::LinearTrack(AnimProperty::Position, {0, 0, 0}, {10, 0, 0}, length),
                          test::LinearTrack(AnimProperty::Active, {1}, {0}, length, "Lid")},
                         loop);
}

struct AnimatorFixture : ::testing::Test {
  Engine engine;
  SceneObject* box = nullptr;
  SceneObject* lid = nullptr;
  Animator* animator = nullptr;

  void SetUp() override {
    RegisterAnimTypes();
    engine.Scenes().CreateEmptySceneNow("Test");
    box = engine.CreateObject("Box");
    lid = engine.CreateObject("Lid", box);
    auto controller = std::make_shared<AnimatorController>();
    // One frame is a quarter of Open and half of Spin. These fractions are exact in binary, which
    // keeps the expected times free of rounding.
    controller->states = {MakeSlide("Open", 1.0f, false), MakeSlide("Spin", 0.5f, true)};
    animator = box->AddComponent<Animator>();
    animator->SetController(Asset<AnimatorController>(controller));
  }
  void Frames(int n) {
    for (int i = 0; i < n; ++i) engine.Step(0.25);
  }
};

TEST_F(AnimatorFixture, PlaySwitchesStateAtTheNextEvaluationAndReachesTheEndPose) {
  animator->Play("Open");
  EXPECT_EQ(animator->CurrentStateName(), "");  // not yet evaluated
  Frames(1);
  EXPECT_TRUE(animator->IsCurrentState("Open"));
  EXPECT_FLOAT_EQ(animator->NormalizedTime(), 0.0f);
  // Two frames after the entering one make 0.5 s of a 1 s state, so x is halfway to 10.
  Frames(2);
  EXPECT_FLOAT_EQ(animator->NormalizedTime(), 0.5f);
  EXPECT_NEAR(box->GetTransform().LocalPosition().x, 5.0f, 1e-4);
  // Six frames of playback make 1.5 s, well past the end.
  Frames(4);
  // A non-looping state counts past 1 and holds its end pose.
  EXPECT_GE(animator->NormalizedTime(), 1.0f);
  EXPECT_NEAR(box->GetTransform().LocalPosition().x, 10.0f, 1e-4);
  EXPECT_FALSE(lid->ActiveSelf());
}

TEST_F(AnimatorFixture, PlayAtNormalisedTimeOneShowsTheEndPoseAtOnce) {
  animator->Play("Open", 0, 1.0f);
  // Checked before any frame runs: with a start time given, Play itself applies the pose.
  EXPECT_NEAR(box->GetTransform().LocalPosition().x, 10.0f, 1e-4);
  EXPECT_FALSE(lid->ActiveSelf());
  Frames(1);
  EXPECT_TRUE(animator->IsCurrentState("Open"));
  EXPECT_GE(animator->NormalizedTime(), 1.0f);
}

TEST_F(AnimatorFixture, LoopingStatesWrap) {
  animator->Play("Spin");
  Frames(1 + 3);  // 0.75 s into a 0.5 s loop
  // 0.75 / 0.5 = 1.5 loops, of which only the fraction is reported.
  EXPECT_NEAR(animator->NormalizedTime(), 0.5f, 1e-4);
}

TEST_F(AnimatorFixture, ManualSteppingMovesOnlyWhenStepped) {
  animator->SetAutoUpdate(false);
  animator->Play("Open");
  animator->Step(0);  // the switch
  // These frames would carry Open through its full second if the engine still drove the animator.
  Frames(4);
  EXPECT_FLOAT_EQ(animator->NormalizedTime(), 0.0f);
  animator->Step(0.5f);
  EXPECT_FLOAT_EQ(animator->NormalizedTime(), 0.5f);
}

TEST_F(AnimatorFixture, UnknownStateIsRefusedAndDestroyedAnimatorStopsEvaluating) {
  animator->Play("Missing");
  Frames(1);
  EXPECT_EQ(animator->CurrentStateName(), "");
  animator->Play("Open");
  Frames(1);
  // Open has been entered but is still at time 0. Had the animator lived on, the next four frames
  // would have moved the box to x = 10. From here on only the box may be read.
  engine.Destroy(animator);
  Frames(4);  // no evaluation of a destroyed animator (ASan would report a use after free)
  EXPECT_NEAR(box->GetTransform().LocalPosition().x, 0.0f, 1e-4);
}

}  // namespace
}  // namespace zr
