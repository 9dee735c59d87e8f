/*
 * Small behaviours for UI objects: scaling in and out, telling single from double clicks, delayed
 * activation, paging, dragging, and passing lifecycle calls on to scene events. They work
 * independently of one another, driven by lifecycle hooks, pointer events or methods bound in the
 * scene. The tweens and the delayed call finish in a later frame, so they carry an AliveCheck for
 * the component that started them. Without an engine no timed work is started.
 */
#include "utility/PresentationComponents.h"

#include "platform/runtime/Engine.h"
#include "platform/scene/Registry.h"
#include "platform/ui/Input.h"
#include "platform/ui/UiTweens.h"
#include "platform/ui/Widgets.h"

namespace zr {

namespace {

// A liveness check for tweens and delayed calls owned by a component.
std::function<bool()> AliveCheck(const Component* c) {
  // The weak pointer keeps the check from prolonging the component's life. IsGone covers a
  // component that is already marked gone while a shared owner still holds it.
  std::weak_ptr<const EngineObject> life = c->weak_from_this();
  return [life] {
    auto p = life.lock();
    return p && !p->IsGone();
  };
}

}  // namespace

// ---------------------------------------------------------------- AppearingOnScaleEasing

void AppearingOnScaleEasing::OnEnable() {
  Engine* engine = Engine::Current();
  if (!engine) return;
  // Enabling again in mid-animation must end the old tween first, or two tweens would write the
  // same scale.
  _tween.Kill();
  Button* button = GetComponent<Button>();
  if (button) button->SetEnabled(false);
  SceneObject* self = Owner();
  self->GetTransform().SetLocalScale({0, 0, 0});
  // The button is held through a Ref and looked up again at the end, since it can disappear while
  // the tween runs.
  Ref<Button> buttonRef(button);
  auto alive = AliveCheck(this);
  _tween = TweenUniformScale(engine->Tweens(), self, _scale, _scaleDuration, _easeType, [buttonRef, alive] {
    if (!alive()) return;
    if (Button* b = buttonRef.Get()) b->SetEnabled(true);
  });
}

void AppearingOnScaleEasing::Describe(TypeBuilder<AppearingOnScaleEasing>& t) {
  t.Doc("Pops its object in from scale 0 when enabled; its button is off meanwhile.");
  t.Field("_scale", &AppearingOnScaleEasing::_scale);
  t.Field("_scaleDuration", &AppearingOnScaleEasing::_scaleDuration);
  t.Field("_easeType", &AppearingOnScaleEasing::_easeType);
}

// ---------------------------------------------------------------- DisappearingOnScaleEasing

void DisappearingOnScaleEasing::FadeOut() {
  if (IsAnimating()) return;
  Engine* engine = Engine::Current();
  _playFadeOut = true;
  // FadeOut only records the request, and OnUpdate starts the tween in a later frame. A request
  // made in frame 120 is passed over by an update in that same frame and starts in frame 121.
  _requestFrame = engine ? engine->Time().frame : 0;
}

void DisappearingOnScaleEasing::OnUpdate() {
  if (!_playFadeOut) return;
  Engine* engine = Engine::Current();
  if (!engine || engine->Time().frame <= _requestFrame) return;
  _playFadeOut = false;
  if (Button* button = GetComponent<Button>()) button->SetEnabled(false);
  auto alive = AliveCheck(this);
  // The callback captures a bare this, so alive() has to be asked before Finish touches any
  // member.
  _tween = TweenUniformScale(engine->Tweens(), Owner(), 0.0f, _scaleDuration, _easeType, [this, alive] {
    if (alive()) Finish();
  });
}

void DisappearingOnScaleEasing::Finish() {
  SceneObject* self = Owner();
  // Scale and button are restored before the object is hidden, so that its next activation begins
  // at full size and clickable.
  self->GetTransform().SetLocalScale({1, 1, 1});
  if (Button* button = GetComponent<Button>()) button->SetEnabled(true);
  self->SetActive(false);
  if (SceneObject* parent = self->Parent())
    if (SceneObject* first = parent->Child(0)) first->SetActive(false);
}

void DisappearingOnScaleEasing::Describe(TypeBuilder<DisappearingOnScaleEasing>& t) {
  t.Doc("FadeOut shrinks its object to 0, then hides it and the first child of its parent.");
  t.Field("_scaleDuration", &DisappearingOnScaleEasing::_scaleDuration);
  t.Field("_easeType", &DisappearingOnScaleEasing::_easeType);
  t.Method("FadeOut", &DisappearingOnScaleEasing::FadeOut);
}

// ---------------------------------------------------------------- DoubleClickButton

void DoubleClickButton::OnClick() {
  // This is the second click inside the window. Clearing the flag and raising the serial both make
  // the waiting Timing routine leave its loop without raising onSingleClick.
  if (_isClick) {
    _isClick = false;
    ++_clickSerial;
    onDoubleClick.Invoke();
    return;
  }
  Engine* engine = Engine::Current();
  if (!engine) return;
  // Flag and serial are set before the routine starts, because its loop condition reads both.
  _isClick = true;
  // The serial tells windows apart. After clicks 1 and 2 raise a double click, a quick third click
  // sets _isClick again with serial 3; the routine of click 1 still holds serial 1, sees the
  // mismatch and stops, so it cannot cut the new window short.
  uint64_t serial = ++_clickSerial;
  if (!engine->StartRoutine(this, Timing(this, serial))) _isClick = false;  // inactive: no window can run
}

Routine DoubleClickButton::Timing(DoubleClickButton* self, uint64_t serial) {
  float elapsed = 0;
  while (self->_isClick && self->_clickSerial == serial) {
    // The small tolerance keeps a sum of frame times that lands just below the window from costing
    // one more frame.
    if (elapsed + 1e-5f >= DOUBLE_CLICK_WINDOW) {
      // The flag is cleared before the event, so a handler that calls OnClick opens a new window
      // instead of completing a double click.
      self->_isClick = false;
      self->onSingleClick.Invoke();
      co_return;
    }
    co_await NextFrame{};
    Engine* engine = Engine::Current();
    // Real time is summed rather than the scaled Delta, so slowed game time does not stretch the
    // window.
    elapsed += engine ? engine->Time().RealDelta() : 0.0f;
  }
}

void DoubleClickButton::Describe(TypeBuilder<DoubleClickButton>& t) {
  t.Doc("OnClick twice within 0.3 s raises onDoubleClick; once raises onSingleClick when the 0.3 s are over.");
  t.Field("onSingleClick", &DoubleClickButton::onSingleClick);
  t.Field("onDoubleClick", &DoubleClickButton::onDoubleClick);
  t.Method("OnClick", &DoubleClickButton::OnClick);
}

// ---------------------------------------------------------------- DelayActive

void DelayActive::StartDelayActive() {
  Engine* engine = Engine::Current();
  if (!engine) return;
  // A repeated start replaces the pending call, so the delay counts from the latest one.
  _tween.Kill();
  DelayedCallOptions options;
  options.alive = AliveCheck(this);
  _tween = engine->Tweens().DelayedCall(_delayTime, [this] { Active(); }, options);
}

void DelayActive::Active() {
  if (SceneObject* target = _target.Get()) target->SetActive(true);
}

void DelayActive::OnEnable() {
  if (_isStartOnEnable) StartDelayActive();
}

void DelayActive::OnDisable() {
  if (SceneObject* target = _target.Get()) target->SetActive(false);
  // Without this, a call still pending could activate the target after the component was disabled.
  _tween.Kill();
}

void DelayActive::Describe(TypeBuilder<DelayActive>& t) {
  t.Doc("Activates _target after _delayTime seconds; disabling deactivates it.");
  t.Field("_target", &DelayActive::_target);
  t.Field("_delayTime", &DelayActive::_delayTime);
  t.Field("_isStartOnEnable", &DelayActive::_isStartOnEnable);
  t.Method("StartDelayActive", &DelayActive::StartDelayActive);
  t.Method("Active", &DelayActive::Active);
}

// ---------------------------------------------------------------- PageTapSlide

void PageTapSlide::Tap() {
  if (_pages.empty()) return;
  // With three pages, two taps move _current from 0 to 2; the third tap raises _onEndPage, and so
  // does each later one, since _current stays at 2.
  if (_current + 1 < _pages.size()) {
    // The next page is shown before the current one is hidden, so there is no moment with neither
    // active. A null entry shows nothing but still takes up one tap.
    if (SceneObject* next = _pages[_current + 1].Get()) next->SetActive(true);
    if (SceneObject* page = _pages[_current].Get()) page->SetActive(false);
    ++_current;
    return;
  }
  _onEndPage.Invoke();
}

void PageTapSlide::OnPointerClick(const PointerEventData&) { Tap(); }

void PageTapSlide::Describe(TypeBuilder<PageTapSlide>& t) {
  t.Doc("Each tap shows the next page of _pages; a tap on the last page raises _onEndPage.");
  t.Field("_pages", &PageTapSlide::_pages);
  t.Field("_onEndPage", &PageTapSlide::_onEndPage);
  t.Method("Tap", &PageTapSlide::Tap);
}

// ---------------------------------------------------------------- DragMoveUI

void DragMoveUI::OnDrag(const PointerEventData& data) {
  Engine* engine = Engine::Current();
  if (!engine) return;
  const ScreenInfo& screen = engine->Service<ScreenInfo>();
  Transform& t = Owner()->GetTransform();
  float z = t.LocalPosition().z;
  // The pointer position is turned into an offset from the screen's centre: on a 1920 x 1080
  // screen, (1000, 600) becomes (40, 60). This follows the pointer exactly only if the parent is
  // centred on the screen and unscaled. The object's origin jumps to the pointer, since no grab
  // offset is kept, and z is left as it was.
  t.SetLocalPosition({data.position.x - static_cast<float>(screen.width / 2),
                      data.position.y - static_cast<float>(screen.height / 2), z});
}

// ---------------------------------------------------------------- OnMessageEvent

void OnMessageEvent::ExecuteEvent(SceneEvent<>& event) {
  // An event that comes while interactable is false is dropped, and switching it on later does not
  // replay it.
  if (interactable) event.Invoke();
}

void OnMessageEvent::OnCreate() { ExecuteEvent(onAwake); }
void OnMessageEvent::OnStart() { ExecuteEvent(onStart); }
void OnMessageEvent::OnEnable() { ExecuteEvent(onEnableEvent); }
void OnMessageEvent::OnDisable() { ExecuteEvent(onDisableEvent); }

void OnMessageEvent::Describe(TypeBuilder<OnMessageEvent>& t) {
  t.Doc("Scene events on creation, first frame, enable and disable (while interactable).");
  t.Field("onAwake", &OnMessageEvent::onAwake);
  t.Field("onStart", &OnMessageEvent::onStart);
  t.Field("onEnableEvent", &OnMessageEvent::onEnableEvent);
  t.Field("onDisableEvent", &OnMessageEvent::onDisableEvent);
  t.Field("interactable", &OnMessageEvent::interactable);
  t.Method("SetInteractable", &OnMessageEvent::SetInteractable);
}

}  // namespace zr
