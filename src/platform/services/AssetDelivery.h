#pragma once
// The catalogue-based asset delivery system: a catalogue (AssetCatalog.h) at a base address (http://, https://
// or a folder) names keys and labels and the bundles that hold them. Bundles are fetched on a worker thread
// (Fetch.h: time-outs, retries with back-off, resumption with range requests), checked against the
// catalogue's size and SHA-256, kept in the cache folder (the player's data folder) and unpacked there when
// first loaded. A bundle whose hash differs is refused, never used, and fetched again.
//
// Every operation returns a handle at once and completes later, on the main thread, in the frame loop's
// callbacks step (never inside the call that started it). One system per engine:
// engine.SetService(std::make_shared<AssetDeliverySystem>(engine, settings)); AssetDeliverySystem::Of(engine).
//
// Cache folder layout: catalog.json (the catalogue last read), bundles/NAME (a verified bundle),
// bundles/NAME.sha256 (its hash), bundles/NAME.d/ (its files, unpacked), bundles/NAME.part (a partial fetch).
#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <tuple>
#include <typeindex>
#include <vector>

#include "platform/core/Object.h"
#include "platform/runtime/Routine.h"
#include "platform/scene/Assets.h"
#include "platform/services/AssetCatalog.h"
#include "platform/services/Fetch.h"

namespace zr {

class Engine;
class AssetDeliverySystem;

enum class OperationStatus { None, Succeeded, Failed };

struct DownloadStatus {
  int64_t downloadedBytes = 0;
  int64_t totalBytes = 0;
  bool isDone = false;
  // 0..1; 1 when there is nothing to download and the operation is done.
  float Percent() const {
    if (totalBytes <= 0) return isDone ? 1.0f : 0.0f;
    return static_cast<float>(static_cast<double>(downloadedBytes) / static_cast<double>(totalBytes));
  }
};

namespace delivery_detail {
struct Core : AsyncOperation {
  bool IsDone() const override { return done; }
  float Progress() const override {
    int64_t t = total.load();
    return done ? 1.0f : t > 0 ? static_cast<float>(static_cast<double>(downloaded.load()) / static_cast<double>(t)) : 0.0f;
  }
  OperationStatus status = OperationStatus::None;
  bool done = false;
  bool valid = true;
  bool hasResult = false;
  std::string error;
  std::atomic<int64_t> downloaded{0};
  std::atomic<int64_t> total{0};
  std::vector<std::function<void()>> completed;
  std::function<void()> onRelease;
  std::weak_ptr<void> owner;  // the system's life token
};
template <class T>
struct TypedCore : Core {
  T result{};
};
}  // namespace delivery_detail

// An operation of the system, without its result type. Copies share the one operation.
class DeliveryHandle {
 public:
  DeliveryHandle() = default;
  // Valid from the start until released.
  bool IsValid() const { return _core && _core->valid; }
  bool IsDone() const { return _core && _core->done; }
  OperationStatus Status() const { return _core ? _core->status : OperationStatus::None; }
  // Why it failed: names the address, bundle, key or field.
  const std::string& Error() const;
  // Whether the operation produced a result (a loaded asset, a live instance, a list; numbers always do).
  bool HasResult() const { return _core && _core->hasResult; }
  DownloadStatus GetDownloadStatus() const;
  float PercentComplete() const;
  // Runs fn when the operation completes (at the next callbacks step when it already has).
  void OnCompleted(std::function<void()> fn) const;
  bool operator==(const DeliveryHandle& o) const { return _core == o._core; }
  explicit operator bool() const { return static_cast<bool>(_core); }
  // Releases the handle through its system (only invalidates it when that system is gone); false when it was
  // no longer valid.
  bool Release() const;
  // The operation for a routine's WaitFor.
  std::shared_ptr<AsyncOperation> Operation() const { return _core; }

 protected:
  friend class AssetDeliverySystem;
  std::shared_ptr<delivery_detail::Core> _core;
  AssetDeliverySystem* _system = nullptr;
};

template <class T>
class DeliveryOperation : public DeliveryHandle {
 public:
  DeliveryOperation() = default;
  const T& Result() const {
    static const T none{};
    return _core ? static_cast<delivery_detail::TypedCore<T>*>(_core.get())->result : none;
  }

 private:
  friend class AssetDeliverySystem;
  T& MutableResult() const { return static_cast<delivery_detail::TypedCore<T>*>(_core.get())->result; }
};

// Where a key's content is: its bundle (and the bundles it needs) and its path inside.
struct ResourceLocation {
  std::string primaryKey;
  std::string internalId;  // the address its bundle is fetched from
  std::string bundle;
  std::string path;
  std::vector<std::string> dependencies;  // every bundle needed, its own first
};
using LocationList = std::vector<ResourceLocation>;

struct AssetDeliverySettings {
  std::string baseAddress;  // http://, https:// or a folder
  std::string cacheFolder;  // the player's data folder for content
  std::string catalogName = "catalog.json";
  FetchOptions fetch;
};

class AssetDeliverySystem {
 public:
  AssetDeliverySystem(Engine& engine, AssetDeliverySettings settings);
  ~AssetDeliverySystem();
  AssetDeliverySystem(const AssetDeliverySystem&) = delete;
  AssetDeliverySystem& operator=(const AssetDeliverySystem&) = delete;

  static AssetDeliverySystem* Of(Engine& engine);
  const AssetDeliverySettings& Settings() const { return _settings; }

  // Reads the catalogue (the copy kept in the cache folder serves when the base address cannot be reached).
  // Once it has succeeded the same handle is returned; after a failure the next call tries again.
  DeliveryHandle Initialize();
  bool IsInitialized() const { return _catalog != nullptr; }
  const AssetCatalog* Catalog() const { return _catalog.get(); }

  // Ids of the catalogues that changed at the base address (empty when none did).
  DeliveryOperation<std::vector<std::string>> CheckForCatalogUpdates();
  // Reads again the catalogues named (nothing to do for an empty list). Result: true when something changed.
  DeliveryOperation<bool> UpdateCatalogs(const std::vector<std::string>& catalogs);

  // The locations of a key or else of a label; an empty list when neither is known (still a success).
  DeliveryOperation<LocationList> LoadResourceLocations(const std::string& keyOrLabel);
  // Bytes still to download for the locations (0 when every bundle is cached).
  DeliveryOperation<int64_t> GetDownloadSize(const LocationList& locations);
  // Fetches and checks every bundle the locations need; progress in bytes. The bundles stay held until the
  // handle is released.
  DeliveryHandle DownloadDependencies(const LocationList& locations);
  // Removes the cached bundles of a key or label; result false when some bundle is loaded (kept).
  DeliveryOperation<bool> ClearDependencyCache(const std::string& keyOrLabel);
  // Removes the whole bundle cache (loaded bundles are unloaded first).
  void ClearCache();

  // Loads one asset by key (T: SceneObject for a prefab, an asset type such as Sprite, or a record type).
  template <class T>
  DeliveryOperation<std::shared_ptr<T>> LoadAsset(const std::string& key);
  // Loads every asset at the locations, calling perAsset on the main thread as each is loaded.
  template <class T>
  DeliveryOperation<std::vector<std::shared_ptr<T>>> LoadAssets(const LocationList& locations,
                                                             std::function<void(std::shared_ptr<T>)> perAsset);
  // Instantiates the prefab stored under key below parent (the active scene's root when null).
  DeliveryOperation<Ref<SceneObject>> Instantiate(const std::string& key, SceneObject* parent = nullptr,
                                               bool instantiateInWorldSpace = false);

  // Releases a handle: false when it was no longer valid.
  bool Release(const DeliveryHandle& handle);
  // Destroys an instance made by Instantiate; false when it is gone or was not made here.
  bool ReleaseInstance(SceneObject* instance);

  // Forgets loaded bundles (their templates and asset stores); objects made from them stay unless
  // unloadAllLoadedObjects, which destroys the live instances too.
  void UnloadAllBundles(bool unloadAllLoadedObjects);
  // Drops loaded assets that nothing holds any more.
  void UnloadUnusedAssets();

  // A transform of the addresses bundles are fetched from.
  void SetInternalIdTransform(std::function<std::string(const std::string&)> transform);

  size_t LoadedBundleCount() const { return _loaded.size(); }
  size_t LoadedAssetCount() const { return _assets.size(); }
  std::string BundleFolder() const;
  // Operations started and not yet completed.
  size_t PendingCount() const { return _pending; }
  // Nothing pending, queued for the worker, running on it or waiting for the main thread.
  bool IsIdle() const;
  // Blocks until the worker has nothing queued or running (its results wait for the next callbacks step);
  // false after timeoutMs. Headless runs call it before each frame so that downloads take no game time.
  bool WaitForWorker(int timeoutMs) const;
  // Calls so far, for tests and tools.
  int UnloadAllBundlesCalls() const { return _unloadBundleCalls; }
  int UnloadUnusedAssetsCalls() const { return _unloadUnusedCalls; }
  int ReleaseCalls() const { return _releaseCalls; }
  int InstanceReleaseCalls() const { return _instanceReleaseCalls; }

 private:
  friend class DeliveryHandle;
  struct Shared;
  struct Loaded {
    std::shared_ptr<AssetStore> store;
    std::map<std::string, std::shared_ptr<SceneObject>> prefabs;
  };

  Engine& _engine;
  AssetDeliverySettings _settings;
  std::shared_ptr<Shared> _shared;
  std::shared_ptr<int> _token = std::make_shared<int>(0);
  int _hook = 0;
  std::shared_ptr<AssetCatalog> _catalog;
  DeliveryHandle _init;
  std::map<std::string, Loaded> _loaded;
  std::map<std::string, int> _holds;  // bundle -> download handles holding it
  std::map<std::tuple<std::string, std::string, std::type_index>, std::shared_ptr<void>> _assets;
  std::vector<Ref<SceneObject>> _instances;
  std::function<std::string(const std::string&)> _transform;
  size_t _pending = 0;
  std::vector<std::weak_ptr<delivery_detail::Core>> _live;  // operations made here, to break their cycles at the end
  int _unloadBundleCalls = 0, _unloadUnusedCalls = 0, _releaseCalls = 0, _instanceReleaseCalls = 0;

  template <class T>
  DeliveryOperation<T> Make();
  void Complete(const DeliveryHandle& h, bool ok, std::string error, bool hasResult);
  void Deliver(std::function<void()> fn);
  void RunOnWorker(std::function<void()> job);
  void AfterInit(std::function<void()> then, std::function<void(const std::string&)> failed);
  void DrainMain();
  // Fetches (when needed), checks and unpacks the bundles, then runs done on the main thread.
  void PrepareBundles(const std::vector<std::string>& bundles, bool unpack, std::shared_ptr<delivery_detail::Core> progress,
                      std::function<void(const std::string& error)> done);
  std::vector<std::string> BundlesOf(const LocationList& locations) const;
  LocationList Locate(const std::string& keyOrLabel) const;
  Result<std::shared_ptr<void>> LoadFromBundle(const ResourceLocation& at, std::type_index type, bool prefab);
  Loaded& Open(const std::string& bundle);
  void LoadErased(const LocationList& locations, std::type_index type, bool prefab,
                  std::function<void(std::shared_ptr<void>)> perAsset,
                  std::function<void(std::vector<std::shared_ptr<void>>, std::string error)> done);
};

template <class T>
DeliveryOperation<T> AssetDeliverySystem::Make() {
  DeliveryOperation<T> h;
  h._core = std::make_shared<delivery_detail::TypedCore<T>>();
  h._system = this;
  h._core->owner = _token;
  ++_pending;
  if (_live.size() > 64 && _live.size() > 2 * _pending)
    std::erase_if(_live, [](const std::weak_ptr<delivery_detail::Core>& c) { return c.expired(); });
  _live.push_back(h._core);
  return h;
}

template <class T>
DeliveryOperation<std::shared_ptr<T>> AssetDeliverySystem::LoadAsset(const std::string& key) {
  auto h = Make<std::shared_ptr<T>>();
  AfterInit(
      [this, h, key] {
        LocationList at = Locate(key);
        if (at.empty() || at[0].primaryKey != key) {
          Complete(h, false, "there is no key \"" + key + "\" in the catalogue", false);
          return;
        }
        at.resize(1);
        LoadErased(at, typeid(T), std::is_same_v<T, SceneObject>, nullptr,
                   [this, h](std::vector<std::shared_ptr<void>> got, std::string error) {
                     if (!got.empty()) h.MutableResult() = std::static_pointer_cast<T>(got[0]);
                     h._core->onRelease = [c = h._core.get()] {
                       static_cast<delivery_detail::TypedCore<std::shared_ptr<T>>*>(c)->result.reset();
                     };
                     Complete(h, error.empty(), error, h.Result() != nullptr);
                   });
      },
      [this, h](const std::string& e) { Complete(h, false, e, false); });
  return h;
}

template <class T>
DeliveryOperation<std::vector<std::shared_ptr<T>>> AssetDeliverySystem::LoadAssets(
    const LocationList& locations, std::function<void(std::shared_ptr<T>)> perAsset) {
  auto h = Make<std::vector<std::shared_ptr<T>>>();
  AfterInit(
      [this, h, locations, perAsset] {
        LoadErased(
            locations, typeid(T), std::is_same_v<T, SceneObject>,
            [perAsset](std::shared_ptr<void> a) {
              if (perAsset) perAsset(std::static_pointer_cast<T>(a));
            },
            [this, h](std::vector<std::shared_ptr<void>> got, std::string error) {
              for (auto& g : got) h.MutableResult().push_back(std::static_pointer_cast<T>(g));
              h._core->onRelease = [c = h._core.get()] {
                static_cast<delivery_detail::TypedCore<std::vector<std::shared_ptr<T>>>*>(c)->result.clear();
              };
              Complete(h, error.empty(), error, error.empty());
            });
      },
      [this, h](const std::string& e) { Complete(h, false, e, false); });
  return h;
}

}  // namespace zr
