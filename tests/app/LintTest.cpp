// `zuravi lint` beyond the file format: the content mistakes that otherwise only show when the game is played
// (or never), each reported with file, object path and field.
#include <algorithm>

#include <gtest/gtest.h>

#include "app/AppTestSupport.h"

namespace {

using namespace app_test;

// One line lint is to print, matched in two parts so that a test need not spell out the whole
// message. Both parts are tested against the same printed line.
struct Expected {
  // Matched only at the very first character of the line, so it has to open with the path exactly
  // as lint prints it.
  std::string start;     // the line begins with file, object path and field
  // Searched for in the whole line, not just behind start, so choose words that the start does not
  // already hold.
  std::string contains;  // and says this
};

// Every expected line is there exactly once, and nothing else but the summary.
void ExpectLines(const Output& lint, const std::vector<Expected>& expected, const std::string& summary) {
  // Only standard output is split into lines. What lint writes to standard error is not matched
  // here, though Describe may help when a check fails.
  auto lines = Lines(lint.out);
  // This has to stop the function, because back() on an empty vector is undefined. An ASSERT in a
  // helper returns from the helper alone: the calling test runs on, already marked as failed.
  ASSERT_FALSE(lines.empty()) << Describe(lint);
  EXPECT_EQ(lines.back(), summary) << Describe(lint);
  // This check catches lines nobody expected; the loop below only looks for the expected ones. The
  // extra one is the summary: 14 findings and 1 warning, for instance, make 15 entries and 16
  // lines.
  EXPECT_EQ(lines.size(), expected.size() + 1) << Describe(lint);
  // The order of the entries does not matter, but no two may match the same line. Both would then
  // count 1, and one unexpected line could slip in under the size check.
  for (auto& e : expected) {
    // Counting instead of finding makes a line that is printed twice fail too. rfind with position
    // 0 can match only at the start of the line, so it is a prefix test.
    auto n = std::count_if(lines.begin(), lines.end(), [&](const std::string& l) {
      return l.rfind(e.start, 0) == 0 && l.find(e.contains) != std::string::npos;
    });
    EXPECT_EQ(n, 1) << "expected once: " << e.start << " ... " << e.contains << "\n" << Describe(lint);
  }
}

// Runs lint once over a stored game that holds many mistakes together, which also shows that one
// mistake does not keep lint from reporting the others. Whoever adds a mistake to the fixture must
// add its entry here and raise the number in the summary.
TEST(LintContent, AGameWithEveryMistakeHasEachReportedWithFileObjectAndField) {
  Output lint = RunZuravi({"lint", std::string(ZR_TEST_DATA_DIR) + "/app/fixtures/lint_mistakes"});
  // The 14 findings make the code 1; the one warning, about the Lamp's id, would not do so alone.
  EXPECT_EQ(lint.code, 1) << Describe(lint);
  // Not reported: the switch's own buttons (the switch wires them), a tap event that does not save, the twin
  // doors sharing "cabinet", buttons whose EventButton reaches a tap event, the Japanese and English texts.
  ExpectLines(
      lint,
      {
          {"game.json: languages[3]: \"es\" cannot be used", "gets the English ones"},  // no hint: Spanish is no slip
          {"game.json: languages[4]: \"jp\" cannot be used: the game has texts for Japanese (ja)",
           "; did you mean \"ja\"? (\"jp\" is a country code)"},
          {"game.json: languages[5]: ", "a device set to Traditional Chinese gets the English ones"},
          {"game.json: languages[6]: ", "\"en-GB\" is English again (listed already as \"en\")"},
          {"game.json: languages[7]: \"korean\" cannot be used", "; did you mean \"Korean\"?"},
          {"scenes/room.json: Canvas/Switch: TapEvent_Switch: ", "no UniqueId component"},
          {"scenes/room.json: Canvas/Lever: TapEvent._isSaveCurrentState: ", "no UniqueId component"},
          {"scenes/room.json: Canvas/Frame: EventButton._event: ", "the button's taps reach nothing"},
          {"scenes/room.json: Canvas/Greeting: LocalizationText._krText: ", "game.json lists \"ko\""},
          {"scenes/room.json: Canvas/Poster: Button.onClick: ", "no listener"},
          {"scenes/hall.json: Hall/Door: DoorController.Id: ",
           "this object and 1 more save their state, but the scene has no DataSaveManager"},
          {"prefabs/Typos.json: Typos: components[0]: ", "unknown component type \"Imgae\"; did you mean \"Image\"?"},
          {"prefabs/Typos.json: Typos: DoorController.Mode: unknown name \"Rotat\"", "; did you mean \"Rotate\"?"},
          {"prefabs/Typos.json: Typos: DoorController.Tmie: ", "unknown field \"Tmie\" of DoorController; did you mean \"Time\"?"},
          {"scenes/room.json: Canvas/Lamp: UniqueId.uniqueId: warning: ",
           "the id \"cabinet\" is also used by Canvas/Cabinet (DoorController.Id), Canvas/CabinetSide (DoorController.Id)"},
      },
      "lint: 4 files, 14 findings, 1 warning");
}

// A room: a canvas with the given children, and a DataSaveManager unless saving is "none".
std::string Room(const std::string& children, const std::string& saving = "on") {
  // Each object text brings its own leading comma, since it follows the Canvas in the list; for
  // "none" the empty text leaves the list valid. Any value other than "none" and "off" gives an
  // active manager, so a misspelt one passes unnoticed as "on".
  std::string save = saving == "none" ? ""
                     : saving == "off"
                         ? R"(, { "name": "Save", "active": false, "components": [ { "type": "DataSaveManager" } ] })"
                         : R"(, { "name": "Save", "components": [ { "type": "DataSaveManager" } ] })";
  // The children are pasted in as they are: the caller puts commas between several of them and
  // none at the ends. They sit below the Canvas, so a child "Lever" is reported as "Canvas/Lever",
  // while the save object is a root beside the Canvas.
  return R"({ "objects": [ { "name": "Canvas", "rect": {}, "components": [ { "type": "Canvas" } ],
      "children": [ )" + children + R"( ] })" + save + " ] }";
}

// A tapped object: image, button, the given components and an EventButton that sends the tap to them.
std::string Tappable(const std::string& name, const std::string& components) {
  // The components go between two commas, so pass at least one and no comma at either end; an
  // empty text would leave ", ," and break the JSON. The EventButton names no _event, unlike those
  // in the cases that point it at another object with "#id".
  return R"({ "name": ")" + name + R"(", "rect": {}, "components": [ { "type": "Image" }, { "type": "Button" }, )" +
         components + R"(, { "type": "EventButton" } ] })";
}

// One row of the table below: a scene, and all that lint has to say about it.
struct LintCase {
  // Becomes part of the test's name, so GoogleTest accepts only letters, digits and underscores,
  // and no two rows may share it.
  const char* name;
  // The whole text of the scene file, usually built by Room, and not just the children.
  std::string scene;
  int code;  // 1 with findings; warnings alone pass
  // Left empty when lint should print nothing but the summary.
  std::vector<Expected> expected;
  // Compared as a whole, so "1 finding" and "2 findings" differ, as do the endings with and
  // without warnings.
  std::string summary;
};
// GoogleTest finds this by argument lookup, so it must stay in the namespace of LintCase. Without
// it a failing case would be printed as the raw bytes of the struct.
void PrintTo(const LintCase& c, std::ostream* os) { *os << c.name; }

// Holds no state: each case builds its game in a temporary folder of its own, so the cases can run
// in any order.
class LintContentCase : public ::testing::TestWithParam<LintCase> {};

TEST_P(LintContentCase, ReportsWhatIsWrongAndNothingElse) {
  const auto& c = GetParam();
  TempDir dir;
  // The scene ends up as scenes/room.json of the game folder, the path with which the expected
  // lines begin.
  WriteGame(dir, c.scene);
  Output lint = RunZuravi({"lint", dir / "game"});
  // Checked apart from the summary, because a row with a warning alone expects 0 although lint
  // prints a line for it.
  EXPECT_EQ(lint.code, c.code) << Describe(lint);
  ExpectLines(lint, c.expected, c.summary);
}

// Many rows differ from a neighbour in one point, which shows where a rule ends: the Lever with
// its id is clean under an active manager and a finding under "off". In the stepping row only
// Loose is reported, since Own has its own EventButton, Named is reached by Cover's _event and
// Wired by Caller's onClick. The function at the end names each test after its row instead of its
// index, so a single row can be picked with a filter.
INSTANTIATE_TEST_SUITE_P(
    Cases, LintContentCase,
    ::testing::Values(
        LintCase{"SavedObjectsWithAManagerAreClean",
                 Room(Tappable("Lever", R"({ "type": "TapEvent" }, { "type": "UniqueId", "uniqueId": "lever" })") + ", " +
                      Tappable("Switch", R"({ "type": "TapEvent_Switch" }, { "type": "UniqueId", "uniqueId": "light" })")),
                 0, {},
                 "lint: 2 files, no findings"},
        LintCase{"AnEmptyUniqueIdSavesNothing",
                 Room(Tappable("Switch", R"({ "type": "TapEvent_Switch" }, { "type": "UniqueId" })")),
                 1, {{"scenes/room.json: Canvas/Switch: UniqueId.uniqueId: ", "empty: the TapEvent_Switch"}},
                 "lint: 2 files, 1 finding"},
        LintCase{"AnInactiveManagerDoesNotSave",
                 Room(Tappable("Lever", R"({ "type": "TapEvent" }, { "type": "UniqueId", "uniqueId": "lever" })"), "off"),
                 1, {{"scenes/room.json: Canvas/Lever: UniqueId.uniqueId: ",
                   "this object saves its state, but the scene has no active, enabled DataSaveManager"}},
                 "lint: 2 files, 1 finding"},
        LintCase{"NothingSavedNeedsNoManager",
                 Room(Tappable("Bell", R"({ "type": "TapEvent", "_isSaveCurrentState": false })") + ", " +
                          Tappable("Flap", R"({ "type": "DoorController", "_doorState": "Close" })"),
                      "none"),
                 0, {},
                 "lint: 2 files, no findings"},
        // Two tap events sharing an id is most likely a slip but may be meant: a warning, and lint passes.
        LintCase{"TwoTapEventsWithOneIdAreWarnedOnly",
                 Room(Tappable("A", R"({ "type": "TapEvent" }, { "type": "UniqueId", "uniqueId": "same" })") + ", " +
                      Tappable("B", R"({ "type": "TapEvent" }, { "type": "UniqueId", "uniqueId": "same" })")),
                 0, {{"scenes/room.json: Canvas/B: UniqueId.uniqueId: warning: ",
                   "the id \"same\" is also used by Canvas/A (UniqueId.uniqueId)"}},
                 "lint: 2 files, no findings, 1 warning"},
        // A door whose id comes from its UniqueId is no twin: the doors' events go by DoorController.Id.
        LintCase{"ADoorSavingUnderItsUniqueIdIsNoTwin",
                 Room(Tappable("Front", R"({ "type": "DoorController", "Id": "door" })") + ", " +
                      Tappable("Back", R"({ "type": "DoorController" }, { "type": "UniqueId", "uniqueId": "door" })")),
                 0, {{"scenes/room.json: Canvas/Back: UniqueId.uniqueId: warning: ",
                   "also used by Canvas/Front (DoorController.Id)"}},
                 "lint: 2 files, no findings, 1 warning"},
        // A stepping object on a canvas steps only on the taps a button sends it; a 3D one is reached by raycasts.
        LintCase{"ASteppingObjectNoButtonReachesIsWarned",
                 Room(R"({ "name": "Loose", "rect": {}, "components": [ { "type": "Image" },
                          { "type": "ItemRotateAndMoveController" } ] },
                        { "name": "Own", "rect": {}, "components": [ { "type": "Image" }, { "type": "Button" },
                          { "type": "ItemRotateAndMoveController" }, { "type": "EventButton" } ] },
                        { "name": "Named", "id": "named", "rect": {}, "components": [ { "type": "Image" },
                          { "type": "ItemRotateAndMoveController" } ] },
                        { "name": "Cover", "rect": {}, "components": [ { "type": "Image" }, { "type": "Button" },
                          { "type": "EventButton", "_event": "#named" } ] },
                        { "name": "Wired", "id": "wired", "rect": {}, "components": [ { "type": "Image" },
                          { "type": "ItemRotateAndMoveController" } ] },
                        { "name": "Caller", "rect": {}, "components": [ { "type": "Image" }, { "type": "Button",
                          "onClick": [ { "target": "#wired", "component": "ItemRotateAndMoveController", "method": "OnClick" } ] } ] })"),
                 0, {{"scenes/room.json: Canvas/Loose: ItemRotateAndMoveController: warning: ",
                   "nothing sends this object a tap, so it never steps"}},
                 "lint: 2 files, no findings, 1 warning"},
        LintCase{"AnEventButtonNamingAnObjectWithNothingTappable",
                 Room(R"({ "name": "Picture", "id": "picture", "rect": {}, "components": [ { "type": "Image" } ] },
                        { "name": "Frame", "rect": {}, "components": [ { "type": "Image" }, { "type": "Button" },
                          { "type": "EventButton", "_event": "#picture" } ] })"),
                 1, {{"scenes/room.json: Canvas/Frame: EventButton._event: ",
                   "\"Canvas/Picture\" has no tappable component"}},
                 "lint: 2 files, 1 finding"},
        // Buttons reached otherwise: by a component handling the tap itself, by a click-sound list, by a script.
        LintCase{"ButtonsReachedWithoutAStoredListener",
                 Room(R"({ "name": "Level", "rect": {}, "components": [ { "type": "Image" }, { "type": "Button" },
                          { "type": "SceneProperty", "_id": 1, "_sceneName": "Room" } ] },
                        { "name": "Click", "id": "click", "rect": {}, "components": [ { "type": "Image" }, { "type": "Button" } ] },
                        { "name": "Sounds", "components": [ { "type": "AudioSource" },
                          { "type": "SoundRegister", "_buttons": [ "#click" ] } ] },
                        { "name": "Script", "rect": {}, "components": [ { "type": "Image" }, { "type": "Button" },
                          { "type": "ButtonClick" } ] })",
                      "none"),
                 0, {},
                 "lint: 2 files, no findings"}),
    [](const auto& info) { return std::string(info.param.name); });

// A component that has something for one language needs it for every listed one. Hello lacks only
// Chinese, which is one finding; Sign has only the Japanese picture and lacks Chinese and English,
// which makes two more; Filled has nothing at all and gives none.
TEST(LintContent, EveryLanguageTheGameListsNeedsItsTextAndPicture) {
  TempDir dir;
  // Nothing in this scene saves, so "none" adds no finding of its own. The picture is written as
  // well, so that Sign's Japanese entry names a file that exists.
  WriteGame(dir, Room(R"({ "name": "Hello", "rect": {}, "components": [ { "type": "Text" },
                            { "type": "LocalizationText", "_jpText": "こんにちは", "_enText": "Hello" } ] },
                         { "name": "Sign", "rect": {}, "components": [ { "type": "Image" },
                            { "type": "LocalizeTexture", "_jpSprite": "images/sign.svg" } ] },
                         { "name": "Filled", "rect": {}, "components": [ { "type": "Text" },
                            { "type": "LocalizationText" } ] })", "none"),
            {{"images/sign.svg", R"(<svg xmlns="http://www.w3.org/2000/svg" width="4" height="4"/>)"}});
  // Written after WriteGame so that this language list is the one lint reads. Korean is not in it,
  // so Hello's lack of a _krText is no finding.
  dir.Write("game/game.json", R"({ "title": "T", "scenes": [ { "name": "Room", "file": "scenes/room.json" } ],
                                   "languages": ["zh-Hans", "ja", "en"] })");
  Output lint = RunZuravi({"lint", dir / "game"});
  EXPECT_EQ(lint.code, 1) << Describe(lint);
  // The text set at run time (every language empty) is not reported.
  ExpectLines(lint,
              {{"scenes/room.json: Canvas/Hello: LocalizationText._chText: ",
                "empty, but game.json lists \"zh-Hans\": a device set to Simplified Chinese is shown no text"},
               {"scenes/room.json: Canvas/Sign: LocalizeTexture._chSprite: ", "is shown no picture"},
               {"scenes/room.json: Canvas/Sign: LocalizeTexture._enSprite: ", "game.json lists \"en\""}},
              "lint: 2 files, 3 findings");
}

}  // namespace

namespace {

// A level's item list: every listed item once, with a picture, and targets that name objects of the level (a
// door, or the key on which two halves combine). Each finding names the list file, the entry and the field.
TEST(LintContent, ABadItemListHasEachMistakeReportedWithFileEntryAndField) {
  // Of the six entries, Items[0] and Items[1] are good, Items[2] has two wrong targets, Items[3]
  // has no picture and Items[4] repeats the id of Items[0]. Items[5], whose Consumable is null, is
  // passed over. That makes four findings.
  TempDir dir;
  // The scene supplies what the targets may name: "cabinet" is the door's Id, and "tornNote" is no
  // object's id but the target of Half, whose model carries the CombineObjectController. That is
  // why otherHalf may aim at "tornNote" without a finding. Startup ties the list to this scene.
  std::string scene = Room(Tappable("Cabinet", R"({ "type": "DoorController", "Id": "cabinet", "_doorState": "Locked" })") +
                           R"(, { "name": "Half", "rect": {}, "components": [ { "type": "Image" }, { "type": "UniqueId", "uniqueId": "half" },
                                   { "type": "ItemController", "_targetObjectId": "tornNote", "_inventoryItemImage": "images/a.svg" } ],
                                 "children": [ { "name": "Model", "tag": "ItemModel", "components": [ { "type": "CombineObjectController" } ] } ] },
                               { "name": "Startup", "components": [ { "type": "MainGameInitializer", "_itemList": "data/items.json" } ] })");
  // Entries are counted from 0 in the reports. The pin's second target, "cabinet", is right and
  // stands between two wrong ones, so each target field has to be checked by itself. The second
  // "key" has no target at all, and only its repeated id is reported.
  WriteGame(dir, scene,
            {{"images/a.svg", R"(<svg xmlns="http://www.w3.org/2000/svg" width="8" height="8"/>)"},
             {"data/items.json", R"({ "type": "ItemPropertyList", "Items": [
                { "Consumable": { "$type": "ItemInfoGetter", "_uniqueId": "key", "_sprite": "images/a.svg", "_targetObjectId": "cabinet" } },
                { "Consumable": { "$type": "ItemInfoGetter", "_uniqueId": "otherHalf", "_sprite": "images/a.svg", "_targetObjectId": "tornNote" } },
                { "Consumable": { "$type": "ItemInfoGetter", "_uniqueId": "pin", "_sprite": "images/a.svg", "_targetObjectId": "cabniet",
                                  "_isConsumable": false, "_2ndTargetObjectId": "cabinet", "_3rdTargetObjectId": "safe" } },
                { "Consumable": { "$type": "ItemInfoGetter", "_uniqueId": "coin", "_targetObjectId": "cabinet" } },
                { "Consumable": { "$type": "ItemInfoGetter", "_uniqueId": "key", "_sprite": "images/a.svg" } },
                { "Consumable": null }
              ] })"}});
  Output lint = RunZuravi({"lint", dir / "game"});
  EXPECT_EQ(lint.code, 1) << Describe(lint);
  // The list is counted as a file too: game.json, the scene and data/items.json make the three in
  // the summary.
  ExpectLines(lint,
              {
                  {"data/items.json: Items[2] (\"pin\"): _targetObjectId: ", "\"cabniet\" names no object of scenes/room.json"},
                  {"data/items.json: Items[2] (\"pin\"): _3rdTargetObjectId: ", "\"safe\" names no object"},
                  {"data/items.json: Items[3] (\"coin\"): _sprite: ", "no picture"},
                  {"data/items.json: Items[4] (\"key\"): _uniqueId: ", "listed twice (first as Items[0])"},
              },
              "lint: 3 files, 4 findings");
}

}  // namespace
