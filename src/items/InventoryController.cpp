/*
 * Runs the inventory bars: fills slots with picked-up items, tracks the selected one, tries it on
 * scene objects and removes it once used. Items arrive through static events into AddItem, which
 * turns the first "null" placeholder into the item's slot. A first tap on a slot selects it, a
 * second opens the detail view and arms the item's action, whose taps and ticks can return ids to
 * remove. Dragging a slot out ends in the same TryUseItem path as a tap. Slot indices shift on
 * removal, so the selection is kept by id, and _removeIndex must be set just before
 * RemoveFromMenu. Bar canvases are kept across scene loads, one per inventory type.
 */
#include "items/InventoryController.h"

#include <algorithm>
#include <cmath>

#include "game_state/Data.h"
#include "game_state/EscapeEditorUtility.h"
#include "game_state/EventAction.h"
#include "gimmicks/TapItemController.h"
#include "items/CombineObjectController.h"
#include "items/ItemController.h"
#include "items/ItemDetailImage.h"
#include "platform/core/Log.h"
#include "platform/runtime/Engine.h"
#include "platform/scene/Clone.h"
#include "platform/scene/Registry.h"
#include "platform/ui/Input.h"
#include "platform/ui/Layout.h"
#include "platform/ui/Widgets.h"
#include "sound/SoundController.h"
#include "utility/ObjectPool.h"
#include "views/PlayerController.h"

namespace zr {

namespace {
constexpr EnumName<DirectionEnum> kDirectionNames[] = {{DirectionEnum::Horizontal, "Horizontal"},
                                                       {DirectionEnum::Vertical, "Vertical"}};
// Null when there is no pool or it has no detail view, so callers must test the result.
ItemDetailImage* PooledView() {
  ObjectPool* pool = ObjectPool::Instance();
  return pool ? pool->GetSpecificObject<ItemDetailImage>() : nullptr;
}
}  // namespace

std::span<const EnumName<DirectionEnum>> DescribeEnum(DirectionEnum) { return kDirectionNames; }

// ---------------------------------------------------------------- GrayMaskController

void GrayMaskController::OnCreate() {
  SceneObject* mask = _grayMask.Get();
  Engine* engine = Engine::Current();
  // Without a mask or an engine no copy is made, and SetGrayMask then does nothing.
  if (!mask || !engine) return;
  _copy.Reset(engine->Instantiate(*mask, Owner()));
  if (SceneObject* c = _copy.Get()) c->SetActive(false);
}

void GrayMaskController::SetGrayMask(bool on) {
  if (SceneObject* c = _copy.Get()) c->SetActive(on);
}

void GrayMaskController::Describe(TypeBuilder<GrayMaskController>& t) {
  t.Doc("Grey overlay of a slot element: a hidden copy of `_grayMask` made at creation, shown by SetGrayMask.");
  t.Field("_grayMask", &GrayMaskController::_grayMask);
}

// ---------------------------------------------------------------- ButtonClass

ButtonClass::ButtonClass(SceneObject* rect, const std::string&) : _buttonRect(rect) {}

// Entries made here carry a Consumable, which is how the rest of the code tells a filled slot from
// a placeholder; the other constructor leaves it empty.
ButtonClass::ButtonClass(SceneObject* rect, const ItemProperty& item, InventoryItem* inventoryItem)
    : _buttonRect(rect), _inventoryItem(inventoryItem), Consumable(item.Consumable) {
  if (inventoryItem) _grayMask.Reset(inventoryItem->GrayMaskImage());
}

// An empty target id matches nothing, so an item without a target cannot open an object whose own
// id is empty too.
bool ButtonClass::IsCanOpen(const std::string& openId) const {
  if (!Consumable) return false;
  std::string target = Consumable->GetTargetObjectId();
  return !target.empty() && target == openId;
}

void ButtonClass::SetGrayMask(bool on) {
  SceneObject* element = _buttonRect.Get();
  if (!element) return;
  // The item's own mask image comes first. Placeholders have none recorded, so for them the
  // GrayMaskController on the element is used, if there is one.
  if (Image* mask = _grayMask.Get()) {
    mask->Owner()->SetActive(on);
  } else if (auto* g = element->GetComponent<GrayMaskController>()) {
    g->SetGrayMask(on);
  }
}

void ButtonClass::ShowItemDetailImage() {
  if (InventoryItem* i = _inventoryItem.Get()) i->ShowZoomModel();
}

std::shared_ptr<ICombine> ButtonClass::GetCombine() const { return Consumable ? Consumable->GetCombine() : nullptr; }

// Marks the item as used and saves, but leaves the slot in the bar. Callers that use the item up
// must call RemoveFromMenu afterwards, not before, because that erases this entry.
void ButtonClass::OnUseItem() {
  if (Consumable) Consumable->OnUseItem();
  EscapeEditorUtility::DataSave(false);
}

// ---------------------------------------------------------------- InventoryItem

void InventoryItem::Setup(const ItemProperty& item, std::function<void()> onTapDetailImage) {
  ItemConsumable = item.Consumable;
  _onTapDetailImage = std::move(onTapDetailImage);
  // Emptied first so that an item without pictures reaches the model branch of ShowZoomModel
  // instead of showing pictures from an earlier setup.
  DetailImages.clear();
  if (ItemConsumable) {
    if (!ItemConsumable->GetDetailImages().empty()) DetailImages = ItemConsumable->GetDetailImages();
    InventoryAction = ItemConsumable->GetInventoryAction();
    if (Image* image = _itemImage.Get()) image->SetSprite(ItemConsumable->GetInventoryImage());
  }
  _button.Reset(GetComponent<Button>());
}

// Pictures win over the model: the model is looked up only when DetailImages is empty.
void InventoryItem::ShowZoomModel() {
  ItemDetailImage* view = PooledView();
  if (!view) return;
  if (!DetailImages.empty()) {
    view->ChangeShowDetailImage(DetailImages, ItemConsumable.get());
  } else {
    // An item without pictures shows its 3D model, when it has one, turned by dragging.
    auto* record = dynamic_cast<ItemInfoGetter*>(ItemConsumable.get());
    SceneObject* model = record ? record->GetDetailModel() : nullptr;
    if (!model) return;
    view->ChangeShowDetailModel(model, ItemConsumable.get());
  }
  // Reached only when pictures or a model were put on the view; both early returns leave the tap
  // callback unattached.
  view->SubscribeTapCallback(_onTapDetailImage);
}

// Changes the colour of the item picture, not the mask. Whether the mask shows is decided by
// ButtonClass::SetGrayMask.
void InventoryItem::WhiteOutGrayMask() {
  if (Image* image = _itemImage.Get()) image->SetColor(Color::White());
}

void InventoryItem::SubscribeOnSelectItem(std::function<void()> callback) {
  // Setup stores the button; the lookup covers a call made before Setup.
  Button* button = _button ? _button.Get() : GetComponent<Button>();
  if (!button) return;
  // Old listeners go first, otherwise subscribing twice would run the selection twice for one tap,
  // and the second run would open the detail view at once.
  button->OnClickEvent().RemoveAllListeners();
  button->OnClickEvent().AddListener(ListenerKey{this, "SelectItem"}, std::move(callback), weak_from_this());
}

void InventoryItem::Describe(TypeBuilder<InventoryItem>& t) {
  t.Doc("Component of a slot element of an inventory bar: `_itemImage` shows the item's picture, `_grayMask` "
        "greys the slot while it is not selected.");
  t.Field("_grayMask", &InventoryItem::_grayMask);
  t.Field("_itemImage", &InventoryItem::_itemImage);
}

// ---------------------------------------------------------------- InventoryController

std::vector<Ref<ItemController>>& InventoryController::SaveItems() {
  // One list for all bars, created on first use. OnEnable hands its items over and OnDisable of
  // any bar empties it.
  static std::vector<Ref<ItemController>> items;
  return items;
}

std::vector<ItemProperty>& InventoryController::SaveItemProperties() {
  static std::vector<ItemProperty> items;
  return items;
}

void InventoryController::OnCreate() { Build(); }

// Does its work once. The flag is set before anything can fail, so a bar without a grid is not
// built by a second call either.
void InventoryController::Build() {
  if (_built) return;
  _built = true;
  _isHorizontal = _position == DirectionEnum::Horizontal;
  SceneObject* parent = Owner()->Parent();
  // The parent is what gets kept across scene loads, so everything beside the bar under that
  // parent stays with it.
  if (parent) InventoryControlSystem::DontDestroy(parent, _name);
  // Decided once, at build time: with sound off or no clip, _soundController stays empty and
  // PlayClickSound is silent.
  if (!Data::IsOffSound() && _clickClip) _soundController.Reset(Owner()->GetOrAddComponent<SoundController>());
  SceneObject* templ = _inventoryItem.Get();
  // The template itself stays hidden; CopyTemplate switches each copy on.
  if (templ) templ->SetActive(false);
  SceneObject* content = Content.Get();
  if (content && content->Parent()) _scrollRect.Reset(content->Parent()->GetComponent<ScrollRect>());
  if (parent) parent->SetAsLastSibling();
  _grid.Reset(content ? content->GetComponent<GridLayoutGroup>() : nullptr);
  if (!_grid) {
    Log::Error("ZuraviRozorov: Need GridLayoutGroup component in content " + Owner()->Name());
    return;
  }
  GridLayoutGroup* grid = _grid.Get();
  Vec2 cell = templ ? templ->GetTransform().Size() : Vec2{100, 100};
  grid->SetCellSize(cell);
  grid->SetChildAlignment(_gridAlignment);
  grid->SetStartCorner(_isHorizontal ? GridCorner::UpperLeft : GridCorner::UpperRight);
  grid->SetSpacing({_spacing, _spacing});
  // Growth of the content for one slot beyond the visible ones. With a 100 by 120 cell and spacing
  // 10 it is {120, 0} for a horizontal bar and {0, 140} for a vertical one.
  _addSize = _isHorizontal ? Vec2{cell.x + 2 * _spacing, 0} : Vec2{0, cell.y + 2 * _spacing};
  // A negative time becomes 0, which Slide treats as finished after one frame.
  _openCloseTime = std::max(0.f, _openCloseTime);
  _menuIsOpen = true;
  // The resting place of the open bar. Both ends of every slide are computed from it, so the bar
  // must stand in its open position when it is built.
  _openPosition = Owner()->GetTransform().AnchoredPosition();
  if (ScrollRect* s = _scrollRect.Get()) {
    s->SetHorizontal(false);
    s->SetVertical(false);
  }
  Engine* engine = Engine::Current();
  ScreenInfo screen = engine ? engine->Service<ScreenInfo>() : ScreenInfo{};
  // The casts avoid integer division. A 1920 by 1080 screen gives 1.778 / 0.073 = 24.35, so 24;
  // 1080 by 1920 gives 7.7, so 7. A height of zero falls back to 1.
  int count = screen.height > 0 ? static_cast<int>(std::floor((float(screen.width) / float(screen.height)) / 0.073f)) : 1;
  // A very narrow screen would round down to 0 and leave the bar without visible slots.
  count = std::max(1, count);
  grid->SetConstraintCount(count);
  _visibleItems = 3 * count;
  // _actualItemsCount counts placeholders as well. The bound on i ends the loop even when no copy
  // can be made and that count stays where it is.
  for (int i = 0; i < _visibleItems && _actualItemsCount < _visibleItems; ++i) AddItem(std::string("null"));
}

void InventoryController::OnEnable() {
  using Add = void (InventoryController::*)(InventoryEnum, const ItemProperty&, bool);
  // AddItem is overloaded, so the cast picks the version that takes an item. Listening starts
  // before the parked items are handled, so an add event raised by one of them reaches this bar.
  Listen(ItemController::AddItemToInventory, this, static_cast<Add>(&InventoryController::AddItem));
  Listen(CombineInventoryAction::AddItemToInventory, this, static_cast<Add>(&InventoryController::AddItem));
  // A copy is walked because handling an item may change the shared list, which would invalidate
  // the loop.
  std::vector<Ref<ItemController>> parked = SaveItems();
  for (Ref<ItemController>& item : parked)
    if (ItemController* i = item.Get()) i->ForceAddElement();
}

void InventoryController::OnDisable() {
  using Add = void (InventoryController::*)(InventoryEnum, const ItemProperty&, bool);
  Unlisten(ItemController::AddItemToInventory, this, static_cast<Add>(&InventoryController::AddItem));
  Unlisten(CombineInventoryAction::AddItemToInventory, this, static_cast<Add>(&InventoryController::AddItem));
  SaveItems() = {};
}

// Makes a visible slot element under Content, for placeholders and items alike. Returns null when
// the template, the content or the engine is missing, and callers then leave the bar unchanged.
SceneObject* InventoryController::CopyTemplate(const std::string& name) {
  SceneObject* templ = _inventoryItem.Get();
  SceneObject* content = Content.Get();
  Engine* engine = Engine::Current();
  if (!templ || !content || !engine) return nullptr;
  // The copier is made from the template on the first call and reused for each later slot.
  if (!_slotCopier) _slotCopier = std::make_shared<ObjectTreeCopier>(*templ);
  SceneObject* copy = engine->PlaceCopy(_slotCopier->Build(), content);
  if (!copy) return nullptr;
  copy->SetName(name);
  copy->GetTransform().SetLocalRotation(Quat{});
  copy->GetTransform().SetLocalScale({1, 1, 1});
  copy->SetActive(true);
  return copy;
}

// Appends a placeholder slot: RemoveFromMenu and Build both pass "null", which makes the slot
// ignore the pointer.
void InventoryController::AddItem(const std::string& itemId) {
  SceneObject* copy = CopyTemplate(itemId);
  if (!copy) return;
  _buttons.emplace_back(copy, itemId);
  ++_actualItemsCount;
  // A placeholder added after a removal means one filled slot less: with 5 filled, removing one
  // brings this to 4. During Build the count is 0 and the test keeps it from going negative.
  if (_currentElementNumber > 0) --_currentElementNumber;
  EnableMaskWithoutSelected();
  if (Image* image = copy->GetComponent<Image>()) image->SetRaycastTarget(itemId != "null");
  if (Button* b = copy->GetComponent<Button>()) b->SetInteractable(itemId != "null");
}

// Looks up the current index by element name, since items are named by their unique id. Gives -1
// when absent; "null" would find the first placeholder.
int InventoryController::SlotOf(const std::string& uniqueId) const {
  for (size_t i = 0; i < _buttons.size(); ++i)
    if (SceneObject* o = _buttons[i].ButtonRect(); o && o->Name() == uniqueId) return static_cast<int>(i);
  return -1;
}

// Ignores items of other bars and items already held, so a repeated event adds no second slot. The
// rest fills a placeholder or appends a slot, wires up the callbacks and drops the current
// selection.
void InventoryController::AddItem(InventoryEnum inventory, const ItemProperty& itemProperty, bool isFromSaveData) {
  if (inventory != _name || !itemProperty.Consumable) return;
  std::string id = itemProperty.Consumable->GetUniqueId();
  for (const ButtonClass& b : _buttons)
    if (b.Consumable && b.Consumable->HasUniqueId(id)) return;
  PlayClickSound();
  if (!_menuIsOpen) OpenClose();
  // Filled slots come first and placeholders after them, because removal closes the gap and
  // appends the new placeholder at the end. The count of filled slots is therefore the index of
  // the first placeholder.
  int i = _currentElementNumber;
  // False once all visible slots are filled, and also when fewer slots exist than planned; the
  // item is then appended.
  bool intoPlaceholder = i < _visibleItems && i < static_cast<int>(_buttons.size());
  // The placeholder at slot i is a copy of the same template: it becomes the item's element in place (the same
  // as destroying it and putting a new copy at its index, without making and tearing down objects).
  SceneObject* copy = nullptr;
  if (intoPlaceholder && _buttons[i].ButtonRect()) {
    copy = _buttons[i].ButtonRect();
    copy->SetName(id);
  } else {
    copy = CopyTemplate(id);
  }
  if (!copy) return;
  InventoryItem* item = copy->GetComponent<InventoryItem>();
  // The callbacks look the bar up through this Ref on each call and do nothing when it no longer
  // resolves.
  Ref<InventoryController> self(this);
  if (item)
    item->Setup(itemProperty, [self] {
      if (InventoryController* c = self.Get()) c->OnTapDetailImage();
    });
  int slot;
  if (intoPlaceholder) {
    // Keeps the order of elements on screen equal to the order of _buttons.
    copy->SetSiblingIndex(static_cast<size_t>(i));
    _buttons[i] = ButtonClass(copy, itemProperty, item);
    ++_currentElementNumber;
    slot = i;
  } else {
    copy->SetAsLastSibling();
    _buttons.emplace_back(copy, itemProperty, item);
    ++_actualItemsCount;
    slot = static_cast<int>(_buttons.size()) - 1;
    // Only slots past the visible count enlarge the content: with 21 visible, the 22nd item is the
    // first to do so.
    if (static_cast<int>(_buttons.size()) > _visibleItems) ResizeContent();
  }
  if (item) {
    item->WhiteOutGrayMask();
    Ref<SceneObject> element(copy);
    // The listener keeps the element, not its index, and searches for the slot at tap time. An
    // index stored here would point at the wrong item after an earlier slot had been removed.
    item->SubscribeOnSelectItem([self, element] {
      InventoryController* c = self.Get();
      SceneObject* e = element.Get();
      if (!c || !e) return;
      for (size_t k = 0; k < c->_buttons.size(); ++k)
        if (c->_buttons[k].ButtonRect() == e) c->SelectItem(static_cast<int>(k));
    });
  }
  // Undoes the blocking that a placeholder got when it was made.
  if (Image* image = copy->GetComponent<Image>()) image->SetRaycastTarget(true);
  if (Button* b = copy->GetComponent<Button>()) b->SetInteractable(true);
  ClearSelection();
  EnableMaskWithoutSelected();
  // A newly gained item that can be combined opens its detail view at once, with its action armed
  // first as in SelectItem. Items added with isFromSaveData set skip this, so restoring a bar
  // opens no views.
  if (itemProperty.Consumable->GetCombine() && !isFromSaveData && item) {
    InventoryActionStrategy = item->InventoryAction;
    if (InventoryActionStrategy) InventoryActionStrategy->Activate();
    _buttons[slot].ShowItemDetailImage();
  }
}

// The three fields change together; a leftover _selectedId could otherwise match a slot again
// later.
void InventoryController::ClearSelection() {
  _isSelecting = false;
  _selected = -1;
  _selectedId.clear();
}

// Empty when nothing is selected, even if an id is still stored.
std::string InventoryController::SelectedItemId() const { return _isSelecting ? _selectedId : std::string(); }

std::vector<std::string> InventoryController::HeldItemIds() const {
  std::vector<std::string> ids;
  for (const ButtonClass& b : _buttons)
    if (b.Consumable) ids.push_back(b.Consumable->GetUniqueId());
  return ids;
}

// First tap selects, second tap on the same item opens it. Placeholders and indices outside the
// bar are ignored.
void InventoryController::SelectItem(int slot) {
  if (slot < 0 || slot >= static_cast<int>(_buttons.size()) || !_buttons[slot].Consumable) return;
  ButtonClass& button = _buttons[slot];
  std::string id = button.Consumable->GetUniqueId();
  if (_isSelecting && _selectedId == id) {
    if (InventoryItem* item = button.GetInventoryItem()) {
      // The action must be in place before the view is shown, because taps on the view go to
      // InventoryActionStrategy.
      InventoryActionStrategy = item->InventoryAction;
      if (InventoryActionStrategy) InventoryActionStrategy->Activate();
    }
    button.ShowItemDetailImage();
    return;
  }
  _isSelecting = true;
  _selectedId = id;
  _selected = slot;
  int found = SlotOf(id);
  if (found >= 0) {
    _removeIndex = found;
    if (GridLayoutGroup* g = _grid.Get()) g->MarkLayoutDirty();
    if (ScrollRect* s = _scrollRect.Get()) {
      if (_isHorizontal) s->SetHorizontal(false);
      else s->SetVertical(false);
    }
  }
  EnableMaskWithoutSelected();
}

// Greys the filled slots, then clears the selected one. With three items and the second selected,
// slots 0 to 2 are masked and slot 1 is shown again. Without a selection all three stay grey.
void InventoryController::EnableMaskWithoutSelected() {
  if (_currentElementNumber == 0) return;
  int n = std::min<int>(_currentElementNumber, static_cast<int>(_buttons.size()));
  for (int i = 0; i < n; ++i) _buttons[i].SetGrayMask(true);
  if (_isSelecting) {
    int s = SlotOf(_selectedId);
    if (s >= 0) _buttons[s].SetGrayMask(false);
  }
}

// Uses the selected item on the target if their ids match. In every other case, including no
// selection or no target, the target's wrong-item reaction runs when one is given.
void InventoryController::TryUseItem(IData* data, ITapEventOnNoUnlock* tapEvent) {
  int slot = _isSelecting ? SlotOf(_selectedId) : -1;
  if (slot >= 0 && data && _buttons[slot].IsCanOpen(data->GetId())) {
    data->UnLock();
    slot = SlotOf(_selectedId);  // the unlock may have changed the bar
    if (slot < 0) return;
    // A reusable item stays in its slot and stays selected, so it can be tried on the next target
    // straight away.
    if (_buttons[slot].Consumable->IsConsumable()) {
      _removeIndex = slot;
      // Before RemoveFromMenu, which erases the entry this call works on.
      _buttons[slot].OnUseItem();
      RemoveFromMenu();
      ClearSelection();
      EnableMaskWithoutSelected();
    } else {
      _buttons[slot].OnUseItem();
    }
    return;
  }
  if (tapEvent) tapEvent->TapEventOnNoUnlock();
}

// Tap route that starts from the object hit and searches its ancestors for the IData. A mismatch
// does nothing here, whereas TryUseItem would trigger the wrong-item reaction.
void InventoryController::OnPointerClick(SceneObject* clickedObject) {
  int slot = _isSelecting ? SlotOf(_selectedId) : -1;
  if (slot < 0 || !clickedObject) return;
  IData* data = clickedObject->FindInAncestors<IData>(true);
  if (!data) return;
  if (!_buttons[slot].IsCanOpen(data->GetId())) return;
  data->UnLock();
  // Looked up again because UnLock may have added or removed slots.
  slot = SlotOf(_selectedId);
  if (slot < 0) return;
  // The item is used up by this route too: saved as its use rule says, so that it stays gone after a reload.
  _removeIndex = slot;
  _buttons[slot].OnUseItem();
  RemoveFromMenu();
  ClearSelection();
  EnableMaskWithoutSelected();
}

// Uses up a held item no matter which one is selected. The selection survives unless it is this
// very item, since it is kept by id and not by index.
void InventoryController::RemoveNonSelectingItem(ItemController* item) {
  if (!item) return;
  std::string id = item->GetUniqueId();
  for (size_t i = 0; i < _buttons.size(); ++i)
    if (_buttons[i].Consumable && _buttons[i].Consumable->HasUniqueId(id)) {
      _removeIndex = static_cast<int>(i);
      _buttons[i].OnUseItem();
      if (_isSelecting && _selectedId == id) ClearSelection();
      RemoveFromMenu();
      EnableMaskWithoutSelected();
      return;
    }
  // Not in the bar (already used, or never taken): nothing to remove.
}

// Removes the slots an action has reported. Ids that are not in the bar are skipped.
void InventoryController::RemoveIds(const std::vector<std::string>& ids) {
  for (const std::string& id : ids) {
    SelectRemoveItem(id);
    // _removeIndex may still hold a slot from an earlier selection. If it is 2 and the id is
    // absent, SelectRemoveItem leaves the 2, SlotOf gives -1, and the mismatch keeps slot 2 from
    // being removed.
    if (_removeIndex >= 0 && SlotOf(id) == _removeIndex) {
      if (_selectedId == id) ClearSelection();
      RemoveFromMenu();
    }
    // Can only switch the selection off, when its slot has gone; it cannot turn a cleared
    // selection on again.
    _isSelecting = !_selectedId.empty() && SlotOf(_selectedId) >= 0 && _isSelecting;
  }
  EnableMaskWithoutSelected();
}

void InventoryController::OnTapDetailImage() {
  if (!InventoryActionStrategy) return;
  // The local pointer keeps the action alive during the call, because adding an item from within
  // it can replace InventoryActionStrategy.
  std::shared_ptr<IInventoryAction> action = InventoryActionStrategy;
  int slot = _isSelecting ? SlotOf(_selectedId) : -1;
  // Points into the _buttons vector, so it is valid only until a slot is added or removed.
  ButtonClass* selected = slot >= 0 ? &_buttons[slot] : nullptr;
  std::optional<std::vector<std::string>> ids = action->TapAction(selected);
  if (ids) RemoveIds(*ids);
}

// Gives the current action one tick per update. nullopt and an empty list both mean that it
// carries on.
void InventoryController::OnUpdate() {
  if (!InventoryActionStrategy) return;
  std::shared_ptr<IInventoryAction> action = InventoryActionStrategy;
  std::optional<std::vector<std::string>> ids = action->TickAction();
  if (ids && !ids->empty()) {
    // Replaced before the removal, so the finished action gets no further tick and cannot report
    // the same ids twice.
    InventoryActionStrategy = std::make_shared<DefaultInventoryAction>();
    RemoveIds(*ids);
  }
}

// An unknown id leaves _removeIndex unchanged, so a caller that is not sure of the id must check
// the result as RemoveIds does.
void InventoryController::SelectRemoveItem(const std::string& id) {
  int slot = SlotOf(id);
  if (slot >= 0) _removeIndex = slot;
}

// Removes the slot at _removeIndex, which the caller sets first. An index out of range removes
// nothing, and the index is reset to -1 in either case, so one setting serves one removal.
void InventoryController::RemoveFromMenu() {
  if (_removeIndex < 0 || _removeIndex >= static_cast<int>(_buttons.size())) {
    _removeIndex = -1;
    return;
  }
  --_actualItemsCount;
  if (SceneObject* element = _buttons[_removeIndex].ButtonRect())
    if (Engine* engine = Engine::Current()) engine->Destroy(element);
  // Later slots move down by one here, so indices taken before this call are stale, and _selected
  // is reset below.
  _buttons.erase(_buttons.begin() + _removeIndex);
  _removeIndex = -1;
  _selected = -1;
  // A placeholder takes the freed place (and counts one filled slot less).
  if (static_cast<int>(_buttons.size()) < _visibleItems) AddItem(std::string("null"));
  // With 21 visible, going from 22 slots to 21 gets here directly, and going from 21 to 20 gets
  // here after the placeholder has been added. The content moves back to its start both times.
  if (static_cast<int>(_buttons.size()) == _visibleItems) SubtractionContent();
  if (GridLayoutGroup* g = _grid.Get()) g->MarkLayoutDirty();
}

void InventoryController::RemoveSelectedItemFromMenu() {
  if (!_isSelecting) return;
  // Must come before ClearSelection, which empties the id used for the lookup.
  SelectRemoveItem(_selectedId);
  ClearSelection();
  RemoveFromMenu();
  EnableMaskWithoutSelected();
}

void InventoryController::ResizeContent() {
  if (SceneObject* c = Content.Get()) c->GetTransform().SetSizeDelta(c->GetTransform().SizeDelta() + _addSize);
}

void InventoryController::SubtractionContent() {
  if (SceneObject* c = Content.Get()) c->GetTransform().SetAnchoredPosition({0, 0});
}

void InventoryController::PlayClickSound() {
  if (SoundController* s = _soundController.Get()) s->PlaySound(_clickClip, 1);
}

// Starts a slide to the other state. Calls made while a slide is running are ignored, so the bar
// cannot reverse halfway.
void InventoryController::OpenClose() {
  if (_opening) return;
  _timer = 0;
  _menuIsOpen = !_menuIsOpen;
  float d = 0;
  if (SceneObject* o = Owner()) {
    Vec2 size = o->GetTransform().Size();
    // Travel is the bar's thickness plus the spacing: a horizontal bar 120 high with spacing 10
    // moves 130 along y, a vertical one moves along x. After a complete Build the last factor is
    // 1, as at least three slots are visible.
    d = (_spacing + (_isHorizontal ? size.y : size.x)) * std::min(1, _visibleItems);
  }
  Vec2 moved = _openPosition + (_isHorizontal ? Vec2{0, d} : Vec2{d, 0});
  // The flag was flipped above, so false here means the bar is closing.
  if (!_menuIsOpen) {
    _startPosition = _openPosition;
    _targetPosition = moved;
  } else {
    _startPosition = moved;
    _targetPosition = _openPosition;
  }
  if (Engine* engine = Engine::Current()) engine->StartRoutine(this, Slide(this));
}

// Moves the bar a little each frame. _timer is the finished share of the way, not seconds.
Routine InventoryController::Slide(InventoryController* self) {
  self->PlayClickSound();
  self->_opening = true;
  Transform& t = self->Owner()->GetTransform();
  while (self->_timer < 1) {
    t.SetAnchoredPosition(Vec2::Lerp(self->_startPosition, self->_targetPosition, std::clamp(self->_timer, 0.f, 1.f)));
    co_await NextFrame{};
    Engine* engine = Engine::Current();
    float dt = engine ? engine->Time().Delta() : 1;
    // With _openCloseTime 0.5 and frames of 0.02 seconds each step adds 0.04, about 25 frames in
    // all. A time of 0 adds 1 and ends the slide after one frame, without dividing by zero.
    self->_timer += self->_openCloseTime > 0 ? dt / self->_openCloseTime : 1;
  }
  self->_opening = false;
  // The last step drawn in the loop lies short of the end, so the exact target is set here.
  t.SetAnchoredPosition(self->_targetPosition);
}

// Thickness across the bar: the height of a horizontal one, the width of a vertical one.
float InventoryController::GetElementHeight() const {
  Vec2 size = Owner()->GetTransform().Size();
  return _isHorizontal ? size.y : size.x;
}

bool InventoryController::IsNotNullElement(const std::string& name) const {
  for (const ButtonClass& b : _buttons) {
    SceneObject* o = b.ButtonRect();
    if (!o || o->Name() != name) continue;
    if (!b.Consumable || b.Consumable->HasUniqueId("null")) return false;
  }
  // Also the answer for a name that is not in the bar, so callers must know that the slot exists;
  // TakeFromMenu checks SlotOf first.
  return true;
}

// Begins a drag of a filled slot. The item stays in _buttons and only a picture follows the
// finger, so a failed drop has nothing to put back.
bool InventoryController::TakeFromMenu(const std::string& name) {
  int slot = SlotOf(name);
  if (slot < 0 || !_buttons[slot].Consumable || !IsNotNullElement(name)) return false;
  // An item still taken is dropped on nothing first, which removes its picture before a second one
  // is made.
  if (!_takenId.empty()) DropTakenItem(nullptr);
  _removeIndex = slot;
  _takenId = name;
  // The picture under the finger: the item's inventory picture at the slot's size, on top of the bar's canvas and
  // never hit by the pointer (so the drop finds what lies under it).
  Engine* engine = Engine::Current();
  // Climbs to the topmost ancestor, so the picture is not placed inside the bar's own content.
  SceneObject* canvas = Owner();
  while (canvas->Parent()) canvas = canvas->Parent();
  if (engine) {
    SceneObject* picture = engine->CreateObject("TakenItem", canvas, true);
    SceneObject* element = _buttons[slot].ButtonRect();
    Transform& t = picture->GetTransform();
    t.SetSizeDelta(element ? element->GetTransform().Size() : Vec2{100, 100});
    if (element) t.SetPosition(element->GetTransform().Position());
    Image* image = picture->AddComponent<Image>();
    image->SetSprite(_buttons[slot].Consumable->GetInventoryImage());
    image->SetRaycastTarget(false);
    picture->SetAsLastSibling();
    _takenPicture.Reset(picture);
  }
  if (ScrollRect* s = _scrollRect.Get()) {
    if (_isHorizontal) s->SetHorizontal(false);
    else s->SetVertical(false);
  }
  return true;
}

void InventoryController::MoveTakenItem(Vec2 screen) {
  // The pointer position is used directly as the picture's position, with no conversion.
  if (SceneObject* p = _takenPicture.Get()) p->GetTransform().SetPosition(Vec3(screen, 0));
}

// Ends the drag and tries the item on the target. A null target just cancels, as does a target
// already gone, an item that has left the bar or a target without IData.
void InventoryController::DropTakenItem(SceneObject* target) {
  std::string id = _takenId;
  _takenId.clear();
  if (SceneObject* p = _takenPicture.Get())
    if (Engine* engine = Engine::Current()) engine->Destroy(p);
  _takenPicture.Reset();
  _removeIndex = -1;
  int slot = SlotOf(id);
  if (slot < 0 || !target || target->IsGone()) return;
  IData* data = target->FindInAncestors<IData>();
  if (!data) return;
  // The target's reaction to a wrong item is the one beside its IData (a door's own), as its tap would give.
  ITapEventOnNoUnlock* noUnlock = nullptr;
  if (auto* c = dynamic_cast<Component*>(data)) noUnlock = c->Owner()->GetComponent<ITapEventOnNoUnlock>();
  // TryUseItem works on the selection, so the dropped item is selected first. After a mismatch it
  // stays selected.
  _isSelecting = true;
  _selectedId = id;
  _selected = slot;
  EnableMaskWithoutSelected();
  TryUseItem(data, noUnlock);
}

void InventoryController::Describe(TypeBuilder<InventoryController>& t) {
  t.Doc("An inventory bar: one slot per held item of the bar `_name`, copied from `_inventoryItem` under "
        "`Content` (a grid inside a scroll view), placeholders named \"null\" up to the visible count; a tap "
        "selects a slot, a second tap opens the item's detail view.");
  t.Field("_name", &InventoryController::_name);
  t.Field("_inventoryItem", &InventoryController::_inventoryItem);
  t.Field("Content", &InventoryController::Content);
  t.Field("_spacing", &InventoryController::_spacing);
  t.Field("_position", &InventoryController::_position);
  t.Field("_gridAlignment", &InventoryController::_gridAlignment);
  t.Field("_openCloseTime", &InventoryController::_openCloseTime);
  t.Field("_clickClip", &InventoryController::_clickClip);
  t.Field("_isSelecting", &InventoryController::_isSelecting);
  // The described name differs from the member name, so a lookup by name has to use
  // _selectedItemId.
  t.Field("_selectedItemId", &InventoryController::_selectedId);
  t.Field("_actualItemsCount", &InventoryController::_actualItemsCount);
  t.Field("_currentElementNumber", &InventoryController::_currentElementNumber);
  t.Method("OpenClose", &InventoryController::OpenClose);
  t.Method("RemoveSelectedItemFromMenu", &InventoryController::RemoveSelectedItemFromMenu);
}

// ---------------------------------------------------------------- InventoryControlSystem

std::vector<InventoryControlSystem::Saved> InventoryControlSystem::savedObjects;
// An inventory type listed here makes DontDestroy destroy the object it is given instead of
// keeping it.
std::vector<InventoryEnum> InventoryControlSystem::_enabledEnumList;

// Registers a bar's canvas to outlive scene loads, with one canvas per inventory type. Registering
// the same object for the same type again changes nothing.
void InventoryControlSystem::DontDestroy(SceneObject* object, InventoryEnum type) {
  if (!object) return;
  Engine* engine = Engine::Current();
  if (std::find(_enabledEnumList.begin(), _enabledEnumList.end(), type) != _enabledEnumList.end()) {
    if (engine) engine->Destroy(object);
    return;
  }
  // Entries whose object has gone are cleared first, so the loops below compare against live
  // objects only.
  std::erase_if(savedObjects, [](const Saved& s) { return !s.object; });
  for (const Saved& s : savedObjects)
    if (s.object.Get() == object && s.type == type) return;
  // A scene that brings its own bar for this inventory starts a level of its own: the canvas kept for that bar
  // from an earlier scene holds the earlier level's items, so it goes and the new one is kept in its place.
  std::vector<SceneObject*> replaced;
  // Collected first and destroyed afterwards, because DestroyObject erases from savedObjects and
  // would invalidate this loop.
  for (const Saved& s : savedObjects)
    if (s.type == type && s.object.Get() != object) replaced.push_back(s.object.Get());
  for (SceneObject* old : replaced) DestroyObject(old);
  savedObjects.push_back(Saved{Ref<SceneObject>(object), type});
  if (engine) engine->Scenes().KeepAcrossLoads(object);
}

void InventoryControlSystem::DestroyObject(SceneObject* object) {
  // Drops every entry of the object, since a canvas holding bars of two types is listed once for
  // each.
  std::erase_if(savedObjects, [object](const Saved& s) { return s.object.Get() == object || !s.object; });
  if (object)
    if (Engine* engine = Engine::Current()) engine->Destroy(object);
}

// Returns each live object once: a canvas registered for two inventory types has two entries but
// appears a single time.
std::vector<Ref<SceneObject>> InventoryControlSystem::GetSavedObjects() {
  std::vector<Ref<SceneObject>> out;
  for (const Saved& s : savedObjects)
    if (s.object && std::none_of(out.begin(), out.end(), [&](const Ref<SceneObject>& o) { return o == s.object; }))
      out.push_back(s.object);
  return out;
}

// Clears the type list as well, so DontDestroy accepts bars of every type again.
void InventoryControlSystem::DestroyAll() {
  Engine* engine = Engine::Current();
  for (const Saved& s : savedObjects)
    if (SceneObject* o = s.object.Get(); o && engine) engine->Destroy(o);
  savedObjects.clear();
  _enabledEnumList.clear();
}

// ---------------------------------------------------------------- InventoryScrollControll

void InventoryScrollControll::Init() {
  _initialized = true;
  SceneObject* content = _content.Get();
  _grid.Reset(content ? content->GetComponent<GridLayoutGroup>() : nullptr);
  if (!content || !_grid) {
    Log::Error("ZuraviRozorov: ItemMenuScrollControll is absent on child content object " + Owner()->Name());
    return;
  }
  // The bar is searched among the ancestors of this component. Without it OnDrag returns at once
  // and no item can be taken out.
  _inventoryController.Reset(Owner()->FindInAncestors<InventoryController>(true));
  if (!_inventoryController) {
    Log::Error("ZuraviRozorov:Component ItemMenuController is absent on parent object " + Owner()->Name());
    return;
  }
  _isHorizontal = _inventoryController->IsHorizontal();
}

// Climbs from whatever was hit to the direct child of the content. A hit on a picture inside a
// slot gives the slot element, and a hit outside the content gives null.
SceneObject* InventoryScrollControll::SlotElementOf(SceneObject* o) const {
  SceneObject* content = _content.Get();
  for (; o && content; o = o->Parent())
    if (o->Parent() == content) return o;
  return nullptr;
}

void InventoryScrollControll::HoldPlayer(bool hold) {
  // Only a 3D level has a player to hold; an image level's bar has none, which is no fault.
  if (PlayerController* player = PlayerController::InstanceIfPresent()) player->CanMovePosition = !hold;
}

void InventoryScrollControll::OnPointerDown(const PointerEventData& data) {
  // While an item is being dragged, further presses must not replace the remembered object or
  // change the hold on the player.
  if (_dragingItem) return;
  _clickedObject = data.pointerCurrentRaycast;
  HoldPlayer(true);
  EventAction::HideElement();
}

void InventoryScrollControll::OnPointerUp(const PointerEventData& data) {
  if (_dragingItem) return;
  // The player may move again once the finger is off the bar (nothing else lets go of it).
  HoldPlayer(false);
  // The click sounds only if the finger is lifted over the object it pressed, and not if the press
  // hit nothing.
  if (_clickedObject && data.pointerCurrentRaycast == _clickedObject)
    if (InventoryController* bar = _inventoryController.Get()) bar->PlayClickSound();
}

void InventoryScrollControll::OnBeginDrag(const PointerEventData& data) {
  _dragOverObject = data.pointerCurrentRaycast;
  // A drag that starts on a slot: the slot's button took the press, so the press is remembered here.
  if (!_dragingItem) _clickedObject = data.pointerPressRaycast;
  // Distance is summed per drag, so several short drags do not add up to a take-out.
  _totalDragDelta = 0;
}

// Before an item is taken, this measures the movement and decides whether to take it. Afterwards
// it only moves the picture.
void InventoryScrollControll::OnDrag(const PointerEventData& data) {
  InventoryController* bar = _inventoryController.Get();
  if (!bar) return;
  if (_dragingItem) {
    bar->MoveTakenItem(data.position);
    return;
  }
  _isHorizontal = bar->IsHorizontal();
  float dx = std::fabs(data.delta.x), dy = std::fabs(data.delta.y);
  bool across;
  // On a scrollable bar movement in any direction counts. Otherwise only movement across the bar
  // does: on a horizontal bar a step of (3, 8) adds 8 and qualifies, while (8, 3) adds 3 and does
  // not.
  if (bar->IsScrollAble()) {
    _totalDragDelta += std::max(dx, dy);
    across = true;
  } else {
    float acrossMove = _isHorizontal ? dy : dx;
    float alongMove = _isHorizontal ? dx : dy;
    _totalDragDelta += acrossMove;
    across = acrossMove > alongMove;
  }
  SceneObject* slot = SlotElementOf(_clickedObject.Get());
  // TakeFromMenu stands last in the condition because it creates the picture and records the item;
  // it must run only when all the other tests have passed.
  if (_totalDragDelta > _minDragDistance && across && !bar->MenuIsOpening() && slot &&
      bar->IsNotNullElement(slot->Name()) && bar->TakeFromMenu(slot->Name())) {
    _dragingItem = true;
    // Static flags shared by all tap items. EndTaking clears both, so each way out of a drag has
    // to go through it.
    TapItemController::IsDrag = true;
    TapItemController::IsLock = true;
    HoldPlayer(true);
    // Puts the picture under the finger at once; otherwise it would sit at the slot until the next
    // movement.
    bar->MoveTakenItem(data.position);
  }
}

void InventoryScrollControll::OnEndDrag(const PointerEventData& data) {
  if (!_dragingItem) {
    HoldPlayer(false);
    return;
  }
  Ref<SceneObject> target = data.pointerCurrentRaycast;
  Ref<InventoryController> bar = _inventoryController;
  // Before the drop, so that the target's UnLock runs with the tap lock off and the player
  // released.
  EndTaking();
  if (InventoryController* b = bar.Get()) b->DropTakenItem(target.Get());
}

// Resets only the pointer state. The bar still holds the taken item, so callers follow up with
// DropTakenItem.
void InventoryScrollControll::EndTaking() {
  _dragingItem = false;
  _totalDragDelta = 0;
  _clickedObject.Reset();
  _dragOverObject.Reset();
  TapItemController::IsDrag = false;
  TapItemController::IsLock = false;
  HoldPlayer(false);
}

// Switching the bar off in the middle of a drag cancels it. Otherwise the static flags would stay
// set and the player would stay held.
void InventoryScrollControll::OnDisable() {
  if (!_dragingItem) return;
  EndTaking();
  if (InventoryController* b = _inventoryController.Get()) b->DropTakenItem(nullptr);
}

void InventoryScrollControll::Describe(TypeBuilder<InventoryScrollControll>& t) {
  t.Doc("The pointer on an inventory bar's content (`_content`, the bar's Content with its grid): a drag across "
        "the bar from a filled slot takes the item out; let go over a target, it is tried on it (opened and used "
        "as a tap with the item selected would), elsewhere it goes back into the bar.");
  t.Field("_content", &InventoryScrollControll::_content);
}

// Tries the hint's own component, then the pool, then the first live bar in the engine. The result
// is null when none of them has one, and with several bars the last two steps do not choose by
// inventory type.
InventoryController* FindInventory(SceneObject* hint) {
  if (hint)
    if (auto* c = hint->GetComponent<InventoryController>()) return c;
  if (ObjectPool* pool = ObjectPool::Instance())
    if (auto* c = pool->GetSpecificObject<InventoryController>()) return c;
  Engine* engine = Engine::Current();
  return engine ? engine->FindFirstLive<InventoryController>() : nullptr;
}

}  // namespace zr
