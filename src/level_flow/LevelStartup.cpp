/*
 * Carries out the start-up and restart steps as free functions that reach other subsystems through
 * LevelFlowSeams, the preference store and the current engine. A step whose hook or store is
 * absent is skipped, while a restart without an engine stops at once and clears nothing.
 */
#include "level_flow/LevelStartup.h"

#include "game_state/EscapeEditorUtility.h"
#include "game_state/GameStatePrefs.h"
#include "level_flow/LevelFlowSeams.h"
#include "platform/prefs/PreferenceStore.h"
#include "platform/runtime/Engine.h"
#include "platform/scene/Resources.h"
#include "utility/ObjectPool.h"

namespace zr::level_startup {

void WriteSavedLevel(int levelIndex) {
  if (PreferenceStore* prefs = CurrentPrefs()) prefs->SetInt(EscapeEditorUtility::DataKey::SavedLevel(), levelIndex);
}

void InitializeAnalytics() {
  if (auto& hook = LevelFlowSeams().initializeAnalytics) hook();
}

void CreateAnalyticsManagerIfMissing() {
  auto& exists = LevelFlowSeams().analyticsManagerExists;
  // Asking first keeps a second level start from adding another manager.
  if (!exists || exists()) return;
  if (Engine* engine = Engine::Current()) Resources::Of(*engine).Instantiate(ANALYTICS_MANAGER_RESOURCE);
}

void TearDownForRestart(SceneObject* canvas) {
  Engine* engine = Engine::Current();
  if (!engine) return;
  if (ObjectPool* pool = ObjectPool::Instance()) engine->Destroy(pool->Owner());
  if (auto& tracker = LevelFlowSeams().viewTrackerObject)
    if (SceneObject* o = tracker()) engine->Destroy(o);
  if (canvas) engine->Destroy(canvas);
  if (auto& clear = LevelFlowSeams().clearSavedItems) clear();
  // Comes last, because the objects and held items dropped above may have been what still
  // referenced those resources.
  Resources::Of(*engine).UnloadUnused();
}

}  // namespace zr::level_startup
