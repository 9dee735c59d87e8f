// The static toolbox.
#include <gtest/gtest.h>

#include <cmath>

#include "UtilityWorld.h"
#include "platform/scene/Resources.h"
#include "platform/ui/Canvas.h"
#include "utility/UUtility.h"

namespace zr::test {
namespace {

// Checks the static helpers in groups: volume conversion, direction signs, picture alpha,
// hierarchy searches, tagged lookups and prefab loading. The pure conversions run without an
// engine from tables of value pairs, where this type holds one pair that is read in either
// direction. The other tests build objects in the fixture's world. The prefab tests also write
// files to a temporary folder and register an asset store over it before loading anything.
struct DbCase {
  float volume;
  float db;
};

TEST(UUtilityVolume, VolumeToDecibels) {
  // The conversion is 20 * log10(volume), held between -80 and 0 dB. For example, 0.1 gives 20 *
  // -1 = -20. NaN fails every ordinary comparison, so a plain clamp could let it through; it has
  // to come out as the floor.
  const DbCase cases[] = {
      {0.0f, -80.0f},  {1.0f, 0.0f},      {0.5f, 20.0f * std::log10(0.5f)}, {0.1f, -20.0f},
      {-3.0f, -80.0f},  // clamped to 0 first
      {7.0f, 0.0f},     // clamped to 1 first
      {0.00001f, -80.0f},  // -100 dB is clamped to the mixer's floor
      {NAN, -80.0f},
  };
  for (const auto& c : cases) EXPECT_NEAR(UUtility::ConvertVolumeToDb(c.volume), c.db, 1e-4f) << "volume " << c.volume;
}

TEST(UUtilityVolume, DecibelsToVolume) {
  // Here the decibels are the input and the volume is the expected result, 10^(dB / 20). An input
  // of 12 dB is cut to 0 first, so the volume stays at 1.
  const DbCase cases[] = {
      {0.0001f, -100.0f},  // clamped to -80 dB: 10^(-4)
      {0.0001f, -80.0f},  {1.0f, 0.0f},  {1.0f, 12.0f}, {0.1f, -20.0f}, {0.5f, 20.0f * std::log10(0.5f)},
  };
  for (const auto& c : cases) EXPECT_NEAR(UUtility::ConvertDbToVolume(c.db), c.volume, 1e-6f) << "dB " << c.db;
}

TEST(UUtilityVolume, RoundTripKeepsAudibleVolumes) {
  // The smallest value, 0.001, is -60 dB and so lies above the floor. Volumes below 0.0001 are
  // left out because they cannot survive the trip: 0 becomes -80 dB and returns as 0.0001.
  for (float v : {0.001f, 0.05f, 0.3f, 0.75f, 1.0f})
    EXPECT_NEAR(UUtility::ConvertDbToVolume(UUtility::ConvertVolumeToDb(v)), v, 1e-5f) << v;
}

TEST(UUtilityDirection, RightIsMinusOneAndLeftPlusOne) {
  EXPECT_EQ(UUtility::GetRightOrLeftVector(MoveDirection::Right), -1);
  EXPECT_EQ(UUtility::GetRightOrLeftVector(MoveDirection::Left), 1);
  // A value outside the enumeration gives 0, which means no direction.
  EXPECT_EQ(UUtility::GetRightOrLeftVector(static_cast<MoveDirection>(7)), 0);
  // The numbers themselves are fixed here, so reordering the enumerators fails the test.
  EXPECT_EQ(static_cast<int>(MoveDirection::Right), 0);
  EXPECT_EQ(static_cast<int>(MoveDirection::Left), 1);
}

using UUtilityTest = UtilityTest;

TEST_F(UUtilityTest, ChangeColorAlphaKeepsTheColour) {
  Image* image = MakeImage("Picture");
  image->SetColor({0.2f, 0.4f, 0.6f, 1.0f});
  UUtility::ChangeColorAlpha(image, 0.25f);
  EXPECT_EQ(image->GetColor(), (Color{0.2f, 0.4f, 0.6f, 0.25f}));
  UUtility::ChangeColorAlpha(nullptr, 0.5f);  // no effect, no crash
}

TEST_F(UUtilityTest, TweenColorAlphaStartsAtFromAtOnceAndEndsAtToWithItsCompletion) {
  Image* image = MakeImage("Picture");
  image->SetColor({0.5f, 0.5f, 0.5f, 0.3f});
  int completions = 0;
  TweenHandle h = UUtility::TweenColorAlpha(image, 1.0f, 0.0f, 1.0f, [&] { ++completions; });
  EXPECT_TRUE(h.IsActive());
  // No frame has run yet, and the picture's own alpha of 0.3 is already replaced by the start
  // value.
  EXPECT_FLOAT_EQ(image->Alpha(), 1.0f);
  Step(Frames(0.5));
  // Half-way through, only an open range is checked, so the test does not depend on the easing
  // curve.
  EXPECT_GT(image->Alpha(), 0.0f);
  EXPECT_LT(image->Alpha(), 1.0f);
  EXPECT_EQ(completions, 0);
  Step(Frames(0.5));
  EXPECT_FLOAT_EQ(image->Alpha(), 0.0f);
  EXPECT_EQ(completions, 1);
  // The tween may touch alpha only, so the red set at the start has to survive.
  EXPECT_FLOAT_EQ(image->GetColor().r, 0.5f);
  EXPECT_FALSE(UUtility::TweenColorAlpha(nullptr, 0, 1, 1).IsActive());
}

TEST_F(UUtilityTest, IsThisMyParentCountsSelfAndAncestorsOnly) {
  SceneObject* root = Make("Root");
  SceneObject* mid = Make("Mid", root);
  SceneObject* leaf = Make("Leaf", mid);
  SceneObject* other = Make("Other");
  struct Case {
    SceneObject* self;
    SceneObject* suspect;
    bool expected;
  };
  // Each row is the object, the suspected parent and the answer. The pairs leaf/mid and mid/leaf
  // show that direction matters, and a null on either side gives false.
  const Case cases[] = {{leaf, leaf, true},  {leaf, mid, true},    {leaf, root, true},     {root, leaf, false},
                        {leaf, other, false}, {mid, leaf, false}, {leaf, nullptr, false}, {nullptr, root, false}};
  for (const auto& c : cases)
    EXPECT_EQ(UUtility::IsThisMyParent(c.self, c.suspect), c.expected)
        << (c.self ? c.self->Name() : "null") << " / " << (c.suspect ? c.suspect->Name() : "null");
}

TEST_F(UUtilityTest, SearchTopCanvasWalksUpFromTheObjectItself) {
  SceneObject* canvasObject = MakeRect("Canvas");
  canvasObject->AddComponent<Canvas>();
  SceneObject* panel = MakeRect("Panel", canvasObject);
  SceneObject* inner = MakeRect("InnerCanvas", panel);
  inner->AddComponent<Canvas>();
  SceneObject* button = MakeRect("Button", inner);
  // Panel has no canvas of its own, so the search climbs one level. The canvas below it is not
  // considered.
  EXPECT_EQ(UUtility::SearchTopCanvas(panel), canvasObject);
  EXPECT_EQ(UUtility::SearchTopCanvas(button), inner);  // the first canvas on the way up
  EXPECT_EQ(UUtility::SearchTopCanvas(inner), inner);   // itself included
  EXPECT_EQ(UUtility::SearchTopCanvas(Make("Loose")), nullptr);
  EXPECT_EQ(UUtility::SearchTopCanvas(nullptr), nullptr);
}

TEST_F(UUtilityTest, TaggedFindsAndActions) {
  SceneObject* tagged = Make("Detail");
  tagged->SetTag("ItemDetailImage");
  Image* image = tagged->AddComponent<Image>();
  SceneObject* hidden = Make("Hidden");
  hidden->SetTag("Hidden");
  hidden->SetActive(false);

  EXPECT_EQ(UUtility::FindObjectWithTagError("ItemDetailImage", "detail view missing"), tagged);
  EXPECT_EQ(UUtility::FindObjectWithTagError<Image>("ItemDetailImage"), image);
  // The tagged object exists but lacks this component, which gives null just as a missing object
  // does.
  EXPECT_EQ(UUtility::FindObjectWithTagError<Canvas>("ItemDetailImage"), nullptr);
  EXPECT_EQ(UUtility::FindObjectWithTagError("", "x"), nullptr);
  EXPECT_EQ(UUtility::FindObjectWithTagError("Hidden"), nullptr);  // inactive objects are not found
  EXPECT_EQ(UUtility::FindObjectWithTagError("Nobody"), nullptr);
  EXPECT_EQ(UUtility::FindObjectError<Image>(), image);
  EXPECT_EQ(UUtility::FindObjectError<Canvas>(), nullptr);
  EXPECT_TRUE(Log().Entries().empty());  // the messages are not shown

  // Collects a word from each callback that runs, so one comparison at the end checks which ran,
  // in what order, and that the wrong ones did not.
  std::vector<std::string> calls;
  UUtility::ActionTaggedObject("ItemDetailImage", [&](SceneObject* o) { calls.push_back("object " + o->Name()); });
  UUtility::ActionTaggedObject("Nobody", [&](SceneObject*) { calls.push_back("wrong object"); });
  UUtility::ActionTaggedObject("ItemDetailImage", nullptr);  // no action: nothing happens
  UUtility::ActionTaggedObject<Image>("ItemDetailImage", [&](Image* i) { calls.push_back(i == image ? "image" : "?"); });
  UUtility::ActionTaggedObject<Canvas>("ItemDetailImage", [&](Canvas*) { calls.push_back("wrong canvas"); });
  // The object is found but has no canvas, so the fallback runs in place of the action.
  UUtility::ActionTaggedObject<Canvas>(
      "ItemDetailImage", [&](Canvas*) { calls.push_back("wrong canvas"); }, [&] { calls.push_back("no canvas"); });
  UUtility::ActionTaggedObject<Image>(
      "ItemDetailImage", [&](Image*) { calls.push_back("image again"); }, [&] { calls.push_back("wrong null"); });
  // Nothing carries this tag, so the fallback runs even though the action is null.
  UUtility::ActionTaggedObject<Image>("Nobody", nullptr, [&] { calls.push_back("nobody"); }, "msg");
  EXPECT_EQ(calls, (std::vector<std::string>{"object Detail", "image", "no canvas", "image again", "nobody"}));
}

class ResourcesTest : public UtilityTest {
 protected:
  // The folder member is built before this body runs, so the files can be written here. They are
  // in place before the store is created over the folder.
  ResourcesTest() {
    // The picture sits on the child and not on the prefab's root. That is what separates a search
    // below the copy from a look at the copy alone.
    folder.Write("prefabs/Panel.json", R"({ "objects": [ { "name": "Panel", "components": [],
      "children": [ { "name": "Picture", "components": [ { "type": "Image" } ] } ] } ] })");
    folder.Write("prefabs/Broken.json", R"({ "objects": [ { "name": "Broken", "components": [ { "type": "NoSuchType" } ] } ] })");
    engine.SetService(std::make_shared<AssetStore>(folder.Root()));
  }
  TempFolder folder;
};

TEST_F(ResourcesTest, InstantiateFromResourcesFindsTheComponentOnTheCopyOrBelow) {
  Image* image = UUtility::InstantiateFromResources<Image>("Panel");
  ASSERT_NE(image, nullptr);
  EXPECT_EQ(image->Owner()->Name(), "Picture");
  EXPECT_EQ(image->Owner()->Parent()->Name(), "Panel");
  // The copy is already live when the call returns, with no step needed.
  EXPECT_TRUE(image->IsCreated());
  EXPECT_EQ(UUtility::InstantiateFromResources<Canvas>("Panel"), nullptr);
  EXPECT_EQ(UUtility::InstantiateFromResources<Image>("Missing"), nullptr);
}

TEST_F(ResourcesTest, InstantiateFromResourcesAsChildNamesTheCopyUnderItsParent) {
  SceneObject* parent = Make("Holder");
  auto* none = UUtility::InstantiateFromResourcesAsChild<Image>("Panel", parent, "MyPanel");
  EXPECT_EQ(none, nullptr);  // the copy itself has no picture
  // Although null was returned, the copy was made, attached and renamed. A caller cannot take null
  // to mean that nothing was added.
  ASSERT_EQ(parent->ChildCount(), 1u);
  EXPECT_EQ(parent->Child(0)->Name(), "MyPanel");
  EXPECT_EQ(UUtility::InstantiateFromResourcesAsChild<Image>("Missing", parent, "X"), nullptr);
  // A missing prefab adds no child, so the count stays at the one from the first call.
  EXPECT_EQ(parent->ChildCount(), 1u);
}

TEST_F(ResourcesTest, AsynchronousLoadHandsOverTheCopyOnALaterFrame) {
  Probe* owner = world.MakeProbed("Loader");
  std::vector<std::pair<std::string, int64_t>> got;
  // Stores the frame together with the name, so that the time of delivery can be checked as well
  // as the result.
  auto record = [&](SceneObject* o) { got.emplace_back(o ? o->Name() : "null", world.Frame()); };
  engine.StartRoutine(owner, UUtility::LoadResourcesAsyncWaitOneFrame("Panel", record));
  engine.StartRoutine(owner, UUtility::LoadResourcesAsyncWaitOneFrame("Missing", record));
  // Starting the routines must not call back at once; both results arrive during the following
  // step.
  EXPECT_TRUE(got.empty());
  Step();
  ASSERT_EQ(got.size(), 2u);
  EXPECT_EQ(got[0], (std::pair<std::string, int64_t>{"Panel", 1}));
  // A missing prefab still calls back, with null, so a waiting caller is not left hanging.
  EXPECT_EQ(got[1].first, "null");
  EXPECT_NE(engine.Find("Panel"), nullptr);
}

TEST_F(ResourcesTest, ABrokenPrefabGivesNullAndNamesTheProblem) {
  EXPECT_EQ(UUtility::InstantiateFromResources<Image>("Broken"), nullptr);
  bool named = false;
  // Looks for the type name anywhere in an error line, so the rest of the wording may change.
  for (auto& line : Log().Texts(LogLevel::Error)) named = named || line.find("NoSuchType") != std::string::npos;
  EXPECT_TRUE(named);
}

}  // namespace
}  // namespace zr::test
