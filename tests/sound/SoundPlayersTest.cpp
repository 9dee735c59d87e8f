// The per-clip sound player, background-music fades with the platform start volume, click sounds of controls
// and the global mute.
#include <gtest/gtest.h>

#include "platform/ui/Widgets.h"
#include "sound/FadeBGM.h"
#include "sound/SoundController.h"
#include "sound/SoundFixture.h"
#include "sound/SoundRegister.h"
#include "sound/SoundVolumeManager.h"

namespace zr::test {
namespace {

using Kind = RecordingAudioBackend::EventKind;

// Drives the sound players through real components on engine objects and checks what reaches the
// recording audio backend. A test makes an object, adds and sets up its components, and runs a
// frame where a component does its work on its first frame. Volumes heard are read from Recorded()
// after a Step, while a source's own Volume() tells what a component has set on it. The fades
// share FadeTest, which runs one test body over a table of times and frame lengths; the rest are
// single scenarios.
class SoundPlayersTest : public SoundTest {};

// ---------------------------------------------------------------- SoundController and SoundItem

TEST_F(SoundPlayersTest, EachClipGetsItsOwnSourceAndPlayingItAgainRestartsIt) {
  SoundController* player = engine.CreateObject("Player")->AddComponent<SoundController>();
  // Clip() builds a new asset on each call, so the two are held in variables: the repeated play
  // and the FindItem calls below then pass the very same asset.
  Asset<AudioClip> door = Clip("door", 2), bell = Clip("bell", 2);

  player->PlaySound(door, 0.5f);
  Step();
  EXPECT_EQ(player->ItemCount(), 1u);
  EXPECT_EQ(player->Owner()->GetComponents<AudioSource>().size(), 1u);
  EXPECT_NEAR(Recorded().VolumeOf("door"), 0.5f, 1e-6);

  player->PlaySound(door, 0.9f);
  Step();
  EXPECT_EQ(Recorded().Count(Kind::Play, "door"), 2u);
  ASSERT_EQ(Recorded().Count(Kind::Stop, "door"), 1u) << "the first play is stopped: a clip never overlaps itself";
  // Only a frame or so of the two-second clip has passed, so this stop cannot come from reaching
  // the end; the reason shows that the second PlaySound cut the first one off.
  EXPECT_EQ(Recorded().EventsOf(Kind::Stop, "door")[0].reason, AudioStopReason::Stopped);
  EXPECT_NEAR(Recorded().VolumeOf("door"), 0.9f, 1e-6);
  EXPECT_EQ(player->Owner()->GetComponents<AudioSource>().size(), 1u);

  player->PlaySound(bell, 1.0f);
  Step();
  EXPECT_TRUE(Recorded().IsPlaying("door"));
  EXPECT_TRUE(Recorded().IsPlaying("bell")) << "different clips sound together";
  EXPECT_EQ(player->ItemCount(), 2u);
  EXPECT_EQ(player->Owner()->GetComponents<AudioSource>().size(), 2u);
  EXPECT_NE(player->FindItem(door)->Source(), player->FindItem(bell)->Source());
}

TEST_F(SoundPlayersTest, WithoutAClipNothingPlaysAndNothingIsAdded) {
  SoundController* player = engine.CreateObject("Player")->AddComponent<SoundController>();
  player->PlaySound(Asset<AudioClip>(), 1.0f);
  Step();
  EXPECT_EQ(player->ItemCount(), 0u);
  EXPECT_EQ(player->Owner()->GetComponents<AudioSource>().size(), 0u);
  // The whole event list is checked, not just plays, so an empty asset may not cause even a stop.
  EXPECT_TRUE(Recorded().Events().empty());
}

TEST_F(SoundPlayersTest, NewSourcesTakeTheControllersOutputGroup) {
  SoundController* player = engine.CreateObject("Player")->AddComponent<SoundController>();
  player->SetOutputGroup("SE");
  // -6.0206 dB is a factor of 10^(-6.0206/20) = 0.5. The clip is played at volume 1, so hearing
  // 0.5 shows that the new source was routed to the SE group.
  ASSERT_TRUE(Mixer().SetFloat("SEVolume", -6.0206f));
  player->PlaySound(Clip("click"), 1.0f);
  Step();
  EXPECT_NEAR(Recorded().VolumeOf("click"), 0.5f, 1e-4);
}

TEST_F(SoundPlayersTest, ASoundItemWithoutSourceOrClipLogsAndStaysSilent) {
  SoundItem noSource(nullptr, Clip("x"));
  EXPECT_EQ(noSource.Source(), nullptr);
  AudioSource* source = engine.CreateObject("S")->AddComponent<AudioSource>();
  // The source is valid here, yet the item must not keep it: without a clip, Source() is null just
  // as it is without a source.
  SoundItem noClip(source, Asset<AudioClip>());
  EXPECT_EQ(noClip.Source(), nullptr);
  noSource.PlaySound(1.0f);
  noClip.PlaySound();
  noClip.StopPlay();
  EXPECT_FALSE(noClip.IsPlaying());
  // The comparison is exact, in number and order: one error per unusable item, with no further
  // errors from the play, stop and query calls above.
  EXPECT_EQ(log->Texts(LogLevel::Error), (std::vector<std::string>{"AudioSource is null", "AudioClip is null"}));
}

TEST_F(SoundPlayersTest, ASoundItemPlaysStopsAndReportsItsClip) {
  AudioSource* source = engine.CreateObject("S")->AddComponent<AudioSource>();
  SoundItem item(source, Clip("chime", 1));
  // The source was added without a clip, so the name shows that the item's constructor handed it
  // over.
  EXPECT_EQ(source->Clip()->name, "chime");
  item.PlaySound(0.3f);
  EXPECT_TRUE(item.IsPlaying());
  EXPECT_FLOAT_EQ(source->Volume(), 0.3f);
  item.StopPlay();
  EXPECT_FALSE(item.IsPlaying());
  item.PlaySound();
  EXPECT_FLOAT_EQ(source->Volume(), 0.3f) << "the volume is kept";
  // 70 frames of 1/60 s are about 1.17 s, past the one-second clip, so playback must have ended
  // without StopPlay.
  Step(70);
  EXPECT_FALSE(item.IsPlaying()) << "a one-second clip ends";
}

// ---------------------------------------------------------------- FadeBGM and the platform start volume

struct FadeCase {
  // Becomes the last part of the test name, so it must be unique and hold just letters, digits and
  // underscores.
  const char* what;
  float from, goal, fadeTime;
  // Frame length in seconds. Each case has fadeTime / dt as a whole number, so the fade's end
  // falls on a frame boundary.
  double dt;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in FadeCase's namespace;
// without it a failure would print the case as raw bytes.
void PrintTo(const FadeCase& c, std::ostream* os) {
  *os << c.what << ": " << c.from << " to " << c.goal << " over " << c.fadeTime << " s";
}

class FadeTest : public SoundTest, public ::testing::WithParamInterface<FadeCase> {};

TEST_P(FadeTest, ReachesTheGoalVolumeInTheGivenTime) {
  const FadeCase& c = GetParam();
  SceneObject* o = engine.CreateObject("Music");
  AudioSource* source = o->AddComponent<AudioSource>();
  source->SetVolume(c.from);
  FadeBGM* fade = o->AddComponent<FadeBGM>();
  fade->Configure(source, c.goal, c.fadeTime, false, false, nullptr);
  Step(1, c.dt);  // first frame: the goal is taken
  fade->FadeStart();
  // Rounded rather than cut off, since the quotient may land just below a whole number and a plain
  // cast would then lose a frame.
  int frames = static_cast<int>(std::lround(c.fadeTime / c.dt));
  Step(frames - 1, c.dt);
  EXPECT_TRUE(fade->IsFading()) << "not before the time";
  // For CoarseFrames this is 3 of 4 frames, a share of 0.75, so the volume is 0.1 + 0.5 * 0.75 =
  // 0.475.
  float share = static_cast<float>((frames - 1) * c.dt / c.fadeTime);
  EXPECT_NEAR(source->Volume(), c.from + (c.goal - c.from) * share, 1e-4) << "linear in frame time";
  Step(1, c.dt);
  EXPECT_NEAR(source->Volume(), c.goal, 1e-4) << "at the given time";
  // The flag is checked one frame after the nominal end, because added-up frame times need not
  // meet fadeTime exactly.
  Step(1, c.dt);
  EXPECT_FALSE(fade->IsFading());
  EXPECT_FLOAT_EQ(source->Volume(), c.goal) << "it ends at the goal, not past it";
  Step(5, c.dt);
  EXPECT_FLOAT_EQ(source->Volume(), c.goal);
}

// The cases take 120, 30, 4 and 150 frames, so rising and falling fades are both covered, at fine
// and coarse frame lengths.
INSTANTIATE_TEST_SUITE_P(Fades, FadeTest,
                         ::testing::Values(FadeCase{"Rising", 0.0f, 0.8f, 2.0f, 1.0 / 60.0},
                                           FadeCase{"Falling", 1.0f, 0.2f, 0.5f, 1.0 / 60.0},
                                           FadeCase{"CoarseFrames", 0.1f, 0.6f, 1.0f, 0.25},
                                           FadeCase{"FiveSeconds", 0.0f, 1.0f, 5.0f, 1.0 / 30.0}),
                         [](const auto& info) { return std::string(info.param.what); });

TEST_F(SoundPlayersTest, APlatformVolumeGivesTheStartAndAwakeFadesAtOnce) {
  SceneObject* o = engine.CreateObject("Music");
  AudioSource* source = o->AddComponent<AudioSource>();
  source->SetVolume(1.0f);
  auto* platform = o->AddComponent<AudioVolumeDependencyPlatform>();
  platform->SetVolumes(0.0f, 0.9f);
  FadeBGM* fade = o->AddComponent<FadeBGM>();
  fade->Configure(source, 0.6f, 1.0f, true, true, platform);
  Step();
  EXPECT_TRUE(fade->IsFading());
  // The goal of 0.6 is reached in 60 frames, so one frame adds 0.01. A fade from the source's own
  // volume of 1 would still be near 0.99 here.
  EXPECT_NEAR(source->Volume(), 0.6f / 60.0f, 1e-4) << "from the Android start volume 0, one frame in";
  // With the frame above this makes 61, one more than the fade needs, so the flag has had time to
  // clear.
  Step(60);
  EXPECT_FLOAT_EQ(source->Volume(), 0.6f);
  EXPECT_FALSE(fade->IsFading());
}

TEST_F(SoundPlayersTest, WithoutAPlatformVolumeTheFadeNeverStartsOnItsOwnButFadeStartFadesFromTheCurrentVolume) {
  SceneObject* o = engine.CreateObject("Music");
  AudioSource* source = o->AddComponent<AudioSource>();
  source->SetVolume(0.5f);
  FadeBGM* fade = o->AddComponent<FadeBGM>();
  // The same two flags as in the platform test, but a null platform: that alone must keep the fade
  // from starting.
  fade->Configure(source, 0.0f, 0.5f, true, true, nullptr);
  Step(60);
  EXPECT_FALSE(fade->IsFading());
  EXPECT_FALSE(fade->IsSetStartVolume()) << "cleared on the first frame";
  EXPECT_FLOAT_EQ(source->Volume(), 0.5f);

  fade->FadeStart();
  // 15 frames are 0.25 s, half of the fade, so 0.5 has fallen to 0.25. The 16 frames after it pass
  // the end by one.
  Step(15);
  EXPECT_NEAR(source->Volume(), 0.25f, 1e-4);
  Step(16);
  EXPECT_FLOAT_EQ(source->Volume(), 0.0f);
  EXPECT_FALSE(fade->IsFading());
}

TEST_F(SoundPlayersTest, AFadeWithNoTimeOrAGoalOutsideTheRangeEndsAtTheNearestValidVolume) {
  struct Case {
    float goal, fadeTime, expected;
  };
  // The first two cases have no usable duration and must land on the goal itself. The other two
  // aim outside 0..1 and must stop at the bound; their 0.25 s is 15 frames, within the 20 stepped
  // below.
  for (Case c : {Case{0.7f, 0.0f, 0.7f}, Case{0.7f, -1.0f, 0.7f}, Case{1.5f, 0.25f, 1.0f}, Case{-2.0f, 0.25f, 0.0f}}) {
    SCOPED_TRACE(std::to_string(c.goal) + " over " + std::to_string(c.fadeTime));
    SceneObject* o = engine.CreateObject("Music");
    AudioSource* source = o->AddComponent<AudioSource>();
    source->SetVolume(0.5f);
    FadeBGM* fade = o->AddComponent<FadeBGM>();
    fade->Configure(source, c.goal, c.fadeTime, false, false, nullptr);
    Step();
    fade->FadeStart();
    Step(20);
    EXPECT_FALSE(fade->IsFading());
    EXPECT_FLOAT_EQ(source->Volume(), c.expected);
  }
}

TEST_F(SoundPlayersTest, ThePlatformVolumeTakesTheSourceOnItsObjectAndAppliesTheAndroidValue) {
  SceneObject* o = engine.CreateObject("Music");
  AudioSource* source = o->AddComponent<AudioSource>();
  auto* platform = o->AddComponent<AudioVolumeDependencyPlatform>();
  platform->SetVolumes(0.35f, 0.9f);
  // SetVolumes only stores the values; the source keeps its default of 1 until the component's
  // first frame.
  EXPECT_FLOAT_EQ(source->Volume(), 1.0f);
  Step();
  EXPECT_EQ(platform->TargetSource(), source);
  EXPECT_FLOAT_EQ(source->Volume(), 0.35f);
  EXPECT_FLOAT_EQ(platform->IosVolume(), 0.9f);

  // With no AudioSource on the object, the first frame must pass and leave the target null.
  auto* alone = engine.CreateObject("NoSource")->AddComponent<AudioVolumeDependencyPlatform>();
  Step();
  EXPECT_EQ(alone->TargetSource(), nullptr);
}

// ---------------------------------------------------------------- SoundRegister

TEST_F(SoundPlayersTest, RegisteredControlsPlayTheClickSoundUpToTheFirstGap) {
  SceneObject* o = engine.CreateObject("Clicks");
  AudioSource* click = o->AddComponent<AudioSource>();
  click->SetClip(Clip("click", 0.1f));
  Button* a = engine.CreateObject("A")->AddComponent<Button>();
  Button* b = engine.CreateObject("B")->AddComponent<Button>();
  Slider* s1 = engine.CreateObject("S1")->AddComponent<Slider>();
  Slider* s2 = engine.CreateObject("S2")->AddComponent<Slider>();

  SceneObject* holder = engine.CreateObject("Register");
  // Kept inactive while the source and the controls are added, so that SoundRegister finds both
  // when the object is activated. No Step is needed afterwards: the source is checked and the
  // controls are used at once.
  holder->SetActive(false);
  holder->AddComponent<AudioSource>()->SetClip(Clip("click", 0.1f));
  auto* reg = holder->AddComponent<SoundRegister>();
  // The empty Ref in the middle ends the button list, so b stays unregistered. The sliders are a
  // list of their own and are not cut short by that gap.
  reg->SetControls({Ref<Button>(a), Ref<Button>(), Ref<Button>(b)}, {Ref<Slider>(s1), Ref<Slider>(s2)});
  holder->SetActive(true);
  ASSERT_NE(reg->Source(), nullptr) << "its own object's source";
  (void)click;

  a->Press();
  EXPECT_EQ(Recorded().Count(Kind::Play, "click"), 1u);
  b->Press();
  EXPECT_EQ(Recorded().Count(Kind::Play, "click"), 1u) << "after the gap nothing is registered";
  s1->SetValue(0.5f);
  s2->SetValue(0.7f);
  s2->SetValue(0.7f);  // no change, no sound
  // One press of a plus one change of each slider make three.
  EXPECT_EQ(Recorded().Count(Kind::Play, "click"), 3u);
}

// ---------------------------------------------------------------- global mute

TEST_F(SoundPlayersTest, SoundActiveMutesAndUnmutesEverySource) {
  SoundVolumeManager* mute = engine.CreateObject("Mute")->AddComponent<SoundVolumeManager>();
  AudioSource* music = MakeSource("music", "BGM", 0.6f);
  music->Play();
  Step();
  EXPECT_NEAR(Recorded().VolumeOf("music"), 0.6f, 1e-6);
  // The mute works on the listener volume, which scales the output: 0.6 * 0 is silent, and 0.6 * 1
  // brings the music back without its volume being set again.
  mute->SoundActive(false);
  Step();
  EXPECT_FLOAT_EQ(Audio().ListenerVolume(), 0.0f);
  EXPECT_FLOAT_EQ(Recorded().VolumeOf("music"), 0.0f);
  mute->SoundActive(true);
  Step();
  EXPECT_FLOAT_EQ(Audio().ListenerVolume(), 1.0f);
  EXPECT_NEAR(Recorded().VolumeOf("music"), 0.6f, 1e-6);
}

TEST_F(SoundPlayersTest, SoundActiveWithoutAPlayerControllerKeepsNoListenerAndStillMutes) {
  engine.CreateObject("Camera")->AddComponent<AudioListener>();
  SoundActive* mute = engine.CreateObject("Mute")->AddComponent<SoundActive>();
  Step();
  // A listener does exist on the camera object, but it is not picked up when there is no player
  // controller.
  EXPECT_EQ(mute->Listener(), nullptr);
  // Inside class SoundActive that name means the class itself and hides the inherited method, so
  // the call has to go through the base type.
  static_cast<SoundVolumeManager*>(mute)->SoundActive(false);
  EXPECT_FLOAT_EQ(Audio().ListenerVolume(), 0.0f);
}

}  // namespace
}  // namespace zr::test
