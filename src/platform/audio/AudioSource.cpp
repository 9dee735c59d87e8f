/*
 * Implements the audio components as a thin layer over the engine's audio system: a source keeps
 * its settings, while playback state such as position, pause and one-shots is asked from the
 * system each time. Starting a sound first checks that the source is active and enabled, then
 * hands the source itself to the system. Stopping, pausing and state queries go through Existing,
 * and without a system they do nothing or report an idle source.
 */
#include "platform/audio/AudioSource.h"

#include <algorithm>
#include <cmath>

#include "platform/audio/AudioSystem.h"
#include "platform/core/Log.h"
#include "platform/runtime/Engine.h"

namespace zr {

namespace {
// The audio system if one exists already (stopping needs no new one, e.g. while the engine shuts down).
AudioSystem* Existing() {
  Engine* e = Engine::Current();
  return e ? e->FindService<AudioSystem>() : nullptr;
}
}  // namespace

void AudioSource::Describe(TypeBuilder<AudioSource>& t) {
  t.Doc("Plays audio clips through the engine's audio system, routed to a mixer group. Plays in real time; a clip "
        "that does not loop stops after its length.");
  t.Field("clip", &AudioSource::_clip);
  // Bound to the raw field, so a loaded value does not pass through SetVolume; Volume() limits it
  // on reading instead.
  t.Field("volume", &AudioSource::_volume);
  t.Field("loop", &AudioSource::_loop);
  t.Field("playOnCreate", &AudioSource::_playOnCreate);
  t.Field("mute", &AudioSource::_mute);
  t.Field("outputGroup", &AudioSource::_outputGroup);
  t.Field("mixer", &AudioSource::_mixer);
  t.Method("Play", &AudioSource::Play);
  t.Method("PlayDelayed", &AudioSource::PlayDelayed);
  t.Method("Stop", &AudioSource::Stop);
  t.Method("Pause", &AudioSource::Pause);
  t.Method("UnPause", &AudioSource::UnPause);
}

void AudioSource::SetClip(Asset<AudioClip> clip) {
  if (clip == _clip) return;
  // The old clip is stopped while the source still refers to it, before the assignment below.
  // Setting the same clip again returns earlier and leaves playback running.
  if (AudioSystem* s = Existing()) s->StopMain(*this, AudioStopReason::Stopped);
  _clip = std::move(clip);
}

// Limits on every read, because the field may hold any number from a scene file: 1.5 reads as 1,
// -0.2 as 0 and NaN as 0.
float AudioSource::Volume() const {
  if (std::isnan(_volume)) return 0.0f;
  return std::clamp(_volume, 0.0f, 1.0f);
}

void AudioSource::SetVolume(float volume) {
  // NaN would pass through clamp unchanged, so it is refused and the previous volume stays.
  if (std::isnan(volume)) return;
  _volume = std::clamp(volume, 0.0f, 1.0f);
}

// The gate for Play, PlayDelayed and PlayOneShot; `what` is the name of the refused call, used in
// the warning.
bool AudioSource::CanPlay(const char* what) const {
  if (IsActiveAndEnabled()) return true;
  std::string where = Owner() ? Owner()->Path() : std::string("?");
  Log::Warning(std::string("AudioSource on \"") + where + "\": " + what +
               " ignored: the object is inactive or the source is disabled");
  return false;
}

void AudioSource::Play() {
  if (!CanPlay("Play")) return;
  if (AudioSystem* s = AudioSystem::Current()) s->Play(*this, 0.0);
}

void AudioSource::PlayDelayed(float seconds) {
  if (!CanPlay("PlayDelayed")) return;
  if (AudioSystem* s = AudioSystem::Current()) s->Play(*this, seconds);
}

void AudioSource::PlayOneShot(const Asset<AudioClip>& clip, float volumeScale) {
  // Tested before CanPlay, so an empty clip is ignored without a warning even on a disabled
  // source.
  if (!clip) return;
  if (!CanPlay("PlayOneShot")) return;
  if (AudioSystem* s = AudioSystem::Current()) s->PlayOneShot(*this, clip.Shared(), volumeScale);
}

void AudioSource::Stop() {
  if (AudioSystem* s = Existing()) s->Stop(*this, AudioStopReason::Stopped);
}

void AudioSource::Pause() {
  if (AudioSystem* s = Existing()) s->SetPaused(*this, true);
}

void AudioSource::UnPause() {
  if (AudioSystem* s = Existing()) s->SetPaused(*this, false);
}

bool AudioSource::IsPlaying() const {
  AudioSystem* s = Existing();
  return s && s->IsPlaying(*this);
}

bool AudioSource::IsPaused() const {
  AudioSystem* s = Existing();
  return s && s->IsPaused(*this);
}

float AudioSource::Time() const {
  AudioSystem* s = Existing();
  return s ? static_cast<float>(s->Time(*this)) : 0.0f;
}

void AudioSource::SetTime(float seconds) {
  if (AudioSystem* s = Existing()) s->SetTime(*this, seconds);
}

size_t AudioSource::OneShotCount() const {
  AudioSystem* s = Existing();
  return s ? s->OneShotCount(*this) : 0;
}

// Unlike the other queries this one goes through AudioSystem::Current(), and gives 0 when that
// returns null.
float AudioSource::EffectiveVolume() const {
  AudioSystem* s = AudioSystem::Current();
  return s ? s->EffectiveVolume(*this) : 0.0f;
}

void AudioSource::OnEnable() {
  if (_playOnCreate && !_autoPlayDone) {
    // Never cleared in this class, so disabling and enabling again does not replay the clip. It is
    // set before Play, so the one automatic start counts as used whatever Play does.
    _autoPlayDone = true;
    Play();
  }
}

void AudioSource::OnDisable() {
  // The Disabled reason lets a backend tell this stop from an explicit Stop().
  if (AudioSystem* s = Existing()) s->Stop(*this, AudioStopReason::Disabled);
}

void AudioListener::Describe(TypeBuilder<AudioListener>& t) {
  t.Doc("The listening point. Its Volume is engine-wide: 0 mutes every source, 1 lets them be heard.");
}

float AudioListener::Volume() {
  AudioSystem* s = AudioSystem::Current();
  // Without a system the neutral volume 1 is reported, and SetVolume drops its value.
  return s ? s->ListenerVolume() : 1.0f;
}

void AudioListener::SetVolume(float volume) {
  if (AudioSystem* s = AudioSystem::Current()) s->SetListenerVolume(volume);
}

}  // namespace zr
