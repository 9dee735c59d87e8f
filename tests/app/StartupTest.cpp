// Start-up of the program: the verbs that never show a window, play sound or a clip bind none of the heavy
// libraries (video, window, pictures, fonts, sound, OpenGL, models, downloads), and a clip still loads the video
// libraries when it is opened. The dynamic loader's own trace (LD_DEBUG=files) lists every library a run
// loaded, at start-up or later.
#include <gtest/gtest.h>

#include <algorithm>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include "app/window/ProcessSupport.h"

namespace {

using namespace zr::window_test;

const std::string SAMPLE = ZR_CONTENT_DIR "/sample";

// The libraries a run loaded (file names as the loader gives them), with a flag: loaded by dlopen.
struct Loaded {
  std::set<std::string> files;
  std::set<std::string> opened;  // loaded while running (dlopen), not at start-up
};

Loaded RunTraced(const TempDir& dir, const std::vector<std::string>& args, int* code) {
  std::vector<std::string> argv{ZURAVI_EXE};
  argv.insert(argv.end(), args.begin(), args.end());
  *code = RunToEnd(argv, {{"LD_DEBUG", "files"}}, dir.File("out.txt"), dir.File("err.txt"));
  Loaded loaded;
  const std::string err = ReadFile(dir.File("err.txt"));
  static const std::regex line(R"(file=(\S+) \[\d+\];\s+(needed|dynamically loaded) by)");
  for (std::sregex_iterator it(err.begin(), err.end(), line), end; it != end; ++it) {
    std::string file = (*it)[1].str();
    file = file.substr(file.find_last_of('/') + 1);
    loaded.files.insert(file);
    if ((*it)[2].str() == "dynamically loaded") loaded.opened.insert(file);
  }
  return loaded;
}

bool AnyStartsWith(const std::set<std::string>& files, const std::string& prefix) {
  for (const auto& f : files)
    if (f.rfind(prefix, 0) == 0) return true;
  return false;
}

const std::vector<std::string> HEAVY = {"libavcodec", "libavformat", "libavutil", "libswscale", "libSDL2",
                                        "libGL",      "libOpenGL",   "libEGL",    "libassimp", "libcurl",
                                        "librsvg",    "libcairo",    "libglib",   "libfreetype", "libharfbuzz"};

TEST(Startup, HeadlessVerbsLoadNoneOfTheHeavyLibraries) {
  TempDir dir;
  WriteFile(dir.File("one.zrs"), "frames 1\n");
  struct Verb {
    std::vector<std::string> args;
    std::vector<std::string> uses;  // the heavy libraries the verb needs for its own work
  };
  const std::vector<Verb> verbs = {
      {{"types"}, {}},
      // It reads the sample's models, and looks up the fonts game.json names (fontconfig reads font files).
      {{"lint", SAMPLE}, {"libassimp", "libfreetype"}},
      {{"run", SAMPLE, "--script", dir.File("one.zrs"), "--save-dir", dir.File("save")}, {}},
      {{"prefs", dir.File("save")}, {}},  // the store the run saved
  };
  for (const auto& verb : verbs) {
    SCOPED_TRACE(verb.args[0]);
    int code = 0;
    Loaded loaded = RunTraced(dir, verb.args, &code);
    EXPECT_EQ(code, 0) << ReadFile(dir.File("out.txt"));
    // The trace must have been read at all: the C library is always among the files.
    ASSERT_TRUE(AnyStartsWith(loaded.files, "libc.so")) << "no loader trace";
    for (const auto& heavy : HEAVY) {
      if (std::find(verb.uses.begin(), verb.uses.end(), heavy) != verb.uses.end()) continue;
      EXPECT_FALSE(AnyStartsWith(loaded.files, heavy)) << heavy << " was loaded";
    }
    if (!verb.uses.empty()) {
      EXPECT_TRUE(AnyStartsWith(loaded.opened, verb.uses[0])) << verb.uses[0] << " was not loaded on use";
    }
  }
}

TEST(Startup, AClipLoadsTheVideoLibrariesWhenItIsOpenedAndPlays) {
  TempDir dir;
  int code = 0;
  Loaded loaded = RunTraced(dir, {"run", SAMPLE, "--scene", "Media", "--script", ZR_TEST_DATA_DIR "/scripts/media.zrs",
                                  "--save-dir", dir.File("save")},
                            &code);
  EXPECT_EQ(code, 0) << ReadFile(dir.File("out.txt"));
  EXPECT_TRUE(AnyStartsWith(loaded.opened, "libavcodec")) << "the clip did not load the video libraries";
  EXPECT_TRUE(AnyStartsWith(loaded.opened, "libavformat"));
}

}  // namespace
