/*
 * Turns slider movement and dial drags into reports of an order number and a value, and judges the
 * collected reports. A controller's Setup gives its gimmicks their order, action and audio source;
 * until then a gimmick has no action and reports nothing. A slider reports its whole number, which
 * the controller compares with _answer. A dial judges its own angle on release and reports just
 * Wrong or Correct, so its controller needs no list of angles.
 */
#include "passwords/SlideDialPasswords.h"

#include <algorithm>
#include <cmath>

#include "platform/audio/AudioSource.h"
#include "platform/scene/Registry.h"
#include "platform/ui/Graphics.h"
#include "platform/ui/Widgets.h"

namespace zr {

// ---------------------------------------------------------------- SlideBarSlider

void SlideBarSlider::OnCreate() { _slider.Reset(GetComponent<Slider>()); }

// The entries of args are read by position: minimum, maximum, complement type, then three option
// flags. Each may be absent, and an entry of another type is treated as absent.
void SlideBarSlider::Setup(int order, ValueCallback action, AudioSource* audio, const std::vector<std::any>& args) {
  _order = order;
  _action = std::move(action);
  _audio.Reset(audio);
  Slider* slider = _slider.Get();
  if (!slider) return;
  // A repeated Setup replaces order, action and audio but keeps the first listener, which reads
  // those fields when it fires.
  if (!_subscribed) {
    _subscribed = true;
    // The listener holds a Ref and tests it on each call, so it does nothing once this component
    // is gone.
    Ref<SlideBarSlider> self(this);
    slider->OnValueChanged().AddListener(
        MemberKey(this, &SlideBarSlider::OnSliderValue),
        [self](float v) {
          if (SlideBarSlider* s = self.Get()) s->OnSliderValue(v);
        },
        weak_from_this());
  }
  // The pointer form of any_cast gives null on a type mismatch instead of throwing, which lets the
  // fallback apply.
  auto intArg = [&](size_t i, int fallback) {
    const int* v = i < args.size() ? std::any_cast<int>(&args[i]) : nullptr;
    return v ? *v : fallback;
  };
  slider->SetMinValue(static_cast<float>(intArg(0, 0)));
  slider->SetMaxValue(static_cast<float>(intArg(1, 1)));
  if (args.size() > 2)
    if (const auto* type = std::any_cast<SliderComplementType>(&args[2])) {
      if (*type == SliderComplementType::Discrete) slider->SetWholeNumbers(true);
      else if (*type == SliderComplementType::Continuous) slider->SetWholeNumbers(false);
    }
  if (args.size() > 3)
    if (const auto* options = std::any_cast<std::array<bool, 3>>(&args[3]))
      for (size_t i = 0; i < 3; ++i)
        if (SceneObject* o = _sliderActiveOptionObjects[i].Get()) o->SetActive((*options)[i]);
}

void SlideBarSlider::OnSliderValue(float value) {
  // The small push away from zero absorbs float error before the fraction is cut: 2.99995 becomes
  // 3.00005 and counts as 3, while 2.5 still counts as 2.
  int whole = static_cast<int>(std::trunc(value + (value >= 0 ? 1e-4f : -1e-4f)));
  // A continuous slider sends many values within one whole number. Stopping here keeps the sound
  // and the report to one per step.
  if (whole == _currentValue) return;
  _currentValue = whole;
  if (AudioSource* audio = _audio.Get()) audio->Play();
  if (_action) _action(_order, whole);
}

void SlideBarSlider::EnableBlocker(bool enable) {
  if (Slider* slider = _slider.Get()) slider->SetInteractable(!enable);
}

void SlideBarSlider::Describe(TypeBuilder<SlideBarSlider>& t) {
  t.Doc("One slider of a slide-bar password; reports the whole part of its value when it changes.");
  t.Field("_sliderActiveOptionObjects", &SlideBarSlider::_sliderActiveOptionObjects);
}

// ---------------------------------------------------------------- SlideBarPasswordController

void SlideBarPasswordController::Setup() {
  // The maximum must not fall below the minimum of 0, because AdjustAnswer passes both to
  // std::clamp, which is undefined for reversed bounds.
  if (_maxSliderValue < 1) _maxSliderValue = 1;
  // Order and exact types must match what SlideBarSlider::Setup reads. A float maximum, for
  // example, would fail the int cast and fall back to 1.
  std::vector<std::any> args{MIN_SLIDER_VALUE, _maxSliderValue, _sliderComplementType, _enableSliderOptions};
  int count = 0;
  IPasswordGimmick::ValueCallback callback = MakeValueCallback();
  for (size_t i = 0; i < _gimmicks.size(); ++i)
    if (SlideBarSlider* s = _gimmicks[i].Get()) {
      s->Setup(static_cast<int>(i), callback, _audioSource.Get(), args);
      ++count;
    }
  AdjustAnswer(count);
  ResetAnswerInput();
}

// Fits the answer to the number of sliders found, then forces each entry into range. With two
// sliders and a maximum of 3, {1, 5, 2} is cut to {1, 5} and becomes {1, 3}; a list that is too
// short is padded with the default value.
void SlideBarPasswordController::AdjustAnswer(int count) {
  _answer.resize(static_cast<size_t>(count < 0 ? 0 : count), DefaultGimmickValue());
  for (int& a : _answer) a = std::clamp(a, MIN_SLIDER_VALUE, _maxSliderValue);
}

// Stores the new value first, then compares, so the report that completes the answer is already
// counted. With answer {2, 0, 3} and input {2, 0, 1}, a report of 3 from order 2 returns true. The
// order must be a valid index into _answerInput.
bool SlideBarPasswordController::IsCorrectAnswerOnInput(int order, int value) {
  _answerInput[static_cast<size_t>(order)] = value;
  // A registered slider that is missing has no answer entry; the comparison covers the entries both lists have.
  size_t n = std::min(_answerInput.size(), _answer.size());
  for (size_t i = 0; i < n; ++i)
    if (_answerInput[i] != _answer[i]) return false;
  return true;
}

void SlideBarPasswordController::Describe(TypeBuilder<SlideBarPasswordController>& t) {
  t.Doc("A slide-bar password: every slider of `_gimmicks` at its value in `_answer` (0 to `_maxSliderValue`).");
  t.Base<BasePasswordController<SlideBarSlider>>();
  t.Field("_sliderComplementType", &SlideBarPasswordController::_sliderComplementType);
  t.Field("_maxSliderValue", &SlideBarPasswordController::_maxSliderValue);
  t.Field("_answer", &SlideBarPasswordController::_answer);
  t.Field("_enableSliderOptions", &SlideBarPasswordController::_enableSliderOptions);
}

// ---------------------------------------------------------------- DialHandleSystem

Vec2 DialHandleSystem::Center() const {
  // Pointer positions are subtracted from this point directly, so both must be in the same
  // coordinate space.
  Vec3 p = _rectTransform ? _rectTransform->Position() : Vec3{};
  return {p.x, p.y};
}

float DialHandleSystem::Angle() const { return _rectTransform ? _rectTransform->LocalEulerAngles().z : 0.0f; }

// Records the grab: the arm from centre to pointer and the rotation at that moment. Rotate
// measures from both, so this has to run at the start of each drag.
void DialHandleSystem::SetAxisOrigin(Vec2 position) {
  _axisOrigin = position - Center();
  _angleOrigin = Angle();
}

// The dot product gives the size of the turn and the cross product its direction: from (1, 0) to
// (0, 1) is +90, to (0, -1) is -90.
float DialHandleSystem::SignedAngle(Vec2 from, Vec2 to) {
  float lengths = from.Length() * to.Length();
  if (lengths < 1e-15f) return 0;
  // Rounding can push the ratio slightly past 1, where acos would return NaN.
  float cosine = std::clamp(Vec2::Dot(from, to) / lengths, -1.0f, 1.0f);
  float angle = std::acos(cosine) * 57.29578f;
  float cross = from.x * to.y - from.y * to.x;
  float sign = cross > 0 ? 1.0f : (cross < 0 ? -1.0f : 0.0f);
  return sign * angle;
}

// Works from the grab and not from the previous drag event, so errors don't add up and the dial
// doesn't jump when touched. Grabbed at arm (1, 0) with rotation 30, a pointer at arm (0, 1) gives
// 90 + 30 = 120.
void DialHandleSystem::Rotate(Vec2 position) {
  if (!_rectTransform) return;
  float turn = SignedAngle(_axisOrigin, position - Center());
  _rectTransform->SetLocalEulerAngles({0, 0, turn + _angleOrigin});
}

// ---------------------------------------------------------------- DialHandleEvent

void DialHandleEvent::EnsureSystem() {
  // Built on first need, since a pointer handler may run before OnStart. Without an owner it stays
  // null, which the handlers check.
  if (!_dialHandleSystem && Owner()) _dialHandleSystem = std::make_unique<DialHandleSystem>(&Owner()->GetTransform());
}

void DialHandleEvent::OnStart() { EnsureSystem(); }

void DialHandleEvent::OnPointerDown(const PointerEventData& data) {
  if (data.button != PointerButton::Left) return;
  EnsureSystem();
  if (_dialHandleSystem) _dialHandleSystem->SetAxisOrigin(data.position);
}

void DialHandleEvent::OnDrag(const PointerEventData& data) {
  if (data.button != PointerButton::Left) return;
  EnsureSystem();
  if (_dialHandleSystem) _dialHandleSystem->Rotate(data.position);
}

void DialHandleEvent::OnPointerUp(const PointerEventData& data) {
  if (data.button != PointerButton::Left) return;
  OnPointerUpEvent.Raise();
}

// ---------------------------------------------------------------- DialHandle

void DialHandle::OnCreate() { _image.Reset(GetComponent<Image>()); }

int DialHandle::Angle() const {
  float z = Owner() ? Owner()->GetTransform().LocalEulerAngles().z : 0.0f;
  // fmod keeps the sign of its input, so -30 stays -30 here and is lifted to 330 on the next line.
  float a = std::fmod(z, 360.0f);
  if (a < 0) a += 360.0f;
  int whole = static_cast<int>(a);
  // A tiny negative angle plus 360 can round to exactly 360 in float; it is the same direction as
  // 0.
  return whole >= 360 ? 0 : whole;
}

// Both ends count as inside. When x is greater than y the range wraps through 0: with {350, 10},
// angles 355 and 5 are Correct and 180 is Wrong.
DialHandle::AllowableState DialHandle::StateOf(int a) const {
  int x = _allowableAngle.x, y = _allowableAngle.y;
  bool inside = x <= y ? (x <= a && a <= y) : ((x <= a && a <= 360) || (0 <= a && a <= y));
  return inside ? AllowableState::Correct : AllowableState::Wrong;
}

void DialHandle::Setup(int order, ValueCallback action, AudioSource* audio, const std::vector<std::any>&) {
  _order = order;
  _action = std::move(action);
  _audio.Reset(audio);
  // Later calls only refresh the fields above, which Report reads when the pointer is released.
  if (_subscribed) return;
  _subscribed = true;
  Ref<DialHandle> self(this);
  OnPointerUpEvent.Subscribe(
      ListenerKey{this, "DialHandle.Report"},
      [self] {
        if (DialHandle* d = self.Get()) d->Report();
      },
      weak_from_this());
}

// Unlike a slider, a dial plays its sound and reports on every release, even if the angle hasn't
// changed.
void DialHandle::Report() {
  if (AudioSource* audio = _audio.Get()) audio->Play();
  if (_action) _action(_order, static_cast<int>(StateOf(Angle())));
}

void DialHandle::EnableBlocker(bool enable) {
  // With the raycast target off, the image stops receiving pointer hits, so a blocked dial can't
  // be grabbed through it.
  if (Image* image = _image.Get()) image->SetRaycastTarget(!enable);
}

void DialHandle::Describe(TypeBuilder<DialHandle>& t) {
  t.Doc("A rotary handle of a dial password, turned by dragging round its centre; right when released inside "
        "`_allowableAngle` (degrees from x to y, through 0 when x > y).");
  t.Field("_allowableAngle", &DialHandle::_allowableAngle);
}

// ---------------------------------------------------------------- DialPasswordController

void DialPasswordController::Setup() {
  SetupGimmicks({});
  ResetAnswerInput();
}

// Dials report 0 for Wrong and 1 for Correct, so this test tells them apart only while
// DefaultGimmickValue() equals the Wrong value. One entry at the default is enough to keep the
// password unsolved.
bool DialPasswordController::IsCorrectAnswerOnInput(int order, int value) {
  _answerInput[static_cast<size_t>(order)] = value;
  for (int v : _answerInput)
    if (v == DefaultGimmickValue()) return false;
  return true;
}

void DialPasswordController::Describe(TypeBuilder<DialPasswordController>& t) {
  t.Doc("A dial password: every dial of `_gimmicks` released inside its range (its last release counts).");
  t.Base<BasePasswordController<DialHandle>>();
}

}  // namespace zr
