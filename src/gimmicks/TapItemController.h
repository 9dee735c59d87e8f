#pragma once
// The tap router of 3D levels. It watches the touches of every frame, tells taps from drags, casts a ray from
// the main camera through a tap and calls OnClick() of every IData of the object hit (or, when that object has
// none, of the IData on its ancestors), raising OnUnlockIData with each one's progress id. Drags are passed on
// as the bus's drag steps (an item held in close-up turns with them).
//
// Three class-wide flags let the rest of the game block the world:
//  - IsLock: set by panels, the hint window, dialogs and the inventory scroll; no touch is looked at.
//  - IsDrag: set while a tap or drag is being dispatched, or while a hint is shown; a frame that starts with it
//    set only asks the shown element to hide.
//  - IsHidden: cleared while an item is shown in close-up; a tap then only asks the item to hide.
//
// A touch whose press or release landed on the user interface is the interface's and never reaches the world,
// also when that interface closed with it (a window's close button over the room).
//
// A touch is a tap when it ends less than the drag threshold (20 px, or the drag threshold of an event system
// on the same object) from where it began and, when `_longPressTime` is above 0, within that many seconds.
#include "platform/core/Math.h"
#include "platform/core/Object.h"
#include "platform/scene/SceneEvent.h"

namespace zr {

template <class T>
class TypeBuilder;

class TapItemController : public Component {
 public:
  static inline bool IsHidden = true;
  static inline bool IsDrag = false;
  static inline bool IsLock = false;

  // Raised with the progress id of every tapped object.
  SceneEvent<int> OnUnlockIData;

  // Casts the ray through a screen point (pixels, origin bottom-left) and taps what it hits.
  void ClickAtItem(Vec3 position);
  // One drag step: the bus's SetDrag with the pointer's movement since the last step.
  void DragItem(Vec3 distance);

  int DragThreshold() const { return _dragTH; }

  void OnCreate() override;
  void OnUpdate() override;
  bool WantsPostUpdate() const override { return false; }

  static void Describe(TypeBuilder<TapItemController>& t);

 private:
  bool _fingerDrag = false;
  Vec2 _mousePosition{};
  Vec3 _delta{};
  int _dragTH = 20;
  bool _isAlreadyProcessed = false;
  float _longPressTime = 0;  // 0: a touch held any time still taps
  double _touchStartTime = 0;
  int _firstFinger = 0;
};

}  // namespace zr
