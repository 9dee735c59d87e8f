#pragma once
// Audio components: AudioSource plays clips through the engine's audio system; AudioListener marks the
// listening point and carries the engine-wide listener volume.
//
// AudioSource rules (the system's timing and volume rules are in AudioSystem.h):
//  - It plays only while active and enabled: Play, PlayDelayed and PlayOneShot on a source whose object is
//    inactive or which is disabled do nothing and log a warning. Disabling it, deactivating its object or
//    destroying it stops everything it plays; enabling it again does not resume.
//  - playOnCreate plays the clip once, when the source first becomes active and enabled (at its creation for an
//    object active at load, at the first activation for an inactive one).
//  - Play() (re)starts the clip from the beginning; one-shots already sounding go on. PlayOneShot plays a clip
//    once on its own voice; any number may overlap. Stop() stops the clip and every one-shot of the source.
//  - IsPlaying() is about the source's own clip: true from Play / PlayDelayed until it is stopped or ends,
//    false while paused. Pause / UnPause hold and resume all voices of the source.
//  - Volume is 0..1: SetVolume and values read from scene files are capped at 1 and floored at 0.
//  - Changing the clip while it plays stops it. Loop is taken when a play starts.
#include <string>

#include "platform/audio/AudioMixer.h"
#include "platform/scene/Assets.h"
#include "platform/scene/Registry.h"

namespace zr {

class AudioSource : public Component {
 public:
  static void Describe(TypeBuilder<AudioSource>& t);

  const Asset<AudioClip>& Clip() const { return _clip; }
  void SetClip(Asset<AudioClip> clip);
  float Volume() const;
  void SetVolume(float volume);
  bool Loop() const { return _loop; }
  void SetLoop(bool loop) { _loop = loop; }
  bool Mute() const { return _mute; }
  void SetMute(bool mute) { _mute = mute; }
  bool PlayOnCreate() const { return _playOnCreate; }
  void SetPlayOnCreate(bool play) { _playOnCreate = play; }
  // Output group by name; "" when the source is not routed to a group.
  const std::string& OutputGroup() const { return _outputGroup; }
  void SetOutputGroup(std::string group) { _outputGroup = std::move(group); }
  bool HasOutputGroup() const { return !_outputGroup.empty(); }
  // The mixer the group is looked up in; empty: the audio system's main mixer.
  const Asset<AudioMixer>& Mixer() const { return _mixer; }
  void SetMixer(Asset<AudioMixer> mixer) { _mixer = std::move(mixer); }

  void Play();
  void PlayDelayed(float seconds);
  void PlayOneShot(const Asset<AudioClip>& clip, float volumeScale = 1.0f);
  void Stop();
  void Pause();
  void UnPause();
  bool IsPlaying() const;
  bool IsPaused() const;
  // Position of the source's clip in seconds (0 when it does not play).
  float Time() const;
  void SetTime(float seconds);
  size_t OneShotCount() const;
  // The volume the backend gets for the source's clip now (0..1), whether or not it plays.
  float EffectiveVolume() const;

  void OnEnable() override;
  void OnDisable() override;
  bool WantsUpdate() const override { return false; }
  bool WantsPostUpdate() const override { return false; }

 private:
  Asset<AudioClip> _clip;
  float _volume = 1.0f;
  bool _loop = false;
  bool _playOnCreate = false;
  bool _mute = false;
  std::string _outputGroup;
  Asset<AudioMixer> _mixer;
  bool _autoPlayDone = false;

  bool CanPlay(const char* what) const;
};

class AudioListener : public Component {
 public:
  static void Describe(TypeBuilder<AudioListener>& t);
  // The engine-wide listener volume (0..1); 0 mutes every source. 1 when there is no engine.
  static float Volume();
  static void SetVolume(float volume);

  bool WantsUpdate() const override { return false; }
  bool WantsPostUpdate() const override { return false; }
};

}  // namespace zr
