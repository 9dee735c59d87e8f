/*
 * Covers two ways in which a held item turns into another: combining it with a second held item,
 * and shaking the device while its detail view is open. The controllers sit on the scene models
 * and build action objects holding the ids and the result item; the inventory side then works with
 * those actions. An action answers with the ids of items to remove, or with nullopt when no change
 * took place. Progress steps are reported through one helper, and each controller writes its open
 * state to the level store on the Save event.
 */
#include "items/CombineObjectController.h"

#include "game_state/Data.h"
#include "game_state/EscapeEditorUtility.h"
#include "game_state/EventAction.h"
#include "game_state/ProgressIndexManager.h"
#include "game_state/SaveDataInLevel.h"
#include "gimmicks/GimmickSeams.h"
#include "items/InventoryController.h"
#include "items/ItemController.h"
#include "items/ItemDetailImage.h"
#include "platform/audio/AudioSource.h"
#include "platform/runtime/Engine.h"
#include "platform/scene/Registry.h"
#include "sound/SoundController.h"

namespace zr {

namespace {
constexpr EnumName<ChangeableEnum> kChangeableNames[] = {{ChangeableEnum::Click, "Click"}, {ChangeableEnum::Item, "Item"}};

void ReportProgress(int progressId) {
  // Both the hook and the flags it returns may be absent; the report is then dropped.
  if (!GimmickSeams().progress) return;
  if (IUnlockData* p = GimmickSeams().progress()) p->OnUnlock(progressId);
}
}  // namespace

std::span<const EnumName<ChangeableEnum>> DescribeEnum(ChangeableEnum) { return kChangeableNames; }

// ---------------------------------------------------------------- CombineObjectController

ItemController* CombineObjectController::ParentItem() {
  // Looked up on first need, because the id getters can be called before OnStart. A failed lookup
  // is tried again on the next call.
  if (!_parentItem && Owner()->Parent()) _parentItem.Reset(Owner()->Parent()->GetComponent<ItemController>());
  return _parentItem.Get();
}

void CombineObjectController::OnStart() {
  // The parent's target id replaces the `_id` set in the scene. Items with the same target thus
  // share one id, which is what TapAction compares.
  if (ItemController* parent = ParentItem()) _id = parent->TargetObjectId();
  _isActive = false;
  if (_changeClip && !Data::IsOffSound()) Owner()->GetOrAddComponent<SoundController>();
  _isClick = _changeBy == ChangeableEnum::Click;
  // The result item stays hidden until the combination hands it out.
  if (SceneObject* second = _itemSecond.Get()) second->SetActive(false);
  _isInitialized = true;
  InitializeCombineInfo();
}

void CombineObjectController::InitializeCombineInfo() {
  // Built once, from either OnStart or SetItems, whichever comes first; a missing item goes in as
  // null.
  if (_combineInfo) return;
  ItemController* second = GetSecondItem();
  ItemController* first = GetFirstItem();
  _combineInfo = std::make_shared<CombineInfoGetter>(second ? second->ItemInfo() : nullptr,
                                                     first ? first->ItemInfo() : nullptr, GetId(), GetUniqueId());
}

void CombineObjectController::SetItems(std::shared_ptr<ItemInfoGetter> firstItem) {
  // SetItems may run before OnStart, so the combine info has to be ensured before it is used.
  InitializeCombineInfo();
  _combineInfo->SetConsumable(std::move(firstItem));
  if (ItemController* second = GetSecondItem()) {
    // The result's info is initialized first, since the next line hands it on.
    second->InitializeItemInfo();
    _combineInfo->SetCombineAfter(second->ItemInfo());
  }
}

std::shared_ptr<IInventoryAction> CombineObjectController::CreateInventoryAction() {
  ItemController* second = GetSecondItem();
  if (second) second->InitializeItemInfo();
  // The callback goes through a reference that is checked on use, so it does nothing once the
  // controller is gone.
  Ref<CombineObjectController> self(this);
  CombineActionParam param(_id, GetUniqueId(), _progressId, [self] {
    if (CombineObjectController* c = self.Get()) c->OnCombine();
  }, _itemFirst.Get(), second ? second->ItemInfo() : nullptr);
  return std::make_shared<CombineInventoryAction>(param);
}

std::string CombineObjectController::GetUniqueId() {
  ItemController* parent = ParentItem();
  return parent ? parent->GetUniqueId() : std::string();
}

ItemController* CombineObjectController::GetFirstItem() const {
  SceneObject* o = _itemFirst.Get();
  return o ? o->GetComponent<ItemController>() : nullptr;
}

ItemController* CombineObjectController::GetSecondItem() const {
  SceneObject* o = _itemSecond.Get();
  return o ? o->GetComponent<ItemController>() : nullptr;
}

void CombineObjectController::OnCombine() {
  SceneObject* parent = Owner()->Parent();
  if (!parent) return;
  // The parent is switched on for the work and off at the end, so the item's model ends up hidden
  // whatever its state was before. Without a parent the method returns earlier and the state stays
  // as it is.
  parent->SetActive(true);
  if (ItemController* item = parent->FindInAncestors<ItemController>(true)) item->OnUseItem();
  _state = StateEnum::Open;
  ReportProgress(_progressId);
  parent->SetActive(false);
}

std::string CombineObjectController::GetId() {
  ItemController* parent = ParentItem();
  return parent ? parent->TargetObjectId() : _id;
}

// Reports 0 until the combination has been made.
int CombineObjectController::GetProgress() { return _state == StateEnum::Open ? _progressId : 0; }

void CombineObjectController::OnEnable() {
  Listen(EventAction::ActionOpen, this, &CombineObjectController::EventAction_ActionOpen);
  Listen(EventAction::Save, this, &CombineObjectController::EventAction_Save);
}

void CombineObjectController::OnDisable() {
  Unlisten(EventAction::ActionOpen, this, &CombineObjectController::EventAction_ActionOpen);
  Unlisten(EventAction::Save, this, &CombineObjectController::EventAction_Save);
}

void CombineObjectController::EventAction_Save() {
  // Without an id there is no key to store the state under.
  if (!_id.empty()) SaveDataInLevel().AddData(_id, _state);
}

void CombineObjectController::Describe(TypeBuilder<CombineObjectController>& t) {
  t.Doc("On the model child of an item: the item `_itemFirst` combines, with any other held item whose current "
        "target equals its own, into the item `_itemSecond` (hidden until then).");
  t.Field("_id", &CombineObjectController::_id);
  t.Field("_itemFirst", &CombineObjectController::_itemFirst);
  t.Field("_itemSecond", &CombineObjectController::_itemSecond);
  t.Field("_changeClip", &CombineObjectController::_changeClip);
  t.Field("_progressId", &CombineObjectController::_progressId);
  t.Field("_changeBy", &CombineObjectController::_changeBy);
}

// ---------------------------------------------------------------- CombineInventoryAction

CombineInventoryAction::CombineInventoryAction(const CombineActionParam& param)
    : _id(param._id), _uniqueId(param._uniqueId), _progressId(param._progress), _itemSecond(param._second) {}

// Combines the item in the detail view with the one selected in the bar. The two must be different
// items that share a target: unique ids "a1" and "a2" with the common id "lamp" combine, "a1" with
// itself does not, and neither do ids "lamp" and "door".
std::optional<std::vector<std::string>> CombineInventoryAction::TapAction(ButtonClass* selectedItem) {
  ItemDetailImage* view = PooledItemDetailImage();
  std::shared_ptr<ICombine> a = view ? view->GetCombine() : nullptr;
  std::shared_ptr<ICombine> b = selectedItem ? selectedItem->GetCombine() : nullptr;
  if (selectedItem && a && b) {
    // The result is taken from the selected half and replaces the one given at construction.
    _itemSecond = b->GetCombineAfter();
    if (a->GetUniqueId() != b->GetUniqueId() && a->GetId() == b->GetId()) {
      SaveDataInLevel store;
      for (const std::shared_ptr<ICombine>& half : {a, b}) {
        std::shared_ptr<IItem> item = half->GetConsumable();
        // A half without an item is passed over and the other one is still processed.
        if (!item) continue;
        // Only consumable items go on the removal list, yet both kinds are marked as used and
        // stored as Unlocked.
        if (item->IsConsumable()) _deleteIdList.push_back(half->GetUniqueId());
        item->OnUseItem();
        store.AddData(item->GetUniqueId(), StateEnum::Unlocked);
      }
      GetItemCombineAfter();
      return _deleteIdList;
    }
  }
  // Reached when nothing is selected, when either side cannot combine, or when the ids do not fit;
  // the tap then acts on the detail view instead.
  CloseOrNext();
  return std::nullopt;
}

void CombineInventoryAction::CloseOrNext() {
  ItemDetailImage* view = PooledItemDetailImage();
  if (!view) return;
  // A view with an IconKeyController below it goes on to its next picture; a view without one
  // closes.
  if (IconKeyController* seq = view->Owner()->FindInSubtree<IconKeyController>(true)) seq->ChangeNextSprite();
  else view->HideDetailImage();
}

void CombineInventoryAction::GetItemCombineAfter() {
  // This local copy keeps the result alive to the end, although the member is reset on the last
  // line.
  std::shared_ptr<ItemInfoGetter> result = _itemSecond;
  if (!result) return;
  // Pictures meant for the moment of getting the item come first, the ordinary detail pictures
  // second. If both lists are empty the view is left untouched.
  const SpriteList& pictures =
      !result->GetOnGetDetailImages().empty() ? result->GetOnGetDetailImages() : result->GetDetailImages();
  if (!pictures.empty()) {
    if (ItemDetailImage* view = PooledItemDetailImage()) {
      // The pictures are changed while the view is off, so that switching it on starts it with the
      // new set.
      view->Owner()->SetActive(false);
      view->ChangeShowDetailImage(pictures, result.get());
      view->Owner()->SetActive(true);
      view->EnableTapNextSprite();
    }
  }
  if (result->HasClickCallback()) result->OnClick();
  AddItem(result);
  // Cleared so that the same result is not handed out twice; TapAction sets it again for the next
  // pair.
  _itemSecond.reset();
}

void CombineInventoryAction::AddItem(const std::shared_ptr<ItemInfoGetter>& item) {
  if (!item) return;
  if (Asset<AudioClip> clip = item->GetAudioClip()) {
    // The sound comes from the scene object that bears the clip's name, and only if its
    // AudioSource holds that very clip. If any of these is missing, the item is added silently.
    if (Engine* engine = Engine::Current())
      if (SceneObject* o = engine->Find(clip.Get() ? clip.Get()->name : std::string()))
        if (AudioSource* s = o->GetComponent<AudioSource>(); s && s->Clip().Get() == clip.Get()) s->Play();
  }
  AddItemToInventory.Raise(InventoryEnum::Default, ItemProperty(item), false);
  // Stored before DataSave, so that the new item's entry is there when the save is made.
  SaveDataInLevel().AddData(item->GetUniqueId(), StateEnum::Open);
  EscapeEditorUtility::DataSave(false);
  ReportProgress(item->GetProgressId());
}

// ---------------------------------------------------------------- ShakeObjectController

void ShakeObjectController::OnCreate() {
  if (Owner()->Parent()) _parentItem.Reset(Owner()->Parent()->GetComponent<ItemController>());
}

void ShakeObjectController::OnStart() {
  _connectedId = EscapeEditorUtility::ConnectId(_id);
  _isClick = _changeBy == ChangeableEnum::Click;
  // The level starts with the original shown and the shaken form hidden.
  if (SceneObject* after = _shakeAfterObj.Get()) after->SetActive(false);
  if (SceneObject* original = _originalObj.Get()) original->SetActive(true);
}

std::string ShakeObjectController::GetUniqueId() {
  if (!_parentItem && Owner()->Parent()) _parentItem.Reset(Owner()->Parent()->GetComponent<ItemController>());
  ItemController* parent = _parentItem.Get();
  return parent ? parent->GetUniqueId() : std::string();
}

std::shared_ptr<IInventoryAction> ShakeObjectController::CreateInventoryAction() {
  Ref<ShakeObjectController> self(this);
  // `_connectedId` is filled in OnStart; an action made earlier derives the same id from `_id`
  // here.
  ShakeActionParam param(_connectedId.empty() ? EscapeEditorUtility::ConnectId(_id) : _connectedId, GetUniqueId(),
                         _progressId, [self] {
                           if (ShakeObjectController* c = self.Get()) c->OnUnlock();
                         },
                         _originalObj.Get(), _shakeAfterObj.Get(), _shakeCount, _shakeAfterImages);
  return std::make_shared<ShakeInventoryAction>(param);
}

void ShakeObjectController::OnUnlock() {
  // Sets the state in memory only; it reaches the level store with the next Save event.
  _state = StateEnum::Open;
  ReportProgress(_progressId);
}

void ShakeObjectController::OnClick() {
  // A tap reports the progress step only in Click mode, and it leaves the open state unchanged.
  if (_isClick) ReportProgress(_progressId);
}

void ShakeObjectController::OnEnable() {
  Listen(EventAction::ActionOpen, this, &ShakeObjectController::EventAction_ActionOpen);
  Listen(EventAction::Save, this, &ShakeObjectController::EventAction_Save);
}

void ShakeObjectController::OnDisable() {
  Unlisten(EventAction::ActionOpen, this, &ShakeObjectController::EventAction_ActionOpen);
  Unlisten(EventAction::Save, this, &ShakeObjectController::EventAction_Save);
}

void ShakeObjectController::EventAction_Save() {
  // The id is empty until OnStart has run, and a save before that writes nothing.
  if (!_connectedId.empty()) SaveDataInLevel().AddData(_connectedId, _state);
}

void ShakeObjectController::Describe(TypeBuilder<ShakeObjectController>& t) {
  t.Doc("On the model child of an item: while the item's detail view is open, shaking the device more than "
        "`_shakeCount` times turns the item into the one on `_shakeAfterObj` (shown with `_shakeAfterImages`).");
  t.Field("_id", &ShakeObjectController::_id);
  t.Field("_originalObj", &ShakeObjectController::_originalObj);
  t.Field("_shakeAfterObj", &ShakeObjectController::_shakeAfterObj);
  t.Field("_shakeCount", &ShakeObjectController::_shakeCount);
  t.Field("_shakeAfterImages", &ShakeObjectController::_shakeAfterImages);
  t.Field("_changeClip", &ShakeObjectController::_changeClip);
  t.Field("_progressId", &ShakeObjectController::_progressId);
  t.Field("_changeBy", &ShakeObjectController::_changeBy);
}

// ---------------------------------------------------------------- ShakeInventoryAction

ShakeInventoryAction::ShakeInventoryAction(const ShakeActionParam& param)
    : _id(param._id), _uniqueId(param._uniqueId), _progressId(param._progress), _itemFirst(param._first),
      _itemSecond(param._second), _shakeLimit(param._shakeLimit), _afterImages(param._afterImages),
      _onUnlock(param._onUnlock) {
  // The view may not exist yet at construction, which is why Activate looks for it again.
  _itemDetailImage.Reset(PooledItemDetailImage());
}

void ShakeInventoryAction::Activate() {
  if (!_itemDetailImage) _itemDetailImage.Reset(PooledItemDetailImage());
  if (ItemDetailImage* view = _itemDetailImage.Get())
    _accelerationDetecter.Reset(view->Owner()->AddComponent<AccelerationDetecter>());
}

std::optional<std::vector<std::string>> ShakeInventoryAction::TickAction() {
  AccelerationDetecter* detector = _accelerationDetecter.Get();
  // The count must exceed the limit: with a limit of 3, three shakes do nothing and the fourth
  // triggers the change. Before Activate there is no detector, so the tick does nothing.
  if (!detector || detector->ShakeCount() <= _shakeLimit) return std::nullopt;
  // Read before GetNewItem, which can put the new item into the same view; afterwards the view
  // could name the new item for removal.
  if (ItemDetailImage* view = _itemDetailImage.Get()) _deleteIdList.push_back(view->GetItemUniqueId());
  // The controller becomes Open and reports its progress before the new item is handed out.
  if (_onUnlock) _onUnlock();
  GetNewItem();
  if (ItemDetailImage* view = _itemDetailImage.Get())
    if (auto* d = view->Owner()->GetComponent<AccelerationDetecter>())
      if (Engine* engine = Engine::Current()) engine->Destroy(d);
  // With the reference empty, later ticks return at once, so the change happens only once per
  // activation.
  _accelerationDetecter.Reset();
  return _deleteIdList;
}

void ShakeInventoryAction::GetNewItem() {
  SceneObject* second = _itemSecond.Get();
  ItemController* item = second ? second->GetComponent<ItemController>() : nullptr;
  if (!item) return;
  if (!_afterImages.empty()) {
    ItemDetailImage* view = _itemDetailImage.Get();
    // When pictures are set, the view has to exist; otherwise the method ends before either item
    // is touched.
    if (!view) return;
    // The item may still be hidden and not set up, so its info is initialized before the view
    // receives a pointer to it.
    item->InitializeItemInfo();
    view->ChangeShowDetailImage(_afterImages, item->ItemInfo().get());
  }
  // The new item is tapped (shown and handed to the bar) and stays held: it is not used up here, so that it is
  // still in the bar after a reload.
  second->SetActive(true);
  item->OnClick();
  second->SetActive(false);
  // The old item is retired last, after the new one has been handed over: it is marked as used and
  // the model's parent is hidden.
  if (SceneObject* first = _itemFirst.Get()) {
    if (ItemController* firstItem = first->FindInAncestors<ItemController>(true)) firstItem->OnUseItem();
    if (SceneObject* parent = first->Parent()) parent->SetActive(false);
  }
}

}  // namespace zr
