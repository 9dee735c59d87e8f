/*
 * Turns the audio enums into words and keeps the recording backend's two lists: the voices that
 * are alive now and a log of events. Start adds a voice and Stop removes it, while pausing,
 * seeking and volume changes look the voice up by its id; a call for an id that is not in the list
 * does nothing and logs nothing. Events carry the time given by the latest Update, so everything
 * between two updates shares one timestamp.
 */
#include "platform/audio/AudioBackend.h"

#include <algorithm>
#include <cstdio>

namespace zr {

const char* AudioStopReasonName(AudioStopReason reason) {
  switch (reason) {
    case AudioStopReason::Stopped: return "stopped";
    case AudioStopReason::Ended: return "ended";
    case AudioStopReason::Disabled: return "disabled";
    case AudioStopReason::Reset: return "reset";
    case AudioStopReason::Shutdown: return "shutdown";
  }
  // Reached when the value matches no enumerator, for example a number cast to the enum; the
  // caller still gets a printable string.
  return "?";
}

const char* AudioEventKindName(RecordingAudioBackend::EventKind kind) {
  switch (kind) {
    case RecordingAudioBackend::EventKind::Play: return "play";
    case RecordingAudioBackend::EventKind::Stop: return "stop";
    case RecordingAudioBackend::EventKind::Pause: return "pause";
    case RecordingAudioBackend::EventKind::Resume: return "resume";
    case RecordingAudioBackend::EventKind::Seek: return "seek";
  }
  return "?";
}

RecordingAudioBackend::Voice* RecordingAudioBackend::Find(uint64_t voice) {
  for (auto& v : _voices)
    if (v.voice == voice) return &v;
  return nullptr;
}

const RecordingAudioBackend::Voice* RecordingAudioBackend::FindVoice(uint64_t voice) const {
  for (auto& v : _voices)
    if (v.voice == voice) return &v;
  return nullptr;
}

const RecordingAudioBackend::Voice* RecordingAudioBackend::FindClip(const std::string& clip) const {
  for (auto& v : _voices)
    if (v.clip == clip) return &v;
  return nullptr;
}

float RecordingAudioBackend::VolumeOf(const std::string& clip) const {
  const Voice* v = FindClip(clip);
  return v ? v->volume : -1.0f;
}

// Copies the voice's fields into the event, so the log entry stays complete after the voice is
// gone. The event's position keeps its default of 0 here.
void RecordingAudioBackend::Record(EventKind kind, const Voice& v, AudioStopReason reason) {
  Event e{kind, v.voice, v.clip, v.sourcePath, v.oneShot, v.loop, v.volume, reason, _now};
  _events.push_back(std::move(e));
}

void RecordingAudioBackend::Start(const AudioVoiceStart& start) {
  Voice v;
  v.voice = start.voice;
  // A start without a clip is still logged and listed, under an empty clip name.
  v.clip = start.clip ? start.clip->name : std::string();
  v.sourcePath = start.sourcePath;
  v.group = start.group;
  v.oneShot = start.oneShot;
  v.loop = start.loop;
  v.volume = start.volume;
  // Must come before the move below, which may leave the strings of v empty.
  Record(EventKind::Play, v);
  _voices.push_back(std::move(v));
}

void RecordingAudioBackend::Stop(uint64_t voice, AudioStopReason reason) {
  auto it = std::find_if(_voices.begin(), _voices.end(), [&](const Voice& v) { return v.voice == voice; });
  if (it == _voices.end()) return;
  // The event is copied from the list entry, so it has to be recorded before the erase invalidates
  // the iterator.
  Record(EventKind::Stop, *it, reason);
  _voices.erase(it);
}

void RecordingAudioBackend::SetPaused(uint64_t voice, bool paused) {
  Voice* v = Find(voice);
  // Setting the state a voice already has is not an event, so pausing twice logs one Pause.
  if (!v || v->paused == paused) return;
  v->paused = paused;
  Record(paused ? EventKind::Pause : EventKind::Resume, *v);
}

void RecordingAudioBackend::Seek(uint64_t voice, double seconds) {
  Voice* v = Find(voice);
  if (!v) return;
  Record(EventKind::Seek, *v);
  // Record has just appended the Seek event, so the last entry is the one to complete with the
  // target position.
  _events.back().position = seconds;
}

void RecordingAudioBackend::SetVolume(uint64_t voice, float volume) {
  // Volume changes leave no event; the new value shows in the voice and in events recorded for it
  // later.
  if (Voice* v = Find(voice)) v->volume = volume;
}

std::vector<RecordingAudioBackend::Event> RecordingAudioBackend::EventsOf(EventKind kind,
                                                                         const std::string& clip) const {
  std::vector<Event> out;
  for (auto& e : _events)
    if (e.kind == kind && (clip.empty() || e.clip == clip)) out.push_back(e);
  return out;
}

std::string RecordingAudioBackend::Describe() const {
  std::string out;
  char buf[96];
  for (auto& e : _events) {
    std::snprintf(buf, sizeof buf, " voice %llu volume %.4f at %.4f s", static_cast<unsigned long long>(e.voice),
                  static_cast<double>(e.volume), e.time);
    out += std::string(AudioEventKindName(e.kind)) + " " + e.clip + (e.oneShot ? " (one-shot)" : "") +
           (e.loop ? " (loop)" : "") + " from " + e.sourcePath + buf;
    // Events of other kinds hold the default reason, which says nothing about them, so it is
    // printed for stops alone.
    if (e.kind == EventKind::Stop) out += std::string(" (") + AudioStopReasonName(e.reason) + ")";
    out += "\n";
  }
  if (out.empty()) out = "(no audio events)\n";
  return out;
}

}  // namespace zr
