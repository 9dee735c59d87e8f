// Lifecycle of components: creation on first activation, the synchronous activation cascade, per-object
// interleaving of create and enable, the first-frame step, and components added at run time.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/core/ExactComponent.h"
#include "platform/scene/Registry.h"
#include "support/TestWorld.h"

namespace zr::test {
namespace {

using Lines = std::vector<std::string>;

// Root "A" (probes A1, A2, A3 disabled) with child "C" (C1), then root "B" (B1).
void BuildTwoRoots(Scene& s) {
  // The objects are put together with the unattached helpers, so no hook runs while the tree is
  // being built. The journal stays empty until the scene is activated.
  auto a = TestWorld::NewObject("A");
  TestWorld::AddProbeUnattached(*a, "A1");
  TestWorld::AddProbeUnattached(*a, "A2");
  TestWorld::AddProbeUnattached(*a, "A3", false);
  auto c = TestWorld::NewObject("C");
  TestWorld::AddProbeUnattached(*c, "C1");
  TestWorld::AddChildUnattached(*a, c);
  auto b = TestWorld::NewObject("B");
  TestWorld::AddProbeUnattached(*b, "B1");
  // The order of adoption is the order of the roots, and it puts everything of A, its child
  // included, before B.
  s.AdoptRoot(a);
  s.AdoptRoot(b);
}

TEST_F(WorldTest, LoadCreatesThenEnablesEachComponentBeforeTheNextInFileOrder) {
  // The walk goes depth first: the probes of A in the order they were added, then those of its
  // child C, then root B.
  world.ActivateBuilt("Level", BuildTwoRoots);
  EXPECT_EQ(world.Take(), (Lines{"A1:Create", "A1:Enable", "A2:Create", "A2:Enable", "A3:Create", "C1:Create",
                                 "C1:Enable", "B1:Create", "B1:Enable"}))
      << "a disabled component is created but not enabled; nothing starts inside the load";

  // A frame runs in passes over all components: every pending start first, then every update, then
  // every late update. A3 is disabled and appears in none of them.
  world.Step();
  EXPECT_EQ(world.Take(), (Lines{"frame 1", "A1:Start", "A2:Start", "C1:Start", "B1:Start", "A1:Update", "A2:Update",
                                 "C1:Update", "B1:Update", "A1:LateUpdate", "A2:LateUpdate", "C1:LateUpdate",
                                 "B1:LateUpdate"}));
  world.Step();
  EXPECT_EQ(world.Take(), (Lines{"frame 2", "A1:Update", "A2:Update", "C1:Update", "B1:Update", "A1:LateUpdate",
                                 "A2:LateUpdate", "C1:LateUpdate", "B1:LateUpdate"}))
      << "start runs once";
}

// "Panel" inactive at load, with child "Item" and grandchild "Icon"; "Hidden" is an inactive child of Item.
struct InactivePanel {
  // Plain pointers into the loaded scene, filled in while it is built. They do not keep the
  // objects alive.
  SceneObject* panel = nullptr;
  SceneObject* item = nullptr;
  SceneObject* hidden = nullptr;
};
// Builds the tree and activates the scene with Panel switched off. Probes added without a label
// write under the name of their object, which is why the tests look for "Panel:" and "Icon:".
InactivePanel LoadInactivePanel(TestWorld& world) {
  InactivePanel out;
  world.ActivateBuilt("Level", [&](Scene& s) {
    auto panel = TestWorld::NewObject("Panel", false);
    TestWorld::AddProbeUnattached(*panel);
    auto item = TestWorld::NewObject("Item");
    TestWorld::AddProbeUnattached(*item, "Item1");
    TestWorld::AddProbeUnattached(*item, "Item2");
    auto icon = TestWorld::NewObject("Icon");
    TestWorld::AddProbeUnattached(*icon);
    auto hidden = TestWorld::NewObject("Hidden", false);
    TestWorld::AddProbeUnattached(*hidden);
    // Hidden goes in before Icon, so a cascade through Item meets the inactive child first and
    // must pass over it and still reach Icon.
    out.hidden = TestWorld::AddChildUnattached(*item, hidden);
    TestWorld::AddChildUnattached(*item, icon);
    out.item = TestWorld::AddChildUnattached(*panel, item);
    out.panel = s.AdoptRoot(panel);
  });
  return out;
}

TEST_F(WorldTest, ObjectInactiveAtLoadIsCreatedInsideTheSetActiveThatFirstActivatesIt) {
  InactivePanel p = LoadInactivePanel(world);
  world.Step(2);
  EXPECT_EQ(world.Take(), (Lines{"frame 1", "frame 2"})) << "nothing runs for an object inactive at load";
  // Item's own switch is on, but its parent is off. ActiveSelf() reports the first,
  // ActiveInHierarchy() the combination.
  EXPECT_FALSE(p.item->ActiveInHierarchy());
  EXPECT_TRUE(p.item->ActiveSelf());

  // The lines are taken right after the call with no step in between, so the whole cascade must
  // have run before SetActive returned.
  p.panel->SetActive(true);
  EXPECT_EQ(world.Take(), (Lines{"Panel:Create", "Panel:Enable", "Item1:Create", "Item1:Enable", "Item2:Create",
                                 "Item2:Enable", "Icon:Create", "Icon:Enable"}))
      << "parents before children, create then enable per component, inactive child left alone";

  // Switching off goes through the tree in the same order as switching on, parents before
  // children.
  p.panel->SetActive(false);
  EXPECT_EQ(world.Take(), (Lines{"Panel:Disable", "Item1:Disable", "Item2:Disable", "Icon:Disable"}));

  p.panel->SetActive(true);
  EXPECT_EQ(world.Take(), (Lines{"Panel:Enable", "Item1:Enable", "Item2:Enable", "Icon:Enable"}))
      << "creation runs once";

  // Start waited through the off and on again above and runs now, once per component, ahead of all
  // the updates.
  world.Step();
  EXPECT_EQ(world.Take(), (Lines{"frame 3", "Panel:Start", "Item1:Start", "Item2:Start", "Icon:Start", "Panel:Update",
                                 "Item1:Update", "Item2:Update", "Icon:Update", "Panel:LateUpdate",
                                 "Item1:LateUpdate", "Item2:LateUpdate", "Icon:LateUpdate"}));

  // Its ancestors are already on, so this switch alone is its first activation, and it is created
  // here, later than its siblings.
  p.hidden->SetActive(true);
  EXPECT_EQ(world.Take(), (Lines{"Hidden:Create", "Hidden:Enable"}));
}

TEST_F(WorldTest, SwitchingOnAndOffInOneFrameRunsCreationButNeverStarts) {
  InactivePanel p = LoadInactivePanel(world);
  // The first call creates and enables the probes and leaves their start pending. The second must
  // keep that pending start from running in the three frames below.
  p.panel->SetActive(true);
  p.panel->SetActive(false);
  world.Take();
  world.Step(3);
  EXPECT_EQ(world.Take(), (Lines{"frame 1", "frame 2", "frame 3"}));

  // The start that never ran is still owed. It comes in the first frame after the object is
  // switched on again, together with the first update.
  p.panel->SetActive(true);
  world.Take();
  world.Step();
  EXPECT_EQ(world.journal.With("Panel:"), (Lines{"Panel:Start", "Panel:Update", "Panel:LateUpdate"}));
}

TEST_F(WorldTest, ActivatingAChildUnderAnInactiveParentCreatesNothingUntilTheParentIsActive) {
  InactivePanel p = LoadInactivePanel(world);
  // This changes only the object's own switch, because Panel above it is still off. The later
  // activation of Panel has to notice the changed switch and take Hidden along.
  p.hidden->SetActive(true);
  EXPECT_TRUE(world.Take().empty());
  EXPECT_FALSE(p.hidden->ActiveInHierarchy());
  p.panel->SetActive(true);
  EXPECT_TRUE(world.journal.Has("Hidden:Create"));
  EXPECT_TRUE(p.hidden->ActiveInHierarchy());
}

TEST_F(WorldTest, ReparentingUnderAnActiveParentRunsTheCascade) {
  InactivePanel p = LoadInactivePanel(world);
  // An active root without probes, so each line written after the move comes from Item's own
  // subtree.
  SceneObject* shelf = world.Make("Shelf");
  world.Take();
  // Moving the subtree from an inactive parent to an active one counts as its first activation.
  // Hidden keeps its own switch off and stays out.
  p.item->SetParent(shelf, false);
  EXPECT_EQ(world.Take(), (Lines{"Item1:Create", "Item1:Enable", "Item2:Create", "Item2:Enable", "Icon:Create",
                                 "Icon:Enable"}));
  // The move back under the inactive Panel turns the subtree off again, although no one called
  // SetActive on it.
  p.item->SetParent(p.panel, false);
  EXPECT_EQ(world.Take(), (Lines{"Item1:Disable", "Item2:Disable", "Icon:Disable"}));
  EXPECT_EQ(p.item->Parent(), p.panel);
}

TEST_F(WorldTest, ComponentActivatedDuringAFrameStartsOnTheNextFrameBeforeAnyUpdate) {
  Probe* trigger = world.MakeProbed("Trigger");
  SceneObject* holder = world.Make("Holder");
  // Switched off before Late is added below it, so that adding the probe does not create it yet.
  holder->SetActive(false);
  world.AddProbe(world.Make("Late", holder));
  // The frame check makes the hook act in frame 2 only. It runs within the update pass, so Late is
  // created and enabled while that pass is under way.
  trigger->onUpdate = [&](Probe&) {
    if (world.Frame() == 2) holder->SetActive(true);
  };
  world.Step();
  world.Take();

  world.Step();
  EXPECT_EQ(world.Take(), (Lines{"frame 2", "Trigger:Update", "Late:Create", "Late:Enable", "Trigger:LateUpdate"}))
      << "no start, update or late update in the activating frame";
  // One frame later Late starts before Trigger updates, although Trigger is the older component:
  // starts form a pass of their own at the head of the frame.
  world.Step();
  EXPECT_EQ(world.Take(),
            (Lines{"frame 3", "Late:Start", "Trigger:Update", "Late:Update", "Trigger:LateUpdate", "Late:LateUpdate"}));
}

// The two ways of switching a component off before its first frame. Both must give the same
// journal, so the test has a single set of expected lines.
struct StartDeferral {
  const char* name;
  bool viaObject;  // switch the object instead of the component
};
void PrintTo(const StartDeferral& c, std::ostream* os) { *os << c.name; }

class FirstFrameDeferral : public WorldTest, public ::testing::WithParamInterface<StartDeferral> {};

TEST_P(FirstFrameDeferral, SwitchedOffBeforeItsFirstFrameStartsOnlyAfterBeingSwitchedOnAgain) {
  SceneObject* o = world.Make("P");
  Probe* p = world.AddProbe(o);
  // Switches either the object or the component, as the case asks, so the steps below read the
  // same for both.
  auto set = [&](bool on) {
    if (GetParam().viaObject) o->SetActive(on);
    else p->SetEnabled(on);
  };
  EXPECT_EQ(world.Take(), (Lines{"P:Create", "P:Enable"}));
  set(false);
  EXPECT_EQ(world.Take(), (Lines{"P:Disable"}));
  // Two frames pass while it is off. The start must be neither run nor marked as done, or the
  // frame after switching on would go straight to the update.
  world.Step(2);
  EXPECT_EQ(world.Take(), (Lines{"frame 1", "frame 2"}));
  EXPECT_FALSE(p->IsStarted());

  set(true);
  EXPECT_EQ(world.Take(), (Lines{"P:Enable"}));
  world.Step();
  EXPECT_EQ(world.Take(), (Lines{"frame 3", "P:Start", "P:Update", "P:LateUpdate"}));

  set(false);
  // A frame while it is off, this time after the start has run. When it is switched on again,
  // frame 5 brings an update with no second start.
  world.Step();
  set(true);
  world.Step();
  EXPECT_EQ(world.Take(), (Lines{"P:Disable", "frame 4", "P:Enable", "frame 5", "P:Update", "P:LateUpdate"}))
      << "start runs once in a component's life";
}

INSTANTIATE_TEST_SUITE_P(Lifecycle, FirstFrameDeferral,
                         ::testing::Values(StartDeferral{"ComponentDisabled", false},
                                           StartDeferral{"ObjectDeactivated", true}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(WorldTest, DisabledComponentStillTakesPlainCallsButGetsNoUpdates) {
  Probe* p = world.MakeProbed("Door");
  // The first frame gets the start out of the way, so the frames below would show updates if
  // disabling did not stop them.
  world.Step();
  p->SetEnabled(false);
  world.Take();
  world.Step(2);
  // Disabling only takes a component out of the frame passes. A direct call from other code still
  // reaches it.
  p->Ping();
  EXPECT_EQ(world.Take(), (Lines{"frame 2", "frame 3", "Door:Ping"}));
  EXPECT_FALSE(p->IsActiveAndEnabled());
}

// Which switches are on when the component is added, and what the add itself must write. An empty
// list means creation is put off, and the test branches on that.
struct AddCase {
  const char* name;
  bool objectActive;
  bool parentActive;
  Lines inside;  // lines written inside AddComponent
};
void PrintTo(const AddCase& c, std::ostream* os) { *os << c.name; }

class AddAtRunTime : public WorldTest, public ::testing::WithParamInterface<AddCase> {};

TEST_P(AddAtRunTime, CreateAndEnableRunInsideTheAddWhenTheObjectIsActive) {
  const AddCase& c = GetParam();
  SceneObject* parent = world.Make("Parent");
  SceneObject* o = world.Make("O", parent);
  // The switches are set before the probe is added, so the add meets the object in the state under
  // test. Either one being off is enough to put creation off.
  o->SetActive(c.objectActive);
  parent->SetActive(c.parentActive);
  world.Take();
  Probe* p = world.AddProbe(o, "Added");
  EXPECT_EQ(world.Take(), c.inside);
  EXPECT_EQ(p->IsCreated(), !c.inside.empty());

  // Turns both switches on in every case. Where creation was put off, it must happen here. Where
  // both were on already, the calls change nothing and must write nothing.
  o->SetActive(true);
  parent->SetActive(true);
  if (c.inside.empty()) {
    EXPECT_EQ(world.Take(), (Lines{"Added:Create", "Added:Enable"})) << "deferred until the first activation";
  } else {
    EXPECT_TRUE(world.Take().empty());
  }
  // From here on the cases no longer differ: one frame brings the start, the update and the late
  // update, whether creation ran in the add or later.
  world.Step();
  EXPECT_EQ(world.journal.With("Added:"), (Lines{"Added:Start", "Added:Update", "Added:LateUpdate"}));
}

INSTANTIATE_TEST_SUITE_P(Lifecycle, AddAtRunTime,
                         ::testing::Values(AddCase{"ActiveObject", true, true, {"Added:Create", "Added:Enable"}},
                                           AddCase{"InactiveObject", false, true, {}},
                                           AddCase{"InactiveParent", true, false, {}}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(WorldTest, ComponentAddedDuringCreateOfAnotherGetsItsOwnCreateAndEnableInsideThatCall) {
  SceneObject* o = world.Make("Host");
  // Only this probe gets a label. The one its hook attaches has none and writes as "Host", which
  // tells the two apart in the journal.
  auto first = std::make_shared<Probe>();
  first->label = "First";
  // The hook attaches to the same object while that object is still in the middle of creating
  // First. The new probe is created and enabled completely before First gets its own enable.
  first->onCreate = [](Probe& self) { self.Owner()->AttachComponent(std::make_shared<Probe>()); };
  o->AttachComponent(first);
  EXPECT_EQ(world.Take(), (Lines{"First:Create", "Host:Create", "Host:Enable", "First:Enable"}));
  EXPECT_EQ(o->ComponentCount(), 2u);
}

// The persistent-singleton pattern: a second copy destroys its own object during its creation.
TEST_F(WorldTest, DuplicateThatDestroysItsObjectDuringCreateNeverStartsOrUpdates) {
  Probe* instance = nullptr;
  // The first probe to be created claims the slot, and any other one destroys its owner from
  // inside its own create. M1 comes first in root order, so M2 is the one that goes.
  Probe::Hook claim = [&](Probe& self) {
    if (instance && instance != &self) world.engine.Destroy(self.Owner());
    else instance = &self;
  };
  Ref<SceneObject> duplicate;
  world.ActivateBuilt("Level", [&](Scene& s) {
    // Each root has a second probe and a child with a probe behind the claiming one. They show
    // that the cascade stops for M2 at the point where it is destroyed.
    for (const char* name : {"M1", "M2"}) {
      auto o = TestWorld::NewObject(name);
      TestWorld::AddProbeUnattached(*o, name)->onCreate = claim;
      TestWorld::AddProbeUnattached(*o, std::string(name) + "b");
      auto child = TestWorld::NewObject(std::string(name) + "Child");
      TestWorld::AddProbeUnattached(*child);
      TestWorld::AddChildUnattached(*o, child);
      s.AdoptRoot(o);
    }
    // Taken while the scene is being built, because M2 is destroyed before ActivateBuilt returns
    // and could not be looked up afterwards.
    duplicate = Ref<SceneObject>(s.Roots()[1].get());
  });
  EXPECT_FALSE(duplicate) << "gone at once";
  EXPECT_EQ(engine.Find("M2"), nullptr);
  world.Step(3);
  // M2 was created but never enabled, so it gets a destroy without a disable. Its neighbour and
  // its child were never created and write nothing at all, not even a destroy.
  EXPECT_EQ(world.journal.With("M2:"), (Lines{"M2:Create", "M2:Destroy"}));
  for (const char* other : {"M2b:", "M2Child:"}) EXPECT_TRUE(world.journal.With(other).empty()) << other;
  // Destroying M2 in the middle of the load must leave M1 whole: three frames give three updates,
  // and its second probe starts once.
  EXPECT_EQ(world.journal.Count("M1:Update"), 3u);
  EXPECT_EQ(world.journal.Count("M1b:Start"), 1u);
  EXPECT_EQ(world.scene->RootCount(), 1u);
}

TEST_F(WorldTest, ActiveInHierarchyNeedsEveryAncestorOn) {
  SceneObject* a = world.Make("A");
  SceneObject* b = world.Make("B", a);
  SceneObject* c = world.Make("C", b);
  struct Row {
    bool a, b, c, expected;
  };
  // The rows run one after another on the same three objects, so each also tests the change from
  // the row before. In the third row only the middle object is off, and C still counts as
  // inactive.
  for (Row r : {Row{true, true, true, true}, Row{false, true, true, false}, Row{true, false, true, false},
                Row{true, true, false, false}, Row{false, false, false, false}}) {
    a->SetActive(r.a);
    b->SetActive(r.b);
    c->SetActive(r.c);
    EXPECT_EQ(c->ActiveInHierarchy(), r.expected) << r.a << r.b << r.c;
    EXPECT_EQ(c->ActiveSelf(), r.c);
  }
}

TEST_F(WorldTest, ApplicationNotificationsReachActiveEnabledComponents) {
  // Writes one line per notification under the name of its object, so a single shared list shows
  // both who was reached and in what order.
  struct Notes : Component {
    std::vector<std::string>* out = nullptr;
    void OnPauseChanged(bool p) override { out->push_back(Name() + (p ? ":pause" : ":resume")); }
    void OnFocusChanged(bool f) override { out->push_back(Name() + (f ? ":focus" : ":blur")); }
    void OnQuitting() override { out->push_back(Name() + ":quit"); }
  };
  std::vector<std::string> got;
  // The component is created inside AddComponent, before out is set. That works because only the
  // notification hooks use out, and none is sent until all three are ready.
  for (const char* name : {"On", "Off", "Disabled"}) world.Make(name)->AddComponent<Notes>()->out = &got;
  // One object is switched off, and on another just the component is. Either is enough to miss all
  // three notifications.
  engine.Find("Off")->SetActive(false);
  engine.Find("Disabled")->GetComponent<Notes>()->SetEnabled(false);
  engine.SendApplicationPause(true);
  engine.SendApplicationFocus(false);
  EXPECT_FALSE(engine.IsQuitting());
  engine.SendApplicationQuit();
  EXPECT_EQ(got, (Lines{"On:pause", "On:blur", "On:quit"}));
  EXPECT_TRUE(engine.IsQuitting());
}


// Exact-type lookups skip objects by the registered types they ever held; these cases show that nothing held is
// ever missed: a type attached at run time or by a loader, a component of an unregistered class beside it, and
// a component gone from the object.
class ExactProbe final : public Component {};
class UnregisteredProbe final : public Component {};

TEST(ExactComponentTest, FindsWhatIsHeldWhicheverWayItCameAndSkipsObjectsThatNeverHeldIt) {
  // Registration has to come before the bit is asked for, since a type the registry does not know
  // gives 0, as the unregistered probe shows below.
  TypeRegistry::Instance().Component<ExactProbe>("ExactProbeForLookups");
  const uint64_t bit = RegisteredPresenceBit(typeid(ExactProbe));
  ASSERT_NE(bit, 0u);
  EXPECT_EQ(RegisteredPresenceBit(typeid(UnregisteredProbe)), 0u) << "an unregistered class has no bit";

  SceneObject empty("Empty");
  // A no from MayHoldType is final and lets a lookup skip the object. A yes only means that the
  // lookup has to go and look.
  EXPECT_FALSE(empty.MayHoldType(bit));
  EXPECT_EQ(ExactComponent<ExactProbe>(empty), nullptr);

  SceneObject attached("Attached");
  ExactProbe* added = attached.AddComponent<ExactProbe>();
  EXPECT_TRUE(attached.MayHoldType(bit));
  EXPECT_EQ(ExactComponent<ExactProbe>(attached), added);

  SceneObject loaded("Loaded");
  auto made = TypeRegistry::Instance().CreateComponent("ExactProbeForLookups");
  ASSERT_NE(made, nullptr);
  // The address is taken before the move, because made is empty afterwards and could not be
  // compared with what the lookup finds.
  Component* raw = made.get();
  loaded.AddComponentUnattached(std::move(made));
  EXPECT_EQ(ExactComponent<ExactProbe>(loaded), raw) << "a component put in by a loader is found";

  SceneObject other("Other");
  // This component has no bit to record, so the object must answer "maybe" for every registered
  // type. The lookup then compares real types and correctly finds no ExactProbe.
  other.AddComponent<UnregisteredProbe>();
  EXPECT_TRUE(other.MayHoldType(bit)) << "a component of no registered type may be anything";
  EXPECT_EQ(ExactComponent<ExactProbe>(other), nullptr);
  EXPECT_NE(ExactComponent<UnregisteredProbe>(other), nullptr);

  TestWorld world;
  SceneObject* live = world.engine.CreateObject("Live", nullptr, false);
  ExactProbe* probe = live->AddComponent<ExactProbe>();
  ASSERT_EQ(ExactComponent<ExactProbe>(*live), probe);
  // The lookup follows directly, with no frame in between. The bit still says yes at that point,
  // so it is the lookup itself that must leave out the destroyed component.
  world.engine.Destroy(probe);
  EXPECT_EQ(ExactComponent<ExactProbe>(*live), nullptr) << "a destroyed component is not found, though its bit stays";
}

}  // namespace
}  // namespace zr::test
