#pragma once
// The global mute: SoundActive(enable) sets the engine-wide listener volume to 1 (true) or 0 (false).
// SoundActive (the component) takes the listener of the player controller's object on its first frame.
#include "platform/audio/AudioSource.h"
#include "platform/core/Object.h"
#include "platform/scene/Registry.h"

namespace zr {

class SoundVolumeManager : public Component {
 public:
  void SoundActive(bool enable);
  AudioListener* Listener() const { return listener.Get(); }

  bool WantsUpdate() const override { return false; }
  bool WantsPostUpdate() const override { return false; }

  static void Describe(TypeBuilder<SoundVolumeManager>& t);

 protected:
  Ref<AudioListener> listener;
};

class SoundActive : public SoundVolumeManager {
 public:
  // The registered type name of the 3D player controller whose object carries the listener.
  static constexpr const char* PLAYER_CONTROLLER_TYPE = "PlayerController";

  void OnStart() override;

  static void Describe(TypeBuilder<SoundActive>& t);
};

}  // namespace zr
