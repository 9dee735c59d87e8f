/*
 * Both features split the work in two: a scene component holds the configured objects and the
 * progress state, and an action object, built from a parameter struct, does the work while the
 * item is open in the detail view. The inventory bar keeps the action of the opened item, calls
 * Activate before showing the view, passes taps on the view to TapAction and polls TickAction from
 * its own update. Either call may return the unique ids of slots to take out of the bar, while
 * nullopt leaves the bar alone. Combining answers only to taps, shaking only to ticks.
 */
#pragma once
// Combining and shaking. CombineObjectController sits on the model child of an item and names the item it
// belongs to (`_itemFirst`) and the item that results (`_itemSecond`); two held items whose current targets are
// equal combine into the result when the player taps the detail view of one with the other selected.
// ShakeObjectController sits on the model child of an item that turns into another one when the device is
// shaken while its detail view is open.
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "game_state/GameInterfaces.h"
#include "items/ItemRecords.h"
#include "platform/core/Event.h"
#include "platform/core/Object.h"

namespace zr {

class ItemController;
class ItemDetailImage;
class AccelerationDetecter;
class SoundController;

enum class ChangeableEnum { Click = 0, Item = 1 };
std::span<const EnumName<ChangeableEnum>> DescribeEnum(ChangeableEnum);

struct CombineActionParam : InventoryActionParameter {
  CombineActionParam(std::string id, std::string uniqueId, int progress, std::function<void()> onCombine,
                     SceneObject* first, std::shared_ptr<ItemInfoGetter> second)
      : InventoryActionParameter(std::move(id), std::move(uniqueId), progress, std::move(onCombine)),
        _first(first), _second(std::move(second)) {}
  Ref<SceneObject> _first;
  // Shared ownership, unlike the Ref beside it: the record of the result stays alive as long as
  // the action or this parameter holds it.
  std::shared_ptr<ItemInfoGetter> _second;
};

class CombineInventoryAction : public IInventoryAction {
 public:
  // Static, so one event serves all combining actions. Every enabled bar listens, and a bar drops
  // the call unless the InventoryEnum argument equals its own name.
  static inline Event<InventoryEnum, const ItemProperty&, bool> AddItemToInventory;
  explicit CombineInventoryAction(const CombineActionParam& param);
  // The argument is the bar's selected slot, or null when nothing is selected. It points into the
  // bar's slot vector, so it must not be kept or used after an item has been added or removed.
  std::optional<std::vector<std::string>> TapAction(ButtonClass* selectedItem) override;
  // The bar polls this on each update; nullopt means there is nothing to remove and the action
  // stays in place.
  std::optional<std::vector<std::string>> TickAction() override { return std::nullopt; }
  void Activate() override {}
  void CloseOrNext();
  void GetItemCombineAfter();
  void AddItem(const std::shared_ptr<ItemInfoGetter>& item);

 private:
  std::string _id;
  std::string _uniqueId;
  int _progressId = 0;
  std::shared_ptr<ItemInfoGetter> _itemSecond;
  std::vector<std::string> _deleteIdList;
};

class CombineObjectController : public Component, public IData, public IInventoryActionFactory, public ProgressSetter {
 public:
  // Null until _combineInfo has been filled, so callers have to test the result; the bar uses a
  // non-null answer to decide whether a newly added item opens its detail view.
  std::shared_ptr<ICombine> CombineInfo() const { return _combineInfo; }
  void InitializeCombineInfo();
  void SetItems(std::shared_ptr<ItemInfoGetter> firstItem);
  std::shared_ptr<IInventoryAction> CreateInventoryAction() override;
  std::string GetUniqueId();
  ItemController* GetFirstItem() const;
  ItemController* GetSecondItem() const;
  void OnCombine();

  std::string GetId() override;
  void OnClick() override {}
  void UnLock() override {}
  void ActionElement(StateCallback callback) override { _action = std::move(callback); }
  int GetProgress() override;
  void SetProgressId(int progressId) override { _progressId = progressId; }
  SceneObject* GetSceneObject() override { return Owner(); }

  void OnStart() override;
  void OnEnable() override;
  void OnDisable() override;
  // No per-frame work is needed here because combining is driven by taps that arrive through the
  // inventory action.
  bool WantsUpdate() const override { return false; }
  bool WantsPostUpdate() const override { return false; }
  static void Describe(TypeBuilder<CombineObjectController>& t);

 private:
  std::string _id;
  Ref<SceneObject> _itemFirst;
  Ref<SceneObject> _itemSecond;
  Asset<AudioClip> _changeClip;
  int _progressId = 0;
  ChangeableEnum _changeBy = ChangeableEnum::Item;

  Ref<ItemController> _parentItem;
  bool _isActive = false;
  bool _isClick = false;
  StateEnum _state = StateEnum::Close;
  StateCallback _action;
  bool _isInitialized = false;
  std::shared_ptr<CombineInfoGetter> _combineInfo;
  void EventAction_ActionOpen(const std::string&, const std::function<void()>&) {}
  void EventAction_Save();
  ItemController* ParentItem();
};

struct ShakeActionParam : InventoryActionParameter {
  ShakeActionParam(std::string id, std::string uniqueId, int progress, std::function<void()> onUnlock,
                   SceneObject* first, SceneObject* second, int shakeCount, SpriteList afterImages)
      : InventoryActionParameter(std::move(id), std::move(uniqueId), progress, std::move(onUnlock)),
        _first(first), _second(second), _shakeLimit(shakeCount), _afterImages(std::move(afterImages)) {}
  Ref<SceneObject> _first;
  Ref<SceneObject> _second;
  // Default of one shake; the constructor above replaces it with the count it is given.
  int _shakeLimit = 1;
  SpriteList _afterImages;
};

class ShakeInventoryAction : public IInventoryAction {
 public:
  explicit ShakeInventoryAction(const ShakeActionParam& param);
  std::optional<std::vector<std::string>> TapAction(ButtonClass*) override { return std::nullopt; }
  // Polled by the bar on each update. A non-empty list ends the action: the bar swaps in a default
  // action and removes the listed slots. An empty list or nullopt lets the polling go on.
  std::optional<std::vector<std::string>> TickAction() override;
  void Activate() override;

 private:
  std::string _id;
  std::string _uniqueId;
  int _progressId = 0;
  Ref<SceneObject> _itemFirst;
  Ref<SceneObject> _itemSecond;
  int _shakeLimit = 1;
  SpriteList _afterImages;
  Ref<AccelerationDetecter> _accelerationDetecter;
  Ref<ItemDetailImage> _itemDetailImage;
  std::function<void()> _onUnlock;
  std::vector<std::string> _deleteIdList;
  void GetNewItem();
};

class ShakeObjectController : public Component, public IData, public IInventoryActionFactory, public ProgressSetter {
 public:
  std::shared_ptr<IInventoryAction> CreateInventoryAction() override;
  void OnUnlock();
  std::string GetUniqueId();

  // Returns the connected id and not _id, so code that matches this object through IData compares
  // against _connectedId.
  std::string GetId() override { return _connectedId; }
  void OnClick() override;
  void UnLock() override {}
  void ActionElement(StateCallback callback) override { _action = std::move(callback); }
  // Progress counts only once the state is Open: with _progressId 7 this gives 0 while closed,
  // which is the starting state, and 7 afterwards.
  int GetProgress() override { return _state == StateEnum::Open ? _progressId : 0; }
  void SetProgressId(int progressId) override { _progressId = progressId; }
  SceneObject* GetSceneObject() override { return Owner(); }

  void OnCreate() override;
  void OnStart() override;
  void OnEnable() override;
  void OnDisable() override;
  // Shakes are followed by the action's TickAction, which the bar calls, so the component asks for
  // no updates of its own.
  bool WantsUpdate() const override { return false; }
  bool WantsPostUpdate() const override { return false; }
  static void Describe(TypeBuilder<ShakeObjectController>& t);

 private:
  std::string _id;
  Ref<SceneObject> _originalObj;
  Ref<SceneObject> _shakeAfterObj;
  int _shakeCount = 1;
  SpriteList _shakeAfterImages;
  Asset<AudioClip> _changeClip;
  int _progressId = 0;
  ChangeableEnum _changeBy = ChangeableEnum::Item;

  Ref<ItemController> _parentItem;
  std::string _connectedId;
  bool _isClick = false;
  StateEnum _state = StateEnum::Close;
  StateCallback _action;
  void EventAction_ActionOpen(const std::string&, const std::function<void()>&) {}
  void EventAction_Save();
};

}  // namespace zr
