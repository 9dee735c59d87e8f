/*
 * Sends synthetic touches into the UI and checks which scene objects receive down, up, click and
 * drag events, in what order and with what data. The fixture supplies a canvas; recorder
 * components on boxes append entries such as "Panel:click" to one shared log, which a test
 * compares with the expected sequence. Down, Move and Up are followed by a Step before their
 * effects are read, while Tap and Drag are used without one. Later tests cover handlers lost
 * during a press, drawing order, scroll clipping, raycasters for points without UI, and polled
 * touches.
 */
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "platform/ui/Widgets.h"
#include "support/UiTestWorld.h"
#include "UiTestRecorders.h"

namespace zr::test {
namespace {

using Log = std::vector<std::string>;

// The members depend on their declaration order: canvas is made by w and root is read from canvas,
// so reordering them would read an uninitialised member. Recorders go on writing into log after
// they are added, so a test empties that same object with clear() between phases.
class PointerRoutingTest : public ::testing::Test {
 protected:
  UiTestWorld w;
  Canvas* canvas = w.MakeCanvas();
  SceneObject* root = canvas->Owner();
  Log log;

  // The image is what makes the object hittable. r is x, y, width and height relative to the
  // parent: Badge at {10, 10, 40, 40} in Item at {100, 100} covers 110 to 150 on both axes, so its
  // centre is (130, 130).
  SceneObject* Box(const std::string& name, SceneObject* parent, Rect r) { return w.MakeImage(name, parent, r)->Owner(); }
};

TEST_F(PointerRoutingTest, ClickReachesTheNearestHandlerWithTheHitObjectInTheData) {
  SceneObject* panel = Box("Panel", root, {0, 0, 500, 500});
  SceneObject* item = Box("Item", panel, {100, 100, 200, 200});
  SceneObject* badge = Box("Badge", item, {10, 10, 40, 40});
  auto* panelClicks = AddRecorder<ClickRecorder>(panel, log);
  AddRecorder<ClickRecorder>(badge, log);

  // This point lies in Badge, Item and Panel alike. Panel handles clicks too, but the event stops
  // at the first handler on the way up from the hit object.
  w.Tap(UiTestWorld::Centre(badge));
  EXPECT_EQ(log, (Log{"Badge:click"}));

  log.clear();
  w.Tap({250, 250});  // on Item, outside Badge: Item has no handler, Panel is the nearest
  EXPECT_EQ(log, (Log{"Panel:click"}));
  const PointerEventData& d = panelClicks->last["click"];
  EXPECT_EQ(d.pointerCurrentRaycast.Get(), item);
  EXPECT_EQ(d.pointerPressRaycast.Get(), item);
  EXPECT_EQ(d.pointerPress.Get(), panel) << "without a down handler the click target is the press object";
  EXPECT_EQ(d.position, (Vec2{250, 250}));
  EXPECT_EQ(d.pointerId, 0);
}

TEST_F(PointerRoutingTest, EachEventTypeBubblesToItsOwnNearestHandler) {
  SceneObject* panel = Box("Panel", root, {0, 0, 600, 600});
  SceneObject* row = Box("Row", panel, {0, 100, 600, 200});
  SceneObject* cell = Box("Cell", row, {100, 0, 200, 200});
  AddRecorder<DownRecorder>(panel, log);
  AddRecorder<UpRecorder>(panel, log);
  AddRecorder<ClickRecorder>(row, log);
  auto* drag = AddRecorder<DragRecorder>(cell, log);

  // Cell covers 100 to 300 on both axes, so the tap at (200, 200) hits it. Its recorder handles
  // just drags, so the down climbs past Row to Panel, while the click stops at Row.
  w.Tap(UiTestWorld::Centre(cell));
  EXPECT_EQ(log, (Log{"Panel:down", "Panel:up", "Row:click"}));

  // The drag goes to Cell, another object than the up target: Panel gets its up when the drag begins, the click
  // is cancelled and no second up follows at the release.
  log.clear();
  Vec2 start = UiTestWorld::Centre(cell);
  // Three moves of 20 px. The first already passes the default threshold of 10 px, so begin and
  // the first drag come from the same move and no delta is lost.
  w.Drag(start, start + Vec2{60, 0}, 3);
  EXPECT_EQ(log, (Log{"Panel:down", "Cell:begin", "Panel:up", "Cell:drag", "Cell:drag", "Cell:drag", "Cell:end"}));
  ASSERT_EQ(drag->deltas.size(), 3u);
  for (Vec2 d : drag->deltas) EXPECT_EQ(d, (Vec2{20, 0})) << "delta since the previous event";
  EXPECT_TRUE(drag->last["end"].dragging);
  EXPECT_EQ(drag->last["drag"].pointerDrag.Get(), cell);
  EXPECT_EQ(drag->last["begin"].pressPosition, start);
}

class ButtonConsumesDown : public PointerRoutingTest, public ::testing::WithParamInterface<bool> {};

TEST_P(ButtonConsumesDown, ParentDownHandlerSeesNoDownOnTheButton) {
  const bool interactable = GetParam();
  SceneObject* panel = Box("Panel", root, {0, 0, 600, 600});
  AddRecorder<DownRecorder>(panel, log);
  SceneObject* b = Box("Ok", panel, {100, 100, 200, 100});
  auto* button = b->AddComponent<Button>();
  button->SetInteractable(interactable);
  int clicks = 0;
  button->OnClickEvent().AddListener([&] { ++clicks; });

  w.Down(UiTestWorld::Centre(b));
  w.Step();
  EXPECT_EQ(button->IsPressed(), interactable);
  w.Up(UiTestWorld::Centre(b));
  w.Step();
  EXPECT_FALSE(button->IsPressed());
  EXPECT_EQ(clicks, interactable ? 1 : 0);
  EXPECT_TRUE(log.empty()) << "even a button that is not interactable takes the down";

  // This point is on Panel but outside the button, which covers x 100 to 300 and y 100 to 200. It
  // proves that Panel's recorder works, so the empty log above means that the button took the
  // down.
  w.Tap({500, 500});
  EXPECT_EQ(log, (Log{"Panel:down"}));
  EXPECT_EQ(clicks, interactable ? 1 : 0);
}

INSTANTIATE_TEST_SUITE_P(Interactable, ButtonConsumesDown, ::testing::Bool());

// A drag begins when the moved distance reaches the threshold: a case exactly at it expects a
// drag, one just below it a click.
struct ThresholdCase {
  // Becomes the suffix of the test name, so it must be unique within the suite and hold just
  // letters, digits or underscores.
  const char* name;
  int threshold;  // set on the event system at run time; -1 keeps the default
  float distance;
  bool drags;
};
void PrintTo(const ThresholdCase& c, std::ostream* os) { *os << c.name; }

class DragThreshold : public PointerRoutingTest, public ::testing::WithParamInterface<ThresholdCase> {};

TEST_P(DragThreshold, DecidesBetweenClickAndDrag) {
  const ThresholdCase& c = GetParam();
  SceneObject* es = w.engine.CreateObject("EventSystem");
  auto* eventSystem = es->AddComponent<EventSystem>();
  w.Step();
  // Zero is a real setting and has to be passed on, hence >= rather than >.
  if (c.threshold >= 0) eventSystem->SetDragThreshold(c.threshold);
  SceneObject* target = Box("Target", root, {0, 0, 800, 800});
  AddRecorder<ClickRecorder>(target, log);
  AddRecorder<DragRecorder>(target, log);

  w.Down({100, 100});
  w.Step();
  // The factors 0.6 and 0.8 make the straight-line length equal to distance. For 10 the move is
  // (6, 8): neither axis reaches 10, yet a drag is expected, which rules out a comparison per
  // axis.
  w.Move({100 + c.distance * 0.6f, 100 + c.distance * 0.8f});
  w.Step();
  w.Up({100 + c.distance * 0.6f, 100 + c.distance * 0.8f});
  w.Step();
  const Log expected = c.drags ? Log{"Target:begin", "Target:drag", "Target:end"} : Log{"Target:click"};
  EXPECT_EQ(log, expected);
}

// 39 px stays a click under a threshold of 40 although it is far beyond the default of 10, and 5
// px drags under 3 although it is below that default, so these cases fail if the run-time value is
// ignored. With 0, even a move to the same point begins a drag.
INSTANTIATE_TEST_SUITE_P(Cases, DragThreshold,
                         ::testing::Values(ThresholdCase{"DefaultBelow", -1, 9.5f, false},
                                           ThresholdCase{"DefaultAt", -1, 10, true},
                                           ThresholdCase{"RunTimeBelow", 40, 39, false},
                                           ThresholdCase{"RunTimeAt", 40, 40, true},
                                           ThresholdCase{"RunTimeLowered", 3, 5, true},
                                           ThresholdCase{"ZeroBeginsOnAnyMove", 0, 0, true}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(PointerRoutingTest, CurrentEventSystemIsTheFirstEnabledOne) {
  auto* first = w.engine.CreateObject("First")->AddComponent<EventSystem>();
  auto* second = w.engine.CreateObject("Second")->AddComponent<EventSystem>();
  // The 20 px drags below lie between the two thresholds, so the outcome shows which system is
  // consulted: 20 is under 50 and gives a click, but over 5 and gives a drag.
  first->SetDragThreshold(50);
  second->SetDragThreshold(5);
  EXPECT_EQ(EventSystem::Current(), first);
  SceneObject* target = Box("Target", root, {0, 0, 800, 800});
  AddRecorder<ClickRecorder>(target, log);
  AddRecorder<DragRecorder>(target, log);

  w.Drag({100, 100}, {120, 100}, 1);
  EXPECT_EQ(log, (Log{"Target:click"})) << "20 px is below the first system's 50";

  first->SetEnabled(false);
  EXPECT_EQ(EventSystem::Current(), second);
  log.clear();
  w.Drag({100, 100}, {120, 100}, 1);
  EXPECT_EQ(log, (Log{"Target:begin", "Target:drag", "Target:end"}));
}

TEST_F(PointerRoutingTest, UpGoesToThePressTargetWhereverThePointerIsReleased) {
  SceneObject* a = Box("A", root, {0, 0, 200, 200});
  SceneObject* b = Box("B", root, {400, 0, 200, 200});
  auto* aUp = AddRecorder<UpRecorder>(a, log);
  AddRecorder<DownRecorder>(a, log);
  AddRecorder<ClickRecorder>(a, log);
  AddPressRecorders(b, log);

  w.Down(UiTestWorld::Centre(a));
  w.Move(UiTestWorld::Centre(b));
  w.Up(UiTestWorld::Centre(b));
  w.Step();
  EXPECT_EQ(log, (Log{"A:down", "A:up"})) << "no click anywhere, nothing for B";
  const PointerEventData& d = aUp->last["up"];
  // The current raycast follows the pointer to B, while pointerPress stays on A, which took the
  // down.
  EXPECT_EQ(d.pointerCurrentRaycast.Get(), b);
  EXPECT_EQ(d.pointerPress.Get(), a);
  EXPECT_EQ(d.position, UiTestWorld::Centre(b));

  // Coming back over the press object before the release is still a click (nothing handles drags here).
  log.clear();
  // The release point (130, 100) differs from the press point (100, 100), but the click depends on
  // the object under it, which is A again. The 400 px trip to B is far over the default drag
  // threshold and still does not cancel it.
  w.Down(UiTestWorld::Centre(a));
  w.Step();
  w.Move(UiTestWorld::Centre(b));
  w.Step();
  w.Move(UiTestWorld::Centre(a) + Vec2{30, 0});
  w.Step();
  w.Up(UiTestWorld::Centre(a) + Vec2{30, 0});
  w.Step();
  EXPECT_EQ(log, (Log{"A:down", "A:up", "A:click"}));
}

TEST_F(PointerRoutingTest, EachFingerIsAnIndependentPointer) {
  SceneObject* a = Box("A", root, {0, 0, 300, 300});
  SceneObject* b = Box("B", root, {500, 0, 300, 300});
  AddPressRecorders(a, log);
  AddPressRecorders(b, log);
  auto* aDrag = AddRecorder<DragRecorder>(a, log);
  auto* bDrag = AddRecorder<DragRecorder>(b, log);

  Vec2 pa = UiTestWorld::Centre(a), pb = UiTestWorld::Centre(b);
  // The second argument is the pointer id. Both presses arrive before the same Step and must keep
  // separate press, drag and position state.
  w.Down(pa, 0);
  w.Down(pb, 1);
  w.Step();
  w.Move(pb + Vec2{0, 40}, 1);  // finger 1 drags B
  w.Step();
  w.Up(pa, 0);  // finger 0 taps A meanwhile
  w.Step();
  w.Up(pb + Vec2{0, 40}, 1);
  w.Step();
  // B's drag stays on B, its own up target, so B gets its up at the release; the drag cancels only B's click.
  EXPECT_EQ(log, (Log{"A:down", "B:down", "B:begin", "B:drag", "A:up", "A:click", "B:up", "B:end"}));
  EXPECT_TRUE(aDrag->deltas.empty());
  ASSERT_EQ(bDrag->deltas.size(), 1u);
  EXPECT_EQ(bDrag->last["drag"].pointerId, 1);
  EXPECT_EQ(w.Dispatcher().PointerData(0)->position, pa);
  EXPECT_EQ(w.Dispatcher().PointerData(1)->position, (pb + Vec2{0, 40}));
}

// The suffix tells when Child stops being a usable handler: before the press, so the target is
// chosen without it, or while the pointer is held, when the target is already fixed.
enum class Spoil { DisabledBeforeDown, InactiveBeforeDown, DisabledAfterDown, DeactivatedAfterDown, DestroyedAfterDown };

struct SpoilCase {
  const char* name;
  Spoil spoil;
  Log expected;
};
void PrintTo(const SpoilCase& c, std::ostream* os) { *os << c.name; }

class SpoiledHandler : public PointerRoutingTest, public ::testing::WithParamInterface<SpoilCase> {};

TEST_P(SpoiledHandler, ReceivesNothing) {
  const SpoilCase& c = GetParam();
  SceneObject* parent = Box("Parent", root, {0, 0, 600, 600});
  SceneObject* child = Box("Child", parent, {100, 100, 200, 200});
  AddPressRecorders(parent, log);
  AddPressRecorders(child, log);
  auto spoil = [&] {
    switch (c.spoil) {
      case Spoil::DisabledBeforeDown:
      case Spoil::DisabledAfterDown:
        // The image stays enabled and still takes the hit, so it is the search for a handler that
        // has to pass over Child and climb to Parent.
        for (auto* r : child->GetComponents<RecorderBase>()) r->SetEnabled(false);
        break;
      case Spoil::InactiveBeforeDown:
      case Spoil::DeactivatedAfterDown: child->SetActive(false); break;
      case Spoil::DestroyedAfterDown: w.engine.Destroy(child); break;
    }
  };
  const bool before = c.spoil == Spoil::DisabledBeforeDown || c.spoil == Spoil::InactiveBeforeDown;
  Vec2 p{200, 200};
  if (before) spoil();
  w.Down(p);
  w.Step();
  if (!before) spoil();
  w.Up(p);
  w.Step();
  EXPECT_EQ(log, c.expected);
}

// A press target lost while the pointer is held is not replaced: the log ends after "Child:down",
// and Parent gets neither the up nor the click. If Child is lost beforehand, Parent gets the full
// sequence.
INSTANTIATE_TEST_SUITE_P(
    Cases, SpoiledHandler,
    ::testing::Values(SpoilCase{"DisabledBeforeDown", Spoil::DisabledBeforeDown, {"Parent:down", "Parent:up", "Parent:click"}},
                      SpoilCase{"InactiveBeforeDown", Spoil::InactiveBeforeDown, {"Parent:down", "Parent:up", "Parent:click"}},
                      SpoilCase{"DisabledAfterDown", Spoil::DisabledAfterDown, {"Child:down"}},
                      SpoilCase{"DeactivatedAfterDown", Spoil::DeactivatedAfterDown, {"Child:down"}},
                      SpoilCase{"DestroyedAfterDown", Spoil::DestroyedAfterDown, {"Child:down"}}),
    [](const auto& info) { return std::string(info.param.name); });

// The point (250, 250) lies in all three boxes: A covers 0 to 300, B 100 to 400 and AChild 200 to
// 300 on both axes. Changes carry over from tap to tap, so the order of the steps matters; AChild
// stays inactive from the third tap on.
TEST_F(PointerRoutingTest, TopmostGraphicWins) {
  SceneObject* a = Box("A", root, {0, 0, 300, 300});
  SceneObject* b = Box("B", root, {100, 100, 300, 300});
  SceneObject* aChild = Box("AChild", a, {200, 200, 100, 100});  // under B: B is a later sibling of A
  AddRecorder<ClickRecorder>(a, log);
  AddRecorder<ClickRecorder>(b, log);
  AddRecorder<ClickRecorder>(aChild, log);
  const Vec2 overlap{250, 250};

  w.Tap(overlap);
  EXPECT_EQ(log.back(), "B:click");
  b->SetAsFirstSibling();
  w.Tap(overlap);
  EXPECT_EQ(log.back(), "AChild:click") << "children are over their parent, A's subtree is now over B";
  aChild->SetActive(false);
  w.Tap(overlap);
  EXPECT_EQ(log.back(), "A:click");
  // B has to be on top again first; otherwise A would win by order and the raycast flag would not
  // be tested.
  b->SetAsLastSibling();
  b->GetComponent<Image>()->SetRaycastTarget(false);
  w.Tap(overlap);
  EXPECT_EQ(log.back(), "A:click") << "a graphic that is not a raycast target is passed through";
  b->GetComponent<Image>()->SetRaycastTarget(true);
  b->GetComponent<Image>()->SetAlpha(0);
  w.Tap(overlap);
  EXPECT_EQ(log.back(), "B:click") << "a transparent graphic still takes hits";
  b->GetTransform().SetLocalScale({0, 0, 1});
  w.Tap(overlap);
  EXPECT_EQ(log.back(), "A:click") << "a graphic scaled to zero takes none";
  // Six taps gave six clicks. The checks of back() alone would miss an extra click on a lower
  // object.
  EXPECT_EQ(log.size(), 6u);
}

struct CanvasOrderCase {
  const char* name;
  int secondSortOrder;
  bool secondEnabled;
  const char* expected;
};
void PrintTo(const CanvasOrderCase& c, std::ostream* os) { *os << c.name; }

class CanvasOrder : public PointerRoutingTest, public ::testing::WithParamInterface<CanvasOrderCase> {};

TEST_P(CanvasOrder, HigherSortOrderThenLaterCanvasWins) {
  const CanvasOrderCase& c = GetParam();
  SceneObject* first = Box("First", root, {0, 0, 400, 400});
  // Made after the fixture's canvas, which settles a tie: with both sort orders at 0, this one
  // wins. When it is disabled, even order 3 does not help and the hit falls to the first canvas.
  Canvas* second = w.MakeCanvas("Overlay");
  SceneObject* secondBox = Box("Second", second->Owner(), {0, 0, 400, 400});
  AddRecorder<ClickRecorder>(first, log);
  AddRecorder<ClickRecorder>(secondBox, log);
  canvas->SetSortOrder(0);
  second->SetSortOrder(c.secondSortOrder);
  second->SetEnabled(c.secondEnabled);
  w.Tap({200, 200});
  EXPECT_EQ(log, (Log{c.expected}));
}

INSTANTIATE_TEST_SUITE_P(Cases, CanvasOrder,
                         ::testing::Values(CanvasOrderCase{"LowerOrderLosesThoughLater", -1, true, "First:click"},
                                           CanvasOrderCase{"HigherOrderWins", 3, true, "Second:click"},
                                           CanvasOrderCase{"EqualOrderLaterWins", 0, true, "Second:click"},
                                           CanvasOrderCase{"DisabledCanvasTakesNoHits", 3, false, "First:click"}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(PointerRoutingTest, ScrollViewportClipsHitsOfItsContent) {
  SceneObject* background = Box("Background", root, {0, 0, 1000, 1000});
  AddRecorder<ClickRecorder>(background, log);
  // View covers y 100 to 500 and the viewport y 100 to 400. View has no graphic that takes hits,
  // so a tap clipped from Item goes through to Background.
  SceneObject* view = w.MakeRect("View", root, {100, 100, 400, 400});
  SceneObject* viewport = w.MakeRect("Viewport", view, {0, 0, 400, 300});
  SceneObject* content = w.MakeRect("Content", viewport, {0, 0, 400, 600});
  SceneObject* item = Box("Item", content, {0, 200, 400, 200});  // world y 300..500, viewport ends at 400
  AddRecorder<ClickRecorder>(item, log);
  auto* scroll = view->AddComponent<ScrollRect>();
  scroll->SetContent(content);
  scroll->SetViewport(viewport);

  w.Tap({300, 350});
  w.Tap({300, 450});
  EXPECT_EQ(log, (Log{"Item:click", "Background:click"}));
  EXPECT_EQ(w.Dispatcher().RaycastUi({300, 450}), background);

  scroll->SetViewport(nullptr);  // the scroll view's own rectangle clips now: y up to 500
  log.clear();
  w.Tap({300, 450});
  EXPECT_EQ(log, (Log{"Item:click"}));
}

// This caster has no tie to a scene object, so it must be unregistered by hand. The call count
// shows whether the dispatcher asked it at all.
class FakeWorldCaster : public IWorldRaycaster {
 public:
  SceneObject* target = nullptr;
  int calls = 0;
  SceneObject* Raycast(Vec2) override {
    ++calls;
    return target;
  }
};

// As a component this caster lives as long as its scene object, so destroying the object ends it
// while it is still registered.
class ComponentCaster : public Component, public IWorldRaycaster {
 public:
  SceneObject* target = nullptr;
  SceneObject* Raycast(Vec2) override { return target; }
};

TEST_F(PointerRoutingTest, WorldRaycasterServesPointsWithoutUi) {
  SceneObject* image = Box("Ui", root, {0, 0, 200, 200});
  AddRecorder<ClickRecorder>(image, log);
  SceneObject* cube = w.engine.CreateObject("Cube");
  AddRecorder<ClickRecorder>(cube, log);
  AddRecorder<DownRecorder>(cube, log);
  FakeWorldCaster caster;
  caster.target = cube;
  w.Dispatcher().AddWorldRaycaster(&caster);
  auto* es = w.engine.CreateObject("EventSystem")->AddComponent<EventSystem>();

  w.Tap({100, 100});
  EXPECT_EQ(caster.calls, 0) << "a UI hit ends the search";
  EXPECT_TRUE(es->IsPointerOverUi(0));
  w.Tap({600, 600});
  EXPECT_EQ(log, (Log{"Ui:click", "Cube:down", "Cube:click"}));
  EXPECT_FALSE(es->IsPointerOverUi(0)) << "3D hits are not UI";
  EXPECT_FALSE(es->IsPointerOverUi(7)) << "a finger never seen";

  // The caster is a local and dies before the fixture's dispatcher. Left registered, it would also
  // go on returning Cube, and the last tap below would not leave the log empty.
  w.Dispatcher().RemoveWorldRaycaster(&caster);
  SceneObject* camera = w.engine.CreateObject("Camera");
  auto* component = camera->AddComponent<ComponentCaster>();
  component->target = cube;
  w.Dispatcher().AddWorldRaycaster(component);
  log.clear();
  w.Tap({600, 600});
  EXPECT_EQ(log, (Log{"Cube:down", "Cube:click"}));
  // Nothing unregisters the component here: the dispatcher itself has to notice that it is gone,
  // already in the first tap after Destroy.
  w.engine.Destroy(camera);
  log.clear();
  w.Tap({600, 600});
  EXPECT_TRUE(log.empty()) << "a destroyed caster is skipped";
}

TEST_F(PointerRoutingTest, PolledTouchesFollowTheSameEvents) {
  w.Down({10, 20}, 3);
  w.Step();
  // Touches() reflects the latest frame: Began after the first Step, Ended after the second and
  // nothing after the third, so a release is visible for one frame. The list index is not the
  // finger id: finger 3 is at index 0.
  ASSERT_EQ(w.Input().Touches().size(), 1u);
  EXPECT_EQ(w.Input().Touches()[0].phase, TouchPhase::Began);
  EXPECT_TRUE(w.Dispatcher().IsPointerDown(3));
  w.Up({30, 20}, 3);
  w.Step();
  ASSERT_EQ(w.Input().Touches().size(), 1u);
  EXPECT_EQ(w.Input().Touches()[0].phase, TouchPhase::Ended);
  EXPECT_FALSE(w.Dispatcher().IsPointerDown(3));
  w.Step();
  EXPECT_TRUE(w.Input().Touches().empty());
}

}  // namespace
}  // namespace zr::test
