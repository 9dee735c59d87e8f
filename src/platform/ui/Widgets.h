#pragma once
// Interactive widgets: buttons, sliders, input fields (display only) and scroll views.
#include <string>

#include "platform/core/Object.h"
#include "platform/scene/SceneEvent.h"
#include "platform/ui/Graphics.h"
#include "platform/ui/PointerEvents.h"

namespace zr {

template <class T>
class TypeBuilder;
class UiSystem;

// A button takes down, up and click, so a down on a button never reaches a down handler above it. A click (down
// and up on the button with no drag) runs onClick while the button is interactable and enabled: the listeners
// stored in the scene first, in stored order, then the run-time ones in the order they were added.
class Button : public Component, public IPointerDownHandler, public IPointerUpHandler, public IPointerClickHandler {
 public:
  SceneEvent<>& OnClickEvent() { return _onClick; }
  bool Interactable() const { return _interactable; }
  void SetInteractable(bool v);
  // The image that shows the button (its sprite is what game code swaps); the button's own image when unset.
  Image* TargetImage() const;
  void SetTargetImage(Image* image) { _targetImage.Reset(image); }
  // Held down by a pointer right now.
  bool IsPressed() const { return _pressed; }

  // Runs the click as a pointer click would (no effect while not interactable, disabled or inactive).
  void Press();

  void OnPointerDown(const PointerEventData& data) override;
  void OnPointerUp(const PointerEventData& data) override;
  void OnPointerClick(const PointerEventData& data) override;
  void OnDisable() override { _pressed = false; }
  bool WantsUpdate() const override { return false; }
  bool WantsPostUpdate() const override { return false; }

  static void Describe(TypeBuilder<Button>& t);

 private:
  SceneEvent<> _onClick;
  bool _interactable = true;
  Ref<Image> _targetImage;
  bool _pressed = false;
};

// A horizontal slider from minValue (left) to maxValue (right). onValueChanged fires only when the value really
// changes. Pressing or dragging on it sets the value from the pointer's position along the slider's width (the
// handle's parent's width when a handle is set; pressing on the handle keeps the grip offset).
class Slider : public Component,
               public IPointerDownHandler,
               public IPointerUpHandler,
               public IBeginDragHandler,
               public IDragHandler,
               public IEndDragHandler {
 public:
  float Value() const { return _value; }
  void SetValue(float v) { Set(v, true); }
  void SetValueWithoutNotify(float v) { Set(v, false); }
  float MinValue() const { return _minValue; }
  void SetMinValue(float v);
  float MaxValue() const { return _maxValue; }
  void SetMaxValue(float v);
  bool WholeNumbers() const { return _wholeNumbers; }
  void SetWholeNumbers(bool v);
  bool Interactable() const { return _interactable; }
  void SetInteractable(bool v) { _interactable = v; }
  // Value as a fraction of the range (0 when the range is empty).
  float NormalizedValue() const;
  void SetNormalizedValue(float t);
  SceneEvent<float>& OnValueChanged() { return _onValueChanged; }
  SceneObject* HandleRect() const { return _handleRect.Get(); }
  void SetHandleRect(SceneObject* o) { _handleRect.Reset(o); UpdateVisuals(); }
  SceneObject* FillRect() const { return _fillRect.Get(); }
  void SetFillRect(SceneObject* o) { _fillRect.Reset(o); UpdateVisuals(); }

  void OnCreate() override;
  void OnPointerDown(const PointerEventData& data) override;
  void OnPointerUp(const PointerEventData&) override {}
  void OnBeginDrag(const PointerEventData&) override {}
  void OnDrag(const PointerEventData& data) override;
  void OnEndDrag(const PointerEventData&) override {}
  bool WantsUpdate() const override { return false; }
  bool WantsPostUpdate() const override { return false; }

  static void Describe(TypeBuilder<Slider>& t);

 private:
  float _minValue = 0;
  float _maxValue = 1;
  bool _wholeNumbers = false;
  float _value = 0;
  bool _interactable = true;
  SceneEvent<float> _onValueChanged;
  Ref<SceneObject> _handleRect;
  Ref<SceneObject> _fillRect;
  Vec2 _gripOffset;

  void Set(float v, bool notify);
  float ClampValue(float v) const;
  void UpdateVisuals();
  void UpdateFromPointer(Vec2 screen);
};

// Holds a text and shows it through a text child; there is no keyboard editing.
class InputField : public Component {
 public:
  const std::string& GetText() const { return _text; }
  void SetText(const std::string& text);
  Text* TextComponent() const { return _textComponent.Get(); }
  void SetTextComponent(Text* t);
  bool Interactable() const { return _interactable; }
  void SetInteractable(bool v) { _interactable = v; }

  void OnEnable() override;
  bool WantsUpdate() const override { return false; }
  bool WantsPostUpdate() const override { return false; }

  static void Describe(TypeBuilder<InputField>& t);

 private:
  std::string _text;
  Ref<Text> _textComponent;
  bool _interactable = true;
};

// A scroll view: content moved by dragging inside a viewport that clips hits. Dragging scrolls only along the
// enabled axes and keeps a content larger than the viewport covering it. With both axes off it still takes the
// drag (so objects above it do not) and moves nothing.
class ScrollRect : public Component, public IBeginDragHandler, public IDragHandler, public IEndDragHandler {
 public:
  SceneObject* Content() const { return _content.Get(); }
  void SetContent(SceneObject* o) { _content.Reset(o); }
  // The clipping rectangle; the scroll view's own object when unset.
  SceneObject* Viewport() const;
  void SetViewport(SceneObject* o) { _viewport.Reset(o); }
  bool Horizontal() const { return _horizontal; }
  void SetHorizontal(bool v) { _horizontal = v; }
  bool Vertical() const { return _vertical; }
  void SetVertical(bool v) { _vertical = v; }

  void OnCreate() override;
  void OnDestroy() override;
  void OnBeginDrag(const PointerEventData&) override {}
  void OnDrag(const PointerEventData& data) override;
  void OnEndDrag(const PointerEventData&) override {}
  bool WantsUpdate() const override { return false; }
  bool WantsPostUpdate() const override { return false; }

  static void Describe(TypeBuilder<ScrollRect>& t);

 private:
  Ref<SceneObject> _content;
  Ref<SceneObject> _viewport;
  bool _horizontal = true;
  bool _vertical = true;
  UiSystem* _ui = nullptr;
};

}  // namespace zr
