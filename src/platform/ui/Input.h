#pragma once
// Pointer input as the front ends deliver it, and the screen the game runs on.
// Screen pixels have their origin at the bottom-left, y up. Mouse and touch both arrive here
// (the mouse is finger 0).
#include <cstdint>
#include <vector>

#include "platform/core/Math.h"

namespace zr {

struct ScreenInfo {
  int width = 1080;
  int height = 1920;
  float dpi = 326;  // may be 0 or not finite on some devices
};

enum class TouchPhase { Began, Moved, Stationary, Ended, Canceled };

struct Touch {
  int fingerId = 0;
  Vec2 position;
  Vec2 deltaPosition;
  TouchPhase phase = TouchPhase::Began;
};

// Raw input for one frame. The front end feeds it; the pointer dispatcher reads it in the frame's input step.
class InputQueue {
 public:
  void PointerDown(int finger, Vec2 screen);
  void PointerMove(int finger, Vec2 screen);
  void PointerUp(int finger, Vec2 screen);
  void SetAcceleration(Vec3 a) { _acceleration = a; }

  // Polled state for the current frame (valid after the input step).
  const std::vector<Touch>& Touches() const { return _touches; }
  Vec2 PointerPosition() const { return _pointer; }
  Vec3 Acceleration() const { return _acceleration; }

  struct RawEvent {
    enum class Kind { Down, Move, Up } kind;
    int finger;
    Vec2 position;
  };
  // Used by the dispatcher: takes the events queued since the last frame and updates the polled touches.
  std::vector<RawEvent> TakeEvents();
  // The events queued for the next frame, not yet taken (a recorder reads them).
  const std::vector<RawEvent>& Pending() const { return _events; }

 private:
  std::vector<RawEvent> _events;
  std::vector<Touch> _touches;
  Vec2 _pointer;
  Vec3 _acceleration{0, 0, -1};
};

}  // namespace zr
