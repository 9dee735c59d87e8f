#include "items/ItemRecords.h"

#include "platform/scene/Registry.h"

namespace zr {

void ItemProperty::Describe(TypeBuilder<ItemProperty>& t) {
  t.Doc("The holder of one item: `Consumable` is the item record (with its \"$type\"), or null.");
  t.Field("Consumable", &ItemProperty::Consumable);
}

void ItemPropertyList::Describe(TypeBuilder<ItemPropertyList>& t) {
  t.Doc("Data asset of a level: every item that can be held, read by MainGameInitializer to put held items "
        "back into the inventory at start-up.");
  t.Field("Items", &ItemPropertyList::Items);
}

void RegisterItemTypes() {
  auto& registry = TypeRegistry::Instance();
  registry.Record<ItemProperty>("ItemProperty");
  registry.Record<ItemPropertyList>("ItemPropertyList");
}

}  // namespace zr
