/*
 * Drives a slider, a button, an input field and a scroll view through setters and simulated
 * pointer input, then checks their values, listener calls and positions. The fixtures place the
 * widgets at fixed coordinates, so expected values follow from simple arithmetic on the pointer
 * position. After w.Down, w.Move and w.Up the tests call w.Step before reading results, while
 * w.Tap and w.Drag are read straight away.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <ostream>
#include <string>
#include <vector>

#include "platform/ui/Widgets.h"
#include "support/UiTestWorld.h"
#include "UiTestRecorders.h"

namespace zr::test {
namespace {

// ---------------------------------------------------------------- slider

class SliderTest : public ::testing::Test {
 protected:
  UiTestWorld w;
  Canvas* canvas = w.MakeCanvas();
  // Spans x 100 to 500 and y 100 to 140; the pointer tests below calculate with this width of 400.
  SceneObject* object = w.MakeImage("Slider", canvas->Owner(), {100, 100, 400, 40})->Owner();
  Slider* slider = object->AddComponent<Slider>();
  std::vector<float> changes;

  void SetUp() override {
    slider->OnValueChanged().AddListener([this](float v) { changes.push_back(v); });
  }
};

TEST_F(SliderTest, ValueChangedFiresOnlyOnARealChange) {
  slider->SetMaxValue(10);
  EXPECT_TRUE(changes.empty()) << "a new range that keeps the value is no change";
  slider->SetValue(3);
  slider->SetValue(3);
  EXPECT_EQ(changes, (std::vector<float>{3}));
  slider->SetValue(12);
  // 12 was clamped to 10 and reported; 11 clamps to the same 10, so it adds no entry.
  slider->SetValue(11);
  EXPECT_EQ(changes, (std::vector<float>{3, 10})) << "values beyond the range clamp to it";
  slider->SetValueWithoutNotify(5);
  EXPECT_EQ(slider->Value(), 5);
  // NaN compares unequal to everything, so a plain "has it changed" test would let it through; the
  // slider has to reject it.
  slider->SetValue(std::numeric_limits<float>::quiet_NaN());
  EXPECT_EQ(slider->Value(), 5);
  slider->SetMaxValue(4);
  EXPECT_EQ(changes, (std::vector<float>{3, 10, 4})) << "a smaller range clamps the value and reports it";
  // The value 4 already lies in 2 to 4, so nothing is reported, and its normalized position is (4
  // - 2) / (4 - 2) = 1.
  slider->SetMinValue(2);
  EXPECT_EQ(changes.size(), 3u);
  EXPECT_FLOAT_EQ(slider->NormalizedValue(), 1);
}

struct RoundCase {
  float input;
  float expected;
};
void PrintTo(const RoundCase& c, std::ostream* os) { *os << c.input << " -> " << c.expected; }

class SliderWholeNumbers : public SliderTest, public ::testing::WithParamInterface<RoundCase> {};

TEST_P(SliderWholeNumbers, RoundsToTheNearestWholeNumberInRange) {
  slider->SetMaxValue(3);
  slider->SetWholeNumbers(true);
  slider->SetValue(GetParam().input);
  EXPECT_EQ(slider->Value(), GetParam().expected);
  // The slider starts at 0, so an input that rounds to 0 is no change and must not reach the
  // listener.
  if (GetParam().expected == 0) {
    EXPECT_TRUE(changes.empty());
  } else {
    EXPECT_EQ(changes, (std::vector<float>{GetParam().expected}));
  }
}

// Halves go up, not to the nearest even number: 2.5 gives 3. 3.6 would round to 4 but is held at
// the maximum of 3.
INSTANTIATE_TEST_SUITE_P(Values, SliderWholeNumbers,
                         ::testing::Values(RoundCase{1.2f, 1}, RoundCase{1.5f, 2}, RoundCase{1.9f, 2},
                                           RoundCase{2.49f, 2}, RoundCase{2.5f, 3}, RoundCase{-0.4f, 0},
                                           RoundCase{0.4f, 0}, RoundCase{3.6f, 3}));

TEST_F(SliderTest, SwitchingToWholeNumbersRoundsTheCurrentValue) {
  slider->SetMaxValue(3);
  slider->SetValue(1.6f);
  slider->SetWholeNumbers(true);
  // The second call finds the value already whole and reports nothing.
  slider->SetWholeNumbers(true);
  EXPECT_EQ(changes, (std::vector<float>{1.6f, 2}));
}

TEST_F(SliderTest, PressAndDragSetTheValueAlongTheWidth) {
  slider->SetMaxValue(10);
  // (200 - 100) / 400 of the range 0 to 10 is 2.5; x 400 then gives 7.5.
  w.Down({200, 120});
  w.Step();
  EXPECT_FLOAT_EQ(slider->Value(), 2.5f);
  w.Move({400, 120});
  w.Step();
  EXPECT_FLOAT_EQ(slider->Value(), 7.5f);
  // Far past the right end and above the slider's band: the drag goes on outside the rectangle and
  // the value stops at 10, reported once for move and release together.
  w.Move({900, 150});
  w.Up({900, 150});
  w.Step();
  EXPECT_EQ(changes, (std::vector<float>{2.5f, 7.5f, 10}));

  slider->SetInteractable(false);
  // If the pointer were followed, this would end at (300 - 100) / 400 * 10 = 5.
  w.Drag({150, 120}, {300, 120});
  EXPECT_EQ(slider->Value(), 10) << "a slider that is not interactable ignores the pointer";
}

TEST_F(SliderTest, GrabbingTheHandleKeepsItWhereItIsUnderTheFinger) {
  slider->SetMaxValue(10);
  SceneObject* area = w.MakeRect("Handle Slide Area", object, {0, 0, 400, 40});
  SceneObject* handle = w.MakeImage("Handle", area, {})->Owner();
  // Anchors over the full height with no extra height make the handle as tall as its area, and the
  // size delta makes it 20 wide around its centre.
  handle->GetTransform().SetAnchorMin({0, 0});
  handle->GetTransform().SetAnchorMax({0, 1});
  handle->GetTransform().SetPivot({0.5f, 0.5f});
  handle->GetTransform().SetSizeDelta({20, 0});
  slider->SetHandleRect(handle);
  slider->SetValue(5);
  EXPECT_FLOAT_EQ(handle->GetTransform().WorldRect().Center().x, 300) << "the handle shows the value";

  // The handle spans x 290 to 310, so this grabs it 5 right of its centre. That offset is kept:
  // moving to 345 puts the centre at 340, which is 240 / 400 * 10 = 6. Without it the press alone
  // would jump to 5.125.
  w.Down({305, 120});
  w.Step();
  EXPECT_EQ(slider->Value(), 5) << "pressing the handle does not move it";
  w.Move({345, 120});
  w.Up({345, 120});
  w.Step();
  EXPECT_FLOAT_EQ(slider->Value(), 6);
  EXPECT_FLOAT_EQ(handle->GetTransform().WorldRect().Center().x, 340);
}

// ---------------------------------------------------------------- button and input field

TEST(ButtonTest, DisabledButtonNeitherClicksNorTakesTheDown) {
  UiTestWorld w;
  std::vector<std::string> log;
  SceneObject* panel = w.MakeImage("Panel", w.MakeCanvas()->Owner(), {0, 0, 500, 500})->Owner();
  // Sits on the button's parent to show where the down goes when the button does not take it.
  AddRecorder<DownRecorder>(panel, log);
  SceneObject* b = w.MakeImage("Ok", panel, {100, 100, 100, 100})->Owner();
  auto* button = b->AddComponent<Button>();
  int clicks = 0;
  button->OnClickEvent().AddListener([&] { ++clicks; });
  EXPECT_EQ(button->TargetImage(), b->GetComponent<Image>()) << "its own image when none is set";

  button->SetEnabled(false);
  w.Tap({150, 150});
  button->Press();
  EXPECT_EQ(clicks, 0);
  EXPECT_EQ(log, (std::vector<std::string>{"Panel:down"}));

  button->SetEnabled(true);
  button->Press();
  EXPECT_EQ(clicks, 1);
}

TEST(InputFieldTest, ShowsItsTextThroughTheTextChild) {
  UiTestWorld w;
  SceneObject* field = w.MakeRect("Field", w.MakeCanvas()->Owner(), {0, 0, 300, 80});
  auto* input = field->AddComponent<InputField>();
  input->SetText("12");
  Text* label = w.MakeRect("Text", field, {0, 0, 300, 80})->AddComponent<Text>();
  // The text was set before there was a label, so attaching one has to bring it up to date.
  input->SetTextComponent(label);
  EXPECT_EQ(label->GetText(), "12");
  input->SetText("1234");
  EXPECT_EQ(input->GetText(), "1234");
  EXPECT_EQ(label->GetText(), "1234");
}

// ---------------------------------------------------------------- scroll view

class ScrollViewTest : public ::testing::Test {
 protected:
  UiTestWorld w;
  SceneObject* view = w.MakeRect("View", w.MakeCanvas()->Owner(), {100, 100, 400, 300});  // y 100..400
  SceneObject* content = w.MakeRect("Content", view, {0, -300, 400, 600});              // y -200..400
  SceneObject* item = w.MakeImage("Item", content, {0, 500, 400, 100})->Owner();          // y 300..400
  Button* button = item->AddComponent<Button>();
  ScrollRect* scroll = view->AddComponent<ScrollRect>();
  int clicks = 0;

  void SetUp() override {
    content->AddComponent<Image>();  // takes the hits between items
    scroll->SetContent(content);
    scroll->SetHorizontal(false);
    button->OnClickEvent().AddListener([this] { ++clicks; });
  }
  // Ranges from -300, where the top edges of content and view meet at y 400, to 0, where the
  // bottom edges meet at y 100.
  float ContentY() const { return content->GetTransform().AnchoredPosition().y; }
};

TEST_F(ScrollViewTest, DraggingMovesTheContentWithinTheViewport) {
  w.Down({300, 310});
  w.Step();
  EXPECT_TRUE(button->IsPressed());
  w.Move({300, 335});
  w.Step();
  EXPECT_FALSE(button->IsPressed()) << "the drag went to the scroll view: the button got its up";
  // 50 up from the press at y 310 takes the content from -300 to -250. The 30 sideways must be
  // ignored because horizontal scrolling is off.
  w.Move({330, 360});
  w.Up({330, 360});
  w.Step();
  EXPECT_FLOAT_EQ(ContentY(), -250) << "vertical only";
  EXPECT_EQ(content->GetTransform().AnchoredPosition().x, 0);
  EXPECT_EQ(clicks, 0) << "the drag cancelled the click";

  // 150 down from -250 would reach -400 and is held at -300.
  w.Drag({300, 370}, {300, 220});
  EXPECT_FLOAT_EQ(ContentY(), -300) << "the content's top edge stops at the viewport's";
  w.Drag({300, 150}, {300, 1000}, 2);
  EXPECT_FLOAT_EQ(ContentY(), 0) << "its bottom edge stops at the viewport's";
}

TEST_F(ScrollViewTest, ScrollingOnlyWhenEnabled) {
  scroll->SetVertical(false);
  w.Drag({300, 310}, {300, 360});
  EXPECT_EQ(ContentY(), -300);
  EXPECT_EQ(clicks, 0) << "with both axes off the scroll view still takes the drag";

  scroll->SetVertical(true);
  scroll->SetEnabled(false);
  // The content stays put, so the release at y 360 is still over the item (300 to 400) and counts
  // as a click.
  w.Drag({300, 310}, {300, 360});
  EXPECT_EQ(ContentY(), -300);
  EXPECT_EQ(clicks, 1) << "a disabled scroll view takes nothing: nothing drags and the button clicks";
}

}  // namespace
}  // namespace zr::test
