#pragma once
// Plays a video player's clip with a watchdog: if the clip never reports its end, the video still ends the
// clip's length plus 5 seconds after the play request (20 seconds without a clip).
#include "platform/core/Object.h"
#include "platform/runtime/Routine.h"
#include "platform/scene/Assets.h"
#include "platform/scene/SceneEvent.h"
#include "platform/tween/TweenEngine.h"
#include "platform/ui/Graphics.h"
#include "platform/video/VideoPlayer.h"

namespace zr {

template <class T>
class TypeBuilder;

class VideoPlayerExtension : public Component {
 public:
  static constexpr float WATCHDOG_EXTRA_SECONDS = 5.0f;
  static constexpr float WATCHDOG_NO_CLIP_SECONDS = 20.0f;

  // Starts the watchdog, clears the render texture and the raw picture, and plays (at once when prepared,
  // otherwise when preparation completes); _onVideoPlay follows one frame after play starts.
  void CleanPlay();
  // Rewinds to 0 and plays.
  void Replay();
  // Ends the video: stops the watchdog, raises _onVideoEnd and, with _isCloseOnVideoEnd, stops the player, removes
  // its clip, deactivates this object and unloads what is no longer used.
  void OnVideoEnd();

  VideoPlayer* Player() const;
  void SetPlayer(VideoPlayer* player) { _videoPlayer.Reset(player); }
  SceneEvent<>& OnVideoPlayEvent() { return _onVideoPlay; }
  SceneEvent<>& OnVideoEndEvent() { return _onVideoEnd; }
  bool IsWatchdogPending() const { return _delayedCall.IsActive(); }
  void SetCloseOnVideoEnd(bool v) { _isCloseOnVideoEnd = v; }
  void SetPlayOnAwake(bool v) { _playOnAwake = v; }
  void SetRenderTexture(Asset<RenderTexture> t) { _renderTexture = std::move(t); }
  void SetRawImage(RawImage* image) { _rawImage.Reset(image); }

  void OnCreate() override;
  void OnEnable() override;
  void OnDestroy() override;
  bool WantsUpdate() const override { return false; }
  bool WantsPostUpdate() const override { return false; }

  static void Describe(TypeBuilder<VideoPlayerExtension>& t);

 private:
  Ref<VideoPlayer> _videoPlayer;
  Asset<RenderTexture> _renderTexture;
  Ref<RawImage> _rawImage;
  bool _isCloseOnVideoEnd = false;
  SceneEvent<> _onVideoPlay;
  SceneEvent<> _onVideoEnd;
  bool _playOnAwake = true;
  TweenHandle _delayedCall;

  Ref<VideoPlayer> _subscribed;  // the player whose events this listens to

  void PlayNow(VideoPlayer* player);
  void OnPrepareCompleted(VideoPlayer* player);
  void OnClipEnded(VideoPlayer* player);
  static Routine RaisePlayNextFrame(VideoPlayerExtension* self);
};

}  // namespace zr
