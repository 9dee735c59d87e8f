/*
 * Enters the audio record and component types in the shared type registry, each under a string
 * equal to its class name.
 */
#include "platform/audio/AudioTypes.h"

#include "platform/audio/AudioMixer.h"
#include "platform/audio/AudioSource.h"
#include "platform/scene/Registry.h"

namespace zr {

void RegisterAudioTypes() {
  auto& registry = TypeRegistry::Instance();
  registry.Record<AudioMixerGroup>("AudioMixerGroup");
  registry.Record<AudioMixer>("AudioMixer");
  registry.Component<AudioSource>("AudioSource");
  registry.Component<AudioListener>("AudioListener");
}

}  // namespace zr
