#include "container/ContainerTypes.h"

#include "container/AssetHandleReleaser.h"
#include "container/EpisodeLevelLoader.h"
#include "platform/scene/Registry.h"

namespace zr {

void RegisterContainerTypes() {
  auto& registry = TypeRegistry::Instance();
  registry.Component<AssetHandleReleaser>("AssetHandleReleaser");
  registry.Component<EpisodeLevelLoader>("EpisodeLevelLoader");
}

}  // namespace zr
