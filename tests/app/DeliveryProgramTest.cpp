// `zuravi pack`, `zuravi serve` and a scripted run of the sample that downloads its episode over loopback HTTP.
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>

#include "app/AppTestSupport.h"

namespace {

using namespace app_test;

// `zuravi serve DIR --port 0` as a child process.
struct ServeProcess : LoopbackVerbProcess {
  // The base constructor waits for the child's first output line, so Port() is final once this
  // returns; it stays 0 when that line holds no loopback address.
  explicit ServeProcess(const std::string& dir) : LoopbackVerbProcess("serve", dir) {}
};

size_t CountLines(const std::string& text, const std::string& prefix) {
  size_t n = 0;
  for (auto& l : Lines(text)) n += l.rfind(prefix, 0) == 0 ? 1 : 0;
  return n;
}

TEST(DeliveryProgram, PackThenServeThenARunDownloadsTheEpisodeAndInstantiatesItsLevelOnceCached) {
  TempDir dir;
  const std::string sample = std::string(ZR_CONTENT_DIR) + "/sample";
  Output pack = RunZuravi({"pack", sample, "--out", dir / "packed"});
  ASSERT_EQ(pack.code, 0) << Describe(pack);
  EXPECT_NE(pack.out.find("pack: Ep1.zip written"), std::string::npos) << pack.out;
  ASSERT_TRUE(fs::is_regular_file(dir / "packed/catalog.json"));

  // Declared after dir, so an early return from a failed ASSERT stops the child before dir is
  // destroyed.
  ServeProcess serve(dir / "packed");
  ASSERT_GT(serve.Port(), 0) << serve.FirstLine();
  // RunZuravi puts this word into the shell command without quoting it, so it must hold no spaces
  // or shell characters.
  const std::string address = "ZURAVI_CONTENT_ADDRESS=http://127.0.0.1:" + std::to_string(serve.Port());
  const std::string script = std::string(ZR_TEST_DATA_DIR) + "/app/scripts/episode_download.zrs";
  // Both starts share one save folder and one server, so the second finds what the first left
  // behind.
  for (int start = 1; start <= 2; ++start) {
    SCOPED_TRACE("start " + std::to_string(start));
    Output run = RunZuravi({"run", sample, "--scene", "EpisodePlay", "--script", script, "--save-dir", dir / "save"},
                           {address});
    EXPECT_EQ(run.code, 0) << Describe(run);
  }
  std::string served;
  // Stop sends SIGTERM and reads the pipe to its end, so the request lines can be counted only
  // after it. Code 0 also shows that the program exits normally on that signal; death by the
  // signal would give -1.
  EXPECT_EQ(serve.Stop(&served), 0);
  EXPECT_EQ(CountLines(served, "serve: GET /catalog.json 200"), 2u) << served;
  EXPECT_EQ(CountLines(served, "serve: GET /Ep1.zip 200"), 1u) << "the second start uses the cache\n" << served;
}

TEST(DeliveryProgram, LintChecksEpisodePrefabsAgainstTheirOwnFolder) {
  TempDir dir;
  WriteGame(dir, R"({ "objects": [] })",
            {{"episodes/Ep1/images/wall.svg", "<svg xmlns='http://www.w3.org/2000/svg' width='4' height='4'/>"},
             {"episodes/Ep1/prefabs/Room.json",
              R"({ "objects": [ { "name": "Room", "rect": {}, "components": [ { "type": "Image", "sprite": "images/wall.svg" } ] } ] })"},
             {"episodes/Ep1/prefabs/Broken.json",
              R"({ "objects": [ { "name": "Broken", "components": [ { "type": "Wobbler" } ] } ] })"}});
  Output lint = RunZuravi({"lint", dir / "game"});
  EXPECT_EQ(lint.code, 1) << Describe(lint);
  auto lines = Lines(lint.out);
  ASSERT_EQ(lines.size(), 2u) << Describe(lint);
  EXPECT_EQ(lines[0].rfind("episodes/Ep1/prefabs/Broken.json: Broken: components[0]: unknown component type", 0), 0u)
      << lines[0];
  // Five files are written, but the expected count is 4: game.json, the scene and the two prefabs,
  // without the SVG picture.
  EXPECT_EQ(lines[1], "lint: 4 files, 1 finding");
}

TEST(DeliveryProgram, PackAndServeRefuseWhatTheyCannotUse) {
  TempDir dir;
  WriteGame(dir, R"({ "objects": [] })");
  struct Case {
    std::vector<std::string> args;
    std::string error;
  };
  // RunZuravi returns only when the program ends, so the serve cases must be refused at start; a
  // server that began listening would block the test. Port 70000 is above the highest TCP port,
  // 65535.
  for (auto& c : std::vector<Case>{
           {{"pack", dir / "game", "--out", dir / "out"}, "no episodes folder"},
           {{"pack", dir / "game"}, "pack needs --out DIR"},
           {{"serve", dir / "missing"}, "is not a folder"},
           {{"serve", dir / "game", "--port", "70000"}, "--port takes a port number"},
       }) {
    Output o = RunZuravi(c.args);
    EXPECT_EQ(o.code, 2) << Describe(o);
    EXPECT_NE(o.err.find(c.error), std::string::npos) << Describe(o);
  }
}

}  // namespace
