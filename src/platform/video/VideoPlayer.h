#pragma once
// The video player model. Nothing is decoded or drawn: a player holds a clip of known length and keeps the
// playback clock, so game code sees the same states and events a real decoder would give it.
//
//  - Prepare() starts preparing the clip; preparation completes in the player's first update of a later frame
//    (never inside the call), then IsPrepared() is true and PrepareCompleted is raised.
//  - Play() plays a prepared clip at once; on an unprepared clip it prepares first and starts playing when
//    preparation completes. While playing, the clock advances by the frame's real (unscaled) time.
//  - When the clock reaches the clip's length, ClipEnded is raised. A looping player wraps to the start
//    and keeps playing; otherwise it stops advancing at the end (IsPlaying() false, time at the length).
//    A clip of unknown length (0) never reaches its loop point.
//  - Stop() stops, rewinds to 0 and drops the preparation. Disabling the player (or deactivating its object)
//    stops it too.
//  - SetStalled(true) models a stream that stops delivering frames: the clock stands still while playing, so
//    the loop point never comes.
//
// Clip length. A video file's length comes from a small JSON file beside it, "<video path>.json", holding
// { "length": seconds }. The player reads it when its clip's length is still 0 (the generic asset loader knows
// nothing of video formats); InstallVideoClipLoader makes an asset store read it at load time instead.
#include <memory>
#include <string>

#include "platform/core/Event.h"
#include "platform/core/Object.h"
#include "platform/core/Result.h"
#include "platform/scene/Assets.h"
#include "platform/scene/FieldCodec.h"

namespace zr {

template <class T>
class TypeBuilder;

// A render target a player draws into. There are no pixels; the operations only count, so that callers can see
// that the texture was cleared and released. A data asset: { "type": "RenderTexture", "width": 1080, ... }.
struct RenderTexture : RecordBase {
  int width = 0;
  int height = 0;

  // Marks the contents as undefined (the next frame drawn replaces them).
  void DiscardContents() { ++_discardCount; }
  // Frees the texture's memory; it is created again on next use.
  void Release() {
    ++_releaseCount;
    _created = false;
  }
  // Called by a player that draws into the texture.
  void Create() { _created = true; }
  bool IsCreated() const { return _created; }
  int DiscardCount() const { return _discardCount; }
  int ReleaseCount() const { return _releaseCount; }

  static void Describe(TypeBuilder<RenderTexture>& t);

 private:
  int _discardCount = 0;
  int _releaseCount = 0;
  bool _created = false;
};

// Reads the sidecar of a video file: fullVideoPath + ".json" with { "length": seconds }. The error names the
// sidecar's display path and the field.
Result<float> ReadVideoClipSidecar(const std::string& fullVideoPath, const std::string& displayPath);
// Makes the store's video clips carry the sidecar's length from the moment they are loaded. A missing sidecar
// leaves the length 0; a broken one is a load error.
void InstallVideoClipLoader(AssetStore& store);

class VideoPlayer : public Component {
 public:
  VideoClip* Clip() const { return _clip.Get(); }
  const Asset<VideoClip>& ClipAsset() const { return _clip; }
  // Setting a clip (or none) stops the player and drops its preparation.
  void SetClip(Asset<VideoClip> clip);
  void SetClip(std::shared_ptr<VideoClip> clip) { SetClip(Asset<VideoClip>(std::move(clip))); }
  // The clip's length in seconds (0 without a clip or when unknown).
  double ClipLength() const;

  bool IsLooping() const { return _isLooping; }
  void SetLooping(bool loop) { _isLooping = loop; }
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

  void OnCreate() override;
  void OnEnable() override;
  void OnUpdate() override;
  void OnDisable() override;
  bool WantsPostUpdate() const override { return false; }

  static void Describe(TypeBuilder<VideoPlayer>& t);

 private:
  Asset<VideoClip> _clip;
  bool _playOnAwake = false;
  bool _isLooping = false;
  Asset<RenderTexture> _targetTexture;

  bool _preparing = false;
  bool _prepared = false;
  int64_t _prepareFrame = -1;
  bool _playWhenPrepared = false;
  bool _playing = false;
  bool _stalled = false;
  double _time = 0;

  void ResolveClipLength();
  void StartPlaying();
};

}  // namespace zr
