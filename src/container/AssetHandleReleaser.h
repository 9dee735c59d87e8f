#pragma once
// The registry of every handle the asset delivery layer hands out, released in one sweep when the player
// leaves the play scene or the lobby. A component holding only static operations (registered for scenes).
#include <string>
#include <vector>

#include "platform/core/Object.h"
#include "platform/services/AssetDelivery.h"

namespace zr {

class AssetHandleReleaser : public Component {
 public:
  struct Handle {
    static std::vector<DeliveryOperation<LocationList>> LocationsHandles;
    static std::vector<DeliveryHandle> SpriteAtlasHandles;
    static std::vector<DeliveryOperation<int64_t>> LongHandles;
    static std::vector<DeliveryOperation<bool>> BooleanHandles;
    static std::vector<DeliveryHandle> Handles;
    static std::vector<Ref<SceneObject>> Instances;
  };

  struct ReleaseHandleAction {
    static void ReleaseLocationsHandles();
    static void ReleaseSpriteAtlasHandles();
    static void ReleaseLongHandles();
    static void ReleaseBooleanHandles();
    static void ReleaseHandles();
    static void ReleaseInstances();
  };

  // Unloads every loaded bundle (forceUnloadAll: objects loaded from them too), unloads unreferenced assets,
  // then releases the lists in order: locations, sprite atlases, sizes, cache clears, downloads, instances.
  static void ReleaseAllHandles(bool forceUnloadAll);

  bool WantsUpdate() const override { return false; }
  bool WantsPostUpdate() const override { return false; }
};

}  // namespace zr
