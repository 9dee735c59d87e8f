/*
 * Builds a canvas with widgets from JSON text and checks the fields and clicks of the live
 * widgets, a write and read back, and the messages for faulty fields. Text goes through
 * ParseJsonText and Build into BuiltObjects, which holds the new roots and the collected errors;
 * Write turns the roots back into JSON. The first test also hands the root to the scene and taps
 * the button, while the others inspect the build result without activating it.
 */
#include <gtest/gtest.h>

#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "platform/scene/SceneFile.h"
#include "platform/ui/Layout.h"
#include "platform/ui/Widgets.h"
#include "support/UiTestWorld.h"

namespace zr::test {
namespace {

// References are "#" and an id, and "#ok" shows that a component may refer to its own object. The
// text holds a // comment, which the parser has to accept. The load test and the write test both
// read this scene, so a changed value needs changed expectations in both.
const char* SCENE = R"json({
  "objects": [ {
    "name": "Canvas", "id": "canvas", "rect": {},
    "components": [ { "type": "Canvas", "referenceResolution": [1080, 1920], "matchWidthOrHeight": 0, "sortOrder": 2 } ],
    "children": [
      { "name": "Background", "rect": { "anchors": [0, 0, 1, 1], "size": [0, 0] },
        "components": [ { "type": "Image", "color": [0, 0, 0, 0.5], "raycastTarget": false } ] },
      { "name": "Label", "id": "label",
        "rect": { "anchors": [0.5, 1, 0.5, 1], "pivot": [0.5, 1], "position": [0, -100], "size": [600, 80] },
        "components": [ { "type": "Text", "text": "ready", "fontSize": 40, "alignment": "MiddleCenter",
                          "raycastTarget": false } ] },
      { "name": "Panel", "id": "panel", "rect": { "anchors": [0, 0, 0, 0], "pivot": [0, 0], "size": [100, 100] },
        "components": [ { "type": "Image" } ] },
      { "name": "Ok", "id": "ok", "rect": { "size": [300, 120] },   // centred
        "components": [
          { "type": "Image", "sprite": "images/button.png" },
          { "type": "Button", "targetImage": "#ok", "onClick": [
              { "target": "#label", "component": "Text", "method": "SetText", "arg": "clicked" },
              { "target": "#panel", "method": "SetActive", "arg": false } ] } ] },
      { "name": "Volume", "rect": { "anchors": [0.5, 0, 0.5, 0], "pivot": [0.5, 0], "position": [0, 200], "size": [800, 60] },
        "components": [ { "type": "Image" },
                        { "type": "Slider", "minValue": 0, "maxValue": 10, "wholeNumbers": true, "value": 5 } ] },
      { "name": "Grid", "rect": { "size": [400, 400] },
        "components": [ { "type": "GridLayoutGroup", "cellSize": [50, 50], "startCorner": "UpperRight",
                          "constraint": "FixedColumnCount", "constraintCount": 4, "childAlignment": "MiddleCenter",
                          "padding": { "left": 5, "top": 7 }, "enabled": false } ] }
    ] } ]
})json";

class UiSceneFile : public ::testing::Test {
 protected:
  // Half of SCENE's reference resolution in both directions.
  UiTestWorld w{540, 960};
  AssetStore assets;

  // Registers the sprite in memory under its type and path, so "images/button.png" resolves
  // without a file. The MissingSprite case relies on "images/none.png" not being registered here.
  void SetUp() override {
    auto sprite = std::make_shared<Sprite>();
    sprite->path = "images/button.png";
    sprite->name = "button";
    assets.Put(typeid(Sprite), sprite->path, sprite);
  }

  BuiltObjects Build(const Json& objects, const std::string& path = "scenes/ui.json") {
    return BuildObjects(objects, path, &assets);
  }

  static std::string Errors(const BuiltObjects& b) {
    std::string s;
    for (auto& e : b.errors) s += e + "\n";
    return s;
  }

  static Json Write(const BuiltObjects& b) {
    SaveContext ctx;
    // Decides how a reference is spelled: "#" and the stable id if the object has one, else its
    // path.
    ctx.writeRef = [](const SceneObject* o, Json& out) {
      out = o->StableId().empty() ? o->Path() : "#" + o->StableId();
    };
    Json objects = Json::array();
    for (auto& r : b.roots) objects.push_back(WriteObject(*r, ctx));
    return objects;
  }
};

TEST_F(UiSceneFile, WidgetsLoadAndTheStoredClickListenersRunBeforeRunTimeOnes) {
  auto doc = ParseJsonText(SCENE, "scenes/ui.json");
  ASSERT_TRUE(doc) << doc.ErrorMessage();
  BuiltObjects built = Build(doc.Value()["objects"]);
  ASSERT_TRUE(built.errors.empty()) << Errors(built);
  ASSERT_EQ(built.roots.size(), 1u);
  // Taken before AdoptRoot, so nothing below depends on what that call leaves in built.roots.
  // Adopting, activating and one Step all come before the scale is read and the button is tapped.
  SceneObject* root = built.roots[0].get();
  w.scene->AdoptRoot(built.roots[0]);
  w.engine.ActivateNewSubtree(root);
  w.Step();

  auto* canvas = root->GetComponent<Canvas>();
  ASSERT_NE(canvas, nullptr);
  EXPECT_EQ(canvas->SortOrder(), 2);
  // A matchWidthOrHeight of 0 scales by width alone: 540 / 1080 = 0.5.
  EXPECT_FLOAT_EQ(canvas->ScaleFactor(), 0.5f);
  Text* label = root->FindChild("Label")->GetComponent<Text>();
  EXPECT_EQ(label->GetText(), "ready");
  EXPECT_EQ(label->FontSize(), 40);
  EXPECT_EQ(label->Alignment(), TextAnchor::MiddleCenter);
  EXPECT_FALSE(label->RaycastTarget());
  EXPECT_EQ(root->FindChild("Background")->GetComponent<Image>()->GetColor(), (Color{0, 0, 0, 0.5f}));
  SceneObject* ok = root->FindChild("Ok");
  auto* button = ok->GetComponent<Button>();
  EXPECT_EQ(button->TargetImage(), ok->GetComponent<Image>());
  EXPECT_TRUE(button->TargetImage()->HasPicture());
  ASSERT_EQ(button->OnClickEvent().StoredCount(), 2u);
  EXPECT_EQ(button->OnClickEvent().Stored(0).method, "SetText");
  auto* slider = root->FindChild("Volume")->GetComponent<Slider>();
  EXPECT_EQ(slider->Value(), 5);
  EXPECT_EQ(slider->MaxValue(), 10);
  EXPECT_TRUE(slider->WholeNumbers());
  auto* grid = root->FindChild("Grid")->GetComponent<GridLayoutGroup>();
  EXPECT_FALSE(grid->Enabled());
  EXPECT_EQ(grid->StartCorner(), GridCorner::UpperRight);
  // Left is the first argument and top the third; the sides that the JSON leaves out are 0.
  EXPECT_EQ(grid->Padding(), RectOffset(5, 0, 7, 0));

  std::vector<std::string> seen;
  // Reads the label when the click happens. It sees "clicked" only if the stored SetText ran
  // earlier in the same click; the reverse order would record "ready".
  button->OnClickEvent().AddListener([&] { seen.push_back(label->GetText()); });
  SceneObject* panel = root->FindChild("Panel");
  ASSERT_TRUE(panel->ActiveSelf());
  Vec2 centre = UiTestWorld::Centre(ok);
  EXPECT_FLOAT_EQ(centre.x, 270);
  EXPECT_FLOAT_EQ(centre.y, 480);
  w.Tap(centre);
  EXPECT_EQ(label->GetText(), "clicked");
  EXPECT_FALSE(panel->ActiveSelf());
  EXPECT_EQ(seen, (std::vector<std::string>{"clicked"})) << "the stored listeners ran first";

  // Removing every run-time listener keeps the stored ones.
  button->OnClickEvent().RemoveAllListeners();
  // Without this reset the label would still say "clicked" from the first tap, and the check below
  // would pass even if the stored listeners had been removed.
  label->SetText("again");
  w.Tap(centre);
  EXPECT_EQ(label->GetText(), "clicked");
  EXPECT_EQ(seen.size(), 1u);
}

TEST_F(UiSceneFile, WidgetsSurviveAWriteAndReadBack) {
  auto doc = ParseJsonText(SCENE, "scenes/ui.json");
  ASSERT_TRUE(doc) << doc.ErrorMessage();
  BuiltObjects first = Build(doc.Value()["objects"]);
  ASSERT_TRUE(first.errors.empty()) << Errors(first);
  Json written = Write(first);
  BuiltObjects second = Build(written);
  ASSERT_TRUE(second.errors.empty()) << Errors(second) << written.dump(2);
  // The second write must equal the first. A field that both writes drop would still compare
  // equal, so the checks below read values from the second build.
  EXPECT_EQ(Write(second), written);

  SceneObject* root = second.roots[0].get();
  EXPECT_EQ(root->GetComponent<Canvas>()->ReferenceResolution(), (Vec2{1080, 1920}));
  auto* button = root->FindChild("Ok")->GetComponent<Button>();
  ASSERT_EQ(button->OnClickEvent().StoredCount(), 2u);
  // The reference must resolve inside the second tree, not to the Panel of the first, which is
  // still alive here.
  EXPECT_EQ(button->OnClickEvent().Stored(1).target.Get(), root->FindChild("Panel"));
  EXPECT_EQ(root->FindChild("Ok")->GetComponent<Image>()->GetSprite()->path, "images/button.png");
  EXPECT_EQ(root->FindChild("Grid")->GetComponent<GridLayoutGroup>()->ChildAlignment(), TextAnchor::MiddleCenter);
  EXPECT_EQ(root->FindChild("Label")->GetComponent<Text>()->GetText(), "ready");
}

// component is a JSON object spliced into the scene text, and expectedInError is a piece of text
// that the message must contain.
struct BadField {
  const char* name;
  const char* component;
  const char* expectedInError;
};
void PrintTo(const BadField& c, std::ostream* os) { *os << c.name; }

class UiSceneFileErrors : public UiSceneFile, public ::testing::WithParamInterface<BadField> {};

TEST_P(UiSceneFileErrors, NameTheFileObjectAndField) {
  std::string text = std::string(R"({ "objects": [ { "name": "Canvas", "rect": {}, "components": [ { "type": "Canvas" } ],
      "children": [ { "name": "Bad", "rect": {}, "components": [ )") +
                     GetParam().component + " ] } ] } ] }";
  auto doc = ParseJsonText(text, "scenes/bad.json");
  // The text itself has to parse: the faults lie in the component's fields, and it is the build
  // that reports them.
  ASSERT_TRUE(doc) << doc.ErrorMessage();
  BuiltObjects built = Build(doc.Value()["objects"], "scenes/bad.json");
  // One bad field gives one message, with no follow-up errors. The assert also guards the access
  // to errors[0].
  ASSERT_EQ(built.errors.size(), 1u);
  const std::string& e = built.errors[0];
  EXPECT_NE(e.find("scenes/bad.json"), std::string::npos) << e;
  EXPECT_NE(e.find("Canvas/Bad"), std::string::npos) << e;
  EXPECT_NE(e.find(GetParam().expectedInError), std::string::npos) << e;
}

// Each case has a single fault. For the button, the target is given by path and that object does
// have a Canvas component, so the method name is what fails.
INSTANTIATE_TEST_SUITE_P(
    Cases, UiSceneFileErrors,
    ::testing::Values(BadField{"UnknownAlignment", R"({ "type": "Text", "alignment": "Middle" })", "alignment"},
                      BadField{"WrongValueType", R"({ "type": "Slider", "value": "high" })", "value"},
                      BadField{"UnknownPaddingKey", R"({ "type": "VerticalLayoutGroup", "padding": { "up": 3 } })", "up"},
                      BadField{"MissingSprite", R"({ "type": "Image", "sprite": "images/none.png" })", "sprite"},
                      BadField{"UnknownButtonMethod",
                               R"({ "type": "Button", "onClick": [ { "target": "Canvas", "component": "Canvas", "method": "Fly" } ] })",
                               "Fly"}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace zr::test
