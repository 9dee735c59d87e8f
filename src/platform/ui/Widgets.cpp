/*
 * Implements the interactive widgets on top of the pointer events they receive. Button turns a
 * click into its onClick event, Slider maps the pointer's place on its track to a value, and
 * ScrollRect turns pointer movement into a shift of its content. Slider changes made in code and
 * by pointer meet in Set, which clamps, updates the visuals and then notifies. InputField copies
 * its string into a text component. ScrollRect also registers with UiSystem, which uses its
 * viewport to clip hits.
 */
#include "platform/ui/Widgets.h"

#include <algorithm>
#include <cmath>

#include "platform/runtime/Engine.h"
#include "platform/scene/Registry.h"
#include "platform/ui/PointerDispatcher.h"

namespace zr {

// ---------------------------------------------------------------- Button

void Button::SetInteractable(bool v) {
  _interactable = v;
  // A button disabled during a press must not stay pressed, even if no up event reaches it.
  if (!v) _pressed = false;
}

Image* Button::TargetImage() const {
  // A reference that was set but whose image is gone gives null here. The search on the button's
  // own object is for references that were never set.
  if (_targetImage.WasSet()) return _targetImage.Get();
  return GetComponent<Image>();
}

void Button::Press() {
  // The same test guards clicks and direct calls, so code cannot trigger a disabled button through
  // Press.
  if (!_interactable || !IsActiveAndEnabled()) return;
  _onClick.Invoke();
}

void Button::OnPointerDown(const PointerEventData& data) {
  if (data.button == PointerButton::Left && _interactable) _pressed = true;
}

void Button::OnPointerUp(const PointerEventData&) { _pressed = false; }

void Button::OnPointerClick(const PointerEventData& data) {
  if (data.button != PointerButton::Left) return;
  Press();
}

void Button::Describe(TypeBuilder<Button>& t) {
  t.Field("interactable", &Button::_interactable);
  t.Field("targetImage", &Button::_targetImage);
  t.Field("onClick", &Button::_onClick);
  t.Method("SetInteractable", &Button::SetInteractable);
  t.Method("Press", &Button::Press);
  t.Doc("A button: a click (down and up on it, no drag) runs onClick while it is interactable.");
}

// ---------------------------------------------------------------- Slider

float Slider::ClampValue(float v) const {
  // The limits may be given in reverse order, but std::clamp needs them ascending: a minimum of 10
  // and a maximum of 0 become lo 0 and hi 10.
  float lo = std::min(_minValue, _maxValue);
  float hi = std::max(_minValue, _maxValue);
  v = std::clamp(v, lo, hi);
  if (_wholeNumbers) v = std::round(v);
  return v;
}

void Slider::Set(float v, bool notify) {
  if (!std::isfinite(v)) return;
  float nv = ClampValue(v);
  if (nv == _value) {
    // The value may be the same while the limits moved. With value 5, raising the maximum of a 0
    // to 10 range to 20 shifts the handle from 0.5 to 0.25 without a notification.
    UpdateVisuals();
    return;
  }
  // Value and visuals are updated before the event fires, so a listener that reads the slider sees
  // the new state.
  _value = nv;
  UpdateVisuals();
  if (notify) _onValueChanged.Invoke(nv);
}

void Slider::SetMinValue(float v) {
  if (!std::isfinite(v) || v == _minValue) return;
  _minValue = v;
  // Setting the current value again pulls it into the new range, and listeners hear of it if that
  // changed it.
  Set(_value, true);
}

void Slider::SetMaxValue(float v) {
  if (!std::isfinite(v) || v == _maxValue) return;
  _maxValue = v;
  Set(_value, true);
}

void Slider::SetWholeNumbers(bool v) {
  if (v == _wholeNumbers) return;
  _wholeNumbers = v;
  Set(_value, true);
}

float Slider::NormalizedValue() const {
  // Equal limits would divide by zero.
  if (_maxValue == _minValue) return 0;
  // Reversed limits work too, as both differences change sign: minimum 10, maximum 0 and value 7
  // give -3 / -10 = 0.3.
  return std::clamp((_value - _minValue) / (_maxValue - _minValue), 0.0f, 1.0f);
}

void Slider::SetNormalizedValue(float t) {
  if (!std::isfinite(t)) return;
  t = std::clamp(t, 0.0f, 1.0f);
  SetValue(_minValue + (_maxValue - _minValue) * t);
}

void Slider::OnCreate() {
  // Describe exposes the value field directly, without the checks in Set, so it is brought into
  // range here. No change event is sent for this.
  if (!std::isfinite(_value)) _value = _minValue;
  _value = ClampValue(_value);
  UpdateVisuals();
}

void Slider::UpdateVisuals() {
  float t = NormalizedValue();
  if (SceneObject* fill = _fillRect.Get()) {
    Transform& ft = fill->GetTransform();
    // The fill spans from the left edge to t, while both handle anchors sit at t. Vertical anchors
    // keep their values.
    ft.SetAnchorMin({0, ft.AnchorMin().y});
    ft.SetAnchorMax({t, ft.AnchorMax().y});
  }
  if (SceneObject* handle = _handleRect.Get()) {
    Transform& ht = handle->GetTransform();
    ht.SetAnchorMin({t, ht.AnchorMin().y});
    ht.SetAnchorMax({t, ht.AnchorMax().y});
  }
}

void Slider::UpdateFromPointer(Vec2 screen) {
  SceneObject* handle = _handleRect.Get();
  // The handle's parent serves as the track, or the slider's own object when there is no handle or
  // it has no parent.
  const SceneObject* track = handle && handle->Parent() ? handle->Parent() : Owner();
  if (!track || !track->GetTransform().IsRect()) return;
  Rect r = track->GetTransform().GetRect();
  // Written as a negation so that a NaN width is rejected along with zero and negative ones.
  if (!(r.width > 0)) return;
  Vec3 local = track->GetTransform().InverseTransformPoint(Vec3(screen, 0));
  // With a track from x -100, 200 wide, a pointer at local x 55 and a grip offset of 5, the result
  // is (55 - 5 + 100) / 200 = 0.75.
  SetNormalizedValue((local.x - _gripOffset.x - r.x) / r.width);
}

void Slider::OnPointerDown(const PointerEventData& data) {
  if (!_interactable || data.button != PointerButton::Left) return;
  // A press beside the handle needs a zero offset, so that the handle's centre jumps to the
  // pointer.
  _gripOffset = {};
  SceneObject* handle = _handleRect.Get();
  if (handle && handle->Parent() && handle->GetTransform().IsRect() && handle->ActiveInHierarchy()) {
    const Transform& ht = handle->GetTransform();
    Vec3 inHandle = ht.InverseTransformPoint(Vec3(data.position, 0));
    Rect hr = ht.GetRect();
    if (hr.Contains(inHandle.XY())) {
      // Grabbing the handle keeps it where it is under the finger.
      const Transform& track = handle->Parent()->GetTransform();
      // Both points are converted to track space, the space in which UpdateFromPointer subtracts
      // the offset.
      Vec3 pointer = track.InverseTransformPoint(Vec3(data.position, 0));
      Vec3 centre = track.InverseTransformPoint(ht.TransformPoint(Vec3(hr.Center(), 0)));
      _gripOffset = {pointer.x - centre.x, pointer.y - centre.y};
      return;
    }
  }
  UpdateFromPointer(data.position);
}

void Slider::OnDrag(const PointerEventData& data) {
  if (!_interactable || data.button != PointerButton::Left) return;
  UpdateFromPointer(data.position);
}

void Slider::Describe(TypeBuilder<Slider>& t) {
  t.Field("minValue", &Slider::_minValue);
  t.Field("maxValue", &Slider::_maxValue);
  t.Field("wholeNumbers", &Slider::_wholeNumbers);
  t.Field("value", &Slider::_value);
  t.Field("interactable", &Slider::_interactable);
  t.Field("handleRect", &Slider::_handleRect);
  t.Field("fillRect", &Slider::_fillRect);
  t.Field("onValueChanged", &Slider::_onValueChanged);
  t.Method("SetValue", &Slider::SetValue);
  t.Method("SetInteractable", &Slider::SetInteractable);
  t.Doc("A horizontal slider; onValueChanged(float) fires only when the value really changes.");
}

// ---------------------------------------------------------------- InputField

void InputField::SetText(const std::string& text) {
  _text = text;
  if (Text* t = _textComponent.Get()) t->SetText(_text);
}

void InputField::SetTextComponent(Text* t) {
  // The new component takes over the stored text, and whatever it showed before is replaced.
  _textComponent.Reset(t);
  if (t) t->SetText(_text);
}

void InputField::OnEnable() {
  // The text field can be filled without SetText, so the component is brought in line on enabling.
  if (Text* t = _textComponent.Get()) t->SetText(_text);
}

void InputField::Describe(TypeBuilder<InputField>& t) {
  t.Field("text", &InputField::_text);
  t.Field("textComponent", &InputField::_textComponent);
  t.Field("interactable", &InputField::_interactable);
  t.Method("SetText", &InputField::SetText);
  t.Doc("A text holder shown through its text child; filled by game code, not by a keyboard.");
}

// ---------------------------------------------------------------- ScrollRect

SceneObject* ScrollRect::Viewport() const {
  SceneObject* v = _viewport.Get();
  return v ? v : Owner();
}

void ScrollRect::OnCreate() {
  Engine* e = Engine::Current();
  if (!e) return;
  _ui = &UiSystem::Install(*e);
  // Registration lasts from creation to destruction and not just while enabled, because a disabled
  // scroll view on an active object still clips hits.
  _ui->AddScrollRect(this);
}

void ScrollRect::OnDestroy() {
  if (_ui) _ui->RemoveScrollRect(this);
  _ui = nullptr;
}

namespace {
// Movement along one axis that keeps a content at least as large as the viewport covering it.
float ClampAxis(float d, float viewMin, float viewSize, float contentMin, float contentSize) {
  // Content that fits inside the viewport does not move. Otherwise, with a view from 0 to 100 and
  // content from -50 to 250, movement is limited to between -150 and 50, so a drag of 80 moves it
  // by 50.
  if (contentSize <= viewSize) return 0;
  float lo = (viewMin + viewSize) - (contentMin + contentSize);
  float hi = viewMin - contentMin;
  // Rounding could leave lo slightly above hi when the sizes are nearly equal, and std::clamp
  // requires ordered bounds.
  return std::clamp(d, std::min(lo, hi), hi);
}
}  // namespace

void ScrollRect::OnDrag(const PointerEventData& data) {
  if (!_horizontal && !_vertical) return;
  SceneObject* content = _content.Get();
  SceneObject* viewport = Viewport();
  if (!content || !viewport || !content->GetTransform().IsRect()) return;
  Rect v = viewport->GetTransform().WorldRect();
  Rect c = content->GetTransform().WorldRect();
  Vec2 d{_horizontal ? ClampAxis(data.delta.x, v.x, v.width, c.x, c.width) : 0.0f,
         _vertical ? ClampAxis(data.delta.y, v.y, v.height, c.y, c.height) : 0.0f};
  if (d.x == 0 && d.y == 0) return;
  // The anchored position is in the parent's units, so the world movement is divided by the
  // parent's scale: 10 at scale 2 becomes 5. A scale of nearly zero gives no movement instead of a
  // huge one.
  Vec3 scale = content->Parent() ? content->Parent()->GetTransform().LossyScale() : Vec3::One();
  auto div = [](float a, float b) { return std::fabs(b) < 1e-12f ? 0.0f : a / b; };
  Transform& ct = content->GetTransform();
  ct.SetAnchoredPosition(ct.AnchoredPosition() + Vec2{div(d.x, scale.x), div(d.y, scale.y)});
}

void ScrollRect::Describe(TypeBuilder<ScrollRect>& t) {
  t.Field("content", &ScrollRect::_content);
  t.Field("viewport", &ScrollRect::_viewport);
  t.Field("horizontal", &ScrollRect::_horizontal);
  t.Field("vertical", &ScrollRect::_vertical);
  t.Doc("A scroll view: its viewport clips pointer hits; dragging moves the content along the enabled axes.");
}

}  // namespace zr
