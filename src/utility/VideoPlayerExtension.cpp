/*
 * Drives a video player from play request to end, and makes sure an end is raised even if the clip
 * reports none. Enabling the component either starts CleanPlay or only prepares the player.
 * CleanPlay arms a delayed call, clears the old picture, then plays at once or waits for
 * PrepareCompleted; both ways meet in PlayNow. The clip's own end event and the delayed call both
 * lead to OnVideoEnd, which kills the delayed call first so that one play does not end twice.
 */
#include "utility/VideoPlayerExtension.h"

#include "platform/runtime/Engine.h"
#include "platform/scene/Registry.h"
#include "platform/scene/Resources.h"

namespace zr {

// WasSet decides, not Get: once a player has been assigned, the one on this object is no longer
// considered, even if the assigned reference now yields null.
VideoPlayer* VideoPlayerExtension::Player() const {
  return _videoPlayer.WasSet() ? _videoPlayer.Get() : GetComponent<VideoPlayer>();
}

void VideoPlayerExtension::OnCreate() {
  VideoPlayer* player = Player();
  if (!player) return;
  // Remembered separately because SetPlayer can change what Player() returns before OnDestroy has
  // to unsubscribe.
  _subscribed.Reset(player);
  player->ClipEnded.Subscribe(MemberKey(this, &VideoPlayerExtension::OnClipEnded),
                                     [this](VideoPlayer* p) { OnClipEnded(p); }, weak_from_this());
}

void VideoPlayerExtension::OnDestroy() {
  _delayedCall.Kill();
  if (VideoPlayer* player = _subscribed.Get()) {
    player->ClipEnded.Unsubscribe(MemberKey(this, &VideoPlayerExtension::OnClipEnded));
    player->PrepareCompleted.Unsubscribe(MemberKey(this, &VideoPlayerExtension::OnPrepareCompleted));
  }
}

void VideoPlayerExtension::OnEnable() {
  if (_playOnAwake) {
    CleanPlay();
  } else if (VideoPlayer* player = Player()) {
    player->Prepare();
  }
}

void VideoPlayerExtension::CleanPlay() {
  Engine* engine = Engine::Current();
  VideoPlayer* player = Player();
  // A watchdog of an earlier play would end this one early.
  _delayedCall.Kill();
  if (engine) {
    // Counted from the request, so preparation time uses up part of the margin. A 12 second clip
    // gives 12 + 5 = 17 seconds; a missing player or clip gives 20.
    float wait = (player && player->Clip()) ? static_cast<float>(player->ClipLength()) + WATCHDOG_EXTRA_SECONDS
                                            : WATCHDOG_NO_CLIP_SECONDS;
    std::weak_ptr<const EngineObject> life = weak_from_this();
    DelayedCallOptions options;
    // The pending call captures this, so it may run only while the object still exists and is not
    // marked gone.
    options.alive = [life] {
      auto p = life.lock();
      return p && !p->IsGone();
    };
    _delayedCall = engine->Tweens().DelayedCall(wait, [this] { OnVideoEnd(); }, options);
  }
  // Drops the last frame of an earlier video, which would otherwise stay visible until the new one
  // draws.
  if (RenderTexture* texture = _renderTexture.Get()) {
    texture->DiscardContents();
    texture->Release();
  }
  if (RawImage* raw = _rawImage.Get()) raw->ClearTexture();
  // The delayed call is already armed here, so with an engine but no player _onVideoEnd still
  // arrives after 20 seconds.
  if (!player) return;
  if (player->IsPrepared()) {
    PlayNow(player);
    return;
  }
  ListenerKey key = MemberKey(this, &VideoPlayerExtension::OnPrepareCompleted);
  player->PrepareCompleted.Unsubscribe(key);  // one pending request at a time
  player->PrepareCompleted.Subscribe(key, [this](VideoPlayer* p) { OnPrepareCompleted(p); }, weak_from_this());
  _subscribed.Reset(player);
  player->Prepare();
}

void VideoPlayerExtension::OnPrepareCompleted(VideoPlayer* player) {
  // One-shot: a later Prepare, such as the one in OnEnable, must not start playback through this
  // listener.
  player->PrepareCompleted.Unsubscribe(MemberKey(this, &VideoPlayerExtension::OnPrepareCompleted));
  PlayNow(player);
}

void VideoPlayerExtension::PlayNow(VideoPlayer* player) {
  player->Play();
  Engine* engine = Engine::Current();
  if (!engine) return;
  // _onVideoPlay is raised later than Play in both branches; the owner's active state only decides
  // what carries the delay.
  if (Owner() && Owner()->ActiveInHierarchy()) {
    engine->StartRoutine(this, RaisePlayNextFrame(this));
  } else {
    // No routine can run on an inactive object; a delayed call of 0 s fires on the next tween step.
    std::weak_ptr<const EngineObject> life = weak_from_this();
    engine->Tweens().DelayedCall(0.0f, [this, life] {
      auto p = life.lock();
      if (p && !p->IsGone()) _onVideoPlay.Invoke();
    });
  }
}

Routine VideoPlayerExtension::RaisePlayNextFrame(VideoPlayerExtension* self) {
  co_await NextFrame{};
  self->_onVideoPlay.Invoke();
}

void VideoPlayerExtension::OnClipEnded(VideoPlayer*) { OnVideoEnd(); }

// Goes straight to the player, without clearing the picture, preparing or raising _onVideoPlay.
void VideoPlayerExtension::Replay() {
  VideoPlayer* player = Player();
  if (!player) return;
  player->SetTime(0);
  player->Play();
}

void VideoPlayerExtension::OnVideoEnd() {
  _delayedCall.Kill();
  // Listeners run before the closing steps, so they still find the clip in place and this object
  // not yet deactivated by them.
  _onVideoEnd.Invoke();
  if (!_isCloseOnVideoEnd) return;
  if (VideoPlayer* player = Player()) {
    player->Stop();
    // The player lets go of the clip before UnloadUnused runs, so this reference no longer keeps
    // it loaded.
    player->SetClip(Asset<VideoClip>());
  }
  if (Owner()) Owner()->SetActive(false);
  if (Engine* engine = Engine::Current()) Resources::Of(*engine).UnloadUnused();
}

void VideoPlayerExtension::Describe(TypeBuilder<VideoPlayerExtension>& t) {
  t.Doc("Plays a video player's clip with an end watchdog, clearing its render target first.");
  t.Field("_videoPlayer", &VideoPlayerExtension::_videoPlayer);
  t.Field("_renderTexture", &VideoPlayerExtension::_renderTexture);
  t.Field("_rawImage", &VideoPlayerExtension::_rawImage);
  t.Field("_isCloseOnVideoEnd", &VideoPlayerExtension::_isCloseOnVideoEnd);
  t.Field("_onVideoPlay", &VideoPlayerExtension::_onVideoPlay);
  t.Field("_onVideoEnd", &VideoPlayerExtension::_onVideoEnd);
  t.Field("_playOnAwake", &VideoPlayerExtension::_playOnAwake);
  t.Method("CleanPlay", &VideoPlayerExtension::CleanPlay);
  t.Method("Replay", &VideoPlayerExtension::Replay);
  t.Method("OnVideoEnd", &VideoPlayerExtension::OnVideoEnd);
}

}  // namespace zr
