/*
 * Plays voices through SDL2_mixer, tying each voice id to one mixer channel until Stop frees it.
 * Start takes the clip's chunk from a cache, loading it on first use, and plays it on a free
 * channel. Seek swaps in a tail, a chunk that points into the clip's samples; Update returns a
 * looping voice to the whole clip once its tail has run out, so it must be called regularly.
 * OpenSdlMixerBackend sets up the device and passes on the format obtained, which turns seconds
 * into bytes.
 */
#include "platform/audio/SdlMixerBackend.h"

#include <SDL.h>
#include <SDL_mixer.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <string>
#include <vector>

#include "platform/core/Log.h"

namespace zr {

namespace {

// SDL_mixer keeps one set of channels per process, so a second backend would share them and close
// the device under the first.
bool g_deviceOpen = false;

// MIX_MAX_VOLUME is 128, so 0.5 becomes 64 and 0.3 (38.4) becomes 38.
int ToMixVolume(float v) {
  if (std::isnan(v)) return 0;
  return static_cast<int>(std::lround(std::clamp(v, 0.0f, 1.0f) * MIX_MAX_VOLUME));
}

class SdlMixerBackend final : public AudioBackend {
 public:
  SdlMixerBackend(AudioDeviceOptions options, int frequency, Uint16 format, int channels)
      : _options(std::move(options)), _frequency(frequency), _format(format), _outChannels(channels) {
    g_deviceOpen = true;
    // The mixer returns how many channels it really has, which gives _busy one flag for each.
    _busy.assign(static_cast<size_t>(Mix_AllocateChannels(16)), false);
  }

  // Channels are halted before the chunks they read are freed, and chunks are freed while the
  // mixer is still open.
  ~SdlMixerBackend() override {
    Mix_HaltChannel(-1);
    for (auto& [voice, tail] : _tails)
      if (tail.chunk) Mix_FreeChunk(tail.chunk);
    for (auto& [path, chunk] : _chunks)
      if (chunk) Mix_FreeChunk(chunk);
    Mix_CloseAudio();
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
    g_deviceOpen = false;
  }

  const char* Name() const override { return "SDL2_mixer"; }

  void Start(const AudioVoiceStart& start) override {
    if (!start.clip) return;
    Mix_Chunk* chunk = Load(*start.clip);
    if (!chunk) return;
    int channel = FreeChannel();
    Mix_Volume(channel, ToMixVolume(start.volume));
    // A loop count of -1 repeats without end, 0 plays once. The voice is recorded only on success,
    // so later calls for a failed one find no channel and do nothing.
    if (Mix_PlayChannel(channel, chunk, start.loop ? -1 : 0) < 0) {
      Log::Error("Audio: cannot play \"" + start.clip->path + "\": " + Mix_GetError());
      return;
    }
    _busy[static_cast<size_t>(channel)] = true;
    _voiceChannel[start.voice] = channel;
    _voiceChunk[start.voice] = {chunk, start.loop};
  }

  // A channel stays taken after its sound runs out and is released only here, so ended voices must
  // be stopped too.
  void Stop(uint64_t voice, AudioStopReason) override {
    auto it = _voiceChannel.find(voice);
    if (it == _voiceChannel.end()) return;
    Mix_HaltChannel(it->second);
    _busy[static_cast<size_t>(it->second)] = false;
    _voiceChannel.erase(it);
    _voiceChunk.erase(voice);
    DropTail(voice);
  }

  // A voice moved into its clip plays the rest of the clip's samples (no copy), then, when it loops, the whole
  // clip again.
  void Seek(uint64_t voice, double seconds) override {
    auto it = _voiceChannel.find(voice);
    auto ct = _voiceChunk.find(voice);
    if (it == _voiceChannel.end() || ct == _voiceChunk.end() || !ct->second.chunk) return;
    Mix_Chunk* full = ct->second.chunk;
    const Uint32 bytesPerFrame = static_cast<Uint32>(SDL_AUDIO_BITSIZE(_format) / 8) * static_cast<Uint32>(_outChannels);
    if (bytesPerFrame == 0 || _frequency <= 0) return;
    const double frames = std::max(0.0, seconds) * _frequency;
    // Cuts at a whole sample frame, as a cut inside one would mix up the output channels. At 44100
    // Hz in 16-bit stereo a frame is 4 bytes, so 0.5 s is 22050 frames, an offset of 88200.
    Uint32 offset = static_cast<Uint32>(std::min<double>(frames, full->alen / bytesPerFrame)) * bytesPerFrame;
    const int channel = it->second;
    const bool paused = Mix_Paused(channel) != 0;
    Mix_HaltChannel(channel);
    DropTail(voice);
    if (offset >= full->alen) return;
    // Freeing a tail leaves the samples alone: they belong to the full chunk, which stays in
    // _chunks until the backend closes.
    Mix_Chunk* tail = Mix_QuickLoad_RAW(full->abuf + offset, full->alen - offset);
    if (!tail) return;
    Mix_VolumeChunk(tail, Mix_VolumeChunk(full, -1));
    _tails[voice] = {tail, ct->second.loop};
    Mix_PlayChannel(channel, tail, 0);
    // A newly played channel is not paused, so the state read before the halt is put back.
    if (paused) Mix_Pause(channel);
  }

  void Update(double) override {
    for (auto it = _tails.begin(); it != _tails.end();) {
      auto ch = _voiceChannel.find(it->first);
      // Mix_Playing counts paused channels as playing, so a paused tail is kept.
      if (ch == _voiceChannel.end() || Mix_Playing(ch->second)) {
        ++it;
        continue;
      }
      // The tail has played out: a looping voice goes on with the whole clip.
      if (it->second.loop) Mix_PlayChannel(ch->second, _voiceChunk[it->first].chunk, -1);
      Mix_FreeChunk(it->second.chunk);
      it = _tails.erase(it);
    }
  }

  void SetPaused(uint64_t voice, bool paused) override {
    auto it = _voiceChannel.find(voice);
    if (it == _voiceChannel.end()) return;
    if (paused) Mix_Pause(it->second);
    else Mix_Resume(it->second);
  }

  void SetVolume(uint64_t voice, float volume) override {
    auto it = _voiceChannel.find(voice);
    if (it != _voiceChannel.end()) Mix_Volume(it->second, ToMixVolume(volume));
  }

  // Measures in the device's format, since SDL_mixer converts on load: 176400 bytes at 44100 Hz in
  // 16-bit stereo are 44100 frames, or 1 second. The audio system takes 0 as unknown.
  float ClipLength(const AudioClip& clip) override {
    Mix_Chunk* chunk = Load(clip);
    if (!chunk) return 0.0f;
    const int bytesPerFrame = static_cast<int>(SDL_AUDIO_BITSIZE(_format) / 8) * _outChannels;
    if (bytesPerFrame <= 0 || _frequency <= 0) return 0.0f;
    return static_cast<float>(chunk->alen / static_cast<Uint32>(bytesPerFrame)) / static_cast<float>(_frequency);
  }

 private:
  AudioDeviceOptions _options;
  int _frequency;
  Uint16 _format;
  int _outChannels;
  std::map<std::string, Mix_Chunk*> _chunks;  // by file; null: failed to load (reported once)
  std::map<uint64_t, int> _voiceChannel;
  struct Playing {
    Mix_Chunk* chunk = nullptr;
    bool loop = false;
  };
  std::map<uint64_t, Playing> _voiceChunk;  // the clip's chunk of each voice
  std::map<uint64_t, Playing> _tails;       // voices moved into their clip: the rest of the samples

  void DropTail(uint64_t voice) {
    auto t = _tails.find(voice);
    if (t == _tails.end()) return;
    if (t->second.chunk) Mix_FreeChunk(t->second.chunk);
    _tails.erase(t);
  }
  std::vector<bool> _busy;

  Mix_Chunk* Load(const AudioClip& clip) {
    if (clip.wav) {
      // Sound made at run time: keyed by its bytes, which live as long as the clip does.
      std::string key = "#";
      key.append(std::to_string(reinterpret_cast<uintptr_t>(clip.wav.get()))).append(":").append(clip.path);
      auto it = _chunks.find(key);
      if (it != _chunks.end()) return it->second;
      Mix_Chunk* chunk = Mix_LoadWAV_RW(SDL_RWFromConstMem(clip.wav->data(), static_cast<int>(clip.wav->size())), 1);
      if (!chunk) Log::Error("Audio: cannot load sound \"" + clip.path + "\": " + Mix_GetError());
      // A failed load is stored as null, so it is tried and logged once.
      _chunks.emplace(key, chunk);
      return chunk;
    }
    std::string file = _options.resolvePath ? _options.resolvePath(clip) : clip.path;
    auto it = _chunks.find(file);
    if (it != _chunks.end()) return it->second;
    Mix_Chunk* chunk = Mix_LoadWAV(file.c_str());
    if (!chunk) Log::Error("Audio: cannot load sound \"" + clip.path + "\" (" + file + "): " + Mix_GetError());
    _chunks.emplace(file, chunk);
    return chunk;
  }

  int FreeChannel() {
    for (size_t i = 0; i < _busy.size(); ++i)
      if (!_busy[i]) return static_cast<int>(i);
    // With all 16 channels busy the mixer grows to 32, and the repeated search finds channel 16.
    const size_t grown = _busy.size() * 2;
    _busy.resize(static_cast<size_t>(Mix_AllocateChannels(static_cast<int>(grown))), false);
    return FreeChannel();
  }
};

}  // namespace

Result<std::unique_ptr<AudioBackend>> OpenSdlMixerBackend(const AudioDeviceOptions& options) {
  if (g_deviceOpen) return MakeError("the sound device is already open for another engine");
  const char* previous = SDL_GetHint(SDL_HINT_AUDIODRIVER);
  // Copied, since SDL_SetHint below may invalidate the pointer.
  const std::string saved = previous ? previous : "";
  const bool hadHint = previous != nullptr;
  if (!options.driver.empty()) SDL_SetHint(SDL_HINT_AUDIODRIVER, options.driver.c_str());
  const int rc = SDL_InitSubSystem(SDL_INIT_AUDIO);
  // The hint holds for the whole process and is needed only during init, so it is put back whether
  // init worked or not.
  if (!options.driver.empty()) {
    if (hadHint) SDL_SetHint(SDL_HINT_AUDIODRIVER, saved.c_str());
    else SDL_ResetHint(SDL_HINT_AUDIODRIVER);
  }
  if (rc != 0) return MakeError(std::string("SDL audio: ") + SDL_GetError());
  const char* driver = SDL_GetCurrentAudioDriver();
  // If SDL audio was already running, init only raised its use count and the hint changed nothing,
  // so the running driver has to be compared.
  if (!options.driver.empty() && (!driver || options.driver != driver)) {
    std::string running = driver ? driver : "none";
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
    return MakeError("SDL audio runs on driver \"" + running + "\", not \"" + options.driver + "\"");
  }
  if (Mix_OpenAudioDevice(options.frequency, MIX_DEFAULT_FORMAT, options.channels, options.chunkSize,
                          options.device.empty() ? nullptr : options.device.c_str(),
                          SDL_AUDIO_ALLOW_FREQUENCY_CHANGE | SDL_AUDIO_ALLOW_CHANNELS_CHANGE) != 0) {
    // Copied before the shutdown, which could replace the message.
    std::string why = Mix_GetError();
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
    return MakeError("cannot open the sound device: " + why);
  }
  int frequency = 0, channels = 0;
  Uint16 format = 0;
  // The flags above let the device choose another rate or channel count, and Seek and ClipLength
  // need the real ones.
  Mix_QuerySpec(&frequency, &format, &channels);
  return std::unique_ptr<AudioBackend>(std::make_unique<SdlMixerBackend>(options, frequency, format, channels));
}

}  // namespace zr
