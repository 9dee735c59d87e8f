// Scene files: values, references by id and by path, defaults for omitted fields, and one clear error per
// problem naming the file, the object path and the field.
#include "platform/scene/SceneFile.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/TestWorld.h"

namespace zr::test {
namespace {

using Lines = std::vector<std::string>;

// Refers to objects by id and by path, in some places before the object appears in the text. Door
// is inactive and its probe disabled, two separate states the tests tell apart. The last object
// names a component without fields, which leaves everything at its default. Several tests compare
// exact values from this text, so a change here has to be followed there.
const char* ROOM = R"(// A room with a door; comments are allowed.
{
  "scene": "Room",
  "objects": [
    {
      "name": "Room", "id": "room", "tag": "Inventory",
      "transform": { "position": [1, 2, 3], "rotation": [0, 90, 0], "scale": [2, 2, 2] },
      "components": [
        { "type": "TestProbe", "label": "RoomProbe" },
        { "type": "TestFields", "count": 3, "speed": 0.25, "text": "こんにちは", "flag": false, "mode": "Fast",
          "offset": [0, 1, 0], "tint": "#FF000080", "numbers": [1, 2, 3],
          "target": "#door", "probe": "Room/Door", "objects": ["#door", null, "Room"] }
      ],
      "children": [
        { "name": "Door", "id": "door", "active": false,
          "components": [ { "type": "TestProbe", "enabled": false } ] },
        { "name": "Panel", "rect": { "anchors": [0, 0, 1, 1], "size": [-20, -10], "pivot": [0, 1] } }
      ]
    },
    { "name": "Defaults", "components": [ { "type": "TestFields" } ] }
  ]
})";

class SceneFileTest : public WorldTest {
 protected:
  TempFolder folder;
  // Must follow folder, whose path it reads while being initialised.
  AssetStore assets{folder.Root()};

  // Writes the text to a file and loads it, since the loader takes a path within the store. The
  // caller receives ownership of the scene. A failed load is recorded as a test failure and gives
  // null, so callers assert on the result before using it.
  std::unique_ptr<Scene> Load(const std::string& text, const std::string& path = "scenes/room.json") {
    folder.Write(path, text);
    auto r = LoadSceneFile(assets, path, "Room", 0);
    EXPECT_TRUE(r.Ok()) << (r.Ok() ? "" : r.ErrorMessage());
    return r.Ok() ? std::move(r.Value()) : nullptr;
  }
};

TEST_F(SceneFileTest, LoadsValuesReferencesByIdAndPathAndKeepsDefaultsForOmittedFields) {
  auto scene = Load(ROOM);
  ASSERT_TRUE(scene);
  // Loading just builds the objects; the scene stays out of play until the scene manager takes it.
  EXPECT_FALSE(scene->IsLive());
  EXPECT_EQ(scene->SourcePath(), "scenes/room.json");
  ASSERT_EQ(scene->RootCount(), 2u);
  SceneObject* room = scene->FindByStableId("room");
  SceneObject* door = scene->FindByPath("Room/Door");
  ASSERT_TRUE(room && door);
  // The id and the path have to lead to the same object, not to two equal ones.
  EXPECT_EQ(scene->FindByStableId("door"), door);
  EXPECT_EQ(room->Tag(), "Inventory");
  EXPECT_FALSE(door->ActiveSelf());
  EXPECT_EQ(room->GetTransform().LocalPosition(), (Vec3{1, 2, 3}));
  EXPECT_EQ(room->GetTransform().LocalEulerAngles(), (Vec3{0, 90, 0}));
  EXPECT_EQ(room->GetTransform().LocalScale(), (Vec3{2, 2, 2}));

  auto* f = room->GetComponent<FieldsProbe>();
  ASSERT_NE(f, nullptr);
  EXPECT_EQ(f->count, 3);
  EXPECT_FLOAT_EQ(f->speed, 0.25f);
  EXPECT_EQ(f->text, "こんにちは");
  EXPECT_FALSE(f->flag);
  EXPECT_EQ(f->mode, ProbeMode::Fast);
  EXPECT_EQ(f->offset, (Vec3{0, 1, 0}));
  EXPECT_FLOAT_EQ(f->tint.r, 1.0f);
  EXPECT_FLOAT_EQ(f->tint.g, 0.0f);
  // The colour is written as hex pairs with alpha last: FF gives 1.0, and 80 is 128 of 255, about
  // 0.502.
  EXPECT_NEAR(f->tint.a, 128.0f / 255.0f, 1e-6);
  EXPECT_EQ(f->numbers, (std::vector<int>{1, 2, 3}));
  EXPECT_EQ(f->target.Get(), door);
  // The file names an object, "Room/Door"; because the field is a component reference, the loader
  // looks up the TestProbe on that object.
  EXPECT_EQ(f->probe.Get(), door->GetComponent<Probe>());
  ASSERT_EQ(f->objects.size(), 3u);
  EXPECT_EQ(f->objects[0].Get(), door);
  EXPECT_FALSE(f->objects[1]) << "null entries are kept";
  EXPECT_EQ(f->objects[2].Get(), room);

  // The label also replaces the object's name in the journal, which is why the room's lines
  // elsewhere start with "RoomProbe" and the door's with "Door".
  EXPECT_EQ(room->GetComponent<Probe>()->label, "RoomProbe");
  EXPECT_FALSE(door->GetComponent<Probe>()->Enabled());

  SceneObject* panel = room->FindChild("Panel");
  ASSERT_NE(panel, nullptr);
  EXPECT_TRUE(panel->GetTransform().IsRect());
  // The four anchor numbers are the minimum x and y followed by the maximum x and y, so [0, 0, 1,
  // 1] ends in (1, 1).
  EXPECT_EQ(panel->GetTransform().AnchorMax(), (Vec2{1, 1}));
  EXPECT_EQ(panel->GetTransform().SizeDelta(), (Vec2{-20, -10}));
  EXPECT_EQ(panel->GetTransform().Pivot(), (Vec2{0, 1}));

  auto* d = scene->FindByPath("Defaults")->GetComponent<FieldsProbe>();
  ASSERT_NE(d, nullptr);
  // A component made on its own supplies the expected defaults, so this test needs no edit when a
  // default changes.
  FieldsProbe fresh;
  EXPECT_EQ(d->count, fresh.count);
  EXPECT_EQ(d->speed, fresh.speed);
  EXPECT_EQ(d->text, fresh.text);
  EXPECT_EQ(d->flag, fresh.flag);
  EXPECT_EQ(d->mode, fresh.mode);
  EXPECT_EQ(d->offset, fresh.offset);
  EXPECT_EQ(d->numbers, fresh.numbers);
  EXPECT_FALSE(d->target.WasSet());
  EXPECT_TRUE(world.journal.Lines().empty()) << "loading a file runs no lifecycle";
}

TEST_F(SceneFileTest, LoadedSceneComesAliveThroughTheSceneManagerInFileOrder) {
  folder.Write("scenes/room.json", ROOM);
  engine.Scenes().SetBuildList({{"Room", "scenes/room.json"}});
  // The manager calls this with the matching entry of the build list, so it has to be set before a
  // scene is loaded by name. It captures the fixture and reads its store, and is therefore valid
  // just as long as the fixture lives.
  engine.Scenes().SetSceneFactory([this](const SceneManager::BuildEntry& e, int index) {
    return LoadSceneFile(assets, e.path, e.name, index);
  });
  ASSERT_TRUE(engine.Scenes().LoadSceneNow("Room").Ok());
  EXPECT_EQ(world.Take(), (Lines{"RoomProbe:Create", "RoomProbe:Enable"}))
      << "the inactive door and its disabled probe wait";
  EXPECT_EQ(engine.ActiveScene()->Name(), "Room");
  EXPECT_EQ(engine.FindWithTag("Inventory")->Name(), "Room");
  EXPECT_EQ(engine.Find("Door"), nullptr) << "finds see active objects only";
  EXPECT_NE(engine.FindIncludingInactive("Door"), nullptr);
  // Find cannot reach the inactive door, so activating it needs the lookup that includes inactive
  // objects.
  engine.FindIncludingInactive("Door")->SetActive(true);
  // The object is now active but its probe is still disabled by the file, so Create runs without
  // Enable.
  EXPECT_EQ(world.Take(), (Lines{"Door:Create"}));
}

TEST_F(SceneFileTest, WrittenObjectsReadBackTheSame) {
  auto scene = Load(ROOM);
  ASSERT_TRUE(scene);
  SaveContext sc;
  // The writer leaves the form of a reference to its caller. An object with an id becomes "#door",
  // one without becomes a path such as "Room/Panel"; the loader accepts both.
  sc.writeRef = [](const SceneObject* o, Json& out) { out = o->StableId().empty() ? o->Path() : "#" + o->StableId(); };
  Json doc = Json::object();
  doc["objects"] = Json::array();
  // Passing the roots is enough, as WriteObject takes the children along: Room/Door is found again
  // below.
  for (auto& r : scene->Roots()) doc["objects"].push_back(WriteObject(*r, sc));
  auto again = Load(doc.dump(2), "scenes/again.json");
  ASSERT_TRUE(again);
  auto* f = again->FindByPath("Room")->GetComponent<FieldsProbe>();
  ASSERT_NE(f, nullptr);
  EXPECT_EQ(f->text, "こんにちは");
  EXPECT_EQ(f->mode, ProbeMode::Fast);
  // The target must be the door of the second scene; one that still led into the first would fail
  // here.
  EXPECT_EQ(f->target.Get(), again->FindByPath("Room/Door"));
  EXPECT_EQ(f->objects[2].Get(), again->FindByPath("Room"));
  // Objects and components are active and enabled when a file says nothing, so both false values
  // have to be written out to survive.
  EXPECT_FALSE(again->FindByPath("Room/Door")->ActiveSelf());
  EXPECT_FALSE(again->FindByPath("Room/Door")->GetComponent<Probe>()->Enabled());
  EXPECT_EQ(again->FindByPath("Room")->GetTransform().LocalEulerAngles(), (Vec3{0, 90, 0}));
}

// ---- One clear error per bad file

struct BadFile {
  const char* name;
  std::string text;
  // Pieces that must each occur somewhere in the one error; their order is not checked.
  Lines mustContain;
};
// Prints the name alone, because the text of some cases runs to tens of thousands of characters.
void PrintTo(const BadFile& c, std::ostream* os) { *os << c.name; }

// A room "Room" with a child "Door" whose components are the given JSON list body.
std::string RoomWithDoor(const std::string& doorComponents, const std::string& extraChildren = "") {
  // The first argument lands between the brackets of Door's component list. The second follows
  // Door's closing brace directly, so it has to start with a comma, as in the DuplicateId case.
  return R"({ "objects": [ { "name": "Room", "id": "room", "components": [ { "type": "TestProbe" } ], "children": [
    { "name": "Door", "id": "door", "components": [ )" +
         doorComponents + R"( ] })" + extraChildren + R"( ] } ] })";
}

// Objects "Level1" holding "Level2" ... down to "Level<depth>".
std::string NestedObjects(int depth) {
  std::string text = R"({ "objects": [ )";
  // Opens every level, and gives a "children" list to all but the innermost. Depth 2 yields Level1
  // with an open list and, inside it, Level2 without one.
  for (int i = 1; i <= depth; ++i)
    text += R"({ "name": "Level)" + std::to_string(i) + "\"" + (i < depth ? R"(, "children": [ )" : " ");
  // Closes from the inside out. The innermost object has no list, so there is one bracket fewer
  // than braces: depth 2 adds "} ] } ".
  for (int i = 1; i <= depth; ++i) text += i < depth ? "} ] " : "} ";
  return text + "] }";
}

class BadSceneFile : public SceneFileTest, public ::testing::WithParamInterface<BadFile> {};

TEST_P(BadSceneFile, GivesOneErrorNamingFileObjectAndField) {
  const BadFile& c = GetParam();
  folder.Write("scenes/bad.json", c.text);
  Lines errors = LintFile(assets, "scenes/bad.json", ContentKind::Scene);
  // Exactly one: a single mistake must not cause follow-up errors elsewhere in the file.
  ASSERT_EQ(errors.size(), 1u) << ::testing::PrintToString(errors);
  for (const auto& part : c.mustContain) EXPECT_NE(errors[0].find(part), std::string::npos) << errors[0] << "\n  lacks: " << part;
  // Linting and loading have to agree, so that an error met at run time reads the same as the one
  // the lint reported.
  auto r = LoadSceneFile(assets, "scenes/bad.json", "Bad", 0);
  ASSERT_FALSE(r.Ok());
  EXPECT_EQ(r.ErrorMessage(), errors[0]);
}

// Faults found while reading the text give line and column, counted from 1: the brace after the
// trailing comma is 3:20, the minus of -1e400 is 2:57. Faults found later give the object path and
// field. Enum names must match whole, so neither "Fas" nor "Fast" plus a NUL character passes. Two
// depth limits apply: each object adds two JSON levels, so one object beyond the limit of 100
// reaches 2 * 101 + 1 = 203, below 512, and the object limit reports it; 20000 objects hit the
// JSON limit first.
INSTANTIATE_TEST_SUITE_P(
    SceneFile, BadSceneFile,
    ::testing::Values(
        BadFile{"SyntaxError", "{\n  \"objects\": [\n    { \"name\": \"A\", }\n  ]\n}\n",
                {"scenes/bad.json:3:20: ", "syntax error"}},
        BadFile{"UnknownComponentType", RoomWithDoor(R"({ "type": "Nope" })"),
                {"scenes/bad.json: ", "Room/Door: ", "components[0]", "unknown component type \"Nope\""}},
        BadFile{"UnknownField", RoomWithDoor(R"({ "type": "TestFields", "colour": 1 })"),
                {"scenes/bad.json: ", "Room/Door: ", "TestFields.colour", "unknown field \"colour\""}},
        BadFile{"WrongValueType", RoomWithDoor(R"({ "type": "TestFields", "count": "three" })"),
                {"scenes/bad.json: ", "Room/Door: ", "TestFields.count", "expected a whole number, got a string"}},
        BadFile{"WrongElementType", RoomWithDoor(R"({ "type": "TestFields", "numbers": [1, "x"] })"),
                {"Room/Door: ", "TestFields.numbers[1]", "expected a whole number"}},
        BadFile{"WrongVectorLength", RoomWithDoor(R"({ "type": "TestFields", "offset": [1, 2] })"),
                {"Room/Door: ", "TestFields.offset", "[x, y, z]"}},
        BadFile{"WrongVectorEntry", RoomWithDoor(R"({ "type": "TestFields", "offset": [1, "2", 3] })"),
                {"Room/Door: ", "TestFields.offset", "[x, y, z], entry 1 is a string"}},
        BadFile{"DanglingId", RoomWithDoor(R"({ "type": "TestFields", "target": "#missing" })"),
                {"scenes/bad.json: ", "Room/Door: ", "TestFields.target", "\"#missing\" does not resolve"}},
        BadFile{"DanglingPath", RoomWithDoor(R"({ "type": "TestFields", "target": "Room/Window" })"),
                {"Room/Door: ", "TestFields.target", "\"Room/Window\" does not resolve"}},
        BadFile{"ReferenceWithoutTheComponent", RoomWithDoor(R"({ "type": "TestFields", "probe": "Room/Door" })"),
                {"Room/Door: ", "TestFields.probe", "has no TestProbe"}},
        BadFile{"DuplicateId", RoomWithDoor(R"({ "type": "TestProbe" })", R"(, { "name": "Door2", "id": "door" })"),
                {"scenes/bad.json: ", "Room/Door2: ", "id: ", "\"door\" is used twice"}},
        BadFile{"UnknownEnumName", RoomWithDoor(R"({ "type": "TestFields", "mode": "Medium" })"),
                {"Room/Door: ", "TestFields.mode", "unknown name \"Medium\"", "Slow|Fast|Frozen"}},
        BadFile{"EnumNameCutShort", RoomWithDoor(R"({ "type": "TestFields", "mode": "Fas" })"),
                {"Room/Door: ", "TestFields.mode", "unknown name \"Fas\""}},
        BadFile{"EnumNameWithMore", RoomWithDoor(R"({ "type": "TestFields", "mode": "Fast\u0000" })"),
                {"Room/Door: ", "TestFields.mode", "unknown name \"Fast"}},
        BadFile{"UnknownObjectKey", R"({ "objects": [ { "name": "Room", "colour": "red" } ] })",
                {"scenes/bad.json: ", "Room: ", "colour", "unknown object key"}},
        BadFile{"ListenerUnknownMethod",
                RoomWithDoor(R"({ "type": "TestFields", "onFire": [ { "target": "#room", "component": "TestProbe",
                                  "method": "Explode" } ] })"),
                {"Room/Door: ", "TestFields.onFire[0]", "unknown method \"Explode\" of TestProbe"}},
        BadFile{"ListenerConstantOfWrongType",
                RoomWithDoor(R"({ "type": "TestFields", "onFire": [ { "target": "#room", "component": "TestProbe",
                                  "method": "SetNumber", "arg": "seven" } ] })"),
                {"Room/Door: ", "TestFields.onFire[0]", "must be int, got a string"}},
        BadFile{"ListenerTargetDangling",
                RoomWithDoor(R"({ "type": "TestFields", "onFire": [ { "target": "#attic", "component": "TestProbe",
                                  "method": "Ping" } ] })"),
                {"Room/Door: ", "TestFields.onFire[0]", "\"#attic\" does not resolve"}},
        BadFile{"NumberBeyondDouble",
                "{ \"objects\": [ { \"name\": \"Room\",\n  \"components\": [ { \"type\": \"TestFields\", "
                "\"offset\": [0, -1e400, 0] } ] } ] }",
                {"scenes/bad.json:2:57: ", "objects[0].components[0].offset[1]: ", "-1e400",
                 "beyond the range of a double"}},
        BadFile{"JsonNestedTooDeep", "{ \"objects\": [ { \"name\": \"Room\", \"components\": [ { \"type\": "
                "\"TestFields\", \"numbers\": " + std::string(20000, '[') + std::string(20000, ']') + " } ] } ] }",
                {"scenes/bad.json:1:", "objects[0].components[0]...(", "more)...[0][0][0][0]: ", "deeper than 512 levels"}},
        BadFile{"Objects20000Deep", NestedObjects(20000),
                {"scenes/bad.json:1:", "objects[0].children[0]...(", "deeper than 512 levels"}},
        BadFile{"ObjectsNestedTooDeep", NestedObjects(MAX_OBJECT_DEPTH + 1),
                {"scenes/bad.json: ", "Level1/Level2/", "children: ", "objects nest deeper than 100 levels"}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(SceneFileTest, EveryProblemOfAFileIsReportedOnItsOwnLine) {
  folder.Write("scenes/bad.json",
               RoomWithDoor(R"({ "type": "TestFields", "count": 1.5, "mode": "Medium" }, { "type": "Nope" })"));
  // Unlike loading, which returns one message, linting goes on after a problem: a bad field stops
  // neither the next field nor the next component.
  Lines errors = LintFile(assets, "scenes/bad.json", ContentKind::Scene);
  ASSERT_EQ(errors.size(), 3u) << ::testing::PrintToString(errors);
  // Errors come in the order of the file. 1.5 fails because count takes whole numbers, and "Nope"
  // is the second component, hence components[1].
  EXPECT_NE(errors[0].find("TestFields.count"), std::string::npos);
  EXPECT_NE(errors[1].find("TestFields.mode"), std::string::npos);
  EXPECT_NE(errors[2].find("components[1]"), std::string::npos);
}

TEST_F(SceneFileTest, ObjectsNestUpToTheLimit) {
  // Exactly at the limit must load. Together with the bad file that is one level deeper, this pins
  // down the boundary.
  auto scene = Load(NestedObjects(MAX_OBJECT_DEPTH));
  ASSERT_NE(scene, nullptr);
  const SceneObject* o = scene->Roots().front().get();
  // Starts at 1 because the root is itself Level1; each step down to the first child adds one.
  int depth = 1;
  while (!o->Children().empty()) {
    o = o->Children().front().get();
    ++depth;
  }
  EXPECT_EQ(depth, MAX_OBJECT_DEPTH);
  // The name confirms that the walk ended at the innermost object, with the levels in their
  // written order.
  EXPECT_EQ(o->Name(), "Level" + std::to_string(MAX_OBJECT_DEPTH));
}

// Numbers beyond a double are refused the same way in prefabs and data files (and game.json, see the app tests).
TEST_F(SceneFileTest, NumberBeyondDoubleIsAContentErrorInEveryKindOfFile) {
  struct Case {
    ContentKind kind;
    const char* path;
    const char* text;
    // The exact start of the message: path, line, column and the place within the JSON.
    const char* where;
  };
  const Case cases[] = {
      {ContentKind::Prefab, "prefabs/p.json", "{ \"objects\": [ { \"name\": \"P\", \"transform\": {\n"
       "  \"scale\": [1e400, 1, 1] } } ] }", "prefabs/p.json:2:13: objects[0].transform.scale[0]: "},
      {ContentKind::Data, "data/d.json", "{ \"type\": \"TestRecord\",\n\n   \"weight\": 1e99999 }",
       "data/d.json:3:14: weight: "},
  };
  for (const Case& c : cases) {
    folder.Write(c.path, c.text);
    Lines errors = LintFile(assets, c.path, c.kind);
    ASSERT_EQ(errors.size(), 1u) << c.path << ::testing::PrintToString(errors);
    // rfind with position 0 can match at the start alone, so this tests for a prefix, which is
    // stricter than finding the text somewhere.
    EXPECT_EQ(errors[0].rfind(c.where, 0), 0u) << errors[0];
    EXPECT_NE(errors[0].find("beyond the range of a double"), std::string::npos) << errors[0];
  }
}

// Files are read by the fast reader, which leaves anything it cannot read as the document reader would to
// the document reader: both must give the same objects, or the same messages.
TEST_F(SceneFileTest, FastReaderAndDocumentReaderGiveTheSameObjectsAndMessages) {
  auto objects = [](const std::string& body) { return "{ \"objects\": [ " + body + " ] }"; };
  // The checks at the end pick entries by index, 4 for the repeated "count" and 11 for the lone
  // slash, so new cases belong at the end. The list mixes readable input with text that must fail,
  // such as an unclosed comment, and with edge values: 18446744073709551615 is the largest
  // unsigned 64-bit integer, and -0 is given to both a float and an int field.
  const std::string cases[] = {
      ROOM,
      "\xEF\xBB\xBF" + objects(R"({ "name": "Bom" })"),  // byte-order mark
      objects(R"({ "name": "a//b", /* "name": "c" */ "id": "x/*y*/" } // tail)"),
      objects(R"({ "name": "Esc\"//", "components": [ { "type": "TestProbe", "label": "\u00e9\/" } ] })"),
      objects(R"({ "name": "Twice", "components": [ { "type": "TestFields", "count": 1, "count": 2 } ] })"),
      objects(R"({ "name": "A", "name": "B", "tag": "t" })"),
      objects(R"({ "components": [ { "type": "TestFields", "speed": 123456789012345678901234567890 } ] })"),
      objects(R"({ "components": [ { "type": "TestFields", "count": 18446744073709551615 } ] })"),
      objects(R"({ "components": [ { "type": "TestFields", "speed": -0, "count": -0 } ] })"),
      objects(R"({ "components": [ { "type": "TestFields", "speed": 1e400 } ] })"),
      objects(R"({ "name": "Open" /* never closed )"),
      objects(R"({ "name": "Lone" / })"),
      objects(R"({ "name": "Bad", "components": [ { "type": "TestFields", "mode": "Slow" } ] })"),
      objects(R"({ "name": "Cut" )"),
      "{ \"objects\": [] } {}",
      objects("{ \"name\": \"\xC3\" }"),  // broken UTF-8
  };
  // Turns a load into one string, either the error or the written objects, so that both outcomes
  // can be compared with a plain equality.
  auto describe = [&](bool fast, const std::string& text) {
    // Both readers get the same path, as messages contain it and would otherwise differ.
    folder.Write("scenes/diff.json", text);
    SetFastContentReader(fast);
    auto r = LoadSceneFile(assets, "scenes/diff.json", "Diff", 0);
    // The switch is global and would carry over into later loads, so it is set back straight after
    // the load, before any return.
    SetFastContentReader(true);
    if (!r) return "error: " + r.ErrorMessage();
    SaveContext sc;
    // Paths suffice for references here, because the text is compared and not loaded again.
    sc.writeRef = [](const SceneObject* o, Json& out) { out = o->Path(); };
    Json all = Json::array();
    for (auto& root : r.Value()->Roots()) all.push_back(WriteObject(*root, sc));
    return all.dump();
  };
  for (const std::string& text : cases) {
    const std::string fast = describe(true, text), document = describe(false, text);
    EXPECT_EQ(fast, document) << text;
  }
  // Agreement alone would also hold if both readers were wrong in the same way, so two results are
  // checked against known text as well.
  EXPECT_NE(describe(true, cases[4]).find("\"count\":2"), std::string::npos) << "the last of two values counts";
  EXPECT_NE(describe(true, cases[11]).find(":1:"), std::string::npos) << "a syntax error keeps its line and column";
}

TEST_F(SceneFileTest, MissingFileIsAnErrorNotACrash) {
  auto r = LoadSceneFile(assets, "scenes/none.json", "None", 0);
  ASSERT_FALSE(r.Ok());
  // The message has to name the path, so that a wrong entry can be traced.
  EXPECT_NE(r.ErrorMessage().find("scenes/none.json"), std::string::npos);
}

TEST_F(SceneFileTest, CleanFileLintsClean) {
  folder.Write("scenes/room.json", ROOM);
  // The counterpart of the bad files: comments, null entries, ids, paths and left-out fields are
  // all valid and must raise no complaint.
  EXPECT_TRUE(LintFile(assets, "scenes/room.json", ContentKind::Scene).empty());
}

}  // namespace
}  // namespace zr::test
