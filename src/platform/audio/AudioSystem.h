#pragma once
// The audio system: one per engine (AudioSystem::For(engine)). It owns the voices of every audio source,
// the main mixer, the listener volume and the backend that makes the sound.
//
// Rules:
//  - Clips play in real time: a voice advances by the frame's unscaled delta, whatever the time scale. A voice
//    started between frames first advances in the next frame; one started during a frame first advances in the
//    frame after. A clip that does not loop ends (and is stopped, reason Ended) in the first frame in which its
//    position reaches the clip's length; a clip of unknown length (0) ends in the first frame after it began.
//    A looping clip plays until it is stopped. PlayDelayed waits on the same real-time clock.
//  - Effective volume of a voice = source volume (0..1) x one-shot scale x gain of the source's output group
//    chain x listener volume, clamped to 0..1; a muted source plays at 0. It is computed when the voice starts
//    and again at the end of every frame (frame hook AfterFrame), and handed to the backend when it changed.
//  - A source's output group is looked up by name in the source's own mixer asset when it names one, otherwise
//    in the system's main mixer (CreateDefault() until SetMixer is called). An unknown group name plays
//    unrouted (gain 1) and is logged once per source as a warning.
//  - Reset() stops every voice and keeps the mixer values and the listener volume.
//  - Backends: the recording backend is the default. OpenDeviceBackend() tries SDL2_mixer; when no device can be
//    opened the recording backend stays and the system logs once "Audio: no audio device, sounds are recorded
//    instead (<reason>)".
#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "platform/audio/AudioBackend.h"
#include "platform/audio/AudioMixer.h"
#include "platform/core/Object.h"

namespace zr {

class Engine;
class AudioSource;


class AudioSystem {
 public:
  AudioSystem();
  ~AudioSystem();
  AudioSystem(const AudioSystem&) = delete;
  AudioSystem& operator=(const AudioSystem&) = delete;

  // The engine's audio system, created and hooked into its frame loop on first use.
  static AudioSystem& For(Engine& engine);
  // The audio system of Engine::Current(); null when there is no engine.
  static AudioSystem* Current();

  // --- mixer and listener ---
  AudioMixer& Mixer() { return *_mixer; }
  const std::shared_ptr<AudioMixer>& MixerShared() const { return _mixer; }
  // The main mixer for sources that name no mixer of their own; null restores the default one.
  void SetMixer(std::shared_ptr<AudioMixer> mixer);
  float ListenerVolume() const { return _listenerVolume; }
  // 0..1 (clamped; a value that is not a number is ignored). 0 mutes everything.
  void SetListenerVolume(float volume);

  // --- backend ---
  AudioBackend& Backend() { return *_backend; }
  // The recording backend when it is the one in use, null otherwise.
  RecordingAudioBackend* Recording() { return dynamic_cast<RecordingAudioBackend*>(_backend.get()); }
  // Replaces the backend (null installs a fresh recording backend); voices playing now continue on the new one,
  // from where they were.
  void SetBackend(std::unique_ptr<AudioBackend> backend);
  // Tries SDL2_mixer; true when a device was opened. Otherwise the recording backend stays (see above).
  bool OpenDeviceBackend(const AudioDeviceOptions& options = {});

  // --- control ---
  void Reset();
  // Stops every voice of every source (reason given); used by Reset and shutdown.
  void StopAll(AudioStopReason reason);
  // Advances voices by the real time delta, ends finished clips and applies volumes (the frame hook calls it).
  void Update(double unscaledDelta);
  // Recomputes and applies every voice's volume now.
  void ApplyVolumes();

  // --- queries ---
  size_t VoiceCount() const { return _voices.size(); }
  // Effective volume the source's voices would get now (whether or not it plays).
  float EffectiveVolume(const AudioSource& source, float oneShotScale = 1.0f) const;
  // Gain of the source's output group chain in the mixer that applies to it.
  float RoutingGain(const AudioSource& source) const;

  // --- used by AudioSource ---
  void Play(AudioSource& source, double delay);
  void PlayOneShot(AudioSource& source, std::shared_ptr<AudioClip> clip, float volumeScale);
  void Stop(AudioSource& source, AudioStopReason reason);
  void StopMain(AudioSource& source, AudioStopReason reason);
  void SetPaused(AudioSource& source, bool paused);
  bool IsPlaying(const AudioSource& source) const;
  bool IsPaused(const AudioSource& source) const;
  double Time(const AudioSource& source) const;
  void SetTime(AudioSource& source, double seconds);
  size_t OneShotCount(const AudioSource& source) const;

 private:
  struct Voice {
    uint64_t id = 0;
    Ref<AudioSource> source;
    const AudioSource* sourceKey = nullptr;  // identity, valid for comparison only
    std::shared_ptr<AudioClip> clip;
    bool loop = false;
    bool oneShot = false;
    float scale = 1.0f;
    double position = 0.0;
    double delay = 0.0;
    bool started = false;  // handed to the backend (false while delayed)
    bool paused = false;
    int64_t startFrame = 0;
    float applied = -1.0f;
  };

  Engine* _engine = nullptr;
  int _hook = 0;
  std::shared_ptr<AudioMixer> _mixer;
  float _listenerVolume = 1.0f;
  std::unique_ptr<AudioBackend> _backend;
  std::vector<Voice> _voices;
  uint64_t _nextVoice = 1;
  int64_t _ticks = 0;
  double _clock = 0.0;
  bool _noDeviceLogged = false;
  mutable std::vector<std::pair<int64_t, std::string>> _warnedGroups;  // (source id, group) warned about

  void Attach(Engine& engine);
  int64_t Frame() const;
  Voice* MainVoice(const AudioSource& source);
  const Voice* MainVoice(const AudioSource& source) const;
  void StartVoice(Voice& v);
  void StopVoiceAt(size_t index, AudioStopReason reason);
  double LengthOf(Voice& v);
  const AudioMixer& MixerFor(const AudioSource& source) const;
};

}  // namespace zr
