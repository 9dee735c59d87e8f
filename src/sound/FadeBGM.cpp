/*
 * Sets a start volume once and moves a music source's volume in a straight line to a goal.
 * FadeStart records the volume the fade begins at and raises _isStartFade; OnUpdate then adds one
 * step per frame to the source's live volume and lowers the flag at the goal. Calling FadeStart
 * during a fade begins a new one.
 */
#include "sound/FadeBGM.h"

#include <algorithm>
#include <cmath>

#include "platform/runtime/Engine.h"

namespace zr {

namespace {

// NaN becomes 0 because std::clamp would pass it through, and a fade compared with NaN would never
// reach its end.
float ClampVolume(float v) { return std::isnan(v) ? 0.0f : std::clamp(v, 0.0f, 1.0f); }

}  // namespace

// ---------------------------------------------------------------- AudioVolumeDependencyPlatform

void AudioVolumeDependencyPlatform::Describe(TypeBuilder<AudioVolumeDependencyPlatform>& t) {
  t.Doc("Sets its audio source (the one on this object when unset) to the platform's start volume on its first "
        "frame; the Android value is the one applied.");
  t.Field("_androidVolume", &AudioVolumeDependencyPlatform::_androidVolume);
  t.Field("_iosVolume", &AudioVolumeDependencyPlatform::_iosVolume);
  t.Field("_targetSource", &AudioVolumeDependencyPlatform::_targetSource);
}

void AudioVolumeDependencyPlatform::OnStart() {
  if (!_targetSource) _targetSource.Reset(GetComponent<AudioSource>());
  if (AudioSource* source = _targetSource.Get()) source->SetVolume(_androidVolume);
}

// ---------------------------------------------------------------- FadeBGM

void FadeBGM::Describe(TypeBuilder<FadeBGM>& t) {
  t.Doc("Fades a background-music source to its goal volume over _fadeTime seconds, at start (_isFadeAwake) or "
        "when FadeStart() is called.");
  t.Field("_targetSource", &FadeBGM::_targetSource);
  t.Field("_androidGoalVolume", &FadeBGM::_androidGoalVolume);
  t.Field("_iosGoalVolume", &FadeBGM::_iosGoalVolume);
  t.Field("_fadeTime", &FadeBGM::_fadeTime);
  t.Field("_isFadeAwake", &FadeBGM::_isFadeAwake);
  t.Field("_isSetStartVolume", &FadeBGM::_isSetStartVolume);
  t.Field("_audioVolumeDependencyPlatform", &FadeBGM::_audioVolumeDependencyPlatform);
  t.Method("FadeStart", &FadeBGM::FadeStart);
}

void FadeBGM::OnStart() {
  if (!_targetSource) return;
  _goalVolume = _androidGoalVolume;
  AudioVolumeDependencyPlatform* platform = _audioVolumeDependencyPlatform.Get();
  if (!platform) {
    _isSetStartVolume = false;
    return;
  }
  _initStatVolume = platform->AndroidVolume();
  if (_isFadeAwake) FadeStart();
}

void FadeBGM::FadeStart() {
  AudioSource* source = _targetSource.Get();
  if (!source) return;
  // Called before the first frame (from a button or another component) the goal is already the one set.
  _goalVolume = _androidGoalVolume;
  if (_isSetStartVolume)
    if (AudioVolumeDependencyPlatform* platform = _audioVolumeDependencyPlatform.Get()) {
      _initStatVolume = platform->AndroidVolume();
      source->SetVolume(_initStatVolume);
    }
  // Read after the optional SetVolume above, since the slope in OnUpdate is measured from this
  // value.
  _startVolume = source->Volume();
  _isStartFade = true;
}

void FadeBGM::OnUpdate() {
  if (!_isStartFade) return;
  AudioSource* source = _targetSource.Get();
  if (!source) {
    _isStartFade = false;
    return;
  }
  float goal = ClampVolume(_goalVolume);
  // Judged from the recorded start, not the live volume, so the direction holds for the whole
  // fade. Equal start and goal count as falling.
  bool rising = goal > _startVolume;
  float volume = source->Volume();
  // The negated test also catches a NaN time; an infinite one would give a zero step and a fade
  // without end.
  if (!(_fadeTime > 0) || !std::isfinite(_fadeTime)) {
    volume = goal;
  } else {
    Engine* engine = Engine::Current();
    float dt = engine ? engine->Time().Delta() : 0.0f;
    // From 0.2 to 0.8 in 3 seconds, a 0.5 second frame adds 0.6 / 3 * 0.5 = 0.1.
    volume = ClampVolume(volume + (goal - _startVolume) / _fadeTime * dt);
  }
  // A step may pass the goal, as 0.75 + 0.1 does with 0.8, so the volume is set to it exactly.
  if (rising ? volume >= goal : volume <= goal) {
    volume = goal;
    _isStartFade = false;
  }
  source->SetVolume(volume);
}

}  // namespace zr
