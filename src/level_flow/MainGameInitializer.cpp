/*
 * Prepares a level on its first frame and puts the items the player already holds back into the
 * inventory. OnStart is order-bound: the inventory is activated and the level store created before
 * the item loop, because GetItemFromSaveData depends on both. Items come from ItemList, and their
 * saved state decides whether each is restored, parked or skipped. Restart undoes the parts that
 * outlive a scene load.
 */
#include "level_flow/MainGameInitializer.h"

#include "game_state/GameStatePrefs.h"
#include "game_state/StateEnum.h"
#include "level_flow/LevelStartup.h"
#include "platform/prefs/PreferenceStore.h"
#include "utility/ObjectPool.h"

namespace zr {

void MainGameInitializer::Describe(TypeBuilder<MainGameInitializer>& t) {
  t.Doc("Level start-up in a level's first scene: ads, analytics, inventory shown, tutorial once, SavedLevel "
        "recorded, level store created, held items restored. Restart() tears down what outlives scene loads.");
  t.Field("_admob", &MainGameInitializer::_admob);
  t.Field("_inventory", &MainGameInitializer::_inventory);
  t.Field("_canvas", &MainGameInitializer::_canvas);
  t.Field("_tutorialCanvas", &MainGameInitializer::_tutorialCanvas);
  t.Field("_objectPool", &MainGameInitializer::_objectPool);
  t.Field("_levelIndex", &MainGameInitializer::_levelIndex);
  t.Field("_itemList", &MainGameInitializer::_itemList);
  t.Method("Restart", &MainGameInitializer::Restart);
}

std::vector<LevelItem> MainGameInitializer::ItemList() const {
  // A set data file wins even when its list is empty. Each SetItemList overload clears the other
  // source, so the two never mix.
  if (!_itemList) return _items;
  std::vector<LevelItem> out;
  out.reserve(_itemList->Items.size());
  for (ItemProperty& entry : _itemList->Items) {
    LevelItem item;
    item.hasConsumable = entry.Consumable != nullptr;
    if (entry.Consumable) item.uniqueId = entry.Consumable->GetUniqueId();
    // The holder itself, kept alive by the list it belongs to.
    item.property = std::shared_ptr<RecordBase>(_itemList.Shared(), &entry);
    out.push_back(std::move(item));
  }
  return out;
}

// Written here as well as in OnStart, so SavedLevel already names this level before the first
// frame.
void MainGameInitializer::OnCreate() { level_startup::WriteSavedLevel(_levelIndex); }

void MainGameInitializer::OnStart() {
  LevelFlowHooks& hooks = LevelFlowSeams();
  if (hooks.initializeInGameAds) hooks.initializeInGameAds(_admob.Get());
  level_startup::InitializeAnalytics();
  // Must precede the item loop, since items met while the bar is inactive are parked instead of
  // added.
  if (Component* inventory = _inventory.Get()) inventory->Owner()->SetActive(true);

  if (SceneObject* tutorial = _tutorialCanvas.Get()) {
    PreferenceStore* prefs = CurrentPrefs();
    // Any value other than the completed one shows the tutorial, and so does a missing store. The
    // key is written when the overlay is shown, not when the player finishes it.
    bool completed = prefs && prefs->HasKey(TUTORIAL_COMPLETED_KEY) &&
                     prefs->GetString(TUTORIAL_COMPLETED_KEY) == TUTORIAL_COMPLETED_VAL;
    if (!completed) {
      tutorial->SetActive(true);
      if (prefs) prefs->SetString(TUTORIAL_COMPLETED_KEY, TUTORIAL_COMPLETED_VAL);
    }
  }

  level_startup::CreateAnalyticsManagerIfMissing();
  level_startup::WriteSavedLevel(_levelIndex);
  // GetItemFromSaveData returns at once while this is empty, so it has to be filled before the
  // loop.
  _sdLevel.emplace();

  // Restoring may reach into other components; walk a copy so that a SetItemList from there cannot pull the
  // list from under the loop.
  std::vector<LevelItem> items = ItemList();
  for (const LevelItem& item : items)
    if (item.hasConsumable && !item.uniqueId.empty()) GetItemFromSaveData(item);
}

void MainGameInitializer::GetItemFromSaveData(const LevelItem& item) {
  if (!_sdLevel) return;
  // An item with no saved state, or with text that does not parse, counts as Close and is dropped
  // by the check below.
  std::string text = _sdLevel->GetState(item.uniqueId).value_or(StateEnumName(StateEnum::Close));
  StateEnum state = TryParseStateEnum(text).value_or(StateEnum::Close);
  if (state != StateEnum::Open && state != StateEnum::Change2ndId && state != StateEnum::Change3rdId) return;

  LevelFlowHooks& hooks = LevelFlowSeams();
  Component* inventory = _inventory.Get();
  if (!inventory || !inventory->Owner()->ActiveInHierarchy()) {
    if (hooks.parkSavedItemProperty) hooks.parkSavedItemProperty(item);
  } else if (hooks.addItemFromSaveData) {
    hooks.addItemFromSaveData(inventory, item);
  }
}

void MainGameInitializer::Restart() {
  // The bar is switched off before its held items are cleared; the next OnStart switches it on
  // again. The pool torn down afterwards is ObjectPool::Instance(), not the _objectPool field.
  if (Component* inventory = _inventory.Get()) inventory->Owner()->SetActive(false);
  level_startup::TearDownForRestart(_canvas.Get());
}

}  // namespace zr
