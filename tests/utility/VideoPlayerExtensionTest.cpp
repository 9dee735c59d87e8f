// VideoPlayerExtension over the engine's video player model.
#include <gtest/gtest.h>

#include "UtilityWorld.h"
#include "platform/scene/Resources.h"
#include "utility/VideoPlayerExtension.h"

namespace zr::test {
namespace {

// Plays model clips through the extension and counts its play and end events frame by frame at 60
// frames per second. A test makes a clip, passes it to the set-up helper, then steps the world to
// just before and just after an expected event. An end can come from the player reaching its loop
// point or from a watchdog that runs out after the clip's length plus 5 s, and the stalled setting
// leaves only the watchdog. The counters hold pointers to themselves in the listeners, so they
// stay fixture members.
class VideoPlayerExtensionTest : public UtilityTest {
 protected:
  std::shared_ptr<VideoClip> Clip(float length) {
    auto clip = std::make_shared<VideoClip>();
    clip->name = "movie";
    clip->length = length;
    return clip;
  }
  // An object with a player and the extension, both set up before the object goes live.
  VideoPlayerExtension* MakeVideo(std::shared_ptr<VideoClip> clip, bool playOnAwake = true, bool close = false,
                                  bool stalled = false) {
    SceneObject* o = Make("Video");
    // The player goes on first, so it is already on the object when the extension is created and
    // enabled inside its own attach.
    player = Attach<VideoPlayer>(o, [&](VideoPlayer& p) {
      if (clip) p.SetClip(clip);
      p.SetStalled(stalled);
    });
    ext = Attach<VideoPlayerExtension>(o, [&](VideoPlayerExtension& e) {
      e.SetPlayOnAwake(playOnAwake);
      e.SetCloseOnVideoEnd(close);
      e.SetRenderTexture(Asset<RenderTexture>(texture));
      e.SetRawImage(raw);
    });
    // Listening starts after the attach, so an event raised during creation would not be counted.
    played.Watch(ext->OnVideoPlayEvent());
    ended.Watch(ext->OnVideoEndEvent());
    return ext;
  }

  std::shared_ptr<RenderTexture> texture = std::make_shared<RenderTexture>();
  RawImage* raw = MakeRect("Screen")->AddComponent<RawImage>();
  VideoPlayer* player = nullptr;
  VideoPlayerExtension* ext = nullptr;
  EventCounter played, ended;
};

TEST_F(VideoPlayerExtensionTest, AClipThatNeverReportsItsEndStillEndsFiveSecondsAfterItsLength) {
  MakeVideo(Clip(2.0f), true, false, /*stalled=*/true);
  // 2 s + 5 s is 420 frames. After 419 the watchdog must still be waiting, and the next step ends
  // the play.
  Step(Frames(2.0 + 5.0) - 1);
  EXPECT_EQ(ended.count, 0);
  EXPECT_TRUE(ext->IsWatchdogPending());
  Step();
  EXPECT_EQ(ended.count, 1);
  EXPECT_FALSE(ext->IsWatchdogPending());
  Step(Frames(30));
  EXPECT_EQ(ended.count, 1);
}

TEST_F(VideoPlayerExtensionTest, WithoutAClipTheWatchdogWaitsTwentySeconds) {
  MakeVideo(nullptr);
  // 20 s is 1200 frames, so this stops one short.
  Step(Frames(20.0) - 1);
  EXPECT_EQ(ended.count, 0);
  Step();
  EXPECT_EQ(ended.count, 1);
}

TEST_F(VideoPlayerExtensionTest, PlaysWhenPreparedRaisesPlayAFrameLaterAndEndsAtTheLoopPoint) {
  MakeVideo(Clip(1.0f));
  EXPECT_TRUE(player->IsPreparing());
  EXPECT_FALSE(player->IsPlaying());
  Step();  // preparation completes, play starts
  EXPECT_TRUE(player->IsPlaying());
  EXPECT_EQ(played.count, 0);
  Step();  // the clock's first frame
  EXPECT_EQ(played.count, 1);
  // This makes 60 steps in all. Play began during step 1 and the clock first moved in step 2, so a
  // 1 s clip ends in step 61.
  Step(Frames(1.0) - 2);
  EXPECT_EQ(ended.count, 0);
  Step();
  EXPECT_EQ(ended.count, 1);
  EXPECT_FALSE(ext->IsWatchdogPending());  // the natural end kills the watchdog
  // 10 s is well past the watchdog's 6 s, so a timer left running would have raised a second end.
  Step(Frames(10));
  EXPECT_EQ(ended.count, 1);
  EXPECT_EQ(played.count, 1);
}

TEST_F(VideoPlayerExtensionTest, CleanPlayClearsTheRenderTargetAndTheRawPicture) {
  auto picture = std::make_shared<TextureAsset>();
  // Set before the video is made, so the play at creation has a picture to clear.
  raw->SetTexture(picture);
  MakeVideo(Clip(1.0f));
  // The play at creation has already cleaned once, which is why the explicit call below brings the
  // counts to 2.
  EXPECT_EQ(texture->DiscardCount(), 1);
  EXPECT_EQ(texture->ReleaseCount(), 1);
  EXPECT_FALSE(raw->HasPicture());
  Step(2);
  ext->CleanPlay();
  EXPECT_EQ(texture->DiscardCount(), 2);
  EXPECT_EQ(texture->ReleaseCount(), 2);
}

TEST_F(VideoPlayerExtensionTest, CleanPlayOnAPreparedPlayerPlaysAtOnce) {
  MakeVideo(Clip(3.0f), /*playOnAwake=*/false);
  EXPECT_FALSE(ext->IsWatchdogPending());  // only prepares
  EXPECT_TRUE(player->IsPreparing());
  Step();
  EXPECT_TRUE(player->IsPrepared());
  EXPECT_FALSE(player->IsPlaying());
  ext->CleanPlay();
  EXPECT_TRUE(player->IsPlaying());
  // Even when playback begins inside the call, the play event waits for the next frame.
  EXPECT_EQ(played.count, 0);
  Step();
  EXPECT_EQ(played.count, 1);
}

TEST_F(VideoPlayerExtensionTest, ANewPlayReplacesTheEarlierWatchdog) {
  MakeVideo(Clip(1.0f), true, false, /*stalled=*/true);
  Step(Frames(3.0));
  ext->CleanPlay();  // 3 s into the first play: the first watchdog (6 s) must not end the second
  // 180 + 181 frames pass the 360 at which the first watchdog would have fired. The next 179 bring
  // the second play to its own 360.
  Step(Frames(3.0) + 1);
  EXPECT_EQ(ended.count, 0);
  Step(Frames(3.0) - 1);
  EXPECT_EQ(ended.count, 1);
}

TEST_F(VideoPlayerExtensionTest, CloseOnEndStopsRemovesTheClipAndDeactivates) {
  MakeVideo(Clip(0.5f), true, /*close=*/true);
  Step(2 + Frames(0.5));
  EXPECT_EQ(ended.count, 1);
  EXPECT_FALSE(player->IsPlaying());
  EXPECT_EQ(player->Clip(), nullptr);
  EXPECT_FALSE(ext->Owner()->ActiveSelf());
  Step(Frames(20));
  EXPECT_EQ(ended.count, 1);
}

TEST_F(VideoPlayerExtensionTest, ReplayRewindsAndPlaysAgain) {
  MakeVideo(Clip(1.0f));
  Step(2 + Frames(1.0));
  ASSERT_EQ(ended.count, 1);
  ASSERT_FALSE(player->IsPlaying());
  ext->Replay();
  EXPECT_TRUE(player->IsPlaying());
  EXPECT_DOUBLE_EQ(player->Time(), 0.0);
  // The clip is already prepared and playing, so its 60 clock frames fit into exactly these steps.
  Step(Frames(1.0));
  EXPECT_EQ(ended.count, 2);
}

TEST_F(VideoPlayerExtensionTest, ALoopingClipEndsEveryLoopWhileOpen) {
  MakeVideo(Clip(0.5f));
  player->SetLooping(true);
  // One step prepares the clip, then 90 frames hold three loops of 30.
  Step(1 + Frames(1.5));
  EXPECT_EQ(ended.count, 3);
  EXPECT_TRUE(player->IsPlaying());
}

TEST_F(VideoPlayerExtensionTest, ADestroyedExtensionIsNotCalledByItsWatchdogOrPlayer) {
  MakeVideo(Clip(1.0f), true, false, /*stalled=*/false);
  // Only the extension is removed and the player stays. The 8 s that follow cover both the clip's
  // end at about 1 s and the watchdog's 6 s.
  engine.Destroy(ext);
  Step(Frames(8.0));
  EXPECT_EQ(ended.count, 0);
  EXPECT_EQ(played.count, 0);
}

TEST_F(VideoPlayerExtensionTest, LoadsFromASceneFile) {
  auto errors = LoadSceneText(R"({ "objects": [ { "name": "Video", "components": [
      { "type": "VideoPlayer", "isLooping": false },
      { "type": "VideoPlayerExtension", "_videoPlayer": "Video", "_isCloseOnVideoEnd": true, "_playOnAwake": false,
        "_onVideoEnd": [ { "target": "Video", "method": "SetActive", "arg": false } ] } ] } ] })");
  ASSERT_TRUE(errors.empty()) << errors.front();
  auto* e = engine.Find("Video")->GetComponent<VideoPlayerExtension>();
  ASSERT_NE(e, nullptr);
  EXPECT_EQ(e->Player(), engine.Find("Video")->GetComponent<VideoPlayer>());
  EXPECT_FALSE(e->IsWatchdogPending());
  // Called directly, so no playback is needed. Both the close setting and the listed call switch
  // the object off, and Find does not return inactive objects.
  e->OnVideoEnd();
  EXPECT_EQ(engine.Find("Video"), nullptr);  // deactivated
}

}  // namespace
}  // namespace zr::test
