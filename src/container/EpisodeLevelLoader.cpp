/*
 * Chains two asynchronous deliveries when the scene starts: the success callback of the episode's
 * download begins the instantiation of the level. Each step has its own failure callback, so the
 * log shows how far the chain got.
 */
#include "container/EpisodeLevelLoader.h"

#include "container/AssetDeliverySDK.h"
#include "platform/core/Log.h"

namespace zr {

void EpisodeLevelLoader::OnStart() {
  if (_episodeId.empty() || _levelName.empty()) {
    Log::Error("ZuraviRozorov: " + Name() + ": EpisodeLevelLoader needs _episodeId and _levelName");
    return;
  }
  // The callbacks can run after this component is gone, so they hold a Ref and copies of the
  // strings.
  Ref<EpisodeLevelLoader> self(this);
  // Episode "Ep3" with level "Level1" gives the key "Ep3/Level1.prefab".
  const std::string episode = _episodeId, key = LevelKey();
  AssetDeliveryCoreSDK::DownloadDependencies(
      episode,
      [self, episode, key](DeliveryHandle) {
        Log::Info("EpisodeLevelLoader: " + episode + " downloaded");
        // Without the component there is no _parent to read, so the chain ends here.
        if (!self) return;
        AssetDeliveryCoreSDK::Instantiate(
            key, [key](DeliveryOperation<Ref<SceneObject>>) { Log::Info("EpisodeLevelLoader: " + key + " instantiated"); },
            self->_parent.Get(), false, true, [key] { Log::Error("EpisodeLevelLoader: " + key + " could not be instantiated"); });
      },
      [episode] { Log::Error("EpisodeLevelLoader: " + episode + " could not be downloaded"); });
}

void EpisodeLevelLoader::Describe(TypeBuilder<EpisodeLevelLoader>& t) {
  t.Doc("Downloads the episode _episodeId through asset delivery and instantiates its level _levelName below "
        "_parent when the scene starts.");
  t.Field("_episodeId", &EpisodeLevelLoader::_episodeId);
  t.Field("_levelName", &EpisodeLevelLoader::_levelName);
  t.Field("_parent", &EpisodeLevelLoader::_parent);
}

}  // namespace zr
