/*
 * Holds the shared static lists of asset delivery handles and instances, and the sweep that
 * empties them. ReleaseAllHandles first asks the system to unload bundles and unused assets, then
 * runs the per-list methods. These all go through ReleaseList, passing it the function that
 * releases one entry: ReleaseHandle for handles, a lambda for instances. Being static, the lists
 * outlive the scenes and components that filled them, so entries stay until a sweep removes them.
 */
#include "container/AssetHandleReleaser.h"

#include <exception>

#include "platform/core/Log.h"
#include "platform/runtime/Engine.h"

namespace zr {

std::vector<DeliveryOperation<LocationList>> AssetHandleReleaser::Handle::LocationsHandles;
std::vector<DeliveryHandle> AssetHandleReleaser::Handle::SpriteAtlasHandles;
std::vector<DeliveryOperation<int64_t>> AssetHandleReleaser::Handle::LongHandles;
std::vector<DeliveryOperation<bool>> AssetHandleReleaser::Handle::BooleanHandles;
std::vector<DeliveryHandle> AssetHandleReleaser::Handle::Handles;
std::vector<Ref<SceneObject>> AssetHandleReleaser::Handle::Instances;

namespace {

AssetDeliverySystem* System() {
  Engine* engine = Engine::Current();
  return engine ? AssetDeliverySystem::Of(*engine) : nullptr;
}

// Walks a list; each entry noted as done is removed afterwards; an entry whose release throws is logged
// ("<operation> : <error>") and stays for the next sweep.
template <class T, class ReleaseOne>
void ReleaseList(std::vector<T>& list, const char* operation, ReleaseOne releaseOne) {
  if (list.empty()) return;
  // Marking instead of erasing keeps the indices valid during the walk. With three entries whose
  // second throws, done ends as true, false, true, and the list keeps just the second.
  std::vector<bool> done(list.size(), false);
  for (size_t i = 0; i < list.size(); ++i) {
    try {
      releaseOne(list[i]);
      done[i] = true;
    } catch (const std::exception& e) {
      Log::Error(std::string(operation) + " : " + e.what());
    }
  }
  std::vector<T> kept;
  for (size_t i = 0; i < list.size(); ++i)
    if (!done[i]) kept.push_back(list[i]);
  list.swap(kept);
}

void ReleaseHandle(const DeliveryHandle& h) {
  // An invalid handle is skipped without an error, so ReleaseList counts it as done and drops it.
  if (h.IsValid()) h.Release();
}

}  // namespace

void AssetHandleReleaser::ReleaseHandleAction::ReleaseLocationsHandles() {
  ReleaseList(Handle::LocationsHandles, "ReleaseLocationsHandles()", ReleaseHandle);
}
void AssetHandleReleaser::ReleaseHandleAction::ReleaseSpriteAtlasHandles() {
  ReleaseList(Handle::SpriteAtlasHandles, "ReleaseSpriteAtlasHandles()", ReleaseHandle);
}
void AssetHandleReleaser::ReleaseHandleAction::ReleaseLongHandles() {
  ReleaseList(Handle::LongHandles, "ReleaseLongHandles()", ReleaseHandle);
}
void AssetHandleReleaser::ReleaseHandleAction::ReleaseBooleanHandles() {
  ReleaseList(Handle::BooleanHandles, "ReleaseBooleanHandles()", ReleaseHandle);
}
void AssetHandleReleaser::ReleaseHandleAction::ReleaseHandles() {
  ReleaseList(Handle::Handles, "ReleaseHandles()", ReleaseHandle);
}
void AssetHandleReleaser::ReleaseHandleAction::ReleaseInstances() {
  ReleaseList(Handle::Instances, "ReleaseInstances()", [](const Ref<SceneObject>& instance) {
    SceneObject* object = instance.Get();
    // A null reference has nothing to release; returning normally lets the entry leave the list.
    if (!object) return;
    AssetDeliverySystem* system = System();
    if (system && system->ReleaseInstance(object)) return;
    if (Engine* engine = Engine::Current()) engine->Destroy(object);  // made by a system that is gone
  });
}

void AssetHandleReleaser::ReleaseAllHandles(bool forceUnloadAll) {
  // Without an engine or system the unloading is skipped, but the lists are still swept.
  if (AssetDeliverySystem* system = System()) {
    system->UnloadAllBundles(forceUnloadAll);
    system->UnloadUnusedAssets();
  }
  ReleaseHandleAction::ReleaseLocationsHandles();
  ReleaseHandleAction::ReleaseSpriteAtlasHandles();
  ReleaseHandleAction::ReleaseLongHandles();
  ReleaseHandleAction::ReleaseBooleanHandles();
  ReleaseHandleAction::ReleaseHandles();
  ReleaseHandleAction::ReleaseInstances();
}

}  // namespace zr
