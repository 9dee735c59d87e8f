#pragma once
// The program's layer over the asset delivery system: static operations that first make sure the system is
// initialised, put every handle the system returns into the registry (AssetHandleReleaser) as soon as its
// operation completes, before judging it, and report through callbacks on the main thread; nothing is thrown.
//
// Every operation ends with one callback: a failed initialisation, a failed lookup, a failed size query or a
// failed download calls the failure action (when given) rather than nothing. UpdateCatalogs calls its action
// exactly once in every case. LoadAssetsByLabel calls its success action after the load in every case, after
// the failure action when the load failed (the lobby relies on it to finish its list).
#include <functional>
#include <memory>
#include <string>

#include "container/AssetHandleReleaser.h"
#include "platform/runtime/Engine.h"
#include "platform/services/AssetDelivery.h"

namespace zr {

using Action = std::function<void()>;

class AssetDeliveryBaseSDK {
 public:
  // The system of the current engine (null when none is set up).
  static AssetDeliverySystem* System();

  // Initialises the system, then runs onSucceededAction; a failed initialisation runs onFailedAction.
  static void AssetActionSafety(Action onSucceededAction, Action onFailedAction = nullptr);
  // After initialisation, the locations of key (registered in LocationsHandles); a failed lookup (status,
  // no list, empty list) runs onFailedAction, else onSucceededAction gets the lookup handle.
  static void AssetActionSafetyWithLocations(const std::string& key,
                                             std::function<void(DeliveryOperation<LocationList>)> onSucceededAction,
                                             Action onFailedAction = nullptr);

  // The failure checks: true (after running onFailedAction) when the operation failed. The log text is unused.
  // Untyped handle and one result: failed unless succeeded with a result.
  static bool IsFailedAssetAction(const DeliveryHandle& handle, const std::string& log, const Action& onFailedAction);
  template <class T>
  static bool IsFailedAssetAction(const DeliveryOperation<T>& handle, const std::string& log,
                                  const Action& onFailedAction) {
    return IsFailedAssetAction(static_cast<const DeliveryHandle&>(handle), log, onFailedAction);
  }
  // A list: failed unless succeeded with at least one element.
  template <class T>
  static bool IsFailedAssetAction(const DeliveryOperation<std::vector<T>>& handle, const std::string&,
                                  const Action& onFailedAction) {
    return Judge(handle.Status() != OperationStatus::Succeeded || !handle.HasResult() || handle.Result().empty(),
                 onFailedAction);
  }
  // A number or a truth value: only the status counts (a size of 0 and false are successes).
  static bool IsFailedAssetAction(const DeliveryOperation<int64_t>& handle, const std::string& log,
                                  const Action& onFailedAction);
  static bool IsFailedAssetAction(const DeliveryOperation<bool>& handle, const std::string& log,
                                  const Action& onFailedAction);

 private:
  static bool Judge(bool failed, const Action& onFailedAction);
};

class AssetDeliveryCoreSDK {
 public:
  static void GetDownloadSize(const std::string& key, std::function<void(DeliveryOperation<int64_t>)> onSucceededAction,
                              Action onFailedAction = nullptr);
  // Starts the download and hands its handle (registered in Handles) over at once, while it runs.
  static void DownloadingDependencies(const std::string& key, std::function<void(DeliveryHandle)> onDownloadingAction,
                                      Action onFailedAction = nullptr);
  // The same download; the handle is registered when it completes and onSucceededAction runs on success.
  static void DownloadDependencies(const std::string& key, std::function<void(DeliveryHandle)> onSucceededAction,
                                   Action onFailedAction = nullptr);
  static void ClearDependencyCache(const std::string& label,
                                   std::function<void(DeliveryOperation<bool>)> onSucceededAction,
                                   Action onFailedAction = nullptr);
  // The copy's handle; its object (possibly null) goes into Instances when the operation completes.
  static void Instantiate(const std::string& key, std::function<void(DeliveryOperation<Ref<SceneObject>>)> onSucceededAction,
                          SceneObject* parent = nullptr, bool instantiateInWorldSpace = false, bool trackHandle = true,
                          Action onFailedAction = nullptr);
  static void UpdateCatalogs(Action onCompletedAction);

  template <class T>
  static void LoadAsset(const std::string& key, std::function<void(DeliveryOperation<std::shared_ptr<T>>)> releaseHandleAction,
                        std::function<void(DeliveryOperation<std::shared_ptr<T>>)> onSucceededAction,
                        Action onFailedAction = nullptr) {
    AssetDeliveryBaseSDK::AssetActionSafety(
        [=] {
          auto h = AssetDeliveryBaseSDK::System()->LoadAsset<T>(key);
          h.OnCompleted([=] {
            if (releaseHandleAction) releaseHandleAction(h);
            if (AssetDeliveryBaseSDK::IsFailedAssetAction(h, "", onFailedAction)) return;
            if (onSucceededAction) onSucceededAction(h);
          });
        },
        onFailedAction);
  }

  template <class T>
  static void LoadAssetsByLabel(const std::string& label, std::function<void(std::shared_ptr<T>)> callback,
                                std::function<void(DeliveryOperation<std::vector<std::shared_ptr<T>>>)> releaseHandleAction,
                                std::function<void(DeliveryOperation<std::vector<std::shared_ptr<T>>>)> onSucceeededAction,
                                Action onFailedAction = nullptr) {
    AssetDeliveryBaseSDK::AssetActionSafetyWithLocations(
        label,
        [=](DeliveryOperation<LocationList> locations) {
          auto h = AssetDeliveryBaseSDK::System()->LoadAssets<T>(locations.Result(), callback);
          h.OnCompleted([=] {
            if (releaseHandleAction) releaseHandleAction(h);
            AssetDeliveryBaseSDK::IsFailedAssetAction(h, "", onFailedAction);
            if (onSucceeededAction) onSucceeededAction(h);
          });
        },
        onFailedAction);
  }
};

class AssetDeliveryUtilitySDK {
 public:
  struct AAGLabel {
    static constexpr const char* CONTAINER_DATA = "ContainerData";
    static constexpr const char* ADMOB_DATA = "AdmobData";
  };

  // After initialisation, fetches content from another base location under the same file names: an address
  // split at "/" with fewer than two parts becomes path, any other becomes path, "/" and its last part.
  static void CustomizeRemotePath(const std::string& path);
  static std::string CustomizedPath(const std::string& path, const std::string& id);
  // Destroys the scene object of every child (the children are counted once, before destroying).
  static void DestroyChildren(Transform* transform);
  // ReleaseAllHandles(false), then the whole bundle cache is cleared; nothing when enable is false.
  static void ClearCacheAll(bool enable);
};

}  // namespace zr
