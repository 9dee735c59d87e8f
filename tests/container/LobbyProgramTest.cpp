// The container sample as a player gets it: `zuravi pack content/container`, `zuravi serve` on loopback, and
// scripted runs of the lobby (tests/container/scripts): download and play level 1 to its clear, a second start
// from the cache in the same save folder, with the level menu's restart (the episode's title, then level 1 from its
// start) and its way back to the lobby, and a server whose bundle is corrupt.
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>

#include "app/AppTestSupport.h"

namespace {

using namespace app_test;

// `zuravi serve DIR --port 0` as a child process.
struct ServeProcess : LoopbackVerbProcess {
  explicit ServeProcess(const std::string& dir) : LoopbackVerbProcess("serve", dir) {}
};

// RunZuravi from the folder cwd (a script's pictures are written relative to it).
Output RunZuraviIn(const std::string& cwd, const std::vector<std::string>& args) { return RunZuravi(args, {}, cwd); }

// Only lines that begin with prefix are counted, since rfind with position 0 can match nowhere but
// at the start. A prefix that stops before the status code therefore counts requests whatever
// their answer.
size_t CountLines(const std::string& text, const std::string& prefix) {
  size_t n = 0;
  for (auto& l : Lines(text)) n += l.rfind(prefix, 0) == 0 ? 1 : 0;
  return n;
}

// The source folder of the sample: pack, run and lint are all given this same path.
const std::string GAME = std::string(ZR_CONTENT_DIR) + "/container";
std::string Script(const std::string& name) { return std::string(ZR_TEST_DATA_DIR) + "/container/scripts/" + name; }

TEST(LobbyProgram, DownloadPlayToTheClearThenASecondStartFromTheCacheAndARestartFromTheMenu) {
  TempDir dir;
  Output pack = RunZuravi({"pack", GAME, "--out", dir / "packed"});
  ASSERT_EQ(pack.code, 0) << Describe(pack);
  ServeProcess serve(dir / "packed");
  // With port 0 the system picks a free port, so the number is known only once the server is up.
  // The runs below need it for their URL, hence ASSERT.
  ASSERT_GT(serve.Port(), 0);
  // The order matters: both runs share one save folder, and the second finds there what the first
  // downloaded.
  for (const char* script : {"lobby.1.zrs", "lobby.2.zrs"}) {
    SCOPED_TRACE(script);
    Output run = RunZuraviIn(dir.Root(), {"run", GAME, "--content-url", serve.Url(), "--script", Script(script),
                                           "--save-dir", dir / "save"});
    // EXPECT rather than ASSERT, so a failed first script still lets the second one run and the
    // server's log be examined.
    EXPECT_EQ(run.code, 0) << Describe(run);
  }
  // The scripts write their pictures relative to the working directory, which is the root of dir.
  // Only their existence is checked, not what they show.
  EXPECT_TRUE(fs::is_regular_file(dir / "lobby.png"));
  EXPECT_TRUE(fs::is_regular_file(dir / "start_panel.png"));
  EXPECT_TRUE(fs::is_regular_file(dir / "clear.png"));
  EXPECT_TRUE(fs::is_regular_file(dir / "restart_title.png"));
  EXPECT_TRUE(fs::is_regular_file(dir / "restart.png"));
  std::string served;
  // Stop comes after both runs, so served holds the requests of the two together.
  serve.Stop(&served);
  // One successful answer over two runs means the second run made no successful download of its
  // own.
  EXPECT_EQ(CountLines(served, "serve: GET /Ep1.zip 200"), 1u) << "the second start downloads nothing\n" << served;
  // No status in this prefix: even a refused request for Ep2 would count.
  EXPECT_EQ(CountLines(served, "serve: GET /Ep2.zip"), 0u) << "only the episode played is downloaded\n" << served;
}

TEST(LobbyProgram, ACorruptBundleShowsTheRetryPanelAndPlaysNothing) {
  TempDir dir;
  Output pack = RunZuravi({"pack", GAME, "--out", dir / "packed"});
  ASSERT_EQ(pack.code, 0) << Describe(pack);
  {
    // Opening with in and out together keeps the existing contents; out alone would truncate the
    // bundle. The block closes the stream, so the changed byte is on disk before the server
    // starts.
    std::fstream f(dir / "packed/Ep1.zip", std::ios::in | std::ios::out | std::ios::binary);
    // Overwrites the single byte at offset 200, leaving the file's length and the rest of the
    // packed folder as they were.
    f.seekp(200);
    f.put('\x5a');
  }
  ServeProcess serve(dir / "packed");
  ASSERT_GT(serve.Port(), 0);
  Output run = RunZuravi({"run", GAME, "--content-url", serve.Url(), "--script", Script("corrupt.zrs"), "--save-dir",
                          dir / "save"});
  // A refused bundle does not make the run itself fail: the script is expected to finish with code
  // 0.
  EXPECT_EQ(run.code, 0) << Describe(run);
  EXPECT_FALSE(fs::exists(dir / "save/content/bundles/Ep1.zip")) << "a refused bundle is not kept";
}

TEST(LobbyProgram, LintReportsAnIdThatTwoLevelsOfOneEpisodeUse) {
  TempDir dir;
  // The %s is filled in by level below, not by printf. Only the object's name varies, so all three
  // levels carry the same id, "chest".
  const std::string door = R"({ "objects": [ { "name": "%s", "components": [ { "type": "UniqueId", "uniqueId": "chest" },
      { "type": "DoorController", "Id": "" } ] } ] })";
  auto level = [&](const std::string& name) {
    std::string s = door;
    s.replace(s.find("%s"), 2, name);
    return s;
  };
  WriteGame(dir, R"({ "objects": [] })",
            {{"episodes/Ep1/prefabs/Room.json", level("Room")},
             {"episodes/Ep1/prefabs/Hall.json", level("Hall")},
             {"episodes/Ep2/prefabs/Attic.json", level("Attic")}});  // another episode: its own namespace
  Output lint = RunZuravi({"lint", dir / "game"});
  EXPECT_EQ(lint.code, 1) << Describe(lint);
  auto lines = Lines(lint.out);
  // One finding plus the summary. A mirrored report for Hall, or one for Attic in Ep2, would make
  // a third line. ASSERT also guards the indexing below.
  ASSERT_EQ(lines.size(), 2u) << Describe(lint);
  EXPECT_EQ(lines[0], "episodes/Ep1/prefabs/Room.json: Room: UniqueId.uniqueId: the id \"chest\" is also used by "
                      "episodes/Ep1/prefabs/Hall.json (Hall: UniqueId.uniqueId): the levels of one episode share one "
                      "save namespace, so the two objects would overwrite each other's state (give one of them "
                      "another id)");
  // Three prefabs are listed above; the other two files come from WriteGame itself.
  EXPECT_EQ(lines[1], "lint: 5 files, 1 finding");
}

TEST(LobbyProgram, LintReportsAMenuWhoseRestartNamesNoLevelOfAnEpisode) {
  TempDir dir;
  const std::string menu = R"({ "objects": [ { "name": "MenuCanvas",
      "components": [ { "type": "MenuManager", "_titleSceneName": "Title" } ] } ] })";
  // The level holds the menu through a PrefabInstance on a child object, so lint has to follow
  // that reference to learn which episodes use the menu.
  const std::string level = R"({ "objects": [ { "name": "Level", "children": [ { "name": "Menu",
      "components": [ { "type": "PrefabInstance", "_prefab": "Menu" } ] } ] } ] })";
  const std::string title = R"({ "objects": [ { "name": "Title" } ] })";
  WriteGame(dir, R"({ "objects": [] })",
            {{"prefabs/Menu.json", menu},
             {"episodes/Ep1/prefabs/Level1.json", level},
             {"episodes/Ep1/prefabs/Title.json", title},
             {"episodes/Ep2/prefabs/Level2.json", level}});  // no Title: the Restart of Ep2 would find nothing
  Output lint = RunZuravi({"lint", dir / "game"});
  EXPECT_EQ(lint.code, 1) << Describe(lint);
  auto lines = Lines(lint.out);
  // Both episodes place the same menu, but Ep1 has its Title prefab, so only Ep2 yields a finding.
  ASSERT_EQ(lines.size(), 2u) << Describe(lint);
  // The finding is filed under the menu's prefab, where the name is written, and mentions the
  // level that places it.
  EXPECT_EQ(lines[0], "prefabs/Menu.json: MenuCanvas: MenuManager._titleSceneName: \"Title\" is no level of episode Ep2 "
                      "(placed in episodes/Ep2/prefabs/Level2.json; there is no episodes/Ep2/prefabs/Title.json), so "
                      "the menu's Restart would load nothing");
  EXPECT_EQ(lines[1], "lint: 6 files, 1 finding");

  // A game of its own: the title is a scene of the build list.
  TempDir alone;
  // Two menus in one scene: "Title" must be reported, while "Room" must be accepted as a scene of
  // the build list. A finding for Other would break the count of two lines below.
  WriteGame(alone, R"({ "objects": [ { "name": "MenuCanvas",
      "components": [ { "type": "MenuManager", "_titleSceneName": "Title" } ] },
      { "name": "Other", "components": [ { "type": "MenuManager", "_titleSceneName": "Room" } ] } ] })");
  lint = RunZuravi({"lint", alone / "game"});
  EXPECT_EQ(lint.code, 1) << Describe(lint);
  lines = Lines(lint.out);
  ASSERT_EQ(lines.size(), 2u) << Describe(lint);
  EXPECT_EQ(lines[0], "scenes/room.json: MenuCanvas: MenuManager._titleSceneName: \"Title\" is no scene of game.json's "
                      "build list, so the menu's Restart would load nothing");
}

TEST(LobbyProgram, TheContainerSampleLintsClean) {
  // The counterpart of the tests above, where a single finding is enough for exit code 1.
  Output lint = RunZuravi({"lint", GAME});
  EXPECT_EQ(lint.code, 0) << Describe(lint);
}

}  // namespace
