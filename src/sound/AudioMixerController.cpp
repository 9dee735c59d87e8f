/*
 * Ties four volume sliders to the parameters of an audio mixer and keeps the last slider values
 * class-wide, so they outlast any one controller or slider. A moved slider calls its setter, which
 * stores the raw value and sends the mixer a decibel value. In the other direction, a
 * SoundSliderUpdater added to the slider's object writes the stored value back whenever it is
 * enabled. OnCreate does this wiring, so the sliders must be assigned before it runs.
 */
#include "sound/AudioMixerController.h"

#include <cmath>

#include "platform/audio/AudioSystem.h"
#include "platform/runtime/Engine.h"
#include "platform/ui/Widgets.h"
#include "utility/UUtility.h"

namespace zr {

namespace {

// The slider's maximum when it can scale a value: positive and finite.
bool UsableMaximum(const Slider& slider, float* max) {
  *max = slider.MaxValue();
  // The maximum is written out even when the answer is false, so a caller must not scale by it
  // without checking the result.
  return std::isfinite(*max) && *max > 0;
}

}  // namespace

// ---------------------------------------------------------------- AudioMixerController

void AudioMixerController::Describe(TypeBuilder<AudioMixerController>& t) {
  t.Doc("The four volume groups (master, BGM, SE, voice) with their sliders; values are kept in memory for the "
        "whole run and applied to the mixer's exposed parameters.");
  t.Field("_mixer", &AudioMixerController::_mixer);
  t.Field("_sliderMaster", &AudioMixerController::_sliderMaster);
  t.Field("_sliderBGM", &AudioMixerController::_sliderBGM);
  t.Field("_sliderSE", &AudioMixerController::_sliderSE);
  t.Field("_sliderVoice", &AudioMixerController::_sliderVoice);
  t.Method("SetMasterVolume", &AudioMixerController::SetMasterVolume);
  t.Method("SetBGMVolume", &AudioMixerController::SetBGMVolume);
  t.Method("SetSEVolume", &AudioMixerController::SetSEVolume);
  t.Method("SetVoiceVolume", &AudioMixerController::SetVoiceVolume);
  t.Method("SetCurrentVolumes", &AudioMixerController::SetCurrentVolumes);
}

// Changes the stored numbers alone; the mixer follows at SetCurrentVolumes, and a slider when it
// is next enabled.
void AudioMixerController::ResetToStartValues() {
  _masterSliderValue = _bgmSliderValue = _seSliderValue = _voiceSliderValue = INIT_VOLUME_SLIDER_VALUE;
}

AudioMixer* AudioMixerController::Mixer() const {
  // A mixer assigned to this controller wins over the audio system's; with neither the result is
  // null, which SetGroup and GetGroup both check.
  if (AudioMixer* own = _mixer.Get()) return own;
  AudioSystem* system = AudioSystem::Current();
  return system ? &system->Mixer() : nullptr;
}

void AudioMixerController::SetSliders(Slider* master, Slider* bgm, Slider* se, Slider* voice) {
  _sliderMaster.Reset(master);
  _sliderBGM.Reset(bgm);
  _sliderSE.Reset(se);
  _sliderVoice.Reset(voice);
}

// Without a slider nothing is stored or sent, since the value has no scale. Otherwise the raw
// value is stored even when there is no mixer, and the mixer gets it as a fraction: 5 on a slider
// with maximum 10 is sent as the decibels of 0.5.
void AudioMixerController::SetGroup(const Ref<Slider>& slider, float* stored, const char* parameter, float value) {
  Slider* s = slider.Get();
  if (!s) return;
  *stored = value;
  float max = 0;
  // A slider whose maximum cannot scale (0, negative, not a number) only reaches silence.
  float fraction = UsableMaximum(*s, &max) ? value / max : 0.0f;
  if (AudioMixer* mixer = Mixer()) mixer->SetFloat(parameter, UUtility::ConvertVolumeToDb(fraction));
}

// Reads the mixer, not the stored value, and undoes SetGroup's scaling: a volume of 0.5 with a
// slider maximum of 10 gives 5. Unlike the setters it works without a slider, using
// MAX_VOLUME_SLIDER_VALUE. No mixer or an unknown parameter gives 0.
float AudioMixerController::GetGroup(const Ref<Slider>& slider, const char* parameter) const {
  AudioMixer* mixer = Mixer();
  float dB = UUtility::MIN_DB;
  if (!mixer || !mixer->GetFloat(parameter, &dB)) return 0.0f;
  float max = MAX_VOLUME_SLIDER_VALUE;
  if (Slider* s = slider.Get()) {
    // A maximum of 0 makes the result 0, matching the silence SetGroup sends for such a slider.
    if (!UsableMaximum(*s, &max)) max = 0;
  }
  return UUtility::ConvertDbToVolume(dB) * max;
}

void AudioMixerController::SetMasterVolume(float value) {
  SetGroup(_sliderMaster, &_masterSliderValue, MASTER_PARAMETER, value);
}
void AudioMixerController::SetBGMVolume(float value) { SetGroup(_sliderBGM, &_bgmSliderValue, BGM_PARAMETER, value); }
void AudioMixerController::SetSEVolume(float value) { SetGroup(_sliderSE, &_seSliderValue, SE_PARAMETER, value); }
void AudioMixerController::SetVoiceVolume(float value) {
  SetGroup(_sliderVoice, &_voiceSliderValue, VOICE_PARAMETER, value);
}

float AudioMixerController::GetMasterVolume() const { return GetGroup(_sliderMaster, MASTER_PARAMETER); }
float AudioMixerController::GetBGMVolume() const { return GetGroup(_sliderBGM, BGM_PARAMETER); }
float AudioMixerController::GetSEVolume() const { return GetGroup(_sliderSE, SE_PARAMETER); }
float AudioMixerController::GetVoiceVolume() const { return GetGroup(_sliderVoice, VOICE_PARAMETER); }

// Sends the stored values to the mixer again, for instance after it was changed elsewhere. It goes
// through the setters, so a group without a slider is skipped.
void AudioMixerController::SetCurrentVolumes() {
  // Copies: a setter stores into the same class-wide value it is given.
  float master = _masterSliderValue, bgm = _bgmSliderValue, se = _seSliderValue, voice = _voiceSliderValue;
  SetMasterVolume(master);
  SetBGMVolume(bgm);
  SetSEVolume(se);
  SetVoiceVolume(voice);
}

void AudioMixerController::OnCreate() {
  // The slider's listeners can outlive this controller, so they hold a Ref and do nothing once it
  // yields null; a captured this would dangle.
  Ref<AudioMixerController> self(this);
  auto setter = [self](void (AudioMixerController::*set)(float)) {
    return [self, set](float value) {
      if (AudioMixerController* c = self.Get()) (c->*set)(value);
    };
  };
  Initialize(_sliderMaster.Get(), setter(&AudioMixerController::SetMasterVolume), SoundType::Master);
  Initialize(_sliderBGM.Get(), setter(&AudioMixerController::SetBGMVolume), SoundType::Bgm);
  Initialize(_sliderSE.Get(), setter(&AudioMixerController::SetSEVolume), SoundType::Se);
  Initialize(_sliderVoice.Get(), setter(&AudioMixerController::SetVoiceVolume), SoundType::Voice);
}

void AudioMixerController::Initialize(Slider* slider, std::function<void(float)> onValueChanged, SoundType type) {
  if (!slider) return;
  // The listener is attached before the updater is added, because the updater may set the slider's
  // value during its own Initialize.
  if (onValueChanged) slider->OnValueChanged().AddListener(std::move(onValueChanged));
  // The updater's handler holds the slider by Ref for the same reason as the setters hold the
  // controller.
  Ref<Slider> target(slider);
  auto* updater = slider->Owner()->AddComponent<SoundSliderUpdater>();
  updater->Initialize(type, [target](float value) {
    if (Slider* s = target.Get()) s->SetValue(value);
  });
}

// ---------------------------------------------------------------- SoundSliderUpdater

void SoundSliderUpdater::Describe(TypeBuilder<SoundSliderUpdater>& t) {
  t.Doc("Added at run time to a volume slider: shows the group's current value whenever the slider is enabled.");
  t.Field("_soundType", &SoundSliderUpdater::_soundType);
  t.Field("_onEnableHandler", &SoundSliderUpdater::_onEnableHandler);
}

void SoundSliderUpdater::Initialize(SoundType soundType, std::function<void(float)> onEnableHandler) {
  // The type must be set before the handler is invoked below, as it selects which stored value is
  // shown.
  _soundType = soundType;
  if (onEnableHandler) _onEnableHandler.AddListener(std::move(onEnableHandler));
  // The slider may be live already (added while its object is active): show the value now, as an enable would.
  if (IsActiveAndEnabled()) _onEnableHandler.Invoke(GetSliderValueByType(_soundType));
}

float SoundSliderUpdater::GetSliderValueByType(SoundType soundType) {
  switch (soundType) {
    case SoundType::Master: return AudioMixerController::MasterSliderValue();
    case SoundType::Bgm: return AudioMixerController::BgmSliderValue();
    case SoundType::Se: return AudioMixerController::SeSliderValue();
    case SoundType::Voice: return AudioMixerController::VoiceSliderValue();
  }
  // Reached only by a number outside the enum, such as one cast from bad data; the slider then
  // shows the start value.
  return AudioMixerController::INIT_VOLUME_SLIDER_VALUE;
}

// The stored number is in slider units, not a fraction, so sliders of one group need the same
// maximum to mean the same loudness: a stored 5 is half of 10 but the whole of 5.
void SoundSliderUpdater::OnEnable() { _onEnableHandler.Invoke(GetSliderValueByType(_soundType)); }

}  // namespace zr
