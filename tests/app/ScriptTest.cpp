// The input script language of headless runs: what each line means, and how bad lines are reported.
#include <gtest/gtest.h>

#include "app/Script.h"

namespace {

using zr::ParseScript;
using zr::ScriptCommand;
using K = ScriptCommand::Kind;
using Json = nlohmann::ordered_json;

// A script line with the checks for the command it should give. A check looks only at the fields
// that matter for its line, and std::function lets each row bring its own lambda.
struct GoodLine {
  std::string line;
  std::function<void(const ScriptCommand&)> check;
};

// GoogleTest finds this by argument-dependent lookup and names a failing row by its script line;
// without it the parameter would be printed as raw bytes. It has to stay in the namespace of
// GoodLine for that.
void PrintTo(const GoodLine& c, std::ostream* os) { *os << c.line; }

// Has no members of its own; TEST_P and the table below need a fixture class that carries the
// parameter type.
class ScriptLine : public ::testing::TestWithParam<GoodLine> {};

TEST_P(ScriptLine, ParsesToItsCommand) {
  auto s = ParseScript("# header\n\n   " + GetParam().line + "  \r\n", "t.zrs");
  ASSERT_TRUE(s) << s.ErrorMessage();
  // An assertion and not an expectation, because the lines below index the first command.
  ASSERT_EQ(s->commands.size(), 1u);
  EXPECT_EQ(s->commands[0].line, 3);
  GetParam().check(s->commands[0]);
}

// A new command or argument form gets a row here, and its malformed forms get rows in the second
// table. Both tables may be called Lines, since the name is joined to that of the fixture class.
INSTANTIATE_TEST_SUITE_P(
    Lines, ScriptLine,
    ::testing::Values(
        GoodLine{"frames 12", [](auto& c) { EXPECT_EQ(c.kind, K::Frames); EXPECT_EQ(c.count, 12); }},
        GoodLine{"wait 0.5", [](auto& c) { EXPECT_EQ(c.kind, K::Wait); EXPECT_DOUBLE_EQ(c.seconds, 0.5); }},
        GoodLine{"tap #door", [](auto& c) { EXPECT_EQ(c.kind, K::TapTarget); EXPECT_EQ(c.target, "#door"); }},
        GoodLine{"tap \"Canvas/Start Button\"",
                 [](auto& c) { EXPECT_EQ(c.kind, K::TapTarget); EXPECT_EQ(c.target, "Canvas/Start Button"); }},
        GoodLine{"tap 540 960.5", [](auto& c) {
                   // Two bare numbers make a point. One word is a target, and the quoted "12"
                   // further down shows that a name made of digits can be tapped too.
                   EXPECT_EQ(c.kind, K::TapPoint);
                   EXPECT_DOUBLE_EQ(c.x1, 540);
                   EXPECT_DOUBLE_EQ(c.y1, 960.5);
                 }},
        GoodLine{"tap \"12\"", [](auto& c) { EXPECT_EQ(c.kind, K::TapTarget); EXPECT_EQ(c.target, "12"); }},
        GoodLine{"drag 1 2 3 4", [](auto& c) {
                   // The same count field serves several commands: steps of a drag, frames for
                   // "frames", the finger for "down" and "up", and turns for "shake". What it
                   // means follows from the kind.
                   EXPECT_EQ(c.kind, K::Drag);
                   // No steps are given in this line, so this is the default; the next row sets
                   // 25.
                   EXPECT_EQ(c.count, 10);
                   EXPECT_DOUBLE_EQ(c.x2, 3);
                   EXPECT_DOUBLE_EQ(c.y2, 4);
                 }},
        GoodLine{"drag 1 2 3 4 25", [](auto& c) { EXPECT_EQ(c.count, 25); }},
        GoodLine{"down 1 10 20", [](auto& c) { EXPECT_EQ(c.kind, K::Down); EXPECT_EQ(c.count, 1); EXPECT_DOUBLE_EQ(c.y1, 20); }},
        GoodLine{"move 0 -5 7", [](auto& c) { EXPECT_EQ(c.kind, K::Move); EXPECT_DOUBLE_EQ(c.x1, -5); }},
        GoodLine{"up 2 1 1", [](auto& c) { EXPECT_EQ(c.kind, K::Up); EXPECT_EQ(c.count, 2); }},
        GoodLine{"pause", [](auto& c) { EXPECT_EQ(c.kind, K::Pause); }},
        GoodLine{"resume", [](auto& c) { EXPECT_EQ(c.kind, K::Resume); }},
        GoodLine{"focus off", [](auto& c) { EXPECT_EQ(c.kind, K::Focus); EXPECT_FALSE(c.flag); }},
        GoodLine{"focus on", [](auto& c) { EXPECT_TRUE(c.flag); }},
        GoodLine{"quit", [](auto& c) { EXPECT_EQ(c.kind, K::Quit); }},
        GoodLine{"load Room2", [](auto& c) { EXPECT_EQ(c.kind, K::Load); EXPECT_EQ(c.target, "Room2"); }},
        GoodLine{"shake", [](auto& c) { EXPECT_EQ(c.kind, K::Shake); EXPECT_EQ(c.count, 4); }},
        GoodLine{"shake 2", [](auto& c) { EXPECT_EQ(c.count, 2); }},
        GoodLine{"shot out/title.png", [](auto& c) { EXPECT_EQ(c.kind, K::Shot); EXPECT_EQ(c.target, "out/title.png"); }},
        GoodLine{"expect scene Title", [](auto& c) { EXPECT_EQ(c.kind, K::ExpectScene); EXPECT_EQ(c.target, "Title"); }},
        GoodLine{"expect active Canvas/Panel true",
                 [](auto& c) { EXPECT_EQ(c.kind, K::ExpectActive); EXPECT_EQ(c.target, "Canvas/Panel"); EXPECT_TRUE(c.flag); }},
        GoodLine{"expect exists #panel false", [](auto& c) { EXPECT_EQ(c.kind, K::ExpectExists); EXPECT_FALSE(c.flag); }},
        GoodLine{"expect worldposition #camera [1.9, 1.35, 0]", [](auto& c) {
                   // The three coordinates stay together as one JSON array in value, unlike
                   // "expect position", which takes bare numbers and fills the x1, y1 and z1
                   // fields.
                   EXPECT_EQ(c.kind, K::ExpectWorldPosition);
                   EXPECT_EQ(c.target, "#camera");
                   EXPECT_EQ(c.value, nlohmann::ordered_json::parse("[1.9, 1.35, 0]"));
                 }},
        GoodLine{"expect field #lamp Image.color [1, 0.5, 0, 1]", [](auto& c) {
                   // The word with the dot is split into component and field. All that follows is
                   // read as one JSON value, so blanks inside arrays, objects and texts are kept,
                   // and a hash inside a text does not start a comment.
                   EXPECT_EQ(c.kind, K::ExpectField);
                   EXPECT_EQ(c.component, "Image");
                   EXPECT_EQ(c.field, "color");
                   EXPECT_EQ(c.value, Json::parse("[1, 0.5, 0, 1]"));
                 }},
        GoodLine{"expect field #cfg Settings.values {\"a\": \"b c\", \"n\": [1, 2]}",
                 [](auto& c) { EXPECT_EQ(c.value, Json::parse(R"({"a": "b c", "n": [1, 2]})")); }},
        GoodLine{"expect field #label Text.text \"two  blanks # and a hash\"",
                 [](auto& c) { EXPECT_EQ(c.value, Json("two  blanks # and a hash")); }},
        GoodLine{"expect log Door  opened: 扉", [](auto& c) { EXPECT_EQ(c.kind, K::ExpectLog); EXPECT_EQ(c.target, "Door  opened: 扉"); }},
        GoodLine{"expect nolog \"quoted\" stays as written",
                 [](auto& c) { EXPECT_EQ(c.kind, K::ExpectNoLog); EXPECT_EQ(c.target, "\"quoted\" stays as written"); }},
        GoodLine{"expect pref SavedLevel 3", [](auto& c) {
                   // The type is asked for directly because nlohmann's comparison treats 3 and 3.0
                   // as equal, while preference expectations tell an int from a float. The row
                   // below checks that 3.0 stays a float.
                   EXPECT_EQ(c.kind, K::ExpectPref);
                   EXPECT_EQ(c.target, "SavedLevel");
                   EXPECT_TRUE(c.value.is_number_integer());
                 }},
        GoodLine{"expect pref Volume 3.0", [](auto& c) { EXPECT_TRUE(c.value.is_number_float()); }},
        GoodLine{"expect pref \"key with blanks\" \"door1:Open\\tdoor2:Close\"", [](auto& c) {
                   // Quotes let a key contain blanks. In the value the script holds a backslash
                   // and a t, which the JSON reader turns into one tab character.
                   EXPECT_EQ(c.target, "key with blanks");
                   EXPECT_EQ(c.value, Json("door1:Open\tdoor2:Close"));
                 }},
        GoodLine{"expect nopref Tutorial", [](auto& c) { EXPECT_EQ(c.kind, K::ExpectNoPref); EXPECT_EQ(c.target, "Tutorial"); }},
        GoodLine{"set pref \"0_ep 3\" \"lamp:Open\"", [](auto& c) {
                   // Takes key and value in the same form as "expect pref", with the key in target
                   // and the JSON in value.
                   EXPECT_EQ(c.kind, K::SetPref);
                   EXPECT_EQ(c.target, "0_ep 3");
                   EXPECT_EQ(c.value, Json("lamp:Open"));
                 }},
        GoodLine{"set pref Volume 0.5", [](auto& c) { EXPECT_TRUE(c.value.is_number_float()); }},
        GoodLine{"delete pref SavedLevel", [](auto& c) { EXPECT_EQ(c.kind, K::DeletePref); EXPECT_EQ(c.target, "SavedLevel"); }},
        GoodLine{"expect state lamp Open", [](auto& c) {
                   // The id goes to target, the expected state to its own field as plain text, not
                   // as JSON.
                   EXPECT_EQ(c.kind, K::ExpectState);
                   EXPECT_EQ(c.target, "lamp");
                   EXPECT_EQ(c.state, "Open");
                 }},
        GoodLine{"expect nostate \"box 2\"", [](auto& c) { EXPECT_EQ(c.kind, K::ExpectNoState); EXPECT_EQ(c.target, "box 2"); }},
        GoodLine{"expect sound Door", [](auto& c) {
                   EXPECT_EQ(c.kind, K::ExpectSound);
                   EXPECT_EQ(c.target, "Door");
                   // Both optional parts are missing here. The source stays empty, and hasVolume
                   // tells "no volume given" apart from a volume of 0.
                   EXPECT_EQ(c.from, "");
                   EXPECT_FALSE(c.hasVolume);
                 }},
        GoodLine{"expect sound Door from \"Room/Door Speaker\" volume 0.25", [](auto& c) {
                   // The volume is kept in x1, the field that otherwise holds a coordinate, and is
                   // to be read only if hasVolume is set. The row after this one gives a volume
                   // without a source, so the two parts are independent.
                   EXPECT_EQ(c.from, "Room/Door Speaker");
                   EXPECT_TRUE(c.hasVolume);
                   EXPECT_DOUBLE_EQ(c.x1, 0.25);
                 }},
        GoodLine{"expect sound Door volume 1", [](auto& c) { EXPECT_EQ(c.from, ""); EXPECT_TRUE(c.hasVolume); }},
        GoodLine{"expect nosound Alarm", [](auto& c) { EXPECT_EQ(c.kind, K::ExpectNoSound); }},
        GoodLine{"expect position #door 1 -2 3.5", [](auto& c) {
                   // Three numbers are required and a fourth may follow as the tolerance. Without
                   // it a position is compared to within 0.001, while a rotation and a mixer value
                   // get 0.01.
                   EXPECT_EQ(c.kind, K::ExpectPosition);
                   EXPECT_DOUBLE_EQ(c.z1, 3.5);
                   EXPECT_DOUBLE_EQ(c.tolerance, 0.001);
                 }},
        GoodLine{"expect rotation #door 0 90 0", [](auto& c) {
                   EXPECT_EQ(c.kind, K::ExpectRotation);
                   EXPECT_DOUBLE_EQ(c.tolerance, 0.01);
                 }},
        GoodLine{"expect scale #door 2 2 1 0.1", [](auto& c) {
                   // The fourth number replaces the default tolerance.
                   EXPECT_EQ(c.kind, K::ExpectScale);
                   EXPECT_DOUBLE_EQ(c.tolerance, 0.1);
                 }},
        GoodLine{"expect mixer BGM -20", [](auto& c) {
                   // The parameter name goes to target and the level in decibels to x1; it may be
                   // negative.
                   EXPECT_EQ(c.kind, K::ExpectMixer);
                   EXPECT_EQ(c.target, "BGM");
                   EXPECT_DOUBLE_EQ(c.x1, -20);
                   EXPECT_DOUBLE_EQ(c.tolerance, 0.01);
                 }}));

// A line that must be refused, with the exact text of its report.
struct BadLine {
  std::string line;
  std::string message;  // after "t.zrs:1: "
};

// Names a failing row by its script line, as the overload for GoodLine does.
void PrintTo(const BadLine& c, std::ostream* os) { *os << c.line; }

// A fixture class of its own, since a parameterized class has one parameter type and this table
// holds BadLine rows.
class BadScriptLine : public ::testing::TestWithParam<BadLine> {};

// Compares the whole message, so a reworded usage text has to be changed in the table too. The row
// is the only line of its script, hence the fixed 1 in the prefix, and a single report ends
// without a newline.
TEST_P(BadScriptLine, IsReportedWithFileLineAndUsage) {
  auto s = ParseScript(GetParam().line + "\n", "t.zrs");
  ASSERT_FALSE(s);
  EXPECT_EQ(s.ErrorMessage(), "t.zrs:1: " + GetParam().message);
}

// Many rows sit just outside a limit: a step of 0 or 1.5, finger 10, 0 turns, and the seed
// 18446744073709551616, which is one more than 64 bits hold. 3000000000 is above 2147483647, the
// largest 32-bit int. Others have the wrong type, such as 1 where true or false is needed, or the
// wrong order, such as a volume ahead of the source. "wait nan" is there because number readers
// commonly accept nan, which no range comparison would sort out by itself.
INSTANTIATE_TEST_SUITE_P(
    Lines, BadScriptLine,
    ::testing::Values(
        BadLine{"frames", "usage: frames N [DT] (a whole number of frames, each DT seconds: above 0 and at most 1)"},
        BadLine{"frames 1.5", "usage: frames N [DT] (a whole number of frames, each DT seconds: above 0 and at most 1)"},
        BadLine{"frames -1", "usage: frames N [DT] (a whole number of frames, each DT seconds: above 0 and at most 1)"},
        BadLine{"frames 2 0", "usage: frames N [DT] (a whole number of frames, each DT seconds: above 0 and at most 1)"},
        BadLine{"frames 2 1.5", "usage: frames N [DT] (a whole number of frames, each DT seconds: above 0 and at most 1)"},
        BadLine{"accel 1 2", "usage: accel X Y Z (the acceleration in g)"},
        BadLine{"start", "usage: start SCENE"},
        BadLine{"device seed -3", "usage: device seed N (a whole number from 0 to 18446744073709551615)"},
        BadLine{"device seed 18446744073709551616", "usage: device seed N (a whole number from 0 to 18446744073709551615)"},
        BadLine{"device screen 1080", "usage: device screen WIDTHxHEIGHT (whole pixels, 1 to 16384)"},
        BadLine{"device dpi 0", "usage: device dpi N (above 0 and at most 10000)"},
        BadLine{"device colour red", "usage: device language L | device seed N | device screen WxH | device dpi N"},
        BadLine{"wait soon", "usage: wait SECONDS (a number from 0 to 86400)"},
        BadLine{"wait nan", "usage: wait SECONDS (a number from 0 to 86400)"},
        BadLine{"tap", "usage: tap TARGET (\"#id\" or a path of names) or tap X Y"},
        BadLine{"tap a b", "usage: tap TARGET (\"#id\" or a path of names) or tap X Y"},
        BadLine{"drag 1 2 3", "usage: drag X1 Y1 X2 Y2 [STEPS] (STEPS from 1 to 10000, default 10)"},
        BadLine{"drag 1 2 3 4 0", "usage: drag X1 Y1 X2 Y2 [STEPS] (STEPS from 1 to 10000, default 10)"},
        BadLine{"down 10 1 1", "usage: down FINGER X Y (FINGER from 0 to 9)"},
        BadLine{"pause now", "usage: pause (no arguments)"},
        BadLine{"focus maybe", "usage: focus on|off"},
        BadLine{"shake 0", "usage: shake [REVERSALS] (1 to 1000, default 4)"},
        BadLine{"expect", "usage: expect scene|active|exists|field|log|nolog|pref|nopref|state|nostate|sound|nosound|"
                          "position|worldposition|rotation|scale|mixer|language|apart ..."},
        BadLine{"expect colour red", "unknown expectation \"colour\" (scene, active, exists, field, log, nolog, pref, "
                                     "nopref, state, nostate, sound, nosound, position, worldposition, rotation, "
                                     "scale, mixer, language, apart)"},
        BadLine{"expect apart #a", "usage: expect apart TARGET OTHER"},
        BadLine{"expect language fr", "usage: expect language ja|en [WORD ...]"},
        BadLine{"expect language", "usage: expect language ja|en [WORD ...]"},
        BadLine{"set volume 3", "usage: set pref KEY JSON (an int, a float or a text)"},
        BadLine{"set pref Level [1]", "usage: set pref KEY JSON (an int, a float or a text)"},
        BadLine{"set pref Level 3000000000", "a whole number preference is a 32-bit int; usage: set pref KEY JSON (an "
                                             "int, a float or a text)"},
        BadLine{"delete pref", "usage: delete pref KEY"},
        BadLine{"expect state lamp", "usage: expect state ID STATE"},
        BadLine{"expect sound Door from", "usage: expect sound CLIP [from SOURCE] [volume V]"},
        BadLine{"expect sound Door volume loud", "usage: expect sound CLIP [from SOURCE] [volume V] (V from 0 to 1)"},
        BadLine{"expect sound Door volume 1 from A", "usage: expect sound CLIP [from SOURCE] [volume V]"},
        BadLine{"expect position #a 1 2", "usage: expect position TARGET X Y Z [TOLERANCE]"},
        BadLine{"expect rotation #a 1 2 3 -1", "usage: expect rotation TARGET X Y Z [TOLERANCE] (TOLERANCE a number of at least 0)"},
        BadLine{"expect mixer BGM loud", "usage: expect mixer PARAMETER DB [TOLERANCE]"},
        BadLine{"expect worldposition #a [1, 2]", "usage: expect worldposition TARGET [X, Y, Z]"},
        BadLine{"expect worldposition #a [1, true, 3]", "usage: expect worldposition TARGET [X, Y, Z]"},
        BadLine{"expect active #a yes", "usage: expect active TARGET true|false"},
        BadLine{"expect field #a color [1,1,1,1]", "usage: expect field TARGET Component.field JSON"},
        BadLine{"expect field #a Text.text hello", "\"hello\" is not a JSON value (texts are written in double quotes); "
                                                   "usage: expect field TARGET Component.field JSON"},
        BadLine{"expect pref Level [1]", "usage: expect pref KEY JSON (an int, a float or a text)"},
        BadLine{"expect log", "usage: expect log TEXT"},
        BadLine{"tap \"open", "a quoted word has no closing '\"'"},
        BadLine{"ads speed 2", "usage: ads SETTING JSON (fillRate 0..1, latency S, failLoads|failShows true|false, interstitialSeconds S, rewardedSeconds S) or ads network on|off"},
        BadLine{"ads fillRate \"full\"", "usage: ads SETTING JSON (fillRate 0..1, latency S, failLoads|failShows true|false, interstitialSeconds S, rewardedSeconds S) or ads network on|off"},
        BadLine{"ads failLoads 1", "usage: ads SETTING JSON (fillRate 0..1, latency S, failLoads|failShows true|false, interstitialSeconds S, rewardedSeconds S) or ads network on|off"},
        BadLine{"ads network maybe", "usage: ads SETTING JSON (fillRate 0..1, latency S, failLoads|failShows true|false, interstitialSeconds S, rewardedSeconds S) or ads network on|off"},
        BadLine{"jump 3", "unknown command \"jump\" (commands: frames, wait, tap, drag, down, move, up, pause, resume, "
                          "focus, quit, load, shake, accel, ads, shot, set, delete, device, start, expect)"}));

TEST(Script, ReportsEveryBadLineAtOnce) {
  auto s = ParseScript("frames 1\nbogus\n# fine\nwait x\nquit\n", "s.zrs");
  ASSERT_FALSE(s);
  // The reports are in file order, joined by a newline with none after the last.
  EXPECT_EQ(s.ErrorMessage(),
            "s.zrs:2: unknown command \"bogus\" (commands: frames, wait, tap, drag, down, move, up, pause, resume, focus, "
            "quit, load, shake, accel, ads, shot, set, delete, device, start, expect)\n"
            "s.zrs:4: usage: wait SECONDS (a number from 0 to 86400)");
  // The readable lines are kept for the checks that need the game, so they report in the same pass.
  std::vector<std::string> errors;
  // With a list for the errors, the call returns the script itself and not a result that may have
  // failed. The caller has to look at the list to learn whether a line was dropped.
  auto kept = zr::ParseScript("frames 1\nbogus\nload Hall\n", "s.zrs", &errors);
  EXPECT_EQ(errors.size(), 1u);
  // The unknown line leaves no placeholder behind, so the load command moves up to index 1 but
  // keeps its own line number, 3.
  ASSERT_EQ(kept.commands.size(), 2u);
  EXPECT_EQ(kept.commands[1].kind, K::Load);
  EXPECT_EQ(kept.commands[1].line, 3);
}

TEST(Script, KeepsOrderAndLineNumbersAndSkipsComments) {
  auto s = ParseScript("frames 1\n  # indented comment\n\ntap #a\nexpect scene S\n", "s.zrs");
  ASSERT_TRUE(s) << s.ErrorMessage();
  ASSERT_EQ(s->commands.size(), 3u);
  EXPECT_EQ(s->commands[0].line, 1);
  EXPECT_EQ(s->commands[1].line, 4);
  // The text of the line is kept next to the parsed fields.
  EXPECT_EQ(s->commands[1].source, "tap #a");
  EXPECT_EQ(s->commands[2].line, 5);
  // True for the expect line and false for the tap, so checks can be told from input without
  // listing the kinds.
  EXPECT_TRUE(s->commands[2].IsExpect());
  EXPECT_FALSE(s->commands[1].IsExpect());
}

}  // namespace
