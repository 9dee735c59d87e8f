#include "platform/video/VideoPlayer.h"

#include <cmath>
#include <filesystem>

#include "platform/core/Log.h"
#include "platform/runtime/Engine.h"
#include "platform/scene/Registry.h"
#include "platform/scene/SceneFile.h"

namespace zr {

void RenderTexture::Describe(TypeBuilder<RenderTexture>& t) {
  t.Doc("A render target of a video player (no pixels; clears and releases are counted).");
  t.Field("width", &RenderTexture::width);
  t.Field("height", &RenderTexture::height);
}

Result<float> ReadVideoClipSidecar(const std::string& fullVideoPath, const std::string& displayPath) {
  const std::string sidecar = displayPath + ".json";
  auto json = ReadJsonFile(fullVideoPath + ".json", sidecar);
  if (!json) return json.GetError();
  const Json* length = jsonv::IsObject(json.Value()) ? jsonv::Member(json.Value(), "length") : nullptr;
  if (!length) return MakeError(sidecar + ": length: missing (expected { \"length\": seconds })");
  if (!jsonv::IsNumber(*length)) return MakeError(sidecar + ": length: expected a number, got " + jsonv::KindName(*length));
  double v = jsonv::AsDouble(*length);
  if (!std::isfinite(v) || v < 0) return MakeError(sidecar + ": length: must be a finite number of seconds, at least 0");
  return static_cast<float>(v);
}

void InstallVideoClipLoader(AssetStore& store) {
  store.SetLoader(typeid(VideoClip), [](const std::string& full, const std::string& path) -> Result<std::shared_ptr<void>> {
    if (!std::filesystem::exists(full)) return MakeError("video \"" + path + "\" is missing");
    auto clip = std::make_shared<VideoClip>();
    clip->path = path;
    clip->name = std::filesystem::path(path).stem().string();
    if (std::filesystem::exists(full + ".json")) {
      auto length = ReadVideoClipSidecar(full, path);
      if (!length) return length.GetError();
      clip->length = length.Value();
    }
    return std::static_pointer_cast<void>(clip);
  });
}

// ---------------------------------------------------------------- VideoPlayer

void VideoPlayer::Describe(TypeBuilder<VideoPlayer>& t) {
  t.Doc("Plays a video clip (the clock, preparation and end-of-clip events; nothing is decoded).");
  t.Field("clip", &VideoPlayer::_clip);
  t.Field("playOnAwake", &VideoPlayer::_playOnAwake);
  t.Field("isLooping", &VideoPlayer::_isLooping);
  t.Field("targetTexture", &VideoPlayer::_targetTexture);
  t.Method("Prepare", &VideoPlayer::Prepare);
  t.Method("Play", &VideoPlayer::Play);
  t.Method("Pause", &VideoPlayer::Pause);
  t.Method("Stop", &VideoPlayer::Stop);
}

void VideoPlayer::ResolveClipLength() {
  VideoClip* clip = _clip.Get();
  if (!clip || clip->length > 0 || clip->path.empty()) return;
  Engine* engine = Engine::Current();
  AssetStore* store = engine ? engine->FindService<AssetStore>() : nullptr;
  if (!store) return;
  const std::string full = store->FullPath(clip->path);
  std::error_code ec;
  if (!std::filesystem::exists(full + ".json", ec)) return;
  auto length = ReadVideoClipSidecar(full, clip->path);
  if (!length) {
    Log::Error((Owner() ? Owner()->Path() : std::string("?")) + ": VideoPlayer.clip: " + length.ErrorMessage());
    return;
  }
  clip->length = length.Value();
}

void VideoPlayer::SetClip(Asset<VideoClip> clip) {
  Stop();
  _clip = std::move(clip);
  ResolveClipLength();
}

double VideoPlayer::ClipLength() const { return _clip ? static_cast<double>(_clip->length) : 0.0; }

void VideoPlayer::Prepare() {
  if (_prepared || _preparing) return;
  _preparing = true;
  Engine* engine = Engine::Current();
  _prepareFrame = engine ? engine->Time().frame : 0;
}

void VideoPlayer::Play() {
  if (_playing) return;
  if (!_prepared) {
    _playWhenPrepared = true;
    Prepare();
    return;
  }
  StartPlaying();
}

void VideoPlayer::StartPlaying() {
  _playWhenPrepared = false;
  if (ClipLength() > 0 && _time >= ClipLength()) _time = 0;  // played to the end before: start over
  _playing = true;
  if (RenderTexture* target = _targetTexture.Get()) target->Create();
  Started.Raise(this);
}

void VideoPlayer::Pause() {
  _playing = false;
  _playWhenPrepared = false;
}

void VideoPlayer::Stop() {
  _playing = false;
  _playWhenPrepared = false;
  _preparing = false;
  _prepared = false;
  _time = 0;
}

void VideoPlayer::SetTime(double seconds) {
  if (!std::isfinite(seconds) || seconds < 0) seconds = 0;
  double length = ClipLength();
  if (length > 0 && seconds > length) seconds = length;
  _time = seconds;
}

void VideoPlayer::OnCreate() { ResolveClipLength(); }

void VideoPlayer::OnEnable() {
  if (_playOnAwake) Play();
}

void VideoPlayer::OnUpdate() {
  Engine* engine = Engine::Current();
  if (!engine) return;
  const FrameTime& t = engine->Time();
  if (_preparing && t.frame > _prepareFrame) {
    _preparing = false;
    _prepared = true;
    bool play = _playWhenPrepared;
    PrepareCompleted.Raise(this);
    // A listener may have started, stopped or replaced the clip; play only if that request still stands.
    if (play && _playWhenPrepared && _prepared && !_playing) StartPlaying();
    return;  // the clock starts with the next frame
  }
  if (!_playing || _stalled) return;
  _time += t.realDelta;
  double length = ClipLength();
  if (length <= 0 || _time + 1e-6 < length) return;
  if (_isLooping) {
    _time = std::fmod(_time, length);
    if (_time > length - 1e-6) _time = 0;
  } else {
    _time = length;
    _playing = false;
  }
  ClipEnded.Raise(this);
}

void VideoPlayer::OnDisable() { Stop(); }

}  // namespace zr
