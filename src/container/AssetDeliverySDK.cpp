/*
 * Wraps the asset delivery system in calls that take a success and a failure callback. A request
 * first goes through AssetActionSafety, which waits for the system to initialise; those that start
 * from a key then resolve it to locations before downloading or measuring. Handles are put in the
 * shared lists of AssetHandleReleaser, which ClearCacheAll releases before it empties the cache.
 * Callbacks run later than the call that passed them, so they hold copies of their arguments and
 * look the system up again.
 */
#include "container/AssetDeliverySDK.h"

#include <sstream>

namespace zr {

namespace {

// Runs fn in the next callbacks step of the current engine (or at once without one).
void Later(Action fn) {
  // An empty action is dropped here, so callers can pass an optional callback on without testing
  // it.
  if (!fn) return;
  if (Engine* engine = Engine::Current()) engine->Post(std::move(fn));
  else fn();
}

}  // namespace

// Null when no engine is current; the other methods reach the system through this lookup.
AssetDeliverySystem* AssetDeliveryBaseSDK::System() {
  Engine* engine = Engine::Current();
  return engine ? AssetDeliverySystem::Of(*engine) : nullptr;
}

// The gate in front of the delivery requests: one of the two actions runs once initialisation has
// ended, and either may be empty. Without a system the failure action goes through Later, so with
// a current engine it does not run inside the caller's own call.
void AssetDeliveryBaseSDK::AssetActionSafety(Action onSucceededAction, Action onFailedAction) {
  AssetDeliverySystem* system = System();
  if (!system) return Later(onFailedAction);
  DeliveryHandle init = system->Initialize();
  // The handle is captured by its own callback because the status is read only after this method
  // has returned.
  init.OnCompleted([init, onSucceededAction, onFailedAction] {
    if (init.Status() == OperationStatus::Succeeded) {
      if (onSucceededAction) onSucceededAction();
    } else if (onFailedAction) {
      onFailedAction();
    }
  });
}

void AssetDeliveryBaseSDK::AssetActionSafetyWithLocations(
    const std::string& key, std::function<void(DeliveryOperation<LocationList>)> onSucceededAction,
    Action onFailedAction) {
  AssetActionSafety(
      [=] {
        auto h = System()->LoadResourceLocations(key);
        h.OnCompleted([=] {
          // Kept before the status is checked, so a failed lookup is also in the list when handles
          // are released.
          AssetHandleReleaser::Handle::LocationsHandles.push_back(h);
          if (IsFailedAssetAction(h, "", onFailedAction)) return;
          if (onSucceededAction) onSucceededAction(h);
        });
      },
      onFailedAction);
}

// Hands the verdict back unchanged after running the failure action, so a caller only has to
// return when it is true and must not report the failure again.
bool AssetDeliveryBaseSDK::Judge(bool failed, const Action& onFailedAction) {
  if (failed && onFailedAction) onFailedAction();
  return failed;
}

bool AssetDeliveryBaseSDK::IsFailedAssetAction(const DeliveryHandle& handle, const std::string&,
                                               const Action& onFailedAction) {
  // Stricter than the overloads for sizes and booleans: a handle that succeeded without a result
  // also counts as failed. Location lookups and downloads are judged here.
  return Judge(handle.Status() != OperationStatus::Succeeded || !handle.HasResult(), onFailedAction);
}

bool AssetDeliveryBaseSDK::IsFailedAssetAction(const DeliveryOperation<int64_t>& handle, const std::string&,
                                               const Action& onFailedAction) {
  return Judge(handle.Status() != OperationStatus::Succeeded, onFailedAction);
}

bool AssetDeliveryBaseSDK::IsFailedAssetAction(const DeliveryOperation<bool>& handle, const std::string&,
                                               const Action& onFailedAction) {
  return Judge(handle.Status() != OperationStatus::Succeeded, onFailedAction);
}

void AssetDeliveryCoreSDK::GetDownloadSize(const std::string& key,
                                           std::function<void(DeliveryOperation<int64_t>)> onSucceededAction,
                                           Action onFailedAction) {
  AssetDeliveryBaseSDK::AssetActionSafetyWithLocations(
      key,
      [=](DeliveryOperation<LocationList> locations) {
        auto h = AssetDeliveryBaseSDK::System()->GetDownloadSize(locations.Result());
        h.OnCompleted([=] {
          AssetHandleReleaser::Handle::LongHandles.push_back(h);
          if (AssetDeliveryBaseSDK::IsFailedAssetAction(h, "", onFailedAction)) return;
          if (onSucceededAction) onSucceededAction(h);
        });
      },
      onFailedAction);
}

void AssetDeliveryCoreSDK::DownloadingDependencies(const std::string& key,
                                                   std::function<void(DeliveryHandle)> onDownloadingAction,
                                                   Action onFailedAction) {
  AssetDeliveryBaseSDK::AssetActionSafetyWithLocations(
      key,
      [=](DeliveryOperation<LocationList> locations) {
        DeliveryHandle h = AssetDeliveryBaseSDK::System()->DownloadDependencies(locations.Result());
        // The handle is stored and passed on at once, while the download may still be running, so
        // the caller can follow it. The failure action covers only initialisation and the location
        // lookup; how the download itself ends has to be read from the handle.
        AssetHandleReleaser::Handle::Handles.push_back(h);
        if (onDownloadingAction) onDownloadingAction(h);
      },
      onFailedAction);
}

void AssetDeliveryCoreSDK::DownloadDependencies(const std::string& key,
                                                std::function<void(DeliveryHandle)> onSucceededAction,
                                                Action onFailedAction) {
  AssetDeliveryBaseSDK::AssetActionSafetyWithLocations(
      key,
      [=](DeliveryOperation<LocationList> locations) {
        DeliveryHandle h = AssetDeliveryBaseSDK::System()->DownloadDependencies(locations.Result());
        // Unlike DownloadingDependencies, the caller gets the handle only after the download has
        // completed and been judged a success.
        h.OnCompleted([=] {
          AssetHandleReleaser::Handle::Handles.push_back(h);
          if (AssetDeliveryBaseSDK::IsFailedAssetAction(h, "", onFailedAction)) return;
          if (onSucceededAction) onSucceededAction(h);
        });
      },
      onFailedAction);
}

void AssetDeliveryCoreSDK::ClearDependencyCache(const std::string& label,
                                                std::function<void(DeliveryOperation<bool>)> onSucceededAction,
                                                Action onFailedAction) {
  AssetDeliveryBaseSDK::AssetActionSafety(
      [=] {
        // The label goes to the system as it is; no locations are resolved first, so only
        // initialisation comes before the clearing.
        auto h = AssetDeliveryBaseSDK::System()->ClearDependencyCache(label);
        h.OnCompleted([=] {
          AssetHandleReleaser::Handle::BooleanHandles.push_back(h);
          if (AssetDeliveryBaseSDK::IsFailedAssetAction(h, "", onFailedAction)) return;
          if (onSucceededAction) onSucceededAction(h);
        });
      },
      onFailedAction);
}

void AssetDeliveryCoreSDK::Instantiate(const std::string& key,
                                       std::function<void(DeliveryOperation<Ref<SceneObject>>)> onSucceededAction,
                                       SceneObject* parent, bool instantiateInWorldSpace, bool trackHandle,
                                       Action onFailedAction) {
  (void)trackHandle;  // the system keeps every instance it makes
  // The parent can be destroyed before initialisation ends, so it is held by a Ref instead of a
  // raw pointer. The flag records that a parent was asked for, since an empty Ref alone looks the
  // same as a call without one.
  Ref<SceneObject> parentRef(parent);
  const bool underParent = parent != nullptr;
  AssetDeliveryBaseSDK::AssetActionSafety(
      [=] {
        if (underParent && !parentRef) {  // the parent went while the system was starting
          if (onFailedAction) onFailedAction();
          return;
        }
        auto h = AssetDeliveryBaseSDK::System()->Instantiate(key, parentRef.Get(), instantiateInWorldSpace);
        h.OnCompleted([=] {
          AssetHandleReleaser::Handle::Instances.push_back(h.Result());
          if (AssetDeliveryBaseSDK::IsFailedAssetAction(h, "", onFailedAction)) return;
          if (onSucceededAction) onSucceededAction(h);
        });
      },
      onFailedAction);
}

void AssetDeliveryCoreSDK::UpdateCatalogs(Action onCompletedAction) {
  // Used as both the success ending and the failure ending: it runs when initialisation fails,
  // when the check fails or the system is gone, and after the update whatever its outcome. Callers
  // learn that the work is over, not whether it succeeded.
  Action complete = [onCompletedAction] {
    if (onCompletedAction) onCompletedAction();
  };
  AssetDeliveryBaseSDK::AssetActionSafety(
      [complete] {
        auto check = AssetDeliveryBaseSDK::System()->CheckForCatalogUpdates();
        check.OnCompleted([check, complete] {
          check.Release();  // released automatically
          AssetDeliverySystem* system = AssetDeliveryBaseSDK::System();
          if (check.Status() != OperationStatus::Succeeded || !system) return complete();
          auto update = system->UpdateCatalogs(check.Result());
          update.OnCompleted([update, complete] {
            update.Release();
            complete();
          });
        });
      },
      complete);
}

// Keeps only the last part of the id and puts it under path: with path "cdn", "a/b/c.bundle"
// becomes "cdn/c.bundle". An id without a slash, or an empty one, gives path alone.
std::string AssetDeliveryUtilitySDK::CustomizedPath(const std::string& path, const std::string& id) {
  std::vector<std::string> parts;
  std::stringstream ss(id);
  std::string part;
  while (std::getline(ss, part, '/')) parts.push_back(part);
  // std::getline yields no empty part after a final slash, so it is added by hand: "a/b/" then
  // gives "cdn/" and not "cdn/b".
  if (!id.empty() && id.back() == '/') parts.push_back("");
  if (parts.size() < 2) return path;
  return path + "/" + parts.back();
}

void AssetDeliveryUtilitySDK::CustomizeRemotePath(const std::string& path) {
  // No failure action is passed, so if initialisation fails the transform is not installed and the
  // caller is not told.
  AssetDeliveryBaseSDK::AssetActionSafety([path] {
    if (AssetDeliverySystem* system = AssetDeliveryBaseSDK::System())
      system->SetInternalIdTransform([path](const std::string& id) { return CustomizedPath(path, id); });
  });
}

void AssetDeliveryUtilitySDK::DestroyChildren(Transform* transform) {
  if (!transform || !transform->Owner()) return;
  Engine* engine = Engine::Current();
  if (!engine) return;
  SceneObject* owner = transform->Owner();
  const size_t count = owner->ChildCount();
  // The children are copied out first, so the loop does not depend on the owner's child list while
  // objects are being destroyed.
  std::vector<SceneObject*> children;
  for (size_t i = 0; i < count; ++i) children.push_back(owner->Child(i));
  for (SceneObject* child : children)
    if (child) engine->Destroy(child);
}

void AssetDeliveryUtilitySDK::ClearCacheAll(bool enable) {
  if (!enable) return;
  // Handles are released before the cache is cleared, so the ones kept by this code no longer hold
  // on to what is being removed.
  AssetHandleReleaser::ReleaseAllHandles(false);
  if (AssetDeliverySystem* system = AssetDeliveryBaseSDK::System()) system->ClearCache();
}

}  // namespace zr
