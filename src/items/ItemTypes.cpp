// Registration of the item types, and the items' side of the other subsystems' seams.
#include "game_state/Seams.h"
#include "gimmicks/GimmickSeams.h"
#include "items/CombineObjectController.h"
#include "items/InventoryController.h"
#include "items/ItemController.h"
#include "items/ItemDetailImage.h"
#include "items/ItemRecords.h"
#include "level_flow/LevelFlowSeams.h"
#include "platform/core/ExactComponent.h"
#include "platform/scene/Registry.h"
#include "views/ViewSeams.h"

namespace zr {

namespace {

// A used-up item (Unlocked) counts as taken just like a held one, so an item that has already left
// the inventory is not taken for one still lying in the room.
bool IsTaken(StateEnum s) {
  return s == StateEnum::Open || s == StateEnum::Change2ndId || s == StateEnum::Change3rdId ||
         s == StateEnum::Unlocked;
}

}  // namespace

// Each hook is a plain assignment of a lambda that captures nothing, so a second call only stores
// the same functions again. Bars and items are looked up when a hook runs, so no scene object is
// kept between scenes.
void ConnectItemSeams() {
  GimmickHooks& g = GimmickSeams();
  // Asked for every object a restored door shows or hides: the class is final, so its exact type is looked for.
  g.isTakenItem = [](SceneObject* target) {
    ItemController* item = target ? ExactComponent<ItemController>(*target) : nullptr;
    if (!item) return false;
    // Initilize comes before State, so the answer does not depend on whether the item was set up
    // earlier.
    item->Initilize();
    return IsTaken(item->State());
  };
  // With a bar, tapEvent is handed over and the bar decides what the tap does. Without one no item
  // can be used, so the tapped object gets its no-unlock reaction directly.
  g.tryUseItem = [](SceneObject* inventory, IData* data, ITapEventOnNoUnlock* tapEvent) {
    if (InventoryController* bar = FindInventory(inventory)) bar->TryUseItem(data, tapEvent);
    else if (tapEvent) tapEvent->TapEventOnNoUnlock();
  };
  g.pointerClickWithItem = [](SceneObject* inventory, SceneObject* clicked) {
    if (InventoryController* bar = FindInventory(inventory)) bar->OnPointerClick(clicked);
  };
  g.removeNonSelectingItem = [](SceneObject* inventory, SceneObject* item) {
    InventoryController* bar = FindInventory(inventory);
    ItemController* controller = item ? item->GetComponent<ItemController>() : nullptr;
    if (bar && controller) bar->RemoveNonSelectingItem(controller);
  };

  LevelFlowHooks& l = LevelFlowSeams();
  // A property that is null or not an ItemProperty fails the cast and the entry is dropped
  // silently. The bar on the component's own object is preferred; FindInventory is only the
  // fallback.
  l.addItemFromSaveData = [](Component* inventory, const LevelItem& item) {
    auto* holder = dynamic_cast<ItemProperty*>(item.property.get());
    if (!inventory || !holder) return;
    InventoryController* bar = inventory->Owner()->GetComponent<InventoryController>();
    if (!bar) bar = FindInventory(inventory->Owner());
    if (bar) bar->AddItem(InventoryEnum::Default, *holder, true);
  };
  // The list receives a copy of the holder, but the copied shared pointer still leads to the same
  // item record.
  l.parkSavedItemProperty = [](const LevelItem& item) {
    if (auto* holder = dynamic_cast<ItemProperty*>(item.property.get()))
      InventoryController::SaveItemProperties().push_back(*holder);
  };
  l.clearSavedItems = [] { InventoryController::SaveItems() = {}; };

  GameStateSeams().destroyAllInventories = [] { InventoryControlSystem::DestroyAll(); };

  ViewSeams().initializeItem = [](SceneObject* item) {
    if (ItemController* c = item ? item->GetComponent<ItemController>() : nullptr) c->Initilize();
  };
}

// The strings are given separately from the C++ types, so renaming a class does not change its
// registered name. Connecting the hooks here means that registering the types is enough to make
// them work.
void RegisterItemTypes() {
  auto& r = TypeRegistry::Instance();
  r.Record<ItemProperty>("ItemProperty");
  r.Record<ItemPropertyList>("ItemPropertyList");
  r.Record<ItemInfoGetter>("ItemInfoGetter");
  r.Component<ItemController>("ItemController");
  r.Component<InventoryController>("InventoryController");
  r.Component<InventoryItem>("InventoryItem");
  r.Component<GrayMaskController>("GrayMaskController");
  r.Component<InventoryScrollControll>("InventoryScrollControll");
  r.Component<ItemDetailImage>("ItemDetailImage");
  r.Component<IconKeyController>("IconKeyController");
  r.Component<SpinDragItemDetail>("SpinDragItemDetail");
  r.Component<AccelerationDetecter>("AccelerationDetecter");
  r.Component<CombineObjectController>("CombineObjectController");
  r.Component<ShakeObjectController>("ShakeObjectController");
  ConnectItemSeams();
}

}  // namespace zr
