/*
 * Keeps one process-wide hold: the erased keys and the engine they were erased under. Hold
 * subscribes Release to the scene unload, and Release drops the caches, unsubscribes and resets
 * the state.
 */
#include "game_state/PendingErase.h"

#include <algorithm>

#include "game_state/SaveDataInLevel.h"
#include "game_state/Seams.h"
#include "platform/runtime/Engine.h"
#include "platform/scene/Scene.h"

namespace zr {

namespace {

struct HoldState {
  std::vector<std::string> keys;
  Engine* engine = nullptr;  // the engine whose scene unload ends the hold
};

HoldState& State() {
  static HoldState state;
  return state;
}

// The address of this tag and the fixed name form one identity, so Unsubscribe finds what
// Subscribe added.
int g_tag = 0;
const ListenerKey& UnloadKey() {
  static const ListenerKey key{&g_tag, "PendingErase.Release"};
  return key;
}

void DropCaches() {
  if (auto cached = SaveDataInLevel::CachedDataKey(); cached && PendingErase::IsHeld(*cached))
    SaveDataInLevel::DeleteCachedSaveData();
  if (auto& drop = GameStateSeams().dropPlayerPositionCache) drop();
}

}  // namespace

void PendingErase::Hold(std::vector<std::string> keys) {
  Engine* engine = Engine::Current();
  if (!engine) return;
  // Ends an earlier hold first, or its listener would stay subscribed beside the new one.
  Release();
  HoldState& state = State();
  state.keys = std::move(keys);
  state.engine = engine;
  engine->Scenes().SceneUnloaded.Subscribe(UnloadKey(), [](const std::string&) { PendingErase::Release(); });
}

bool PendingErase::IsHeld(const std::string& key) {
  const auto& keys = State().keys;
  return std::find(keys.begin(), keys.end(), key) != keys.end();
}

bool PendingErase::IsActive() { return !State().keys.empty(); }

void PendingErase::Release() {
  HoldState& state = State();
  if (state.keys.empty()) return;
  // Must precede the reset below: DropCaches compares the cached key with the keys still held.
  DropCaches();
  // Only the engine that took the hold has the listener (a replaced engine took its listeners with it).
  if (state.engine && state.engine == Engine::Current()) state.engine->Scenes().SceneUnloaded.Unsubscribe(UnloadKey());
  state = HoldState{};
}

}  // namespace zr
