#pragma once
// Pointer events as components receive them, and the interfaces a component implements to receive them.
//
// Any component may implement one or more handler interfaces. The pointer dispatcher sends each event type to
// the nearest object (the hit object itself, then its ancestors) that has an active and enabled component
// implementing that type's interface; every such component on that object receives it, in component order.
// Positions are screen pixels, origin bottom-left, y up.
#include "platform/core/Math.h"
#include "platform/core/Object.h"

namespace zr {

enum class PointerButton { Left, Right, Middle };

struct PointerEventData {
  int pointerId = 0;                             // finger id (the mouse is finger 0)
  PointerButton button = PointerButton::Left;    // touches and the primary mouse button are Left
  Vec2 position;                                 // where the pointer is now
  Vec2 delta;                                    // movement since the previous event of this pointer
  Vec2 pressPosition;                            // where it went down
  Ref<SceneObject> pointerPress;                 // object that got the down (or, without one, the click target)
  Ref<SceneObject> pointerPressRaycast;          // object under the pointer when it went down
  Ref<SceneObject> pointerCurrentRaycast;        // object under the pointer now (UI first, then the 3D world)
  Ref<SceneObject> pointerDrag;                  // object receiving the drag, once one began
  bool dragging = false;
  bool eligibleForClick = false;                 // still a click if released over the click target
};

class IPointerDownHandler {
 public:
  virtual ~IPointerDownHandler() = default;
  virtual void OnPointerDown(const PointerEventData& data) = 0;
};

// Up goes to the object that was chosen for up when the pointer went down, wherever the pointer is released.
class IPointerUpHandler {
 public:
  virtual ~IPointerUpHandler() = default;
  virtual void OnPointerUp(const PointerEventData& data) = 0;
};

// A click is a down and an up over the same click target with no drag in between.
class IPointerClickHandler {
 public:
  virtual ~IPointerClickHandler() = default;
  virtual void OnPointerClick(const PointerEventData& data) = 0;
};

class IBeginDragHandler {
 public:
  virtual ~IBeginDragHandler() = default;
  virtual void OnBeginDrag(const PointerEventData& data) = 0;
};

class IDragHandler {
 public:
  virtual ~IDragHandler() = default;
  virtual void OnDrag(const PointerEventData& data) = 0;
};

class IEndDragHandler {
 public:
  virtual ~IEndDragHandler() = default;
  virtual void OnEndDrag(const PointerEventData& data) = 0;
};

// A second ray caster for objects outside the user interface (3D colliders). The dispatcher asks it only when no
// user-interface graphic is under the pointer. Returns the object hit, or null.
class IWorldRaycaster {
 public:
  virtual ~IWorldRaycaster() = default;
  virtual SceneObject* Raycast(Vec2 screen) = 0;
};

}  // namespace zr
