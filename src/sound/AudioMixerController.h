#pragma once
// The audio mixer's four volume groups and their sliders.
//
// Slider values are class-wide, in slider units (0 .. MAX_VOLUME_SLIDER_VALUE), 5 at program start, kept in memory
// only. Setting a group (SetBGMVolume and its siblings) with that group's slider set stores the value and sets
// the group's exposed mixer parameter to the decibels of value / slider maximum; without the slider nothing
// happens. Reading a group converts the mixer's decibels back to linear and multiplies by the slider's maximum.
//
// At creation each slider that is set gets the group's setter as a value-changed listener and a
// SoundSliderUpdater that shows the class-wide value whenever the slider becomes enabled.
//
// The mixer is `_mixer` when set, otherwise the audio system's main mixer (the one sources that name no mixer
// of their own are routed through).
#include <functional>
#include <string>

#include "platform/audio/AudioMixer.h"
#include "platform/core/Object.h"
#include "platform/scene/Assets.h"
#include "platform/scene/Registry.h"
#include "platform/scene/SceneEvent.h"
#include "sound/SoundType.h"

namespace zr {

class Slider;

class AudioMixerController : public Component {
 public:
  static constexpr float INIT_VOLUME_SLIDER_VALUE = 5.0f;
  static constexpr float MAX_VOLUME_SLIDER_VALUE = 10.0f;
  // Exposed parameter names of the four groups.
  static constexpr const char* MASTER_PARAMETER = "MasterVolume";
  static constexpr const char* BGM_PARAMETER = "BGMVolume";
  static constexpr const char* SE_PARAMETER = "SEVolume";
  static constexpr const char* VOICE_PARAMETER = "VoiceVolume";

  static float MasterSliderValue() { return _masterSliderValue; }
  static float BgmSliderValue() { return _bgmSliderValue; }
  static float SeSliderValue() { return _seSliderValue; }
  static float VoiceSliderValue() { return _voiceSliderValue; }
  static void SetMasterSliderValue(float v) { _masterSliderValue = v; }
  static void SetBgmSliderValue(float v) { _bgmSliderValue = v; }
  static void SetSeSliderValue(float v) { _seSliderValue = v; }
  static void SetVoiceSliderValue(float v) { _voiceSliderValue = v; }
  // The values a fresh program starts with (tests).
  static void ResetToStartValues();

  void SetMasterVolume(float value);
  void SetBGMVolume(float value);
  void SetSEVolume(float value);
  void SetVoiceVolume(float value);
  float GetMasterVolume() const;
  float GetBGMVolume() const;
  float GetSEVolume() const;
  float GetVoiceVolume() const;
  // Applies the four class-wide values.
  void SetCurrentVolumes();
  // Wires one slider: `onValueChanged` listens to its value changes, and an updater shows the group's value.
  void Initialize(Slider* slider, std::function<void(float)> onValueChanged, SoundType type);

  // The mixer in use (null only without a running engine).
  AudioMixer* Mixer() const;
  void SetMixer(Asset<AudioMixer> mixer) { _mixer = std::move(mixer); }
  void SetSliders(Slider* master, Slider* bgm, Slider* se, Slider* voice);

  void OnCreate() override;
  bool WantsUpdate() const override { return false; }
  bool WantsPostUpdate() const override { return false; }

  static void Describe(TypeBuilder<AudioMixerController>& t);

 private:
  Asset<AudioMixer> _mixer;
  Ref<Slider> _sliderMaster;
  Ref<Slider> _sliderBGM;
  Ref<Slider> _sliderSE;
  Ref<Slider> _sliderVoice;

  static inline float _masterSliderValue = INIT_VOLUME_SLIDER_VALUE;
  static inline float _bgmSliderValue = INIT_VOLUME_SLIDER_VALUE;
  static inline float _seSliderValue = INIT_VOLUME_SLIDER_VALUE;
  static inline float _voiceSliderValue = INIT_VOLUME_SLIDER_VALUE;

  void SetGroup(const Ref<Slider>& slider, float* stored, const char* parameter, float value);
  float GetGroup(const Ref<Slider>& slider, const char* parameter) const;
};

// Added at run time to each volume slider's object: whenever the slider becomes enabled, the handler receives
// the group's class-wide value.
class SoundSliderUpdater : public Component {
 public:
  void Initialize(SoundType soundType, std::function<void(float)> onEnableHandler);
  // The class-wide value of the group; INIT_VOLUME_SLIDER_VALUE for any other value of the type.
  static float GetSliderValueByType(SoundType soundType);
  SoundType GetSoundType() const { return _soundType; }

  void OnEnable() override;
  bool WantsUpdate() const override { return false; }
  bool WantsPostUpdate() const override { return false; }

  static void Describe(TypeBuilder<SoundSliderUpdater>& t);

 private:
  SoundType _soundType = SoundType::Master;
  SceneEvent<float> _onEnableHandler;
};

}  // namespace zr
