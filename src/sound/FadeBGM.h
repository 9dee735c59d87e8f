#pragma once
// Background-music fades and the per-platform start volume.
//
// AudioVolumeDependencyPlatform sets its source (the one on its own object when none is set) to the platform's
// start volume on its first frame; the Android value is the one applied.
//
// FadeBGM fades its source towards the goal volume (`_androidGoalVolume`) by (goal - start) / `_fadeTime` per
// second of frame time. On its first frame, with a platform-volume component set, the fade's start volume is that
// component's Android volume and, with `_isFadeAwake`, the fade starts at once; without one `_isSetStartVolume`
// is cleared and nothing else happens, but FadeStart() still fades from the source's current volume. A rising
// fade ends at the goal once the volume reaches it, a falling one likewise; the volume stays within 0..1 (a goal
// outside it is taken at the nearest end), and a fade time of 0 or less goes to the goal at once.
#include "platform/audio/AudioSource.h"
#include "platform/core/Object.h"
#include "platform/scene/Registry.h"

namespace zr {

class AudioVolumeDependencyPlatform : public Component {
 public:
  float IosVolume() const { return _iosVolume; }
  float AndroidVolume() const { return _androidVolume; }
  void SetVolumes(float androidVolume, float iosVolume) {
    _androidVolume = androidVolume;
    _iosVolume = iosVolume;
  }
  AudioSource* TargetSource() const { return _targetSource.Get(); }
  void SetTargetSource(AudioSource* source) { _targetSource.Reset(source); }

  void OnStart() override;
  bool WantsUpdate() const override { return false; }
  bool WantsPostUpdate() const override { return false; }

  static void Describe(TypeBuilder<AudioVolumeDependencyPlatform>& t);

 private:
  float _androidVolume = 1.0f;
  float _iosVolume = 1.0f;
  Ref<AudioSource> _targetSource;
};

class FadeBGM : public Component {
 public:
  void FadeStart();
  bool IsFading() const { return _isStartFade; }
  float GoalVolume() const { return _goalVolume; }

  // Scene settings made in code (tests).
  void Configure(AudioSource* target, float goalVolume, float fadeTime, bool fadeAwake, bool setStartVolume,
                 AudioVolumeDependencyPlatform* platform) {
    _targetSource.Reset(target);
    _androidGoalVolume = goalVolume;
    _fadeTime = fadeTime;
    _isFadeAwake = fadeAwake;
    _isSetStartVolume = setStartVolume;
    _audioVolumeDependencyPlatform.Reset(platform);
  }
  bool IsSetStartVolume() const { return _isSetStartVolume; }

  void OnStart() override;
  void OnUpdate() override;
  bool WantsPostUpdate() const override { return false; }

  static void Describe(TypeBuilder<FadeBGM>& t);

 private:
  Ref<AudioSource> _targetSource;
  float _androidGoalVolume = 0.0f;
  float _iosGoalVolume = 0.0f;  // not applied
  float _fadeTime = 5.0f;
  bool _isFadeAwake = false;
  bool _isSetStartVolume = false;
  Ref<AudioVolumeDependencyPlatform> _audioVolumeDependencyPlatform;

  float _goalVolume = 0.0f;
  float _initStatVolume = 0.0f;
  float _startVolume = 0.0f;
  bool _isStartFade = false;
};

}  // namespace zr
