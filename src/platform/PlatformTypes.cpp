#include "platform/PlatformTypes.h"

#include "platform/audio/AudioTypes.h"
#include "platform/scene/Registry.h"

namespace zr {

void RegisterPlatformTypes() {
  // Widget and service components register here as they are added.
  RegisterAudioTypes();
}

}  // namespace zr
