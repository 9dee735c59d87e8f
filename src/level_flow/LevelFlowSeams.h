#pragma once
// Points where level start-up and restart reach pieces that other subsystems own: the in-game ads, the analytics
// service, the inventory with its static lists, and the view tracker. Each owner connects its piece when it is
// built; while a hook is empty the start-up acts as if that piece did not exist (nothing is initialised, no
// analytics manager is created, held items are neither added nor parked, there is no view tracker to destroy).
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/core/Object.h"
#include "platform/scene/FieldCodec.h"

namespace zr {

// One entry of a level's item property list as the start-up reads it: whether the entry has an item
// (its consumable), that item's unique id, and the entry itself, handed back to the inventory untouched.
struct LevelItem {
  bool hasConsumable = false;
  std::string uniqueId;
  std::shared_ptr<RecordBase> property;
};

struct LevelFlowHooks {
  // In-game ad manager: initialises the one set in the level scene (`_admob`, may be null).
  std::function<void(Component* admob)> initializeInGameAds;
  // Analytics and remote-configuration service: initialise.
  std::function<void()> initializeAnalytics;
  // Whether an analytics manager instance exists. Unset: the analytics subsystem is not there, and no
  // "AnalyticsManager" copy is made.
  std::function<bool()> analyticsManagerExists;
  // Inventory: AddItem(Default inventory, item property, isFromSaveData = true) on the bar set in the scene
  // (`inventory` is a component on the bar's scene object).
  std::function<void(Component* inventory, const LevelItem& item)> addItemFromSaveData;
  // Inventory: appends an item property to the static list SaveItemProperties.
  std::function<void(const LevelItem& item)> parkSavedItemProperty;
  // Inventory: replaces the static list of held item components SaveItems with a new empty list.
  std::function<void()> clearSavedItems;
  // The scene object of the view tracker instance, or null.
  std::function<SceneObject*()> viewTrackerObject;

  // Container application: the scene name of the level to instantiate at the next load of the play scene.
  std::function<void(const std::string& sceneName)> setNextEscapePlaySceneName;
  // Container application: the play scene's background panel takes this colour (r, g, b, a in 0..1) so that
  // a level change shows no flash.
  std::function<void(float r, float g, float b, float a)> setPlayBackgroundColor;
  // In-game ads: the menu asks the level's ad manager (`_admob`, may be null) for an interstitial when its
  // cool-down allows.
  std::function<void(Component* admob)> showInterstitialIfCooldown;
  // Clear-scene ads: initialise the clear scene's ad manager.
  std::function<void()> initializeClearSceneAds;
};

// The process-wide hooks (created on first use).
LevelFlowHooks& LevelFlowSeams();

}  // namespace zr
