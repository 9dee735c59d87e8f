// TimerAction.
#include <gtest/gtest.h>

#include "UtilityWorld.h"
#include "utility/TimerAction.h"

namespace zr::test {
namespace {

// Feeds timers fixed slices of a sixtieth of a second by hand, or through the engine's frame time
// in the last test, and counts how often the callback fires.
constexpr float FRAME = 1.0f / 60.0f;

TEST(TimerAction, OneShotFiresOnceAfterASecondAndAgainOnlyAfterReset) {
  int fired = 0;
  TimerAction timer(1.0f, [&] { ++fired; }, true);
  EXPECT_TRUE(timer.IsStarted());
  // 59 ticks add up to about 0.983 s, so the sixtieth is the first to reach 1 s.
  for (int i = 0; i < 59; ++i) timer.Tick(FRAME);
  EXPECT_EQ(fired, 0);
  timer.Tick(FRAME);
  EXPECT_EQ(fired, 1);
  EXPECT_FALSE(timer.IsStarted());
  for (int i = 0; i < 600; ++i) timer.Tick(FRAME);
  EXPECT_EQ(fired, 1);
  timer.Reset();
  EXPECT_TRUE(timer.IsStarted());
  EXPECT_FLOAT_EQ(timer.Elapsed(), 0.0f);
  for (int i = 0; i < 60; ++i) timer.Tick(FRAME);
  EXPECT_EQ(fired, 2);
}

TEST(TimerAction, RepeatingTimerFiresEveryIntervalAndRestartsFromZero) {
  int fired = 0;
  TimerAction timer(0.5f, [&] { ++fired; });
  // 180 ticks are 3 s, which holds six intervals of 0.5 s.
  for (int i = 0; i < 180; ++i) timer.Tick(FRAME);
  EXPECT_EQ(fired, 6);
  // A long frame fires once and drops the rest, as the total restarts at 0.
  timer.Tick(1.7f);
  EXPECT_EQ(fired, 7);
  EXPECT_FLOAT_EQ(timer.Elapsed(), 0.0f);
}

TEST(TimerAction, ResetInTheMiddleStartsTheIntervalOver) {
  int fired = 0;
  TimerAction timer(1.0f, [&] { ++fired; });
  for (int i = 0; i < 50; ++i) timer.Tick(FRAME);
  timer.Reset();
  // Without the reset, 50 + 50 ticks would have passed the 60 needed.
  for (int i = 0; i < 50; ++i) timer.Tick(FRAME);
  EXPECT_EQ(fired, 0);
  for (int i = 0; i < 10; ++i) timer.Tick(FRAME);
  EXPECT_EQ(fired, 1);
}

TEST(TimerAction, ACallbackMayResetAOneShotTimer) {
  int fired = 0;
  TimerAction* self = nullptr;
  TimerAction timer(0.1f, [&] {
    // Firings 1 and 2 restart the timer and the third leaves it stopped.
    if (++fired < 3) self->Reset();
  }, true);
  // The callback follows this pointer, so it must be set before the first tick.
  self = &timer;
  for (int i = 0; i < 120; ++i) timer.Tick(FRAME);
  EXPECT_EQ(fired, 3);
  EXPECT_FALSE(timer.IsStarted());
}

TEST(TimerAction, TickWithoutArgumentUsesTheEnginesFrameTime) {
  TestWorld w;
  int fired = 0;
  TimerAction timer(1.0f, [&] { ++fired; }, true);
  for (int i = 0; i < 60; ++i) {
    w.Step();
    // Must follow the step, which supplies the frame time it reads.
    timer.Tick();
  }
  EXPECT_EQ(fired, 1);
}

}  // namespace
}  // namespace zr::test
