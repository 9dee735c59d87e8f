/*
 * Keeps interface pieces in step with their surroundings: layout spacing with the child count, a
 * canvas reference with the hierarchy at creation, and a label with its slider. Each component
 * finds its partner in a creation or enable callback and holds it in a Ref, which later calls
 * check for null before use. After that, resize and slider events drive the changes, with no
 * per-frame work here.
 */
#include "utility/UiLayoutComponents.h"

#include <charconv>
#include <cmath>

#include "platform/scene/Registry.h"

namespace zr {

// ---------------------------------------------------------------- AutoLayoutGroupAdjuster

void AutoLayoutGroupAdjuster::OnEnable() {
  auto* group = GetComponent<HorizontalOrVerticalLayoutGroup>();
  if (!group) {
    // Once disabled, the component also ignores resizes, since OnRectSizeChanged checks for that
    // first.
    SetEnabled(false);
    return;
  }
  _group.Reset(group);
  // A _spacing of 0 means "use the group's own". A nonzero value is kept on later enables, so the
  // MIN_SPACING written for a lone child isn't mistaken for the wanted spacing.
  if (_spacing == 0) _spacing = group->Spacing();
}

void AutoLayoutGroupAdjuster::OnRectSizeChanged() {
  if (!IsActiveAndEnabled()) return;
  HorizontalOrVerticalLayoutGroup* group = _group.Get();
  if (!group) return;
  // Children that are gone can still be listed, so they are skipped: two children with one gone
  // count as 1 and get MIN_SPACING.
  size_t children = 0;
  for (size_t i = 0; i < Owner()->ChildCount(); ++i)
    if (!Owner()->Child(i)->IsGone()) ++children;
  group->SetSpacing(children >= 2 ? _spacing : MIN_SPACING);
}

void AutoLayoutGroupAdjuster::Describe(TypeBuilder<AutoLayoutGroupAdjuster>& t) {
  t.Doc("Sets its layout group's spacing to _spacing with two or more children, 0 otherwise, on each resize.");
  t.Field("_spacing", &AutoLayoutGroupAdjuster::_spacing);
}

// ---------------------------------------------------------------- GetUseCanvas

void GetUseCanvas::OnCreate() {
  SceneObject* self = Owner();
  Canvas* found = nullptr;
  // An object with a parent looks from the parent upwards, passing over a canvas of its own; a
  // root object can use just its own.
  if (SceneObject* parent = self->Parent()) {
    for (SceneObject* o = parent; o && !found; o = o->Parent()) found = o->GetComponent<Canvas>();
  } else {
    found = self->GetComponent<Canvas>();
  }
  _parentCanvas.Reset(found);
}

float GetUseCanvas::GetCanvasInverseScale() const {
  SceneObject* rect = CanvasRect();
  if (!rect) return 1.0f;
  float sx = rect->GetTransform().LocalScale().x;
  // Avoids an infinite or NaN result. A scale of 0.5 gives 2; a zero or non-finite scale counts as
  // unscaled.
  if (!std::isfinite(sx) || sx == 0) return 1.0f;
  return 1.0f / sx;
}

// ---------------------------------------------------------------- SliderValueLabel

Text* SliderValueLabel::Label() const { return _text.WasSet() ? _text.Get() : GetComponent<Text>(); }

std::string SliderValueLabel::Format(float value) const {
  float v = value * _multiply;
  std::string number;
  if (_isRoundDown) {
    // Cuts towards zero: 0.756 with _multiply 100 shows 75, and -2.7 shows -2, not -3.
    double whole = std::trunc(static_cast<double>(v));
    if (!std::isfinite(whole)) whole = 0;
    if (whole == 0) whole = 0;  // no "-0"
    char buf[400];
    // Values from 9e18 up may not fit a long long, where the cast would be undefined, so they are
    // printed as fixed-point doubles.
    auto r = std::fabs(whole) < 9e18 ? std::to_chars(buf, buf + sizeof buf, static_cast<long long>(whole))
                                     : std::to_chars(buf, buf + sizeof buf, whole, std::chars_format::fixed);
    number.assign(buf, r.ptr);
  } else {
    char buf[64];
    // Without a precision, to_chars writes the shortest text that reads back as the same float,
    // such as 0.1.
    auto r = std::to_chars(buf, buf + sizeof buf, v);
    number.assign(buf, r.ptr);
  }
  return _headText + number + _endText;
}

void SliderValueLabel::SetValue(float value) {
  if (Text* text = Label()) text->SetText(Format(value));
}

void SliderValueLabel::OnCreate() {
  Slider* slider = _slider.WasSet() ? _slider.Get() : GetComponent<Slider>();
  if (!slider) return;
  // Remembers the slider actually subscribed to, so OnDestroy removes the listener from that one,
  // using the same MemberKey.
  _listening.Reset(slider);
  slider->OnValueChanged().AddListener(MemberKey(this, &SliderValueLabel::SetValue),
                                       [this](float v) { SetValue(v); }, weak_from_this());
  // Fills the label at once, as the listener runs on changes and would leave the starting value
  // unshown.
  SetValue(slider->Value());
}

void SliderValueLabel::OnDestroy() {
  if (Slider* slider = _listening.Get()) slider->OnValueChanged().RemoveListener(MemberKey(this, &SliderValueLabel::SetValue));
}

void SliderValueLabel::Describe(TypeBuilder<SliderValueLabel>& t) {
  t.Doc("Shows a slider's value x _multiply between _headText and _endText.");
  t.Field("_slider", &SliderValueLabel::_slider);
  t.Field("_text", &SliderValueLabel::_text);
  t.Field("_headText", &SliderValueLabel::_headText);
  t.Field("_endText", &SliderValueLabel::_endText);
  t.Field("_multiply", &SliderValueLabel::_multiply);
  t.Field("_isRoundDown", &SliderValueLabel::_isRoundDown);
  t.Method("SetValue", &SliderValueLabel::SetValue);
}

}  // namespace zr
