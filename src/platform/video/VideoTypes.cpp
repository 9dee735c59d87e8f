#include "platform/video/VideoTypes.h"

#include "platform/scene/Registry.h"
#include "platform/video/VideoPlayer.h"

namespace zr {

void RegisterVideoTypes() {
  auto& registry = TypeRegistry::Instance();
  registry.Component<VideoPlayer>("VideoPlayer");
  registry.Record<RenderTexture>("RenderTexture");
}

}  // namespace zr
