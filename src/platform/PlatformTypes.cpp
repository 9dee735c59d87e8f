/*
 * Calls the registration functions for UI, animation, fx, world, mesh, audio, video and sprite
 * atlas types in turn, so a new group of engine types needs its own call added to this list.
 */
#include "platform/PlatformTypes.h"

#include "platform/audio/AudioTypes.h"
#include "platform/anim/Animator.h"
#include "platform/fx/ParticleSystem.h"
#include "platform/scene/Registry.h"
#include "platform/scene/SpriteAtlas.h"
#include "platform/world/Mesh.h"
#include "platform/world/World.h"
#include "platform/ui/UiTypes.h"
#include "platform/video/VideoTypes.h"

namespace zr {

void RegisterPlatformTypes() {
  // Widget and service components register here as they are added.
  RegisterUiTypes();
  RegisterAnimTypes();
  RegisterFxTypes();
  RegisterWorldTypes();
  RegisterMeshTypes();
  RegisterAudioTypes();
  RegisterVideoTypes();
  RegisterSpriteAtlasTypes();
}

}  // namespace zr
