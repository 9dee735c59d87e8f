/*
 * Keeps a list of voices, one per sound playing or waiting to play, and moves them along on the
 * frame clock while a backend makes the sound. Play and PlayOneShot append a voice; StartVoice
 * hands it to the backend, at once or from Update when its delay has run out; StopVoiceAt is the
 * one way out of the list. Update counts down delays, advances positions, ends finished voices,
 * then sends changed volumes. Positions are kept here, not read back from the backend, so voices
 * can move to another one.
 */
#include "platform/audio/AudioSystem.h"

#include <algorithm>
#include <cmath>

#include "platform/audio/AudioSource.h"
#include "platform/audio/SdlMixerBackend.h"
#include "platform/core/Log.h"
#include "platform/runtime/Engine.h"

namespace zr {

namespace {
// Slack in seconds for rounding in summed frame times: ten steps of 0.1 add up to
// 0.9999999999999999, which must still end a clip of length 1.
constexpr double END_EPSILON = 1e-6;

float Clamp01(float v) {
  if (std::isnan(v)) return 0.0f;
  return std::clamp(v, 0.0f, 1.0f);
}
}  // namespace

AudioSystem::AudioSystem()
    : _mixer(AudioMixer::CreateDefault()), _backend(std::make_unique<RecordingAudioBackend>()) {}

// The hook captures this, so it has to be removed before the object is gone.
AudioSystem::~AudioSystem() {
  StopAll(AudioStopReason::Shutdown);
  if (_engine && _hook) _engine->RemoveFrameHook(_hook);
}

AudioSystem& AudioSystem::For(Engine& engine) {
  AudioSystem& s = engine.Service<AudioSystem>();
  if (!s._engine) s.Attach(engine);
  return s;
}

AudioSystem* AudioSystem::Current() {
  Engine* e = Engine::Current();
  return e ? &For(*e) : nullptr;
}

void AudioSystem::Attach(Engine& engine) {
  _engine = &engine;
  _hook = engine.AddFrameHook(FramePhase::AfterFrame, [this] { Update(_engine->Time().realDelta); });
}

// Without an engine, the count of Update calls serves as the frame number.
int64_t AudioSystem::Frame() const { return _engine ? _engine->Time().frame : _ticks; }

void AudioSystem::SetMixer(std::shared_ptr<AudioMixer> mixer) {
  _mixer = mixer ? std::move(mixer) : AudioMixer::CreateDefault();
  ApplyVolumes();
}

void AudioSystem::SetListenerVolume(float volume) {
  if (std::isnan(volume)) return;
  _listenerVolume = std::clamp(volume, 0.0f, 1.0f);
  ApplyVolumes();
}

// Each started voice is stopped on the old backend before that is destroyed, then started on the
// new one under the same id. Delayed voices need nothing here, since Update starts them on
// whichever backend is then installed.
void AudioSystem::SetBackend(std::unique_ptr<AudioBackend> backend) {
  for (auto& v : _voices)
    if (v.started) _backend->Stop(v.id, AudioStopReason::Shutdown);
  _backend = backend ? std::move(backend) : std::make_unique<RecordingAudioBackend>();
  for (auto& v : _voices) {
    if (!v.started) continue;
    v.started = false;
    StartVoice(v);
    // It goes on where it was, not from the start of its clip.
    if (v.position > 0) _backend->Seek(v.id, v.position);
  }
}

bool AudioSystem::OpenDeviceBackend(const AudioDeviceOptions& options) {
  auto opened = OpenSdlMixerBackend(options);
  if (opened) {
    SetBackend(std::move(opened.Value()));
    Log::Info(std::string("Audio: playing through the ") + _backend->Name() + " backend");
    return true;
  }
  if (!Recording()) SetBackend(nullptr);
  if (!_noDeviceLogged) {
    _noDeviceLogged = true;
    Log::Info("Audio: no audio device, sounds are recorded instead (" + opened.ErrorMessage() + ")");
  }
  return false;
}

// ---------------------------------------------------------------- volumes

const AudioMixer& AudioSystem::MixerFor(const AudioSource& source) const {
  if (source.Mixer()) return *source.Mixer().Get();
  return *_mixer;
}

float AudioSystem::RoutingGain(const AudioSource& source) const {
  if (!source.HasOutputGroup()) return 1.0f;
  const AudioMixer& mixer = MixerFor(source);
  if (!mixer.FindGroup(source.OutputGroup())) {
    // Volumes are recomputed every frame, so without this list an unknown group would be logged
    // each time.
    auto key = std::make_pair(source.InstanceId(), source.OutputGroup());
    if (std::find(_warnedGroups.begin(), _warnedGroups.end(), key) == _warnedGroups.end()) {
      _warnedGroups.push_back(key);
      std::string where = source.Owner() ? source.Owner()->Path() : std::string("?");
      Log::Warning("AudioSource on \"" + where + "\": outputGroup: \"" + source.OutputGroup() + "\" is not a group of " +
                   mixer.DisplayName() + "; it plays unrouted");
    }
    return 1.0f;
  }
  return mixer.GroupGain(source.OutputGroup());
}

// Only the product is clamped, so a scale above 1 can make up for low gains: volume 0.5, scale 3,
// group gain 0.5 and listener 1 give 0.75.
float AudioSystem::EffectiveVolume(const AudioSource& source, float oneShotScale) const {
  if (source.Mute()) return 0.0f;
  if (std::isnan(oneShotScale) || oneShotScale < 0) oneShotScale = 0;
  return Clamp01(source.Volume() * oneShotScale * RoutingGain(source) * _listenerVolume);
}

void AudioSystem::ApplyVolumes() {
  for (auto& v : _voices) {
    if (!v.started) continue;
    AudioSource* src = v.source.Get();
    if (!src) continue;
    float vol = EffectiveVolume(*src, v.scale);
    if (std::fabs(vol - v.applied) > 1e-6f) {
      v.applied = vol;
      _backend->SetVolume(v.id, vol);
    }
  }
}

// ---------------------------------------------------------------- voices

AudioSystem::Voice* AudioSystem::MainVoice(const AudioSource& source) {
  // At most one voice matches, because Play stops the source's main voice before adding another.
  // The pointer goes into _voices, so don't keep it across adding or removing a voice.
  for (auto& v : _voices)
    if (v.sourceKey == &source && !v.oneShot) return &v;
  return nullptr;
}

const AudioSystem::Voice* AudioSystem::MainVoice(const AudioSource& source) const {
  for (auto& v : _voices)
    if (v.sourceKey == &source && !v.oneShot) return &v;
  return nullptr;
}

double AudioSystem::LengthOf(Voice& v) {
  if (!v.clip) return 0.0;
  // A length found by the backend is stored in the shared clip, so later calls skip the backend;
  // while it stays 0, each call asks again.
  if (v.clip->length <= 0.0f) {
    float l = _backend->ClipLength(*v.clip);
    if (l > 0.0f) v.clip->length = l;
  }
  return v.clip->length;
}

void AudioSystem::StartVoice(Voice& v) {
  AudioSource* src = v.source.Get();
  AudioVoiceStart s;
  s.voice = v.id;
  s.clip = v.clip;
  s.loop = v.loop;
  s.oneShot = v.oneShot;
  s.volume = src ? EffectiveVolume(*src, v.scale) : 0.0f;
  if (src) {
    s.sourcePath = src->Owner() ? src->Owner()->Path() : std::string();
    s.group = src->OutputGroup();
  }
  v.started = true;
  // Keeps Update from adding this frame's delta to a voice that began within it.
  v.startFrame = Frame();
  v.applied = s.volume;
  _backend->Start(s);
  if (v.paused) _backend->SetPaused(v.id, true);
}

// Later voices shift down by one, so callers walk the list backwards or stay on the same index.
// The backend hears nothing of a voice still delayed, as it was never given it.
void AudioSystem::StopVoiceAt(size_t index, AudioStopReason reason) {
  Voice v = std::move(_voices[index]);
  _voices.erase(_voices.begin() + static_cast<std::ptrdiff_t>(index));
  if (v.started) _backend->Stop(v.id, reason);
}

// A source without a clip leaves its current main voice playing; otherwise that voice is replaced
// and one-shots go on. A negative, NaN or infinite delay counts as 0.
void AudioSystem::Play(AudioSource& source, double delay) {
  auto clip = source.Clip().Shared();
  if (!clip) return;
  StopMain(source, AudioStopReason::Stopped);
  Voice v;
  v.id = _nextVoice++;
  v.source = Ref<AudioSource>(&source);
  v.sourceKey = &source;
  v.clip = std::move(clip);
  v.loop = source.Loop();
  v.delay = (std::isfinite(delay) && delay > 0) ? delay : 0.0;
  v.startFrame = Frame();
  _voices.push_back(std::move(v));
  if (_voices.back().delay <= 0) StartVoice(_voices.back());
}

void AudioSystem::PlayOneShot(AudioSource& source, std::shared_ptr<AudioClip> clip, float volumeScale) {
  if (!clip) return;
  Voice v;
  v.id = _nextVoice++;
  v.source = Ref<AudioSource>(&source);
  v.sourceKey = &source;
  v.clip = std::move(clip);
  v.oneShot = true;
  v.scale = (std::isnan(volumeScale) || volumeScale < 0) ? 0.0f : volumeScale;
  _voices.push_back(std::move(v));
  StartVoice(_voices.back());
}

void AudioSystem::Stop(AudioSource& source, AudioStopReason reason) {
  for (size_t i = _voices.size(); i-- > 0;)
    if (_voices[i].sourceKey == &source) StopVoiceAt(i, reason);
}

void AudioSystem::StopMain(AudioSource& source, AudioStopReason reason) {
  for (size_t i = _voices.size(); i-- > 0;)
    if (_voices[i].sourceKey == &source && !_voices[i].oneShot) StopVoiceAt(i, reason);
}

void AudioSystem::StopAll(AudioStopReason reason) {
  while (!_voices.empty()) StopVoiceAt(_voices.size() - 1, reason);
}

void AudioSystem::Reset() { StopAll(AudioStopReason::Reset); }

// Covers one-shots and delayed voices too; a paused delay stops counting down, because Update
// skips the voice.
void AudioSystem::SetPaused(AudioSource& source, bool paused) {
  for (auto& v : _voices) {
    if (v.sourceKey != &source || v.paused == paused) continue;
    v.paused = paused;
    if (v.started) _backend->SetPaused(v.id, paused);
  }
}

// A main voice still waiting out its delay counts as playing; one-shots do not.
bool AudioSystem::IsPlaying(const AudioSource& source) const {
  const Voice* v = MainVoice(source);
  return v && !v->paused;
}

bool AudioSystem::IsPaused(const AudioSource& source) const {
  const Voice* v = MainVoice(source);
  return v && v->paused;
}

double AudioSystem::Time(const AudioSource& source) const {
  const Voice* v = MainVoice(source);
  return v ? v->position : 0.0;
}

void AudioSystem::SetTime(AudioSource& source, double seconds) {
  Voice* v = MainVoice(source);
  if (!v || !std::isfinite(seconds)) return;
  double len = LengthOf(*v);
  v->position = std::clamp(seconds, 0.0, len > 0 ? len : 0.0);
  // A voice already on the device moves there too; a delayed one starts from the new position.
  if (v->started) _backend->Seek(v->id, v->position);
}

size_t AudioSystem::OneShotCount(const AudioSource& source) const {
  size_t n = 0;
  for (auto& v : _voices)
    if (v.sourceKey == &source && v.oneShot) ++n;
  return n;
}

void AudioSystem::Update(double dt) {
  if (!std::isfinite(dt) || dt < 0) dt = 0;
  ++_ticks;
  _clock += dt;
  // Read after the tick above: without an engine, a voice added before this call then has an older
  // number and advances now.
  const int64_t frame = Frame();
  for (size_t i = 0; i < _voices.size();) {
    Voice& v = _voices[i];
    AudioSource* src = v.source.Get();
    if (!src || !src->IsActiveAndEnabled()) {
      StopVoiceAt(i, AudioStopReason::Disabled);
      continue;
    }
    if (v.paused) {
      ++i;
      continue;
    }
    if (!v.started) {
      if (v.startFrame != frame) v.delay -= dt;
      if (v.delay > END_EPSILON) {
        ++i;
        continue;
      }
      // The overshoot becomes the position, to stay in step with the clock: a delay of 0.05 with
      // frames of 0.02 goes 0.03, 0.01, -0.01, so the position begins at 0.01.
      double carried = -v.delay;
      v.delay = 0;
      StartVoice(v);
      v.position = std::max(0.0, carried);
    } else if (v.startFrame != frame) {
      v.position += dt;
    }
    const double len = LengthOf(v);
    if (!v.loop) {
      // With no length to compare against, the voice lasts until the first frame after its start
      // frame.
      const bool ended = len > 0 ? v.position >= len - END_EPSILON : v.startFrame != frame;
      if (ended) {
        StopVoiceAt(i, AudioStopReason::Ended);
        continue;
      }
    } else if (len > 0 && v.position >= len) {
      // A long frame can span several loops, so one subtraction would not do: 5.5 in a clip of 2
      // becomes 1.5.
      v.position = std::fmod(v.position, len);
    }
    ++i;
  }
  ApplyVolumes();
  _backend->Update(_clock);
}

}  // namespace zr
