/*
 * Buffers pointer events as they arrive and, once per frame, turns them into both an ordered event
 * list for the dispatcher and a polled list of touches. TakeEvents ages the touches of the
 * previous frame first and then replays the new events over them, so polled state is current only
 * after that call.
 */
#include "platform/ui/Input.h"

#include <algorithm>

namespace zr {

void InputQueue::PointerDown(int finger, Vec2 screen) { _events.push_back({RawEvent::Kind::Down, finger, screen}); }
void InputQueue::PointerMove(int finger, Vec2 screen) { _events.push_back({RawEvent::Kind::Move, finger, screen}); }
void InputQueue::PointerUp(int finger, Vec2 screen) { _events.push_back({RawEvent::Kind::Up, finger, screen}); }

std::vector<InputQueue::RawEvent> InputQueue::TakeEvents() {
  // Touches that ended last frame are gone; the rest become stationary until they move.
  _touches.erase(std::remove_if(_touches.begin(), _touches.end(),
                                [](const Touch& t) { return t.phase == TouchPhase::Ended || t.phase == TouchPhase::Canceled; }),
                 _touches.end());
  for (auto& t : _touches) {
    t.phase = TouchPhase::Stationary;
    t.deltaPosition = {};
  }
  std::vector<RawEvent> events;
  // Swapping empties the queue, so an event is handed out once.
  events.swap(_events);
  for (auto& e : events) {
    auto it = std::find_if(_touches.begin(), _touches.end(), [&](const Touch& t) { return t.fingerId == e.finger; });
    switch (e.kind) {
      case RawEvent::Kind::Down:
        if (it == _touches.end()) _touches.push_back(Touch{e.finger, e.position, {}, TouchPhase::Began});
        break;
      case RawEvent::Kind::Move:
        if (it != _touches.end()) {
          it->deltaPosition = e.position - it->position;
          it->position = e.position;
          // A touch that goes down and moves within one frame still reports Began, so pollers
          // don't miss its start.
          if (it->phase != TouchPhase::Began) it->phase = TouchPhase::Moved;
        }
        break;
      case RawEvent::Kind::Up:
        if (it != _touches.end()) {
          it->deltaPosition = e.position - it->position;
          it->position = e.position;
          it->phase = TouchPhase::Ended;
        }
        break;
    }
    // Follows events of fingers without a touch too, such as a mouse moving with no button down.
    _pointer = e.position;
  }
  return events;
}

}  // namespace zr
