#pragma once
// The records through which a level lists the items that can be held.
//
// IItem is the item contract that the inventory talks to; here it carries only what the level start-up reads
// (the unique id that keys the item's state). ItemProperty is the holder of one item; ItemPropertyList is the
// level's data asset (a file in data/) listing every item of the level that can be held, which
// MainGameInitializer reads at start-up to put held items back into the inventory. An entry without an item, or
// whose item has an empty unique id, is skipped.
#include <memory>
#include <string>
#include <vector>

#include "platform/scene/FieldCodec.h"

namespace zr {

template <class T>
class TypeBuilder;

class IItem {
 public:
  virtual ~IItem() = default;
  virtual std::string GetUniqueId() const = 0;
};

struct ItemProperty : RecordBase {
  ItemProperty() = default;
  explicit ItemProperty(std::shared_ptr<IItem> item) : Consumable(std::move(item)) {}
  // The item (a record implementing IItem, written with its "$type"); none for an empty holder.
  std::shared_ptr<IItem> Consumable;
  static void Describe(TypeBuilder<ItemProperty>& t);
};

struct ItemPropertyList : RecordBase {
  std::vector<ItemProperty> Items;
  static void Describe(TypeBuilder<ItemPropertyList>& t);
};

void RegisterItemTypes();

}  // namespace zr
