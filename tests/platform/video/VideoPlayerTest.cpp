// The video player: its states and events, and clips decoded from files.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <thread>

#include "platform/audio/AudioSource.h"
#include "platform/audio/AudioSystem.h"
#include "platform/scene/SceneFile.h"
#include "platform/video/VideoPlayer.h"
#include "platform/video/VideoTypes.h"
#include "support/TestClip.h"
#include "support/TestWorld.h"

namespace zr::test {
namespace {

// Runs the player on clips that have just a name and a length, with no file behind them, so its
// states and events can be checked against the clock alone. A test calls MakePlayer first; the
// listeners then write to events, which the test compares with exact frame numbers.
class VideoPlayerTest : public WorldTest {
 protected:
  VideoPlayerTest() { RegisterVideoTypes(); }
  std::shared_ptr<VideoClip> Clip(float length) {
    auto clip = std::make_shared<VideoClip>();
    clip->name = "clip";
    clip->length = length;
    return clip;
  }
  // Subscribes before the test can call Prepare or Play, so the list holds the player's events
  // from the first one on. The player is also kept in the fixture's field, which a second call
  // would overwrite.
  VideoPlayer* MakePlayer(std::shared_ptr<VideoClip> clip) {
    player = world.Make("Player")->AddComponent<VideoPlayer>();
    player->SetClip(std::move(clip));
    player->PrepareCompleted.Subscribe({this, "prepared"}, [this](VideoPlayer*) { events.push_back(Stamp("prepared")); });
    player->Started.Subscribe({this, "started"}, [this](VideoPlayer*) { events.push_back(Stamp("started")); });
    player->ClipEnded.Subscribe({this, "end"}, [this](VideoPlayer*) { events.push_back(Stamp("end")); });
    return player;
  }
  // Adding the world's frame number lets one comparison check both the order and the timing:
  // "prepared@1" means during the first step.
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
  // Step 1 prepares and starts; the clock runs from step 2. 0.5 s at 60 steps a second is 30
  // steps, so the end comes on frame 31.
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
  // A loop of 0.25 s takes 15 steps, so after the starting step the loop points fall on frames 16,
  // 31 and 46. Looping must not prepare or start the clip again.
  world.Step(1 + 45);
  EXPECT_EQ(events, (std::vector<std::string>{"prepared@1", "started@1", "end@16", "end@31", "end@46"}));
  EXPECT_TRUE(player->IsPlaying());
  EXPECT_LT(player->Time(), 0.25);
}

TEST_F(VideoPlayerTest, TheClockFollowsRealTimeNotTheTimeScale) {
  MakePlayer(Clip(1.0f));
  player->Play();
  world.Step();
  // Passes no scaled time and 1/60 s of real time for each step; 30 of them have to move the clock
  // to 0.5.
  world.StepTimes(30, 0.0, 1.0 / 60.0);
  EXPECT_NEAR(player->Time(), 0.5, 1e-9);
}

TEST_F(VideoPlayerTest, StopRewindsAndDropsThePreparation) {
  MakePlayer(Clip(2.0f));
  player->Play();
  world.Step(11);
  ASSERT_TRUE(player->IsPlaying());
  EXPECT_GT(player->Time(), 0.0);
  // Stop gives up the preparation as well as the position, so the clip has to be prepared again
  // before it can play.
  player->Stop();
  EXPECT_FALSE(player->IsPlaying());
  EXPECT_FALSE(player->IsPrepared());
  EXPECT_DOUBLE_EQ(player->Time(), 0.0);
}

TEST_F(VideoPlayerTest, DeactivatingThePlayerStopsIt) {
  MakePlayer(Clip(2.0f));
  player->Play();
  world.Step(5);
  // Has the same effect as Stop: the player is neither playing nor prepared afterwards, and
  // activating it again does not bring the playback back.
  player->Owner()->SetActive(false);
  EXPECT_FALSE(player->IsPlaying());
  EXPECT_FALSE(player->IsPrepared());
  player->Owner()->SetActive(true);
  world.Step(200);
  EXPECT_FALSE(player->IsPlaying());  // no play request is left over
}

TEST_F(VideoPlayerTest, AStalledStreamNeverReachesItsLoopPoint) {
  MakePlayer(Clip(0.5f));
  // A stall holds only the clock: the clip is still prepared and started on frame 1 and counts as
  // playing. Once it is lifted after 120 steps, the full 30 steps of the clip remain, which puts
  // the end on frame 150.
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
  // Length 0 stands for unknown, not for a clip that is over at once, so the only events are
  // prepared and started.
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
  // The clip is 3 s long and has not been prepared: clamping works from the length it carries.
  for (const Case c : {Case{1.5, 1.5}, Case{-2, 0}, Case{9, 3}, Case{0, 0}}) {
    player->SetTime(c.in);
    EXPECT_DOUBLE_EQ(player->Time(), c.out) << c.in;
  }
  player->Play();
  world.Step(2);
  // Changing the clip while it plays ends the playback and drops the preparation of the old clip;
  // the new length is available at once.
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
  // The counts below must be exactly 1, so they also show that playing did not itself discard or
  // release the texture.
  target->DiscardContents();
  target->Release();
  EXPECT_FALSE(target->IsCreated());
  EXPECT_EQ(target->DiscardCount(), 1);
  EXPECT_EQ(target->ReleaseCount(), 1);
}

// ---------------------------------------------------------------- decoded clips

// Frame i of the test clips is FrameColour(i) all over, with a white square in the top-left corner on even
// frames, so a frame is told by its pixels alone.
std::array<uint8_t, 3> ClipPixel(int frame, int x, int y) {
  // Odd frames get a black square instead of their own colour, so ShownFrame can tell even from
  // odd with one brightness threshold.
  if (x < 8 && y < 8) return frame % 2 == 0 ? std::array<uint8_t, 3>{255, 255, 255} : std::array<uint8_t, 3>{0, 0, 0};
  return FrameColour(frame);
}

// Adds real video files to the player fixture. WriteClip encodes a clip into a temporary folder,
// PlayerFor loads it through the asset store and hands it to MakePlayer, and ShownFrame reads from
// the target's pixels which frame was decoded. The store is also set as the engine's service, so
// tests and engine share one set of assets.
class VideoContentTest : public VideoPlayerTest {
 protected:
  VideoContentTest() {
    store = std::make_shared<AssetStore>(folder.Root());
    engine.SetService(store);
  }
  // Writes a clip below the folder; 10 fps, 20 frames (2 s) unless told otherwise.
  std::string WriteClip(const std::string& path, TestClipOptions options = {}) {
    std::string error = WriteTestClip(folder.NewFile(path), options, ClipPixel);
    // An ASSERT can't be used in a function that returns a value, so a failed write is reported
    // here and the test runs on.
    EXPECT_EQ(error, "") << path;
    return path;
  }
  VideoPlayer* PlayerFor(const std::string& path) {
    auto clip = store->Load<VideoClip>(path);
    EXPECT_TRUE(clip) << clip.ErrorMessage();
    // A failed load leaves the player without a clip, so the test reports the error instead of
    // reading a value that isn't there.
    MakePlayer(clip ? clip.Value() : nullptr);
    return player;
  }
  // The frame number a target shows, from the colour at its centre (-1 when it is no frame colour).
  static int ShownFrame(const RenderTexture& t) {
    // Pixels hold red in the highest byte, then green and blue. There are 8 frame colours, so the
    // result is the frame number modulo 8: frame 11 reads as 3. Callers compare with frame % 8.
    uint32_t px = t.PixelAt(t.PixelWidth() / 2, t.PixelHeight() / 2);
    int r = static_cast<int>(px >> 24), g = static_cast<int>((px >> 16) & 0xff), b = static_cast<int>((px >> 8) & 0xff);
    for (int i = 0; i < 8; ++i) {
      auto c = FrameColour(i);
      // The tolerance of 24 for each channel leaves room for colours shifted by encoding and
      // scaling.
      if (std::abs(r - c[0]) < 24 && std::abs(g - c[1]) < 24 && std::abs(b - c[2]) < 24) {
        // the corner square tells even from odd
        bool even = (t.PixelAt(3, 3) >> 24) > 128;
        // A colour that matches while the square has the wrong parity means a mixed or wrong
        // picture, so it counts as no frame. The parity of i holds for the real frame too, because
        // 8 is even.
        return even == (i % 2 == 0) ? i : -1;
      }
    }
    return -1;
  }
  TempFolder folder;
  std::shared_ptr<AssetStore> store;
};

TEST_F(VideoContentTest, TheLengthFrameRateAndSizeComeFromTheFile) {
  PlayerFor(WriteClip("videos/clip.mp4"));
  EXPECT_DOUBLE_EQ(player->ClipLength(), 0.0);  // not known before the file is opened
  player->Prepare();
  // One step has to open the file and decode its first frame: 20 frames at 10 fps give the length
  // of 2 s, and the player's own target takes the video's 64 by 48.
  world.Step();
  ASSERT_TRUE(player->IsPrepared()) << player->Failure();
  EXPECT_NEAR(player->ClipLength(), 2.0, 1e-6);
  EXPECT_NEAR(player->FrameRate(), 10.0, 1e-6);
  EXPECT_EQ(player->Width(), 64);
  EXPECT_EQ(player->Height(), 48);
  EXPECT_FALSE(player->HasSound());
  // Prepared, the first frame is in the player's own target.
  ASSERT_NE(player->TargetTexture(), nullptr);
  EXPECT_EQ(player->TargetTexture()->PixelWidth(), 64);
  EXPECT_EQ(ShownFrame(*player->TargetTexture()), 0);
}

TEST_F(VideoContentTest, TheFrameShownIsTheFrameOfTheClock) {
  PlayerFor(WriteClip("videos/clip.mp4"));
  auto target = std::make_shared<RenderTexture>();
  target->width = 32;  // scaled into the target's own size
  target->height = 24;
  player->SetTargetTexture(Asset<RenderTexture>(target));
  player->Play();
  world.Step();  // prepared and started; the clock runs from the next frame
  ASSERT_TRUE(player->IsPlaying()) << player->Failure();
  EXPECT_EQ(target->PixelWidth(), 32);
  // At 60 steps a second, frame i (10 fps) is due from step 6 i on.
  struct Case {
    int steps;  // steps since the clock started
    int frame;
  };
  int done = 0;
  // The cases sit on both sides of a frame change: 17 steps are 0.283 s and still show frame 2,
  // while 18 steps are 0.3 s and show frame 3.
  for (const Case c : {Case{3, 0}, Case{6, 1}, Case{17, 2}, Case{18, 3}, Case{45, 7}, Case{66, 11}, Case{119, 19}}) {
    // Steps are counted from the start of the clock, so only the difference from the case before
    // is run.
    world.Step(c.steps - done);
    done = c.steps;
    EXPECT_EQ(ShownFrame(*target), c.frame % 8) << "after " << c.steps << " steps";
    // Tells apart frames that share a colour, such as 3 and 11, which the pixel check can't.
    EXPECT_NEAR(player->FrameTime(), c.frame / 10.0, 1e-6) << "after " << c.steps << " steps";
  }
}

TEST_F(VideoContentTest, TheLoopPointComesAtTheLengthAndLoopingStartsOverFromFrameZero) {
  PlayerFor(WriteClip("videos/clip.mp4"));
  player->SetLooping(true);
  player->Play();
  world.Step(1 + 120);  // 2 s of clock
  // 2 s are 120 steps after the starting one, so the loop point falls on frame 121, and that same
  // step already shows frame 0 again.
  EXPECT_EQ(events, (std::vector<std::string>{"prepared@1", "started@1", "end@121"}));
  ASSERT_TRUE(player->IsPlaying());
  EXPECT_EQ(ShownFrame(*player->TargetTexture()), 0);
  world.Step(13);  // 0.2166 s into the second loop
  EXPECT_EQ(ShownFrame(*player->TargetTexture()), 2);
  // Without looping the player stops at the end on the last frame.
  player->SetLooping(false);
  // The second loop began on frame 121 and is 13 steps in, so it ends on frame 241 after 107 of
  // these steps. The other 13 must leave the clock at 2.0 and the last picture in place.
  world.Step(120);
  EXPECT_FALSE(player->IsPlaying());
  EXPECT_NEAR(player->Time(), 2.0, 1e-9);
  EXPECT_EQ(ShownFrame(*player->TargetTexture()), 19 % 8);
  EXPECT_EQ(events.back(), "end@241");
}

TEST_F(VideoContentTest, SettingTheTimeShowsTheFrameOfThatTime) {
  PlayerFor(WriteClip("videos/clip.mp4"));
  player->Play();
  world.Step(2);
  // Frame 14 is reached by decoding on from key frame 10. The step after it adds 1/60 s, giving
  // 1.437, which is still frame 14.
  player->SetTime(1.42);  // between key frames (every 5th): decoded from the one before
  world.Step();
  EXPECT_EQ(ShownFrame(*player->TargetTexture()), 14 % 8);
  player->SetTime(0.31);  // backwards
  world.Step();
  EXPECT_EQ(ShownFrame(*player->TargetTexture()), 3);
  // A time set before the clip is open is where it starts.
  player->Stop();
  // Has to come after Stop, which rewinds to 0. Preparing does not move the clock, so the first
  // picture is frame 10.
  player->SetTime(1.05);
  player->Prepare();
  world.Step();
  ASSERT_TRUE(player->IsPrepared());
  EXPECT_EQ(ShownFrame(*player->TargetTexture()), 10 % 8);
}

TEST_F(VideoContentTest, BadFilesAreReportedWithFileAndObjectAndThePlayerFails) {
  WriteClip("videos/good.mp4");
  WriteClip("videos/streaming.mp4", TestClipOptions{.frames = 40, .fastStart = true});
  WriteClip("videos/plain.mp4", TestClipOptions{.frames = 40, .fastStart = false});
  // Keeps the first half of a copy. With fastStart the index lies at the front and survives, so
  // the file opens and is found truncated; without it the index is lost with the end and the file
  // isn't recognised as a video.
  auto cut = [&](const std::string& from, const std::string& to) {
    auto size = std::filesystem::file_size(folder / from);
    std::filesystem::copy_file(folder / from, folder.NewFile(to));
    std::filesystem::resize_file(folder / to, size / 2);
  };
  cut("videos/streaming.mp4", "videos/cut_streaming.mp4");
  cut("videos/plain.mp4", "videos/cut_plain.mp4");
  folder.Write("videos/text.mp4", "this is not a video at all, only words");
  folder.Write("videos/empty.mp4", "");
  // A sound file opens as media but has no pictures.
  std::string wav = "RIFF____WAVEfmt ";
  // The explicit lengths here and below are needed because the data contains zero bytes, at which
  // a string built from a plain literal would stop.
  wav += std::string("\x10\0\0\0\x01\0\x01\0\x44\xac\0\0\x88\x58\x01\0\x02\0\x10\0", 20);
  wav += std::string("data\x08\0\0\0", 8) + std::string(8, '\0');
  folder.Write("videos/sound.mp4", wav);
  struct Case {
    const char* path;
    const char* reason;
  };
  for (const Case c : {Case{"videos/cut_streaming.mp4", "is truncated"}, Case{"videos/cut_plain.mp4", "is not a video"},
                       Case{"videos/text.mp4", "is not a video"}, Case{"videos/empty.mp4", "is not a video"},
                       Case{"videos/sound.mp4", "is not a video"}}) {
    SCOPED_TRACE(c.path);
    // Cleared for each case, so that the count of one error below belongs to this file alone.
    world.log->Clear();
    VideoPlayer* p = world.Make("Screen")->AddComponent<VideoPlayer>();
    std::vector<std::string> errors;
    p->ErrorReceived.Subscribe({this, "error"}, [&](VideoPlayer*, const std::string& m) { errors.push_back(m); });
    auto clip = store->Load<VideoClip>(c.path);
    // Loading a broken file succeeds; the fault comes to light only when the player opens it.
    ASSERT_TRUE(clip) << clip.ErrorMessage();
    p->SetClip(clip.Value());
    p->Play();
    // Runs on long after the failure, so an error repeated on later frames would break the count
    // of one.
    world.Step(30);
    EXPECT_FALSE(p->IsPlaying());
    EXPECT_FALSE(p->IsPrepared());
    ASSERT_EQ(errors.size(), 1u);
    // The message starts with the object's name, then the field, the file and the reason. The
    // event, the log and Failure() must all carry the same text.
    EXPECT_NE(errors[0].find("Screen: VideoPlayer.clip: video \"" + std::string(c.path) + "\" " + c.reason), std::string::npos)
        << errors[0];
    ASSERT_EQ(world.log->Texts(LogLevel::Error).size(), 1u);
    EXPECT_EQ(world.log->Texts(LogLevel::Error)[0], errors[0]);
    EXPECT_EQ(p->Failure(), errors[0]);
  }
  // A missing file fails when the scene loads, as every missing asset does.
  auto missing = store->Load<VideoClip>("videos/missing.mp4");
  ASSERT_FALSE(missing);
  EXPECT_NE(missing.ErrorMessage().find("videos/missing.mp4"), std::string::npos);
  // The good clip still plays after all that.
  PlayerFor("videos/good.mp4")->Play();
  world.Step(2);
  EXPECT_TRUE(player->IsPlaying()) << player->Failure();
}

// A stream whose data stops coming (a pipe that the writer keeps open) stalls: the clock holds at the last
// frame that came instead of running on, and goes on when the data does.
TEST_F(VideoContentTest, AStreamWhoseDataStopsHoldsTheClockUntilItComesAgain) {
  // 60 frames at 10 fps are 6 s. This format can be decoded as it arrives, which a pipe needs
  // because it can't seek.
  const std::string ts = WriteClip("videos/stream.ts", TestClipOptions{.frames = 60});
  std::string bytes;
  {
    std::ifstream in(folder / ts, std::ios::binary);
    bytes.assign(std::istreambuf_iterator<char>(in), {});
  }
  ASSERT_GT(bytes.size(), 1000u);
  const std::string pipe = folder.NewFile("videos/live.ts");
  ASSERT_EQ(mkfifo(pipe.c_str(), 0600), 0);
  std::mutex m;
  std::condition_variable cv;
  bool more = false;
  // Opening a pipe for writing blocks until a reader opens it, so the writer needs its own thread.
  std::thread writer([&] {
    std::ofstream out(pipe, std::ios::binary);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size() / 2));
    // Pushes out what the stream still buffers, so the whole first half is in the pipe before the
    // wait.
    out.flush();
    std::unique_lock lock(m);
    // The file stays open while waiting, so the reader sees a pause and not the end of the stream.
    // The condition also covers a release that comes before the wait begins.
    cv.wait(lock, [&] { return more; });
    out.write(bytes.data() + bytes.size() / 2, static_cast<std::streamsize>(bytes.size() - bytes.size() / 2));
  });
  auto release = [&] {
    {
      std::lock_guard lock(m);
      more = true;
    }
    cv.notify_all();
  };
  // A failed ASSERT leaves the test early, and destroying a thread that is still joinable ends the
  // whole program. This guard lets the writer go on and then joins it on each way out. It is
  // declared after the thread and the lock, so it runs before they are destroyed; a second release
  // only sets the flag again.
  struct Join {
    std::function<void()> release;
    std::thread& t;
    ~Join() {
      release();
      if (t.joinable()) t.join();
    }
  } join{release, writer};
  PlayerFor("videos/live.ts");
  player->SetFrameWait(std::chrono::milliseconds(30));
  player->Play();
  world.Step();
  ASSERT_TRUE(player->IsPlaying()) << player->Failure();
  double last = -1;
  int held = 0;
  for (int i = 0; i < 40; ++i) {  // 10 s of clock for a 6 s clip of which about 3 s have come
    world.Step(1, 0.25);
    if (player->Time() == last) ++held;
    last = player->Time();
  }
  // About 3 s of data last some 12 steps of 0.25 s, leaving the clock still for most of the 40.
  // The limits here are loose because half the bytes are not exactly half the time.
  EXPECT_GT(held, 10) << "the clock stood still while nothing came";
  EXPECT_LT(player->Time(), 4.0);
  EXPECT_GT(player->FrameTime(), 1.0) << "the frames that came were shown";
  const double shown = player->FrameTime();
  release();
  // 2 s more of clock, of which the check asks for just over 1 s of new pictures.
  for (int i = 0; i < 8; ++i) world.Step(1, 0.25);
  EXPECT_GT(player->FrameTime(), shown + 1.0) << "the rest of the stream plays";
  EXPECT_EQ(player->Failure(), "");
}

TEST_F(VideoContentTest, SoundPlaysOnTheOutputGroupAndFollowsTheClock) {
  PlayerFor(WriteClip("videos/talk.mov", TestClipOptions{.sound = true}));
  player->SetOutputGroup("SE");
  player->Play();
  world.Step();
  ASSERT_TRUE(player->IsPlaying()) << player->Failure();
  ASSERT_TRUE(player->HasSound());
  ASSERT_NE(player->SoundSource(), nullptr);
  auto* audio = AudioSystem::For(engine).Recording();
  ASSERT_NE(audio, nullptr);
  ASSERT_EQ(audio->Voices().size(), 1u);
  EXPECT_EQ(audio->Voices()[0].group, "SE");
  EXPECT_EQ(audio->Voices()[0].clip, "talk");
  EXPECT_NEAR(player->SoundSource()->Clip()->length, 2.0, 0.01);
  world.Step(30);
  player->SetTime(1.5);  // moves the sound on the device too
  auto seeks = audio->EventsOf(RecordingAudioBackend::EventKind::Seek);
  // Exactly one seek, from SetTime: the 30 steps of normal playing before it must not have moved
  // the sound.
  ASSERT_EQ(seeks.size(), 1u);
  EXPECT_NEAR(seeks[0].position, 1.5, 1e-6);
  player->Stop();
  EXPECT_TRUE(audio->Voices().empty());
}

TEST_F(VideoContentTest, RenderTargetsAreDataAssets) {
  folder.Write("data/screen.json", R"({ "type": "RenderTexture", "width": 1080, "height": 1920 })");
  auto texture = store->Load<RenderTexture>("data/screen.json");
  ASSERT_TRUE(texture) << texture.ErrorMessage();
  EXPECT_EQ(texture.Value()->width, 1080);
  EXPECT_EQ(texture.Value()->height, 1920);
  // A raw image's texture or an image's sprite naming the file shows that same target.
  auto asTexture = store->Load<TextureAsset>("data/screen.json");
  ASSERT_TRUE(asTexture) << asTexture.ErrorMessage();
  // Compares addresses, not contents: both loads have to give the same object, or an image would
  // show a different target from the one the player draws into.
  EXPECT_EQ(asTexture.Value().get(), static_cast<TextureAsset*>(texture.Value().get()));
  auto asSprite = store->Load<Sprite>("data/screen.json");
  ASSERT_TRUE(asSprite) << asSprite.ErrorMessage();
  EXPECT_EQ(asSprite.Value()->renderTarget, texture.Value());
  // A data file of another type must be refused as a texture, with its path in the message.
  folder.Write("data/other.json", R"({ "type": "AudioMixer" })");
  auto wrong = store->Load<TextureAsset>("data/other.json");
  ASSERT_FALSE(wrong);
  EXPECT_NE(wrong.ErrorMessage().find("data/other.json"), std::string::npos) << wrong.ErrorMessage();
}

}  // namespace
}  // namespace zr::test
