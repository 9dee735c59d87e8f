#pragma once
// Points where doors, door modules and tap events reach pieces that other subsystems own: the view tracker with
// the level's progress flags and its camera lock, views, slide-image sequences, items and the inventory, and the
// look positions of 3D levels. Each owner connects its piece when it is built; while a hook is empty the gimmicks
// act as if that piece did not exist (no progress is reported, no view moves, no item is taken or removed, a
// show/hide target is never an item or a 3D look position).
#include <functional>

namespace zr {

class IData;
class ITapEventOnNoUnlock;
class IUnlockData;
class SceneObject;
struct RecordBase;

struct GimmickHooks {
  // The progress flags held by the view tracker (`Progress` of `SlideImagePlayer`), or null when there is no
  // view tracker or it holds none.
  std::function<IUnlockData*()> progress;
  // The view tracker's camera lock: `OnLockCameraMovement(hideCameraButton)` and `OnUnlockCameraMovement()`.
  std::function<void(bool hideCameraButton)> lockCameraMovement;
  std::function<void()> unlockCameraMovement;
  // Moves to a view: `MoveToCamera()` on it, activate it, then `OnMovePos(view)` of the view tracker. `view` is
  // the scene object carrying the `ImageLookPosition`.
  std::function<void(SceneObject* view)> moveToView;
  // Starts a slide-image sequence on the pooled slide-image player; `data` is the module's `SlideImageData`.
  std::function<void(const RecordBase& data)> startSlide;
  // The scene object of the sequence's end tap event (`_onEndSlideTapEvent`), or null.
  std::function<SceneObject*(const RecordBase& data)> slideEndTapEventObject;
  // Item guard of the show/hide modules restored from saved data: when `target` carries an item component,
  // initialise it and answer true when the player has already taken it (its state is `Open`).
  std::function<bool(SceneObject* target)> isTakenItem;
  // 3D levels: when `target` carries a look-position component (`PositionRotationController`), call its
  // `UnlockActive()` and answer true; otherwise answer false.
  std::function<bool(SceneObject* target)> unlockLookPosition;
  // Inventory: try the selected item on `data` (`TryUseItem`); `tapEvent` runs when the item does not open it.
  // `inventory` is the inventory's scene object, or null for the one in the object pool.
  std::function<void(SceneObject* inventory, IData* data, ITapEventOnNoUnlock* tapEvent)> tryUseItem;
  // Inventory: the player tapped `clicked` with an item selected (`OnPointerClick`).
  std::function<void(SceneObject* inventory, SceneObject* clicked)> pointerClickWithItem;
  // Inventory: use up the item of `item` whether selected or not (`RemoveNonSelectingItem`).
  std::function<void(SceneObject* inventory, SceneObject* item)> removeNonSelectingItem;
};

// The process-wide hooks (created on first use).
GimmickHooks& GimmickSeams();

}  // namespace zr
