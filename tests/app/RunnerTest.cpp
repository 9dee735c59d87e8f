// The headless runner in-process, with a component made for these tests that reports what reaches it:
// application notifications, the quit and save cycle across runs, the fixed step, and the device shake.
#include <charconv>
#include <cmath>
#include <filesystem>
#include <optional>

#include <gtest/gtest.h>

#include "app/AppTestSupport.h"
#include "app/Runner.h"
#include "support/QuotaVfs.h"
#include "game_registry.h"
#include "platform/core/Log.h"
#include "platform/prefs/SqlitePreferenceStore.h"
#include "platform/runtime/Engine.h"
#include "platform/runtime/Random.h"
#include "platform/scene/Registry.h"
#include "platform/services/Device.h"
#include "platform/ui/Input.h"

namespace {

using namespace app_test;
using namespace zr;

// With no precision given, to_chars writes the shortest text that reads back as the same float, so
// 1.0f becomes "1" and 0.1f becomes "0.1". The scripts below match log lines such as "time 1" on
// that. It writes no terminating zero, hence the string built from the two pointers.
std::string FloatText(float v) {
  char buf[32];
  auto r = std::to_chars(buf, buf + sizeof buf, v);
  return std::string(buf, r.ptr);
}

// Turns its callbacks into log lines, which the scripts then check with expect log and expect
// nolog. The wording is shared with those scripts and with ProbeLines, so a changed text here has
// to be changed there as well.
struct RunnerProbe : Component {
  int shakes = 0;
  // Starting from zero makes the first frame's dot product 0, so no shake is counted on that frame
  // whatever the acceleration is.
  Vec3 previous{};
  // The name given here is the one that "expect field Probe RunnerProbe.shakes" looks up; a name
  // that is not registered, such as shaken, ends the run with code 2.
  static void Describe(TypeBuilder<RunnerProbe>& t) { t.Field("shakes", &RunnerProbe::shakes); }

  void OnCreate() override {
    Log::Info(std::string("device language ") + SystemLanguageName(Device().Language()));
    const ScreenInfo& screen = Engine::Current()->Service<ScreenInfo>();
    Log::Info("screen " + std::to_string(screen.width) + "x" + std::to_string(screen.height) + " at " +
              FloatText(screen.dpi) + " dpi");
    PreferenceStore* p = Engine::Current()->Prefs();
    // Counts the runs made on one save folder. A fresh folder has no such key and the read gives
    // 0, so the first run stores 1 and the second 2.
    p->SetInt("Launches", p->GetInt("Launches") + 1);
    // The probe's single draw, made while it is created. The seed test compares it with the first
    // draw of a RandomSource of the same seed, so a draw added ahead of it would break that test.
    Log::Info("random " + std::to_string(Random().Range(0, 1000000)));
  }
  void OnUpdate() override {
    Engine* e = Engine::Current();
    // Shake detection as a game does it: the acceleration turned by more than a right angle since last frame.
    Vec3 a = e->Service<InputQueue>().Acceleration();
    // A negative dot product means an angle above 90 degrees. From (2, 0, 0) to (-2, 0, 0) it is
    // -4 and counts; from (0, 0, -1) to (2, 0, 0) it is 0 and does not. That is why the first push
    // of a shake out of such a resting position adds nothing.
    if (a.x * previous.x + a.y * previous.y + a.z * previous.z < 0) Log::Info("shakes " + std::to_string(++shakes));
    // Stored only after the comparison; stored earlier, the vector would be compared with itself
    // and the product could never be negative.
    previous = a;
    // Narrowing to float hides rounding left in the double: ten additions of 0.1 give
    // 0.9999999999999999, which prints as "1" after the cast. At a step of 0.1, frame 10 logs
    // "time 1" and frame 20 "time 2".
    if (e->Time().frame % 10 == 0) Log::Info("time " + FloatText(static_cast<float>(e->Time().elapsed)));
  }
  void OnPauseChanged(bool paused) override { Log::Info(std::string("pause ") + (paused ? "true" : "false")); }
  void OnFocusChanged(bool focused) override { Log::Info(std::string("focus ") + (focused ? "on" : "off")); }
  // Leaves a trace in the preferences as well as in the log, so a test can tell from the saved
  // file that the notification came before the last save, and at which frame. The number is stored
  // as text, which is why scripts expect "7" in quotes.
  void OnQuitting() override {
    Log::Info("quit notified");
    Engine::Current()->Prefs()->SetString("QuitAtFrame", std::to_string(Engine::Current()->Time().frame));
  }
  void OnDestroy() override { Log::Info("torn down"); }
};

// What one run left behind. The tests here expect code 0 for a run that passed, 1 for an
// expectation that failed, and 2 for a script that was refused, a shot that failed or changes that
// could not be saved.
struct RunResult {
  int code;
  std::string out, err;
};

// Fixture for whole runs in a temporary folder. The members below are options that Run reads at
// each call, so a test sets them before the run they are meant for and they stay in force for its
// later runs. GoogleTest builds a new fixture for each test, so nothing set here carries over to
// the next one.
class Runner : public ::testing::Test {
 protected:
  TempDir dir;
  void SetUp() override {
    RegisterAllTypes();
    // The registry is shared by the whole process while SetUp runs once per test, so the probe is
    // registered only if an earlier test has not done it.
    if (!TypeRegistry::Instance().Find("RunnerProbe")) TypeRegistry::Instance().Component<RunnerProbe>("RunnerProbe");
    // The default game is one object named Probe, the name the field expectations use. Tests that
    // need another scene call WriteGame again before their run.
    WriteGame(dir, R"({ "objects": [ { "name": "Probe", "components": [ { "type": "RunnerProbe" } ] } ] })");
  }

  std::string language;
  ScreenOverride screen;
  std::string record;  // --record
  bool replay = false;  // the script is given as --replay
  // Left unset, it lets a "device seed" line in the script decide, and without such a line the run
  // is seeded with 0. Unset is therefore not the same as an explicit 0.
  std::optional<uint64_t> seed;
  SqlitePreferenceStore::Options prefsOptions;
  // Writes the script, copies the fixture's settings into the options, runs the game in this
  // process and returns the exit code with both output streams. Calls within one test share the
  // save folder, so preferences carry over from run to run unless the test deletes it.
  RunResult Run(const std::string& script, double dt = 1.0 / 60.0, int frames = -1,
                std::function<Result<void>(Engine&, const std::string&)> screenshot = {}) {
    // Each call overwrites the script of the one before. Error messages start with this path,
    // which is why the tests build their expected text from it.
    dir.Write("s.zrs", script);
    RunOptions o;
    o.language = language;
    o.screen = screen;
    o.prefsOptions = prefsOptions;
    o.screenshot = std::move(screenshot);
    o.game = dir / "game";
    // Exactly one of the two paths is filled in; the same file serves as script or as replay.
    o.scriptPath = replay ? "" : dir / "s.zrs";
    o.replayPath = replay ? dir / "s.zrs" : "";
    o.recordPath = record;
    o.seed = seed;
    o.saveDir = dir / "save";
    o.dt = dt;
    o.frames = frames;
    // Temporary files that the C library deletes once they are closed. Two of them keep stdout and
    // stderr apart, so tests can compare the error text as a whole.
    std::FILE* out = std::tmpfile();
    std::FILE* err = std::tmpfile();
    RunResult r;
    r.code = RunHeadless(o, out, err);
    // Reads a stream from its start and closes it, so it may be called only once per file. The
    // rewind is needed twice over: the position stands after the last write, and C requires a
    // repositioning between writing and reading the same stream.
    auto slurp = [](std::FILE* f) {
      std::string s;
      std::rewind(f);
      char buf[4096];
      size_t n;
      while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) s.append(buf, n);
      std::fclose(f);
      return s;
    };
    r.out = slurp(out);
    r.err = slurp(err);
    return r;
  }

  // Opens the saved file anew after a run, so the checks see what reached the disk and not what
  // the run held in memory. It uses default options, not prefsOptions. A failed open is recorded
  // as a test failure and gives null, so callers assert the pointer before they use it.
  std::unique_ptr<SqlitePreferenceStore> OpenSaved() {
    auto s = SqlitePreferenceStore::Open(dir / "save/prefs.sqlite");
    EXPECT_TRUE(s) << (s ? "" : s.ErrorMessage());
    return s ? std::move(s.Value()) : nullptr;
  }
};

std::string Describe(const RunResult& r) {
  return "exit " + std::to_string(r.code) + "\n--- stdout\n" + r.out + "--- stderr\n" + r.err;
}

// The script's own expectations show that the lines were logged, and that no quit notification
// came before the quit command; the positions compared afterwards show their order.
TEST_F(Runner, NotificationsReachComponentsAndQuitTearsTheSceneDownAfterTheQuitNotification) {
  auto r = Run(
      "pause\nresume\nfocus off\nfocus on\n"
      "expect log pause true\nexpect log pause false\nexpect log focus off\nexpect log focus on\n"
      "expect nolog quit notified\n"
      "quit\n"
      "expect log quit notified\nexpect log torn down\n");
  ASSERT_EQ(r.code, 0) << Describe(r);
  // The closing newline makes this match to the end of the line. A missing line gives npos, the
  // largest size_t, which passes on the right of a comparison but fails on the left of the next
  // one. Only "torn down" is never on the left, and the script itself expects that line.
  auto pos = [&](const std::string& s) { return r.out.find("[info] " + s + "\n"); };
  ASSERT_NE(pos("pause true"), std::string::npos) << r.out;
  EXPECT_LT(pos("pause true"), pos("pause false"));
  EXPECT_LT(pos("pause false"), pos("focus off"));
  EXPECT_LT(pos("focus off"), pos("focus on"));
  EXPECT_LT(pos("focus on"), pos("quit notified"));
  EXPECT_LT(pos("quit notified"), pos("torn down"));
  EXPECT_EQ(r.out.find("quit sent at the end"), std::string::npos) << "the script quit itself";
}

TEST_F(Runner, QuitSavesAndTheNextRunWithTheSameSaveFolderSeesIt) {
  // The nopref check before quit and the pref check after it show that the key is written by the
  // quit notification, at frame 7.
  auto first = Run("frames 7\nexpect pref Launches 1\nexpect nopref QuitAtFrame\nquit\nexpect pref QuitAtFrame \"7\"\n");
  ASSERT_EQ(first.code, 0) << Describe(first);
  // Both checks stand before any frame: the probe has already counted the second launch when the
  // first line runs, while QuitAtFrame still holds the first run's value.
  auto second = Run("expect pref Launches 2\nexpect pref QuitAtFrame \"7\"\nframes 2\n");
  ASSERT_EQ(second.code, 0) << Describe(second);
  auto saved = OpenSaved();
  ASSERT_TRUE(saved);
  EXPECT_EQ(saved->GetInt("Launches"), 2);
  // The frame count starts again in each run, so the 2 comes from the second run's own quit and
  // has replaced the 7.
  EXPECT_EQ(saved->GetString("QuitAtFrame"), "2") << "a run without quit sends it at the end";
  EXPECT_NE(second.out.find("quit sent at the end"), std::string::npos) << second.out;
}

TEST_F(Runner, AFailedPreferenceCheckAfterQuitNamesWhatTheSavedFileHolds) {
  // The check after quit fails when the file does not hold the value: it reads the file, not a memory copy.
  auto r = Run("frames 3\nquit\nexpect pref QuitAtFrame \"4\"\n");
  EXPECT_EQ(r.code, 1) << Describe(r);
  EXPECT_EQ(r.err, dir / "s.zrs" + ":3: expected the preference \"QuitAtFrame\" = string \"4\", found string \"3\"\n");
}

TEST_F(Runner, OnAFullDiskTheRunPlaysOnSaysOnceAndEndsWithTheNumberOfUnsavedChanges) {
  // Runs with the default options, so there is a saved value to compare with once the disk is
  // full.
  ASSERT_EQ(Run("frames 1\nquit\n").code, 0);  // a store with one launch
  prefsOptions.vfs = test::QuotaVfs::Name();
  RunResult r;
  {
    // Lives only inside this block, so the database is opened again for the last checks after it
    // is gone.
    test::ScopedDiskFull full;
    r = Run("frames 3\npause\nresume\nframes 2\nquit\n");
    // Proves that writes were really turned down during the run; without that the checks below
    // would say nothing about a full disk.
    EXPECT_GT(test::QuotaVfs::RefusedWrites(), 0);
  }
  // The script itself passes, yet the code is 2 because of the unsaved changes. There are two: the
  // probe's Launches, and QuitAtFrame from the quit notification.
  EXPECT_EQ(r.code, 2) << Describe(r);
  size_t failures = 0;
  // Counts lines, not occurrences: the failure may be reported once in the whole run, although
  // more than one change was lost.
  for (auto& line : Lines(r.out)) failures += line.find("database or disk is full") != std::string::npos ? 1 : 0;
  EXPECT_EQ(failures, 1u) << Describe(r);
  EXPECT_NE(r.out.find("2 changes were never saved to"), std::string::npos) << Describe(r);
  EXPECT_NE(r.out.find("run finished"), std::string::npos) << "the run played to its end: " << Describe(r);
  EXPECT_EQ(Lines(r.err), std::vector<std::string>{"zuravi run: 2 changes could not be saved to " +
                                                   dir / "save/prefs.sqlite"})
      << Describe(r);
  // What was saved before the disk filled is all there.
  auto saved = OpenSaved();
  ASSERT_TRUE(saved);
  // The 2 that the second run set never reached the file, and the 1 from before is unharmed.
  EXPECT_EQ(saved->GetInt("Launches"), 1);
}

TEST_F(Runner, FramesAndWaitsFollowTheFixedStep) {
  // At 0.1 s a frame, "wait 1" takes ten frames and ends with "time 1" logged; ten more reach
  // frame 20 and "time 2".
  auto r = Run("wait 1\nexpect log time 1\nexpect nolog time 2\nframes 10\nexpect log time 2\n", 0.1);
  ASSERT_EQ(r.code, 0) << Describe(r);
  EXPECT_NE(r.out.find("zuravi: run finished after 20 frames (2 s)"), std::string::npos) << r.out;
  // A wait is rounded up to whole frames.
  auto rounded = Run("wait 0.25\n", 0.1);
  // 0.25 / 0.1 is 2.5, hence three frames.
  ASSERT_EQ(rounded.code, 0) << Describe(rounded);
  EXPECT_NE(rounded.out.find("after 3 frames"), std::string::npos) << rounded.out;
  // A target frame rate paces the window only: the run keeps its step.
  WriteGame(dir, R"({ "objects": [ { "name": "Probe", "components": [ { "type": "RunnerProbe" } ] },
                                   { "name": "Fps", "components": [ { "type": "FPSInitializer", "_targetFPS": 10 } ] } ] })");
  // 30 frames at the default 1/60 s make 0.5 s; with the 10 frames per second of the scene as the
  // step, it would be 3 s.
  auto paced = Run("frames 30\n");
  ASSERT_EQ(paced.code, 0) << Describe(paced);
  EXPECT_NE(paced.out.find("zuravi: run finished after 30 frames (0.5 s)"), std::string::npos) << paced.out;
}

TEST_F(Runner, TwoRunsOfOneScriptPrintTheSameLog) {
  const std::string script = "frames 25\nshake 2\npause\nwait 0.5\nresume\n";
  auto a = Run(script);
  std::error_code ec;
  // Both runs have to start from the same state, and the first one left its preferences here. The
  // error code overload keeps a file system error from throwing.
  fs::remove_all(dir / "save", ec);
  auto b = Run(script);
  ASSERT_EQ(a.code, 0) << Describe(a);
  EXPECT_EQ(a.out, b.out);
}

// Three turns, then five quiet frames that must add none, since coming to rest is not a turn. The
// last shake has no number and uses the default of 4, so the field ends at 3 + 4 = 7.
TEST_F(Runner, ShakeTurnsTheAccelerationRoundTheGivenNumberOfTimes) {
  auto r = Run(
      "frames 1\n"
      "shake 3\nexpect log shakes 3\nexpect nolog shakes 4\n"
      "frames 5\nexpect nolog shakes 4\n"
      "shake\nexpect field Probe RunnerProbe.shakes 7\n");
  EXPECT_EQ(r.code, 0) << Describe(r);
}

// Separates a value that differs, which is a failed expectation with code 1, from a field that
// does not exist, which is an error in the script with code 2.
TEST_F(Runner, FieldExpectationsCompareThroughTheRegistry) {
  auto ok = Run("frames 1\nexpect field Probe RunnerProbe.shakes 0\n");
  EXPECT_EQ(ok.code, 0) << Describe(ok);
  auto bad = Run("frames 1\nexpect field Probe RunnerProbe.shakes 1\n");
  EXPECT_EQ(bad.code, 1) << Describe(bad);
  EXPECT_EQ(bad.err, dir / "s.zrs" + ":2: expected Probe RunnerProbe.shakes = 1, found 0\n");
  auto unknown = Run("expect field Probe RunnerProbe.shaken 1\n");
  EXPECT_EQ(unknown.code, 2) << Describe(unknown);
  EXPECT_EQ(unknown.err, dir / "s.zrs" + ":1: RunnerProbe has no field \"shaken\"\n");
}

TEST_F(Runner, PreferenceExpectationsMatchTypeAndValue) {
  {
    // The block destroys the store before the runs below open the same file.
    auto store = SqlitePreferenceStore::Open(dir / "save/prefs.sqlite");
    ASSERT_TRUE(store);
    store.Value()->SetInt("Level", 3);
    // Widened to double, 0.1f is 0.10000000149011612, so the script's 0.1 can match it only when
    // the two are compared as floats.
    store.Value()->SetFloat("Volume", 0.1f);
    store.Value()->SetString("1", "door1:Open\tdoor2:Close");
    store.Value()->SetString("名前", "扉");
  }
  // The doubled backslash reaches the script as \t inside a JSON text, where it is read as the tab
  // stored above.
  auto ok = Run(
      "expect pref Level 3\nexpect pref Volume 0.1\nexpect pref 1 \"door1:Open\\tdoor2:Close\"\n"
      "expect pref 名前 \"扉\"\nexpect nopref Missing\n");
  EXPECT_EQ(ok.code, 0) << Describe(ok);

  struct Case {
    std::string line, found;
  };
  // The type counts as well as the value: 3.0 does not match the stored int 3, although the
  // message prints it as "float 3". Each case is a script of one line, so the reported line is 1.
  for (const Case& c : {Case{"expect pref Level 3.0", "expected the preference \"Level\" = float 3, found int 3"},
                        Case{"expect pref Level \"3\"", "expected the preference \"Level\" = string \"3\", found int 3"},
                        Case{"expect pref Volume 0.2", "expected the preference \"Volume\" = float 0.2, found float 0.1"},
                        Case{"expect pref 名前 \"戸\"", "expected the preference \"名前\" = string \"戸\", found string \"扉\""},
                        Case{"expect nopref Level", "expected no preference \"Level\", found int 3"}}) {
    auto r = Run(c.line + "\n");
    EXPECT_EQ(r.code, 1) << c.line << "\n" << Describe(r);
    EXPECT_EQ(r.err, dir / "s.zrs" + ":1: " + c.found + "\n") << c.line;
  }
}

TEST_F(Runner, ShotGoesThroughTheScreenshotHookAndIsRefusedWithoutOne) {
  auto refused = Run("frames 1\nshot title.png\n");
  EXPECT_EQ(refused.code, 2) << Describe(refused);
  EXPECT_EQ(refused.err, dir / "s.zrs" + ":2: shot: screenshots need the window build\n");
  EXPECT_EQ(refused.out.find("save folder"), std::string::npos) << "refused before the run starts";

  std::vector<std::string> shots;
  // Notes the file with the frame it was asked for, and fails for one chosen name. Run takes a
  // copy of the hook, but the copies share the vector by reference.
  auto hook = [&](Engine& engine, const std::string& file) -> Result<void> {
    shots.push_back(file + "@" + std::to_string(engine.Time().frame));
    if (file == "full/disk.png") return MakeError("cannot write full/disk.png");
    return {};
  };
  auto taken = Run("frames 2\nshot a.png\nframes 1\nshot b.png\n", 1.0 / 60.0, -1, hook);
  EXPECT_EQ(taken.code, 0) << Describe(taken);
  // Checked before the next run, because the hook adds to the same vector there.
  EXPECT_EQ(shots, (std::vector<std::string>{"a.png@2", "b.png@3"}));
  auto failed = Run("shot full/disk.png\nframes 1\n", 1.0 / 60.0, -1, hook);
  EXPECT_EQ(failed.code, 2) << Describe(failed);
  // The hook's own error text is passed on behind the script position and the command.
  EXPECT_EQ(failed.err, dir / "s.zrs" + ":1: shot full/disk.png: cannot write full/disk.png\n");
}

TEST_F(Runner, GameCodeSeesTheLanguageAsTheDevicesSystemLanguage) {
  // The probe logs the language while it is created, so the line can be expected without running a
  // frame.
  auto byDefault = Run("expect log device language Other\n");
  EXPECT_EQ(byDefault.code, 0) << "the game's first language (en) is no language the game tells apart\n"
                               << Describe(byDefault);
  language = "ja";
  auto ja = Run("expect log device language Japanese\n");
  EXPECT_EQ(ja.code, 0) << Describe(ja);
  language = "zh-Hans";
  auto zh = Run("expect log device language ChineseSimplified\n");
  EXPECT_EQ(zh.code, 0) << Describe(zh);
}

TEST_F(Runner, TheScreenIsTheReferenceResolutionUnlessSizeAndDensityAreGiven) {
  auto byDefault = Run("expect log screen 1080x1920 at 326 dpi\n");
  EXPECT_EQ(byDefault.code, 0) << Describe(byDefault);
  // Width, height and density in this order.
  screen = {720, 1280, 480};
  auto phone = Run("expect log screen 720x1280 at 480 dpi\n");
  EXPECT_EQ(phone.code, 0) << Describe(phone);
  // A size of zero keeps the reference resolution, so the density can be changed alone.
  screen = {0, 0, 160};
  auto density = Run("expect log screen 1080x1920 at 160 dpi\n");
  EXPECT_EQ(density.code, 0) << Describe(density);
}

}  // namespace

namespace {

// The probe's lines of a run's log, in order.
std::vector<std::string> ProbeLines(const std::string& out) {
  // Keeps only lines that start with one of these texts; rfind with position 0 tests nothing but
  // the start. The runner's own lines fall away, so a played and a replayed run can be compared.
  // No text is the beginning of another, so a line is added at most once.
  std::vector<std::string> lines;
  for (auto& l : Lines(out))
    for (const char* kind : {"[info] shakes", "[info] pause", "[info] focus", "[info] time", "[info] random",
                             "[info] quit notified", "[info] device language", "[info] screen"})
      if (l.rfind(kind, 0) == 0) lines.push_back(l);
  return lines;
}

TEST_F(Runner, TheSeedAndTheDeviceLinesAtTheTopOfAScriptSetUpTheRun) {
  // Works out the line the probe should log, from the first draw of a source with the given seed.
  // The closing newline keeps a number from matching the start of a longer one.
  auto randomLine = [](uint64_t seed) {
    RandomSource r(seed);
    return "[info] random " + std::to_string(r.Range(0, 1000000)) + "\n";
  };
  auto plain = Run("frames 1\n");
  ASSERT_EQ(plain.code, 0) << Describe(plain);
  EXPECT_NE(plain.out.find(randomLine(0)), std::string::npos) << "a run is seeded with 0\n" << plain.out;
  // Expecting 5 shows that the preference was set to 4 before the probe was created and added one.
  auto lines = Run("set pref Launches 4\nstart Room\ndevice seed 7\ndevice language ja\ndevice screen 540x960\n"
                   "device dpi 480\nframes 1\nexpect pref Launches 5\n");
  ASSERT_EQ(lines.code, 0) << Describe(lines);
  EXPECT_NE(lines.out.find(randomLine(7)), std::string::npos) << lines.out;
  // Guards the checks around it: if both seeds drew the same number, they could not tell which one
  // was used.
  EXPECT_NE(randomLine(7), randomLine(0));
  EXPECT_NE(lines.out.find("[info] device language Japanese\n"), std::string::npos) << lines.out;
  EXPECT_NE(lines.out.find("[info] screen 540x960 at 480 dpi\n"), std::string::npos) << lines.out;
  // Now the seed comes from the run options, and the script has no device line.
  seed = 8;
  auto option = Run("frames 1\n");
  ASSERT_EQ(option.code, 0) << Describe(option);
  EXPECT_NE(option.out.find(randomLine(8)), std::string::npos) << option.out;
  EXPECT_NE(option.out.find(", seed 8\n"), std::string::npos) << option.out;
}

TEST_F(Runner, ARecordedRunReplaysItsPointerInputShakesAndNotifications) {
  record = dir / "rec.zrs";
  const std::string script =
      "frames 3\nshake 2\npause\nresume\nfocus off\nfocus on\ndown 1 10 20.5\nframes 2\nmove 1 30 40\nup 1 30 40\n"
      "frames 1 0.25\naccel 0.5 0 -1\nframes 12\nexpect field Probe RunnerProbe.shakes 2\n";
  auto played = Run(script, 0.1);
  ASSERT_EQ(played.code, 0) << Describe(played);
  std::string rec = ReadText(dir / "rec.zrs");
  // The recording writes the step on each frames line, so "frames 2" becomes "frames 2 0.1" and
  // the explicit 0.25 stays. A shake is written as plain accel lines, and a closing quit is added
  // that the script did not have.
  for (const char* line : {"\naccel 2 0 0\nframes 1 0.1\n", "\naccel -2 0 0\n", "\npause\nresume\nfocus off\nfocus on\n",
                           "\ndown 1 10 20.5\nframes 2 0.1\n", "\nmove 1 30 40\nup 1 30 40\nframes 1 0.25\n",
                           "\naccel 0.5 0 -1\nframes 12 0.1\nexpect field Probe RunnerProbe.shakes 2\nquit\n"})
    EXPECT_NE(rec.find(line), std::string::npos) << line << "\n" << rec;
  // Three frames of 0.1 s have passed, so the input belongs to frame 4 at 0.3 s.
  EXPECT_NE(rec.find("# frame 4 at 0.3000 s\naccel 2 0 0\n"), std::string::npos) << "input lines say their frame\n" << rec;

  // Replayed at another step: the same lines reach the game in the same frames at the same times.
  record.clear();
  // From here Run hands the script over as a replay. The record path is cleared first, so that the
  // replay does not record as well.
  replay = true;
  dir.Write("s.zrs", rec);
  // The replay must start from a fresh save folder, as the recorded run did.
  std::filesystem::remove_all(dir / "save");
  // This step differs from the recorded 0.1 on purpose: the steps written in the recording have to
  // win, or the "time" lines would differ.
  auto replayed = Run(rec, 1.0 / 30);
  ASSERT_EQ(replayed.code, 0) << Describe(replayed);
  EXPECT_EQ(ProbeLines(replayed.out), ProbeLines(played.out));
  // Keeps two empty lists from passing as equal. Language, screen, random, two shakes, two pause
  // and two focus lines already make nine.
  EXPECT_GT(ProbeLines(played.out).size(), 8u) << played.out;
}

}  // namespace

// The language check reads what a player sees: active, opaque, on-screen texts, each wrong one named by its path;
// single letters and the allowed words pass on a Japanese screen.
TEST_F(Runner, LanguageExpectationsListTheVisibleTextsOfTheOtherLanguage) {
  // Of the six texts three count: Hidden is inactive, Clear has an alpha of 0 and Away lies at x
  // 5000, outside the 1080 wide canvas. Hence the "of 3" in both messages.
  WriteGame(dir, R"({ "objects": [ { "name": "Canvas", "rect": {},
    "components": [ { "type": "Canvas", "referenceResolution": [1080, 1920] } ],
    "children": [
      { "name": "Back", "rect": { "position": [0, 300], "size": [400, 100] }, "components": [ { "type": "Text", "text": "戻る" } ] },
      { "name": "Letters", "rect": { "position": [0, 100], "size": [400, 100] }, "components": [ { "type": "Text", "text": "R · T · A  X  42" } ] },
      { "name": "Ok", "rect": { "position": [0, -100], "size": [400, 100] }, "components": [ { "type": "Text", "text": "OK" } ] },
      { "name": "Hidden", "active": false, "rect": { "size": [400, 100] }, "components": [ { "type": "Text", "text": "Hidden" } ] },
      { "name": "Clear", "rect": { "size": [400, 100] }, "components": [ { "type": "Text", "text": "Clear", "color": [1, 1, 1, 0] } ] },
      { "name": "Away", "rect": { "position": [5000, 0], "size": [400, 100] }, "components": [ { "type": "Text", "text": "Away" } ] }
    ] } ] })");
  // OK is given as an allowed word here; the next run leaves it out and fails on that very text.
  auto ok = Run("frames 1\nexpect language ja OK\n");
  EXPECT_EQ(ok.code, 0) << Describe(ok);
  auto ok2 = Run("frames 1\nexpect language ja\n");
  EXPECT_EQ(ok2.code, 1) << Describe(ok2);
  EXPECT_EQ(ok2.err, dir / "s.zrs" + ":2: expected every text on the screen in ja, found 1 of 3 in another language:\n"
                                     "  Canvas/Ok \"OK\" (\"OK\")\n");
  auto en = Run("frames 1\nexpect language en\n");
  EXPECT_EQ(en.code, 1) << Describe(en);
  // The message shows the whole text first, then the part that belongs to the other language.
  EXPECT_EQ(en.err, dir / "s.zrs" + ":2: expected every text on the screen in en, found 1 of 3 in another language:\n"
                                    "  Canvas/Back \"戻る\" (\"戻\")\n");
}

TEST_F(Runner, ApartExpectationsFailOnOverlappingRectanglesOnly) {
  // All three span the full width of 1080, and their pivot puts the lower edge at the y position.
  // Bar covers 190 to 370, Band 0 to 190 and Tall 0 to 195. Bar and Band only share an edge, which
  // is no overlap; Bar and Tall overlap by 195 - 190 = 5 in height.
  WriteGame(dir, R"({ "objects": [ { "name": "Canvas", "rect": {},
    "components": [ { "type": "Canvas", "referenceResolution": [1080, 1920] } ],
    "children": [
      { "name": "Bar", "rect": { "anchors": [0, 0, 1, 0], "pivot": [0.5, 0], "position": [0, 190], "size": [0, 180] } },
      { "name": "Band", "rect": { "anchors": [0, 0, 1, 0], "pivot": [0.5, 0], "position": [0, 0], "size": [0, 190] } },
      { "name": "Tall", "rect": { "anchors": [0, 0, 1, 0], "pivot": [0.5, 0], "position": [0, 0], "size": [0, 195] } }
    ] } ] })");
  auto touching = Run("frames 1\nexpect apart Canvas/Bar Canvas/Band\n");
  EXPECT_EQ(touching.code, 0) << Describe(touching);
  auto over = Run("frames 1\nexpect apart Canvas/Bar Canvas/Tall\n");
  EXPECT_EQ(over.code, 1) << Describe(over);
  EXPECT_NE(over.err.find(":2: expected Canvas/Bar and Canvas/Tall apart on the screen, found them overlapping by 1080 x 5 "
                          "pixels"), std::string::npos) << over.err;
  // A target that does not exist counts as a failed expectation, code 1, not as an error in the
  // script.
  auto missing = Run("frames 1\nexpect apart Canvas/Bar Canvas/Nothing\n");
  EXPECT_EQ(missing.code, 1) << Describe(missing);
}
