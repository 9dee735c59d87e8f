// `zuravi new`: the starter game passes lint and plays through its own script; a folder in use is left alone.
#include <gtest/gtest.h>

#include "app/AppTestSupport.h"

namespace {

using namespace app_test;

// Makes a game with zuravi new and then gives that same folder to lint, run and prefs, so each
// step rests on the files left by the one before. Exit codes tell the outcomes apart: 0 for
// success, 1 for a script whose expectation fails, 2 for a refused command. The second test covers
// the refusals and checks that what was already there keeps its content.
TEST(NewGame, TheStarterGamePassesLintAndItsOwnScript) {
  TempDir dir;
  const std::string game = dir / "My Escape";
  Output made = RunZuravi({"new", game});
  ASSERT_EQ(made.code, 0) << Describe(made);
  std::string config = ReadText(game + "/game.json");
  EXPECT_NE(config.find("\"id\": \"org.example.my_escape\""), std::string::npos) << config;
  EXPECT_NE(config.find("\"title\": \"My Escape\""), std::string::npos) << config;

  Output lint = RunZuravi({"lint", game});
  EXPECT_EQ(lint.code, 0) << Describe(lint);
  EXPECT_NE(lint.out.find("no findings"), std::string::npos) << Describe(lint);
  EXPECT_EQ(lint.out.find("warning"), std::string::npos) << Describe(lint);

  // The save folder is named so that prefs can still read it after the run has ended.
  Output run = RunZuravi({"run", game, "--script", game + "/scripts/clear.zrs", "--save-dir", dir / "save"});
  ASSERT_EQ(run.code, 0) << Describe(run);
  Output prefs = RunZuravi({"prefs", dir / "save"});
  EXPECT_NE(prefs.out.find("exit:Open"), std::string::npos) << "the door's state is saved\n" << Describe(prefs);

  // The script checks what it claims: against a door that does not open, it fails.
  std::string room = ReadText(game + "/scenes/room.json");
  size_t at = room.find("\"_doorState\": \"Close\"");
  ASSERT_NE(at, std::string::npos);
  // 21 is the length of the text searched for above, quotes included: 12 for the key, 2 for the
  // colon and space, 7 for the value.
  WriteText(game + "/scenes/room.json", room.replace(at, 21, "\"_doorState\": \"Locked\""));
  // No save folder is given, so the open door saved by the first run cannot reach this one.
  Output locked = RunZuravi({"run", game, "--script", game + "/scripts/clear.zrs"});
  EXPECT_EQ(locked.code, 1) << Describe(locked);

  // A title of one's own.
  Output titled = RunZuravi({"new", dir / "second", "--title", "The Study"});
  ASSERT_EQ(titled.code, 0) << Describe(titled);
  EXPECT_NE(ReadText(dir / "second/game.json").find("\"title\": \"The Study\""), std::string::npos);
  EXPECT_NE(ReadText(dir / "second/scenes/room.json").find("\"text\": \"The Study\""), std::string::npos);
}

TEST(NewGame, AFolderInUseIsLeftAlone) {
  TempDir dir;
  WriteText(dir / "taken/notes.txt", "mine");
  WriteText(dir / "file", "a file");
  // One target is a folder with a file in it, the other is itself a file; both must get the same
  // refusal.
  for (const char* name : {"taken", "file"}) {
    Output o = RunZuravi({"new", dir / name});
    EXPECT_EQ(o.code, 2) << Describe(o);
    EXPECT_NE(o.err.find("already exists and is not an empty folder; nothing was written"), std::string::npos)
        << Describe(o);
  }
  EXPECT_EQ(ReadText(dir / "taken/notes.txt"), "mine");
  EXPECT_FALSE(fs::exists(dir / "taken/game.json"));
  EXPECT_EQ(ReadText(dir / "file"), "a file");
  Output none = RunZuravi({"new"});
  EXPECT_EQ(none.code, 2) << Describe(none);
  EXPECT_NE(none.err.find("new takes one folder"), std::string::npos) << Describe(none);
}

}  // namespace
