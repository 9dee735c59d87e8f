/*
 * Drives a TweenEngine by hand through Step(scaled, unscaled) and checks what its delayed calls
 * and value tweens do, so no test depends on real time. Tweens are created through the engine, and
 * the returned TweenHandle is used to query, kill or complete them. Captured locals record each
 * callback, and the log capture shows which problems were reported. The parameterised suites keep
 * their inputs and expected results in tables, while the single tests cover handle lifetime, slot
 * reuse, callbacks that change or destroy the engine, and callbacks that throw.
 */
#include "platform/tween/TweenEngine.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <optional>
#include <ostream>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/core/Log.h"

namespace zr {
namespace {

// Members are built in declaration order and destroyed in reverse, so the log capture exists
// before the engine and outlives it. Swapping the two would leave the engine's construction and
// destruction outside the capture.
class TweenEngineTest : public ::testing::Test {
 protected:
  // Advances both clocks by the same pair of deltas n times; a count of zero or less makes no Step
  // at all, which the cases that act before the first step rely on.
  void StepTimes(int n, float scaled, float unscaled) {
    for (int i = 0; i < n; ++i) engine.Step(scaled, unscaled);
  }

  ScopedLogCapture log;
  TweenEngine engine;
};

// ---- Timing of delayed calls

struct CallTiming {
  const char* name;
  std::optional<TimeMode> mode;  // nothing: default options
  float seconds;
  float scaledDelta;
  float unscaledDelta;
  int expectedStep;  // 1-based Step in which the call fires; 0: never within maxSteps
  int maxSteps;
};

// GoogleTest finds this overload by argument-dependent lookup and prints the case name on a
// failure instead of a dump of the struct's bytes. It must stay in the same namespace as the
// struct.
void PrintTo(const CallTiming& c, std::ostream* os) { *os << c.name; }

class DelayedCallTiming : public TweenEngineTest, public ::testing::WithParamInterface<CallTiming> {};

TEST_P(DelayedCallTiming, FiresOnceInTheExpectedStep) {
  const CallTiming& c = GetParam();
  int fired = 0;
  int firedAt = 0;
  // Declared outside the loop because the callback captures it by reference. It is still 0 while
  // the call is being created, so a call fired too early would also record the impossible step 0.
  int step = 0;
  DelayedCallOptions options;
  // With an empty mode the options stay untouched, so those cases test the engine's own default
  // clock and not one chosen here.
  if (c.mode) options.time = *c.mode;
  const TweenHandle handle = engine.DelayedCall(
      c.seconds,
      [&] {
        ++fired;
        firedAt = step;
      },
      options);
  EXPECT_EQ(fired, 0) << "never inside the creating call";
  // Steps go on past the expected one, up to maxSteps, so a call that fires a second time is
  // caught by the count below.
  for (step = 1; step <= c.maxSteps; ++step) {
    // With expectedStep 4 the handle must read active before steps 1 to 4 and inactive before step
    // 5 and later. With 0 it must stay active throughout.
    EXPECT_EQ(handle.IsActive(), c.expectedStep == 0 || step <= c.expectedStep) << "before step " << step;
    engine.Step(c.scaledDelta, c.unscaledDelta);
  }
  if (c.expectedStep == 0) {
    EXPECT_EQ(fired, 0);
    EXPECT_TRUE(handle.IsActive());
    EXPECT_EQ(engine.ActiveCount(), 1u);
  } else {
    EXPECT_EQ(fired, 1);
    EXPECT_EQ(firedAt, c.expectedStep);
    EXPECT_FALSE(handle.IsActive());
    EXPECT_EQ(engine.ActiveCount(), 0u);
  }
}

// Taking any finite delta from infinity leaves infinity, so a call with this delay stays pending
// however long the steps are.
const float INF = std::numeric_limits<float>::infinity();
const float NaN = std::numeric_limits<float>::quiet_NaN();

// The rows pin the rounding at the due time. Three steps of 0.33 make 0.99, which is not yet 1, so
// the call waits for the fourth. The float 0.7f lies slightly below 0.7, so ten of them come to
// about 6.9999999, yet this must count as 7 in step 10. A due check therefore needs a tolerance
// wide enough for the second case but far smaller than 0.01.
INSTANTIATE_TEST_SUITE_P(
    Tween, DelayedCallTiming,
    ::testing::Values(
        CallTiming{"DefaultIsUnscaledWhileScaledTimeStands", std::nullopt, 1.0f, 0.0f, 0.25f, 4, 10},
        CallTiming{"UnscaledIgnoresScaledTime", TimeMode::Unscaled, 1.0f, 5.0f, 0.25f, 4, 10},
        CallTiming{"ScaledNeverFiresWhileScaledTimeStands", TimeMode::Scaled, 1.0f, 0.0f, 0.25f, 0, 20},
        CallTiming{"ScaledFollowsScaledTime", TimeMode::Scaled, 1.0f, 0.5f, 0.1f, 2, 10},
        CallTiming{"TwoSecondsAtSixtyFramesIsStep120", std::nullopt, 2.0f, 1.0f / 60.0f, 1.0f / 60.0f, 120, 130},
        CallTiming{"FloatDeltasSummingAHairShortStillCount", std::nullopt, 7.0f, 0.7f, 0.7f, 10, 12},
        CallTiming{"JustShortOfTheTimeWaitsOneMoreStep", std::nullopt, 1.0f, 0.33f, 0.33f, 4, 6},
        CallTiming{"LongStepFiresAtOnce", std::nullopt, 0.5f, 3.0f, 3.0f, 1, 3},
        CallTiming{"ZeroFiresInTheNextStepEvenWithoutTime", std::nullopt, 0.0f, 0.0f, 0.0f, 1, 3},
        CallTiming{"NegativeCountsAsZero", std::nullopt, -2.0f, 0.0f, 0.0f, 1, 3},
        CallTiming{"NegativeDeltasCountAsZero", std::nullopt, 1.0f, -1.0f, -1.0f, 0, 5},
        CallTiming{"NaNDeltasCountAsZero", std::nullopt, 1.0f, NaN, NaN, 0, 5},
        CallTiming{"InfinityNeverFires", std::nullopt, INF, 1000.0f, 1000.0f, 0, 5}),
    [](const ::testing::TestParamInfo<CallTiming>& info) { return std::string(info.param.name); });

// Ordered comparisons with NaN are false, so such a delay could not be counted down in the usual
// way. It is replaced by 0 at creation, which is why the warning is expected before the first Step
// and why a step of no length then fires the call.
TEST_F(TweenEngineTest, NaNDelayIsReportedAndFiresInTheNextStep) {
  int fired = 0;
  engine.DelayedCall(NaN, [&] { ++fired; });
  EXPECT_TRUE(log->Contains(LogLevel::Warning, "TweenEngine: delayed call time is NaN; using 0"));
  engine.Step(0.0f, 0.0f);
  EXPECT_EQ(fired, 1);
}

// A Step must not pick up calls created while it runs. Otherwise a callback that schedules itself
// again with zero delay would keep one Step busy forever.
TEST_F(TweenEngineTest, ZeroDelayCallCreatedInsideAStepFiresInTheNextStep) {
  std::vector<std::string> events;
  engine.DelayedCall(0.0f, [&] {
    events.push_back("outer");
    engine.DelayedCall(0.0f, [&] { events.push_back("inner"); });
  });
  engine.Step(0.0f, 0.0f);
  EXPECT_EQ(events, std::vector<std::string>({"outer"}));
  // The inner call already exists and counts as active here, although it has not run.
  EXPECT_EQ(engine.ActiveCount(), 1u);
  engine.Step(0.0f, 0.0f);
  EXPECT_EQ(events, std::vector<std::string>({"outer", "inner"}));
  EXPECT_EQ(engine.ActiveCount(), 0u);
}

// Creation order, not slot position, decides who runs first. Callers that queue several calls for
// the same step depend on it.
TEST_F(TweenEngineTest, CallbacksRunInCreationOrderAlsoAfterSlotsAreReused) {
  std::vector<int> order;
  const TweenHandle first = engine.DelayedCall(0.0f, [&] { order.push_back(0); });
  engine.DelayedCall(0.0f, [&] { order.push_back(1); });
  first.Kill();  // frees the first slot, which the next call reuses
  // Call 2 sits in the slot that call 0 gave up, ahead of call 1. A walk over the slots would give
  // 2, 1, 3, so the expected 1, 2, 3 can only come from tracking the order of creation.
  engine.DelayedCall(0.0f, [&] { order.push_back(2); });
  engine.DelayedCall(0.0f, [&] { order.push_back(3); });
  engine.Step(0.0f, 0.0f);
  EXPECT_EQ(order, std::vector<int>({1, 2, 3}));
}

// ---- Value tweens

TEST_F(TweenEngineTest, FromToAppliesFromAtOnceAndEndsExactlyAtTo) {
  // Starts at a value outside the tween's range, so the check after creation can only pass if the
  // setter really ran.
  float value = -5.0f;
  int completions = 0;
  std::vector<float> seen;
  engine.FromTo([&](float v) { value = v; seen.push_back(v); }, 0.1f, 0.3f, 0.3f, Ease::Linear,
                {.onComplete = [&] { ++completions; }});
  EXPECT_EQ(value, 0.1f) << "from is applied inside the creating call";
  for (int i = 0; i < 2; ++i) {
    engine.Step(0.1f, 0.1f);
    EXPECT_EQ(completions, 0) << "completion only at the end";
  }
  // Two steps of 0.1 s out of 0.3 s give a progress of 2/3, so the value is 0.1 + 0.2 * 2/3, about
  // 0.2333.
  EXPECT_NEAR(value, 0.1f + 0.2f * (2.0f / 3.0f), 1e-5f);
  engine.Step(0.1f, 0.1f);
  // The comparison is exact on purpose. Computing from + (to - from) * 1 in floats may miss `to`
  // by a rounding error, so the final setter call has to receive `to` itself.
  EXPECT_EQ(value, 0.3f) << "the last step sets exactly `to`";
  EXPECT_EQ(completions, 1);
  // Further steps after the end must call neither the setter nor the completion again; the two
  // checks below would see either.
  StepTimes(3, 0.1f, 0.1f);
  EXPECT_EQ(completions, 1);
  EXPECT_EQ(seen.size(), 4u) << "from at creation, then one setter call per step until the end";
}

struct ValueCase {
  const char* name;
  Ease ease;
  float delay;
  // Must be as long as `expected`, since the test indexes both with the same counter.
  std::vector<float> deltas;    // unscaled deltas (scaled is 0)
  std::vector<float> expected;  // value after each step (from 0 to 100 over 1 s)
};

void PrintTo(const ValueCase& c, std::ostream* os) { *os << c.name; }

class ValueTweenProgress : public TweenEngineTest, public ::testing::WithParamInterface<ValueCase> {};

TEST_P(ValueTweenProgress, FollowsTheEasedCurve) {
  const ValueCase& c = GetParam();
  float value = 0.0f;
  int completions = 0;
  engine.FromTo([&](float v) { value = v; }, 0.0f, 100.0f, 1.0f, c.ease,
                {.delay = c.delay, .onComplete = [&] { ++completions; }});
  for (std::size_t i = 0; i < c.deltas.size(); ++i) {
    engine.Step(0.0f, c.deltas[i]);
    EXPECT_NEAR(value, c.expected[i], 1e-3f) << "after step " << i + 1;
    // Completion is required after the last delta and forbidden before it, so the deltas of a new
    // case must reach the end in exactly their last step.
    EXPECT_EQ(completions, i + 1 == c.deltas.size() ? 1 : 0) << "after step " << i + 1;
  }
}

// Halfway, InQuad gives 0.5 * 0.5 = 0.25 and OutQuad 1 - 0.25 = 0.75. In the delay case the first
// step uses 0.25 s of the 0.5 s delay; the second uses up the other 0.25 s and passes its
// remaining 0.25 s on to the tween, hence 25. OutBack swings past its target on the way, so a
// value above 100 is right in the middle, but the 7 s step must still land on 100.
INSTANTIATE_TEST_SUITE_P(
    Tween, ValueTweenProgress,
    ::testing::Values(ValueCase{"Linear", Ease::Linear, 0.0f, {0.25f, 0.25f, 0.25f, 0.25f}, {25, 50, 75, 100}},
                      ValueCase{"InQuad", Ease::InQuad, 0.0f, {0.5f, 0.5f}, {25, 100}},
                      ValueCase{"DefaultIsOutQuad", DEFAULT_EASE, 0.0f, {0.5f, 0.5f}, {75, 100}},
                      ValueCase{"DelayHoldsThenCarriesOver", Ease::Linear, 0.5f, {0.25f, 0.5f, 0.5f, 0.25f},
                                {0, 25, 75, 100}},
                      ValueCase{"OvershootingStepEndsAtTo", Ease::OutBack, 0.0f, {0.5f, 7.0f}, {108.76975f, 100}}),
    [](const ::testing::TestParamInfo<ValueCase>& info) { return std::string(info.param.name); });

// Each step moves only one clock. A tween bound to the wrong one would advance in the step where
// it should stand still.
TEST_F(TweenEngineTest, ValueTweensDefaultToUnscaledTimeAndScaledOnesFollowTheScaledClock) {
  float unscaledValue = 0.0f;
  float scaledValue = 0.0f;
  engine.FromTo([&](float v) { unscaledValue = v; }, 0.0f, 1.0f, 1.0f, Ease::Linear);
  engine.FromTo([&](float v) { scaledValue = v; }, 0.0f, 1.0f, 1.0f, Ease::Linear, {.time = TimeMode::Scaled});
  engine.Step(0.0f, 0.5f);
  EXPECT_FLOAT_EQ(unscaledValue, 0.5f);
  EXPECT_FLOAT_EQ(scaledValue, 0.0f);
  engine.Step(0.25f, 0.0f);
  EXPECT_FLOAT_EQ(unscaledValue, 0.5f);
  EXPECT_FLOAT_EQ(scaledValue, 0.25f);
}

// The getter is called once, at the moment the delay runs out, and that value is kept for the rest
// of the tween.
TEST_F(TweenEngineTest, ToReadsTheStartValueWhenTheTweenStarts) {
  float value = 10.0f;
  int reads = 0;
  engine.To([&] { ++reads; return value; }, [&](float v) { value = v; }, 20.0f, 1.0f, Ease::Linear,
            {.delay = 0.5f});
  value = 0.0f;  // set after creation, before the start: the tween starts from here
  engine.Step(0.0f, 0.25f);
  EXPECT_EQ(reads, 0) << "still in its delay";
  value = 4.0f;
  engine.Step(0.0f, 0.5f);  // 0.25 s of delay left, then 0.25 s of progress
  EXPECT_EQ(reads, 1);
  // The start is the 4 set just before this step. A read at creation would have given 10 + 10 *
  // 0.25 = 12.5, and one taken in the first step 0 + 20 * 0.25 = 5, so the result of 8 tells the
  // three apart.
  EXPECT_FLOAT_EQ(value, 4.0f + 16.0f * 0.25f);
  engine.Step(0.0f, 0.75f);
  EXPECT_EQ(reads, 1);
  EXPECT_FLOAT_EQ(value, 20.0f);
}

// Progress cannot be elapsed time divided by duration here, since 0 / 0 is NaN. A tween of no
// length has to go straight to its end value, whatever the ease.
TEST_F(TweenEngineTest, ZeroDurationTweenSetsTheEndInTheNextStep) {
  float value = 0.0f;
  int completions = 0;
  engine.To([&] { return value; }, [&](float v) { value = v; }, 3.0f, 0.0f, Ease::InOutElastic,
            {.onComplete = [&] { ++completions; }});
  // Unlike FromTo, To leaves the target alone in the creating call; its first write comes in a
  // Step.
  EXPECT_EQ(value, 0.0f);
  engine.Step(0.0f, 0.0f);
  EXPECT_EQ(value, 3.0f);
  EXPECT_EQ(completions, 1);
}

TEST_F(TweenEngineTest, VectorTweensEaseEveryComponent) {
  TweenVec<4> colour{1.0f, 1.0f, 1.0f, 0.0f};
  const TweenHandle fade = engine.FromToVector([&](const TweenVec<4>& c) { colour = c; },
                                               TweenVec<4>{0.0f, 0.2f, 0.4f, 1.0f}, TweenVec<4>{1.0f, 0.2f, 0.0f, 0.0f},
                                               2.0f, Ease::Linear);
  EXPECT_EQ(colour, (TweenVec<4>{0.0f, 0.2f, 0.4f, 1.0f}));
  // A quarter of the 2 s has passed. Component 2 runs down from 0.4 to 0 and stands at 0.3, and
  // component 1 has equal ends and must not drift.
  engine.Step(0.0f, 0.5f);
  EXPECT_FLOAT_EQ(colour[0], 0.25f);
  EXPECT_FLOAT_EQ(colour[1], 0.2f);
  EXPECT_FLOAT_EQ(colour[2], 0.3f);
  EXPECT_FLOAT_EQ(colour[3], 0.75f);

  // Added while the fade is still running, so two tweens of different vector sizes advance in the
  // same engine.
  TweenVec<2> position{10.0f, -10.0f};
  engine.ToVector([&] { return position; }, [&](const TweenVec<2>& p) { position = p; }, TweenVec<2>{20.0f, 10.0f},
                  1.0f, Ease::InQuad);
  engine.Step(0.0f, 0.5f);
  // InQuad at half time gives 0.25, so x is 10 + 10 * 0.25 and y is -10 + 20 * 0.25.
  EXPECT_FLOAT_EQ(position[0], 12.5f);
  EXPECT_FLOAT_EQ(position[1], -5.0f);
  // The fade has run 1 s of its 2 s. Completing it sets every component to its end value at once,
  // without waiting for a Step.
  fade.Complete();
  EXPECT_EQ(colour, (TweenVec<4>{1.0f, 0.2f, 0.0f, 0.0f}));
  engine.Step(0.0f, 0.5f);
  EXPECT_EQ(position, (TweenVec<2>{20.0f, 10.0f}));

  TweenVec<3> scale{0.0f, 0.0f, 0.0f};
  // The size is spelled out because a braced list gives template deduction nothing to work with;
  // the calls above pass a typed TweenVec instead.
  engine.ToVector<3>([&] { return scale; }, [&](const TweenVec<3>& s) { scale = s; }, {2.0f, 2.0f, 2.0f}, 1.0f,
                     Ease::Linear);
  engine.Step(0.0f, 0.25f);
  EXPECT_EQ(scale, (TweenVec<3>{0.5f, 0.5f, 0.5f}));
}

// A refused tween still yields a handle, which simply reads as inactive. The caller need not check
// for failure before using it, and the reason goes to the log.
TEST_F(TweenEngineTest, TweenWithoutSetterOrGetterIsRefusedWithAnError) {
  const TweenHandle noSetter = engine.FromTo(nullptr, 0.0f, 1.0f, 1.0f);
  const TweenHandle noGetter = engine.To(nullptr, [](float) {}, 1.0f, 1.0f);
  EXPECT_FALSE(noSetter.IsActive());
  EXPECT_FALSE(noGetter.IsActive());
  EXPECT_EQ(engine.ActiveCount(), 0u);
  EXPECT_TRUE(log->Contains(LogLevel::Error, "TweenEngine: value tween without a setter; not started"));
  EXPECT_TRUE(log->Contains(LogLevel::Error, "TweenEngine: value tween without a getter or a start value; not started"));
}

// ---- Kill and complete-now

enum class Op { None, Kill, Complete, EngineKill, EngineComplete };

struct KillCompleteCase {
  const char* name;
  int stepsBefore;  // of 0.25 s each, on a linear 0 → 1 tween over 1 s
  Op first;
  // Applied right after `first`, with no Step in between, so it meets a tween that the first
  // operation has already ended.
  Op second;
  float expectedValue;
  int expectedCompletions;
};

void PrintTo(const KillCompleteCase& c, std::ostream* os) { *os << c.name; }

class KillAndComplete : public TweenEngineTest, public ::testing::WithParamInterface<KillCompleteCase> {
 protected:
  void Apply(Op op, const TweenHandle& handle) {
    switch (op) {
      case Op::None: break;
      case Op::Kill: handle.Kill(); break;
      case Op::Complete: handle.Complete(); break;
      case Op::EngineKill: engine.Kill(handle); break;
      case Op::EngineComplete: engine.Complete(handle); break;
    }
  }
};

// Every row must leave the tween ended, either through the steps before or through one of the
// operations, because the handle is required to be inactive whichever row runs.
TEST_P(KillAndComplete, EndAsExpected) {
  const KillCompleteCase& c = GetParam();
  float value = 0.0f;
  int completions = 0;
  const TweenHandle handle =
      engine.FromTo([&](float v) { value = v; }, 0.0f, 1.0f, 1.0f, Ease::Linear, {.onComplete = [&] { ++completions; }});
  StepTimes(c.stepsBefore, 0.25f, 0.25f);
  Apply(c.first, handle);
  Apply(c.second, handle);
  EXPECT_FLOAT_EQ(value, c.expectedValue);
  EXPECT_EQ(completions, c.expectedCompletions);
  EXPECT_FALSE(handle.IsActive());
  EXPECT_FALSE(engine.IsActive(handle));
  EXPECT_EQ(engine.ActiveCount(), 0u);
  // Eight steps make 2 s, twice the tween's length, so a tween that was only paused or still
  // queued would show itself.
  StepTimes(8, 0.25f, 0.25f);  // nothing more happens afterwards
  EXPECT_FLOAT_EQ(value, c.expectedValue);
  EXPECT_EQ(completions, c.expectedCompletions);
}

// Two steps of 0.25 s bring the linear tween to 0.5, which a kill leaves in place and a complete
// replaces with 1. Four steps finish it normally, so in those rows the operation comes too late
// and the single completion belongs to the last step.
INSTANTIATE_TEST_SUITE_P(
    Tween, KillAndComplete,
    ::testing::Values(KillCompleteCase{"KillRunningStopsWithoutCompletion", 2, Op::Kill, Op::None, 0.5f, 0},
                      KillCompleteCase{"KillBeforeFirstStepKeepsFrom", 0, Op::Kill, Op::None, 0.0f, 0},
                      KillCompleteCase{"CompleteRunningJumpsToEnd", 2, Op::Complete, Op::None, 1.0f, 1},
                      KillCompleteCase{"CompleteBeforeFirstStepJumpsToEnd", 0, Op::Complete, Op::None, 1.0f, 1},
                      KillCompleteCase{"EngineKill", 1, Op::EngineKill, Op::None, 0.25f, 0},
                      KillCompleteCase{"EngineComplete", 1, Op::EngineComplete, Op::None, 1.0f, 1},
                      KillCompleteCase{"KillFinishedIsNoOp", 4, Op::Kill, Op::None, 1.0f, 1},
                      KillCompleteCase{"CompleteFinishedIsNoOp", 4, Op::Complete, Op::None, 1.0f, 1},
                      KillCompleteCase{"CompleteAfterKillIsNoOp", 2, Op::Kill, Op::Complete, 0.5f, 0},
                      KillCompleteCase{"KillAfterCompleteIsNoOp", 2, Op::Complete, Op::Kill, 1.0f, 1},
                      KillCompleteCase{"CompleteTwiceCompletesOnce", 2, Op::Complete, Op::EngineComplete, 1.0f, 1}),
    [](const ::testing::TestParamInfo<KillCompleteCase>& info) { return std::string(info.param.name); });

// A delayed call can carry a completion besides the call itself. The call runs first and the
// completion second, both before Complete returns.
TEST_F(TweenEngineTest, CompletingAPendingDelayedCallRunsItNowAndOnlyOnce) {
  std::vector<std::string> events;
  const TweenHandle call = engine.DelayedCall(2.0f, [&] { events.push_back("call"); });
  call.OnComplete([&] { events.push_back("completion"); });
  engine.Step(0.5f, 0.5f);
  call.Complete();
  EXPECT_EQ(events, std::vector<std::string>({"call", "completion"})) << "inside the Complete call";
  // Only 1.5 s of the delay was left, and these steps cover 5 s, so the original due time passes
  // without a second run.
  StepTimes(10, 0.5f, 0.5f);
  EXPECT_EQ(events.size(), 2u);
}

// The end value does not depend on the start, so completing early needs no getter call. Reading it
// anyway would run user code for a result nobody uses.
TEST_F(TweenEngineTest, CompletingATweenStillInItsDelaySetsTheEndWithoutReadingTheStart) {
  float value = 7.0f;
  int reads = 0;
  const TweenHandle handle =
      engine.To([&] { ++reads; return value; }, [&](float v) { value = v; }, 1.0f, 1.0f, Ease::Linear, {.delay = 3.0f});
  engine.Step(1.0f, 1.0f);
  handle.Complete();
  EXPECT_EQ(value, 1.0f);
  EXPECT_EQ(reads, 0);
}

TEST_F(TweenEngineTest, OnCompleteReplacesTheCompletionAndIsIgnoredOnceEnded) {
  std::vector<std::string> events;
  const TweenHandle handle = engine.FromTo([](float) {}, 0.0f, 1.0f, 0.5f, Ease::Linear,
                                           {.onComplete = [&] { events.push_back("given at creation"); }});
  // OnComplete replaces the earlier callback instead of adding to it, and hands back the same
  // handle so that calls can be chained.
  const TweenHandle chained = handle.OnComplete([&] { events.push_back("replacement"); });
  EXPECT_TRUE(chained == handle);
  engine.Step(1.0f, 1.0f);
  // The 1 s step has ended the 0.5 s tween, so neither the new callback nor the Complete after it
  // may have an effect.
  handle.OnComplete([&] { events.push_back("too late"); });
  handle.Complete();
  engine.Step(1.0f, 1.0f);
  EXPECT_EQ(events, std::vector<std::string>({"replacement"}));
}

TEST_F(TweenEngineTest, DefaultAndForeignHandlesDoNothing) {
  // A default-constructed handle belongs to no engine. All its operations must be harmless, so
  // that code can hold a handle before any tween exists.
  const TweenHandle none;
  EXPECT_FALSE(none.IsActive());
  none.Kill();
  none.Complete();
  none.OnComplete([] {});

  TweenEngine other;
  int fired = 0;
  const TweenHandle foreign = other.DelayedCall(0.0f, [&] { ++fired; });
  // An engine has to recognise that a handle came from another engine. If it looked only at the
  // slot, it could end one of its own tweens by mistake.
  EXPECT_FALSE(engine.IsActive(foreign));
  engine.Kill(foreign);
  engine.Complete(foreign);
  EXPECT_TRUE(foreign.IsActive());
  EXPECT_EQ(fired, 0);
  // Proves that the foreign tween was left fully intact: it still fires when its own engine steps.
  other.Step(0.0f, 0.0f);
  EXPECT_EQ(fired, 1);
}

// Both handles refer to the same slot, as the slot count of 1 shows, so a handle must also carry
// something that tells one use of the slot from the next. Without that, killing the old handle
// would end the new tween.
TEST_F(TweenEngineTest, StaleHandleDoesNotTouchTheTweenThatReusedItsSlot) {
  const TweenHandle old = engine.DelayedCall(1.0f, [] {});
  old.Kill();
  int fired = 0;
  const TweenHandle fresh = engine.DelayedCall(1.0f, [&] { ++fired; });
  EXPECT_EQ(engine.SlotCount(), 1u) << "the slot was reused";
  EXPECT_FALSE(old.IsActive());
  EXPECT_FALSE(old == fresh);
  old.Kill();
  old.Complete();
  EXPECT_TRUE(fresh.IsActive());
  EXPECT_EQ(fired, 0);
  engine.Step(1.0f, 1.0f);
  EXPECT_EQ(fired, 1);
}

// Handles may be kept longer than the engine, so they need a way to learn that it is gone before
// they try to reach it.
TEST_F(TweenEngineTest, HandlesOutliveTheEngineSafely) {
  TweenHandle handle;
  // Lives outside the inner scope because the callback captures it by reference and the final
  // check reads it after the engine is gone.
  int fired = 0;
  {
    TweenEngine local;
    handle = local.DelayedCall(1.0f, [&] { ++fired; });
    EXPECT_TRUE(handle.IsActive());
  }
  EXPECT_FALSE(handle.IsActive());
  handle.Kill();
  handle.Complete();
  EXPECT_EQ(fired, 0) << "destroying the engine runs no completion";
}

TEST_F(TweenEngineTest, KillAllStopsEverythingWithoutCompletions) {
  int completions = 0;
  // The delays run from 0 to 0.4 s, so some calls would be due in the very first step; with the
  // value tween below this makes six active entries.
  for (int i = 0; i < 5; ++i) engine.DelayedCall(0.1f * i, [&] { ++completions; });
  engine.FromTo([](float) {}, 0.0f, 1.0f, 1.0f, Ease::Linear, {.onComplete = [&] { ++completions; }});
  EXPECT_EQ(engine.ActiveCount(), 6u);
  engine.KillAll();
  EXPECT_EQ(engine.ActiveCount(), 0u);
  StepTimes(5, 1.0f, 1.0f);
  EXPECT_EQ(completions, 0);
  engine.DelayedCall(0.0f, [&] { ++completions; });  // the engine is usable afterwards
  engine.Step(0.0f, 0.0f);
  EXPECT_EQ(completions, 1);
}

// ---- Liveness predicate

TEST_F(TweenEngineTest, DeadTargetStopsAValueTweenSilently) {
  bool targetAlive = true;
  float value = 0.0f;
  int sets = 0;
  int completions = 0;
  const TweenHandle handle = engine.FromTo([&](float v) { value = v; ++sets; }, 0.0f, 1.0f, 1.0f, Ease::Linear,
                                           {.alive = [&] { return targetAlive; }, .onComplete = [&] { ++completions; }});
  engine.Step(0.25f, 0.25f);
  // One call applied `from` at creation and one came from the first step.
  EXPECT_EQ(sets, 2);
  targetAlive = false;
  EXPECT_TRUE(handle.IsActive()) << "noticed in the next step";
  engine.Step(0.25f, 0.25f);
  EXPECT_FALSE(handle.IsActive());
  EXPECT_EQ(engine.ActiveCount(), 0u);
  // The target counts as alive again, so the steps that follow would move the value if the tween
  // had merely been paused. Being found dead once ends it for good.
  targetAlive = true;
  StepTimes(5, 0.25f, 0.25f);
  EXPECT_EQ(sets, 2);
  EXPECT_FLOAT_EQ(value, 0.25f);
  EXPECT_EQ(completions, 0);
  EXPECT_TRUE(log->Entries().empty()) << "silently";
}

// The predicate is consulted on both routes to the callback: when the call falls due in a Step and
// when Complete is called by hand. A dead owner makes Complete end the call without running it.
TEST_F(TweenEngineTest, DeadOwnerStopsADelayedCallAndItsCompleteNow) {
  bool alive = true;
  int fired = 0;
  const TweenHandle due = engine.DelayedCall(1.0f, [&] { ++fired; }, {.alive = [&] { return alive; }});
  const TweenHandle completed = engine.DelayedCall(1.0f, [&] { ++fired; }, {.alive = [&] { return alive; }});
  engine.Step(0.5f, 0.5f);
  alive = false;
  completed.Complete();
  EXPECT_FALSE(completed.IsActive());
  engine.Step(0.5f, 0.5f);
  EXPECT_FALSE(due.IsActive());
  EXPECT_EQ(fired, 0);
}

// FromTo asks the predicate before it applies `from`, inside the creating call. A dead target
// therefore receives no write, and the handle comes back inactive.
TEST_F(TweenEngineTest, FromToWithADeadTargetAppliesNothing) {
  float value = 5.0f;
  const TweenHandle handle =
      engine.FromTo([&](float v) { value = v; }, 0.0f, 1.0f, 1.0f, Ease::Linear, {.alive = [] { return false; }});
  EXPECT_FALSE(handle.IsActive());
  EXPECT_EQ(value, 5.0f);
  EXPECT_EQ(engine.ActiveCount(), 0u);
}

// ---- Callbacks that change the engine during a Step

TEST_F(TweenEngineTest, CallbackKillingALaterTweenOfTheSameStepPreventsIt) {
  std::vector<std::string> events;
  // Declared before the first callback, which captures it by reference, and assigned once the
  // second call exists. The callback reads it only during Step, when it is already set.
  TweenHandle later;
  engine.DelayedCall(0.0f, [&] {
    events.push_back("first");
    later.Kill();
  });
  later = engine.DelayedCall(0.0f, [&] { events.push_back("later"); });
  engine.Step(0.0f, 0.0f);
  EXPECT_EQ(events, std::vector<std::string>({"first"}));
  EXPECT_EQ(engine.ActiveCount(), 0u);
}

TEST_F(TweenEngineTest, CallbackCompletingALaterTweenRunsItOnce) {
  std::vector<std::string> events;
  TweenHandle later;
  engine.DelayedCall(0.0f, [&] {
    events.push_back("first");
    // Runs the later call here, nested in the first one. The Step must then pass over it when its
    // turn comes, and the second Step shows that it was not put off either.
    later.Complete();
  });
  later = engine.DelayedCall(0.0f, [&] { events.push_back("later"); });
  engine.Step(0.0f, 0.0f);
  engine.Step(0.0f, 0.0f);
  EXPECT_EQ(events, std::vector<std::string>({"first", "later"}));
}

// To does not call the setter at creation, so the first step sets 0.25 and the second 0.5, where
// the setter ends the tween. That makes two calls, and the other eight steps add none.
TEST_F(TweenEngineTest, SetterKillingItsOwnTweenEndsItWithoutCompletion) {
  int sets = 0;
  int completions = 0;
  TweenHandle self;
  self = engine.To([] { return 0.0f; },
                   [&](float v) {
                     ++sets;
                     if (v >= 0.5f) self.Kill();
                   },
                   1.0f, 1.0f, Ease::Linear, {.onComplete = [&] { ++completions; }});
  StepTimes(10, 0.25f, 0.25f);
  EXPECT_EQ(sets, 2);
  EXPECT_EQ(completions, 0);
  EXPECT_EQ(engine.ActiveCount(), 0u);
}

// Killing a tween normally lets its callbacks go, but here the callback asking for it is still
// running. The engine must keep the callable until it returns.
TEST_F(TweenEngineTest, CallbacksKillingTheirOwnTweenKeepTheirCapturesUntilTheyReturn) {
  // The captured text makes each callable too big for inline storage, so destroying it early would free memory
  // that the callback reads afterwards (the address sanitiser reports it).
  std::vector<std::string> seen;
  TweenHandle bySetter, byGetter, byPredicate;
  const std::string text = "a text long enough to live on the heap, not inline";
  bySetter = engine.To([] { return 0.0f; },
                       [&, text](float) {
                         bySetter.Kill();
                         seen.push_back("setter " + text);
                       },
                       1.0f, 1.0f);
  // KillAll from the getter also ends the tween whose start value is being read, so the value it
  // returns must not reach the setter; "setter after getter" is absent from the expected list.
  byGetter = engine.To(
      [&, text] {
        engine.KillAll();
        seen.push_back("getter " + text);
        return 0.0f;
      },
      [&](float) { seen.push_back("setter after getter"); }, 1.0f, 1.0f);
  engine.Step(0.1f, 0.1f);
  // The call is not due for 1 s, yet its predicate is asked in a step of 0.1 s. Returning true
  // afterwards does not revive the tween it has just killed.
  byPredicate = engine.DelayedCall(1.0f, [] {}, {.alive = [&, text] {
                                                  byPredicate.Kill();
                                                  seen.push_back("predicate " + text);
                                                  return true;
                                                }});
  engine.Step(0.1f, 0.1f);
  EXPECT_EQ(seen, std::vector<std::string>({"setter " + text, "getter " + text, "predicate " + text}));
  EXPECT_EQ(engine.ActiveCount(), 0u);
}

// The tween is marked as ended before its callback runs. This keeps a Complete or Kill from inside
// the callback from starting the same callback again.
TEST_F(TweenEngineTest, ATweenReadsAsInactiveInsideItsOwnCompletion) {
  std::vector<bool> activeInside;
  TweenHandle self;
  int completions = 0;
  self = engine.DelayedCall(0.0f, [&] {
    ++completions;
    activeInside.push_back(self.IsActive());
    self.Complete();  // no-op: already ended
    self.Kill();
  });
  engine.Step(0.0f, 0.0f);
  EXPECT_EQ(completions, 1);
  EXPECT_EQ(activeInside, std::vector<bool>({false}));
}

// Entries killed during a Step are skipped in that Step, and the fresh call waits for the next one
// even though slots have just become free.
TEST_F(TweenEngineTest, CallbackMayKillAllAndStartAFreshTween) {
  std::vector<std::string> events;
  engine.DelayedCall(0.0f, [&] {
    events.push_back("first");
    engine.KillAll();
    engine.DelayedCall(0.0f, [&] { events.push_back("fresh"); });
  });
  engine.DelayedCall(0.0f, [&] { events.push_back("killed"); });
  engine.Step(0.0f, 0.0f);
  EXPECT_EQ(engine.ActiveCount(), 1u);
  engine.Step(0.0f, 0.0f);
  EXPECT_EQ(events, std::vector<std::string>({"first", "fresh"}));
}

TEST_F(TweenEngineTest, StepFromInsideACallbackIsRefused) {
  int inner = 0;
  engine.DelayedCall(0.0f, [&] {
    // Zero delay makes this call due in any later Step. Had the nested Step been carried out, it
    // would have run before the outer one returned.
    engine.DelayedCall(0.0f, [&] { ++inner; });
    engine.Step(1.0f, 1.0f);
  });
  engine.Step(0.0f, 0.0f);
  EXPECT_EQ(inner, 0);
  EXPECT_TRUE(log->Contains(LogLevel::Error, "TweenEngine::Step called from inside a tween callback; ignored"));
  engine.Step(0.0f, 0.0f);
  EXPECT_EQ(inner, 1);
}

// The callback destroys the engine whose Step is calling it. When it returns, Step must notice
// this without reading its own members and must leave the remaining calls alone.
TEST_F(TweenEngineTest, EngineDestroyedByACallbackEndsTheStepSafely) {
  auto owned = std::make_unique<TweenEngine>();
  int later = 0;
  owned->DelayedCall(0.0f, [&] { owned.reset(); });
  const TweenHandle laterHandle = owned->DelayedCall(0.0f, [&] { ++later; });
  // Step is called through a plain pointer because `owned` is emptied during the call. After that
  // the pointer dangles, so the checks below use only `owned` and the handle.
  TweenEngine* raw = owned.get();
  raw->Step(0.0f, 0.0f);
  EXPECT_EQ(owned, nullptr);
  EXPECT_EQ(later, 0);
  EXPECT_FALSE(laterHandle.IsActive());
}

// Runs a function when the last copy of the callback that captured it is destroyed.
struct OnDestroy {
  std::function<void()> fn;
  ~OnDestroy() {
    // Calling an empty std::function throws, and an exception leaving a destructor ends the
    // program, hence the test.
    if (fn) fn();
  }
};

// When a callback has run, the engine drops it, and the destructors of its captures are user code
// that may kill and create tweens. The engine's own bookkeeping has to be consistent before it
// lets a callback go.
TEST_F(TweenEngineTest, CaptureDestructorsMayCallBackIntoTheEngine) {
  int fired = 0;
  TweenHandle victim = engine.DelayedCall(5.0f, [&] { ++fired; });
  auto guard = std::make_shared<OnDestroy>();
  guard->fn = [&] {
    victim.Kill();
    engine.DelayedCall(0.0f, [&] { fired += 10; });
  };
  engine.DelayedCall(0.0f, [guard] {});
  guard.reset();  // the delayed call's copy is now the last one
  engine.Step(0.0f, 0.0f);
  EXPECT_FALSE(victim.IsActive());
  // The victim is gone and the call made by the destructor has taken its place as the only active
  // entry. It adds 10 and the victim would have added 1, so the final value shows which of them
  // ran.
  EXPECT_EQ(engine.ActiveCount(), 1u);
  engine.Step(0.0f, 0.0f);
  EXPECT_EQ(fired, 10);
}

// ---- Callbacks that throw

struct ThrowCase {
  const char* name;
  const char* expectedLog;
  bool expectStopped;  // the throwing tween ends without reaching its end value
};

void PrintTo(const ThrowCase& c, std::ostream* os) { *os << c.name; }

class ThrowingCallback : public TweenEngineTest, public ::testing::WithParamInterface<ThrowCase> {};

// The case name selects which callback throws, so the names in the table must match the strings
// compared here; an unknown name would leave the handle empty.
TEST_P(ThrowingCallback, IsLoggedAndTheEngineCarriesOn) {
  const ThrowCase& c = GetParam();
  const std::string kind = c.name;
  float value = 0.0f;
  int completions = 0;
  TweenHandle handle;
  if (kind == "DelayedCall") {
    handle = engine.DelayedCall(0.0f, [] { throw std::runtime_error("boom"); });
  } else if (kind == "Completion") {
    // A duration of zero brings the completion, and with it the exception, into the first step.
    handle = engine.FromTo([&](float v) { value = v; }, 0.0f, 1.0f, 0.0f, Ease::Linear,
                           {.onComplete = [] { throw std::runtime_error("boom"); }});
  } else if (kind == "Setter") {
    handle = engine.To([] { return 0.0f; },
                       [&](float v) {
                         value = v;
                         throw std::runtime_error("boom");
                       },
                       1.0f, 1.0f, Ease::Linear, {.onComplete = [&] { ++completions; }});
  } else if (kind == "Getter") {
    handle = engine.To([]() -> float { throw std::runtime_error("boom"); }, [&](float v) { value = v; }, 1.0f, 1.0f,
                       Ease::Linear, {.onComplete = [&] { ++completions; }});
  } else if (kind == "Predicate") {
    // An int is not derived from std::exception and has no message, so the log can only say
    // "unknown exception".
    handle = engine.DelayedCall(0.0f, [&] { ++completions; }, {.alive = []() -> bool { throw 42; }});
  }
  // Created after the throwing tween and therefore run after it in the same Step, which shows that
  // the exception does not cut the Step short.
  int bystander = 0;
  engine.DelayedCall(0.0f, [&] { ++bystander; });
  // Together the steps cover 1.25 s, more than the 1 s tweens need. A tween left running after its
  // callback threw would reach its end or log a second error.
  engine.Step(0.25f, 0.25f);
  engine.Step(1.0f, 1.0f);
  EXPECT_TRUE(log->Contains(LogLevel::Error, c.expectedLog));
  EXPECT_EQ(log->Texts(LogLevel::Error).size(), 1u) << "reported once";
  EXPECT_FALSE(handle.IsActive());
  EXPECT_EQ(bystander, 1);
  EXPECT_EQ(engine.ActiveCount(), 0u);
  EXPECT_EQ(completions, 0);
  if (c.expectStopped) {
    // The setter case has stored 0.25 before throwing, and in the getter case the setter is not
    // reached at all.
    EXPECT_LT(value, 1.0f);
  }
  engine.DelayedCall(0.0f, [&] { ++bystander; });
  engine.Step(0.0f, 0.0f);
  EXPECT_EQ(bystander, 2);
}

INSTANTIATE_TEST_SUITE_P(Tween, ThrowingCallback,
                         ::testing::Values(ThrowCase{"DelayedCall", "TweenEngine: tween delayed call threw: boom", false},
                                           ThrowCase{"Completion", "TweenEngine: tween completion threw: boom", false},
                                           ThrowCase{"Setter", "TweenEngine: tween setter threw: boom", true},
                                           ThrowCase{"Getter", "TweenEngine: tween getter threw: boom", true},
                                           ThrowCase{"Predicate",
                                                     "TweenEngine: tween liveness predicate threw: unknown exception",
                                                     true}),
                         [](const ::testing::TestParamInfo<ThrowCase>& info) { return std::string(info.param.name); });

// The first setter call happens inside FromTo, so the exception appears there. It is logged and
// not passed on to the caller, who gets an inactive handle.
TEST_F(TweenEngineTest, SetterThrowingWhileApplyingFromRefusesTheTween) {
  const TweenHandle handle =
      engine.FromTo([](float) { throw std::runtime_error("no target"); }, 0.0f, 1.0f, 1.0f, Ease::Linear);
  EXPECT_FALSE(handle.IsActive());
  EXPECT_EQ(engine.ActiveCount(), 0u);
  EXPECT_TRUE(log->Contains(LogLevel::Error, "TweenEngine: tween setter threw: no target"));
}

// ---- Many tweens

TEST_F(TweenEngineTest, ThousandsOfTweensCompleteOnceEachAndSlotsAreReused) {
  constexpr int COUNT = 5000;
  std::vector<float> values(COUNT, -1.0f);
  std::vector<int> completions(COUNT, 0);
  for (int wave = 0; wave < 2; ++wave) {
    for (int i = 0; i < COUNT; ++i) {
      const float duration = 0.1f + 0.001f * static_cast<float>(i % 100);  // 0.1 .. 0.199 s
      // The index is captured by value because the callbacks run long after the loop variable has
      // moved on. Taking the ease by remainder spreads all curves over the tweens.
      engine.FromTo([&values, i](float v) { values[i] = v; }, 0.0f, static_cast<float>(i), duration,
                    ALL_EASES[i % EASE_COUNT], {.onComplete = [&completions, i] { ++completions[i]; }});
    }
    EXPECT_EQ(engine.ActiveCount(), static_cast<std::size_t>(COUNT));
    // Twelve steps of 1/60 s just exceed the longest duration of 0.199 s, so every tween must have
    // ended.
    StepTimes(12, 1.0f / 60.0f, 1.0f / 60.0f);  // 0.2 s
    EXPECT_EQ(engine.ActiveCount(), 0u);
    for (int i = 0; i < COUNT; ++i) {
      // Compared exactly, since each ease must finish on the end value itself. ASSERT stops at the
      // first mismatch instead of printing thousands.
      ASSERT_EQ(values[i], static_cast<float>(i)) << i;
      ASSERT_EQ(completions[i], wave + 1) << i;
    }
  }
  EXPECT_EQ(engine.SlotCount(), static_cast<std::size_t>(COUNT)) << "the second wave reused the first one's slots";

  // Each handle is killed before the next call is made, so one free slot serves all 1000 rounds.
  // Without reuse the slot count would grow to 6000.
  for (int i = 0; i < 1000; ++i) engine.DelayedCall(1.0f, [] {}).Kill();  // churn outside Step
  EXPECT_EQ(engine.SlotCount(), static_cast<std::size_t>(COUNT));
  EXPECT_EQ(engine.ActiveCount(), 0u);
}

}  // namespace
}  // namespace zr
