#pragma once
// Layout helpers: spacing that follows the number of children, the canvas an element is drawn on, and a label
// that shows a slider's value.
#include <string>

#include "platform/core/Object.h"
#include "platform/ui/Canvas.h"
#include "platform/ui/Graphics.h"
#include "platform/ui/Layout.h"
#include "platform/ui/Widgets.h"

namespace zr {

template <class T>
class TypeBuilder;

// Takes the horizontal or vertical layout group of its object when enabled (none: disables itself) and, when
// _spacing is 0, records the group's spacing in it. Whenever its rectangle changes size, the group's spacing
// becomes _spacing with at least two children and MIN_SPACING otherwise.
class AutoLayoutGroupAdjuster : public Component {
 public:
  static constexpr float MIN_SPACING = 0;

  void OnEnable() override;
  void OnRectSizeChanged() override;
  float SpacingSetting() const { return _spacing; }
  bool WantsUpdate() const override { return false; }
  bool WantsPostUpdate() const override { return false; }
  static void Describe(TypeBuilder<AutoLayoutGroupAdjuster>& t);

 private:
  float _spacing = 0;
  Ref<HorizontalOrVerticalLayoutGroup> _group;
};

// At creation finds the nearest canvas above its object (its own only when it has no parent).
class GetUseCanvas : public Component {
 public:
  Canvas* ParentCanvas() const { return _parentCanvas.Get(); }
  // The canvas's object, whose rectangle transform is the canvas rectangle.
  SceneObject* CanvasRect() const { return _parentCanvas ? _parentCanvas->Owner() : nullptr; }
  // 1 / the canvas rectangle's horizontal scale; 1 without a canvas.
  float GetCanvasInverseScale() const;

  void OnCreate() override;
  bool WantsUpdate() const override { return false; }
  bool WantsPostUpdate() const override { return false; }
  static void Describe(TypeBuilder<GetUseCanvas>&) {}

 private:
  Ref<Canvas> _parentCanvas;
};

// Shows _headText + value x _multiply + _endText in a text field; the number cut towards zero to a whole number
// when _isRoundDown. Slider and text default to those of its own object. Written at creation and on every
// value change.
class SliderValueLabel : public Component {
 public:
  // Writes the label for a value (scene events may call it directly).
  void SetValue(float value);
  // The label text for a value.
  std::string Format(float value) const;

  void OnCreate() override;
  void OnDestroy() override;
  bool WantsUpdate() const override { return false; }
  bool WantsPostUpdate() const override { return false; }
  static void Describe(TypeBuilder<SliderValueLabel>& t);

 private:
  Ref<Slider> _slider;
  Ref<Text> _text;
  std::string _headText;
  std::string _endText;
  float _multiply = 10;
  bool _isRoundDown = true;
  Ref<Slider> _listening;
  Text* Label() const;
};

}  // namespace zr
