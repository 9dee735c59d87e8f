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

bool g_deviceOpen = false;

int ToMixVolume(float v) {
  if (std::isnan(v)) return 0;
  return static_cast<int>(std::lround(std::clamp(v, 0.0f, 1.0f) * MIX_MAX_VOLUME));
}

class SdlMixerBackend final : public AudioBackend {
 public:
  SdlMixerBackend(AudioDeviceOptions options, int frequency, Uint16 format, int channels)
      : _options(std::move(options)), _frequency(frequency), _format(format), _outChannels(channels) {
    g_deviceOpen = true;
    _busy.assign(static_cast<size_t>(Mix_AllocateChannels(16)), false);
  }

  ~SdlMixerBackend() override {
    Mix_HaltChannel(-1);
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
    if (Mix_PlayChannel(channel, chunk, start.loop ? -1 : 0) < 0) {
      Log::Error("Audio: cannot play \"" + start.clip->path + "\": " + Mix_GetError());
      return;
    }
    _busy[static_cast<size_t>(channel)] = true;
    _voiceChannel[start.voice] = channel;
  }

  void Stop(uint64_t voice, AudioStopReason) override {
    auto it = _voiceChannel.find(voice);
    if (it == _voiceChannel.end()) return;
    Mix_HaltChannel(it->second);
    _busy[static_cast<size_t>(it->second)] = false;
    _voiceChannel.erase(it);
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
  std::vector<bool> _busy;

  Mix_Chunk* Load(const AudioClip& clip) {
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
    const size_t grown = _busy.size() * 2;
    _busy.resize(static_cast<size_t>(Mix_AllocateChannels(static_cast<int>(grown))), false);
    return FreeChannel();
  }
};

}  // namespace

Result<std::unique_ptr<AudioBackend>> OpenSdlMixerBackend(const AudioDeviceOptions& options) {
  if (g_deviceOpen) return MakeError("the sound device is already open for another engine");
  const char* previous = SDL_GetHint(SDL_HINT_AUDIODRIVER);
  const std::string saved = previous ? previous : "";
  const bool hadHint = previous != nullptr;
  if (!options.driver.empty()) SDL_SetHint(SDL_HINT_AUDIODRIVER, options.driver.c_str());
  const int rc = SDL_InitSubSystem(SDL_INIT_AUDIO);
  if (!options.driver.empty()) {
    if (hadHint) SDL_SetHint(SDL_HINT_AUDIODRIVER, saved.c_str());
    else SDL_ResetHint(SDL_HINT_AUDIODRIVER);
  }
  if (rc != 0) return MakeError(std::string("SDL audio: ") + SDL_GetError());
  const char* driver = SDL_GetCurrentAudioDriver();
  if (!options.driver.empty() && (!driver || options.driver != driver)) {
    std::string running = driver ? driver : "none";
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
    return MakeError("SDL audio runs on driver \"" + running + "\", not \"" + options.driver + "\"");
  }
  if (Mix_OpenAudioDevice(options.frequency, MIX_DEFAULT_FORMAT, options.channels, options.chunkSize,
                          options.device.empty() ? nullptr : options.device.c_str(),
                          SDL_AUDIO_ALLOW_FREQUENCY_CHANGE | SDL_AUDIO_ALLOW_CHANNELS_CHANGE) != 0) {
    std::string why = Mix_GetError();
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
    return MakeError("cannot open the sound device: " + why);
  }
  int frequency = 0, channels = 0;
  Uint16 format = 0;
  Mix_QuerySpec(&frequency, &format, &channels);
  return std::unique_ptr<AudioBackend>(std::make_unique<SdlMixerBackend>(options, frequency, format, channels));
}

}  // namespace zr
