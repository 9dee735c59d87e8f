// Pop-in and pop-out scaling, double clicks, delayed activation, page taps, dragging and lifecycle events.
#include <gtest/gtest.h>

#include "UtilityWorld.h"
#include "platform/ui/Canvas.h"
#include "platform/ui/PointerDispatcher.h"
#include "platform/ui/Widgets.h"
#include "utility/PresentationComponents.h"

namespace zr::test {
namespace {

using PresentationTest = UtilityTest;

// ---------------------------------------------------------------- DoubleClickButton

class DoubleClickTest : public UtilityTest {
 protected:
  // Each listener notes the event together with the frame it came in, so one comparison covers
  // which event was raised, how often and when.
  DoubleClickTest() {
    button = Make("Slot")->AddComponent<DoubleClickButton>();
    button->OnSingleClickEvent().AddListener([this] { events.push_back("single@" + std::to_string(world.Frame())); });
    button->OnDoubleClickEvent().AddListener([this] { events.push_back("double@" + std::to_string(world.Frame())); });
  }
  // The window in frames at 60 frames per second (0.3 s).
  static constexpr int WINDOW = 18;
  DoubleClickButton* button = nullptr;
  std::vector<std::string> events;
};

TEST_F(DoubleClickTest, OneClickIsASingleClickOnceTheWindowIsOver) {
  button->OnClick();
  EXPECT_TRUE(events.empty());  // not inside the click
  EXPECT_TRUE(button->IsWaitingForSecondClick());
  // 17 frames pass without an event and the 18th raises the single click: the window ends exactly
  // on frame 18.
  Step(WINDOW - 1);
  EXPECT_TRUE(events.empty());
  Step();
  EXPECT_EQ(events, std::vector<std::string>{"single@18"});
  EXPECT_FALSE(button->IsWaitingForSecondClick());
  Step(60);
  EXPECT_EQ(events.size(), 1u);
}

TEST_F(DoubleClickTest, TwoClicksInsideTheWindowAreOneDoubleClickAndNoSingle) {
  // The gaps cover both ends of the window: the same frame, the next one, and frame 17, the last
  // that still counts as a double click.
  for (int gap : {0, 1, WINDOW - 1}) {
    SCOPED_TRACE("second click after " + std::to_string(gap) + " frames");
    events.clear();
    // The frame counter runs on through the loop, so the expected frame is relative. The first
    // round starts at 0 and steps 54 frames afterwards, so the second starts at 54 and expects
    // "double@55".
    int64_t start = world.Frame();
    button->OnClick();
    Step(gap);
    button->OnClick();
    EXPECT_EQ(events, std::vector<std::string>{"double@" + std::to_string(start + gap)});
    // Three windows are long enough for a single click left over from either press to show up.
    Step(WINDOW * 3);
    EXPECT_EQ(events.size(), 1u);
  }
}

TEST_F(DoubleClickTest, AClickAfterTheWindowStartsANewOne) {
  button->OnClick();
  // The single click is raised on frame 18, before the next press. That press opens a window of
  // its own, which ends at 18 + 18 = 36.
  Step(WINDOW);
  button->OnClick();  // window over: a new first click
  Step(WINDOW);
  EXPECT_EQ(events, (std::vector<std::string>{"single@18", "single@36"}));
}

TEST_F(DoubleClickTest, AThirdClickRightAfterADoubleOpensAFullWindow) {
  button->OnClick();
  Step(5);
  button->OnClick();  // double at frame 5
  // The double click has used up both presses, so this one counts as a first click although no
  // frame has passed. Its single click is due at 5 + 18 = 23; the 17 frames stepped next reach
  // only 22.
  button->OnClick();  // a new window from frame 5
  Step(WINDOW - 1);
  EXPECT_EQ(events, std::vector<std::string>{"double@5"});
  Step();
  EXPECT_EQ(events, (std::vector<std::string>{"double@5", "single@23"}));
}

TEST_F(DoubleClickTest, DeactivatingCancelsTheWindow) {
  button->OnClick();
  button->Owner()->SetActive(false);
  // The button is inactive for 36 frames, so the next press comes on frame 36 and its single click
  // on 36 + 18 = 54. A window that was merely paused would have turned that press into a double
  // click.
  Step(WINDOW * 2);
  button->Owner()->SetActive(true);
  button->OnClick();  // a first click again, not the second of the cancelled one
  EXPECT_TRUE(events.empty());
  Step(WINDOW);
  EXPECT_EQ(events, std::vector<std::string>{"single@54"});
}

TEST_F(DoubleClickTest, AButtonInTheSceneDrivesIt) {
  // Covers the whole path by name: Button calls OnClick on the component beside it, and the double
  // click calls SetActive(false) on Marker.
  auto errors = LoadSceneText(R"({ "objects": [ { "name": "Slot", "components": [
      { "type": "Button", "onClick": [ { "target": "Slot", "component": "DoubleClickButton", "method": "OnClick" } ] },
      { "type": "DoubleClickButton",
        "onDoubleClick": [ { "target": "Marker", "method": "SetActive", "arg": false } ] } ] },
    { "name": "Marker" } ] })");
  ASSERT_TRUE(errors.empty()) << errors.front();
  Button* b = engine.Find("Slot")->GetComponent<Button>();
  b->Press();
  b->Press();
  // Find skips inactive objects, so null means that Marker was switched off.
  EXPECT_EQ(engine.Find("Marker"), nullptr);
}

// ---------------------------------------------------------------- scaling

TEST_F(PresentationTest, AppearingScalesFromZeroWithTheButtonOffUntilTheEnd) {
  SceneObject* o = MakeRect("Popup");
  Button* button = o->AddComponent<Button>();
  // The Button has to be on the object already: the easing switches it off while being attached,
  // before any frame.
  auto* appear = Attach<AppearingOnScaleEasing>(o, [](AppearingOnScaleEasing&) {});
  EXPECT_FALSE(button->Enabled());
  EXPECT_EQ(o->GetTransform().LocalScale(), (Vec3{0, 0, 0}));
  EXPECT_TRUE(appear->IsAnimating());
  // Half of the default 0.5 s. Only the range and the equality of the three axes are checked here,
  // so the test does not depend on the curve of the default ease.
  Step(Frames(0.25));
  float mid = o->GetTransform().LocalScale().x;
  EXPECT_GT(mid, 0.0f);
  EXPECT_LT(mid, 1.0f);
  EXPECT_FLOAT_EQ(o->GetTransform().LocalScale().y, mid);
  EXPECT_FLOAT_EQ(o->GetTransform().LocalScale().z, mid);
  EXPECT_FALSE(button->Enabled());
  Step(Frames(0.25));
  EXPECT_EQ(o->GetTransform().LocalScale(), (Vec3{1, 1, 1}));
  EXPECT_TRUE(button->Enabled());
}

TEST_F(PresentationTest, AppearingUsesTheSceneScaleDurationAndEase) {
  auto errors = LoadSceneText(R"({ "objects": [ { "name": "Popup", "rect": {}, "components": [
      { "type": "AppearingOnScaleEasing", "_scale": 2, "_scaleDuration": 1, "_easeType": "Linear" } ] } ] })");
  ASSERT_TRUE(errors.empty()) << errors.front();
  SceneObject* o = engine.Find("Popup");
  Step(Frames(0.5));
  // The target scale is 2, so half the time gives 2 * 0.5 = 1. The tolerance allows for the
  // rounding of summed frame times.
  EXPECT_NEAR(o->GetTransform().LocalScale().x, 1.0f, 1e-4f);  // linear: half way at half time
  Step(Frames(0.5));
  EXPECT_FLOAT_EQ(o->GetTransform().LocalScale().x, 2.0f);
  auto bad = LoadSceneText(R"({ "objects": [ { "name": "Popup", "components": [
      { "type": "AppearingOnScaleEasing", "_easeType": "Wobbly" } ] } ] })");
  // A misspelt ease is a load error that names the field and the value, not a silent default.
  ASSERT_EQ(bad.size(), 1u);
  EXPECT_NE(bad[0].find("_easeType"), std::string::npos) << bad[0];
  EXPECT_NE(bad[0].find("Wobbly"), std::string::npos) << bad[0];
}

TEST_F(PresentationTest, DisappearingStartsNextFrameAndHidesItselfAndTheParentsFirstChild) {
  SceneObject* parent = MakeRect("Window");
  // Must be created before the popup: it is the parent's first child that gets hidden along with
  // it.
  SceneObject* first = MakeRect("Background", parent);
  SceneObject* o = MakeRect("Popup", parent);
  Button* button = o->AddComponent<Button>();
  auto* disappear = o->AddComponent<DisappearingOnScaleEasing>();
  disappear->FadeOut();
  EXPECT_TRUE(button->Enabled());  // nothing happens inside the call
  disappear->FadeOut();            // a second request while one is pending is ignored
  Step();
  EXPECT_FALSE(button->Enabled());
  // The frame that starts the animation also advances it, so it counts towards the duration.
  EXPECT_LT(o->GetTransform().LocalScale().x, 1.0f);
  // At 60 frames per second the 0.5 s are 30 frames: one is done, 28 follow here, and the last
  // step below ends the animation.
  Step(Frames(0.5) - 2);
  EXPECT_TRUE(o->ActiveSelf());
  EXPECT_GT(o->GetTransform().LocalScale().x, 0.0f);
  Step();
  EXPECT_FALSE(o->ActiveSelf());
  EXPECT_FALSE(first->ActiveSelf());
  EXPECT_TRUE(parent->ActiveSelf());
  // Scale and button are restored once the popup is hidden, so activating it again shows it at
  // full size and clickable.
  EXPECT_EQ(o->GetTransform().LocalScale(), (Vec3{1, 1, 1}));
  EXPECT_TRUE(button->Enabled());
}

// ---------------------------------------------------------------- DelayActive

TEST_F(PresentationTest, DelayActiveActivatesTheTargetAfterItsDelay) {
  SceneObject* target = Make("Target");
  target->SetActive(false);
  auto* delay = Attach<DelayActive>(Make("Delay"), [](DelayActive&) {});
  ASSERT_FALSE(delay->IsPending());  // not started on enable by default
  auto errors = LoadSceneText(R"({ "objects": [ { "name": "Target", "active": false },
      { "name": "Delay", "components": [ { "type": "DelayActive", "_target": "Target", "_delayTime": 1,
                                           "_isStartOnEnable": true } ] } ] })");
  ASSERT_TRUE(errors.empty()) << errors.front();
  SceneObject* loaded = engine.FindIncludingInactive("Target");
  Step(Frames(1.0) - 1);
  EXPECT_FALSE(loaded->ActiveSelf());
  Step();
  EXPECT_TRUE(loaded->ActiveSelf());
}

TEST_F(PresentationTest, DisablingDelayActiveHidesTheTargetAndCancelsTheCall) {
  auto errors = LoadSceneText(R"({ "objects": [ { "name": "Target" },
      { "name": "Delay", "components": [ { "type": "DelayActive", "_target": "Target", "_delayTime": 0.5 } ] } ] })");
  ASSERT_TRUE(errors.empty()) << errors.front();
  SceneObject* target = engine.Find("Target");
  auto* delay = engine.Find("Delay")->GetComponent<DelayActive>();
  // _isStartOnEnable is left out of this scene, so the delay has to be started by hand.
  delay->StartDelayActive();
  EXPECT_TRUE(delay->IsPending());
  // Disabling acts inside the call: the target is hidden and the pending activation dropped before
  // any frame runs.
  delay->SetEnabled(false);
  EXPECT_FALSE(target->ActiveSelf());
  EXPECT_FALSE(delay->IsPending());
  // Twice the delay of 0.5 s, so a call that had survived would have shown the target by now.
  Step(Frames(1.0));
  EXPECT_FALSE(target->ActiveSelf());
  // Active() skips the delay and works while the component is disabled.
  delay->Active();
  EXPECT_TRUE(target->ActiveSelf());
}

// ---------------------------------------------------------------- pointer-driven components

class PointerComponentsTest : public UtilityTest {
 protected:
  PointerComponentsTest() {
    PointerDispatcher::Install(engine);
    canvas = MakeRect("Canvas");
    canvas->AddComponent<Canvas>();
  }
  SceneObject* MakeTarget(const std::string& name, Rect r) {
    SceneObject* o = MakeRect(name, canvas);
    Transform& t = o->GetTransform();
    // With anchors and pivot at (0, 0), the anchored position is the corner of the rectangle and
    // the size delta its size. {500, 900, 100, 100} thus spans 500 to 600 and 900 to 1000.
    t.SetAnchorMin({0, 0});
    t.SetAnchorMax({0, 0});
    t.SetPivot({0, 0});
    t.SetAnchoredPosition({r.x, r.y});
    t.SetSizeDelta({r.width, r.height});
    o->AddComponent<Image>();
    return o;
  }
  InputQueue& Input() { return engine.Service<InputQueue>(); }
  // Press and release are queued together at one point, and a single frame handles both.
  void Tap(Vec2 p) {
    Input().PointerDown(0, p);
    Input().PointerUp(0, p);
    Step();
  }
  SceneObject* canvas = nullptr;
};

TEST_F(PointerComponentsTest, PageTapSlideShowsPagesInTurnThenRaisesTheEnd) {
  SceneObject* book = MakeTarget("Book", {0, 0, 1080, 1920});
  std::vector<SceneObject*> pages;
  for (int i = 0; i < 3; ++i) {
    pages.push_back(Make("Page" + std::to_string(i)));
    pages.back()->SetActive(i == 0);
  }
  EventCounter end;
  // The pages and the listener are set in the callback, so they are in place before the component
  // handles its first tap.
  Attach<PageTapSlide>(book, [&](PageTapSlide& s) {
    s.SetPages(pages);
    end.Watch(s.OnEndPageEvent());
  });
  // One digit per page in order, so "010" means that only the second page is shown.
  auto shown = [&] {
    std::string s;
    for (auto* p : pages) s += p->ActiveSelf() ? "1" : "0";
    return s;
  };
  Tap({500, 500});
  EXPECT_EQ(shown(), "010");
  Tap({500, 500});
  EXPECT_EQ(shown(), "001");
  EXPECT_EQ(end.count, 0);
  // The last page has no successor: it stays visible and the end event is raised instead, again on
  // each further tap.
  Tap({500, 500});
  EXPECT_EQ(shown(), "001");
  EXPECT_EQ(end.count, 1);
  Tap({500, 500});
  EXPECT_EQ(end.count, 2);
}

TEST_F(PointerComponentsTest, DragMoveUiFollowsThePointerFromTheScreenCentre) {
  SceneObject* handle = MakeTarget("Handle", {500, 900, 100, 100});
  handle->AddComponent<DragMoveUI>();
  // z is set to 5 to show that dragging changes only x and y.
  handle->GetTransform().SetLocalPosition({handle->GetTransform().LocalPosition().x,
                                           handle->GetTransform().LocalPosition().y, 5});
  // The press lies inside the handle and gets a frame of its own, so the move that follows is a
  // drag of this object.
  Input().PointerDown(0, {550, 950});
  Step();
  Input().PointerMove(0, {601, 1003});
  Step();
  Vec3 p = handle->GetTransform().LocalPosition();
  // The position is the pointer minus half the screen, 601 - 540 = 61 and 1003 - 960 = 43. Where
  // on the handle the press began does not matter.
  EXPECT_FLOAT_EQ(p.x, 601 - 540);
  EXPECT_FLOAT_EQ(p.y, 1003 - 960);
  EXPECT_FLOAT_EQ(p.z, 5);
  Input().PointerUp(0, {601, 1003});
  Step();
}

TEST_F(PointerComponentsTest, DragMoveUiUsesIntegerHalvesOfAnOddScreen) {
  ScreenInfo& s = engine.Service<ScreenInfo>();
  s.width = 1081;
  s.height = 1921;
  auto* drag = Make("Free")->AddComponent<DragMoveUI>();
  PointerEventData data;
  data.position = {600, 1000};
  // Called directly, so no canvas or dispatcher is needed. Integer halves of 1081 and 1921 are 540
  // and 960, which gives 60 and 40; fractional halves would give 59.5 and 39.5.
  drag->OnDrag(data);
  EXPECT_EQ(drag->Owner()->GetTransform().LocalPosition(), (Vec3{60, 40, 0}));
}

// ---------------------------------------------------------------- OnMessageEvent

TEST_F(PresentationTest, OnMessageEventRaisesItsLifecycleEventsWhileInteractable) {
  for (bool interactable : {true, false}) {
    SCOPED_TRACE(interactable ? "interactable" : "not interactable");
    std::vector<std::string> seen;
    SceneObject* o = Make("Events");
    // The listeners have to be added in the callback, because "awake" and the first "enable" are
    // raised while the component is being attached. "start" follows in the first frame.
    auto* events = Attach<OnMessageEvent>(o, [&](OnMessageEvent& e) {
      e.SetInteractable(interactable);
      e.OnAwakeEvent().AddListener([&] { seen.push_back("awake"); });
      e.OnStartEvent().AddListener([&] { seen.push_back("start"); });
      e.OnEnableEventList().AddListener([&] { seen.push_back("enable"); });
      e.OnDisableEventList().AddListener([&] { seen.push_back("disable"); });
    });
    Step();
    o->SetActive(false);
    o->SetActive(true);
    // Raises the start event by hand, which accounts for the second "start" in the expected list.
    // When not interactable, this call is silent as well.
    events->ExecuteEvent(events->OnStartEvent());
    if (interactable)
      EXPECT_EQ(seen, (std::vector<std::string>{"awake", "enable", "start", "disable", "enable", "start"}));
    else
      EXPECT_TRUE(seen.empty());
    // The object has to go before seen leaves scope, since its listeners write to seen by
    // reference.
    engine.Destroy(o);
    Step();
  }
}

}  // namespace
}  // namespace zr::test
