/*
 * Holds what the inventory knows about an item and moves it through its targets as it is used. The
 * current target is not taken from the record alone: the state saved under the unique id picks the
 * first, second or third, so a record built anew continues where the last one stopped. OnUseItem
 * advances that state or marks the item used up, then requests a save. A record without an action
 * of its own gets DefaultInventoryAction, which pages through the pictures of the pooled detail
 * view.
 */
#include "items/ItemRecords.h"

#include "game_state/EscapeEditorUtility.h"
#include "game_state/SaveDataInLevel.h"
#include "items/InventoryController.h"
#include "items/ItemDetailImage.h"
#include "platform/scene/Registry.h"
#include "platform/ui/Widgets.h"

namespace zr {

namespace {
constexpr EnumName<InventoryEnum> kInventoryNames[] = {{InventoryEnum::Default, "Default"},
                                                       {InventoryEnum::Inventory1, "Inventory1"},
                                                       {InventoryEnum::Inventory2, "Inventory2"},
                                                       {InventoryEnum::Inventory3, "Inventory3"}};
// One static list, so the default getters can return a reference that stays valid.
const SpriteList& NoSprites() {
  static const SpriteList none;
  return none;
}
}  // namespace

// The span points into a static table and stays valid for the whole run.
std::span<const EnumName<InventoryEnum>> DescribeEnum(InventoryEnum) { return kInventoryNames; }

const SpriteList& IItem::GetDetailImages() { return NoSprites(); }
const SpriteList& IItem::GetOnGetDetailImages() { return NoSprites(); }

void ItemProperty::Describe(TypeBuilder<ItemProperty>& t) {
  t.Doc("The holder of one item: `Consumable` is the item record (with its \"$type\"), or null.");
  t.Field("Consumable", &ItemProperty::Consumable);
}

void ItemPropertyList::Describe(TypeBuilder<ItemPropertyList>& t) {
  t.Doc("Data asset of a level: every item that can be held, read by MainGameInitializer to put held items "
        "back into the inventory at start-up.");
  t.Field("Items", &ItemPropertyList::Items);
}

// ---------------------------------------------------------------- ItemInfoGetter

ItemInfoGetter::ItemInfoGetter(bool isConsumable, std::string targetObjectId,
                               std::shared_ptr<IInventoryAction> inventoryAction, std::string uniqueId,
                               Asset<zr::Sprite> sprite, SpriteList detailImages, Asset<AudioClip> getSE,
                               std::string secondTargetObjectId, std::string thirdTargetObjectId, int progressId,
                               std::function<void()> onClick, SpriteList getDetailImages)
    : _isConsumable(isConsumable), _targetObjectId(std::move(targetObjectId)),
      _inventoryAction(std::move(inventoryAction)), _uniqueId(std::move(uniqueId)), _sprite(std::move(sprite)),
      _detailImages(std::move(detailImages)), _getSE(std::move(getSE)),
      _2ndTargetObjectId(std::move(secondTargetObjectId)), _3rdTargetObjectId(std::move(thirdTargetObjectId)),
      _progressId(progressId), _getDetailImages(std::move(getDetailImages)), _onClickEvent(std::move(onClick)) {}

// Read from the level data on each call rather than cached, so a state written through another
// record with the same id is seen at once.
std::optional<StateEnum> ItemInfoGetter::SavedState() const {
  std::optional<std::string> text = SaveDataInLevel().GetState(_uniqueId);
  if (!text) return std::nullopt;
  return TryParseStateEnum(*text);
}

std::string ItemInfoGetter::GetTargetObjectId() {
  std::optional<StateEnum> state = SavedState();
  // An absent state equals neither value, so an item with nothing saved falls through to
  // `_targetObjectId`.
  if (state == StateEnum::Change3rdId) return _3rdTargetObjectId;
  if (state == StateEnum::Change2ndId) return _2ndTargetObjectId;
  return _targetObjectId;
}

// With targets a, b and c only c is the last; with a and b it is b. With a alone the answer is
// false, so a non-consumable item with a single target is never used up. A third target without a
// second is not counted either.
bool ItemInfoGetter::IsLastTarget(const std::string& current) const {
  bool has2nd = !_2ndTargetObjectId.empty(), has3rd = !_3rdTargetObjectId.empty();
  if (has2nd && has3rd) return current == _3rdTargetObjectId;
  if (has2nd) return current == _2ndTargetObjectId;
  return false;
}

// The answer depends on the saved state: a non-consumable item with targets a and b gives false
// before its first use and true after it. Asking before or after OnUseItem therefore makes a
// difference.
bool ItemInfoGetter::IsConsumable() { return _isConsumable || IsLastTarget(GetTargetObjectId()); }

// A non-consumable item with targets a, b and c saves Change2ndId on its first use, Change3rdId on
// its second and Unlocked on its third. A consumable one saves Unlocked at once.
void ItemInfoGetter::OnUseItem() {
  // Taken once, before Save changes the state that it is derived from.
  std::string current = GetTargetObjectId();
  if (_isConsumable || IsLastTarget(current)) {
    Save(StateEnum::Unlocked);
  } else if (!_2ndTargetObjectId.empty() && current != _2ndTargetObjectId && current != _3rdTargetObjectId) {
    // The field follows the saved state, so both name the same target from here on.
    _targetObjectId = _2ndTargetObjectId;
    Save(StateEnum::Change2ndId);
  } else if (!_3rdTargetObjectId.empty() && current == _2ndTargetObjectId && current != _3rdTargetObjectId) {
    _targetObjectId = _3rdTargetObjectId;
    Save(StateEnum::Change3rdId);
  }
  // Reached even when no branch applied, as for a non-consumable item with one target, whose state
  // stays unchanged.
  EscapeEditorUtility::DataSave(false);
}

std::shared_ptr<IInventoryAction> ItemInfoGetter::GetInventoryAction() {
  // A listed record has no action of its own: its pictures are paged.
  if (!_inventoryAction) _inventoryAction = std::make_shared<DefaultInventoryAction>();
  // Kept after the first call, because building the default action also clears listeners in the
  // detail view.
  return _inventoryAction;
}

// The unique id is the only key, so records that share an id share their state.
void ItemInfoGetter::Save(StateEnum state) { SaveDataInLevel().AddData(_uniqueId, state); }

void ItemInfoGetter::OnClick() {
  // A record may have been built without a callback; the click then does nothing.
  if (_onClickEvent) _onClickEvent();
}

// The click callback and the inventory action are not registered here, so a record filled from
// these fields has neither; OnClick and GetInventoryAction allow for that.
void ItemInfoGetter::Describe(TypeBuilder<ItemInfoGetter>& t) {
  t.Doc("An item record: its unique id (the key of its state), the target ids it opens (first, then second and "
        "third when not consumed), its inventory and detail pictures, pick-up sound and progress id.");
  t.Field("_isConsumable", &ItemInfoGetter::_isConsumable);
  t.Field("_targetObjectId", &ItemInfoGetter::_targetObjectId);
  t.Field("_uniqueId", &ItemInfoGetter::_uniqueId);
  t.Field("_sprite", &ItemInfoGetter::_sprite);
  t.Field("_detailImages", &ItemInfoGetter::_detailImages);
  t.Field("_getSE", &ItemInfoGetter::_getSE);
  t.Field("_2ndTargetObjectId", &ItemInfoGetter::_2ndTargetObjectId);
  t.Field("_3rdTargetObjectId", &ItemInfoGetter::_3rdTargetObjectId);
  t.Field("_progressId", &ItemInfoGetter::_progressId);
  t.Field("_getDetailImages", &ItemInfoGetter::_getDetailImages);
}

// ---------------------------------------------------------------- DefaultInventoryAction

DefaultInventoryAction::DefaultInventoryAction(const InventoryActionParameter*) {
  ItemDetailImage* view = PooledItemDetailImage();
  if (!view) return;
  // Handlers left on the button by an earlier action must not answer taps meant for this one. Only
  // the first button found in the view is cleared.
  if (Button* button = view->Owner()->FindInSubtree<Button>(true)) button->OnClickEvent().RemoveAllListeners();
}

// Pages the view and returns nullopt on every path, so the caller gets no list from it. The page
// turn after the last picture hides the sequence.
std::optional<std::vector<std::string>> DefaultInventoryAction::TapAction(ButtonClass*) {
  ItemDetailImage* view = PooledItemDetailImage();
  // A 3D model on show has no pages to turn; it is turned by dragging.
  if (!view || view->IsShowingModel()) return std::nullopt;
  if (IconKeyController* seq = view->Owner()->FindInSubtree<IconKeyController>(true)) seq->ChangeNextSprite();
  return std::nullopt;
}

}  // namespace zr
