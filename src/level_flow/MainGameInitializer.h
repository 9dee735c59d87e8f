#pragma once
// The start-up component of a level's first scene.
//
// When created it records the level number under SavedLevel. On its first frame, in this order: the in-game ad
// manager is initialised, then the analytics service; the inventory's scene object is activated; the tutorial
// overlay is shown once per installation (the "Tutorial" key is not made per episode); an analytics manager is
// created when none exists; SavedLevel is written again; the level state store is created (which loads it); and
// every item of the level's item list (an ItemPropertyList data file) that the saved state says the player holds is put back into the inventory,
// or parked in the inventory's SaveItemProperties when the inventory is missing or inactive.
//
// Restart() tears down what outlives scene loads (the object pool, the view tracker, the level's canvas, the
// inventory's list of held items) so that the next load of the level builds them afresh. It deletes no saved data.
#include <optional>
#include <string>
#include <vector>

#include "game_state/SaveDataInLevel.h"
#include "items/ItemRecords.h"
#include "level_flow/LevelFlowSeams.h"
#include "platform/core/Object.h"
#include "platform/scene/Assets.h"
#include "platform/scene/Registry.h"
#include "utility/ObjectPool.h"

namespace zr {

class MainGameInitializer : public Component {
 public:
  static constexpr const char* TUTORIAL_COMPLETED_KEY = "Tutorial";
  static constexpr const char* TUTORIAL_COMPLETED_VAL = "Completed";

  // Replaces the level's item list with an item property list (the scene field `_itemList`, a data file).
  void SetItemList(Asset<ItemPropertyList> itemList) {
    _itemList = std::move(itemList);
    _items.clear();
  }
  // Replaces the level's item list with entries made in code (tests, code-built levels).
  void SetItemList(std::vector<LevelItem> itemList) {
    _itemList = {};
    _items = std::move(itemList);
  }
  // The entries the start-up walks: those of the item property list when one is set, else those set in code.
  std::vector<LevelItem> ItemList() const;
  void Restart();

  int LevelIndex() const { return _levelIndex; }
  void SetLevelIndex(int levelIndex) { _levelIndex = levelIndex; }
  // The level store handle created on the first frame (null before).
  const SaveDataInLevel* LevelStore() const { return _sdLevel ? &*_sdLevel : nullptr; }

  // Scene settings made in code (tests, code-built levels).
  void SetAdmob(Component* admob) { _admob.Reset(admob); }
  void SetInventory(Component* inventory) { _inventory.Reset(inventory); }
  const Asset<ItemPropertyList>& ItemListAsset() const { return _itemList; }
  void SetCanvas(SceneObject* canvas) { _canvas.Reset(canvas); }
  void SetTutorialCanvas(SceneObject* tutorial) { _tutorialCanvas.Reset(tutorial); }

  void OnCreate() override;
  void OnStart() override;
  bool WantsUpdate() const override { return false; }
  bool WantsPostUpdate() const override { return false; }

  static void Describe(TypeBuilder<MainGameInitializer>& t);

 private:
  Ref<Component> _admob;       // the in-game ad manager (any component on its object until ads are built)
  Ref<Component> _inventory;   // the inventory bar (any component on its object until the inventory is built)
  Ref<SceneObject> _canvas;
  Ref<SceneObject> _tutorialCanvas;
  Ref<ObjectPool> _objectPool;  // not used by the start-up
  int _levelIndex = 1;
  Asset<ItemPropertyList> _itemList;
  std::vector<LevelItem> _items;
  std::optional<SaveDataInLevel> _sdLevel;

  void GetItemFromSaveData(const LevelItem& item);
};

}  // namespace zr
