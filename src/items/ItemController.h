#pragma once
// An item placed in a room: the tap shows it (its pick-up or detail pictures in the detail view for an image
// item, a flight to the camera and a spin for a 3D item) and hands its record to the inventory through the
// static callback AddItemToInventory; its state in the level store says whether it lies in the room, is held
// (with its first, second or third target in force) or is used up, and is restored at every creation.
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "game_state/GameInterfaces.h"
#include "game_state/SaveDataInLevel.h"
#include "items/ItemRecords.h"
#include "platform/core/Event.h"
#include "platform/core/Object.h"
#include "platform/runtime/Routine.h"
#include "platform/ui/PointerEvents.h"

namespace zr {

class SoundController;
class AudioSource;
class TapEvent;

class ItemController final : public Component, public IData, public IPointerClickHandler, public ProgressSetter {
 public:
  static constexpr float FullCircle = 360;
  // Every enabled inventory bar subscribes (inventory, item, isFromSaveData).
  static inline Event<InventoryEnum, const ItemProperty&, bool> AddItemToInventory;

  void Initilize();
  // The holder; built first when it does not exist yet.
  const ItemProperty& GetItemProperty();
  std::shared_ptr<ItemInfoGetter> ItemInfo() const { return _itemInfo; }
  StateEnum State() const { return _state; }
  const std::string& TargetObjectId() const { return _targetObjectId; }
  const SpriteList& DetailImages() const { return _detailImages; }
  InventoryEnum Inventory() const { return _inventory; }

  void OnClick() override;
  // A click on a picture item. 3D items are tapped by the level's tap router alone (it casts its own ray), so that
  // one tap is not taken twice.
  void OnPointerClick(const PointerEventData&) override {
    if (Owner()->GetTransform().IsRect()) OnClick();
  }
  void AddElement(bool isFromSaveData);
  void ForceAddElement();
  void ShowDetailImage();
  void OnCombine();
  void ActiveItems();
  bool IsConsumable();
  void OnUseItem();
  std::string GetTargetObjectId() { return _targetObjectId; }
  Asset<Sprite> GetInventoryImage() { return _inventoryItemImage; }
  const SpriteList& GetDetailImages() { return _detailImages; }
  std::string GetUniqueId();
  std::shared_ptr<ICombine> GetCombine();
  std::shared_ptr<IInventoryAction> GetInventoryAction();
  void PlayGetSE();
  void EventAction_Save();
  void EventAction_Drag(Vec3 d);
  void EventAction_Hide(bool value) { AddElement(value); }
  // Builds the record when it does not exist yet.
  void InitializeItemInfo();
  bool IsActiveItem() const { return _isActiveItem; }

  // IData
  std::string GetId() override { return _id; }
  void UnLock() override {}
  void ActionElement(StateCallback) override {}
  int GetProgress() override { return _progressId; }
  // ProgressSetter
  void SetProgressId(int progressId) override { _progressId = progressId; }
  SceneObject* GetSceneObject() override { return Owner(); }

  void OnCreate() override;
  void OnEnable() override;
  void OnDisable() override;
  bool WantsUpdate() const override { return false; }
  bool WantsPostUpdate() const override { return false; }

  static void Describe(TypeBuilder<ItemController>& t);

 private:
  std::string _targetObjectId;
  Asset<Sprite> _inventoryItemImage;
  InventoryEnum _inventory = InventoryEnum::Default;
  float _durationShowTime = 2;
  float _timeMovingToPlayer = 1;
  bool _canRotate = false;
  Vec3 _offset{};
  bool _isRotateToCamera = false;
  Vec3 _rotateAngle{};
  Asset<AudioClip> _clickClip;
  Asset<AudioClip> _moveClip;
  Asset<AudioClip> _rotateClip;
  SpriteList _detailImages;
  int _progressId = 0;
  bool _isConsumable = true;
  SpriteList _getDetailImage;
  Ref<TapEvent> _tapEvent;
  Asset<AudioClip> _initClip;
  Ref<AudioSource> _getSE;
  std::string _2ndTargetObjectId;
  bool _consumeOn2nd = false;
  std::string _3rdTargetObjectId;
  bool _consumeOn3rd = false;
  Ref<SceneObject> _detailModel;

  bool _isShowObject = true;
  std::string _id;
  Ref<SoundController> _soundController;
  ItemProperty _itemProperty;
  bool _hasItemProperty = false;
  bool _hasStore = false;
  StateEnum _state = StateEnum::Close;
  Quat _startRot{};
  bool _isActiveItem = false;
  bool _isFromInventory = false;
  float _offsetLength = 0;
  bool _showed = false;
  bool _alreadyInitialized = false;
  std::shared_ptr<ItemInfoGetter> _itemInfo;

  void AddItemFromSaveData();
  void DeactivateAgainOnOrderedLoad();
  void ReportProgress();
  static Routine MoveToCamera(ItemController* self);
  static Routine Rotate(ItemController* self);
  static Routine RotateToAngle(ItemController* self);
};

}  // namespace zr
