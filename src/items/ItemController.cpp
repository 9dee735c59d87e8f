/*
 * Takes an item lying in the room from tap to inventory bar and keeps its progress in the level's
 * saved data. Initilize builds the shared item record once and then replays the stored state,
 * which may hand the item to a bar or switch its object off at once. A tap either shows detail
 * pictures and takes the item immediately, or flies the model to the camera and takes it after a
 * spin or on the next tap. These routes meet in AddElement, guarded by _isActiveItem. Later uses
 * move the item through up to three target ids until it is used up.
 */
#include "items/ItemController.h"

#include <cmath>

#include "game_state/EscapeEditorUtility.h"
#include "game_state/EventAction.h"
#include "game_state/ProgressIndexManager.h"
#include "gimmicks/GimmickSeams.h"
#include "gimmicks/GimmickSound.h"
#include "gimmicks/TapEvent.h"
#include "gimmicks/TapItemController.h"
#include "gimmicks/UniqueId.h"
#include "items/CombineObjectController.h"
#include "items/InventoryController.h"
#include "items/ItemDetailImage.h"
#include "level_flow/OrderedLoadActive.h"
#include "platform/audio/AudioSource.h"
#include "platform/runtime/Engine.h"
#include "platform/scene/Registry.h"
#include "platform/ui/Input.h"
#include "sound/SoundController.h"
#include "utility/ObjectPool.h"
#include "views/ImageLookPosition.h"
#include "views/PlayerController.h"

namespace zr {

namespace {
ItemDetailImage* PooledDetailView() {
  ObjectPool* pool = ObjectPool::Instance();
  return pool ? pool->GetSpecificObject<ItemDetailImage>() : nullptr;
}

// The first object of the subtree (self first, active objects only) whose tag is "ItemModel".
SceneObject* FindItemModel(SceneObject* o) {
  if (!o || !o->ActiveInHierarchy()) return nullptr;
  if (o->HasTag("ItemModel")) return o;
  for (size_t i = 0; i < o->ChildCount(); ++i)
    if (SceneObject* found = FindItemModel(o->Child(i))) return found;
  return nullptr;
}
}  // namespace

void ItemController::OnCreate() {
  // The first tap shows the item; OnClick clears this when the model flies to the camera, so the
  // next tap takes it.
  _isShowObject = true;
  Initilize();
  _offsetLength = _offset.Length();
}

// Can run before OnCreate, through GetItemProperty, and so more than once. The id and the item
// record are built on the first run only, while the start rotation and the saved state are read
// again each time.
void ItemController::Initilize() {
  _startRot = Owner()->GetTransform().LocalRotation();
  if (!_alreadyInitialized) {
    _id = GetUniqueId();
    InitializeItemInfo();
    if (_itemInfo) {
      _itemProperty = ItemProperty(_itemInfo);
    } else if (IItem* item = Owner()->FindInAncestors<IItem>(true)) {
      // A record component found on the object or its parents: wrap it without owning it.
      _itemProperty = ItemProperty(std::shared_ptr<IItem>(std::shared_ptr<IItem>{}, item));
    }
    // Must be set before AddItemFromSaveData below: restoring a held item reaches GetItemProperty
    // through AddElement, which would otherwise call Initilize again from inside itself.
    _hasItemProperty = true;
    _alreadyInitialized = true;
  }
  if ((_clickClip || _moveClip || _rotateClip) && !_soundController)
    _soundController.Reset(Owner()->GetOrAddComponent<SoundController>());
  if (!_getSE && _initClip) _getSE.Reset(ImageLookPosition::FindAudioSource(_initClip));
  AddItemFromSaveData();
}

// Replays the saved state. With nothing stored, the name of the current _state is used, and text
// that does not parse leaves _state as it was. Open and the two Change states mean held, Unlocked
// means used up, and any other state leaves the item in the room.
void ItemController::AddItemFromSaveData() {
  _hasStore = true;
  SaveDataInLevel store;
  std::string text = store.GetState(_id).value_or(StateEnumName(_state));
  if (auto parsed = TryParseStateEnum(text)) _state = *parsed;
  switch (_state) {
    case StateEnum::Open: break;
    case StateEnum::Change2ndId:
      _targetObjectId = _2ndTargetObjectId;
      if (_itemInfo) _itemProperty = ItemProperty(_itemInfo);
      break;
    case StateEnum::Change3rdId:
      _targetObjectId = _3rdTargetObjectId;
      if (_itemInfo) _itemProperty = ItemProperty(_itemInfo);
      break;
    case StateEnum::Unlocked:
      Owner()->SetActive(false);
      if (TapEvent* e = _tapEvent.Get()) e->UnlockFromSaveData();
      // A used-up item goes to no bar. It is switched off now and once more when the ordered load
      // runs its callbacks.
      DeactivateAgainOnOrderedLoad();
      return;
    default: return;
  }
  if (AddItemToInventory.Count() > 0) {
    // AddElement returns at once unless this flag is set, and no tap has set it during a restore.
    _isActiveItem = true;
    AddElement(true);
  } else {
    // No bar is listening yet, so the item waits in the shared list that the next enabled bar
    // drains.
    InventoryController::SaveItems().push_back(Ref<ItemController>(this));
  }
  Owner()->SetActive(false);
  if (TapEvent* e = _tapEvent.Get()) e->UnlockFromSaveData();
}

void ItemController::DeactivateAgainOnOrderedLoad() {
  // The callback holds a Ref instead of a bare pointer, so an object destroyed before the load
  // callback runs is skipped.
  Ref<SceneObject> self(Owner());
  Owner()->GetOrAddComponent<OrderedLoadActive>()->Subscribe(
      [self] {
        if (SceneObject* o = self.Get()) o->SetActive(false);
      },
      10000);
}

const ItemProperty& ItemController::GetItemProperty() {
  if (!_hasItemProperty) Initilize();
  return _itemProperty;
}

void ItemController::OnEnable() {
  Listen(EventAction::Drag, this, &ItemController::EventAction_Drag);
  Listen(EventAction::Hide, this, &ItemController::EventAction_Hide);
  Listen(EventAction::Save, this, &ItemController::EventAction_Save);
}

void ItemController::OnDisable() {
  Unlisten(EventAction::Drag, this, &ItemController::EventAction_Drag);
  Unlisten(EventAction::Hide, this, &ItemController::EventAction_Hide);
  Unlisten(EventAction::Save, this, &ItemController::EventAction_Save);
  // _hasStore stays false until the saved state has been read. Saving before that would overwrite
  // the stored progress with the initial _state.
  if (_hasStore) EventAction_Save();
}

void ItemController::EventAction_Save() {
  _hasStore = true;
  SaveDataInLevel().AddData(_id, _state);
}

// Handles a tap on the item. Items with detail pictures are taken on this first tap; the others
// start the flight, whose last routine calls AddElement unless a second tap does so first.
void ItemController::OnClick() {
  _isActiveItem = true;
  TapItemController::IsHidden = false;
  GimmickSound::PlayPooled(_clickClip, 0.3f);
  PlayGetSE();
  Ref<ItemController> self(this);
  if (_isShowObject) {
    if (!_detailImages.empty()) {
      ShowDetailImage();
    } else {
      _isShowObject = false;
      Engine* engine = Engine::Current();
      if (engine) {
        if (_isRotateToCamera) engine->StartRoutine(this, RotateToAngle(this));
        engine->StartRoutine(this, MoveToCamera(this));
      }
    }
  } else {
    AddElement(false);
  }
  // Handing the item over runs listeners that may destroy it, so the Ref is tested before any
  // member is touched again.
  if (!self) return;
  if (TapEvent* e = _tapEvent.Get()) e->OnClick();
}

// Pictures in _getDetailImage win over _detailImages, and an item with a CombineObjectController
// in its subtree shows none of the latter. The item is taken as soon as the view is set up, not
// when the player closes it.
void ItemController::ShowDetailImage() {
  ItemDetailImage* view = PooledDetailView();
  if (!view) {
    // Without a detail view the item is still taken.
    AddElement(false);
    return;
  }
  if (!_getDetailImage.empty()) {
    view->ChangeShowDetailImage(_getDetailImage, _itemInfo.get());
    view->EnableTapNextSprite();
  } else if (!Owner()->FindInSubtree<CombineObjectController>()) {
    view->ChangeShowDetailImage(_detailImages, _itemInfo.get());
    view->EnableTapClose();
  }
  AddElement(false);
}

// Hands the item to the bar and records it as held. Clearing _isActiveItem makes a repeated call
// do nothing until a tap or ActiveItems sets it again.
void ItemController::AddElement(bool isFromSaveData) {
  if (!_isActiveItem) return;
  // After ActiveItems, the first call only uses up this flag, so an item shown from the inventory
  // is not added a second time.
  if (_isFromInventory) {
    _isFromInventory = false;
    return;
  }
  TapItemController::IsHidden = true;
  // Undoes any turning by drag or spin, so the object is left in its resting pose.
  Owner()->GetTransform().SetLocalRotation(_startRot);
  _isActiveItem = false;
  if (!_showed && AddItemToInventory.Count() > 0) {
    SceneObject* o = Owner();
    bool wasOn = o->ActiveSelf();
    SceneObject* parent = o->Parent();
    SceneObject* grand = parent ? parent->Parent() : nullptr;
    bool parentOn = false, grandOn = false;
    // The object may sit under a switched-off parent or grandparent. Those two levels are switched
    // on while the event is raised, and only the ones changed here are switched off again.
    if (!o->ActiveInHierarchy() && parent && !parent->ActiveSelf()) {
      parent->SetActive(true);
      parentOn = true;
    }
    if (!o->ActiveInHierarchy() && grand && !grand->ActiveSelf()) {
      grand->SetActive(true);
      grandOn = true;
    }
    const ItemProperty holder = GetItemProperty();
    AddItemToInventory.Raise(_inventory, holder, isFromSaveData);
    if (wasOn) o->SetActive(false);
    if (parentOn) parent->SetActive(false);
    if (grandOn) grand->SetActive(false);
  }
  _showed = false;
  // Change2ndId and Change3rdId are left alone, so restoring a partly used item does not set it
  // back to its first target.
  if (_state == StateEnum::Locked || _state == StateEnum::Close || _state == StateEnum::LockAnotherProgress)
    _state = StateEnum::Open;
  if (_hasStore) EventAction_Save();
  ReportProgress();
}

void ItemController::ReportProgress() {
  // Progress ids below 1 name no step: there is nothing to report (and no save cycle to run for it).
  if (_progressId < 1 || !GimmickSeams().progress) return;
  if (IUnlockData* progress = GimmickSeams().progress()) progress->OnUnlock(_progressId);
}

// Hands the item over as if from saved data, without the _isActiveItem check. Unlike AddElement it
// neither changes or saves _state nor reports progress, and the object is switched off even when
// no bar listens.
void ItemController::ForceAddElement() {
  if (IsGone() || !Owner() || Owner()->IsGone()) return;
  _isActiveItem = false;
  const ItemProperty holder = GetItemProperty();
  if (AddItemToInventory.Count() > 0) AddItemToInventory.Raise(_inventory, holder, true);
  Owner()->SetActive(false);
}

// Reached through the callback stored in the item record. It plays the sound and fires the tap
// event but leaves adding to the bar aside.
void ItemController::OnCombine() {
  PlayGetSE();
  if (TapEvent* e = _tapEvent.Get()) e->OnClick();
}

// Sets up the flags for an item shown from the bar: _isFromInventory absorbs the next AddElement,
// and _showed keeps the one after it from raising the event.
void ItemController::ActiveItems() {
  _isActiveItem = true;
  _isFromInventory = true;
  _showed = true;
}

// Tells whether the next use ends the item, given its current target id. The conditions must match
// the first branch of OnUseItem, or this answer and the saved state would disagree.
bool ItemController::IsConsumable() {
  if (_consumeOn3rd && _targetObjectId == _3rdTargetObjectId) return true;
  if (_consumeOn2nd && _targetObjectId == _2ndTargetObjectId) return true;
  return _isConsumable;
}

// Advances the item by one use. With targets A, B, C and only _consumeOn3rd set, the first use
// gives B and Change2ndId, the second C and Change3rdId, the third Unlocked. The third id is
// reached by way of the second, and an item with no further stage and no consume flag keeps its
// state unsaved here.
void ItemController::OnUseItem() {
  StateEnum next;
  if (_isConsumable || (_consumeOn2nd && _targetObjectId == _2ndTargetObjectId) ||
      (_consumeOn3rd && _targetObjectId == _3rdTargetObjectId)) {
    next = StateEnum::Unlocked;
  } else if (!_2ndTargetObjectId.empty() && _targetObjectId != _2ndTargetObjectId &&
             _targetObjectId != _3rdTargetObjectId) {
    _targetObjectId = _2ndTargetObjectId;
    next = StateEnum::Change2ndId;
  } else if (!_3rdTargetObjectId.empty() && _targetObjectId == _2ndTargetObjectId &&
             _targetObjectId != _3rdTargetObjectId) {
    _targetObjectId = _3rdTargetObjectId;
    next = StateEnum::Change3rdId;
  } else {
    return;
  }
  _state = next;
  // The new state has to be in the level's data before DataSave is called.
  EventAction_Save();
  EscapeEditorUtility::DataSave(false);
}

std::string ItemController::GetUniqueId() {
  if (_id.empty())
    if (UniqueId* u = GetComponent<UniqueId>()) _id = u->Id();
  return _id;
}

std::shared_ptr<ICombine> ItemController::GetCombine() {
  CombineObjectController* combine = Owner()->FindInSubtree<CombineObjectController>();
  if (!combine) return nullptr;
  combine->InitializeCombineInfo();
  combine->SetItems(_itemInfo);
  return combine->CombineInfo();
}

std::shared_ptr<IInventoryAction> ItemController::GetInventoryAction() {
  if (SceneObject* model = FindItemModel(Owner()))
    if (auto* factory = model->GetComponent<IInventoryActionFactory>()) {
      if (auto action = factory->CreateInventoryAction()) return action;
    }
  // Without an active model that supplies an action, the default one is used, so callers do not
  // get null.
  return std::make_shared<DefaultInventoryAction>();
}

void ItemController::InitializeItemInfo() {
  if (_itemInfo) return;
  std::function<void()> onClick;
  // The record is shared and can outlive this component, so its callback holds a Ref and does
  // nothing once the item is gone.
  Ref<ItemController> self(this);
  onClick = [self] {
    if (ItemController* c = self.Get()) c->OnCombine();
  };
  Asset<AudioClip> getSE;
  if (AudioSource* s = _getSE.Get()) getSE = s->Clip();
  _itemInfo = std::make_shared<ItemInfoGetter>(_isConsumable, _targetObjectId, GetInventoryAction(), GetUniqueId(),
                                               _inventoryItemImage, _detailImages, getSE, _2ndTargetObjectId,
                                               _3rdTargetObjectId, _progressId, onClick, _getDetailImage);
  // Has to follow the assignment of _itemInfo, because GetCombine passes that record on to the
  // combine controller.
  _itemInfo->SetCombine(GetCombine());
  _itemInfo->SetDetailModel(_detailModel.Get());
}

void ItemController::PlayGetSE() {
  if (AudioSource* s = _getSE.Get()) s->Play();
}

void ItemController::EventAction_Drag(Vec3 d) {
  if (!_isActiveItem || !_canRotate) return;
  if (Engine* engine = Engine::Current()) {
    // Stops the flight and the spin, and with them the automatic AddElement at the end of Rotate.
    // The item then stays out until it is tapped again.
    engine->StopAllRoutines(this);
    float width = static_cast<float>(engine->Service<ScreenInfo>().width);
    if (width <= 0 || _offsetLength <= 0) return;
    float a = d.x * FullCircle / width;
    // Dividing by the length makes _offset act as an axis only. With _offset (0, 2, 0), a width of
    // 1000 and d.x of 250, a is a quarter of FullCircle and the turn is (0, a, 0).
    Owner()->GetTransform().Rotate(_offset * (a / _offsetLength));
  }
}

// Flies the item to the player's target point, then starts Rotate. Without a player the target is
// the start, so the item stays in place for the same time.
Routine ItemController::MoveToCamera(ItemController* self) {
  Transform& t = self->Owner()->GetTransform();
  Vec3 start = t.Position();
  if (SoundController* s = self->_soundController.Get()) s->PlaySound(self->_moveClip, 1);
  PlayerController* player = PlayerController::Instance();
  Vec3 target = player ? player->TargePosition() : start;
  float time = 0;
  while (time < 1) {
    co_await EndOfFrame{};
    t.SetPosition(Vec3::Lerp(start, target, std::clamp(time, 0.f, 1.f)));
    Engine* engine = Engine::Current();
    float dt = engine ? engine->Time().Delta() : 0;
    // Time runs as a fraction of the flight: 0.125 s frames with _timeMovingToPlayer at 0.5 add
    // 0.25 each, giving four frames. A duration of zero or less finishes after one frame.
    time += self->_timeMovingToPlayer > 0 ? dt / self->_timeMovingToPlayer : 1;
  }
  // The loop ends without drawing the last step, so the exact end point is set here.
  t.SetPosition(target);
  if (Engine* engine = Engine::Current()) engine->StartRoutine(self, Rotate(self));
}

Routine ItemController::Rotate(ItemController* self) {
  if (SoundController* s = self->_soundController.Get()) s->PlaySound(self->_rotateClip, 1);
  Transform& t = self->Owner()->GetTransform();
  Quat rot = t.LocalRotation();
  float time = 0;
  while (time < self->_durationShowTime) {
    co_await NextFrame{};
    Engine* engine = Engine::Current();
    float dt = engine ? engine->Time().Delta() : 0;
    time += dt;
    // Here _offset is a speed, the turn per second about each axis, unlike in the drag handler,
    // where its length is divided out.
    t.Rotate(self->_offset * dt);
  }
  // Puts back the rotation from before the spin, then takes the item without a further tap.
  t.SetLocalRotation(rot);
  self->AddElement(false);
}

// Turns the item to _rotateAngle over one second, alongside the flight, with
// TapItemController::IsLock held until the turn is complete.
Routine ItemController::RotateToAngle(ItemController* self) {
  TapItemController::IsLock = true;
  Transform& t = self->Owner()->GetTransform();
  Vec3 from = t.LocalEulerAngles();
  float time = 0;
  while (time < 1) {
    co_await NextFrame{};
    Engine* engine = Engine::Current();
    time += engine ? engine->Time().Delta() : 1;
    float k = std::clamp(time, 0.f, 1.f);
    t.SetLocalEulerAngles(Vec3::Lerp(from, self->_rotateAngle, k));
  }
  t.SetLocalEulerAngles(self->_rotateAngle);
  // The turned pose becomes the resting one, so AddElement restores this angle and not the one the
  // item had in the room.
  self->_startRot = t.LocalRotation();
  TapItemController::IsLock = false;
}

// Lists the authored settings and _state, which serves as the starting state when nothing is
// saved. Working flags such as _isActiveItem and _showed are left out.
void ItemController::Describe(TypeBuilder<ItemController>& t) {
  t.Doc("An item lying in the room: a tap shows it and hands it to the inventory bar `_inventory`; its state "
        "(in the room, held, used up) is saved under its UniqueId and restored at start. `_detailModel`: a 3D "
        "model that the detail view shows, turned by dragging, when the held item is tapped again in the bar.");
  t.Field("_targetObjectId", &ItemController::_targetObjectId);
  t.Field("_inventoryItemImage", &ItemController::_inventoryItemImage);
  t.Field("_inventory", &ItemController::_inventory);
  t.Field("_durationShowTime", &ItemController::_durationShowTime);
  t.Field("_timeMovingToPlayer", &ItemController::_timeMovingToPlayer);
  t.Field("_canRotate", &ItemController::_canRotate);
  t.Field("_offset", &ItemController::_offset);
  t.Field("_isRotateToCamera", &ItemController::_isRotateToCamera);
  t.Field("_rotateAngle", &ItemController::_rotateAngle);
  t.Field("_clickClip", &ItemController::_clickClip);
  t.Field("_moveClip", &ItemController::_moveClip);
  t.Field("_rotateClip", &ItemController::_rotateClip);
  t.Field("_detailImages", &ItemController::_detailImages);
  t.Field("_progressId", &ItemController::_progressId);
  t.Field("_isConsumable", &ItemController::_isConsumable);
  t.Field("_getDetailImage", &ItemController::_getDetailImage);
  t.Field("_tapEvent", &ItemController::_tapEvent);
  t.Field("_initClip", &ItemController::_initClip);
  t.Field("_getSE", &ItemController::_getSE);
  t.Field("_2ndTargetObjectId", &ItemController::_2ndTargetObjectId);
  t.Field("_consumeOn2nd", &ItemController::_consumeOn2nd);
  t.Field("_3rdTargetObjectId", &ItemController::_3rdTargetObjectId);
  t.Field("_consumeOn3rd", &ItemController::_consumeOn3rd);
  t.Field("_detailModel", &ItemController::_detailModel);
  t.Field("_state", &ItemController::_state);
  t.Method("OnClick", &ItemController::OnClick);
  t.Method("ActiveItems", &ItemController::ActiveItems);
  t.Method("ForceAddElement", &ItemController::ForceAddElement);
}

}  // namespace zr
