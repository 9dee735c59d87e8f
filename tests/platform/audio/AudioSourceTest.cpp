/*
 * Drives AudioSource through the AudioWorld fixture and reads the outcome from a recording
 * backend, which keeps the events in order and the voices now alive. Tests start sources, advance
 * time with Steps and then compare recorded volumes, stop reasons and positions with the source's
 * own state. A voice gets its volume when it starts; mixer, source volume and mute changes are
 * checked after a further step, while a listener change is checked at once. Clip lengths and
 * delays run on the frame time passed to Steps, whatever the engine's speed. The later tests cover
 * activation, reset, mixer replacement and several engines.
 */
#include "platform/audio/AudioSource.h"

#include <gtest/gtest.h>

#include <map>
#include <ostream>

#include "AudioTestSupport.h"

namespace zr::audio_test {
namespace {

using Kind = RecordingAudioBackend::EventKind;

// ---- Group volumes reach the sources routed to each group and its children

struct GroupVolumeCase {
  const char* name;
  // Parameters left out keep the default mixer's 0 dB, which is gain 1.
  std::map<std::string, float> parameters;  // dB set on the main mixer
  float master, bgm, se, voice, unrouted;   // expected effective volumes of sources at volume 1
};

void PrintTo(const GroupVolumeCase& c, std::ostream* os) { *os << c.name; }

// Adds the parameter to a fixture that is already a GoogleTest fixture, which is why it takes the
// interface and not TestWithParam.
class GroupVolumes : public AudioWorld, public ::testing::WithParamInterface<GroupVolumeCase> {};

TEST_P(GroupVolumes, ReachTheSourcesRoutedToTheGroupAndItsChildren) {
  const auto& c = GetParam();
  // Ten seconds is far longer than the one frame stepped below, so no voice can end before it is
  // checked.
  auto clip = [](const char* n) { return MakeClip(n, 10.0f); };
  AudioSource* sources[] = {AddSource("A", clip("OnMaster"), "Master"), AddSource("B", clip("OnBGM"), "BGM"),
                            AddSource("C", clip("OnSE"), "SE"), AddSource("D", clip("OnVoice"), "Voice"),
                            AddSource("E", clip("Unrouted"))};
  // The sources start before the parameters change, so the expected volumes have to reach voices
  // that are already running.
  for (auto* s : sources) s->Play();
  for (auto& [p, dB] : c.parameters) ASSERT_TRUE(audio.Mixer().SetFloat(p, dB)) << p;
  Steps(1);
  // Each source plays a clip with its own name, and that name is the key for finding its voice in
  // the recording.
  const std::pair<const char*, float> expected[] = {
      {"OnMaster", c.master}, {"OnBGM", c.bgm}, {"OnSE", c.se}, {"OnVoice", c.voice}, {"Unrouted", c.unrouted}};
  for (auto& [clipName, volume] : expected) {
    EXPECT_NEAR(Rec().VolumeOf(clipName), volume, 1e-4f) << clipName;
    EXPECT_TRUE(Rec().IsPlaying(clipName)) << clipName << " plays on, silent or not";
  }
}

// The source volumes are 1, so each number is the group's gain times Master's. MasterAndSe sets
// both to -20 dB: SE gets 0.1 * 0.1 = 0.01 while BGM and Voice get 0.1. In ClampedBothWays 12 dB
// is held at 0 dB (gain 1) and -200 dB at -80 dB (gain 0). The unrouted source stays at 1 in every
// case because Master is not applied to it.
INSTANTIATE_TEST_SUITE_P(
    Audio, GroupVolumes,
    ::testing::Values(
        GroupVolumeCase{"AllAtZero", {}, 1, 1, 1, 1, 1},
        GroupVolumeCase{"MasterHalf", {{"MasterVolume", -6.0206f}}, 0.5f, 0.5f, 0.5f, 0.5f, 1},
        GroupVolumeCase{"BgmTenth", {{"BGMVolume", -20}}, 1, 0.1f, 1, 1, 1},
        GroupVolumeCase{"MasterAndSe", {{"MasterVolume", -20}, {"SEVolume", -20}}, 0.1f, 0.1f, 0.01f, 0.1f, 1},
        GroupVolumeCase{"MasterSilent", {{"MasterVolume", -80}}, 0, 0, 0, 0, 1},
        GroupVolumeCase{"VoiceSilent", {{"VoiceVolume", -80}}, 1, 1, 1, 0, 1},
        GroupVolumeCase{"SeHundredth", {{"SEVolume", -40}}, 1, 1, 0.01f, 1, 1},
        GroupVolumeCase{"ClampedBothWays", {{"BGMVolume", 12}, {"SEVolume", -200}}, 1, 1, 0, 1, 1}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(AudioWorld, EffectiveVolumeMultipliesSourceVolumeGroupChainAndListener) {
  AudioSource* s = AddSource("Radio", MakeClip("Song", 10), "BGM", 0.5f);
  s->Play();
  EXPECT_NEAR(Rec().VolumeOf("Song"), 0.5f, 1e-6f) << "computed when the voice starts";
  // Source 0.5 * BGM 0.5 * Master 0.5 gives the 0.125 expected after the step.
  ASSERT_TRUE(audio.Mixer().SetFloat("MasterVolume", -6.0206f));
  ASSERT_TRUE(audio.Mixer().SetFloat("BGMVolume", -6.0206f));
  Steps(1);
  EXPECT_NEAR(Rec().VolumeOf("Song"), 0.125f, 1e-4f) << "applied at the end of the frame";
  AudioListener::SetVolume(0.5f);
  // Checked with no step in between: a listener change reaches running voices at once, giving
  // 0.125 * 0.5.
  EXPECT_NEAR(Rec().VolumeOf("Song"), 0.0625f, 1e-4f);
  // Raised to 1 while muted, so the value after unmuting is 1 * 0.25 (groups) * 0.5 (listener) =
  // 0.125.
  s->SetVolume(1.0f);
  s->SetMute(true);
  Steps(1);
  EXPECT_EQ(Rec().VolumeOf("Song"), 0.0f);
  EXPECT_TRUE(s->IsPlaying()) << "muted, not stopped";
  s->SetMute(false);
  Steps(1);
  EXPECT_NEAR(Rec().VolumeOf("Song"), 0.125f, 1e-4f);
  EXPECT_NEAR(s->EffectiveVolume(), 0.125f, 1e-4f);
}

TEST_F(AudioWorld, ListenerVolumeZeroMutesEverySourceAndOneRestoresThem) {
  AddSource("A", MakeClip("Music", 10), "BGM")->Play();
  AddSource("B", MakeClip("Hum", 10), "", 0.8f, true)->Play();
  // This source's own clip, Click, is not played. Its one-shot is the third of the three voices
  // counted below.
  AddSource("C", MakeClip("Click", 10), "SE")->PlayOneShot(Asset<AudioClip>(MakeClip("Ping", 10)), 0.5f);
  Steps(1);
  AudioListener::SetVolume(0.0f);
  EXPECT_EQ(AudioListener::Volume(), 0.0f);
  Steps(1);
  ASSERT_EQ(Rec().Voices().size(), 3u);
  for (auto& v : Rec().Voices()) EXPECT_EQ(v.volume, 0.0f) << v.clip;
  // A source that starts while the listener is silent starts silent.
  AddSource("D", MakeClip("Late", 10))->Play();
  // Reads the volume stored with the play event, so a voice that started loud and was corrected
  // later would be caught.
  EXPECT_EQ(Rec().EventsOf(Kind::Play, "Late").at(0).volume, 0.0f);
  AudioListener::SetVolume(1.0f);
  Steps(1);
  // Each voice returns to its own level, including 0.5 for the one-shot scale, so silencing must
  // not overwrite the source's settings.
  EXPECT_NEAR(Rec().VolumeOf("Music"), 1.0f, 1e-6f);
  EXPECT_NEAR(Rec().VolumeOf("Hum"), 0.8f, 1e-6f);
  EXPECT_NEAR(Rec().VolumeOf("Ping"), 0.5f, 1e-6f);
  EXPECT_NEAR(Rec().VolumeOf("Late"), 1.0f, 1e-6f);
  AudioListener::SetVolume(7.0f);
  EXPECT_EQ(AudioListener::Volume(), 1.0f) << "capped";
  AudioListener::SetVolume(std::numeric_limits<float>::quiet_NaN());
  EXPECT_EQ(AudioListener::Volume(), 1.0f) << "not a number is ignored";
}

TEST_F(AudioWorld, SourceVolumeIsCappedToZeroToOne) {
  AudioSource* s = AddSource("A", MakeClip("X", 1));
  const std::pair<float, float> cases[] = {{0.25f, 0.25f}, {2.5f, 1.0f}, {-1.0f, 0.0f}, {1.0f, 1.0f}};
  for (auto [in, out] : cases) {
    s->SetVolume(in);
    EXPECT_EQ(s->Volume(), out) << in;
  }
  // A value other than the limits, so that an ignored NaN can be told from one turned into 0 or 1.
  s->SetVolume(0.3f);
  s->SetVolume(std::numeric_limits<float>::quiet_NaN());
  EXPECT_EQ(s->Volume(), 0.3f) << "not a number is ignored";
  // A one-shot scale above 1 cannot push the effective volume past 1.
  s->SetVolume(0.8f);
  // 0.8 * 3 = 2.4 before the cap. The one-shot scale itself may exceed 1; the product is what gets
  // limited.
  s->PlayOneShot(Asset<AudioClip>(MakeClip("Loud", 1)), 3.0f);
  EXPECT_EQ(Rec().VolumeOf("Loud"), 1.0f);
}

// ---- Play, stop, one-shots

TEST_F(AudioWorld, PlayStopAndOneShotsAreRecordedInOrder) {
  AudioSource* s = AddSource("Door", MakeClip("Creak", 5), "SE", 0.5f);
  Asset<AudioClip> knock(MakeClip("Knock", 5));
  s->Play();
  // The second argument scales the source's 0.5, so the two knocks are recorded at 0.5 and 0.25.
  // That difference identifies them in the event list below.
  s->PlayOneShot(knock, 1.0f);
  s->PlayOneShot(knock, 0.5f);
  EXPECT_TRUE(s->IsPlaying());
  EXPECT_EQ(s->OneShotCount(), 2u);
  ASSERT_EQ(Rec().Voices().size(), 3u) << "one-shots overlap";
  Steps(2);
  s->Play();  // restarts the clip; the one-shots go on
  EXPECT_EQ(s->OneShotCount(), 2u);
  // Two frames have passed, so 0 here shows that Play went back to the start of the clip.
  EXPECT_EQ(s->Time(), 0.0f);
  s->Stop();
  EXPECT_FALSE(s->IsPlaying());
  EXPECT_EQ(s->OneShotCount(), 0u);
  EXPECT_TRUE(Rec().Voices().empty());

  struct Expected {
    Kind kind;
    const char* clip;
    bool oneShot;
    float volume;
    // Compared for Stop events alone; in the Play rows it just fills the field.
    AudioStopReason reason;
  };
  // The final Stop runs from newest to oldest. The restarted Creak is the newest voice, then the
  // knock at 0.25, then the one at 0.5.
  const Expected expected[] = {
      {Kind::Play, "Creak", false, 0.5f, AudioStopReason::Stopped},
      {Kind::Play, "Knock", true, 0.5f, AudioStopReason::Stopped},
      {Kind::Play, "Knock", true, 0.25f, AudioStopReason::Stopped},
      {Kind::Stop, "Creak", false, 0.5f, AudioStopReason::Stopped},  // restarted by Play
      {Kind::Play, "Creak", false, 0.5f, AudioStopReason::Stopped},
      {Kind::Stop, "Creak", false, 0.5f, AudioStopReason::Stopped},  // Stop() ends everything, newest first
      {Kind::Stop, "Knock", true, 0.25f, AudioStopReason::Stopped},
      {Kind::Stop, "Knock", true, 0.5f, AudioStopReason::Stopped},
  };
  const auto& events = Rec().Events();
  // Stops the test on a mismatch, since the loop uses the same index for both arrays.
  ASSERT_EQ(events.size(), std::size(expected)) << Rec().Describe();
  std::vector<uint64_t> voices;
  for (size_t i = 0; i < events.size(); ++i) {
    SCOPED_TRACE("event " + std::to_string(i) + "\n" + Rec().Describe());
    EXPECT_EQ(events[i].kind, expected[i].kind);
    EXPECT_EQ(events[i].clip, expected[i].clip);
    EXPECT_EQ(events[i].oneShot, expected[i].oneShot);
    EXPECT_NEAR(events[i].volume, expected[i].volume, 1e-6f);
    EXPECT_EQ(events[i].sourcePath, "Door");
    if (events[i].kind == Kind::Stop) {
      EXPECT_EQ(events[i].reason, expected[i].reason);
    }
  }
  // Voice ids tie each stop to its play: events 0 and 3 are the first Creak, 4 and 5 the restarted
  // one, and 1 and 7 the first knock. Names could not show this, as both knocks share a clip.
  EXPECT_NE(events[0].voice, events[4].voice) << "a restart is a new voice";
  EXPECT_EQ(events[3].voice, events[0].voice);
  EXPECT_EQ(events[5].voice, events[4].voice);
  EXPECT_EQ(events[7].voice, events[1].voice);
}

// Calls every playback method with nothing to play. None may leave an event, not even a stop or
// pause without a voice.
TEST_F(AudioWorld, PlayWithoutClipAndStopWhenSilentDoNothing) {
  AudioSource* s = AddSource("Empty", nullptr);
  s->Play();
  s->PlayOneShot(Asset<AudioClip>(), 1.0f);
  s->Stop();
  s->Pause();
  s->UnPause();
  Steps(2);
  EXPECT_FALSE(s->IsPlaying());
  EXPECT_TRUE(Rec().Events().empty()) << Rec().Describe();
}

TEST_F(AudioWorld, ChangingTheClipStopsTheOldOne) {
  AudioSource* s = AddSource("A", MakeClip("First", 5));
  s->Play();
  s->SetClip(Asset<AudioClip>(MakeClip("Second", 5)));
  EXPECT_FALSE(s->IsPlaying());
  EXPECT_FALSE(Rec().IsPlaying("First"));
  // The new clip waits for an explicit Play; SetClip does not carry the playing state over.
  s->Play();
  EXPECT_TRUE(Rec().IsPlaying("Second"));
  Asset<AudioClip> same = s->Clip();
  // Assigning the current clip must be recognised as no change, otherwise it would stop the sound
  // like any other SetClip.
  s->SetClip(same);
  EXPECT_TRUE(s->IsPlaying()) << "setting the same clip again changes nothing";
}

// ---- Length and looping (real time)

struct LengthCase {
  const char* name;
  float length;
  double dt;
  double speed;
  // The smallest number of steps whose total reaches the length: 0.55 s in steps of 0.25 gives
  // 0.25, 0.5, 0.75, so frame 3.
  int endFrame;  // frame (counted from 1 after Play) in which the clip is stopped
};

void PrintTo(const LengthCase& c, std::ostream* os) { *os << c.name; }

class ClipLength : public AudioWorld, public ::testing::WithParamInterface<LengthCase> {};

TEST_P(ClipLength, NonLoopingClipStopsInTheFrameItsLengthIsReached) {
  const auto& c = GetParam();
  // Changes the engine's time scale, which the clip's progress must not follow.
  engine.MutableTime().speed = c.speed;
  AudioSource* s = AddSource("A", MakeClip("Tone", c.length));
  s->Play();
  // Checks every frame before the last one. With endFrame 1 the body does not run, and the clip
  // has to end in the first step.
  for (int frame = 1; frame < c.endFrame; ++frame) {
    Steps(1, c.dt);
    ASSERT_TRUE(s->IsPlaying()) << "stopped early, in frame " << frame;
    ASSERT_TRUE(Rec().IsPlaying("Tone"));
  }
  Steps(1, c.dt);
  EXPECT_FALSE(s->IsPlaying()) << "still playing in frame " << c.endFrame;
  auto stops = Rec().EventsOf(Kind::Stop, "Tone");
  ASSERT_EQ(stops.size(), 1u) << Rec().Describe();
  EXPECT_EQ(stops[0].reason, AudioStopReason::Ended);
  // Extra frames after the end show that the stop is reported once and that the clip does not
  // start again.
  Steps(3, c.dt);
  EXPECT_EQ(Rec().Count(Kind::Stop), 1u);
  EXPECT_EQ(Rec().Count(Kind::Play), 1u) << "nothing replays by itself";
}

// TenthSteps is sensitive to rounding: 0.3f as a double is about 0.300000012, slightly more than
// three steps of 0.1, so a strict comparison in double would run into frame 4. A length of 0 ends
// in the first frame. The two TimeScale rows need 0.5 / 0.25 = 2 and 1 / 0.25 = 4 frames, just as
// they would at speed 1.
INSTANTIATE_TEST_SUITE_P(Audio, ClipLength,
                         ::testing::Values(LengthCase{"QuarterSteps", 1.0f, 0.25, 1, 4},
                                           LengthCase{"SixtiethSteps", 1.0f, 1.0 / 60, 1, 60},
                                           LengthCase{"TenthSteps", 0.3f, 0.1, 1, 3},
                                           LengthCase{"ShorterThanAFrame", 0.1f, 0.25, 1, 1},
                                           LengthCase{"BetweenFrames", 0.55f, 0.25, 1, 3},
                                           LengthCase{"UnknownLength", 0.0f, 0.25, 1, 1},
                                           LengthCase{"TimeScaleZeroDoesNotHold", 0.5f, 0.25, 0, 2},
                                           LengthCase{"TimeScaleDoubleDoesNotHurry", 1.0f, 0.25, 2, 4}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(AudioWorld, LoopingClipKeepsPlayingAndItsTimeWraps) {
  AudioSource* s = AddSource("A", MakeClip("Loop", 1.0f), "BGM", 1.0f, true);
  s->Play();
  Steps(10, 0.25);  // 2.5 s of a 1 s clip
  EXPECT_TRUE(s->IsPlaying());
  EXPECT_TRUE(Rec().IsPlaying("Loop"));
  // 2.5 s modulo the 1 s length leaves 0.5 s.
  EXPECT_NEAR(s->Time(), 0.5f, 1e-5f);
  // Wrapping is not a stop and a new play. The voice carries the loop flag and stays the same one
  // throughout.
  EXPECT_EQ(Rec().Count(Kind::Stop), 0u);
  EXPECT_EQ(Rec().Count(Kind::Play), 1u) << "one voice, looping in the backend";
  EXPECT_TRUE(Rec().EventsOf(Kind::Play, "Loop").at(0).loop);
}

TEST_F(AudioWorld, ClipStartedDuringAFrameStartsCountingInTheNextFrame) {
  // Calls Play from inside a frame, which a test body that acts between steps cannot do.
  struct Starter : Component {
    AudioSource* source = nullptr;
    void OnStart() override { source->Play(); }
  };
  AudioSource* s = AddSource("A", MakeClip("Tone", 0.5f));
  // OnStart uses this pointer unchecked, so it has to be set before Steps runs the component.
  s->Owner()->AddComponent<Starter>()->source = s;
  Steps(1, 0.25);  // plays during this frame
  ASSERT_TRUE(s->IsPlaying());
  // The 0.25 s of the frame in which Play was called is not credited. The clip then reaches 0.25
  // in the second frame and its full 0.5 in the third.
  EXPECT_EQ(s->Time(), 0.0f);
  Steps(1, 0.25);
  EXPECT_NEAR(s->Time(), 0.25f, 1e-6f);
  EXPECT_TRUE(s->IsPlaying());
  Steps(1, 0.25);
  EXPECT_FALSE(s->IsPlaying());
}

TEST_F(AudioWorld, PlayDelayedStartsAfterTheDelayInRealTime) {
  engine.MutableTime().speed = 0;  // a paused game does not hold delayed sounds
  AudioSource* s = AddSource("A", MakeClip("Later", 1.0f));
  s->PlayDelayed(0.6f);
  EXPECT_TRUE(s->IsPlaying()) << "playing (waiting) from the call on";
  Steps(2, 0.25);
  EXPECT_EQ(Rec().Count(Kind::Play), 0u) << "0.5 s of 0.6 s";
  // Reaches 0.75 s. The delay ended at 0.6 s, so the voice starts in this frame already 0.15 s
  // into the clip.
  Steps(1, 0.25);
  ASSERT_EQ(Rec().Count(Kind::Play, "Later"), 1u);
  EXPECT_NEAR(s->Time(), 0.15f, 1e-5f) << "the rest of the frame counts";
  Steps(3, 0.25);  // 0.9 s played
  EXPECT_TRUE(s->IsPlaying());
  // 0.9 + 0.25 = 1.15 s, which is past the 1 s clip.
  Steps(1, 0.25);
  EXPECT_FALSE(s->IsPlaying());
  // Stopping while it waits means it never starts.
  s->PlayDelayed(0.5f);
  s->Stop();
  // One second is twice the delay, so a start that had not been cancelled would have been recorded
  // by now.
  Steps(4, 0.25);
  EXPECT_EQ(Rec().Count(Kind::Play, "Later"), 1u);
}

TEST_F(AudioWorld, PauseHoldsTimeAndUnPauseResumes) {
  AudioSource* s = AddSource("A", MakeClip("Song", 1.0f));
  Asset<AudioClip> ping(MakeClip("Ping", 1.0f));
  s->Play();
  s->PlayOneShot(ping, 1.0f);
  Steps(2, 0.25);
  s->Pause();
  // A paused source counts as not playing, though its voices still exist. IsPaused tells this
  // state from a stopped one.
  EXPECT_FALSE(s->IsPlaying());
  EXPECT_TRUE(s->IsPaused());
  // Two seconds, longer than either clip. If pausing did not hold time, both would have ended.
  Steps(8, 0.25);
  EXPECT_NEAR(s->Time(), 0.5f, 1e-6f);
  // The clip and the one-shot are separate voices, so one Pause call gives two events, and one
  // UnPause gives two resumes.
  EXPECT_EQ(Rec().Count(Kind::Pause), 2u);
  for (auto& v : Rec().Voices()) EXPECT_TRUE(v.paused) << v.clip;
  s->UnPause();
  EXPECT_TRUE(s->IsPlaying());
  EXPECT_EQ(Rec().Count(Kind::Resume), 2u);
  Steps(1, 0.25);
  EXPECT_TRUE(s->IsPlaying());
  // 0.5 s before the pause plus two steps of 0.25 s reaches the full second, for the clip and the
  // one-shot alike.
  Steps(1, 0.25);
  EXPECT_FALSE(s->IsPlaying());
  EXPECT_EQ(s->OneShotCount(), 0u);
}

TEST_F(AudioWorld, SetTimeMovesThePositionWithinTheClip) {
  AudioSource* s = AddSource("A", MakeClip("Song", 2.0f));
  s->Play();
  s->SetTime(1.5f);
  EXPECT_EQ(s->Time(), 1.5f);
  s->SetTime(9.0f);
  EXPECT_EQ(s->Time(), 2.0f) << "clamped to the clip";
  s->SetTime(-1.0f);
  EXPECT_EQ(s->Time(), 0.0f);
  // 1.75 + 0.25 = 2.0, so a single step is enough to end the clip.
  s->SetTime(1.75f);
  Steps(1, 0.25);
  EXPECT_FALSE(s->IsPlaying()) << "reached the end from the new position";
}

TEST_F(AudioWorld, SettingTheTimeOfAPlayingSourceSeeksOnTheBackendAndANewBackendGoesOnFromThere) {
  AudioSource* s = AddSource("A", MakeClip("Song", 4.0f));
  s->SetTime(1.0f);  // not playing: nothing to move
  s->Play();
  s->SetTime(1.5f);
  s->SetTime(9.0f);
  auto seeks = Rec().EventsOf(RecordingAudioBackend::EventKind::Seek);
  // Exactly two: the SetTime before Play had no voice to move and must not appear here.
  ASSERT_EQ(seeks.size(), 2u) << Rec().Describe();
  EXPECT_DOUBLE_EQ(seeks[0].position, 1.5);
  EXPECT_DOUBLE_EQ(seeks[1].position, 4.0) << "clamped to the clip";
  // 1.0 s plus four steps of 0.25 s puts the source at 2.0 s when the backend is replaced.
  s->SetTime(1.0f);
  Steps(4, 0.25);
  audio.SetBackend(nullptr);
  // Rec() now reads a fresh recording. It holds one seek, which places the source that was already
  // playing on the new backend.
  seeks = Rec().EventsOf(RecordingAudioBackend::EventKind::Seek);
  ASSERT_EQ(seeks.size(), 1u) << Rec().Describe();
  EXPECT_NEAR(seeks[0].position, 2.0, 1e-6) << "the new backend plays on from the source's position";
}

// ---- Activity

TEST_F(AudioWorld, SourceOnInactiveObjectOrDisabledDoesNotPlay) {
  AudioSource* onInactive = AddSource("Hidden", MakeClip("A", 1));
  // The clip is set before each source is switched off, so a refusal below comes from inactivity
  // and not from an empty clip.
  onInactive->Owner()->SetActive(false);
  SceneObject* parent = engine.CreateObject("Parent");
  SceneObject* child = engine.CreateObject("Child", parent);
  auto* underInactive = child->AddComponent<AudioSource>();
  underInactive->SetClip(Asset<AudioClip>(MakeClip("B", 1)));
  // Child stays active itself; the inactive parent alone must be enough to block playback.
  parent->SetActive(false);
  AudioSource* disabled = AddSource("Off", MakeClip("C", 1));
  disabled->SetEnabled(false);

  // Tries all three ways to start a sound on each source, so no entry point gets past the activity
  // check.
  for (AudioSource* s : {onInactive, underInactive, disabled}) {
    s->Play();
    s->PlayDelayed(0.1f);
    s->PlayOneShot(s->Clip(), 1.0f);
    EXPECT_FALSE(s->IsPlaying());
    EXPECT_EQ(s->OneShotCount(), 0u);
  }
  Steps(3);
  EXPECT_TRUE(Rec().Events().empty()) << Rec().Describe();
  // The warning gives the object's path and the method that was called. A different method is
  // checked for each object, so together the three lines cover them all.
  EXPECT_TRUE(log->Contains(LogLevel::Warning,
                            "AudioSource on \"Hidden\": Play ignored: the object is inactive or the source is disabled"));
  EXPECT_TRUE(log->Contains(LogLevel::Warning, "AudioSource on \"Parent/Child\": PlayOneShot ignored: the object is "
                                               "inactive or the source is disabled"));
  EXPECT_TRUE(log->Contains(LogLevel::Warning,
                            "AudioSource on \"Off\": PlayDelayed ignored: the object is inactive or the source is "
                            "disabled"));
}

TEST_F(AudioWorld, DeactivatingDisablingOrDestroyingStopsEverythingAndReactivatingDoesNotResume) {
  SceneObject* room = engine.CreateObject("Room");
  SceneObject* radioObject = engine.CreateObject("Radio", room);
  auto* radio = radioObject->AddComponent<AudioSource>();
  radio->SetClip(Asset<AudioClip>(MakeClip("Song", 10)));
  radio->SetLoop(true);
  AudioSource* bell = AddSource("Bell", MakeClip("Ring", 10));
  AudioSource* horn = AddSource("Horn", MakeClip("Honk", 10));

  radio->Play();
  radio->PlayOneShot(Asset<AudioClip>(MakeClip("Static", 10)), 1.0f);
  bell->Play();
  horn->Play();
  // The radio's own object is not touched; the change must travel down from Room to its source.
  room->SetActive(false);  // an ancestor
  bell->SetEnabled(false);
  engine.Destroy(horn->Owner());
  // The checks follow a full frame, so they hold whether a stop happens within the call or during
  // the frame.
  Steps(1);
  EXPECT_TRUE(Rec().Voices().empty()) << Rec().Describe();
  for (const char* clip : {"Song", "Static", "Ring", "Honk"}) {
    auto stops = Rec().EventsOf(Kind::Stop, clip);
    // Exactly one stop per clip: the frame that follows must not report it a second time.
    ASSERT_EQ(stops.size(), 1u) << clip << "\n" << Rec().Describe();
    // Deactivating, disabling and destroying all share one stop reason.
    EXPECT_EQ(stops[0].reason, AudioStopReason::Disabled) << clip;
  }
  room->SetActive(true);
  bell->SetEnabled(true);
  Steps(2);
  EXPECT_FALSE(radio->IsPlaying());
  EXPECT_FALSE(bell->IsPlaying());
  // The four plays from above. Reactivation must add none, not even for the looping radio.
  EXPECT_EQ(Rec().Count(Kind::Play), 4u);
  radio->Play();
  EXPECT_TRUE(radio->IsPlaying()) << "plays again when asked";
}

TEST_F(AudioWorld, PlayOnCreatePlaysOnceWhenTheSourceFirstBecomesActive) {
  SceneObject* shown = engine.CreateObject("Shown");
  SceneObject* hidden = engine.CreateObject("Hidden");
  hidden->SetActive(false);
  for (SceneObject* o : {shown, hidden}) {
    // The source is set up before it is attached, because attaching to an active object plays it
    // at once. A flag set afterwards would miss that moment.
    auto s = std::make_shared<AudioSource>();
    s->SetClip(Asset<AudioClip>(MakeClip(o->Name() + "Clip", 10)));
    s->SetPlayOnCreate(true);
    o->AttachComponent(s);
  }
  // No frame has been stepped, so the play happens within AttachComponent.
  EXPECT_TRUE(Rec().IsPlaying("ShownClip"));
  EXPECT_FALSE(Rec().IsPlaying("HiddenClip")) << "waits for its object's first activation";
  hidden->SetActive(true);
  EXPECT_TRUE(Rec().IsPlaying("HiddenClip"));
  // The first activation has used up the flag: going off stops the clip, and coming back on leaves
  // it silent.
  hidden->SetActive(false);
  hidden->SetActive(true);
  Steps(1);
  EXPECT_EQ(Rec().Count(Kind::Play, "HiddenClip"), 1u) << "once, not at every activation";
  // Without the flag nothing plays by itself.
  AudioSource* quiet = AddSource("Quiet", MakeClip("QuietClip", 10));
  Steps(1);
  EXPECT_FALSE(quiet->IsPlaying());
}

// ---- Reset, routing lookups

TEST_F(AudioWorld, ResetStopsAllSourcesAndKeepsMixerValuesAndListener) {
  AudioSource* bgm = AddSource("Music", MakeClip("Song", 10), "BGM", 1.0f, true);
  AudioSource* se = AddSource("Effects", MakeClip("Ding", 10), "SE");
  bgm->Play();
  se->Play();
  se->PlayOneShot(Asset<AudioClip>(MakeClip("Dong", 10)), 1.0f);
  ASSERT_TRUE(audio.Mixer().SetFloat("BGMVolume", -20));
  AudioListener::SetVolume(0.5f);
  audio.Reset();
  EXPECT_FALSE(bgm->IsPlaying());
  EXPECT_FALSE(se->IsPlaying());
  // Checked without a step: Reset ends the voices within the call.
  EXPECT_TRUE(Rec().Voices().empty());
  // Song, Ding and the one-shot Dong. The one-shot is counted like any other voice.
  EXPECT_EQ(Rec().Count(Kind::Stop), 3u);
  for (auto& e : Rec().EventsOf(Kind::Stop)) EXPECT_EQ(e.reason, AudioStopReason::Reset) << e.clip;
  float bgmDb = 0;
  ASSERT_TRUE(audio.Mixer().GetFloat("BGMVolume", &bgmDb));
  EXPECT_EQ(bgmDb, -20.0f);
  EXPECT_EQ(AudioListener::Volume(), 0.5f);
  bgm->Play();
  // 1 * 0.1 (BGM at -20 dB) * 0.5 (listener) = 0.05, already in effect when the new voice starts.
  EXPECT_NEAR(Rec().VolumeOf("Song"), 0.05f, 1e-5f) << "plays again with the kept values";
}

TEST_F(AudioWorld, SourceWithItsOwnMixerUsesItAndUnknownGroupsPlayUnrouted) {
  auto own = std::make_shared<AudioMixer>();
  own->AddGroup("Music", "", "MusicVolume", -20.0f);
  AudioSource* a = AddSource("A", MakeClip("Own", 10), "Music");
  a->SetMixer(Asset<AudioMixer>(own));
  // A group name the main mixer does not have. The source skips the whole group chain, so even
  // Master's -6 dB leaves it at 1.
  AudioSource* b = AddSource("B", MakeClip("Typo", 10), "BMG");
  ASSERT_TRUE(audio.Mixer().SetFloat("MasterVolume", -6.0206f));
  a->Play();
  b->Play();
  // Two frames, so that the count of one below shows the warning is not repeated each frame.
  Steps(2);
  EXPECT_NEAR(Rec().VolumeOf("Own"), 0.1f, 1e-5f) << "the main mixer's Master does not apply";
  EXPECT_NEAR(Rec().VolumeOf("Typo"), 1.0f, 1e-6f);
  EXPECT_EQ(log->Count("AudioSource on \"B\": outputGroup: \"BMG\" is not a group of mixer \"Default\"; it plays "
                       "unrouted"),
            1u);
  // Replacing the main mixer applies to the sources that use it.
  auto main = std::make_shared<AudioMixer>();
  // The new mixer does have a group named BMG, so the name that failed before now resolves and the
  // source gets its gain of 0.1.
  main->AddGroup("BMG", "", "", -20.0f);
  audio.SetMixer(main);
  // No step in between: SetMixer updates the running voices itself.
  EXPECT_NEAR(Rec().VolumeOf("Typo"), 0.1f, 1e-5f);
  audio.SetMixer(nullptr);
  // Gain 1 also shows that the -6 dB set on the first main mixer's Master did not carry over.
  EXPECT_NEAR(audio.Mixer().GroupGain("BGM"), 1.0f, 1e-6f) << "back to a fresh default mixer";
}

TEST_F(AudioWorld, AudioSystemIsPerEngine) {
  AudioSource* s = AddSource("A", MakeClip("Here", 10));
  s->Play();
  {
    // Lives just for this block. When it is destroyed, Current() has to go back to the first
    // engine's system and not keep pointing at one that is gone.
    Engine other;
    AudioSystem& otherAudio = AudioSystem::For(other);
    EXPECT_NE(&otherAudio, &audio);
    EXPECT_EQ(otherAudio.VoiceCount(), 0u);
    EXPECT_EQ(AudioSystem::Current(), &otherAudio) << "the newest engine is current";
  }
  EXPECT_EQ(AudioSystem::Current(), &audio);
  // The voice started before the second engine existed and has to outlive it unchanged.
  EXPECT_EQ(audio.VoiceCount(), 1u);
}

}  // namespace
}  // namespace zr::audio_test
