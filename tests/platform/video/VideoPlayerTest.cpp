// The video player model.
#include <gtest/gtest.h>

#include "platform/scene/SceneFile.h"
#include "platform/video/VideoPlayer.h"
#include "platform/video/VideoTypes.h"
#include "support/TestWorld.h"

namespace zr::test {
namespace {

class VideoPlayerTest : public WorldTest {
 protected:
  VideoPlayerTest() { RegisterVideoTypes(); }
  std::shared_ptr<VideoClip> Clip(float length) {
    auto clip = std::make_shared<VideoClip>();
    clip->name = "clip";
    clip->length = length;
    return clip;
  }
  VideoPlayer* MakePlayer(std::shared_ptr<VideoClip> clip) {
    player = world.Make("Player")->AddComponent<VideoPlayer>();
    player->SetClip(std::move(clip));
    player->PrepareCompleted.Subscribe({this, "prepared"}, [this](VideoPlayer*) { events.push_back(Stamp("prepared")); });
    player->Started.Subscribe({this, "started"}, [this](VideoPlayer*) { events.push_back(Stamp("started")); });
    player->ClipEnded.Subscribe({this, "end"}, [this](VideoPlayer*) { events.push_back(Stamp("end")); });
    return player;
  }
  std::string Stamp(const std::string& what) const { return what + "@" + std::to_string(world.Frame()); }
  VideoPlayer* player = nullptr;
  std::vector<std::string> events;
};

TEST_F(VideoPlayerTest, PreparationCompletesOnALaterFrameNeverInsideTheCall) {
  MakePlayer(Clip(1.0f));
  player->Prepare();
  EXPECT_TRUE(player->IsPreparing());
  EXPECT_FALSE(player->IsPrepared());
  EXPECT_TRUE(events.empty());
  world.Step();
  EXPECT_TRUE(player->IsPrepared());
  EXPECT_FALSE(player->IsPlaying());
  EXPECT_EQ(events, std::vector<std::string>{"prepared@1"});
  player->Prepare();  // already prepared: nothing new
  world.Step();
  EXPECT_EQ(events.size(), 1u);
}

TEST_F(VideoPlayerTest, PlayOnAnUnpreparedClipPlaysWhenPreparedAndEndsAtTheLength) {
  MakePlayer(Clip(0.5f));
  player->Play();
  EXPECT_FALSE(player->IsPlaying());
  EXPECT_TRUE(player->IsWaitingToPlay());
  world.Step(31);
  EXPECT_EQ(events, (std::vector<std::string>{"prepared@1", "started@1", "end@31"}));
  EXPECT_FALSE(player->IsPlaying());
  EXPECT_DOUBLE_EQ(player->Time(), 0.5);
  world.Step(60);
  EXPECT_EQ(events.size(), 3u);
}

TEST_F(VideoPlayerTest, LoopingWrapsAndReportsEveryLoopPoint) {
  MakePlayer(Clip(0.25f));
  player->SetLooping(true);
  player->Play();
  world.Step(1 + 45);
  EXPECT_EQ(events, (std::vector<std::string>{"prepared@1", "started@1", "end@16", "end@31", "end@46"}));
  EXPECT_TRUE(player->IsPlaying());
  EXPECT_LT(player->Time(), 0.25);
}

TEST_F(VideoPlayerTest, TheClockFollowsRealTimeNotTheTimeScale) {
  MakePlayer(Clip(1.0f));
  player->Play();
  world.Step();
  world.StepTimes(30, 0.0, 1.0 / 60.0);
  EXPECT_NEAR(player->Time(), 0.5, 1e-9);
}

TEST_F(VideoPlayerTest, StopRewindsAndDropsThePreparation) {
  MakePlayer(Clip(2.0f));
  player->Play();
  world.Step(11);
  ASSERT_TRUE(player->IsPlaying());
  EXPECT_GT(player->Time(), 0.0);
  player->Stop();
  EXPECT_FALSE(player->IsPlaying());
  EXPECT_FALSE(player->IsPrepared());
  EXPECT_DOUBLE_EQ(player->Time(), 0.0);
}

TEST_F(VideoPlayerTest, DeactivatingThePlayerStopsIt) {
  MakePlayer(Clip(2.0f));
  player->Play();
  world.Step(5);
  player->Owner()->SetActive(false);
  EXPECT_FALSE(player->IsPlaying());
  EXPECT_FALSE(player->IsPrepared());
  player->Owner()->SetActive(true);
  world.Step(200);
  EXPECT_FALSE(player->IsPlaying());  // no play request is left over
}

TEST_F(VideoPlayerTest, AStalledStreamNeverReachesItsLoopPoint) {
  MakePlayer(Clip(0.5f));
  player->SetStalled(true);
  player->Play();
  world.Step(120);
  EXPECT_TRUE(player->IsPlaying());
  EXPECT_DOUBLE_EQ(player->Time(), 0.0);
  EXPECT_EQ(events, (std::vector<std::string>{"prepared@1", "started@1"}));
  player->SetStalled(false);
  world.Step(30);
  EXPECT_EQ(events.back(), "end@150");
}

TEST_F(VideoPlayerTest, AClipOfUnknownLengthPlaysWithoutEnd) {
  MakePlayer(Clip(0.0f));
  player->Play();
  world.Step(300);
  EXPECT_TRUE(player->IsPlaying());
  EXPECT_EQ(events.size(), 2u);
}

TEST_F(VideoPlayerTest, SetTimeIsClampedToTheClipAndSettingAClipStops) {
  MakePlayer(Clip(3.0f));
  struct Case {
    double in, out;
  };
  for (const Case c : {Case{1.5, 1.5}, Case{-2, 0}, Case{9, 3}, Case{0, 0}}) {
    player->SetTime(c.in);
    EXPECT_DOUBLE_EQ(player->Time(), c.out) << c.in;
  }
  player->Play();
  world.Step(2);
  player->SetClip(Clip(1.0f));
  EXPECT_FALSE(player->IsPlaying());
  EXPECT_FALSE(player->IsPrepared());
  EXPECT_DOUBLE_EQ(player->ClipLength(), 1.0);
  player->SetClip(std::shared_ptr<VideoClip>());
  EXPECT_EQ(player->Clip(), nullptr);
  EXPECT_DOUBLE_EQ(player->ClipLength(), 0.0);
}

TEST_F(VideoPlayerTest, PlayingMakesItsTargetTexture) {
  auto target = std::make_shared<RenderTexture>();
  MakePlayer(Clip(1.0f));
  player->SetTargetTexture(Asset<RenderTexture>(target));
  EXPECT_FALSE(target->IsCreated());
  player->Play();
  world.Step();
  EXPECT_TRUE(target->IsCreated());
  target->DiscardContents();
  target->Release();
  EXPECT_FALSE(target->IsCreated());
  EXPECT_EQ(target->DiscardCount(), 1);
  EXPECT_EQ(target->ReleaseCount(), 1);
}

// ---------------------------------------------------------------- clip length from content

class VideoContentTest : public VideoPlayerTest {
 protected:
  VideoContentTest() {
    folder.Write("videos/intro.mp4", "not really a video");
    folder.Write("videos/intro.mp4.json", R"({ "length": 12.5 })");
    folder.Write("videos/bare.mp4", "no sidecar");
    folder.Write("videos/broken.mp4", "x");
    folder.Write("videos/broken.mp4.json", R"({ "length": "long" })");
    store = std::make_shared<AssetStore>(folder.Root());
    engine.SetService(store);
  }
  TempFolder folder;
  std::shared_ptr<AssetStore> store;
};

TEST_F(VideoContentTest, ThePlayerReadsTheLengthFromTheSidecarOfItsClip) {
  auto errors = BuildObjects(Json::parse(R"([ { "name": "Player", "components": [
      { "type": "VideoPlayer", "clip": "videos/intro.mp4", "isLooping": true } ] } ])"),
                             "test.json", store.get())
                    .errors;
  ASSERT_TRUE(errors.empty()) << errors.front();
  auto clip = store->Load<VideoClip>("videos/intro.mp4");
  ASSERT_TRUE(clip);
  EXPECT_FLOAT_EQ(clip.Value()->length, 0.0f);  // the generic loader knows no video format
  VideoPlayer* p = world.Make("Live")->AddComponent<VideoPlayer>();
  p->SetClip(clip.Value());
  EXPECT_DOUBLE_EQ(p->ClipLength(), 12.5);
  EXPECT_FLOAT_EQ(clip.Value()->length, 12.5f);  // shared by every user of the clip
}

TEST_F(VideoContentTest, SidecarErrorsNameTheFileAndField) {
  struct Case {
    const char* text;
    const char* expected;
  };
  const Case cases[] = {
      {R"({ "length": "long" })", "length: expected a number"},
      {R"({ "duration": 3 })", "length: missing"},
      {R"({ "length": -1 })", "length: must be"},
      {R"([1, 2])", "length: missing"},
      {R"({ "length": )", "videos/case.mp4.json"},
  };
  for (const auto& c : cases) {
    folder.Write("videos/case.mp4.json", c.text);
    auto r = ReadVideoClipSidecar(folder.Root() + "/videos/case.mp4", "videos/case.mp4");
    ASSERT_FALSE(r) << c.text;
    EXPECT_NE(r.ErrorMessage().find("videos/case.mp4.json"), std::string::npos) << r.ErrorMessage();
    EXPECT_NE(r.ErrorMessage().find(c.expected), std::string::npos) << r.ErrorMessage();
  }
  folder.Write("videos/case.mp4.json", R"({ "length": 4 })");
  auto ok = ReadVideoClipSidecar(folder.Root() + "/videos/case.mp4", "videos/case.mp4");
  ASSERT_TRUE(ok);
  EXPECT_FLOAT_EQ(ok.Value(), 4.0f);
}

TEST_F(VideoContentTest, ABrokenSidecarIsLoggedAndLeavesTheLengthUnknown) {
  auto clip = store->Load<VideoClip>("videos/broken.mp4");
  ASSERT_TRUE(clip);
  VideoPlayer* p = world.Make("Live")->AddComponent<VideoPlayer>();
  p->SetClip(clip.Value());
  EXPECT_DOUBLE_EQ(p->ClipLength(), 0.0);
  ASSERT_EQ(world.log->Texts(LogLevel::Error).size(), 1u);
  const std::string line = world.log->Texts(LogLevel::Error)[0];
  EXPECT_NE(line.find("Live"), std::string::npos) << line;
  EXPECT_NE(line.find("VideoPlayer.clip"), std::string::npos) << line;
  EXPECT_NE(line.find("videos/broken.mp4.json: length"), std::string::npos) << line;
}

TEST_F(VideoContentTest, AnInstalledLoaderFillsTheLengthAtLoadTime) {
  InstallVideoClipLoader(*store);
  auto intro = store->Load<VideoClip>("videos/intro.mp4");
  ASSERT_TRUE(intro);
  EXPECT_FLOAT_EQ(intro.Value()->length, 12.5f);
  EXPECT_EQ(intro.Value()->name, "intro");
  auto bare = store->Load<VideoClip>("videos/bare.mp4");
  ASSERT_TRUE(bare);
  EXPECT_FLOAT_EQ(bare.Value()->length, 0.0f);
  auto broken = store->Load<VideoClip>("videos/broken.mp4");
  EXPECT_FALSE(broken);
  EXPECT_FALSE(store->Load<VideoClip>("videos/missing.mp4"));
}

TEST_F(VideoContentTest, RenderTargetsAreDataAssets) {
  folder.Write("data/screen.json", R"({ "type": "RenderTexture", "width": 1080, "height": 1920 })");
  auto texture = store->Load<RenderTexture>("data/screen.json");
  ASSERT_TRUE(texture) << texture.ErrorMessage();
  EXPECT_EQ(texture.Value()->width, 1080);
  EXPECT_EQ(texture.Value()->height, 1920);
}

}  // namespace
}  // namespace zr::test
