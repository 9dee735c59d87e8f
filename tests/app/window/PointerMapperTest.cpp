// Mouse and touch events of the window become pointer input in screen pixels (origin bottom-left, y up).
#include <gtest/gtest.h>

#include "app/window/PointerMapper.h"

namespace zr {
namespace {

// Only the union member that matches the type is filled, and a motion event ignores the button
// argument. The default device 0 differs from SDL_TOUCH_MOUSEID, so the event counts as a real
// mouse.
SDL_Event Mouse(Uint32 type, int x, int y, Uint8 button = SDL_BUTTON_LEFT, Uint32 which = 0) {
  SDL_Event e{};
  e.type = type;
  if (type == SDL_MOUSEMOTION) {
    e.motion.x = x;
    e.motion.y = y;
    e.motion.which = which;
  } else {
    e.button.x = x;
    e.button.y = y;
    e.button.button = button;
    e.button.which = which;
  }
  return e;
}

// SDL gives finger positions as fractions of the window, 0 to 1 with y down, so nx 0.5 in a
// 540-wide window means x 270. The default touch device differs from SDL_MOUSE_TOUCHID, which
// marks touches made from the mouse.
SDL_Event Finger(Uint32 type, SDL_FingerID id, float nx, float ny, SDL_TouchID touch = 1) {
  SDL_Event e{};
  e.type = type;
  e.tfinger.touchId = touch;
  e.tfinger.fingerId = id;
  e.tfinger.x = nx;
  e.tfinger.y = ny;
  return e;
}

using Kind = InputQueue::RawEvent::Kind;

// The scale is the smaller of the two output-to-screen ratios, and the rest is split into equal
// bars. For 1000 x 960 it is min(1000/1080, 960/1920) = 0.5, so the picture is 540 wide with bars
// of (1000 - 540) / 2 = 230. Window x 100 then gives (100 - 230) / 0.5 = -260: points in a bar are
// not clamped to the screen edge.
TEST(PointerMapperTest, WindowPointsMapToScreenPixelsThroughTheLetterbox) {
  struct Case {
    const char* name;
    int winW, winH, outW, outH;
    Vec2 window, screen;
  } cases[] = {
      {"same aspect, half size", 540, 960, 540, 960, {0, 0}, {0, 1920}},
      {"same aspect, bottom-right", 540, 960, 540, 960, {540, 960}, {1080, 0}},
      {"same aspect, centre", 540, 960, 540, 960, {270, 480}, {540, 960}},
      {"wide window: bars left and right", 1000, 960, 1000, 960, {230, 960}, {0, 0}},
      {"wide window: centre", 1000, 960, 1000, 960, {500, 480}, {540, 960}},
      {"tall window: bars top and bottom", 540, 1200, 540, 1200, {0, 120}, {0, 1920}},
      {"high density output", 540, 960, 1080, 1920, {270, 240}, {540, 1440}},
      {"inside the left bar maps off screen", 1000, 960, 1000, 960, {100, 480}, {-260, 960}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    PointerMapper m;
    m.SetLayout(1080, 1920, c.winW, c.winH, c.outW, c.outH);
    Vec2 s = m.WindowToScreen(c.window);
    EXPECT_NEAR(s.x, c.screen.x, 0.01);
    EXPECT_NEAR(s.y, c.screen.y, 0.01);
    // The way back must hit the starting point in every row, including the one in the bar, which
    // would fail if either direction clamped.
    Vec2 back = m.ScreenToWindow(s);
    EXPECT_NEAR(back.x, c.window.x, 0.01);
    EXPECT_NEAR(back.y, c.window.y, 0.01);
  }
}

// Feed's result says whether the event was the mapper's to handle, not whether it queued anything:
// all six calls return true but only three events come out.
TEST(PointerMapperTest, TheLeftMouseButtonIsFingerZeroAndMovesCountOnlyWhilePressed) {
  PointerMapper m;
  m.SetLayout(1080, 1920, 540, 960, 540, 960);
  InputQueue q;
  EXPECT_TRUE(m.Feed(Mouse(SDL_MOUSEMOTION, 10, 10), q));  // hover: consumed, not input
  EXPECT_TRUE(m.Feed(Mouse(SDL_MOUSEBUTTONDOWN, 270, 480), q));
  EXPECT_TRUE(m.Feed(Mouse(SDL_MOUSEBUTTONDOWN, 270, 480), q));  // a repeated down is not a second press
  EXPECT_TRUE(m.Feed(Mouse(SDL_MOUSEMOTION, 280, 470), q));
  EXPECT_TRUE(m.Feed(Mouse(SDL_MOUSEBUTTONUP, 290, 460), q));
  EXPECT_TRUE(m.Feed(Mouse(SDL_MOUSEBUTTONUP, 290, 460), q));
  auto events = q.TakeEvents();
  ASSERT_EQ(events.size(), 3u);
  EXPECT_EQ(events[0].kind, Kind::Down);
  EXPECT_EQ(events[1].kind, Kind::Move);
  EXPECT_EQ(events[2].kind, Kind::Up);
  for (auto& e : events) EXPECT_EQ(e.finger, 0);
  // With scale 0.5 each window pixel is two screen pixels and y is flipped: (280, 470) becomes
  // (560, 1920 - 940) = (560, 980).
  EXPECT_EQ(events[0].position, (Vec2{540, 960}));
  EXPECT_EQ(events[1].position, (Vec2{560, 980}));
  EXPECT_EQ(events[2].position, (Vec2{580, 1000}));
}

// SDL can report one touch or click a second time as the other device. Taking both would press
// twice, so the copies are refused by their device id, and false leaves the event to the caller.
TEST(PointerMapperTest, OtherButtonsAndSynthesisedEventsAreIgnored) {
  PointerMapper m;
  m.SetLayout(1080, 1920, 1080, 1920, 1080, 1920);
  InputQueue q;
  EXPECT_FALSE(m.Feed(Mouse(SDL_MOUSEBUTTONDOWN, 5, 5, SDL_BUTTON_RIGHT), q));
  EXPECT_FALSE(m.Feed(Mouse(SDL_MOUSEBUTTONDOWN, 5, 5, SDL_BUTTON_LEFT, SDL_TOUCH_MOUSEID), q));  // from a touch
  EXPECT_FALSE(m.Feed(Finger(SDL_FINGERDOWN, 1, 0.5f, 0.5f, SDL_MOUSE_TOUCHID), q));              // from the mouse
  SDL_Event key{};
  key.type = SDL_KEYDOWN;
  EXPECT_FALSE(m.Feed(key, q));
  EXPECT_TRUE(q.TakeEvents().empty());
  EXPECT_FALSE(m.MouseDown());
}

// SDL's finger ids are arbitrary numbers, so each touch is given a small id on its down event and
// keeps it until its up event.
TEST(PointerMapperTest, TouchesTakeTheLowestFreeFingerIdsAndMapTheirPositions) {
  PointerMapper m;
  m.SetLayout(1080, 1920, 540, 960, 540, 960);
  InputQueue q;
  m.Feed(Finger(SDL_FINGERDOWN, 77, 0.5f, 0.5f), q);  // first touch: finger 0
  m.Feed(Finger(SDL_FINGERDOWN, 12, 0.0f, 1.0f), q);  // second: finger 1
  m.Feed(Finger(SDL_FINGERMOTION, 77, 0.25f, 0.5f), q);
  m.Feed(Finger(SDL_FINGERUP, 77, 0.25f, 0.5f), q);
  m.Feed(Finger(SDL_FINGERDOWN, 5, 1.0f, 0.0f), q);  // finger 0 is free again
  m.Feed(Finger(SDL_FINGERMOTION, 999, 0.1f, 0.1f), q);  // unknown finger: nothing
  auto events = q.TakeEvents();
  ASSERT_EQ(events.size(), 5u);
  EXPECT_EQ(events[0].finger, 0);
  EXPECT_EQ(events[0].position, (Vec2{540, 960}));
  EXPECT_EQ(events[1].finger, 1);
  EXPECT_EQ(events[1].position, (Vec2{0, 0}));
  EXPECT_EQ(events[2].kind, Kind::Move);
  EXPECT_EQ(events[2].position, (Vec2{270, 960}));
  EXPECT_EQ(events[3].kind, Kind::Up);
  EXPECT_EQ(events[3].finger, 0);
  EXPECT_EQ(events[4].kind, Kind::Down);
  EXPECT_EQ(events[4].finger, 0);
  EXPECT_EQ(events[4].position, (Vec2{1080, 1920}));
  // Touches 12 and 5 are still down; 77 was lifted and 999 never went down.
  EXPECT_EQ(m.ActiveTouches(), 2u);
}

// Mouse and touches share one set of finger ids, so a touch that starts during a mouse press must
// skip 0.
TEST(PointerMapperTest, AHeldMouseKeepsFingerZeroFromTouches) {
  PointerMapper m;
  m.SetLayout(100, 100, 100, 100, 100, 100);
  InputQueue q;
  m.Feed(Mouse(SDL_MOUSEBUTTONDOWN, 10, 10), q);
  m.Feed(Finger(SDL_FINGERDOWN, 3, 0.5f, 0.5f), q);
  auto events = q.TakeEvents();
  ASSERT_EQ(events.size(), 2u);
  EXPECT_EQ(events[0].finger, 0);
  EXPECT_EQ(events[1].finger, 1);
}

// No event supplies a position here, so the mapper has to remember where each pointer was last
// seen. The mouse ends at its move to (20, 30), not at its press, which is (20, 100 - 30) = (20,
// 70) on the screen.
TEST(PointerMapperTest, ReleaseAllEndsEveryPointerAtItsLastPosition) {
  PointerMapper m;
  m.SetLayout(100, 100, 100, 100, 100, 100);
  InputQueue q;
  m.Feed(Mouse(SDL_MOUSEBUTTONDOWN, 10, 10), q);
  m.Feed(Mouse(SDL_MOUSEMOTION, 20, 30), q);
  m.Feed(Finger(SDL_FINGERDOWN, 3, 0.5f, 0.5f), q);
  // Taking the events empties the queue, so the presses and the move do not mix with the releases
  // checked below.
  q.TakeEvents();
  m.ReleaseAll(q);
  auto events = q.TakeEvents();
  ASSERT_EQ(events.size(), 2u);
  EXPECT_EQ(events[0].kind, Kind::Up);
  EXPECT_EQ(events[0].finger, 0);
  EXPECT_EQ(events[0].position, (Vec2{20, 70}));
  EXPECT_EQ(events[1].kind, Kind::Up);
  EXPECT_EQ(events[1].finger, 1);
  EXPECT_FALSE(m.MouseDown());
  EXPECT_EQ(m.ActiveTouches(), 0u);
  m.ReleaseAll(q);  // nothing left to end
  EXPECT_TRUE(q.TakeEvents().empty());
}

}  // namespace
}  // namespace zr
