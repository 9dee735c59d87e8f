// AnimEndEvent and AnimatorFPSController over the engine's animator.
#include "support/AnimTestSupport.h"
#include <gtest/gtest.h>

#include "UtilityWorld.h"
#include "utility/AnimationComponents.h"

namespace zr::test {
namespace {

class AnimationComponentsTest : public UtilityTest {
 protected:
  AnimationComponentsTest() {
    RegisterAnimTypes();
    controller = std::make_shared<AnimatorController>();
    for (const char* name : {"Open", "Idle"})
      controller->states.push_back(
          MakeState(name, 0.5f, {LinearTrack(AnimProperty::Scale, {1, 1, 1}, {2, 2, 2}, 0.5f)}));
  }
  Animator* MakeAnimator(SceneObject* o) {
    return Attach<Animator>(o, [&](Animator& a) { a.SetController(Asset<AnimatorController>(controller)); });
  }
  std::shared_ptr<AnimatorController> controller;
};

TEST_F(AnimationComponentsTest, AnimEndFiresOnceWhenTheSelectedStateEndsAndReplayRearmsIt) {
  SceneObject* o = Make("Door");
  Animator* animator = MakeAnimator(o);
  EventCounter ends;
  auto* end = Attach<AnimEndEvent>(o, [&](AnimEndEvent& e) { ends.Watch(e.OnAnimEndEvent()); });
  animator->PlayFromStart("Open");
  end->Replay("Open");
  // The animator reaches the end in its step of frame 30; the event sees it in the next frame's update.
  Step(Frames(0.5));
  EXPECT_EQ(ends.count, 0);
  Step();
  EXPECT_EQ(ends.count, 1);
  EXPECT_TRUE(end->HasFired());
  Step(60);
  EXPECT_EQ(ends.count, 1);  // the state stays at its end: still once

  end->Replay("Open");  // from the start: the finished state it replaces does not count
  EXPECT_FALSE(end->HasFired());
  Step();
  EXPECT_EQ(ends.count, 1);
  Step(Frames(0.5));
  EXPECT_EQ(ends.count, 2);
}

TEST_F(AnimationComponentsTest, AnimEndIgnoresOtherStatesAndInactiveObjects) {
  auto errors = LoadSceneText(R"({ "objects": [ { "name": "Door", "components": [
      { "type": "AnimEndEvent", "_selectedAnimStateName": "Open" } ] } ] })");
  ASSERT_TRUE(errors.empty()) << errors.front();
  SceneObject* o = engine.Find("Door");
  auto* end = o->GetComponent<AnimEndEvent>();
  EventCounter ends;
  ends.Watch(end->OnAnimEndEvent());
  Step(5);  // no animator: nothing
  Animator* animator = MakeAnimator(o);
  animator->PlayFromStart("Idle");
  Step(60);
  EXPECT_EQ(ends.count, 0);
  animator->PlayFromStart("Open");
  Step(60);
  EXPECT_EQ(ends.count, 1);
}

TEST_F(AnimationComponentsTest, FpsControllerStepsTheAnimatorAtItsOwnRate) {
  SceneObject* o = Make("Sprite");
  Animator* animator = MakeAnimator(o);
  Attach<AnimatorFPSController>(o, [](AnimatorFPSController&) {});
  EXPECT_FALSE(animator->AutoUpdate());
  animator->PlayFromStart("Open");
  Step(2);  // the default 30 per second: one step every second frame (the first applies the switch)
  EXPECT_TRUE(animator->IsCurrentState("Open"));
  EXPECT_FLOAT_EQ(animator->NormalizedTime(), 0.0f);
  Step(1);
  EXPECT_FLOAT_EQ(animator->NormalizedTime(), 0.0f);
  Step(1);
  EXPECT_NEAR(animator->NormalizedTime(), (2.0f / 60.0f) / 0.5f, 1e-5f);
  Step(1);
  EXPECT_NEAR(animator->NormalizedTime(), (2.0f / 60.0f) / 0.5f, 1e-5f);
}

}  // namespace
}  // namespace zr::test
