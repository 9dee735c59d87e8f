/*
 * Runs the same three checks on each tween in KINDS: it reaches its end value, falls silent when
 * its target is destroyed, and does not start on a target already destroyed. A row holds the calls
 * that start the tween and read the animated value back, so the test bodies need only two checks
 * tied to one kind. The fixture stops scaled time, so progress has to come from unscaled time.
 */
#include "platform/ui/UiTweens.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <ostream>
#include <string>

#include "support/UiTestWorld.h"

namespace zr::test {
namespace {

struct TweenKind {
  const char* name;
  // Prepares the target and starts the tween (0.5 s) with the completion.
  std::function<TweenHandle(TweenEngine&, SceneObject*, std::function<void()>)> start;
  std::function<float(const SceneObject*)> read;
  float startValue;  // the value right after the start call
  float endValue;
};
void PrintTo(const TweenKind& k, std::ostream* os) { *os << k.name; }

const TweenKind KINDS[] = {
    {"ImageAlpha",
     [](TweenEngine& t, SceneObject* o, std::function<void()> done) {
       // This tween is given its start value, 0.2, as an argument. The other two run from whatever
       // the transform holds, so they set it first.
       return TweenImageAlpha(t, o->GetComponent<Image>(), 0.2f, 1.0f, 0.5f, std::move(done), Ease::Linear);
     },
     [](const SceneObject* o) {
       // Reads the image even after it was destroyed (GetComponent skips gone components).
       for (auto& c : o->Components())
         if (auto* i = dynamic_cast<const Image*>(c.get())) return i->Alpha();
       // Lies outside the tween's range of 0.2 to 1, so a lookup that finds no image fails the
       // comparison with the start or end value.
       return -1.0f;
     },
     0.2f, 1.0f},
    {"AnchoredPositionX",
     [](TweenEngine& t, SceneObject* o, std::function<void()> done) {
       o->GetTransform().SetAnchoredPosition({-100, 40});
       return TweenAnchoredPositionX(t, o, 300, 0.5f, Ease::OutQuad, std::move(done));
     },
     [](const SceneObject* o) { return o->GetTransform().AnchoredPosition().x; }, -100, 300},
    {"UniformScale",
     [](TweenEngine& t, SceneObject* o, std::function<void()> done) {
       o->GetTransform().SetLocalScale({0, 0, 0});
       return TweenUniformScale(t, o, 1.5f, 0.5f, Ease::OutBack, std::move(done));
     },
     [](const SceneObject* o) { return o->GetTransform().LocalScale().x; }, 0, 1.5f},
};

class UiTween : public ::testing::TestWithParam<TweenKind> {
 protected:
  UiTestWorld w;
  // Uses w in its initializer, so it has to stay declared after it.
  SceneObject* target = w.MakeImage("Target", w.MakeCanvas()->Owner(), {0, 0, 100, 100})->Owner();
  int completions = 0;

  void SetUp() override { w.engine.MutableTime().speed = 0; }  // only unscaled time moves
  TweenHandle Start() { return GetParam().start(w.engine.Tweens(), target, [this] { ++completions; }); }
};

TEST_P(UiTween, ReachesItsEndValueInUnscaledTime) {
  const TweenKind& k = GetParam();
  TweenHandle h = Start();
  EXPECT_FLOAT_EQ(k.read(target), k.startValue);
  w.Step(15);
  float mid = k.read(target);
  // OutBack overshoots its end before settling, so the middle value is only required to differ
  // from both ends, not to lie between them.
  EXPECT_NE(mid, k.startValue);
  EXPECT_NE(mid, k.endValue);
  // 15 + 14 = 29 of the 30 steps that make up 0.5 s: the tween must still be running here and
  // finish on the next step.
  w.Step(14);
  EXPECT_EQ(completions, 0);
  EXPECT_TRUE(h.IsActive());
  w.Step(1);
  // Compared exactly: the last step has to land on the end value itself, not on a rounded result
  // of the easing.
  EXPECT_EQ(k.read(target), k.endValue);
  EXPECT_EQ(completions, 1);
  EXPECT_FALSE(h.IsActive());
  if (std::string(k.name) == "UniformScale") {
    EXPECT_EQ(target->GetTransform().LocalScale(), (Vec3{1.5f, 1.5f, 1.5f}));
  }
  if (std::string(k.name) == "AnchoredPositionX") {
    EXPECT_EQ(target->GetTransform().AnchoredPosition().y, 40) << "y is kept";
  }
  w.Step(30);
  EXPECT_EQ(completions, 1);
}

TEST_P(UiTween, StopsSilentlyWhenItsTargetIsDestroyed) {
  const TweenKind& k = GetParam();
  auto keep = target->shared_from_this();  // keeps the memory readable after the teardown
  TweenHandle h = Start();
  w.Step(10);
  w.engine.Destroy(target);
  float atDestroy = k.read(target);
  // 10 + 40 steps go well past the 30 the tween needed, so a late setter call or completion would
  // show.
  w.Step(40);
  EXPECT_EQ(k.read(target), atDestroy) << "no setter call after the target is gone";
  EXPECT_EQ(completions, 0);
  EXPECT_FALSE(h.IsActive());
  EXPECT_EQ(w.engine.Tweens().ActiveCount(), 0u);
}

TEST_P(UiTween, TargetAlreadyGoneGivesAnInactiveHandle) {
  auto keep = target->shared_from_this();
  w.engine.Destroy(target);
  TweenHandle h = Start();
  EXPECT_FALSE(h.IsActive());
  w.Step(40);
  EXPECT_EQ(completions, 0);
}

INSTANTIATE_TEST_SUITE_P(Kinds, UiTween, ::testing::ValuesIn(KINDS),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace zr::test
