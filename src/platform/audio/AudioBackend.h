#pragma once
// What the audio system hands sound to. The system decides what plays, for how long and how loud; a backend
// only carries that out: the SDL2_mixer backend plays it on a sound device, the recording backend (tests, and
// any run without a device) keeps a log of what would be heard.
//
// Every call comes from the main thread. A voice is one playing clip: the clip of a source, or a one-shot.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/scene/Assets.h"

namespace zr {

enum class AudioStopReason {
  Stopped,    // Stop(), a new Play() of the same source, or the source's clip was changed
  Ended,      // a clip that does not loop reached its end
  Disabled,   // the source was disabled, its object deactivated or destroyed
  Reset,      // the audio system was reset
  Shutdown,   // the backend is being replaced or the system is going away
};
const char* AudioStopReasonName(AudioStopReason reason);

struct AudioVoiceStart {
  uint64_t voice = 0;
  std::shared_ptr<AudioClip> clip;
  bool loop = false;
  bool oneShot = false;
  float volume = 1.0f;      // effective volume 0..1
  std::string sourcePath;   // object path of the source ("Room/Radio")
  std::string group;        // output group name ("" when not routed)
};

// How to open a sound device (SDL2_mixer backend).
struct AudioDeviceOptions {
  // Turns a clip into the file to load (e.g. the asset store's full path); default: the clip's path as is.
  std::function<std::string(const AudioClip&)> resolvePath;
  std::string driver;  // SDL audio driver ("" = the system's default)
  std::string device;  // device name ("" = the default device)
  int frequency = 44100;
  int channels = 2;
  int chunkSize = 1024;
};

class AudioBackend {
 public:
  virtual ~AudioBackend() = default;
  virtual const char* Name() const = 0;
  virtual void Start(const AudioVoiceStart& start) = 0;
  virtual void Stop(uint64_t voice, AudioStopReason reason) = 0;
  virtual void SetPaused(uint64_t voice, bool paused) = 0;
  virtual void SetVolume(uint64_t voice, float volume) = 0;
  // Moves a playing voice to `seconds` into its clip.
  virtual void Seek(uint64_t voice, double seconds) {
    (void)voice;
    (void)seconds;
  }
  // Once per frame, after the system's own update, with the real time since start.
  virtual void Update(double realElapsed) { (void)realElapsed; }
  // The clip's length in seconds as the backend sees it (0 when it cannot tell).
  virtual float ClipLength(const AudioClip& clip) {
    (void)clip;
    return 0.0f;
  }
};

// Keeps a log of what plays, and the current state of every voice. Queryable by tests.
class RecordingAudioBackend : public AudioBackend {
 public:
  enum class EventKind { Play, Stop, Pause, Resume, Seek };
  struct Event {
    EventKind kind;
    uint64_t voice;
    std::string clip;        // clip name
    std::string sourcePath;
    bool oneShot = false;
    bool loop = false;
    float volume = 0.0f;     // effective volume at the time of the event
    AudioStopReason reason = AudioStopReason::Stopped;  // Stop events
    double time = 0.0;       // real time of the frame in which it happened
    double position = 0.0;   // Seek events: where the voice was moved to, in seconds
  };
  struct Voice {
    uint64_t voice;
    std::string clip;
    std::string sourcePath;
    std::string group;
    bool oneShot = false;
    bool loop = false;
    bool paused = false;
    float volume = 0.0f;     // current effective volume
  };

  const char* Name() const override { return "recording"; }
  void Start(const AudioVoiceStart& start) override;
  void Stop(uint64_t voice, AudioStopReason reason) override;
  void SetPaused(uint64_t voice, bool paused) override;
  void SetVolume(uint64_t voice, float volume) override;
  void Seek(uint64_t voice, double seconds) override;
  void Update(double realElapsed) override { _now = realElapsed; }

  const std::vector<Event>& Events() const { return _events; }
  // Events of one kind, optionally only those of a clip (by name).
  std::vector<Event> EventsOf(EventKind kind, const std::string& clip = "") const;
  size_t Count(EventKind kind, const std::string& clip = "") const { return EventsOf(kind, clip).size(); }
  // Voices playing now (paused ones included), in start order.
  const std::vector<Voice>& Voices() const { return _voices; }
  const Voice* FindVoice(uint64_t voice) const;
  // The first voice of a clip (by name) that is playing now, or null.
  const Voice* FindClip(const std::string& clip) const;
  bool IsPlaying(const std::string& clip) const { return FindClip(clip) != nullptr; }
  // Current volume of the first voice of the clip; -1 when the clip is not playing.
  float VolumeOf(const std::string& clip) const;
  // One line per event ("play Door.wav ..."), for failure messages.
  std::string Describe() const;
  void ClearEvents() { _events.clear(); }

 private:
  std::vector<Event> _events;
  std::vector<Voice> _voices;
  double _now = 0.0;
  Voice* Find(uint64_t voice);
  void Record(EventKind kind, const Voice& v, AudioStopReason reason = AudioStopReason::Stopped);
};

const char* AudioEventKindName(RecordingAudioBackend::EventKind kind);

}  // namespace zr
