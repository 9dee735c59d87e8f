#include "container/ContainerTypes.h"

#include "container/AssetHandleReleaser.h"
#include "platform/scene/Registry.h"

namespace zr {

void RegisterContainerTypes() { TypeRegistry::Instance().Component<AssetHandleReleaser>("AssetHandleReleaser"); }

}  // namespace zr
