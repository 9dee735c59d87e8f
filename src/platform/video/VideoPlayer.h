#pragma once
// The video player: decodes its clip (VideoDecoder, on a worker thread) and draws the frame of the playback
// clock into its target texture each frame; sound, when the clip has any, plays through an audio source on the
// player's object, routed to the player's output group.
//
//  - Prepare() starts opening the clip; preparation completes in the player's first update of a later frame
//    (never inside the call): the length, frame rate and size are then read from the file, IsPrepared() is
//    true, the first frame is in the target and PrepareCompleted is raised.
//  - Play() plays a prepared clip at once; on an unprepared clip it prepares first and starts playing when
//    preparation completes. While playing, the clock advances by the frame's real (unscaled) time and the
//    frame at the clock is shown (the main thread waits briefly for a frame that is due but not yet decoded).
//  - When the clock reaches the clip's length (the loop point), ClipEnded is raised. A looping player wraps to
//    the start and keeps playing; otherwise it stops advancing at the end (IsPlaying() false, time at the
//    length, the last frame shown). A clip of unknown length (0) never reaches its loop point.
//  - Stop() stops, rewinds to 0 and drops the preparation (the decoder is closed). Disabling the player (or
//    deactivating its object) stops it too.
//  - A stream that stops delivering frames (the decoder has nothing after the wait) holds the clock while it
//    stalls, so the loop point waits for it; SetStalled(true) makes the player behave so on purpose.
//  - A clip whose file is missing, truncated or not a video is a failure: it is logged with the object and
//    the file, ErrorReceived is raised, and the player stops (not prepared, not playing).
//  - A clip without a file (made in code) has no pictures: the player keeps the clock with the clip's length.
#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "platform/core/Event.h"
#include "platform/core/Object.h"
#include "platform/core/Result.h"
#include "platform/scene/Assets.h"
#include "platform/scene/FieldCodec.h"

namespace zr {

template <class T>
class TypeBuilder;
class VideoDecoder;
class AudioSource;

class VideoPlayer : public Component {
 public:
  VideoClip* Clip() const { return _clip.Get(); }
  const Asset<VideoClip>& ClipAsset() const { return _clip; }
  // Setting a clip (or none) stops the player and drops its preparation.
  void SetClip(Asset<VideoClip> clip);
  void SetClip(std::shared_ptr<VideoClip> clip) { SetClip(Asset<VideoClip>(std::move(clip))); }
  // The clip's length in seconds (0 without a clip or when unknown: a file's length is known once prepared).
  double ClipLength() const;
  // Read from the file once prepared (0 before, and for clips without a file).
  double FrameRate() const { return _frameRate; }
  int Width() const { return _width; }
  int Height() const { return _height; }
  bool HasSound() const { return static_cast<bool>(_sound); }
  // The time of the frame shown now (-1 when none is shown).
  double FrameTime() const { return _frameTime; }
  // The source the clip's sound plays on (added to the player's object when first needed); null without sound.
  AudioSource* SoundSource() const;
  const std::string& OutputGroup() const { return _outputGroup; }
  void SetOutputGroup(std::string group) { _outputGroup = std::move(group); }
  // The failure of the last preparation or play, "" when there was none.
  const std::string& Failure() const { return _failure; }
  // How long the main thread waits for a due frame that is not decoded yet.
  void SetFrameWait(std::chrono::milliseconds wait) { _frameWait = wait; }

  bool IsLooping() const { return _isLooping; }
  void SetLooping(bool loop) { _isLooping = loop; }
  // Where the frames are drawn; a player without one draws into a texture of its own (made when it prepares).
  RenderTexture* TargetTexture() const { return _targetTexture.Get(); }
  void SetTargetTexture(Asset<RenderTexture> texture) { _targetTexture = std::move(texture); }

  void Prepare();
  bool IsPrepared() const { return _prepared; }
  bool IsPreparing() const { return _preparing; }
  void Play();
  void Pause();
  void Stop();
  bool IsPlaying() const { return _playing; }
  // Play was asked for and waits for preparation.
  bool IsWaitingToPlay() const { return _playWhenPrepared; }

  double Time() const { return _time; }
  // Moves the clock (clamped to 0 .. length when the length is known).
  void SetTime(double seconds);

  void SetStalled(bool stalled) { _stalled = stalled; }
  bool IsStalled() const { return _stalled; }

  // Raised with the player; listeners whose object is gone are skipped.
  Event<VideoPlayer*> PrepareCompleted;
  Event<VideoPlayer*> Started;
  Event<VideoPlayer*> ClipEnded;
  // A failure, with the message that was logged.
  Event<VideoPlayer*, const std::string&> ErrorReceived;

  void OnCreate() override;
  void OnEnable() override;
  void OnUpdate() override;
  void OnDisable() override;
  void OnDestroy() override;
  bool WantsPostUpdate() const override { return false; }
  VideoPlayer();
  ~VideoPlayer() override;

  static void Describe(TypeBuilder<VideoPlayer>& t);

 private:
  Asset<VideoClip> _clip;
  bool _playOnAwake = false;
  bool _isLooping = false;
  Asset<RenderTexture> _targetTexture;
  std::string _outputGroup;
  float _volume = 1;

  bool _preparing = false;
  bool _prepared = false;
  int64_t _prepareFrame = -1;
  bool _playWhenPrepared = false;
  bool _playing = false;
  bool _stalled = false;
  double _time = 0;

  std::unique_ptr<VideoDecoder> _decoder;
  std::vector<unsigned char> _swap;  // buffer passed between decoder and target
  double _frameTime = -1;
  double _frameRate = 0;
  int _width = 0;
  int _height = 0;
  std::shared_ptr<AudioClip> _sound;
  Ref<AudioSource> _soundSource;
  std::string _failure;
  std::chrono::milliseconds _frameWait{150};

  void StartPlaying();
  bool FinishPreparing();
  void ShowFrameAt(double seconds);
  void Seek(double seconds);
  void Fail(const std::string& why);
  void CloseDecoder();
  std::string Where() const;
};

}  // namespace zr
