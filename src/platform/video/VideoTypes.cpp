/*
 * Describes the render texture's editable fields and registers the video types by name.
 */
#include "platform/video/VideoTypes.h"

#include "platform/scene/Registry.h"
#include "platform/video/VideoPlayer.h"

namespace zr {

void RenderTexture::Describe(TypeBuilder<RenderTexture>& t) {
  t.Doc("A texture a video player draws into; raw images and images naming its file show it. 0: the clip's size.");
  // The members belong to TextureAsset, so their pointers have that class's type; the cast turns
  // them into RenderTexture members for this builder.
  t.Field("width", static_cast<int RenderTexture::*>(&TextureAsset::width));
  t.Field("height", static_cast<int RenderTexture::*>(&TextureAsset::height));
}

void RegisterVideoTypes() {
  auto& registry = TypeRegistry::Instance();
  registry.Component<VideoPlayer>("VideoPlayer");
  registry.Record<RenderTexture>("RenderTexture");
}

}  // namespace zr
