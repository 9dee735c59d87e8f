#pragma once
// Keeps the volumes across scene loads (one copy, kept across loads). From its first frame on, after every scene
// load it waits until the scene has a root object, then re-applies the class-wide slider values to the mixer
// through the first active AudioMixerController, and, in scenes whose name contains "Title", "Clear" or
// "Tracking", scales every active audio source that has no mixer group by BgmSliderValue / 10 x 2. A source is
// scaled from its base volume (the one it had when first scaled, or the one something else gave it since), so
// sources kept across loads are scaled once per load and never compound.
#include <string>
#include <vector>

#include "platform/audio/AudioSource.h"
#include "platform/runtime/Routine.h"
#include "platform/scene/Registry.h"
#include "utility/PersistentSingleton.h"

namespace zr {

class Scene;

class SoundVolumeKeeper : public PersistentSingleton<SoundVolumeKeeper> {
 public:
  static inline std::vector<std::string> NotEscapeGameSceneNames = {"Title", "Clear", "Tracking"};

  void SetIsUseRootObjectName(bool enable) { _isUseSceneRootObjectName = enable; }
  bool IsUseRootObjectName() const { return _isUseSceneRootObjectName; }
  // SetCurrentVolumes() of the first active AudioMixerController of the loaded scenes, when there is one.
  void SetCurrentVolumesForAudioMixer();
  // Scales the mixer-less sources when the scene's name (or its first root's name) names a screen that is not
  // part of an escape game.
  void SetCurrentVolumeForNotEscapeGame(Scene* scene);
  // True when str contains any entry of list.
  static bool IsContainsStrings(const std::string& str, const std::vector<std::string>& list);

  void OnStart() override;
  void OnDestroy() override;
  bool WantsUpdate() const override { return false; }
  bool WantsPostUpdate() const override { return false; }

  static void Describe(TypeBuilder<SoundVolumeKeeper>& t);

 private:
  bool _isUseSceneRootObjectName = false;
  bool _subscribed = false;
  struct ScaledSource {
    Ref<AudioSource> source;
    float base = 1;     // the source's own volume
    float applied = 0;  // the volume it was given by the last scaling
  };
  std::vector<ScaledSource> _scaled;

  void OnSceneLoaded(Scene* scene);
  Routine ApplyWhenReady(Scene* scene);
};

}  // namespace zr
