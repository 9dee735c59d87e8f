#pragma once
// The user-interface system of an engine and its pointer dispatcher.
//
// UiSystem (engine.Service<UiSystem>()) keeps the live canvases, layout groups, scroll views and event systems
// and, once installed, runs in the frame's input step (canvases follow the screen, layouts are applied, then
// the pointer events of the frame are dispatched) and after the post-updates (canvases and layouts again, so
// that what is drawn is laid out). Canvases and event systems install it when they are enabled; a front end
// calls PointerDispatcher::Install(engine) at start so that polled touches work in scenes without a canvas.
//
// PointerDispatcher (engine.Service<PointerDispatcher>()) turns the raw events of engine.Service<InputQueue>()
// into pointer events, one independent pointer per finger:
//  - Hit test: the canvases from the highest sort order down (equal orders: the later in the hierarchy first),
//    in each the topmost graphic with raycastTarget whose rectangle holds the point, later siblings and children
//    over earlier ones (reverse hierarchy pre-order); a scroll view's viewport clips the hits of everything
//    inside it. When no graphic is hit, the world ray casters are asked in the order they were added.
//  - Down: each event type is routed from the hit object to the nearest object (itself, then its ancestors)
//    with an active and enabled handler for that type; down, up, click, begin-drag, drag and end-drag targets
//    are chosen from the press hit. Down is sent at once.
//  - Move: once the pointer is at least the current event system's drag threshold (default 10 px) away from the
//    press point and a drag handler exists, the drag begins: the click is cancelled, begin-drag and drag are
//    sent; when the drag goes to another object than the up target, that target gets its up now. Later moves
//    send drag.
//  - Up: up to the up target (unless it got it when the drag began), then the click when the pointer is
//    released over the same click target and no drag began, then end-drag when dragging. The data carries the
//    object under the pointer now.
//  - A touch whose press or release hit a user-interface graphic belongs to the interface (WasTouchOverUi): code
//    that polls the touches for the world (the 3D tap router) leaves it alone.
// Disabled, inactive or destroyed handlers receive nothing.
#include <map>
#include <memory>
#include <vector>

#include "platform/core/ListSnapshot.h"
#include "platform/core/Math.h"
#include "platform/core/Object.h"
#include "platform/ui/Input.h"
#include "platform/ui/PointerEvents.h"

namespace zr {

class Engine;
class Canvas;
class EventSystem;
class LayoutGroup;
class ScrollRect;

class UiSystem {
 public:
  UiSystem() = default;
  ~UiSystem();
  UiSystem(const UiSystem&) = delete;
  UiSystem& operator=(const UiSystem&) = delete;

  // Returns the engine's UI system with its frame hooks installed (once).
  static UiSystem& Install(Engine& engine);
  Engine* GetEngine() const { return _engine; }

  void AddCanvas(Canvas* c);
  void RemoveCanvas(Canvas* c);
  void AddLayoutGroup(LayoutGroup* g);
  void RemoveLayoutGroup(LayoutGroup* g);
  void AddScrollRect(ScrollRect* s);
  void RemoveScrollRect(ScrollRect* s);
  void AddEventSystem(EventSystem* e);
  void RemoveEventSystem(EventSystem* e);

  // Root canvases (no active and enabled canvas above them) in hit order: topmost first.
  std::vector<Canvas*> CanvasesTopFirst() const;
  // Scroll views on active objects (enabled or not: the viewport clips either way).
  std::vector<ScrollRect*> ActiveScrollRects() const;
  // Their viewports, into `out` (cleared first).
  void CollectActiveViewports(std::vector<const SceneObject*>& out) const;
  // The first enabled event system that still is; null when there is none.
  EventSystem* CurrentEventSystem() const;
  int DragThreshold() const;

  // Applies the screen size to every root canvas.
  void RefreshCanvases();
  // Applies the layout groups that changed, parents before children.
  void ApplyLayouts();

 private:
  Engine* _engine = nullptr;
  std::vector<int> _hooks;
  std::vector<Ref<Canvas>> _canvases;
  std::vector<Ref<LayoutGroup>> _layouts;
  ListSnapshot<Ref<Canvas>> _canvasPass;
  std::vector<std::pair<int, Ref<LayoutGroup>>> _layoutOrder;  // kept so that its storage is reused
  ListSnapshot<std::pair<int, Ref<LayoutGroup>>> _layoutPass;
  std::vector<Ref<ScrollRect>> _scrollRects;
  std::vector<Ref<EventSystem>> _eventSystems;
};

class PointerDispatcher {
 public:
  PointerDispatcher() = default;
  PointerDispatcher(const PointerDispatcher&) = delete;
  PointerDispatcher& operator=(const PointerDispatcher&) = delete;

  // Installs the engine's UI system and returns the engine's dispatcher.
  static PointerDispatcher& Install(Engine& engine);

  // Takes the raw events queued since the last frame from the engine's InputQueue and dispatches them in order.
  void ProcessInput();
  // Dispatches one raw event now.
  void Dispatch(const InputQueue::RawEvent& e);

  // Topmost user-interface graphic's object at the point, or null.
  SceneObject* RaycastUi(Vec2 screen) const;
  // The user interface first, then the world ray casters.
  SceneObject* Raycast(Vec2 screen) const;
  // The world ray casters only.
  SceneObject* RaycastWorld(Vec2 screen) const;

  // World ray casters are asked in add order. A caster that is a component is skipped once it is destroyed;
  // any other caster must be removed before it dies.
  void AddWorldRaycaster(IWorldRaycaster* caster);
  void RemoveWorldRaycaster(IWorldRaycaster* caster);

  // Whether the last known position of that finger is over a user-interface graphic (world hits do not count).
  bool IsPointerOverUi(int finger) const;
  // Whether the finger's touch (the one down now, or the last one, until its next down) was over a user-interface
  // graphic when it went down or when it was released, as dispatched then. A touch the interface took stays the
  // interface's even when what it hit is gone by the time a polling reader looks (a close button that hid its
  // window, a backdrop hidden by its press), so world code asks this rather than IsPointerOverUi.
  bool WasTouchOverUi(int finger) const;
  // The pointer data of a finger seen so far (kept after its up until its next down), or null.
  const PointerEventData* PointerData(int finger) const;
  bool IsPointerDown(int finger) const;

 private:
  friend class UiSystem;
  struct Pointer {
    PointerEventData data;
    bool down = false;
    bool touchOverUi = false;  // the press or the release of this touch hit a user-interface graphic
    Ref<SceneObject> downTarget, upTarget, clickTarget, beginDragTarget, dragTarget, endDragTarget;
  };
  struct Caster {
    IWorldRaycaster* caster = nullptr;
    std::weak_ptr<const EngineObject> life;
    bool tracked = false;
  };
  Engine* _engine = nullptr;
  std::map<int, Pointer> _pointers;
  std::vector<Caster> _casters;
  mutable std::vector<const SceneObject*> _clips;  // scratch of RaycastUi, kept so that a frame allocates nothing

  Engine* GetEngine() const;
  void OnDown(Pointer& p, Vec2 position);
  void OnMove(Pointer& p, Vec2 position);
  void OnUp(Pointer& p, Vec2 position);
};

}  // namespace zr
