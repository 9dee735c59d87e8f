/*
 * Reads the touches of each frame and sorts them into taps and drags. A press records where and
 * when it began; the release is checked against the interface, the distance and the time, and what
 * passes is sent as a ray into the scene. While a finger is down, each frame also sends the
 * pointer's movement to the bus. The static flags are shared with the rest of the game and are
 * checked before a touch is acted on.
 */
#include "gimmicks/TapItemController.h"

#include "game_state/EventAction.h"
#include "game_state/GameInterfaces.h"
#include "platform/runtime/Engine.h"
#include "platform/scene/Registry.h"
#include "platform/ui/Canvas.h"
#include "platform/ui/Input.h"
#include "platform/ui/PointerDispatcher.h"
#include "platform/world/World.h"

namespace zr {

namespace {
constexpr float MAX_RAY_DISTANCE = 100;

// The IData of the hit object, or, when it has none, those of its ancestors (nearest first).
std::vector<Ref<IData>> TappablesOf(SceneObject* hit) {
  // The hit object must not be null. If it has no IData, the whole chain of parents is gathered,
  // not just the nearest one that has some. Refs are kept because one object's OnClick may destroy
  // another in the list.
  std::vector<Ref<IData>> out;
  for (IData* d : hit->GetComponents<IData>()) out.emplace_back(d);
  if (!out.empty()) return out;
  for (SceneObject* o = hit->Parent(); o; o = o->Parent())
    for (IData* d : o->GetComponents<IData>()) out.emplace_back(d);
  return out;
}
}  // namespace

void TapItemController::OnCreate() {
  // The flag is static and outlives the component, so a new router resets it.
  IsHidden = true;
  if (auto* events = GetComponent<EventSystem>()) _dragTH = events->DragThreshold();
}

void TapItemController::OnUpdate() {
  if (IsLock) return;
  if (IsDrag) {
    EventAction::HideElement();
    return;
  }
  Engine* engine = Engine::Current();
  if (!engine) return;
  InputQueue& input = engine->Service<InputQueue>();
  const std::vector<Touch> touches = input.Touches();
  if (!touches.empty()) _firstFinger = touches.front().fingerId;
  for (const Touch& touch : touches) {
    if (touch.phase == TouchPhase::Began) {
      _fingerDrag = true;
      _mousePosition = touch.position;
      _delta = Vec3(touch.position, 0);
      _touchStartTime = engine->Time().realElapsed;
    } else if (touch.phase == TouchPhase::Ended || touch.phase == TouchPhase::Canceled) {
      _fingerDrag = false;
      // A touch the interface took (a close button, a window's backdrop) is not the world's, even when the
      // interface it hit went away with it.
      if (engine->Service<PointerDispatcher>().WasTouchOverUi(touch.fingerId)) continue;
      // With the default threshold of 20, a finger that moved 19 px still taps and one that moved
      // 20 does not.
      if (Vec2::Distance(_mousePosition, touch.position) >= static_cast<float>(_dragTH)) continue;
      if (_longPressTime > 0 && engine->Time().realElapsed - _touchStartTime > _longPressTime) continue;
      if (!IsHidden) {
        EventAction::HideElement();
        return;
      }
      // The press point is tried first, then the release point. If the first ray taps something it
      // sets the flag, and the second call only clears it, so one touch does not tap twice. If the
      // first finds nothing, the second still can.
      _isAlreadyProcessed = false;
      ClickAtItem(Vec3(_mousePosition, 0));
      ClickAtItem(Vec3(touch.position, 0));
      _mousePosition = Vec2{};
    }
  }
  if (_fingerDrag) {
    Vec3 pointer(input.PointerPosition(), 0);
    // `_delta` holds the last pointer position, not a distance: a press at x = 100 followed by 110
    // and 115 sends steps of 10 and 5.
    DragItem(pointer - _delta);
    _delta = pointer;
  }
}

void TapItemController::ClickAtItem(Vec3 position) {
  Engine* engine = Engine::Current();
  if (!engine) return;
  if (engine->Service<PointerDispatcher>().IsPointerOverUi(_firstFinger)) {
    _fingerDrag = false;
    return;
  }
  if (_isAlreadyProcessed) {
    _isAlreadyProcessed = false;
    return;
  }
  Camera* camera = Camera::Main();
  if (!camera) return;
  IsDrag = true;
  // The destructor clears IsDrag on every way out, including the early returns below; a flag left
  // set would stop later frames from handling touches.
  struct Clear {
    ~Clear() { IsDrag = false; }
  } clear;
  RaycastHit hit;
  if (!Physics::Raycast(camera->RayFromScreenPoint(position.XY()), &hit, MAX_RAY_DISTANCE) || !hit.object) return;
  Ref<TapItemController> self(this);
  for (auto& ref : TappablesOf(hit.object)) {
    IData* data = ref.Get();
    if (!data) continue;
    data->OnClick();
    // The tap may have destroyed this router, so no member may be touched after that.
    if (!self) return;
    // The progress is read after the tap (a door reports its progress once it is open); an object that went
    // away in its own OnClick reports nothing.
    if (IData* still = ref.Get()) OnUnlockIData.Invoke(still->GetProgress());
    _isAlreadyProcessed = true;
  }
}

void TapItemController::DragItem(Vec3 distance) {
  IsDrag = true;
  EventAction::SetDrag(distance);
  IsDrag = false;
}

void TapItemController::Describe(TypeBuilder<TapItemController>& t) {
  t.Doc("The tap router of 3D levels: short touches become rays from the main camera; every IData of the hit "
        "object gets OnClick() and its progress id goes to OnUnlockIData. World taps are blocked while IsLock is "
        "set; drags become the bus's drag steps.");
  t.Field("OnUnlockIData", &TapItemController::OnUnlockIData);
  t.Field("_dragTH", &TapItemController::_dragTH);
  t.Field("_longPressTime", &TapItemController::_longPressTime);
}

}  // namespace zr
