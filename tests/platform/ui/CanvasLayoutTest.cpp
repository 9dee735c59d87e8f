/*
 * Builds small UI scenes in a UiTestWorld and compares the resulting screen rectangles with values
 * worked out by hand. Canvas tests derive a scale factor from the screen size, the reference size
 * and the match value, then check element placement and UI raycasts. Grid and stack tests give a
 * parent object a layout group, add children, and run a Step before reading the rectangles.
 * Rectangles have their origin at the lower left with y pointing up, so "upper" rows have the
 * larger y.
 */
#include <gtest/gtest.h>

#include <array>
#include <ostream>
#include <string>
#include <vector>

#include "platform/ui/Layout.h"
#include "support/UiTestWorld.h"

namespace zr::test {
namespace {

// Checks the four fields separately, so a failure shows which one is off; `what` tells apart
// several calls within one test.
void ExpectRectNear(const Rect& actual, const Rect& expected, const std::string& what) {
  constexpr float EPS = 1e-3f;
  EXPECT_NEAR(actual.x, expected.x, EPS) << what;
  EXPECT_NEAR(actual.y, expected.y, EPS) << what;
  EXPECT_NEAR(actual.width, expected.width, EPS) << what;
  EXPECT_NEAR(actual.height, expected.height, EPS) << what;
}

// Setting both anchors to the same point leaves no stretch with the parent, so the size delta is
// the element's full size. The position is then the offset of the pivot from that anchor. Returns
// the object so that the call can be nested in a declaration.
SceneObject* Place(SceneObject* o, Vec2 anchor, Vec2 pivot, Vec2 position, Vec2 size) {
  Transform& t = o->GetTransform();
  t.SetAnchorMin(anchor);
  t.SetAnchorMax(anchor);
  t.SetPivot(pivot);
  t.SetAnchoredPosition(position);
  t.SetSizeDelta(size);
  return o;
}

// ---------------------------------------------------------------- canvas scaling

struct ScaleCase {
  const char* name;
  int screenW, screenH;
  Vec2 reference;
  // 0 scales by the width ratio and 1 by the height ratio; values between blend the two on a
  // logarithmic scale.
  float match;
  Vec2 anchor, pivot, position, size;
  float scale;
  Rect expected;  // screen pixels
};
void PrintTo(const ScaleCase& c, std::ostream* os) { *os << c.name; }

class CanvasScaling : public ::testing::TestWithParam<ScaleCase> {};

TEST_P(CanvasScaling, RectangleMapsToTheExpectedScreenPixels) {
  const ScaleCase& c = GetParam();
  UiTestWorld w(c.screenW, c.screenH);
  Canvas* canvas = w.MakeCanvas("Canvas", 0, c.reference, c.match);
  Image* image = w.MakeImage("Element", canvas->Owner(), {});
  Place(image->Owner(), c.anchor, c.pivot, c.position, c.size);

  EXPECT_NEAR(canvas->ScaleFactor(), c.scale, 1e-5f);
  ExpectRectNear(canvas->GetTransform()->WorldRect(),
                 {0, 0, static_cast<float>(c.screenW), static_cast<float>(c.screenH)}, "the canvas covers the screen");
  ExpectRectNear(image->GetTransform()->WorldRect(), c.expected, "element");
  // The centre must hit the element, and a point one pixel outside its lower-left corner must hit
  // nothing, so the canvas alone does not catch the ray.
  EXPECT_EQ(w.Dispatcher().RaycastUi(c.expected.Center()), image->Owner());
  EXPECT_EQ(w.Dispatcher().RaycastUi({c.expected.x - 1, c.expected.y - 1}), nullptr);
}

// In HalfWidth the scale is 540 / 1080 = 0.5. The pivot and anchor are the upper right corner, so
// x = 540 - 20 * 0.5 - 200 * 0.5 = 430 and y = 960 - 40 * 0.5 - 100 * 0.5 = 890. MatchHeight uses
// 1080 / 1920 = 0.5625 instead, although the width ratio is 1.
INSTANTIATE_TEST_SUITE_P(
    Cases, CanvasScaling,
    ::testing::Values(
        ScaleCase{"HalfWidth", 540, 960, {1080, 1920}, 0, {1, 1}, {1, 1}, {-20, -40}, {200, 100}, 0.5f, {430, 890, 100, 50}},
        ScaleCase{"DoubleWidth", 2160, 3840, {1080, 1920}, 0, {1, 1}, {1, 1}, {-20, -40}, {200, 100}, 2, {1720, 3560, 400, 200}},
        ScaleCase{"MatchHeightOnASquareScreen", 1080, 1080, {1080, 1920}, 1, {1, 1}, {1, 1}, {-20, -40}, {200, 100}, 0.5625f,
                  {956.25f, 1001.25f, 112.5f, 56.25f}},
        // 2 ^ (0.5 log2(4/3)) = sqrt(4/3)
        ScaleCase{"HalfwayMatch", 1440, 1920, {1080, 1920}, 0.5f, {0.5f, 0.5f}, {0.5f, 0.5f}, {100, 0}, {200, 100},
                  1.1547005f, {720, 960 - 57.735027f, 230.94011f, 115.470054f}},
        ScaleCase{"NoReferenceMeansPixels", 800, 600, {0, 0}, 0, {0, 0}, {0, 0}, {10, 20}, {30, 40}, 1, {10, 20, 30, 40}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(CanvasScreenChange, CanvasFollowsTheScreenSizeEachFrame) {
  UiTestWorld w(1080, 1920);
  Canvas* canvas = w.MakeCanvas("Canvas", 0, {1080, 1920}, 0);
  SceneObject* corner = Place(w.MakeImage("Corner", canvas->Owner(), {})->Owner(), {1, 1}, {1, 1}, {-20, -40}, {200, 100});
  ExpectRectNear(corner->GetTransform().WorldRect(), {860, 1780, 200, 100}, "reference screen");

  w.SetScreen(540, 960);
  // The canvas takes up the new screen size during a Step, so the rectangles are read only after
  // it.
  w.Step();
  EXPECT_FLOAT_EQ(canvas->ScaleFactor(), 0.5f);
  ExpectRectNear(corner->GetTransform().WorldRect(), {430, 890, 100, 50}, "half screen");
  EXPECT_EQ(corner->GetTransform().Size(), (Vec2{200, 100})) << "sizes stay in canvas units";

  w.SetScreen(2160, 3840);
  w.Step();
  ExpectRectNear(corner->GetTransform().WorldRect(), {1720, 3560, 400, 200}, "double screen");
}

// ---------------------------------------------------------------- grid layout

struct GridCase {
  const char* name;
  GridCorner corner;
  GridAxis axis;
  GridConstraint constraint;
  int count;
  float width;
  TextAnchor alignment;
  std::array<Vec2, 5> expected;  // lower-left corners in screen pixels
};
void PrintTo(const GridCase& c, std::ostream* os) { *os << c.name; }

class GridLayout : public ::testing::TestWithParam<GridCase> {};

TEST_P(GridLayout, PlacesCellsFromTheStartCorner) {
  const GridCase& c = GetParam();
  UiTestWorld w;
  Canvas* canvas = w.MakeCanvas();
  SceneObject* gridObject = w.MakeRect("Grid", canvas->Owner(), {0, 0, c.width, 400});
  auto* grid = gridObject->AddComponent<GridLayoutGroup>();
  grid->SetPadding(RectOffset(10, 10, 10, 10));
  grid->SetCellSize({100, 50});
  grid->SetSpacing({10, 20});
  grid->SetStartCorner(c.corner);
  grid->SetStartAxis(c.axis);
  grid->SetConstraint(c.constraint);
  grid->SetConstraintCount(c.count);
  grid->SetChildAlignment(c.alignment);
  std::vector<SceneObject*> cells;
  // The children start at an odd place and with widths from 30 to 70, so the expected 100 by 50
  // rectangles prove that the grid sets both position and size.
  for (int i = 0; i < 5; ++i)
    cells.push_back(w.MakeRect("Cell" + std::to_string(i), gridObject, {500, 500, 30 + 10.0f * i, 30}));
  w.Step();
  for (size_t i = 0; i < cells.size(); ++i)
    ExpectRectNear(cells[i]->GetTransform().WorldRect(), {c.expected[i].x, c.expected[i].y, 100, 50},
                   "cell " + std::to_string(i));
}

// Columns are 110 apart and rows 70, so the top row lies at 400 - 10 - 50 = 340 and the next at
// 270. With a flexible count and a width of 500, 480 remain inside the padding: four columns need
// 430 and five would need 540, so four are used. Centring puts half of the spare 50 on the left, x
// = 10 + 25 = 35, and half of the spare height of 260 above, y = 390 - 130 - 50 = 210.
INSTANTIATE_TEST_SUITE_P(
    Cases, GridLayout,
    ::testing::Values(
        GridCase{"UpperLeftThreeColumns", GridCorner::UpperLeft, GridAxis::Horizontal, GridConstraint::FixedColumnCount, 3,
                 340, TextAnchor::UpperLeft, {{{10, 340}, {120, 340}, {230, 340}, {10, 270}, {120, 270}}}},
        GridCase{"UpperRightThreeColumns", GridCorner::UpperRight, GridAxis::Horizontal,
                 GridConstraint::FixedColumnCount, 3, 340, TextAnchor::UpperLeft,
                 {{{230, 340}, {120, 340}, {10, 340}, {230, 270}, {120, 270}}}},
        GridCase{"LowerLeftThreeColumns", GridCorner::LowerLeft, GridAxis::Horizontal, GridConstraint::FixedColumnCount, 3,
                 340, TextAnchor::UpperLeft, {{{10, 270}, {120, 270}, {230, 270}, {10, 340}, {120, 340}}}},
        GridCase{"FlexibleCentred", GridCorner::UpperLeft, GridAxis::Horizontal, GridConstraint::Flexible, 0, 500,
                 TextAnchor::MiddleCenter, {{{35, 210}, {145, 210}, {255, 210}, {365, 210}, {35, 140}}}},
        GridCase{"UpperRightFlexibleRightAligned", GridCorner::UpperRight, GridAxis::Horizontal, GridConstraint::Flexible,
                 0, 500, TextAnchor::UpperRight, {{{390, 340}, {280, 340}, {170, 340}, {60, 340}, {390, 270}}}},
        GridCase{"TwoRowsFilledByColumn", GridCorner::UpperLeft, GridAxis::Vertical, GridConstraint::FixedRowCount, 2,
                 500, TextAnchor::UpperLeft, {{{10, 340}, {10, 270}, {120, 340}, {120, 270}, {230, 340}}}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(GridLayoutUpdates, RelaysWhenChildrenChangeAndKeepsMovedChildrenOtherwise) {
  UiTestWorld w;
  Canvas* canvas = w.MakeCanvas();
  // Three cells of 100 with two gaps of 10 need 320, so they fit in the width of 330 and the third
  // starts at 220.
  SceneObject* gridObject = w.MakeRect("Grid", canvas->Owner(), {0, 0, 330, 400});
  auto* grid = gridObject->AddComponent<GridLayoutGroup>();
  grid->SetCellSize({100, 100});
  grid->SetSpacing({10, 10});
  grid->SetConstraint(GridConstraint::FixedColumnCount);
  grid->SetConstraintCount(3);
  std::vector<SceneObject*> cells;
  for (int i = 0; i < 3; ++i) cells.push_back(w.MakeRect("Cell" + std::to_string(i), gridObject, {}));
  w.Step();
  ASSERT_EQ(cells[2]->GetTransform().WorldRect().x, 220);

  cells[1]->SetActive(false);
  w.Step();
  EXPECT_EQ(cells[2]->GetTransform().WorldRect().x, 110) << "inactive children take no cell";

  cells[0]->GetTransform().SetAnchoredPosition({999, 0});
  // Several steps pass without any change to the group, so a layout redone each frame would
  // overwrite the 999.
  w.Step(3);
  EXPECT_EQ(cells[0]->GetTransform().AnchoredPosition().x, 999) << "a position set by the game stays until a change";

  w.MakeRect("Cell3", gridObject, {});
  w.Step();
  EXPECT_EQ(cells[0]->GetTransform().WorldRect().x, 0) << "a new child lays the group out again";

  grid->SetConstraintCount(1);  // settings apply at once
  EXPECT_EQ(cells[2]->GetTransform().WorldRect().x, 0);
  // One column holds cells 0, 2 and 3, since cell 1 is inactive. Cell 2 is in the second row, one
  // pitch of 110 below the first.
  EXPECT_EQ(cells[2]->GetTransform().WorldRect().y, 400 - 110 - 100);
}

// ---------------------------------------------------------------- horizontal and vertical layout

struct StackCase {
  const char* name;
  bool vertical;
  Vec2 parentSize;
  // Given as left, right, top, bottom; the vertical cases use unequal top and bottom values so
  // that a mix-up shows.
  RectOffset padding;
  float spacing;
  TextAnchor alignment;
  // Control lets the group set the child's size; expand shares out the spare room. With expand
  // alone, a child keeps its size and is aligned within its larger cell.
  bool controlWidth, controlHeight, expandWidth, expandHeight;
  std::array<Vec2, 2> sizes;
  std::array<Rect, 2> expected;
};
void PrintTo(const StackCase& c, std::ostream* os) { *os << c.name; }

class StackLayout : public ::testing::TestWithParam<StackCase> {};

TEST_P(StackLayout, PlacesChildrenInOrder) {
  const StackCase& c = GetParam();
  UiTestWorld w;
  Canvas* canvas = w.MakeCanvas();
  SceneObject* group = w.MakeRect("Group", canvas->Owner(), {0, 0, c.parentSize.x, c.parentSize.y});
  // The base pointer lets the same setters configure either kind of group.
  HorizontalOrVerticalLayoutGroup* g = nullptr;
  if (c.vertical) g = group->AddComponent<VerticalLayoutGroup>();
  else g = group->AddComponent<HorizontalLayoutGroup>();
  g->SetPadding(c.padding);
  g->SetSpacing(c.spacing);
  g->SetChildAlignment(c.alignment);
  g->SetChildControlWidth(c.controlWidth);
  g->SetChildControlHeight(c.controlHeight);
  g->SetChildForceExpandWidth(c.expandWidth);
  g->SetChildForceExpandHeight(c.expandHeight);
  SceneObject* a = w.MakeRect("A", group, {0, 0, c.sizes[0].x, c.sizes[0].y});
  SceneObject* b = w.MakeRect("B", group, {0, 0, c.sizes[1].x, c.sizes[1].y});
  w.Step();
  ExpectRectNear(a->GetTransform().WorldRect(), c.expected[0], "first child");
  ExpectRectNear(b->GetTransform().WorldRect(), c.expected[1], "second child");
}

// With top padding the first child lies at 600 - 55 - 100 = 445 and the second at 445 - 10 - 50 =
// 385. Bottom alignment starts from the last child at 145, so the first is at 145 + 50 + 10 = 205.
// In HorizontalExpandsCells the spare width is 300 - 50 - 70 - 10 = 170, or 85 per cell. The first
// cell is 135 wide with its child centred at 42.5; the second starts at 145, is 155 wide, and puts
// its child at 145 + 42.5 = 187.5.
INSTANTIATE_TEST_SUITE_P(
    Cases, StackLayout,
    ::testing::Values(
        StackCase{"VerticalTopPadding", true, {300, 600}, {0, 0, 55, 145}, 10, TextAnchor::UpperCenter, false, false, false,
                  false, {{{200, 100}, {100, 50}}}, {{{50, 445, 200, 100}, {100, 385, 100, 50}}}},
        StackCase{"VerticalBottomPadding", true, {300, 600}, {0, 0, 55, 145}, 10, TextAnchor::LowerCenter, false, false,
                  false, false, {{{200, 100}, {100, 50}}}, {{{50, 205, 200, 100}, {100, 145, 100, 50}}}},
        StackCase{"VerticalControlsWidth", true, {300, 600}, {0, 0, 55, 145}, 10, TextAnchor::UpperLeft, true, false, true,
                  false, {{{200, 100}, {100, 50}}}, {{{0, 445, 300, 100}, {0, 385, 300, 50}}}},
        StackCase{"HorizontalSharesTheWidth", false, {300, 100}, {0, 0, 0, 0}, 10, TextAnchor::UpperLeft, true, true, true,
                  true, {{{20, 20}, {20, 20}}}, {{{0, 0, 145, 100}, {155, 0, 145, 100}}}},
        StackCase{"HorizontalExpandsCells", false, {300, 100}, {0, 0, 0, 0}, 10, TextAnchor::MiddleCenter, false, false,
                  true, false, {{{50, 20}, {70, 20}}}, {{{42.5f, 40, 50, 20}, {187.5f, 40, 70, 20}}}}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace zr::test
