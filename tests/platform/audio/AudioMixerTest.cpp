/*
 * Checks how decibel settings turn into gains and what a mixer does with groups it cannot use as
 * given. The first tests convert single values, then multiply them along a chain of parents, then
 * change them through named parameters. A parameterised suite feeds broken group lists to AddGroup
 * and expects each to give a finite gain, a named problem and one error per problem in the log.
 * The last test loads a mixer from JSON through an AssetStore, where two loads of a path must
 * share one instance, so a value set through one reference shows in the other.
 */
#include "platform/audio/AudioMixer.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "AudioTestSupport.h"
#include "platform/scene/Assets.h"

namespace zr::audio_test {
namespace {

struct DbCase {
  float dB;
  float gain;
};

TEST(AudioMixerGain, DecibelsBecomeLinearGainWithMinus80AsSilence) {
  // The row at -79.9 dB still has a gain of about 1e-4, while -80 dB must give 0. The bare formula
  // 10^(dB/20) would give 0.0001 at -80, so the cut to silence is a rule of its own.
  const DbCase cases[] = {
      {0.0f, 1.0f},          {-6.0206f, 0.5f},   {-20.0f, 0.1f},  {-40.0f, 0.01f},      {-60.0f, 0.001f},
      {-79.9f, 1.0116e-4f},  {-80.0f, 0.0f},     {-120.0f, 0.0f}, {6.0f, 1.0f},  // above 0 dB is held at 0 dB
      {std::numeric_limits<float>::quiet_NaN(), 0.0f},
  };
  // The tolerance is relative plus a tiny absolute part. Where 0 is expected it shrinks to 1e-7,
  // which is what tells real silence from a very small gain.
  for (const auto& c : cases) EXPECT_NEAR(DecibelsToGain(c.dB), c.gain, c.gain * 1e-3f + 1e-7f) << c.dB << " dB";
}

TEST(AudioMixerGain, DefaultMixerHasTheFourExposedParametersUnderMaster) {
  auto m = AudioMixer::CreateDefault();
  EXPECT_EQ(m->ParameterNames(), (std::vector<std::string>{"MasterVolume", "BGMVolume", "SEVolume", "VoiceVolume"}));
  EXPECT_EQ(m->GroupPath("Master"), "Master");
  EXPECT_EQ(m->GroupPath("BGM"), "Master/BGM");
  EXPECT_EQ(m->GroupPath("SE"), "Master/SE");
  EXPECT_EQ(m->GroupPath("Voice"), "Master/Voice");
  EXPECT_TRUE(m->Problems().empty());
  for (const auto& p : m->ParameterNames()) {
    // Starts at -1 so that a GetFloat that returns true without writing its output fails the next
    // check.
    float v = -1;
    EXPECT_TRUE(m->GetFloat(p, &v)) << p;
    EXPECT_EQ(v, 0.0f) << p;
  }
}

TEST(AudioMixerGain, GroupGainIsTheProductOverTheGroupAndItsAncestors) {
  // Each -6.0206 dB halves the signal, so the chain gives 0.5, then 0.5 * 0.5 = 0.25, then 0.125
  // for Ambient. Ambient exposes no parameter, yet its own volume still counts. Other has no
  // parent and stays outside Master's chain.
  AudioMixer m;
  m.AddGroup("Master", "", "MasterVolume", -6.0206f);
  m.AddGroup("Music", "Master", "MusicVolume", -6.0206f);
  m.AddGroup("Ambient", "Music", "", -6.0206f);
  m.AddGroup("Other", "", "", -20.0f);
  EXPECT_NEAR(m.GroupGain("Master"), 0.5f, 1e-4f);
  EXPECT_NEAR(m.GroupGain("Music"), 0.25f, 1e-4f);
  EXPECT_NEAR(m.GroupGain("Ambient"), 0.125f, 1e-4f);
  EXPECT_NEAR(m.GroupGain("Other"), 0.1f, 1e-4f);
  EXPECT_EQ(m.GroupGain(""), 1.0f) << "not routed";
  EXPECT_EQ(m.GroupGain("Nope"), 1.0f) << "unknown group";
  EXPECT_EQ(m.GroupPath("Ambient"), "Master/Music/Ambient");
  // Silencing an ancestor silences the whole subtree, whatever the children's faders say.
  ASSERT_TRUE(m.SetFloat("MasterVolume", -80.0f));
  // An exact comparison works here because one factor of the product is exactly 0.
  EXPECT_EQ(m.GroupGain("Ambient"), 0.0f);
  EXPECT_NEAR(m.GroupGain("Other"), 0.1f, 1e-4f);
}

TEST(AudioMixerParameters, SetFloatClampsRefusesNonNumbersAndUnknownNames) {
  auto m = AudioMixer::CreateDefault();
  struct Case {
    const char* parameter;
    float value;
    bool accepted;
    float stored;  // what GetFloat reads afterwards (for accepted names)
  };
  // The rows run in order on one mixer, so a row can depend on those before it: the NaN row for
  // SEVolume expects -80 because the row above stored that value.
  const Case cases[] = {
      {"BGMVolume", -12.5f, true, -12.5f},
      {"BGMVolume", -80.0f, true, -80.0f},
      {"BGMVolume", -200.0f, true, -80.0f},
      {"BGMVolume", 10.0f, true, 0.0f},
      {"SEVolume", -std::numeric_limits<float>::infinity(), true, -80.0f},
      {"SEVolume", std::numeric_limits<float>::quiet_NaN(), false, -80.0f},  // keeps the previous value
      {"bgmvolume", -3.0f, false, 0.0f},                                      // names are case-sensitive
      {"", -3.0f, false, 0.0f},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.parameter) + " = " + std::to_string(c.value));
    EXPECT_EQ(m->SetFloat(c.parameter, c.value), c.accepted);
    // A value no accepted row can store, so it shows whether GetFloat wrote to the output.
    float v = 12345;
    if (m->HasParameter(c.parameter)) {
      EXPECT_TRUE(m->GetFloat(c.parameter, &v));
      EXPECT_EQ(v, c.stored);
    } else {
      EXPECT_FALSE(m->GetFloat(c.parameter, &v));
      EXPECT_EQ(v, 12345) << "an unknown name leaves the output alone";
    }
  }
  float master = 1;
  ASSERT_TRUE(m->GetFloat("MasterVolume", &master));
  EXPECT_EQ(master, 0.0f) << "other parameters are untouched";
}

struct BadMixerCase {
  const char* name;
  std::vector<std::array<std::string, 3>> groups;  // name, parent, parameter
  // Written straight into the group's field after AddGroup, so an out-of-range number reaches
  // Problems() without going through SetFloat's clamping.
  float volume;                                    // of the last group
  std::string problem;                             // expected part of a problem line
  std::string cutGroup;                            // a group that must end up a root ("" = no check)
};

// GoogleTest finds this by argument-dependent lookup and prints the case's name in place of a dump
// of its bytes.
void PrintTo(const BadMixerCase& c, std::ostream* os) { *os << c.name; }

class BadMixerData : public ::testing::TestWithParam<BadMixerCase> {};

TEST_P(BadMixerData, IsReportedNamingTheGroupAndDoesNotCrash) {
  const auto& c = GetParam();
  // Declared before the mixer, so an error is counted whichever call logs it first.
  ScopedLogCapture log;
  AudioMixer m;
  m.name = "Broken";
  // A parent may be named before its group exists: in the Cycle case, A names B while B is still
  // to be added.
  for (const auto& g : c.groups) m.AddGroup(g[0], g[1], g[2]);
  m.groups.back().volume = c.volume;
  auto problems = m.Problems();
  ASSERT_FALSE(problems.empty());
  bool found = false;
  // The problem text and the mixer's name must stand in the same line, since a log line is read on
  // its own.
  for (auto& p : problems) found = found || (p.find(c.problem) != std::string::npos &&
                                             p.find("mixer \"Broken\"") != std::string::npos);
  EXPECT_TRUE(found) << "problems: " << ::testing::PrintToString(problems);
  if (!c.cutGroup.empty()) {
    // A group whose path is just its own name has become a root. For UnknownParent, BGM gives
    // "BGM" and not "Mastr/BGM".
    EXPECT_EQ(m.GroupPath(c.cutGroup), c.cutGroup) << "the broken link is cut";
  }
  for (auto& g : m.groups) {
    // With a cycle, this also proves that the walk up the parents ends.
    float gain = m.GroupGain(g.name);
    EXPECT_TRUE(std::isfinite(gain)) << g.name;
  }
  // Logged once as errors, however often the mixer is used.
  (void)m.GroupGain(c.groups.front()[0]);
  (void)m.Problems();
  // The count equals one pass over the problems, although Problems() ran twice and GroupGain
  // several times. Logging on every call would make it larger.
  EXPECT_EQ(log->Texts(LogLevel::Error).size(), problems.size());
}

INSTANTIATE_TEST_SUITE_P(
    Audio, BadMixerData,
    ::testing::Values(
        BadMixerCase{"UnknownParent", {{"Master", "", "MasterVolume"}, {"BGM", "Mastr", "BGMVolume"}}, 0,
                     "groups[1] (\"BGM\"): parent: \"Mastr\" is not a group of this mixer", "BGM"},
        BadMixerCase{"Cycle", {{"A", "B", ""}, {"B", "A", ""}}, 0, "parent: the groups' parents form a cycle", ""},
        BadMixerCase{"OwnParent", {{"A", "A", ""}}, 0, "groups[0] (\"A\"): parent: a group cannot be its own parent",
                     "A"},
        BadMixerCase{"DuplicateName", {{"Master", "", ""}, {"Master", "", ""}}, 0,
                     "groups[1] (\"Master\"): name: another group has this name", ""},
        BadMixerCase{"EmptyName", {{"Master", "", ""}, {"", "Master", ""}}, 0, "groups[1]: name: a group needs a name",
                     ""},
        BadMixerCase{"SharedParameter", {{"A", "", "Vol"}, {"B", "", "Vol"}}, 0,
                     "groups[1] (\"B\"): volumeParameter: \"Vol\" is exposed by another group too", ""},
        BadMixerCase{"VolumeOutOfRange", {{"Master", "", ""}}, 12.0f, "groups[0] (\"Master\"): volume:", ""}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(AudioMixerFile, LoadsAsASharedDataAssetAndReportsBadFields) {
  // Comes before the loads because the files name their class by the string "AudioMixer".
  RegisterAudioTypes();
  TempDir dir;
  // The text contains a // comment, which strict JSON forbids, so this also checks that the asset
  // reader accepts comments.
  WriteBytes(dir.File("data/Main.json"), R"({
    // the game's mixer
    "type": "AudioMixer", "name": "Main",
    "groups": [
      { "name": "Master", "volumeParameter": "MasterVolume" },
      { "name": "BGM", "parent": "Master", "volumeParameter": "BGMVolume", "volume": -6.0206 },
      { "name": "SE", "parent": "Master", "volumeParameter": "SEVolume" }
    ] })");
  WriteBytes(dir.File("data/Bad.json"), R"({ "type": "AudioMixer", "groups": [ { "name": "Master", "volume": "loud" } ] })");
  AssetStore store(dir.Root());
  auto a = store.Load<AudioMixer>("data/Main.json");
  ASSERT_TRUE(a) << a.ErrorMessage();
  auto b = store.Load<AudioMixer>("data/Main.json");
  ASSERT_TRUE(b);
  EXPECT_EQ(a.Value().get(), b.Value().get()) << "one instance per asset";
  EXPECT_EQ(a.Value()->name, "Main");
  EXPECT_NEAR(a.Value()->GroupGain("BGM"), 0.5f, 1e-4f);
  EXPECT_TRUE(a.Value()->Problems().empty());
  // DisplayName is the asset's path, while the name field comes from the JSON.
  EXPECT_EQ(a.Value()->DisplayName(), "data/Main.json");
  // Set through b and read through a: BGM's 0.5 times Master's new 0.5 gives 0.25.
  ASSERT_TRUE(b.Value()->SetFloat("MasterVolume", -6.0206f));
  EXPECT_NEAR(a.Value()->GroupGain("BGM"), 0.25f, 1e-4f) << "changes are seen through every reference";

  auto bad = store.Load<AudioMixer>("data/Bad.json");
  ASSERT_FALSE(bad);
  // The message has to give both the file and the field, so that an author can find the bad value.
  EXPECT_NE(bad.ErrorMessage().find("data/Bad.json"), std::string::npos) << bad.ErrorMessage();
  EXPECT_NE(bad.ErrorMessage().find("volume"), std::string::npos) << bad.ErrorMessage();
}

}  // namespace
}  // namespace zr::audio_test
