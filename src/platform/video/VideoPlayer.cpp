/*
 * Runs a clip against a clock kept in _time and shows the decoder's frame for that time. Prepare
 * creates the decoder, OnUpdate completes the preparation in a later frame through
 * FinishPreparing, and StartPlaying then starts the clock and the sound. From there each update
 * advances the clock, asks ShowFrameAt for the picture and handles the end of the clip. Stop and
 * Fail both lead back to the unprepared state and close the decoder, so code that runs after
 * either must test _decoder again.
 */
#include "platform/video/VideoPlayer.h"

#include <cmath>

#include "platform/audio/AudioSource.h"
#include "platform/core/Log.h"
#include "platform/runtime/Engine.h"
#include "platform/scene/Registry.h"
#include "platform/video/VideoDecoder.h"

namespace zr {

namespace {
// How long an update waits for the worker to finish opening a clip before trying again next frame.
constexpr std::chrono::milliseconds OPEN_WAIT{2000};
}  // namespace

// ---------------------------------------------------------------- VideoPlayer

void VideoPlayer::Describe(TypeBuilder<VideoPlayer>& t) {
  t.Doc("Plays a video clip: decodes it, draws its frames into targetTexture and plays its sound on outputGroup.");
  t.Field("clip", &VideoPlayer::_clip);
  t.Field("playOnAwake", &VideoPlayer::_playOnAwake);
  t.Field("isLooping", &VideoPlayer::_isLooping);
  t.Field("targetTexture", &VideoPlayer::_targetTexture);
  t.Field("outputGroup", &VideoPlayer::_outputGroup);
  t.Field("volume", &VideoPlayer::_volume);
  t.Method("Prepare", &VideoPlayer::Prepare);
  t.Method("Play", &VideoPlayer::Play);
  t.Method("Pause", &VideoPlayer::Pause);
  t.Method("Stop", &VideoPlayer::Stop);
}

// Defined here, where VideoDecoder is a complete type; the header just declares it, and the
// unique_ptr member needs the full type to delete it.
VideoPlayer::VideoPlayer() = default;
VideoPlayer::~VideoPlayer() = default;

std::string VideoPlayer::Where() const { return Owner() ? Owner()->Path() : std::string("?"); }

AudioSource* VideoPlayer::SoundSource() const { return _soundSource.Get(); }

void VideoPlayer::SetClip(Asset<VideoClip> clip) {
  // Stop comes first so that the decoder and sound of the old clip end before the clip is
  // replaced.
  Stop();
  _clip = std::move(clip);
  _failure.clear();
}

double VideoPlayer::ClipLength() const { return _clip ? static_cast<double>(_clip->length) : 0.0; }

void VideoPlayer::CloseDecoder() {
  _decoder.reset();
  _frameTime = -1;
}

void VideoPlayer::Fail(const std::string& why) {
  const std::string file = _clip ? _clip->path : std::string("?");
  _failure = Where() + ": VideoPlayer.clip: video \"" + file + "\" " + why;
  Log::Error(_failure);
  // The whole state is reset before the event is raised, so a listener can set another clip or
  // prepare again.
  _playing = false;
  _playWhenPrepared = false;
  _preparing = false;
  _prepared = false;
  CloseDecoder();
  if (AudioSource* s = _soundSource.Get()) s->Stop();
  // Listeners get a copy because SetClip and Prepare clear _failure, which would empty the message
  // while it is being passed round.
  std::string message = _failure;
  ErrorReceived.Raise(this, message);
}

void VideoPlayer::Prepare() {
  if (_prepared || _preparing) return;
  _preparing = true;
  _failure.clear();
  Engine* engine = Engine::Current();
  // Remembered so that OnUpdate completes the preparation in a later frame than this one, even
  // when the file opens at once.
  _prepareFrame = engine ? engine->Time().frame : 0;
  VideoClip* clip = _clip.Get();
  // _preparing stays true on this return, so OnUpdate still completes the preparation, just
  // without a decoder.
  if (!clip || clip->path.empty()) return;  // no file: the clock alone
  AssetStore* store = engine ? engine->FindService<AssetStore>() : nullptr;
  const std::string full = store ? store->FullPath(clip->path) : clip->path;
  VideoDecoder::Options options;
  if (RenderTexture* target = _targetTexture.Get()) {
    options.outputWidth = target->width;
    options.outputHeight = target->height;
  }
  // The sound is decoded once per clip object; later preparations reuse the one stored in the
  // clip.
  options.decodeSound = !clip->soundRead;
  _decoder = std::make_unique<VideoDecoder>(full, clip->path, options);
}

bool VideoPlayer::FinishPreparing() {
  if (!_decoder) return true;
  // On a timeout _preparing is still set, so the next update tries again; after Fail it is cleared
  // and the attempts end.
  if (!_decoder->WaitOpened(OPEN_WAIT)) return false;
  if (std::string why = _decoder->Error(); !why.empty()) {
    Fail(why);
    return false;
  }
  const VideoInfo& info = _decoder->Info();
  _clip->length = static_cast<float>(info.length);
  _frameRate = info.frameRate;
  _width = info.width;
  _height = info.height;
  if (!_targetTexture) {
    auto own = std::make_shared<RenderTexture>();
    own->name = _clip->name;
    _targetTexture = Asset<RenderTexture>(own);
  }
  if (!_clip->soundRead) {
    _clip->soundRead = true;
    if (auto wav = _decoder->SoundWav()) {
      auto sound = std::make_shared<AudioClip>();
      sound->path = _clip->path + "#sound";
      sound->name = _clip->name;
      sound->frequency = info.soundFrequency;
      sound->channels = info.soundChannels;
      sound->wav = wav;
      // Two bytes per sample: 48000 Hz with 2 channels gives 192000 bytes a second, so a wav of
      // 384044 bytes lasts 2 seconds. A zero rate or channel count gives length 0 instead of a
      // division by zero.
      const double bytesPerSecond = static_cast<double>(info.soundFrequency) * info.soundChannels * 2;
      sound->length = bytesPerSecond > 0 ? static_cast<float>(static_cast<double>(wav->size() - 44) / bytesPerSecond) : 0.0f;
      _clip->sound = sound;
    }
  }
  _sound = _clip->sound;
  if (_time > 0) _decoder->Seek(_time);  // the time was set before the clip was open
  ShowFrameAt(_time);
  return true;
}

void VideoPlayer::ShowFrameAt(double seconds) {
  if (!_decoder) return;
  double shown = -1;
  // When no frame is delivered, the target keeps its picture and _frameTime its value.
  if (_decoder->FrameAt(seconds, _swap, &shown, _frameWait)) {
    if (RenderTexture* target = _targetTexture.Get())
      target->SwapPixels(_swap, _decoder->OutputWidth(), _decoder->OutputHeight(), true);  // video has no alpha
    _frameTime = shown;
  }
  // The text is copied out first because Fail destroys the decoder.
  if (std::string why = _decoder->Error(); !why.empty()) Fail(why);
}

void VideoPlayer::Seek(double seconds) {
  if (_decoder) _decoder->Seek(seconds);
  if (AudioSource* s = _soundSource.Get(); s && s->IsPlaying()) s->SetTime(static_cast<float>(seconds));
}

void VideoPlayer::Play() {
  if (_playing) return;
  // This also covers a preparation under way: Prepare then returns at once and the request waits
  // for OnUpdate.
  if (!_prepared) {
    _playWhenPrepared = true;
    Prepare();
    return;
  }
  StartPlaying();
}

void VideoPlayer::StartPlaying() {
  _playWhenPrepared = false;
  if (ClipLength() > 0 && _time >= ClipLength()) {  // played to the end before: start over
    _time = 0;
    Seek(0);
  }
  _playing = true;
  // Without a decoder no frame will ever arrive, so the target is given a 0 by 0 picture.
  if (RenderTexture* target = _targetTexture.Get(); target && !_decoder) target->SwapPixels(_swap, 0, 0);
  if (_sound && Owner()) {
    AudioSource* source = _soundSource.Get();
    if (!source) {
      source = Owner()->AddComponent<AudioSource>();
      _soundSource.Reset(source);
    }
    if (source->Clip().Get() != _sound.get()) source->SetClip(Asset<AudioClip>(_sound));
    source->SetOutputGroup(_outputGroup);
    source->SetVolume(_volume);
    // The source does not loop by itself; OnUpdate moves or restarts the sound when the clock
    // wraps, which keeps it in step with the picture.
    source->SetLoop(false);
    if (source->IsPaused()) {
      source->UnPause();
    } else {
      source->Play();
      if (_time > 0) source->SetTime(static_cast<float>(_time));
    }
  }
  Started.Raise(this);
}

void VideoPlayer::Pause() {
  _playing = false;
  _playWhenPrepared = false;
  if (AudioSource* s = _soundSource.Get(); s && s->IsPlaying()) s->Pause();
}

void VideoPlayer::Stop() {
  _playing = false;
  _playWhenPrepared = false;
  _preparing = false;
  _prepared = false;
  _time = 0;
  CloseDecoder();
  if (AudioSource* s = _soundSource.Get()) s->Stop();
}

void VideoPlayer::SetTime(double seconds) {
  // NaN, infinite and negative times become 0. With a length of 10, a time of 12 becomes 10, which
  // StartPlaying takes as played to the end and starts over; with an unknown length there is no
  // upper limit.
  if (!std::isfinite(seconds) || seconds < 0) seconds = 0;
  double length = ClipLength();
  if (length > 0 && seconds > length) seconds = length;
  _time = seconds;
  Seek(seconds);
}

void VideoPlayer::OnCreate() {}

void VideoPlayer::OnEnable() {
  if (_playOnAwake) Play();
}

void VideoPlayer::OnUpdate() {
  Engine* engine = Engine::Current();
  if (!engine) return;
  const zr::FrameTime& t = engine->Time();
  if (_preparing && t.frame > _prepareFrame) {
    if (!FinishPreparing()) return;  // still opening, or failed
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
  // The small tolerance lets a clock that rounding left just short of the length count as having
  // reached it.
  if (length <= 0 || _time + 1e-6 < length) {
    // A failure in here closes the decoder, hence the null test after it.
    ShowFrameAt(_time);
    // A stream whose frames stop coming holds the clock where it was: the loop point waits for them.
    if (_decoder && _decoder->Starved()) _time -= t.realDelta;
    return;
  }
  if (_isLooping) {
    // Keeps the overshoot: at length 10 a clock of 10.02 goes on from 0.02. A step longer than the
    // whole clip still raises ClipEnded once.
    _time = std::fmod(_time, length);
    // A clock within the tolerance but below the length is unchanged by fmod; without this it
    // would meet the loop point again in the next frame.
    if (_time > length - 1e-6) _time = 0;
    Seek(_time);
    // The sound may have run out before the picture, and Seek moves just a source that is playing,
    // so a stopped one is started again here.
    if (AudioSource* s = _soundSource.Get(); s && !s->IsPlaying() && _sound) {
      s->Play();
      if (_time > 0) s->SetTime(static_cast<float>(_time));
    }
    ShowFrameAt(_time);
  } else {
    _time = length;
    _playing = false;
    ShowFrameAt(length + 1.0);  // the last frame, whatever rounding the length had
  }
  // Raised last, when the clock and _playing already have their new values, so a listener may call
  // Play or Stop.
  ClipEnded.Raise(this);
}

void VideoPlayer::OnDisable() { Stop(); }

void VideoPlayer::OnDestroy() { CloseDecoder(); }

}  // namespace zr
