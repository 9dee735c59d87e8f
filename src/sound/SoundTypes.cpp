/*
 * Enters the sound components in the shared type registry, each under a string equal to its class
 * name.
 */
#include "sound/SoundTypes.h"

#include "platform/scene/Registry.h"
#include "sound/AudioMixerController.h"
#include "sound/FadeBGM.h"
#include "sound/SoundController.h"
#include "sound/SoundRegister.h"
#include "sound/SoundVolumeKeeper.h"
#include "sound/SoundVolumeManager.h"

namespace zr {

void RegisterSoundTypes() {
  auto& registry = TypeRegistry::Instance();
  registry.Component<AudioMixerController>("AudioMixerController");
  registry.Component<SoundSliderUpdater>("SoundSliderUpdater");
  registry.Component<SoundVolumeKeeper>("SoundVolumeKeeper");
  registry.Component<SoundController>("SoundController");
  registry.Component<FadeBGM>("FadeBGM");
  registry.Component<AudioVolumeDependencyPlatform>("AudioVolumeDependencyPlatform");
  registry.Component<SoundVolumeManager>("SoundVolumeManager");
  // Entered besides its base SoundVolumeManager, whose listener field and SoundActive method are
  // described there and linked by Base in its own Describe.
  registry.Component<SoundActive>("SoundActive");
  registry.Component<SoundRegister>("SoundRegister");
}

}  // namespace zr
