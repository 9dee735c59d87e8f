// The zuravi binary on small game folders written into a scratch folder: bad content, usage errors, exit codes.
#include <algorithm>
#include <functional>
#include <map>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <sys/stat.h>
#include <unistd.h>

#include "app/AppTestSupport.h"
#include "platform/prefs/SqlitePreferenceStore.h"

namespace {

using namespace app_test;

// A canvas with one child "Box"; the box's own keys are spliced in.
std::string SceneWithBox(const std::string& boxKeys) {
  return R"({ "objects": [ { "name": "Canvas", "id": "canvas",
      "rect": { "anchors": [0, 0, 0, 0], "position": [540, 960], "size": [1080, 1920] },
      "components": [ { "type": "Canvas" } ],
      "children": [ { "name": "Box", "id": "box", "rect": { "size": [200, 100] })" +
         (boxKeys.empty() ? "" : ", " + boxKeys) + R"( } ] } ] })";
}

struct BadSceneCase {
  // Becomes the last part of the test's name, so GoogleTest needs it to be unique in its list and
  // made of letters and digits.
  const char* name;
  // The whole text of the scene file, not just the keys of the box.
  std::string scene;
  std::string finding;  // the one line both verbs print (a prefix of it when the line goes on)
};
// GoogleTest finds this overload through the type's namespace and uses it to show the parameter;
// without it, a failure would show the raw bytes of the struct.
void PrintTo(const BadSceneCase& c, std::ostream* os) { *os << c.name; }

// Adds nothing of its own; it ties the TEST_P body to the list of cases below.
class BadScene : public ::testing::TestWithParam<BadSceneCase> {};

// Lint exits with 1 because it did its work and found something, while run exits with 2 because it
// could not start on such content. Each scene holds exactly one mistake, so that one line from
// either verb is the full answer.
TEST_P(BadScene, LintAndRunEachPrintOneLineNamingFileObjectAndFieldAndFail) {
  const auto& c = GetParam();
  TempDir dir;
  WriteGame(dir, c.scene);

  Output lint = RunZuravi({"lint", dir / "game"});
  ASSERT_EQ(lint.code, 1) << Describe(lint);
  auto lines = Lines(lint.out);
  // Must be an ASSERT: the lines are indexed right after, and with fewer of them that would read
  // past the end.
  ASSERT_EQ(lines.size(), 2u) << Describe(lint);
  // rfind with position 0 can match only at the very start, so this is a test for a prefix. It
  // lets a case leave out the end of a message, as WrongValueTypeOfField does.
  EXPECT_EQ(lines[0].rfind(c.finding, 0), 0u) << Describe(lint);
  // The two files are game.json and the scene.
  EXPECT_EQ(lines[1], "lint: 2 files, 1 finding");

  Output run = RunZuravi({"run", dir / "game", "--save-dir", dir / "save"});
  ASSERT_EQ(run.code, 2) << Describe(run);
  auto errLines = Lines(run.err);
  ASSERT_EQ(errLines.size(), 1u) << Describe(run);
  // Compares the whole lines, so the part of a message that a case leaves out is still held equal
  // between the two verbs.
  EXPECT_EQ(errLines[0], lines[0]) << "run and lint word the problem alike";
}

INSTANTIATE_TEST_SUITE_P(
    Cases, BadScene,
    ::testing::Values(
        BadSceneCase{"SyntaxError", R"({ "objects": [ { "name": "Canvas" ] })", "scenes/room.json:1:35: syntax error"},
        BadSceneCase{"UnknownComponentType", SceneWithBox(R"("components": [ { "type": "Wobbler" } ])"),
                     "scenes/room.json: Canvas/Box: components[0]: unknown component type \"Wobbler\""},
        BadSceneCase{"UnknownField", SceneWithBox(R"("components": [ { "type": "Image", "colour": [1, 0, 0, 1] } ])"),
                     "scenes/room.json: Canvas/Box: Image.colour: unknown field \"colour\" of Image; did you mean \"color\"?"},
        BadSceneCase{"ListenerComponentOneSlipAway",
                     SceneWithBox(R"("components": [ { "type": "Image" }, { "type": "Button",
                        "onClick": [ { "target": "#box", "component": "Imgae", "method": "SetColor" } ] } ])"),
                     "scenes/room.json: Canvas/Box: Button.onClick[0]: unknown component type \"Imgae\"; did you mean \"Image\"?"},
        BadSceneCase{"WrongValueTypeOfField", SceneWithBox(R"("components": [ { "type": "Image", "color": true } ])"),
                     "scenes/room.json: Canvas/Box: Image.color: "},
        BadSceneCase{"WrongValueTypeOfObjectKey", SceneWithBox(R"("active": "yes")"),
                     "scenes/room.json: Canvas/Box: active: "},
        BadSceneCase{"DanglingListenerTarget",
                     SceneWithBox(R"("components": [ { "type": "Image" }, { "type": "Button",
                        "onClick": [ { "target": "#nothing", "method": "SetActive", "arg": false } ] } ])"),
                     "scenes/room.json: Canvas/Box: Button.onClick[0]: listener target \"#nothing\" does not resolve: no object has the id \"nothing\""},
        BadSceneCase{"DanglingFieldReference",
                     SceneWithBox(R"("components": [ { "type": "Button", "targetImage": "Canvas/Missing" } ])"),
                     "scenes/room.json: Canvas/Box: Button.targetImage: reference \"Canvas/Missing\" does not resolve: no object at that path"},
        BadSceneCase{"DanglingBackView",
                     SceneWithBox(R"("components": [ { "type": "ImageLookPosition", "_backTo": "#wall9" } ])"),
                     "scenes/room.json: Canvas/Box: ImageLookPosition._backTo: reference \"#wall9\" does not resolve: no object has the id \"wall9\""},
        BadSceneCase{"DanglingViewButtonDestination",
                     SceneWithBox(R"("components": [ { "type": "LookPosButton", "_nextLookPosition": "Canvas/Desk" } ])"),
                     "scenes/room.json: Canvas/Box: LookPosButton._nextLookPosition: reference \"Canvas/Desk\" does not resolve: no object at that path"},
        BadSceneCase{"UnknownObjectKey", SceneWithBox(R"("colour": 3)"),
                     "scenes/room.json: Canvas/Box: colour: unknown object key \"colour\""},
        BadSceneCase{"MissingPicture", SceneWithBox(R"("components": [ { "type": "Image", "sprite": "images/none.png" } ])"),
                     "scenes/room.json: Canvas/Box: Image.sprite: picture \"images/none.png\" is missing"},
        BadSceneCase{"NotAnObjectsDocument", R"({ "things": [] })", "scenes/room.json: "},
        BadSceneCase{"MissingSceneFile", "", "scenes/room.json: cannot be read"},
        BadSceneCase{"NumberBeyondDouble", SceneWithBox(R"("components": [ { "type": "Image", "color": [1, 1e400, 0, 1] } ])"),
                     "scenes/room.json:4:131: objects[0].children[0].components[0].color[1]: the number 1e400 is "
                     "beyond the range of a double"},
        BadSceneCase{"NestedTooDeep", "{ \"objects\": " + std::string(40000, '[') + std::string(40000, ']') + " }",
                     "scenes/room.json:1:525: objects[0][0][0]...(504 more)...[0][0][0][0]: lists and "
                     "objects nest deeper than 512 levels"}),
    [](const auto& info) { return std::string(info.param.name); });

struct BadGameFileCase {
  const char* name;
  // Takes the place of the valid game.json, while the scene beside it stays correct.
  std::string gameJson;
  // The start of the line; it may stop where the rest of the message does not matter.
  std::string finding;
};
// Shows the case by name in failure messages, as for the scene cases.
void PrintTo(const BadGameFileCase& c, std::ostream* os) { *os << c.name; }

class BadGameFile : public ::testing::TestWithParam<BadGameFileCase> {};

// Here run goes first and its single line is the measure: lint has to contain the same line, but
// may report more around it.
TEST_P(BadGameFile, RunRefusesAndLintReportsTheKey) {
  const auto& c = GetParam();
  TempDir dir;
  WriteGame(dir, SceneWithBox(""));
  // Has to come after WriteGame, which sets up a complete game; this replaces only its game.json.
  dir.Write("game/game.json", c.gameJson);

  Output run = RunZuravi({"run", dir / "game", "--save-dir", dir / "save"});
  ASSERT_EQ(run.code, 2) << Describe(run);
  auto errLines = Lines(run.err);
  ASSERT_EQ(errLines.size(), 1u) << Describe(run);
  EXPECT_EQ(errLines[0].rfind(c.finding, 0), 0u) << Describe(run);
  // A game that cannot be started must leave no trace, not even an empty save folder.
  EXPECT_FALSE(fs::exists(dir / "save")) << "nothing is written before the game is known to be readable";

  Output lint = RunZuravi({"lint", dir / "game"});
  ASSERT_EQ(lint.code, 1) << Describe(lint);
  // Searches with the full line from run rather than the prefix of the case, so both verbs must
  // word the problem the same way.
  EXPECT_NE(lint.out.find(errLines[0]), std::string::npos) << Describe(lint);
}

// Findings name the key by its path, as in scenes[0].file; problems met while reading the JSON
// text also give a line and column. The number 2e308 is good JSON but above the largest double,
// about 1.8e308, so it is reported at 2:60, where it starts in the second line of the raw string.
// The indentation of that second line is therefore part of the case.
INSTANTIATE_TEST_SUITE_P(
    Cases, BadGameFile,
    ::testing::Values(
        BadGameFileCase{"SyntaxError", R"({ "title": "T", )", "game.json:1:"},
        BadGameFileCase{"NoTitle", R"({ "scenes": [ { "name": "Room", "file": "scenes/room.json" } ] })",
                        "game.json: title: missing"},
        BadGameFileCase{"ScenesNotAList", R"({ "title": "T", "scenes": "scenes/room.json" })",
                        "game.json: scenes: expected a non-empty list"},
        BadGameFileCase{"SceneWithoutFile", R"({ "title": "T", "scenes": [ { "name": "Room" } ] })",
                        "game.json: scenes[0].file: missing"},
        BadGameFileCase{"StartSceneNotListed",
                        R"({ "title": "T", "scenes": [ { "name": "Room", "file": "scenes/room.json" } ],
                            "startScene": "Hall" })",
                        "game.json: startScene: \"Hall\" is not in the build list"},
        BadGameFileCase{"UnknownKey",
                        R"({ "title": "T", "scenes": [ { "name": "Room", "file": "scenes/room.json" } ], "tittle": 1 })",
                        "game.json: tittle: unknown key"},
        BadGameFileCase{"ResolutionNotWholePixels",
                        R"({ "title": "T", "scenes": [ { "name": "Room", "file": "scenes/room.json" } ],
                            "referenceResolution": [1080.5, 1920] })",
                        "game.json: referenceResolution: expected [width, height]"},
        BadGameFileCase{"SceneFileIsAFolder", R"({ "title": "T", "scenes": [ { "name": "Room", "file": "scenes" } ] })",
                        "game.json: scenes[0].file: \"scenes\" is a folder, not a scene file"},
        BadGameFileCase{"SceneFileOutsideTheFolder",
                        R"({ "title": "T", "scenes": [ { "name": "Room", "file": "../room.json" } ] })",
                        "game.json: scenes[0].file: \"../room.json\" must be a path inside the game folder"},
        BadGameFileCase{"NumberBeyondDouble",
                        R"({ "title": "T", "scenes": [ { "name": "Room", "file": "scenes/room.json" } ],
                            "services": { "ads": { "rate": 2e308 } } })",
                        "game.json:2:60: services.ads.rate: the number 2e308 is beyond the range of a double"}),
    [](const auto& info) { return std::string(info.param.name); });

struct LintFileCase {
  const char* name;
  // Relative to the game folder; the cases put prefabs under prefabs/, also in a subfolder, and
  // records under data/.
  std::string path;
  std::string content;
  std::string finding;
};
// Shows the case by name in failure messages.
void PrintTo(const LintFileCase& c, std::ostream* os) { *os << c.name; }

class LintOtherFiles : public ::testing::TestWithParam<LintFileCase> {};

// The game and its scene are valid here, so the single finding must come from the one extra file,
// although no scene refers to it.
TEST_P(LintOtherFiles, PrefabsAndDataFilesAreCheckedToo) {
  const auto& c = GetParam();
  TempDir dir;
  // The last argument adds files to the game folder, as pairs of path and content.
  WriteGame(dir, SceneWithBox(""), {{c.path, c.content}});
  Output lint = RunZuravi({"lint", dir / "game"});
  ASSERT_EQ(lint.code, 1) << Describe(lint);
  auto lines = Lines(lint.out);
  ASSERT_EQ(lines.size(), 2u) << Describe(lint);
  EXPECT_EQ(lines[0].rfind(c.finding, 0), 0u) << Describe(lint);
  // Three files: game.json, the scene and the added one.
  EXPECT_EQ(lines[1], "lint: 3 files, 1 finding");
}

INSTANTIATE_TEST_SUITE_P(
    Cases, LintOtherFiles,
    ::testing::Values(
        LintFileCase{"PrefabUnknownField", "prefabs/ui/Card.json",
                     R"({ "objects": [ { "name": "Card", "rect": {}, "components": [ { "type": "Text", "txt": "a" } ] } ] })",
                     "prefabs/ui/Card.json: Card: Text.txt: unknown field"},
        LintFileCase{"PrefabWithTwoRoots", "prefabs/Pair.json", R"({ "objects": [ { "name": "A" }, { "name": "B" } ] })",
                     "prefabs/Pair.json: a prefab has exactly one root object"},
        LintFileCase{"DataUnknownRecordType", "data/items.json", R"({ "type": "NoSuchRecord" })",
                     "data/items.json: type: unknown record type \"NoSuchRecord\""},
        LintFileCase{"DataSyntaxError", "data/items.json", "{ \"type\": \"RectOffset\",\n  \"left\": }",
                     "data/items.json:2:"},
        LintFileCase{"PrefabNumberBeyondDouble", "prefabs/Big.json",
                     R"({ "objects": [ { "name": "Big", "transform": { "position": [0, 0, -1e309] } } ] })",
                     "prefabs/Big.json:1:67: objects[0].transform.position[2]: the number -1e309 is beyond"},
        LintFileCase{"DataNumberBeyondDouble", "data/items.json", "{ \"type\": \"RectOffset\",\n  \"left\": 1e400 }",
                     "data/items.json:2:11: left: the number 1e400 is beyond"}),
    [](const auto& info) { return std::string(info.param.name); });

// The four files are game.json, the scene, the prefab and the margins; the text file under data/
// is left out of the count. The output is compared in full, so any extra line makes the test fail.
TEST(Lint, CleanGameCountsEveryFileAndSaysNoFindings) {
  TempDir dir;
  WriteGame(dir, SceneWithBox(R"("components": [ { "type": "Image", "color": "#FF000080" } ])"),
            {{"prefabs/Card.json", R"({ "objects": [ { "name": "Card", "rect": {} } ] })"},
             {"data/margins.json", R"({ "type": "RectOffset", "left": 4 })"},
             {"data/notes.txt", "not a data file, not counted"}});
  Output lint = RunZuravi({"lint", dir / "game"});
  EXPECT_EQ(lint.code, 0) << Describe(lint);
  EXPECT_EQ(lint.out, "lint: 4 files, no findings\n");
}

// One box carries three independent mistakes: an unknown key, an unknown component type and a
// number as a color. Finding one of them must not hide the others.
TEST(Lint, EveryFindingOfAFileIsItsOwnLine) {
  TempDir dir;
  WriteGame(dir, SceneWithBox(R"("colour": 1, "components": [ { "type": "Wobbler" }, { "type": "Image", "color": 7 } ])"));
  Output lint = RunZuravi({"lint", dir / "game"});
  ASSERT_EQ(lint.code, 1) << Describe(lint);
  auto lines = Lines(lint.out);
  ASSERT_EQ(lines.size(), 4u) << Describe(lint);
  // Only the common start of the three lines is checked, which leaves their order open.
  for (size_t i = 0; i < 3; ++i) EXPECT_EQ(lines[i].rfind("scenes/room.json: Canvas/Box: ", 0), 0u) << lines[i];
  EXPECT_EQ(lines[3], "lint: 2 files, 3 findings");
}

// The ids with a finding have one part, two parts, or an empty part between two dots. The accepted
// ones have three or more filled parts, and may contain hyphens, digits and underscores.
TEST(Lint, AGameIdMustLookLikeNoOtherGamesId) {
  struct Case {
    std::string id;
    bool finding;
  };
  for (const Case& c : {Case{"sample", true}, Case{"example.sample", true}, Case{"org..sample", true},
                        Case{"org.example.sample", false}, Case{"io.github.some-one.room_2", false}}) {
    // Adds the id to the message of a failure inside this pass; otherwise the loop would not tell
    // which case it was.
    SCOPED_TRACE(c.id);
    TempDir dir;
    WriteGame(dir, SceneWithBox(""));
    // The raw string is closed and reopened around the id, so the id goes into the JSON as it is,
    // without escaping.
    dir.Write("game/game.json", R"({ "id": ")" + c.id + R"(", "title": "T",
                                     "scenes": [ { "name": "Room", "file": "scenes/room.json" } ] })");
    Output lint = RunZuravi({"lint", dir / "game"});
    EXPECT_EQ(lint.code, c.finding ? 1 : 0) << Describe(lint);
    if (c.finding) {
      // at(0) throws when lint printed nothing, where plain indexing would be undefined.
      EXPECT_EQ(Lines(lint.out).at(0).rfind("game.json: id: \"" + c.id + "\" may well be another game's id too", 0), 0u)
          << Describe(lint);
    }
  }
}

// Uses the sample from the content folder of the source tree, not a scratch copy. The read-only
// save tests further down play this same sample.
TEST(Lint, TheBundledSampleIsClean) {
  Output lint = RunZuravi({"lint", std::string(ZR_CONTENT_DIR) + "/sample"});
  EXPECT_EQ(lint.code, 0) << Describe(lint);
  EXPECT_NE(lint.out.find("no findings"), std::string::npos) << Describe(lint);
  EXPECT_EQ(lint.out.find("warning"), std::string::npos) << Describe(lint);
}

struct UsageCase {
  const char* name;
  std::vector<std::string> args;  // "GAME" is replaced by a valid game folder, "DIR" by an empty folder
  // Also chooses the stream to search: standard output for 0, standard error for anything else.
  int code;
  std::string text;  // expected in stdout (code 0) or stderr (otherwise)
};
// Shows the case by name in failure messages.
void PrintTo(const UsageCase& c, std::ostream* os) { *os << c.name; }

class Usage : public ::testing::TestWithParam<UsageCase> {};

// Each case gets its own valid game and an empty folder, so that a refusal can only come from the
// arguments.
TEST_P(Usage, ExitCodeAndMessage) {
  const auto& c = GetParam();
  TempDir dir;
  WriteGame(dir, SceneWithBox(""));
  fs::create_directories(dir / "empty");
  std::vector<std::string> args;
  // Only a whole argument is replaced: "GAME" and "DIR" become paths, while something like
  // DIR/nowhere is passed on as written.
  for (auto& a : c.args) args.push_back(a == "GAME" ? dir / "game" : a == "DIR" ? dir / "empty" : a);
  Output o = RunZuravi(args);
  EXPECT_EQ(o.code, c.code) << Describe(o);
  EXPECT_NE((c.code == 0 ? o.out : o.err).find(c.text), std::string::npos) << Describe(o);
  if (c.code != 0) {
    // Help texts may run over many lines; an error has to fit in one, which this holds for every
    // case with a code other than 0.
    EXPECT_EQ(Lines(o.err).size(), 1u) << "a usage error or bad input is one line\n" << Describe(o);
  }
}

// The cases use both ways to give a value, --dt 0 and --dt=fast. Some values have the right form
// but the wrong size: 0x100 is a width of 0, not a hexadecimal number, and 3000000000 does not fit
// a signed 32-bit integer, whose largest value is 2147483647. Expected texts are searched for
// anywhere in the output, so a case may give just the telling part.
INSTANTIATE_TEST_SUITE_P(
    Cases, Usage,
    ::testing::Values(
        UsageCase{"NoVerb", {}, 2, "zuravi: no verb given (zuravi --help lists the verbs)"},
        UsageCase{"Help", {"--help"}, 0, "zuravi run GAME [--scene S]"},
        UsageCase{"RunHelp", {"run", "--help"}, 0, "usage: zuravi run GAME"},
        UsageCase{"Version", {"--version"}, 0, "zuravi 0."},
        UsageCase{"UnknownVerb", {"frobnicate"}, 2, "unknown verb \"frobnicate\""},
        UsageCase{"RunWithoutGame", {"run"}, 2, "zuravi run: run takes one game folder (see zuravi run --help)"},
        UsageCase{"RunUnknownOption", {"run", "GAME", "--speed", "2"}, 2, "zuravi run: unknown option --speed (see zuravi run --help)"},
        UsageCase{"RunOptionWithoutValue", {"run", "GAME", "--scene"}, 2, "--scene needs a value"},
        UsageCase{"RunZeroStep", {"run", "GAME", "--dt", "0"}, 2, "--dt must be"},
        UsageCase{"RunStepNotANumber", {"run", "GAME", "--dt=fast"}, 2, "--dt takes a number"},
        UsageCase{"RunFramesNotANumber", {"run", "GAME", "--frames", "-3"}, 2, "--frames takes a whole number"},
        UsageCase{"RunBadDensity", {"run", "GAME", "--dpi", "0"}, 2, "zuravi run: --dpi takes a pixel density"},
        UsageCase{"RunBadSize", {"run", "GAME", "--size", "1080"}, 2, "zuravi run: --size takes WIDTHxHEIGHT"},
        UsageCase{"PlayBadSize", {"play", "GAME", "--size", "0x100"}, 2, "zuravi play: --size takes WIDTHxHEIGHT"},
        UsageCase{"RunSceneNotListed", {"run", "GAME", "--scene", "Hall"}, 2, "\"Hall\" is not in the build list"},
        UsageCase{"RunMissingScript", {"run", "GAME", "--script", "DIR/none.zrs"}, 2, "the script cannot be read"},
        UsageCase{"RunMissingFolder", {"run", "DIR/nowhere"}, 2, "not a game folder"},
        UsageCase{"RunFolderWithoutGameFile", {"run", "DIR"}, 2, "/empty: not a game folder (no game.json)"},
        UsageCase{"LintWithoutGame", {"lint"}, 2, "lint takes one game folder"},
        UsageCase{"LintNotAGameFolder", {"lint", "DIR"}, 2, "not a game folder (no game.json)"},
        UsageCase{"ShotNotPng", {"shot", "GAME", "--out", "DIR/x.jpg"}, 2,
                  "zuravi shot: --out " /* the folder */},
        UsageCase{"ShotUnknownLanguageOption", {"shot", "GAME", "--out", "DIR/x.png", "--lang"}, 2, "--lang needs a value"},
        UsageCase{"TypesWithArguments", {"types", "x"}, 2, "zuravi types: types takes no arguments (see zuravi types --help)"},
        UsageCase{"PrefsWithoutStore", {"prefs", "DIR"}, 2, "has no preference store"},
        UsageCase{"PrefsTwoFolders", {"prefs", "DIR", "DIR"}, 2, "prefs takes one save folder"},
        UsageCase{"PrefsBadSetting", {"prefs", "DIR", "--set", "A=yes"}, 2, "--set takes KEY=JSON"},
        UsageCase{"PrefsIntOutOfRange", {"prefs", "DIR", "--set", "A=3000000000"}, 2, "--set takes KEY=JSON"}),
    [](const auto& info) { return std::string(info.param.name); });

// The suite made from the cases above is called Cases/Usage, so a plain TEST may use the name
// Usage next to it.
TEST(Usage, EachVerbsHelpIsItsOwnUsage) {
  for (std::string verb : {"play", "run", "shot", "lint", "prefs", "types"}) {
    SCOPED_TRACE(verb);
    Output o = RunZuravi({verb, "--help"});
    EXPECT_EQ(o.code, 0) << Describe(o);
    EXPECT_EQ(o.out.rfind("usage: zuravi " + verb, 0), 0u) << Describe(o);
    for (std::string other : {"play", "run", "shot", "lint", "prefs", "types"})
      if (other != verb) {
        // The space after the verb is part of the search, so only a usage-like mention such as
        // "zuravi run GAME" counts. Each help text is checked against the five other verbs in the
        // list.
        EXPECT_EQ(o.out.find("zuravi " + other + " "), std::string::npos) << other << "\n" << o.out;
      }
  }
}

// The expected rows fix the table format as well as the defaults: name, type, then the default
// written as JSON, which is why the enum value stands in quotes and the float is 2.0.
TEST(Types, EachFieldRowShowsTheDefaultOfAFreshInstance) {
  Output types = RunZuravi({"types"});
  ASSERT_EQ(types.code, 0) << Describe(types);
  // The row of a field inside the section of its type.
  auto row = [&](const std::string& type, const std::string& field) {
    // The line breaks on both sides make this match a whole heading, so a type whose name merely
    // begins the same way is not taken.
    size_t section = types.out.find("\n### " + type + "\n");
    // A failed lookup returns a text instead of stopping, so the EXPECT_EQ that called it prints
    // what was not found.
    if (section == std::string::npos) return std::string("no section ") + type;
    // For the last type there is no next heading and end is npos. As the largest value of its type
    // it still works as a limit below.
    size_t end = types.out.find("\n### ", section + 1);
    size_t at = types.out.find("| `" + field + "` |", section);
    // A field name can occur in several types. A match past the next heading belongs to another
    // type and counts as not found.
    if (at == std::string::npos || at > end) return std::string("no row ") + field;
    // Cuts from the start of the row up to its line break, which is left out.
    return types.out.substr(at, types.out.find('\n', at) - at);
  };
  EXPECT_EQ(row("PasswordPanel", "_pauseWhenOpen"), "| `_pauseWhenOpen` | float | `2.0` |");
  EXPECT_EQ(row("DoorController", "_doorState"),
            "| `_doorState` | enum(Locked/Close/Open/InProcess/Unlocked/LockAnotherProgress/Change2ndId/Change3rdId) | "
            "`\"Locked\"` |");
  EXPECT_EQ(row("DoorController", "_isAutoOpening"), "| `_isAutoOpening` | bool | `true` |");
  // Unset references and empty texts show nothing.
  EXPECT_EQ(row("PasswordPanel", "_closeButton"), "| `_closeButton` | ref<Button> |  |");
  EXPECT_EQ(row("PasswordPanel", "_password"), "| `_password` | string |  |");
}

// The three names have another ending, no ending, and .png in the middle only; just the end of the
// name decides.
TEST(Shot, ANameThatIsNotPngIsRefusedAndNothingIsWritten) {
  TempDir dir;
  WriteGame(dir, SceneWithBox(""));
  for (std::string name : {"x.jpg", "x", "x.png.txt"}) {
    Output o = RunZuravi({"shot", dir / "game", "--out", dir / name});
    EXPECT_EQ(o.code, 2) << Describe(o);
    EXPECT_NE(o.err.find("give a name ending in .png (see zuravi shot --help)"), std::string::npos) << Describe(o);
    // The refusal has to come before the output file is opened, or an empty file would stay
    // behind.
    EXPECT_FALSE(fs::exists(dir / name)) << name;
  }
}

TEST(Play, AMissingGameIsReportedBeforeAMissingDisplay) {
  TempDir dir;
  WriteGame(dir, SceneWithBox(""));
  // These go in front of the command as shell assignments. Empty values hide the display of the
  // machine the tests run on, so the result is the same on a desktop and on a server.
  const std::vector<std::string> noDisplay = {"DISPLAY=", "WAYLAND_DISPLAY=", "SDL_VIDEODRIVER="};
  // Both things are wrong here, the folder and the display; the message must be about the folder,
  // which the user can mistype.
  Output missing = RunZuravi({"play", dir / "nosuchgame"}, noDisplay);
  EXPECT_EQ(missing.code, 2) << Describe(missing);
  EXPECT_EQ(missing.err, dir / "nosuchgame" + ": not a game folder (no such folder)\n");
  // The same call with a game that exists gets past the folder check and stops at the display.
  Output found = RunZuravi({"play", dir / "game", "--save-dir", dir / "save"}, noDisplay);
  EXPECT_EQ(found.code, 2) << Describe(found);
  EXPECT_EQ(found.err.rfind("zuravi play: no display to open a window on", 0), 0u) << Describe(found);
  EXPECT_FALSE(fs::exists(dir / "save")) << "nothing is written without a window";
}

TEST(Program, EveryVerbTakesAGameFolderRelativeToTheWorkingDirectory) {
  TempDir dir;
  WriteGame(dir, SceneWithBox(""));
  // The && belongs to the prefix: the program starts only if the change of directory worked.
  const std::string cd = "cd " + ShellQuote(dir / "") + " &&";
  Output run = RunZuravi({"run", "game", "--save-dir", "save"}, {cd});
  EXPECT_EQ(run.code, 0) << Describe(run);
  // The relative save folder is also taken from the working directory, not from the game folder.
  EXPECT_TRUE(fs::exists(dir / "save/prefs.sqlite"));
  Output lint = RunZuravi({"lint", "game"}, {cd});
  EXPECT_EQ(lint.code, 0) << Describe(lint);
  Output prefs = RunZuravi({"prefs", "save"}, {cd});
  EXPECT_EQ(prefs.code, 0) << Describe(prefs);
  // The cd has to stand first. Shell assignments hold for the one command that follows them, so in
  // front of cd they would never reach the program.
  Output play = RunZuravi({"play", "game"}, {cd, "DISPLAY=", "WAYLAND_DISPLAY=", "SDL_VIDEODRIVER="});
  // Getting as far as the missing display proves that the relative game folder was found.
  EXPECT_NE(play.err.find("no display"), std::string::npos) << "the game was found\n" << Describe(play);
}

// Without --frames the run lasts a single frame. In the second call 30 frames of 0.05 s add up to
// the 1.5 s in the message.
TEST(Run, WithoutScriptRunsOneFrameOrTheFramesAsked) {
  TempDir dir;
  WriteGame(dir, SceneWithBox(""));
  Output one = RunZuravi({"run", dir / "game", "--save-dir", dir / "save"});
  EXPECT_EQ(one.code, 0) << Describe(one);
  EXPECT_NE(one.out.find("zuravi: run finished after 1 frames"), std::string::npos) << Describe(one);
  // Reuses the save folder of the first run, so this also starts from a store that already exists.
  Output many = RunZuravi({"run", dir / "game", "--save-dir", dir / "save", "--frames", "30", "--dt", "0.05"});
  EXPECT_EQ(many.code, 0) << Describe(many);
  EXPECT_NE(many.out.find("zuravi: run finished after 30 frames (1.5 s); quit sent at the end"), std::string::npos)
      << Describe(many);
}

// Three devices: one with no language given, one with a listed language and one with a language
// the game does not list. The last gets a notice but still runs with ko-KR, since --lang says what
// the device reports and not what the game supports.
TEST(Run, TheLanguageIsTheDevicesAndMayBeOneTheGameDoesNotList) {
  TempDir dir;
  WriteGame(dir, SceneWithBox(""));
  Output first = RunZuravi({"run", dir / "game", "--save-dir", dir / "save"});
  EXPECT_EQ(first.code, 0) << Describe(first);
  EXPECT_NE(first.out.find("language en (device: Other)"), std::string::npos) << Describe(first);
  Output ja = RunZuravi({"run", dir / "game", "--save-dir", dir / "save", "--lang", "ja"});
  EXPECT_NE(ja.out.find("language ja (device: Japanese)"), std::string::npos) << Describe(ja);
  // A listed language must not bring up the notice that the Korean run expects.
  EXPECT_EQ(ja.out.find("does not list"), std::string::npos) << Describe(ja);
  Output ko = RunZuravi({"run", dir / "game", "--save-dir", dir / "save", "--lang", "ko-KR"});
  EXPECT_EQ(ko.code, 0) << Describe(ko);
  EXPECT_NE(ko.out.find("zuravi: the game does not list the language \"ko-KR\" (languages: en, ja); the device "
                        "reports it anyway"),
            std::string::npos)
      << Describe(ko);
  EXPECT_NE(ko.out.find("language ko-KR (device: Korean)"), std::string::npos) << Describe(ko);
}

TEST(Run, WithoutSaveDirMakesATemporaryFolderNamesItAndRemovesItAtTheEnd) {
  TempDir dir;
  WriteGame(dir, SceneWithBox(""));
  // Points the system's temporary folder at the scratch folder, so that anything left behind can
  // be seen and cannot mix with files of other programs.
  Output o = RunZuravi({"run", dir / "game"}, {"TMPDIR=" + ShellQuote(dir / "")});
  ASSERT_EQ(o.code, 0) << Describe(o);
  const std::string marker = "zuravi: save folder ";
  auto at = o.out.find(marker);
  ASSERT_NE(at, std::string::npos) << Describe(o);
  std::string rest = o.out.substr(at + marker.size());
  // The folder name is what stands between the marker and the remark in brackets. If the remark
  // changes, the rest of the output is taken instead and the comparison below fails.
  std::string folder = rest.substr(0, rest.find(" (a new temporary folder, removed at the end)"));
  // dir / "" ends in a slash, and parent_path removes just that, so this compares with the scratch
  // folder itself and not with the folder above it.
  EXPECT_EQ(fs::path(folder).parent_path(), fs::path(dir / "").parent_path()) << folder;
  // Nothing is left behind in the temporary folder: the save folder and the store's side files are gone.
  std::vector<std::string> left;
  for (auto& e : fs::directory_iterator(dir / "")) left.push_back(e.path().filename().string());
  // Only the game written by WriteGame may remain.
  EXPECT_EQ(left, std::vector<std::string>{"game"});
}

TEST(Run, ScriptErrorsAreAllListedInOnePassBeforeAnythingRuns) {
  TempDir dir;
  WriteGame(dir, SceneWithBox(""));
  // Syntax errors and what the game does not have (scenes, components, fields, lines after quit) together, in
  // the order of the lines.
  dir.Write("bad.zrs",
            "frames 2\n"
            "jump 3\n"
            "# a comment\n"
            "tap\n"
            "expect field Canvas/Box Image.colour [1, 1, 1, 1]\n"
            "load Hall\n"
            "expect field #box Wobbler.size 1\n"
            "quit\n"
            "expect pref A 1\n"
            "expect state lamp Open\n"
            "frames 1\n"
            "set pref A 2\n"
            "expect sound Door from\n");
  Output o = RunZuravi({"run", dir / "game", "--script", dir / "bad.zrs", "--save-dir", dir / "save"});
  EXPECT_EQ(o.code, 2) << Describe(o);
  const std::string f = dir / "bad.zrs";
  auto lines = Lines(o.err);
  ASSERT_EQ(lines.size(), 8u) << Describe(o);
  EXPECT_EQ(lines[0].rfind(f + ":2: unknown command \"jump\"", 0), 0u) << lines[0];
  EXPECT_EQ(lines[1].rfind(f + ":4: usage: tap TARGET", 0), 0u) << lines[1];
  // The box in this scene has no Image at all; the check goes by the component type and not by the
  // objects of the scene.
  EXPECT_EQ(lines[2], f + ":5: Image has no field \"colour\"");
  EXPECT_EQ(lines[3], f + ":6: load Hall: the scene is not in the build list of game.json");
  EXPECT_EQ(lines[4], f + ":7: unknown component type \"Wobbler\"");
  const std::string afterQuit = "the run ends with the quit at line 8; only expect pref|nopref|state|nostate|log|nolog may follow it";
  EXPECT_EQ(lines[5], f + ":11: " + afterQuit);
  EXPECT_EQ(lines[6], f + ":12: " + afterQuit);
  EXPECT_EQ(lines[7], f + ":13: usage: expect sound CLIP [from SOURCE] [volume V]");
  EXPECT_EQ(o.out.find("save folder"), std::string::npos) << "nothing ran";
}

// scripts/play from another directory, in a copy of the source tree whose build steps are stand-ins (the
// program itself is the real one): the game folder is taken from where the user ran it.
TEST(PlayScript, TakesTheGameFolderFromTheDirectoryItWasRunIn) {
  TempDir dir;
  WriteGame(dir, SceneWithBox(""));
  // A small copy with just what scripts/play needs, so the test neither installs nor builds
  // anything and leaves the real tree alone.
  const fs::path tree = dir / "tree";
  fs::create_directories(tree / "scripts");
  fs::create_directories(tree / "build/release");
  fs::create_directories(dir / "bin");
  // The test data folder lies directly in the source tree, so its parent is the root that holds
  // scripts/.
  fs::copy_file(fs::path(ZR_TEST_DATA_DIR).parent_path() / "scripts/play", tree / "scripts/play");
  // Does nothing and reports success, so the script goes on to its next step.
  WriteText(tree / "scripts/install-deps", "#!/bin/sh\nexit 0\n");
  WriteText(dir / "bin/cmake", "#!/bin/sh\nexit 0\n");
  // A file written as plain text is not executable; add puts the owner's rights on top of those it
  // already has.
  fs::permissions(tree / "scripts/install-deps", fs::perms::owner_all, fs::perm_options::add);
  fs::permissions(dir / "bin/cmake", fs::perms::owner_all, fs::perm_options::add);
  // The link stands where the script looks for a release build and leads to the program under
  // test.
  fs::create_symlink(ZURAVI_EXE, tree / "build/release/zuravi");
  auto play = [&](const std::string& game) {
    std::string cmd = "cd " + ShellQuote(dir / "") + " && PATH=" + ShellQuote(dir / "bin") + ":\"$PATH\" DISPLAY= " +
                      "WAYLAND_DISPLAY= SDL_VIDEODRIVER= " + ShellQuote(tree / "scripts/play") + " " + ShellQuote(game) +
                      " >" + ShellQuote(dir / "out") + " 2>" + ShellQuote(dir / "err");
    int status = std::system(cmd.c_str());
    // system returns a wait status and not the exit code itself; -1 stands for a shell that did
    // not end normally, and no case expects it.
    return std::make_pair(WIFEXITED(status) ? WEXITSTATUS(status) : -1, ReadText(dir / "err"));
  };
  auto [code, err] = play("game");
  EXPECT_EQ(code, 2) << err;
  EXPECT_EQ(err.rfind("zuravi play: no display", 0), 0u) << "the game was found, only the display is missing\n" << err;
  // tie assigns to the two names bound by the first call, since a second structured binding could
  // not reuse them.
  std::tie(code, err) = play("nosuchgame");
  EXPECT_EQ(code, 2) << err;
  // The name is printed as the user typed it, not turned into a path inside the source tree.
  EXPECT_EQ(err, "nosuchgame: not a game folder (no such folder)\n");
}

struct FailedExpectationCase {
  const char* name;
  std::string line;
  std::string message;  // after "file:2: "
};
// Shows the case by name in failure messages.
void PrintTo(const FailedExpectationCase& c, std::ostream* os) { *os << c.name; }

class FailedExpectation : public ::testing::TestWithParam<FailedExpectationCase> {};

// The scene offers something for each kind of check: an active box with a white Image, an inactive
// child, and a canvas without an Image.
TEST_P(FailedExpectation, StopsTheRunWithFileLineExpectedAndFound) {
  const auto& c = GetParam();
  TempDir dir;
  WriteGame(dir, SceneWithBox(R"("components": [ { "type": "Image", "color": [1, 1, 1, 1] } ],
      "children": [ { "name": "Hidden", "id": "hidden", "active": false, "rect": {} } ])"));
  // The third line would fail as well. If the run went on after the first failure, its message
  // would be a second line on standard error.
  dir.Write("s.zrs", "frames 1\n" + c.line + "\nexpect scene Nowhere\n");
  Output o = RunZuravi({"run", dir / "game", "--script", dir / "s.zrs", "--save-dir", dir / "save"});
  // 1 means that the game ran and did not do what the script expects; 2 is kept for input that
  // cannot be used.
  EXPECT_EQ(o.code, 1) << Describe(o);
  auto lines = Lines(o.err);
  ASSERT_EQ(lines.size(), 1u) << "the run stops at the first failure\n" << Describe(o);
  EXPECT_EQ(lines[0], dir / "s.zrs" + ":2: " + c.message);
  EXPECT_NE(o.out.find("zuravi: run failed after"), std::string::npos) << Describe(o);
}

// The messages show the expected and the found value. For vectors the distance is the largest
// difference of one component: scale 2 2 1 against 1 1 1 is off by 1, not by the 1.41 of a
// straight line, and that exceeds the tolerance of 0.5 given as the last number. The box has local
// position 0 in a canvas at 540, 960, which is where its world position comes from.
INSTANTIATE_TEST_SUITE_P(
    Cases, FailedExpectation,
    ::testing::Values(
        FailedExpectationCase{"Scene", "expect scene Hall", "expected the scene \"Hall\", found \"Room\""},
        FailedExpectationCase{"ActiveButIsNot", "expect active #hidden true",
                              "expected #hidden to be active, found it inactive"},
        FailedExpectationCase{"InactiveButIsNot", "expect active Canvas/Box false",
                              "expected Canvas/Box to be inactive, found it active"},
        FailedExpectationCase{"ActiveOfMissing", "expect active Canvas/Ghost true",
                              "expected Canvas/Ghost to be active, found no object Canvas/Ghost"},
        FailedExpectationCase{"Exists", "expect exists #ghost true",
                              "expected #ghost to exist, found no object with the id \"ghost\""},
        FailedExpectationCase{"DoesNotExist", "expect exists Canvas/Box/Hidden false",
                              "expected no object Canvas/Box/Hidden, found Canvas/Box/Hidden"},
        FailedExpectationCase{"Field", "expect field #box Image.color [1, 0, 0, 1]",
                              "expected #box Image.color = [1,0,0,1], found [1.0,1.0,1.0,1.0]"},
        FailedExpectationCase{"FieldOfAbsentComponent", "expect field #canvas Image.color [1, 1, 1, 1]",
                              "expected #canvas Image.color = [1,1,1,1], found no Image on Canvas"},
        FailedExpectationCase{"WorldPosition", "expect worldposition #box [540, 900, 0]",
                              "expected #box at [540,900,0], found it at [540.0,960.0,0.0]"},
        FailedExpectationCase{"WorldPositionOfMissing", "expect worldposition #ghost [0, 0, 0]",
                              "expected #ghost at [0,0,0], found no object with the id \"ghost\""},
        FailedExpectationCase{"Log", "expect log the door opens",
                              "expected the log line \"the door opens\", found no such line among 0 lines"},
        FailedExpectationCase{"Pref", "expect pref SavedLevel 3", "expected the preference \"SavedLevel\" = int 3, found none"},
        FailedExpectationCase{"TapInactive", "tap #hidden", "tap #hidden: the object Canvas/Box/Hidden is inactive"},
        FailedExpectationCase{"TapMissing", "tap Canvas/Ghost", "tap Canvas/Ghost: no object Canvas/Ghost"},
        FailedExpectationCase{"State", "expect state lamp Open",
                              "expected the level state of \"lamp\" to be \"Open\", found no entry in the level store "
                              "(preference \"0\")"},
        FailedExpectationCase{"Position", "expect position #box 5 0 0",
                              "expected the local position of #box to be 5 0 0 (within 0.001), found 0 0 0 (off by 5)"},
        FailedExpectationCase{"PositionOfMissing", "expect position #ghost 0 0 0",
                              "expected the local position of #ghost to be 0 0 0 (within 0.001), found no object with "
                              "the id \"ghost\""},
        FailedExpectationCase{"Rotation", "expect rotation #box 0 0 0.5",
                              "expected the local rotation of #box to be 0 0 0.5 (within 0.01), found 0 0 0 (off by 0.5)"},
        FailedExpectationCase{"ScaleBeyondTolerance", "expect scale #box 2 2 1 0.5",
                              "expected the local scale of #box to be 2 2 1 (within 0.5), found 1 1 1 (off by 1)"},
        FailedExpectationCase{"Mixer", "expect mixer BGMVolume -20",
                              "expected the mixer parameter \"BGMVolume\" = -20 dB (within 0.01), found 0 dB"},
        FailedExpectationCase{"MixerUnknownParameter", "expect mixer Loudness 0",
                              "expected the mixer parameter \"Loudness\" = 0 dB, found no such exposed parameter"},
        FailedExpectationCase{"Sound", "expect sound door", "expected the sound \"door\", found it never played"}),
    [](const auto& info) { return std::string(info.param.name); });

// Also checks what counts as equal: 960.0004 passes for 960, and 1.0 and 1 are the same number in
// a field. A path with a space in it needs quotes.
TEST(Run, PassingExpectationsOfEveryKindExitZero) {
  TempDir dir;
  WriteGame(dir, SceneWithBox(R"("components": [ { "type": "Image", "color": [0.25, 0.5, 1, 1] } ],
      "children": [ { "name": "Hidden Lamp", "id": "lamp", "active": false, "rect": {} } ])"));
  dir.Write("s.zrs",
            "expect scene Room\n"
            "frames 3\n"
            "expect active Canvas/Box true\n"
            "expect active \"Canvas/Box/Hidden Lamp\" false\n"
            "expect exists #lamp true\n"
            "expect worldposition Canvas/Box [540, 960.0004, 0]\n"
            "expect exists Canvas/Nothing false\n"
            "expect field Canvas/Box Image.color [0.25, 0.5, 1.0, 1]\n"
            "expect nolog anything at all\n"
            "expect nopref SavedLevel\n"
            "wait 0.25\n"
            "quit\n"
            "expect nopref SavedLevel\n");
  Output o = RunZuravi({"run", dir / "game", "--script", dir / "s.zrs", "--save-dir", dir / "save", "--dt", "0.1"});
  EXPECT_EQ(o.code, 0) << Describe(o);
  // With every expectation met, standard error stays completely empty.
  EXPECT_EQ(o.err, "");
  // Three frames come from the script's second line. The wait of 0.25 s takes three more at 0.1 s
  // each, since two reach only 0.2; that makes 6 frames and 0.6 s, and quit adds none.
  EXPECT_NE(o.out.find("zuravi: run finished after 6 frames (0.6 s)\n"), std::string::npos) << Describe(o);
}

// Entries have the form id:state with tabs between them. The doubled backslash leaves \t in the
// script file, to be read there as an escape inside the quoted value.
TEST(Run, PreferencesSetBeforeTheSceneLoadsAndLevelStateIsReadWhateverTheOrder) {
  TempDir dir;
  WriteGame(dir, SceneWithBox(""));
  // The seeded store is the one the game starts from; entries are found by id in any order, the last of a repeated
  // id wins (as the game reads it), and the saved file is read after quit.
  dir.Write("s.zrs",
            "set pref 0 \"box:Open\\tlamp:Close\\tdrawer:Locked\\tlamp:Open\"\n"
            "set pref Gone 1\n"
            "delete pref Gone\n"
            "expect state drawer Locked\n"
            "expect state lamp Open\n"
            "expect state box Open\n"
            "expect nostate cabinet\n"
            "expect nopref Gone\n"
            "frames 1\n"
            "set pref Level 2\n"
            "set pref Volume 0.5\n"
            "expect pref Level 2\n"
            "expect pref Volume 0.5\n"
            "quit\n"
            "expect state lamp Open\n"
            "expect pref Level 2\n");
  Output o = RunZuravi({"run", dir / "game", "--script", dir / "s.zrs", "--save-dir", dir / "save"});
  EXPECT_EQ(o.code, 0) << Describe(o);
  // A second run on the same save folder with no setup of its own: box is still Open from the
  // first run, so the expectation that it has no state must fail.
  dir.Write("s.zrs", "expect nostate box\n");
  o = RunZuravi({"run", dir / "game", "--script", dir / "s.zrs", "--save-dir", dir / "save"});
  EXPECT_EQ(o.code, 1) << Describe(o);
  EXPECT_EQ(o.err, dir / "s.zrs" + ":1: expected no level state of \"box\", found \"Open\" in the level store (preference \"0\")\n");
}

// The edits apply in the order given: Gone is set and then deleted in the same call. Deleting
// Never, which was not there, is no error.
TEST(Prefs, SetAndDeleteEntriesOfASaveFolder) {
  TempDir dir;
  // The form of the JSON value decides the stored type: 2 is an int, 0.5 a float, quoted text a
  // string. In --set=0="lamp:Open" the first equals sign ends the option's name and the next one
  // ends the key, which is 0.
  Output made = RunZuravi({"prefs", dir / "save", "--set", "SavedLevel=2", "--set", "Volume=0.5", "--set=0=\"lamp:Open\"",
                           "--set", "Gone=1", "--delete", "Gone", "--delete", "Never"});
  ASSERT_EQ(made.code, 0) << Describe(made);
  // Comparing parsed JSON makes spacing and the order of keys irrelevant.
  EXPECT_EQ(nlohmann::json::parse(made.out), nlohmann::json::parse(R"({
      "0": {"string": "lamp:Open"}, "SavedLevel": {"int": 2}, "Volume": {"float": 0.5} })"));
  // Setting Volume to 1 replaces the float by an int; an entry does not keep its old type.
  Output changed = RunZuravi({"prefs", dir / "save", "--delete", "SavedLevel", "--set", "Volume=1"});
  ASSERT_EQ(changed.code, 0) << Describe(changed);
  // A separate start of the program, so the values must have come from the file.
  Output shown = RunZuravi({"prefs", dir / "save"});
  EXPECT_EQ(nlohmann::json::parse(shown.out), nlohmann::json::parse(R"({
      "0": {"string": "lamp:Open"}, "Volume": {"int": 1} })"));
  // Deleting from a folder without a store makes nothing.
  Output none = RunZuravi({"prefs", dir / "other", "--delete", "A"});
  // Differs from deleting an unknown key in an existing store, which succeeds.
  EXPECT_EQ(none.code, 2) << Describe(none);
  EXPECT_FALSE(fs::exists(dir / "other"));
}

// One script serves three runs: it passes from the first scene, fails when started in the second,
// and is stopped when the second scene is broken.
TEST(Run, LoadSwitchesToAnotherSceneOfTheBuildListAndABrokenOneStopsTheRun) {
  TempDir dir;
  WriteGame(dir, SceneWithBox(""), {{"scenes/hall.json", R"({ "objects": [ { "name": "Hall" } ] })"}});
  dir.Write("game/game.json", R"({ "title": "T", "scenes": [ { "name": "Room", "file": "scenes/room.json" },
                                                            { "name": "Hall", "file": "scenes/hall.json" } ] })");
  // The last expectation shows that load replaces the scene: nothing of the Room stays next to the
  // Hall.
  dir.Write("s.zrs", "expect scene Room\nload Hall\nexpect scene Hall\nexpect exists Hall true\nexpect exists Canvas false\n");
  Output o = RunZuravi({"run", dir / "game", "--script", dir / "s.zrs", "--save-dir", dir / "save"});
  EXPECT_EQ(o.code, 0) << Describe(o);

  // --scene overrides the start scene, so the first line already fails, with code 1 as for any
  // expectation.
  Output started = RunZuravi({"run", dir / "game", "--scene", "Hall", "--script", dir / "s.zrs", "--save-dir", dir / "save"});
  EXPECT_EQ(started.code, 1) << Describe(started);
  EXPECT_EQ(started.err, dir / "s.zrs" + ":1: expected the scene \"Room\", found \"Hall\"\n");

  // Only the file of the second scene is damaged. The run therefore starts normally in Room and
  // meets the problem at the load.
  dir.Write("game/scenes/hall.json", R"({ "objects": [ { "name": "Hall", "components": [ { "type": "Nope" } ] } ] })");
  o = RunZuravi({"run", dir / "game", "--script", dir / "s.zrs", "--save-dir", dir / "save"});
  // Bad content gives 2 even in the middle of a script. The finding about the file comes first,
  // then the script line that asked for the scene.
  EXPECT_EQ(o.code, 2) << Describe(o);
  EXPECT_EQ(Lines(o.err), (std::vector<std::string>{
                              "scenes/hall.json: Hall: components[0]: unknown component type \"Nope\"",
                              dir / "s.zrs" + ":2: load Hall: the scene could not be loaded"}));
}

TEST(Prefs, DumpsTheStoreOfASaveFolderAsJson) {
  TempDir dir;
  {
    // The block ends the life of the store before the program starts, so the program finds a
    // closed file.
    auto store = zr::SqlitePreferenceStore::Open(dir / "save/prefs.sqlite");
    ASSERT_TRUE(store) << store.ErrorMessage();
    store.Value()->SetInt("SavedLevel", 2);
    // 0.5 is exact as a float, so it reads back as 0.5; a value like 0.1 would come back with
    // rounding digits when widened to a double.
    store.Value()->SetFloat("Volume", 0.5f);
    store.Value()->SetString("1", "door1:Open");
  }
  Output o = RunZuravi({"prefs", dir / "save"});
  ASSERT_EQ(o.code, 0) << Describe(o);
  EXPECT_EQ(nlohmann::json::parse(o.out), nlohmann::json::parse(R"({
      "1": {"string": "door1:Open"}, "SavedLevel": {"int": 2}, "Volume": {"float": 0.5} })"));
}

// Looking at a store must not repair it: prefs reports the file and leaves it, while run, in the
// next test, moves a damaged one out of the way.
TEST(Prefs, AFileThatIsNotADatabaseIsReportedAndLeftAlone) {
  TempDir dir;
  const std::string junk = "SavedLevel=3\nnot a database\n";
  dir.Write("save/prefs.sqlite", junk);
  Output o = RunZuravi({"prefs", dir / "save"});
  EXPECT_EQ(o.code, 2) << Describe(o);
  EXPECT_EQ(o.err, "zuravi prefs: " + dir / "save/prefs.sqlite" + " is not a preference database (left untouched)\n");
  EXPECT_EQ(ReadText(dir / "save/prefs.sqlite"), junk);
  // Counts the entries of the folder: the junk file alone, with no journal or copy beside it.
  EXPECT_EQ(std::distance(fs::directory_iterator(dir / "save"), fs::directory_iterator()), 1);
}

TEST(Run, ADamagedPreferenceFileIsReportedAndSetAsideNeverOverwritten) {
  TempDir dir;
  WriteGame(dir, SceneWithBox(""));
  // The explicit length of 16 keeps the zero byte that ends the SQLite header text; without it the
  // string would stop one byte earlier. The 200 letters that follow are no valid database, so the
  // file begins like one and then fails.
  const std::string junk = std::string("SQLite format 3\0", 16) + std::string(200, 'x');
  dir.Write("save/prefs.sqlite", junk);
  Output o = RunZuravi({"run", dir / "game", "--save-dir", dir / "save"});
  // The damage costs the saved progress but does not keep the game from running, so the code is 0.
  ASSERT_EQ(o.code, 0) << Describe(o);
  EXPECT_NE(o.out.find("zuravi: the preference file " + dir / "save/prefs.sqlite" + " was damaged ("), std::string::npos)
      << Describe(o);
  std::vector<fs::path> aside;
  for (auto& e : fs::directory_iterator(dir / "save"))
    if (e.path().filename().string().rfind("prefs.sqlite.damaged-", 0) == 0) aside.push_back(e.path());
  // Exactly one copy is expected, and the next lines use its name.
  ASSERT_EQ(aside.size(), 1u) << Describe(o);
  EXPECT_EQ(ReadText(aside[0]), junk) << "the damaged bytes are kept as they were";
  // The message must give the full path, so that the player can find the old file.
  EXPECT_NE(o.out.find("set aside as " + aside[0].string()), std::string::npos) << Describe(o);

  Output dump = RunZuravi({"prefs", dir / "save"});
  EXPECT_EQ(dump.code, 0) << Describe(dump);
  // An empty object, not an error: run has already created a new store under the usual name.
  EXPECT_EQ(nlohmann::json::parse(dump.out), nlohmann::json::object()) << "a fresh store took the file's place";
}

// Every file of a folder with its bytes.
std::map<std::string, std::string> FolderBytes(const fs::path& folder) {
  // Sorted by name, so two snapshots compare equal whatever order the directory is listed in.
  // Names and bytes count; times and permissions do not.
  std::map<std::string, std::string> out;
  for (auto& e : fs::directory_iterator(folder)) out[e.path().filename().string()] = ReadText(e.path());
  return out;
}

// Returns void because ASSERT_TRUE needs that. A failure leaves only this function, and the caller
// carries on. The store is closed on return, so callers may then read the file or change its
// bytes.
void MakeStore(const std::string& path, const std::function<void(zr::SqlitePreferenceStore&)>& fill) {
  auto store = zr::SqlitePreferenceStore::Open(path);
  ASSERT_TRUE(store) << store.ErrorMessage();
  fill(*store.Value());
}

// Each case puts something unusable in the store's place. The verb must name it in one line and
// leave the folder byte for byte as it was, which is checked with a snapshot before and after.
TEST(Prefs, OnlyLooksAndSaysWhatStandsWhereTheStoreShouldBe) {
  struct Case {
    const char* name;
    // Runs after the save folder has been created and builds what stands in it.
    std::function<void(const TempDir&)> make;
    std::string message;  // part of the one line on standard error
  };
  const Case cases[] = {
      {"a folder", [](const TempDir& d) { fs::create_directories(d / "save/prefs.sqlite"); },
       "prefs.sqlite is a folder, not a preference database"},
      {"a damaged store",
       [](const TempDir& d) {
         // 40 values of 800 letters are 32000 bytes, far more than one page of 4096, so the table
         // has pages of its own behind the first.
         MakeStore(d / "save/prefs.sqlite", [](zr::SqlitePreferenceStore& s) {
           for (int i = 0; i < 40; ++i) s.SetString("k" + std::to_string(i), std::string(800, 'a'));
         });
         std::string bytes = ReadText(d / "save/prefs.sqlite");
         // Offset 4096 is the start of the second page; the first page, with the file's own
         // header, stays intact. The file is thus still recognised as a database, and the damage
         // shows only when the table is read.
         for (size_t i = 4096; i < 4096 + 16; ++i) bytes[i] = '\xEE';  // the header of the table's first page
         WriteText(d / "save/prefs.sqlite", bytes);
       },
       "damaged"},
      {"a log without its database",
       [](const TempDir& d) {
         // An empty database file beside a log that is not empty: the log has nothing it could
         // belong to.
         WriteText(d / "save/prefs.sqlite", "");
         WriteText(d / "save/prefs.sqlite-wal", std::string(4128, 'w'));
       },
       "write-ahead log"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    fs::create_directories(dir / "save");
    c.make(dir);
    // Taken after the case has been set up and before the program runs, so it holds just what the
    // program finds.
    const auto before = FolderBytes(dir / "save");
    Output o = RunZuravi({"prefs", dir / "save"});
    EXPECT_EQ(o.code, 2) << Describe(o);
    // Nothing goes to standard output, so a reader expecting JSON never gets half a dump.
    EXPECT_EQ(o.out, "");
    ASSERT_EQ(Lines(o.err).size(), 1u) << Describe(o);
    EXPECT_NE(o.err.find(c.message), std::string::npos) << Describe(o);
    EXPECT_NE(o.err.find("left untouched"), std::string::npos) << Describe(o);
    EXPECT_EQ(FolderBytes(dir / "save"), before) << "nothing created, moved or changed";
  }
}

// Root may write to read-only files: as root, the program runs as an unprivileged user instead.
std::vector<std::string> Unprivileged() {
  // An ordinary user needs no prefix; the empty list leaves the command as it is.
  if (geteuid() != 0) return {};
  // Drops user, group and extra groups together; a remaining group of root could still give access
  // that the test means to deny. It relies on setpriv being installed.
  return {"setpriv --reuid=65534 --regid=65534 --clear-groups"};
}

// Runs twice: with a file that cannot be written in a folder that can, and the other way round. In
// both the game must play on from the stored values, mention the problem once, and end with code 2
// because a change was lost.
TEST(ReadOnlySaves, TheGameStartsPlaysWithoutSavingAndSaysSoOnceAndPrefsReadsTheStore) {
  for (const bool folderReadOnly : {false, true}) {
    SCOPED_TRACE(folderReadOnly ? "read-only folder" : "read-only file");
    TempDir dir;
    // The unprivileged user has to be able to enter the scratch folder to reach the script and the
    // saves.
    chmod(dir.Root().c_str(), 0755);
    const std::string save = dir / "save", file = dir / "save/prefs.sqlite";
    fs::create_directories(save);
    // The store must exist before the rights are taken away below, or it could not be created.
    MakeStore(file, [](zr::SqlitePreferenceStore& s) { s.SetInt("SavedLevel", 3); });
    dir.Write("pause.zrs", "# The pause runs the save cycle, which cannot reach the file.\nframes 2\npause\n"
                           "expect pref 0 \"\"\nexpect pref SavedLevel 3\n");
    // Exactly one of the two is read-only in each pass: 0444 takes away writing to the file, 0644
    // keeps it for the owner.
    chmod(file.c_str(), folderReadOnly ? 0644 : 0444);
    // With a read-only folder the file itself is the player's to write.
    if (folderReadOnly && geteuid() == 0) {
      // As root, the file made above belongs to root. It is handed to the user the program will
      // run as, so that only the folder stands in the way.
      ASSERT_EQ(chown(file.c_str(), 65534, 65534), 0);
    }
    // 0555 allows listing and entering but no new files; 0777 lets the unprivileged user write to
    // the folder in the pass where only the file is closed.
    chmod(save.c_str(), folderReadOnly ? 0555 : 0777);
    const auto before = FolderBytes(save);

    Output run = RunZuravi({"run", std::string(ZR_CONTENT_DIR) + "/sample", "--scene", "Title", "--script", dir / "pause.zrs",
                            "--save-dir", save},
                           Unprivileged());
    // The script itself passes, since the preferences it checks are held in memory; the code comes
    // from the save that failed.
    EXPECT_EQ(run.code, 2) << Describe(run);
    size_t notices = 0;
    // Adds 1 for each line with the notice. Saving is tried by the pause and may be tried again at
    // the end, but the player should be told once.
    for (auto& line : Lines(run.out)) notices += line.find("saves cannot be written") != std::string::npos ? 1 : 0;
    EXPECT_EQ(notices, 1u) << Describe(run);
    // The message names what is really closed, the folder or the file, so the two passes expect
    // different texts.
    EXPECT_NE(run.out.find(folderReadOnly ? "the folder '" + save + "' is read-only" : "the file '" + file +
                                                                                         "' is read-only"),
              std::string::npos)
        << Describe(run);
    // Compares all of standard error: the count of lost changes and the file they were meant for,
    // and nothing else.
    EXPECT_EQ(Lines(run.err), std::vector<std::string>{"zuravi run: 1 change could not be saved to " + file})
        << Describe(run);

    // Reading runs as the same limited user, so it must manage without creating side files in the
    // folder.
    Output dump = RunZuravi({"prefs", save}, Unprivileged());
    ASSERT_EQ(dump.code, 0) << Describe(dump);
    // Only the value from the setup is there; the preference 0 that the script saw never reached
    // the file.
    EXPECT_EQ(nlohmann::json::parse(dump.out), nlohmann::json::parse(R"({ "SavedLevel": {"int": 3} })"));
    EXPECT_EQ(FolderBytes(save), before) << "nothing in the save folder changed";
    // Gives the owner the right to write again, which is needed to delete the files in this folder
    // when the scratch folder is cleared away.
    chmod(save.c_str(), 0755);
  }
}

}  // namespace
