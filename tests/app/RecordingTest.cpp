// Recordings of play-throughs replayed headless: a recording made at one frame rate replays at another because
// it keeps the frame times; it keeps the checks of a scripted run; and the device lines it begins with set up the
// replay (see also tests/app/window/AuthoringWindowTest.cpp for a recording made in the window).
#include <sstream>

#include <gtest/gtest.h>

#include "app/AppTestSupport.h"

namespace {

using namespace app_test;

const std::string SAMPLE = std::string(ZR_CONTENT_DIR) + "/sample";

// Every occurrence of `from` replaced by `to`.
std::string ReplaceAll(std::string text, const std::string& from, const std::string& to) {
  for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
    text.replace(at, from.size(), to);
  return text;
}

// The line "zuravi: run finished after N frames (T s)..." of a run.
std::string FinishedLine(const std::string& out) {
  size_t at = out.find("zuravi: run finished after ");
  return at == std::string::npos ? "" : out.substr(at, out.find('\n', at) - at);
}

std::string Prefs(const std::string& saveDir) {
  Output o = RunZuravi({"prefs", saveDir});
  return o.code == 0 ? o.out : Describe(o);
}

// Level 1 of the sample: the cabinet door is opened and pictured halfway and at the end of its animation.
std::string CabinetScript(const TempDir& dir, const std::string& shots) {
  return "frames 2\ntap #level1\nframes 2\ntap #tutorialClose\nwait 5.5\ntap #arrowRight\nwait 0.5\n"
         "tap #cabinetSpot\ntap #cabinetDoor\nframes 3\nshot " + dir / (shots + "_mid.png") + "\nwait 1\nshot " +
         dir / (shots + "_end.png") + "\nexpect field #cabinetDoor DoorController._doorState \"Open\"\nquit\n"
         "expect state cabinet Open\n";
}

TEST(Recording, ARecordingMadeAtAnotherFrameRateReplaysThePlayThroughExactly) {
  TempDir dir;
  WriteText(dir / "play.zrs", CabinetScript(dir, "played"));
  Output played = RunZuravi({"run", SAMPLE, "--script", dir / "play.zrs", "--dt", "0.05", "--record", dir / "rec.zrs",
                             "--save-dir", dir / "played"});
  ASSERT_EQ(played.code, 0) << Describe(played);
  std::string rec = ReadText(dir / "rec.zrs");
  EXPECT_NE(rec.find("\nstart LevelSelect\ndevice language ja\ndevice seed 0\ndevice screen 1080x1920\ndevice dpi 326\n"),
            std::string::npos) << rec;
  EXPECT_NE(rec.find("\nframes 2 0.05\n"), std::string::npos) << "the frame times are in the recording\n" << rec;
  EXPECT_NE(rec.find("\nexpect field #cabinetDoor DoorController._doorState \"Open\"\nquit\nexpect state cabinet Open\n"),
            std::string::npos) << "the script's checks are kept\n" << rec;

  // The replay runs at the default step of 1/60 s; the recording's frame times win. Its pictures are written
  // under other names.
  std::string replay = ReplaceAll(rec, "played_", "replayed_");
  WriteText(dir / "replay.zrs", replay);
  Output replayed = RunZuravi({"run", SAMPLE, "--replay", dir / "replay.zrs", "--save-dir", dir / "replayed"});
  ASSERT_EQ(replayed.code, 0) << Describe(replayed);
  EXPECT_FALSE(FinishedLine(played.out).empty()) << played.out;
  EXPECT_EQ(FinishedLine(replayed.out), FinishedLine(played.out)) << "the same frames, and the same time";
  EXPECT_EQ(Prefs(dir / "replayed"), Prefs(dir / "played"));
  for (const char* shot : {"_mid.png", "_end.png"}) {
    std::string a = ReadText(dir / (std::string("played") + shot)), b = ReadText(dir / (std::string("replayed") + shot));
    EXPECT_FALSE(a.empty()) << shot;
    EXPECT_TRUE(a == b) << shot << ": the replay's picture differs from the play-through's";
  }

  // Control: the same input without its frame times is another play-through (the door is still closed).
  std::stringstream lines(replay);
  std::string line, untimedText;
  while (std::getline(lines, line)) {
    if (line.rfind("frames ", 0) == 0) line = line.substr(0, line.rfind(' '));
    untimedText += line + "\n";
  }
  WriteText(dir / "untimed.zrs", untimedText);
  Output untimed = RunZuravi({"run", SAMPLE, "--replay", dir / "untimed.zrs", "--save-dir", dir / "untimed"});
  EXPECT_EQ(untimed.code, 1) << Describe(untimed);
  EXPECT_NE(untimed.err.find("DoorController._doorState = \"Open\", found \"Close\""), std::string::npos) << untimed.err;
}

TEST(Recording, TheSavesARunStartsFromAreWrittenAtTheTopAndSetUpTheReplay) {
  TempDir dir;
  // A player half way through level 1: the cabinet was opened in an earlier session.
  Output seeded = RunZuravi({"prefs", dir / "played", "--set", "1=\"cabinet:Open\"", "--set", "SavedLevel=1",
                             "--set", "ZuraviRozorov_Data_Volume=0.5"});
  ASSERT_EQ(seeded.code, 0) << Describe(seeded);
  WriteText(dir / "play.zrs", "frames 2\ntap #level1\nframes 3\n");
  Output played = RunZuravi({"run", SAMPLE, "--script", dir / "play.zrs", "--record", dir / "rec.zrs", "--save-dir",
                             dir / "played", "--seed", "42", "--lang", "en"});
  ASSERT_EQ(played.code, 0) << Describe(played);
  std::string rec = ReadText(dir / "rec.zrs");
  EXPECT_NE(rec.find("device language en\ndevice seed 42\n"), std::string::npos) << rec;
  EXPECT_NE(rec.find("set pref 1 \"cabinet:Open\"\nset pref SavedLevel 1\nset pref ZuraviRozorov_Data_Volume 0.5\n"),
            std::string::npos) << rec;
  // The replay starts from a fresh folder: the recording brings the saves, the seed and the language.
  Output replayed = RunZuravi({"run", SAMPLE, "--replay", dir / "rec.zrs", "--save-dir", dir / "replayed"});
  ASSERT_EQ(replayed.code, 0) << Describe(replayed);
  EXPECT_NE(replayed.out.find("language en (device: Other), step 0.016666668 s, seed 42\n"), std::string::npos)
      << replayed.out;
  EXPECT_EQ(Prefs(dir / "replayed"), Prefs(dir / "played"));
}

TEST(Recording, ReplaysRefuseWhatWouldMakeThemAnotherPlayThrough) {
  TempDir dir;
  WriteText(dir / "rec.zrs", "start Title\ndevice language ja\ndevice seed 5\nframes 2 0.02\n");
  WriteText(dir / "script.zrs", "frames 2\n");
  WriteText(dir / "late.zrs", "frames 2\ndevice seed 5\n");
  struct Case {
    std::vector<std::string> args;
    std::string message;
  } cases[] = {
      {{"--replay", dir / "rec.zrs", "--lang", "en"},
       "rec.zrs:2: device language ja: the option --lang says otherwise; give the option or the line, not both"},
      {{"--replay", dir / "rec.zrs", "--scene", "Level1"}, "rec.zrs:1: start Title: the option --scene says otherwise"},
      {{"--replay", dir / "rec.zrs", "--seed", "6"}, "rec.zrs:3: device seed 5: the option --seed says otherwise"},
      {{"--replay", dir / "script.zrs"}, "script.zrs is not a recording (it has no `device seed` line)"},
      {{"--script", dir / "late.zrs"}, "late.zrs:2: device seed 5: device and start lines set up the run and come "
                                       "before line 1"},
      {{"--script", dir / "script.zrs", "--replay", dir / "rec.zrs"}, "give --script or --replay, not both"},
  };
  for (auto& c : cases) {
    std::vector<std::string> args = {"run", SAMPLE};
    args.insert(args.end(), c.args.begin(), c.args.end());
    Output o = RunZuravi(args);
    EXPECT_EQ(o.code, 2) << c.message << "\n" << Describe(o);
    EXPECT_NE(o.err.find(c.message), std::string::npos) << Describe(o);
  }
  // Agreeing options are fine, and the recording's start line and frame times hold.
  Output agreeing = RunZuravi({"run", SAMPLE, "--replay", dir / "rec.zrs", "--lang", "ja", "--seed", "5"});
  EXPECT_EQ(agreeing.code, 0) << Describe(agreeing);
  EXPECT_NE(agreeing.out.find("scene Title, language ja"), std::string::npos) << agreeing.out;
  EXPECT_NE(agreeing.out.find("run finished after 2 frames (0.04 s)"), std::string::npos) << agreeing.out;
}

}  // namespace
