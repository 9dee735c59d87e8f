// Layout spacing, the canvas in use, slider labels, frame rate, the following camera and scene references.
#include <gtest/gtest.h>

#include <cmath>

#include "UtilityWorld.h"
#include "platform/ui/Canvas.h"
#include "platform/ui/Layout.h"
#include "platform/ui/Widgets.h"
#include "utility/SceneComponents.h"
#include "utility/UiLayoutComponents.h"

namespace zr::test {
namespace {

using LayoutComponentsTest = UtilityTest;

// The adjuster acts on a resize, so the row gets a different size after each child is added. One
// child has nothing to be spaced from and gives MIN_SPACING; with two, the recorded 12 comes back.
TEST_F(LayoutComponentsTest, SpacingFollowsTheNumberOfChildrenOnEachResize) {
  SceneObject* row = MakeRect("Row");
  auto* group = row->AddComponent<HorizontalLayoutGroup>();
  group->SetSpacing(12);
  auto* adjuster = row->AddComponent<AutoLayoutGroupAdjuster>();
  EXPECT_FLOAT_EQ(adjuster->SpacingSetting(), 12);  // recorded from the group
  MakeRect("A", row);
  row->GetTransform().SetSizeDelta({300, 100});
  EXPECT_FLOAT_EQ(group->Spacing(), AutoLayoutGroupAdjuster::MIN_SPACING);
  MakeRect("B", row);
  row->GetTransform().SetSizeDelta({400, 100});
  EXPECT_FLOAT_EQ(group->Spacing(), 12);
}

TEST_F(LayoutComponentsTest, ASceneSpacingWinsAndNoGroupDisablesTheAdjuster) {
  auto errors = LoadSceneText(R"({ "objects": [
      { "name": "Column", "rect": {}, "components": [ { "type": "VerticalLayoutGroup", "spacing": 5 },
          { "type": "AutoLayoutGroupAdjuster", "_spacing": 30 } ],
        "children": [ { "name": "A", "rect": {} }, { "name": "B", "rect": {} } ] },
      { "name": "Loose", "rect": {}, "components": [ { "type": "AutoLayoutGroupAdjuster" } ] } ] })");
  ASSERT_TRUE(errors.empty()) << errors.front();
  SceneObject* column = engine.Find("Column");
  // Until this resize the group may still have its own 5. With two children the adjuster then
  // writes its 30 instead of the minimum.
  column->GetTransform().SetSizeDelta({200, 500});
  EXPECT_FLOAT_EQ(column->GetComponent<VerticalLayoutGroup>()->Spacing(), 30);
  EXPECT_FALSE(engine.Find("Loose")->GetComponent<AutoLayoutGroupAdjuster>()->Enabled());
}

TEST_F(LayoutComponentsTest, GetUseCanvasTakesTheParentsCanvasAndItsOwnOnlyAtTheRoot) {
  SceneObject* root = MakeRect("Canvas");
  auto* canvas = root->AddComponent<Canvas>();
  canvas->SetReferenceResolution({540, 960});  // 1080 x 1920 screen: scale 2
  SceneObject* panel = MakeRect("Panel", root);
  panel->AddComponent<Canvas>();  // its own canvas does not count below a parent
  auto* inner = MakeRect("Label", panel)->AddComponent<GetUseCanvas>();
  // Panel has a canvas and a parent, so the search skips its own canvas and finds the root's. The
  // label one level down does get Panel's canvas, because for the label it is a parent's.
  auto* onPanel = panel->AddComponent<GetUseCanvas>();
  auto* atRoot = root->AddComponent<GetUseCanvas>();
  auto* loose = MakeRect("Loose")->AddComponent<GetUseCanvas>();

  EXPECT_EQ(inner->ParentCanvas(), panel->GetComponent<Canvas>());
  EXPECT_EQ(onPanel->ParentCanvas(), canvas);
  EXPECT_EQ(atRoot->ParentCanvas(), canvas);
  EXPECT_EQ(atRoot->CanvasRect(), root);
  // Both axes give a scale of 2 (1080/540 and 1920/960), so the inverse is 1/2. Without a canvas
  // the factor is 1, which leaves sizes unchanged when multiplied.
  EXPECT_FLOAT_EQ(atRoot->GetCanvasInverseScale(), 0.5f);
  EXPECT_EQ(loose->ParentCanvas(), nullptr);
  EXPECT_FLOAT_EQ(loose->GetCanvasInverseScale(), 1.0f);
}

struct LabelCase {
  float value;
  float multiply;
  bool roundDown;
  const char* expected;
};

TEST_F(LayoutComponentsTest, SliderLabelFormatsTheScaledValue) {
  // Rounding down means cutting towards zero: -0.37 x 10 = -3.7 becomes -3, not -4, and -0.5
  // becomes "0" without a minus sign. Unrounded values carry no trailing zeros: 30, not 30.0.
  const LabelCase cases[] = {
      {0.55f, 10, true, "Vol 5%"},     {0.55f, 10, false, "Vol 5.5%"}, {-0.37f, 10, true, "Vol -3%"},
      {-0.05f, 10, true, "Vol 0%"},    {1.0f, 100, true, "Vol 100%"},  {0.25f, 1, false, "Vol 0.25%"},
      {3.0f, 10, false, "Vol 30%"},
  };
  for (const auto& c : cases) {
    // The range of -10 to 10 keeps the negative values and 3.0 from being clamped. No "_slider" or
    // "_text" is given, so the label has to use the Slider and Text on its own object.
    auto text = std::string("{ \"objects\": [ { \"name\": \"Label\", \"rect\": {}, \"components\": [ "
                              "{ \"type\": \"Slider\", \"minValue\": -10, \"maxValue\": 10 }, { \"type\": \"Text\" }, "
                              "{ \"type\": \"SliderValueLabel\", \"_headText\": \"Vol \", \"_endText\": \"%\", "
                              "\"_multiply\": ") +
                  std::to_string(c.multiply) + ", \"_isRoundDown\": " + (c.roundDown ? "true" : "false") +
                  " } ] } ] }";
    auto loadErrors = LoadSceneText(text);
    ASSERT_TRUE(loadErrors.empty()) << loadErrors.front();
    SceneObject* label = engine.Find("Label");
    label->GetComponent<Slider>()->SetValue(c.value);
    EXPECT_EQ(label->GetComponent<Text>()->GetText(), c.expected) << c.value << " x " << c.multiply;
  }
}

TEST_F(LayoutComponentsTest, SliderLabelIsWrittenAtCreationAndFollowsChanges) {
  auto errors = LoadSceneText(R"({ "objects": [
      { "name": "Slider", "rect": {}, "components": [ { "type": "Slider", "value": 0.3 } ] },
      { "name": "Display", "rect": {}, "components": [ { "type": "Text" } ] },
      { "name": "Label", "components": [ { "type": "SliderValueLabel", "_slider": "Slider", "_text": "Display" } ] } ] })");
  ASSERT_TRUE(errors.empty()) << errors.front();
  Text* text = engine.Find("Display")->GetComponent<Text>();
  Slider* slider = engine.Find("Slider")->GetComponent<Slider>();
  // The expected text is computed from the slider's stored float, so the check does not depend on
  // 0.3 x 10 landing exactly on 3. It also shows the defaults: times 10, cut to a whole number, no
  // head or end text.
  EXPECT_EQ(text->GetText(), std::to_string(static_cast<int>(std::trunc(slider->Value() * 10))));
  slider->SetValue(0.87f);
  EXPECT_EQ(text->GetText(), "8");
  engine.Destroy(engine.Find("Label"));
  // The frame lets the destruction take effect before the slider moves. A label still listening
  // would write "1" for 0.1.
  Step();
  slider->SetValue(0.1f);  // a destroyed label is no longer called
  EXPECT_EQ(text->GetText(), "8");
}

TEST_F(LayoutComponentsTest, FpsInitializerSwitchesVsyncOffAndSetsTheTargetRate) {
  auto errors = LoadSceneText(R"({ "objects": [ { "name": "Fps", "components": [
      { "type": "FPSInitializer", "_targetFPS": 30 } ] } ] })");
  ASSERT_TRUE(errors.empty()) << errors.front();
  // No Step() comes between the load and these checks, so the settings must already be in place
  // when the scene is up.
  EXPECT_EQ(engine.Time().targetFrameRate, 30);
  EXPECT_EQ(engine.Time().vSyncCount, 0);
}

TEST_F(LayoutComponentsTest, CameraFollowMovesTowardsTheTargetAndLooksAtIt) {
  auto errors = LoadSceneText(R"({ "objects": [
      { "name": "Target", "transform": { "position": [10, 0, 0] } },
      { "name": "Camera", "components": [ { "type": "CameraFollow", "target": "Target", "offset": [0, 0, -5],
                                            "SmoothSpeed": 30 } ] } ] })");
  ASSERT_TRUE(errors.empty()) << errors.front();
  Transform& cam = engine.Find("Camera")->GetTransform();
  Step();
  // 30 x 1/60 = half the way.
  Vec3 p = cam.Position();
  // The goal is target plus offset, (10, 0, -5), and the camera starts at the origin, so half the
  // way is (5, 0, -2.5).
  EXPECT_NEAR(p.x, 5.0f, 1e-4f);
  EXPECT_NEAR(p.z, -2.5f, 1e-4f);
  // The direction is taken from the position after the move. A camera that turned before moving
  // would still face along x, giving a dot product of about 0.89 instead of 1.
  Vec3 toTarget = (Vec3{10, 0, 0} - p).Normalized();
  EXPECT_NEAR(Vec3::Dot(cam.Forward(), toTarget), 1.0f, 1e-4f);
  // Each frame halves the distance left, so 60 more frames leave far less than the tolerance.
  Step(60);
  EXPECT_NEAR(cam.Position().x, 10.0f, 1e-3f);
  EXPECT_NEAR(cam.Position().z, -5.0f, 1e-3f);
}

TEST_F(LayoutComponentsTest, CameraFollowClampsTheFractionToOne) {
  auto errors = LoadSceneText(R"({ "objects": [
      { "name": "Target", "transform": { "position": [0, 4, 0] } },
      { "name": "Camera", "components": [ { "type": "CameraFollow", "target": "Target", "offset": [0, 0, -2],
                                            "SmoothSpeed": 1000 } ] } ] })");
  ASSERT_TRUE(errors.empty()) << errors.front();
  // 1000 x 1/60 is about 16.7. Unclamped, one frame would throw the camera to y of about 67
  // instead of stopping at 4.
  Step();
  Vec3 p = engine.Find("Camera")->GetTransform().Position();
  EXPECT_NEAR(p.y, 4.0f, 1e-5f);
  EXPECT_NEAR(p.z, -2.0f, 1e-5f);
}

// ---------------------------------------------------------------- SceneReference

struct HoldsScene : Component {
  SceneReference scene;
  bool WantsUpdate() const override { return false; }
  bool WantsPostUpdate() const override { return false; }
  static void Describe(TypeBuilder<HoldsScene>& t) { t.Field("scene", &HoldsScene::scene); }
};

TEST_F(LayoutComponentsTest, SceneReferenceReadsANameOrARecordAndConvertsToText) {
  // The registry outlives the test, so a repeated run in the same process must not register the
  // name twice. The type has to be known before scene text refers to it.
  if (!TypeRegistry::Instance().Find("TestHoldsScene")) TypeRegistry::Instance().Component<HoldsScene>("TestHoldsScene");
  SceneReference ref = std::string("Room1");
  std::string name = ref;
  EXPECT_EQ(name, "Room1");
  EXPECT_EQ(ref, SceneReference("Room1"));

  struct Case {
    const char* json;
    const char* expected;  // null: a load error naming the field
  };
  // A plain string and a record with "m_SceneName" are both accepted, and null gives an empty
  // name. A number, an unknown key or a name that is not a string is a load error.
  const Case cases[] = {
      {R"("Room2")", "Room2"},
      {R"({ "m_SceneName": "Room3" })", "Room3"},
      {R"(null)", ""},
      {R"(12)", nullptr},
      {R"({ "sceneName": "Room4" })", nullptr},
      {R"({ "m_SceneName": 5 })", nullptr},
  };
  for (const auto& c : cases) {
    auto errors = LoadSceneText(std::string(R"({ "objects": [ { "name": "Holder", "components": [
        { "type": "TestHoldsScene", "scene": )") + c.json + " } ] } ] }");
    // This tests the pointer, not the text: the "" expected for null JSON still takes the success
    // branch.
    if (c.expected) {
      ASSERT_TRUE(errors.empty()) << c.json << ": " << errors.front();
      EXPECT_EQ(engine.Find("Holder")->GetComponent<HoldsScene>()->scene.SceneName(), c.expected);
    } else {
      // ASSERT, because errors[0] is read next and would not exist in an empty list. The message
      // must name both the object and the field.
      ASSERT_EQ(errors.size(), 1u) << c.json;
      EXPECT_NE(errors[0].find("Holder"), std::string::npos) << errors[0];
      EXPECT_NE(errors[0].find("scene"), std::string::npos) << errors[0];
    }
  }
  EXPECT_NE(TypeRegistry::Instance().Find("SceneReference"), nullptr);
}

}  // namespace
}  // namespace zr::test
