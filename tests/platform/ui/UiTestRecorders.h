/*
 * Gives pointer-routing tests components that log what reaches them, so the order of events across
 * several objects can be compared as one list. AddRecorder attaches a recorder and hands it the
 * address of the test's log; each handler then goes through Record. The recorders don't own the
 * log, so the vector has to outlive them for as long as events can arrive.
 */
#pragma once
// Handler components for routing tests: each records "<object>:<event>" lines into a shared log and keeps the
// data of the last event of each kind.
#include <map>
#include <string>
#include <vector>

#include "platform/core/Object.h"
#include "platform/ui/PointerEvents.h"

namespace zr::test {

class RecorderBase : public Component {
 public:
  std::vector<std::string>* log = nullptr;
  std::map<std::string, PointerEventData> last;

  bool WantsUpdate() const override { return false; }
  bool WantsPostUpdate() const override { return false; }

 protected:
  void Record(const std::string& kind, const PointerEventData& d) {
    // The log is optional: without one the event data is still kept. On an object named "Panel",
    // kind "down" gives the line "Panel:down".
    if (log) log->push_back(Name() + ":" + kind);
    last[kind] = d;
  }
};

class DownRecorder : public RecorderBase, public IPointerDownHandler {
 public:
  void OnPointerDown(const PointerEventData& d) override { Record("down", d); }
};
class UpRecorder : public RecorderBase, public IPointerUpHandler {
 public:
  void OnPointerUp(const PointerEventData& d) override { Record("up", d); }
};
class ClickRecorder : public RecorderBase, public IPointerClickHandler {
 public:
  void OnPointerClick(const PointerEventData& d) override { Record("click", d); }
};
class DragRecorder : public RecorderBase, public IBeginDragHandler, public IDragHandler, public IEndDragHandler {
 public:
  void OnBeginDrag(const PointerEventData& d) override { Record("begin", d); }
  void OnDrag(const PointerEventData& d) override {
    Record("drag", d);
    // The map keeps only the latest drag, so the movement of each step is collected here in order.
    deltas.push_back(d.delta);
  }
  void OnEndDrag(const PointerEventData& d) override { Record("end", d); }
  std::vector<Vec2> deltas;
};

template <class R>
R* AddRecorder(SceneObject* o, std::vector<std::string>& log) {
  R* r = o->AddComponent<R>();
  r->log = &log;
  return r;
}

// Down, up and click recorders on one object.
inline void AddPressRecorders(SceneObject* o, std::vector<std::string>& log) {
  AddRecorder<DownRecorder>(o, log);
  AddRecorder<UpRecorder>(o, log);
  AddRecorder<ClickRecorder>(o, log);
}

}  // namespace zr::test
