#pragma once
// Small presentation components: pop-in and pop-out scaling, single and double clicks, delayed activation, page
// taps, dragging a user-interface element, and lifecycle events for scenes.
#include <vector>

#include "platform/core/Object.h"
#include "platform/runtime/Routine.h"
#include "platform/scene/SceneEvent.h"
#include "platform/tween/TweenEngine.h"
#include "platform/ui/PointerEvents.h"
#include "utility/EaseField.h"

namespace zr {

template <class T>
class TypeBuilder;

// When enabled: disables the button of its object, sets the scale to 0 and animates it to _scale on all three
// axes; the button is enabled again at the end.
class AppearingOnScaleEasing : public Component {
 public:
  void OnEnable() override;
  bool WantsUpdate() const override { return false; }
  bool WantsPostUpdate() const override { return false; }
  bool IsAnimating() const { return _tween.IsActive(); }
  static void Describe(TypeBuilder<AppearingOnScaleEasing>& t);

 private:
  float _scale = 1;
  float _scaleDuration = 0.5f;
  Ease _easeType = DEFAULT_EASE;
  TweenHandle _tween;
};

// FadeOut(): on the next frame disables the button of its object and shrinks the object to 0; at the end the
// scale is 1 again, the button enabled, the object deactivated and so is the first child of its parent. A
// FadeOut while one is pending or running is ignored.
class DisappearingOnScaleEasing : public Component {
 public:
  void FadeOut();
  void OnUpdate() override;
  bool WantsPostUpdate() const override { return false; }
  bool IsAnimating() const { return _playFadeOut || _tween.IsActive(); }
  static void Describe(TypeBuilder<DisappearingOnScaleEasing>& t);

 private:
  float _scaleDuration = 0.5f;
  Ease _easeType = DEFAULT_EASE;
  bool _playFadeOut = false;
  int64_t _requestFrame = -1;
  TweenHandle _tween;
  void Finish();
};

// Tells single clicks from double clicks. The first OnClick() opens a window of DOUBLE_CLICK_WINDOW seconds of
// real time; a second OnClick() inside it raises onDoubleClick, otherwise onSingleClick is raised when the
// window is over. (A window of 0.3 s holds two quick taps while keeping a single tap's answer prompt.)
class DoubleClickButton : public Component {
 public:
  static constexpr float DOUBLE_CLICK_WINDOW = 0.3f;

  void OnClick();
  bool IsWaitingForSecondClick() const { return _isClick; }
  SceneEvent<>& OnSingleClickEvent() { return onSingleClick; }
  SceneEvent<>& OnDoubleClickEvent() { return onDoubleClick; }
  void OnDisable() override { _isClick = false; }
  bool WantsUpdate() const override { return false; }
  bool WantsPostUpdate() const override { return false; }
  static void Describe(TypeBuilder<DoubleClickButton>& t);

 private:
  SceneEvent<> onSingleClick;
  SceneEvent<> onDoubleClick;
  bool _isClick = false;
  uint64_t _clickSerial = 0;  // which first click the running window belongs to
  static Routine Timing(DoubleClickButton* self, uint64_t serial);
};

// Activates _target _delayTime seconds after StartDelayActive() (tween library, real time); started on enable
// with _isStartOnEnable. Disabling deactivates _target and kills the pending call.
class DelayActive : public Component {
 public:
  void StartDelayActive();
  void Active();
  bool IsPending() const { return _tween.IsActive(); }
  void OnEnable() override;
  void OnDisable() override;
  bool WantsUpdate() const override { return false; }
  bool WantsPostUpdate() const override { return false; }
  static void Describe(TypeBuilder<DelayActive>& t);

 private:
  Ref<SceneObject> _target;
  float _delayTime = 0;
  bool _isStartOnEnable = false;
  TweenHandle _tween;
};

// On a tap: before the last page shows the next page of _pages and hides the current one; on the last page
// raises _onEndPage.
class PageTapSlide : public Component, public IPointerClickHandler {
 public:
  void Tap();
  size_t CurrentPage() const { return _current; }
  void SetPages(const std::vector<SceneObject*>& pages) {
    _pages.assign(pages.begin(), pages.end());
    _current = 0;
  }
  SceneEvent<>& OnEndPageEvent() { return _onEndPage; }
  void OnPointerClick(const PointerEventData& data) override;
  bool WantsUpdate() const override { return false; }
  bool WantsPostUpdate() const override { return false; }
  static void Describe(TypeBuilder<PageTapSlide>& t);

 private:
  std::vector<Ref<SceneObject>> _pages;
  SceneEvent<> _onEndPage;
  size_t _current = 0;
};

// While dragged, places its object (local position) at the pointer minus half the screen width and height
// (integer halves), keeping its depth.
class DragMoveUI : public Component, public IDragHandler {
 public:
  void OnDrag(const PointerEventData& data) override;
  bool WantsUpdate() const override { return false; }
  bool WantsPostUpdate() const override { return false; }
  static void Describe(TypeBuilder<DragMoveUI>&) {}
};

// Raises onAwake at creation, onStart on the first frame, onEnableEvent when enabled and onDisableEvent when
// disabled; ExecuteEvent raises a given event. Each only while interactable.
class OnMessageEvent : public Component {
 public:
  void ExecuteEvent(SceneEvent<>& event);
  bool Interactable() const { return interactable; }
  void SetInteractable(bool v) { interactable = v; }
  SceneEvent<>& OnAwakeEvent() { return onAwake; }
  SceneEvent<>& OnStartEvent() { return onStart; }
  SceneEvent<>& OnEnableEventList() { return onEnableEvent; }
  SceneEvent<>& OnDisableEventList() { return onDisableEvent; }

  void OnCreate() override;
  void OnStart() override;
  void OnEnable() override;
  void OnDisable() override;
  bool WantsUpdate() const override { return false; }
  bool WantsPostUpdate() const override { return false; }
  static void Describe(TypeBuilder<OnMessageEvent>& t);

 private:
  SceneEvent<> onAwake;
  SceneEvent<> onStart;
  SceneEvent<> onEnableEvent;
  SceneEvent<> onDisableEvent;
  bool interactable = true;
};

}  // namespace zr
