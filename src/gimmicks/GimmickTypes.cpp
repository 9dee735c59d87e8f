/*
 * Enters the gimmick types in the one shared TypeRegistry, pairing each C++ type with a text name
 * that equals its class name. UniqueId and OrderedLoadActive go in first, then doors and their
 * modules, tap events and switches, and last the tap router with the tap puzzles. Components go
 * through Component and records through Record, so a new type must be added with the call that
 * fits its kind. MultipleDoorController and the drum puzzles have no entry in this list.
 */
#include "gimmicks/GimmickTypes.h"

#include "gimmicks/DoorController.h"
#include "gimmicks/DoorModules.h"
#include "gimmicks/TapControls.h"
#include "gimmicks/TapEvent.h"
#include "gimmicks/TapItemController.h"
#include "gimmicks/TapPuzzles.h"
#include "gimmicks/UniqueId.h"
#include "level_flow/OrderedLoadActive.h"
#include "platform/scene/Registry.h"

namespace zr {

void RegisterGimmickTypes() {
  // Bound by reference so that the entries land in the shared registry; entries made in a local
  // copy would be lost when the function returns.
  auto& r = TypeRegistry::Instance();
  r.Component<UniqueId>("UniqueId");
  r.Component<OrderedLoadActive>("OrderedLoadActive");
  // Doors.
  r.Component<DoorController>("DoorController");
  // Door modules.
  r.Component<DoorController_ActiveObject>("DoorController_ActiveObject");
  r.Component<DoorController_DelayedActiveObject>("DoorController_DelayedActiveObject");
  r.Component<DoorController_ActiveObjectMultiple>("DoorController_ActiveObjectMultiple");
  r.Component<DoorController_ActiveBackButton>("DoorController_ActiveBackButton");
  r.Component<DoorController_ChangePriorityActiveObject>("DoorController_ChangePriorityActiveObject");
  r.Component<DoorController_FadeImage>("DoorController_FadeImage");
  r.Component<DoorController_DelayedFadeImage>("DoorController_DelayedFadeImage");
  r.Component<DoorController_PlaySound>("DoorController_PlaySound");
  r.Component<DoorController_DelayedPlaySound>("DoorController_DelayedPlaySound");
  r.Component<DoorController_Video>("DoorController_Video");
  r.Component<DoorController_Cutscene>("DoorController_Cutscene");
  r.Component<DoorController_MoveImageLookPos>("DoorController_MoveImageLookPos");
  r.Component<DoorController_DelayedMoveImageLookPos>("DoorController_DelayedMoveImageLookPos");
  r.Component<DoorController_SlideImage>("DoorController_SlideImage");
  r.Component<DoorController_GetItem>("DoorController_GetItem");
  r.Component<DoorController_DeleteItem>("DoorController_DeleteItem");
  r.Component<DoorController_Destroy>("DoorController_Destroy");
  r.Component<DoorController_Exit>("DoorController_Exit");
  r.Component<DoorController_Unlock>("DoorController_Unlock");
  r.Component<DoorController_SetEvent>("DoorController_SetEvent");
  r.Component<DoorController_Anim>("DoorController_Anim");
  // Tap events and switches.
  r.Component<TapEvent>("TapEvent");
  r.Component<TapEvent_Switch>("TapEvent_Switch");
  r.Component<EventButton>("EventButton");
  // Registered as a record rather than a component, as is FeedObject further down; the two calls
  // are not interchangeable.
  r.Record<ActionItemProperty>("ActionItemProperty");
  r.Component<ActionController>("ActionController");
  r.Component<UnlockObject>("UnlockObject");
  r.Component<ButtonClick>("ButtonClick");
  // The tap router of 3D levels and the tap-driven puzzles.
  r.Component<TapItemController>("TapItemController");
  r.Record<FeedObject>("FeedObject");
  r.Component<TapFeedObjectController>("TapFeedObjectController");
  r.Component<PuttingPlaceController>("PuttingPlaceController");
  r.Component<TapSwapButton>("TapSwapButton");
  r.Component<TapSwapObject>("TapSwapObject");
  r.Component<TapSwapObjectGroup>("TapSwapObjectGroup");
}

}  // namespace zr
