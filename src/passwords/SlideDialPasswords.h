/*
 * Gives both puzzles the same shape: a gimmick component implements IPasswordGimmick, and a
 * controller derived from BasePasswordController for that gimmick type overrides Setup and
 * IsCorrectAnswerOnInput. A slider gimmick wraps a Slider widget and follows its value. A dial
 * gimmick inherits its pointer handling from DialHandleEvent, which leaves the angle arithmetic to
 * a DialHandleSystem and raises an event on release.
 */
#pragma once
// Multi-gimmick passwords of sliders and rotary dials:
//  - SlideBarPasswordController with SlideBarSlider: every slider set to its whole number;
//  - DialPasswordController with DialHandle (on DialHandleEvent and DialHandleSystem): every dial released inside
//    its angle range.
#include <array>
#include <string>
#include <vector>

#include "passwords/PasswordFramework.h"
#include "platform/core/Math.h"
#include "platform/ui/PointerEvents.h"

namespace zr {

class Slider;
class Image;

enum class SliderComplementType { Discrete = 0, Continuous = 1 };
inline std::span<const EnumName<SliderComplementType>> DescribeEnum(SliderComplementType) {
  // Static storage keeps the returned span valid after the call; the parameter only selects the
  // overload.
  static const EnumName<SliderComplementType> v[] = {{SliderComplementType::Discrete, "Discrete"},
                                                      {SliderComplementType::Continuous, "Continuous"}};
  return v;
}
enum class SliderActiveOption { BackGround = 0, FillArea = 1, Handle = 2 };

class SlideBarSlider : public Component, public IPasswordGimmick {
 public:
  void EnableBlocker(bool enable) override;
  void Setup(int order, ValueCallback action, AudioSource* audio, const std::vector<std::any>& args) override;
  int CurrentValue() const { return _currentValue; }
  Slider* GetSlider() const { return _slider.Get(); }

  void OnCreate() override;
  bool WantsUpdate() const override { return false; }
  bool WantsPostUpdate() const override { return false; }
  static void Describe(TypeBuilder<SlideBarSlider>& t);

 private:
  void OnSliderValue(float value);
  // Slot i is shown or hidden by flag i of the controller's _enableSliderOptions; an empty slot is
  // skipped.
  std::array<Ref<SceneObject>, 3> _sliderActiveOptionObjects;
  Ref<Slider> _slider;
  // The last whole number reported. It starts at 0, so a slider resting at 0 reports nothing until
  // it reaches another whole number.
  int _currentValue = 0;
  int _order = 0;
  ValueCallback _action;
  Ref<AudioSource> _audio;
  bool _subscribed = false;
};

class SlideBarPasswordController : public BasePasswordController<SlideBarSlider> {
 public:
  static constexpr int MIN_SLIDER_VALUE = 0;
  const std::vector<int>& Answer() const { return _answer; }
  const std::array<bool, 3>& EnableSliderOptions() const { return _enableSliderOptions; }
  static void Describe(TypeBuilder<SlideBarPasswordController>& t);

 protected:
  void Setup() override;
  bool IsCorrectAnswerOnInput(int order, int value) override;

 private:
  void AdjustAnswer(int count);
  SliderComplementType _sliderComplementType = SliderComplementType::Discrete;
  // Inclusive, so 3 allows the four values 0 to 3. Setup raises anything below 1 to 1.
  int _maxSliderValue = 3;
  // Setup resizes and clamps this list in place, so Answer() can return something different before
  // and after it.
  std::vector<int> _answer;
  std::array<bool, 3> _enableSliderOptions{true, true, true};
};

class IDialHandleSystem {
 public:
  virtual ~IDialHandleSystem() = default;
  virtual float Angle() const = 0;
  virtual void SetAxisOrigin(Vec2 position) = 0;
  virtual void Rotate(Vec2 position) = 0;
};

class DialHandleSystem : public IDialHandleSystem {
 public:
  // Keeps a raw pointer it doesn't own, so the transform must outlive this object. Null is
  // accepted: the angle and centre read as zero and Rotate does nothing.
  explicit DialHandleSystem(Transform* rectTransform) : _rectTransform(rectTransform) {}
  float Angle() const override;
  void SetAxisOrigin(Vec2 position) override;
  void Rotate(Vec2 position) override;
  Vec2 Center() const;
  // The signed turn in degrees from `from` to `to` about the origin (0 for vectors too short to tell).
  static float SignedAngle(Vec2 from, Vec2 to);

 private:
  Transform* _rectTransform;
  // Valid together with _angleOrigin: both describe the same grab, and updating just one would
  // make the next Rotate jump.
  Vec2 _axisOrigin{};
  float _angleOrigin = 0;
};

class DialHandleEvent : public Component, public IPointerDownHandler, public IDragHandler, public IPointerUpHandler {
 public:
  // Raised on each left-button release, whether or not a drag came before it.
  Event<> OnPointerUpEvent;
  void OnStart() override;
  void OnPointerDown(const PointerEventData& data) override;
  void OnDrag(const PointerEventData& data) override;
  void OnPointerUp(const PointerEventData& data) override;
  bool WantsUpdate() const override { return false; }
  bool WantsPostUpdate() const override { return false; }

 protected:
  void EnsureSystem();
  std::unique_ptr<DialHandleSystem> _dialHandleSystem;
};

class DialHandle : public DialHandleEvent, public IPasswordGimmick {
 public:
  // The numbers matter, because the state travels as an int through the value callback and is
  // stored as the dial's input.
  enum class AllowableState { Wrong = 0, Correct = 1 };
  static constexpr Vec2Int AllowableAngleRange{0, 360};
  // The handle's rotation about its z axis in whole degrees, 0 to 359.
  int Angle() const;
  // Expects an angle as returned by Angle(). Negative values aren't folded: with a range of {350,
  // 10}, -10 is Wrong although 350 is Correct.
  AllowableState StateOf(int angle) const;
  void EnableBlocker(bool enable) override;
  void Setup(int order, ValueCallback action, AudioSource* audio, const std::vector<std::any>& args) override;

  void OnCreate() override;
  static void Describe(TypeBuilder<DialHandle>& t);

 private:
  void Report();
  // Degrees, both ends included; the default accepts 0 through 90.
  Vec2Int _allowableAngle{0, 90};
  Ref<Image> _image;
  int _order = 0;
  ValueCallback _action;
  Ref<AudioSource> _audio;
  bool _subscribed = false;
};

class DialPasswordController : public BasePasswordController<DialHandle> {
 public:
  static void Describe(TypeBuilder<DialPasswordController>& t);

 protected:
  void Setup() override;
  bool IsCorrectAnswerOnInput(int order, int value) override;
};

}  // namespace zr
