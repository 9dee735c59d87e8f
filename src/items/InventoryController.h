#pragma once
// The inventory bars. InventoryController builds one slot element per held item from a template, keeps a fixed
// number of slots filled with placeholders named "null", greys every filled slot but the selected one, tries the
// selected item on tapped targets, removes the slots of used-up items, runs the inventory action in force for the
// detail view, and slides in and out. Several bars may exist, each taking only the items of its InventoryEnum.
//
// Companions: ButtonClass (the bar's record of one slot), InventoryItem (component of a slot element),
// GrayMaskController (grey overlay of an element), InventoryControlSystem (the registry of bar canvases kept
// across scene loads) and InventoryScrollControll (the pointer on the bar's content: dragging an item out of the
// bar and dropping it on a target).
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "game_state/GameInterfaces.h"
#include "items/ItemRecords.h"
#include "platform/core/Object.h"
#include "platform/runtime/Routine.h"
#include "platform/ui/Graphics.h"
#include "platform/ui/PointerEvents.h"

namespace zr {

class Button;
class GridLayoutGroup;
class ScrollRect;
class SoundController;
class ItemController;
class InventoryItem;
class ObjectTreeCopier;

enum class DirectionEnum { Horizontal = 0, Vertical = 1 };
std::span<const EnumName<DirectionEnum>> DescribeEnum(DirectionEnum);

class GrayMaskController : public Component {
 public:
  void SetGrayMask(bool on);
  void OnCreate() override;
  bool WantsUpdate() const override { return false; }
  bool WantsPostUpdate() const override { return false; }
  static void Describe(TypeBuilder<GrayMaskController>& t);

 private:
  Ref<SceneObject> _grayMask;
  Ref<SceneObject> _copy;
};

// One slot of a bar.
struct ButtonClass {
  ButtonClass(SceneObject* rect, const std::string& itemId);
  ButtonClass(SceneObject* rect, const ItemProperty& item, InventoryItem* inventoryItem = nullptr);

  SceneObject* ButtonRect() const { return _buttonRect.Get(); }
  InventoryItem* GetInventoryItem() const { return _inventoryItem.Get(); }
  Image* GrayMask() const { return _grayMask.Get(); }
  bool IsCanOpen(const std::string& openId) const;
  void SetGrayMask(bool on);
  void ShowItemDetailImage();
  std::shared_ptr<ICombine> GetCombine() const;
  void OnUseItem();

  Ref<SceneObject> _buttonRect;
  Ref<InventoryItem> _inventoryItem;
  Ref<Image> _grayMask;
  std::shared_ptr<IItem> Consumable;
};

class InventoryItem : public Component {
 public:
  void Setup(const ItemProperty& item, std::function<void()> onTapDetailImage);
  void ShowZoomModel();
  void ShowDetailImage() { ShowZoomModel(); }
  void WhiteOutGrayMask();
  void SubscribeOnSelectItem(std::function<void()> callback);
  Image* GrayMaskImage() const { return _grayMask.Get(); }
  Image* ItemImage() const { return _itemImage.Get(); }
  std::shared_ptr<IItem> ItemConsumable;
  SpriteList DetailImages;
  std::shared_ptr<IInventoryAction> InventoryAction;

  bool WantsUpdate() const override { return false; }
  bool WantsPostUpdate() const override { return false; }
  static void Describe(TypeBuilder<InventoryItem>& t);

 private:
  Ref<Image> _grayMask;
  Ref<Image> _itemImage;
  std::function<void()> _onTapDetailImage;
  Ref<Button> _button;
};

class InventoryController : public Component {
 public:
  // World items restored as held while no bar listened; drained by the next bar enabled.
  static std::vector<Ref<ItemController>>& SaveItems();
  // Items of the level's item list that the start-up found no active bar for.
  static std::vector<ItemProperty>& SaveItemProperties();

  void AddItem(InventoryEnum inventory, const ItemProperty& itemProperty, bool isFromSaveData);
  void AddItem(const std::string& itemId);
  void SelectItem(int slot);
  void TryUseItem(IData* data, ITapEventOnNoUnlock* tapEvent);
  void OnPointerClick(SceneObject* clickedObject);
  void RemoveNonSelectingItem(ItemController* item);
  void OnTapDetailImage();
  void SelectRemoveItem(const std::string& id);
  void RemoveFromMenu();
  void RemoveSelectedItemFromMenu();
  void OpenClose();
  void ResizeContent();
  void SubtractionContent();
  void PlayClickSound();
  // Dragging an item out of the bar: TakeFromMenu starts it for the slot element named `name` (false when that
  // slot holds no item); MoveTakenItem moves the dragged picture to a screen point; DropTakenItem ends it over
  // `target` (an object under the pointer, or null): the item is selected and tried on the target's IData as a tap
  // on the target would (opened and used up or advanced, or the target's no-unlock reaction), and the picture goes.
  bool TakeFromMenu(const std::string& name);
  void MoveTakenItem(Vec2 screen);
  void DropTakenItem(SceneObject* target);
  bool IsTakingItem() const { return !_takenId.empty(); }
  SceneObject* TakenPicture() const { return _takenPicture.Get(); }
  bool IsNotNullElement(const std::string& name) const;

  InventoryEnum InvPosition() const { return _name; }
  int VisibleItems() const { return _visibleItems; }
  int ActualItemsCount() const { return _actualItemsCount; }
  bool MenuIsOpening() const { return _opening; }
  bool IsHorizontal() const { return _isHorizontal; }
  bool IsHorizontalHidden() const { return !_isHorizontal; }
  float GetElementHeight() const;
  bool IsScrollAble() const { return static_cast<int>(_buttons.size()) == _visibleItems; }
  const std::vector<ButtonClass>& Buttons() const { return _buttons; }
  // The unique id of the selected item, "" when none.
  std::string SelectedItemId() const;
  // The unique ids of the held items in slot order.
  std::vector<std::string> HeldItemIds() const;
  IInventoryAction* ActionInForce() const { return InventoryActionStrategy.get(); }

  std::shared_ptr<IInventoryAction> InventoryActionStrategy;

  void OnCreate() override;
  void OnEnable() override;
  void OnDisable() override;
  void OnUpdate() override;
  bool WantsPostUpdate() const override { return false; }
  static void Describe(TypeBuilder<InventoryController>& t);

 private:
  InventoryEnum _name = InventoryEnum::Default;
  Ref<SceneObject> _inventoryItem;
  Ref<SceneObject> Content;
  float _spacing = 0;
  DirectionEnum _position = DirectionEnum::Horizontal;
  TextAnchor _gridAlignment = TextAnchor::UpperLeft;
  float _openCloseTime = 0.3f;
  Asset<AudioClip> _clickClip;

  int _visibleItems = 0;
  bool _isSelecting = false;
  int _selected = -1;  // slot of the selected item
  std::string _selectedId;
  Ref<GridLayoutGroup> _grid;
  Ref<ScrollRect> _scrollRect;
  std::vector<ButtonClass> _buttons;
  int _actualItemsCount = 0;
  int _currentElementNumber = 0;
  int _removeIndex = -1;
  Vec2 _openPosition{}, _targetPosition{}, _startPosition{};
  bool _menuIsOpen = true;
  bool _opening = false;
  float _timer = 0;
  Ref<SoundController> _soundController;
  bool _isHorizontal = true;
  Vec2 _addSize{};
  bool _built = false;
  std::shared_ptr<ObjectTreeCopier> _slotCopier;  // the slot template, written once
  std::string _takenId;                            // the item being dragged out, "" when none
  Ref<SceneObject> _takenPicture;                  // its picture under the finger

  void Build();
  void EnableMaskWithoutSelected();
  void ClearSelection();
  void RemoveIds(const std::vector<std::string>& ids);
  int SlotOf(const std::string& uniqueId) const;
  SceneObject* CopyTemplate(const std::string& name);
  static Routine Slide(InventoryController* self);
};

// The registry of inventory canvases kept alive across scene loads. Each bar registers its parent (its canvas)
// with the bar's InventoryEnum; the canvas moves to the scene kept across loads and lives until DestroyAll (the
// erasing save cycle) or until a later scene registers a canvas of its own for the same InventoryEnum, which
// takes its place.
class InventoryControlSystem {
 public:
  static void DontDestroy(SceneObject* object, InventoryEnum type);
  static void DestroyObject(SceneObject* object);
  // The registered canvases that still exist, each once.
  static std::vector<Ref<SceneObject>> GetSavedObjects();
  static void DestroyAll();

 private:
  struct Saved {
    Ref<SceneObject> object;
    InventoryEnum type;
  };
  static std::vector<Saved> savedObjects;
  static std::vector<InventoryEnum> _enabledEnumList;
};

// The pointer on a bar's content area (`_content`, the bar's Content with its grid). A drag that starts on a
// filled slot and goes across the bar by more than 10 pixels (any way, when the bar does not scroll) takes the
// item out: its picture follows the finger and, let go over a target, the item is tried on it; let go elsewhere,
// it goes back. While an item is taken out, world taps and the player's moves wait.
class InventoryScrollControll : public Component,
                                public IPointerDownHandler,
                                public IPointerUpHandler,
                                public IBeginDragHandler,
                                public IDragHandler,
                                public IEndDragHandler {
 public:
  static constexpr float _minDragDistance = 10.0f;
  void Init();
  bool IsDragingItem() const { return _dragingItem; }

  void OnPointerDown(const PointerEventData& data) override;
  void OnPointerUp(const PointerEventData& data) override;
  void OnBeginDrag(const PointerEventData& data) override;
  void OnDrag(const PointerEventData& data) override;
  void OnEndDrag(const PointerEventData& data) override;
  void OnCreate() override { Init(); }
  void OnDisable() override;
  bool WantsUpdate() const override { return false; }
  bool WantsPostUpdate() const override { return false; }
  static void Describe(TypeBuilder<InventoryScrollControll>& t);

 private:
  Ref<SceneObject> _content;
  Ref<GridLayoutGroup> _grid;
  float _totalDragDelta = 0;
  bool _dragingItem = false;
  bool _isHorizontal = true;
  Ref<SceneObject> _dragOverObject;
  Ref<SceneObject> _clickedObject;
  Ref<InventoryController> _inventoryController;
  bool _initialized = false;

  // The slot element of the content that `o` is or lies in, or null.
  SceneObject* SlotElementOf(SceneObject* o) const;
  void EndTaking();
  static void HoldPlayer(bool hold);
};

// The bar's pool entry, or the first bar of the scene.
InventoryController* FindInventory(SceneObject* hint = nullptr);

}  // namespace zr
