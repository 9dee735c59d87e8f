#pragma once
// The records through which items travel: the item contract IItem, the holder ItemProperty, the level's list of
// holders ItemPropertyList, the item record ItemInfoGetter with its use rule, the combine record contract
// ICombine with CombineInfoGetter, and the inventory-action contracts that the detail view runs for the item in
// force.
//
// ItemPropertyList is the level's data asset (a file in data/) listing every item of the level that can be held,
// which MainGameInitializer reads at start-up to put held items back into the inventory. An entry without an
// item, or whose item has an empty unique id, is skipped.
//
// The state of an item in the level store, under its unique id: no entry, Locked, Close, InProcess or
// LockAnotherProgress: lying in the room; Open: held, first target in force; Change2ndId / Change3rdId: held,
// the second / third target in force; Unlocked: used up.
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "game_state/StateEnum.h"
#include "platform/core/Object.h"
#include "platform/scene/Assets.h"
#include "platform/scene/FieldCodec.h"

namespace zr {

template <class T>
class TypeBuilder;
class ICombine;
class IInventoryAction;
struct ButtonClass;
class SceneObject;

// Which inventory bar receives an item; a bar only accepts items of its own value.
enum class InventoryEnum { Default = 0, Inventory1 = 1, Inventory2 = 2, Inventory3 = 3 };
std::span<const EnumName<InventoryEnum>> DescribeEnum(InventoryEnum);

using SpriteList = std::vector<Asset<Sprite>>;

// The item contract; the inventory only talks to items through it.
class IItem {
 public:
  virtual ~IItem() = default;
  virtual bool IsConsumable() { return true; }
  virtual void OnUseItem() {}
  virtual std::string GetTargetObjectId() { return {}; }
  virtual void SetCombine(std::shared_ptr<ICombine>) {}
  virtual std::shared_ptr<ICombine> GetCombine() { return nullptr; }
  virtual std::shared_ptr<IInventoryAction> GetInventoryAction() { return nullptr; }
  virtual std::string GetUniqueId() const = 0;
  // Whether the unique id is id (without copying it where the item keeps it as it is).
  virtual bool HasUniqueId(std::string_view id) const { return GetUniqueId() == id; }
  virtual Asset<Sprite> GetInventoryImage() { return {}; }
  virtual const SpriteList& GetDetailImages();
  virtual const SpriteList& GetOnGetDetailImages();
  virtual Asset<AudioClip> GetAudioClip() { return {}; }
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

// The item record: what travels into the inventory, and what an item list holds.
class ItemInfoGetter : public RecordBase, public IItem, public std::enable_shared_from_this<ItemInfoGetter> {
 public:
  ItemInfoGetter() = default;
  ItemInfoGetter(bool isConsumable, std::string targetObjectId, std::shared_ptr<IInventoryAction> inventoryAction,
                 std::string uniqueId, Asset<Sprite> sprite, SpriteList detailImages, Asset<AudioClip> getSE,
                 std::string secondTargetObjectId, std::string thirdTargetObjectId, int progressId,
                 std::function<void()> onClick, SpriteList getDetailImages);

  bool IsConsumable() override;
  void OnUseItem() override;
  // The current target: the saved state picks the second or third target, anything else the first.
  std::string GetTargetObjectId() override;
  void SetCombine(std::shared_ptr<ICombine> combine) override { _combine = std::move(combine); }
  std::shared_ptr<ICombine> GetCombine() override { return _combine; }
  std::shared_ptr<IInventoryAction> GetInventoryAction() override;
  std::string GetUniqueId() const override { return _uniqueId; }
  bool HasUniqueId(std::string_view id) const override { return _uniqueId == id; }
  Asset<zr::Sprite> GetInventoryImage() override { return _sprite; }
  const SpriteList& GetDetailImages() override { return _detailImages; }
  const SpriteList& GetOnGetDetailImages() override { return _getDetailImages; }
  Asset<AudioClip> GetAudioClip() override { return _getSE; }

  int GetProgressId() const { return _progressId; }
  // Writes the state under the unique id into the level store.
  void Save(StateEnum state);
  // The world item's reaction when the record is "clicked" (combining); nothing for a listed record.
  void OnClick();
  bool HasClickCallback() const { return static_cast<bool>(_onClickEvent); }
  // The 3D model that the detail view shows for the held item (a world item's `_detailModel`; none for a listed
  // record). Not saved: it belongs to the scene.
  SceneObject* GetDetailModel() const { return _detailModel.Get(); }
  void SetDetailModel(SceneObject* model) { _detailModel.Reset(model); }

  // Field access for the linter and the bar.
  const std::string& FirstTarget() const { return _targetObjectId; }
  const std::string& SecondTarget() const { return _2ndTargetObjectId; }
  const std::string& ThirdTarget() const { return _3rdTargetObjectId; }
  const Asset<zr::Sprite>& InventorySprite() const { return _sprite; }

  static void Describe(TypeBuilder<ItemInfoGetter>& t);

 private:
  bool _isConsumable = true;
  std::string _targetObjectId;
  std::shared_ptr<ICombine> _combine;
  std::shared_ptr<IInventoryAction> _inventoryAction;
  std::string _uniqueId;
  Asset<zr::Sprite> _sprite;
  SpriteList _detailImages;
  Asset<AudioClip> _getSE;
  std::string _2ndTargetObjectId;
  std::string _3rdTargetObjectId;
  int _progressId = 0;
  SpriteList _getDetailImages;
  std::function<void()> _onClickEvent;
  Ref<SceneObject> _detailModel;

  std::optional<StateEnum> SavedState() const;
  bool IsLastTarget(const std::string& current) const;
};

// ---------------------------------------------------------------- combining records

class ICombine {
 public:
  virtual ~ICombine() = default;
  virtual std::shared_ptr<ItemInfoGetter> GetCombineAfter() = 0;
  virtual std::string GetUniqueId() = 0;
  virtual std::string GetId() = 0;
  virtual std::shared_ptr<IItem> GetConsumable() = 0;
  virtual void SetConsumable(std::shared_ptr<ItemInfoGetter> item) = 0;
  virtual void SetCombineAfter(std::shared_ptr<ItemInfoGetter> item) = 0;
};

class CombineInfoGetter : public ICombine {
 public:
  CombineInfoGetter(std::shared_ptr<ItemInfoGetter> combineAfter, std::shared_ptr<IItem> consumable, std::string id,
                    std::string uniqueId)
      : _combineAfter(std::move(combineAfter)), _consumable(std::move(consumable)), _id(std::move(id)),
        _uniqueId(std::move(uniqueId)) {}
  std::shared_ptr<ItemInfoGetter> GetCombineAfter() override { return _combineAfter; }
  std::string GetUniqueId() override { return _uniqueId; }
  // The key two halves meet on: the owning item's current target.
  std::string GetId() override {
    std::shared_ptr<IItem> item = _consumable.lock();
    return item ? item->GetTargetObjectId() : std::string();
  }
  std::shared_ptr<IItem> GetConsumable() override { return _consumable.lock(); }
  void SetConsumable(std::shared_ptr<ItemInfoGetter> item) override { _consumable = std::move(item); }
  void SetCombineAfter(std::shared_ptr<ItemInfoGetter> item) override { _combineAfter = std::move(item); }

 private:
  std::shared_ptr<ItemInfoGetter> _combineAfter;
  // The owning item holds this record, so the record only watches it.
  std::weak_ptr<IItem> _consumable;
  std::string _id;
  std::string _uniqueId;
};

// ---------------------------------------------------------------- inventory actions

// What taps on the detail view and each frame do for the item in force. A returned list names the unique ids
// of the items whose slots the bar removes.
class IInventoryAction {
 public:
  virtual ~IInventoryAction() = default;
  virtual std::optional<std::vector<std::string>> TapAction(ButtonClass* selectedItem) = 0;
  virtual std::optional<std::vector<std::string>> TickAction() = 0;
  virtual void Activate() = 0;
};

// A component on an item's model object that makes the item's action.
class IInventoryActionFactory {
 public:
  virtual ~IInventoryActionFactory() = default;
  virtual std::shared_ptr<IInventoryAction> CreateInventoryAction() = 0;
};

struct InventoryActionParameter {
  InventoryActionParameter() = default;
  InventoryActionParameter(std::string id, std::string uniqueId, int progress, std::function<void()> onUnlock)
      : _id(std::move(id)), _uniqueId(std::move(uniqueId)), _progress(progress), _onUnlock(std::move(onUnlock)) {}
  virtual ~InventoryActionParameter() = default;
  std::string _id;
  std::string _uniqueId;
  int _progress = 0;
  std::function<void()> _onUnlock;
};

// Pages through the detail pictures.
class DefaultInventoryAction : public IInventoryAction {
 public:
  explicit DefaultInventoryAction(const InventoryActionParameter* param = nullptr);
  std::optional<std::vector<std::string>> TapAction(ButtonClass* selectedItem) override;
  std::optional<std::vector<std::string>> TickAction() override { return std::nullopt; }
  void Activate() override {}
};

void RegisterItemTypes();
// Connects the items to the seams of the gimmicks, the level flow, the game state and the views (idempotent).
void ConnectItemSeams();

}  // namespace zr
