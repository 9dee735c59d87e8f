// Destruction and weak handles: "gone" at the call, teardown at the frame's end, safety while the dying
// component is on the stack.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "platform/core/Event.h"
#include "support/TestWorld.h"

namespace zr::test {
namespace {

using Lines = std::vector<std::string>;

// Not derived from Component, so a Ref<IOpenable> shows that a weak handle also works through an
// interface the component merely implements.
struct IOpenable {
  virtual ~IOpenable() = default;
  virtual void Open() = 0;
};
class Lid : public Component, public IOpenable {
 public:
  void Open() override {}
};

// "Parent" > "O" (probes OP, OQ and a Lid) > "Kid" (probe KP).
struct Family {
  // Plain pointers with no ownership. Once the flush has torn down what they point to, they may
  // still be compared as addresses but not followed.
  SceneObject* parent;
  SceneObject* o;
  SceneObject* kid;
  Probe* op;
  Probe* oq;
  Lid* lid;
  Probe* kp;
};
// OP is added before OQ, and the tests rely on that order: GetComponent<Probe> on O gives OP until
// it is gone, then OQ. The parent's own probe PP is not stored in the result, so a test that needs
// it asks the parent for it.
Family MakeFamily(TestWorld& world) {
  Family f{};
  f.parent = world.Make("Parent");
  world.AddProbe(f.parent, "PP");
  f.o = world.Make("O", f.parent);
  f.op = world.AddProbe(f.o, "OP");
  f.oq = world.AddProbe(f.o, "OQ");
  f.lid = f.o->AddComponent<Lid>();
  f.kid = world.Make("Kid", f.o);
  f.kp = world.AddProbe(f.kid, "KP");
  return f;
}

enum class DestroyTarget { ComponentOP, ObjectO, ObjectParent };
struct RefCase {
  const char* name;
  DestroyTarget target;
  // What each handle must read as a bool. The same values are checked right after Destroy and
  // after the flush, so a handle may not change between those two moments.
  bool parentAlive, oAlive, opAlive, oqAlive, lidAlive, kidAlive, kpAlive;
};
void PrintTo(const RefCase& c, std::ostream* os) { *os << c.name; }

class WeakHandles : public WorldTest, public ::testing::WithParamInterface<RefCase> {};

TEST_P(WeakHandles, ReadNullAtOnceAndStayNullAfterTheFlush) {
  const RefCase& c = GetParam();
  Family f = MakeFamily(world);
  world.Step();
  // The handles have to be taken while the whole family is alive; the later checks read these and
  // not the plain pointers in f.
  Ref<SceneObject> parent(f.parent), o(f.o), kid(f.kid);
  Ref<Probe> op(f.op), oq(f.oq), kp(f.kp);
  Ref<IOpenable> lid(f.lid);
  ASSERT_TRUE(parent && o && kid && op && oq && kp && lid);

  switch (c.target) {
    case DestroyTarget::ComponentOP: engine.Destroy(f.op); break;
    case DestroyTarget::ObjectO: engine.Destroy(f.o); break;
    case DestroyTarget::ObjectParent: engine.Destroy(f.parent); break;
  }
  auto check = [&](const char* when) {
    EXPECT_EQ(static_cast<bool>(parent), c.parentAlive) << when;
    EXPECT_EQ(static_cast<bool>(o), c.oAlive) << when;
    EXPECT_EQ(static_cast<bool>(op), c.opAlive) << when;
    EXPECT_EQ(static_cast<bool>(oq), c.oqAlive) << when;
    EXPECT_EQ(static_cast<bool>(lid), c.lidAlive) << when;
    EXPECT_EQ(static_cast<bool>(kid), c.kidAlive) << when;
    EXPECT_EQ(static_cast<bool>(kp), c.kpAlive) << when;
  };
  check("right after Destroy");
  // OP dies in all three cases, directly or with an object above it, so an empty result here
  // always means that teardown is still pending.
  EXPECT_TRUE(world.journal.With("OP:Destroy").empty()) << "teardown waits for the frame's end";
  world.Step();
  check("after the flush");
  // A handle remembers that it once pointed at something, which tells a target that is gone from a
  // handle that was never filled.
  EXPECT_TRUE(op.WasSet());
  if (!c.opAlive) {
    EXPECT_EQ(op.Get(), nullptr);
    // f.op serves just as an address here; following it after the flush would touch a component
    // that was torn down.
    EXPECT_FALSE(op == f.op) << "a gone handle does not compare equal to the old address";
  }
}

// Destroying a component takes nothing else along: its siblings, its object and the kid stay.
// Destroying an object takes its components and everything below it but leaves what is above, so
// Parent survives the "Object" case and nothing survives "Ancestor".
INSTANTIATE_TEST_SUITE_P(
    Destroy, WeakHandles,
    ::testing::Values(RefCase{"Component", DestroyTarget::ComponentOP, true, true, false, true, true, true, true},
                      RefCase{"Object", DestroyTarget::ObjectO, true, false, false, false, false, false, false},
                      RefCase{"Ancestor", DestroyTarget::ObjectParent, false, false, false, false, false, false, false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(WorldTest, GoneComponentIsSkippedByComponentQueriesBeforeTheFlush) {
  Family f = MakeFamily(world);
  engine.Destroy(f.op);
  EXPECT_EQ(f.o->GetComponent<Probe>(), f.oq);
  EXPECT_EQ(f.o->GetComponents<Probe>().size(), 1u);
  // OP, OQ and the Lid make 3. The count works on the raw list, while the typed queries above
  // leave out gone components.
  EXPECT_EQ(f.o->ComponentCount(), 3u) << "still listed until the flush";
  // The expected order is PP, then OQ, then KP: the parent's own probe first, then those further
  // down, with OP left out although it is still in O's list.
  EXPECT_EQ(f.parent->CollectInSubtree<Probe>(), (std::vector<Probe*>{f.parent->GetComponent<Probe>(), f.oq, f.kp}));
  world.Step();
  EXPECT_EQ(f.o->ComponentCount(), 2u);
  // Removing OP moves OQ from index 1 to 0, so a component index must not be kept across a frame's
  // end.
  EXPECT_EQ(f.o->ComponentAt(0), f.oq);
}

TEST_F(WorldTest, FindsSkipGoneObjectsAtOnce) {
  SceneObject* shelf = world.Make("Shelf");
  SceneObject* bag = world.Make("Bag", shelf);
  bag->SetTag("Inventory");
  Probe* probe = world.AddProbe(bag);
  // Read while the bag is alive, because the lookup by id is repeated after the flush, when bag
  // can no longer be followed.
  const int64_t id = bag->InstanceId();
  // One entry for each way of looking something up; true means found. The bag's probe is the one
  // probe in this world, so the live searches must come up empty once the bag is gone. The stored
  // probe pointer is compared but never followed.
  std::vector<std::pair<const char*, std::function<bool()>>> finds = {
      {"Find", [&] { return engine.Find("Bag") != nullptr; }},
      {"FindIncludingInactive", [&] { return engine.FindIncludingInactive("Bag") != nullptr; }},
      {"FindWithTag", [&] { return engine.FindWithTag("Inventory") != nullptr; }},
      {"FindAllWithTag", [&] { return !engine.FindAllWithTag("Inventory").empty(); }},
      {"FindFirstLive", [&] { return engine.FindFirstLive<Probe>() == probe; }},
      {"FindAllLive", [&] { return !engine.FindAllLive<Probe>(true).empty(); }},
      {"FindByInstanceId", [&] { return engine.FindByInstanceId(id) != nullptr; }},
      {"FindChild", [&] { return shelf->FindChild("Bag") != nullptr; }},
      {"FindInSubtree", [&] { return shelf->FindInSubtree<Probe>(true) != nullptr; }},
  };
  for (auto& [name, find] : finds) EXPECT_TRUE(find()) << name << " before";
  engine.Destroy(bag);
  for (auto& [name, find] : finds) EXPECT_FALSE(find()) << name << " right after Destroy";
  world.Step();
  for (auto& [name, find] : finds) EXPECT_FALSE(find()) << name << " after the flush";
}

// Code that destroys children while walking them by index depends on this. If E0 left the list at
// once, E2 would slide to index 1 and the loop would ask for an index 2 that no longer exists.
TEST_F(WorldTest, DestroyedChildrenKeepTheirIndicesUntilTheFlush) {
  SceneObject* list = world.Make("List");
  for (const char* n : {"E0", "E1", "E2"}) world.Make(n, list);
  SceneObject* keep = list->Child(1);
  const size_t count = list->ChildCount();
  for (size_t i = 0; i < count; ++i)
    if (i != 1) engine.Destroy(list->Child(i));
  EXPECT_EQ(list->ChildCount(), 3u);
  EXPECT_EQ(list->Child(1), keep);
  EXPECT_EQ(keep->SiblingIndex(), 1u);
  EXPECT_TRUE(list->Child(0)->IsGone());
  world.Step();
  // With E0 and E2 removed, E1 moves from index 1 to 0, and its sibling index follows.
  EXPECT_EQ(list->ChildCount(), 1u);
  EXPECT_EQ(list->Child(0), keep);
  EXPECT_EQ(keep->SiblingIndex(), 0u);
}

TEST_F(WorldTest, TeardownRunsAfterLateUpdateOfTheFrameParentsFirst) {
  // Made before the victim, so its Update comes first in the frame and the victim gets no Update
  // in the frame that destroys it.
  Probe* killer = world.MakeProbed("Killer");
  SceneObject* victim = world.Make("Victim");
  world.AddProbe(victim);
  world.MakeProbed("VictimKid", victim);
  world.Step();
  world.Take();
  // The hook runs again in frame 3, after the victim was torn down. A plain pointer would dangle
  // by then, while the handle gives null.
  Ref<SceneObject> target(victim);
  killer->onUpdate = [&](Probe&) {
    engine.Destroy(target.Get());  // null once gone: a no-op from then on
    engine.Destroy(target.Get());
  };
  world.Step();
  // Each object is finished before its child begins: Victim gets Disable and Destroy, then
  // VictimKid gets both. It is not one pass of Disable over the whole tree followed by one of
  // Destroy.
  EXPECT_EQ(world.Take(), (Lines{"frame 2", "Killer:Update", "Killer:LateUpdate", "Victim:Disable", "Victim:Destroy",
                                 "VictimKid:Disable", "VictimKid:Destroy"}))
      << "no update for the gone objects after the Destroy call, teardown at the frame's end";
  world.Step();
  EXPECT_EQ(world.Take(), (Lines{"frame 3", "Killer:Update", "Killer:LateUpdate"}));
}

struct TeardownCase {
  const char* name;
  // Puts V into the wanted state after its first frame and before the Destroy call.
  std::function<void(SceneObject*, Probe*)> before;
  bool destroyComponent;
  Lines expected;  // lines of "V" from the Destroy call on
};
void PrintTo(const TeardownCase& c, std::ostream* os) { *os << c.name; }

class Teardown : public WorldTest, public ::testing::WithParamInterface<TeardownCase> {};

TEST_P(Teardown, SendsDisableOnlyWhenEnabledThenDestroyOnlyWhenCreated) {
  const TeardownCase& c = GetParam();
  SceneObject* holder = world.Make("Holder");
  SceneObject* o = world.Make("VObject", holder);
  Probe* p = world.AddProbe(o, "V");
  world.Step();
  c.before(o, p);
  // Clears what the setup wrote. A Disable caused by the case's own SetEnabled(false) or
  // SetActive(false) is dropped here, so the expected lines hold teardown alone.
  world.Take();
  if (c.destroyComponent) engine.Destroy(p);
  else engine.Destroy(o);
  EXPECT_TRUE(world.journal.With("V:").empty()) << "nothing inside the Destroy call";
  // The first frame does the teardown; the second would show a notification sent twice.
  world.Step(2);
  EXPECT_EQ(world.journal.With("V:"), c.expected);
}

// Disable is expected just where V is still in effect enabled at the Destroy call. Its own switch,
// its object or an ancestor being off each leave V:Destroy alone, and switching the object off and
// on again brings both lines back.
INSTANTIATE_TEST_SUITE_P(
    Destroy, Teardown,
    ::testing::Values(
        TeardownCase{"ActiveObject", [](SceneObject*, Probe*) {}, false, {"V:Disable", "V:Destroy"}},
        TeardownCase{"ActiveComponent", [](SceneObject*, Probe*) {}, true, {"V:Disable", "V:Destroy"}},
        TeardownCase{"DisabledComponent", [](SceneObject*, Probe* p) { p->SetEnabled(false); }, true, {"V:Destroy"}},
        TeardownCase{"DisabledComponentsObject", [](SceneObject*, Probe* p) { p->SetEnabled(false); }, false,
                     {"V:Destroy"}},
        TeardownCase{"DeactivatedObject", [](SceneObject* o, Probe*) { o->SetActive(false); }, false, {"V:Destroy"}},
        TeardownCase{"InactiveAncestor", [](SceneObject* o, Probe*) { o->Parent()->SetActive(false); }, true,
                     {"V:Destroy"}},
        TeardownCase{"ActivatedAgainBeforeDestroy",
                     [](SceneObject* o, Probe*) {
                       o->SetActive(false);
                       o->SetActive(true);
                     },
                     false, {"V:Disable", "V:Destroy"}}),
    [](const auto& info) { return std::string(info.param.name); });

// Under an inactive parent the probe never gets its Create, so there is no Destroy to match it.
// The handle still goes null and the object still leaves its parent's child list.
TEST_F(WorldTest, ObjectNeverActivatedIsDestroyedWithoutNotifications) {
  SceneObject* holder = world.Make("Holder");
  holder->SetActive(false);
  SceneObject* o = world.Make("Never", holder);
  Ref<Probe> p(world.AddProbe(o));
  engine.Destroy(o);
  world.Step();
  EXPECT_TRUE(world.journal.With("Never:").empty());
  EXPECT_FALSE(p);
  EXPECT_EQ(holder->ChildCount(), 0u);
}

// ---- Destroy while the dying component's method is on the stack

enum class Where { Create, Enable, Start, Update, LateUpdate, Disable };
struct DuringCase {
  const char* name;
  Where where;
  bool wholeObject;
};
void PrintTo(const DuringCase& c, std::ostream* os) { *os << c.name; }

class DestroyDuringCallback : public WorldTest, public ::testing::WithParamInterface<DuringCase> {};

TEST_P(DestroyDuringCallback, IsSafeAndEndsTheComponentsFrameWork) {
  const DuringCase& c = GetParam();
  world.MakeProbed("Other");
  SceneObject* o = world.Make("VObject");
  bool fired = false;
  // The flag keeps the hook to one Destroy call, and the final check on it proves that the chosen
  // callback really ran.
  Probe::Hook kill = [&](Probe& self) {
    if (fired) return;
    fired = true;
    if (c.wholeObject) engine.Destroy(self.Owner());
    else engine.Destroy(&self);
    // The component is still valid memory for the rest of this call.
    self.updates += 100;
    self.label += "";
    // Leaves "V:after" in the journal as the mark from which the checks below read V's remaining
    // lines.
    self.Note("after");
  };
  // Built by hand so that the hook is in place before the component is attached; the earliest
  // callbacks could otherwise run before there is a hook to call.
  auto v = std::make_shared<Probe>();
  v->label = "V";
  switch (c.where) {
    case Where::Create: v->onCreate = kill; break;
    case Where::Enable: v->onEnable = kill; break;
    case Where::Start: v->onStart = kill; break;
    case Where::Update: v->onUpdate = kill; break;
    case Where::LateUpdate: v->onLateUpdate = kill; break;
    case Where::Disable: v->onDisable = kill; break;
  }
  Ref<Probe> ref(static_cast<Probe*>(o->AttachComponent(v)));
  Ref<Probe> sibling(world.AddProbe(o, "W"));
  world.Step();
  // Disable needs a trigger, so the component is switched off between frames. Following ref is
  // fine in this case, as nothing has destroyed V yet.
  if (c.where == Where::Disable) ref->SetEnabled(false);
  world.Step(3);

  ASSERT_TRUE(fired);
  EXPECT_FALSE(ref);
  EXPECT_EQ(static_cast<bool>(sibling), !c.wholeObject);
  const Lines v_lines = world.journal.With("V:");
  auto after = std::find(v_lines.begin(), v_lines.end(), "V:after");
  ASSERT_NE(after, v_lines.end());
  for (auto it = after + 1; it != v_lines.end(); ++it)
    EXPECT_TRUE(*it == "V:Disable" || *it == "V:Destroy") << "after the Destroy call V got " << *it;
  EXPECT_EQ(world.journal.Count("V:Destroy"), 1u);
  // None is fine as well: a component destroyed in its Create may never have been enabled.
  EXPECT_LE(world.journal.Count("V:Disable"), 1u);
  // One frame before the possible SetEnabled call and three after it make 4 updates.
  EXPECT_EQ(world.journal.Count("Other:Update"), 4u) << "the frame goes on for everyone else";
  // With the whole object gone, W only has the updates it got before the Destroy call.
  const bool wUpdatedFirst = c.where == Where::LateUpdate || c.where == Where::Disable;
  // V is attached before W, so destroying the object in V's Create, Enable, Start or Update comes
  // before W's first Update: 0. In LateUpdate, or in the Disable after frame 1, W has already had
  // one: 1. If V alone dies, W gets all 4.
  EXPECT_EQ(world.journal.Count("W:Update"), c.wholeObject ? (wUpdatedFirst ? 1u : 0u) : 4u);
}

INSTANTIATE_TEST_SUITE_P(Destroy, DestroyDuringCallback,
                         ::testing::Values(DuringCase{"SelfInCreate", Where::Create, false},
                                           DuringCase{"ObjectInCreate", Where::Create, true},
                                           DuringCase{"SelfInEnable", Where::Enable, false},
                                           DuringCase{"ObjectInEnable", Where::Enable, true},
                                           DuringCase{"SelfInStart", Where::Start, false},
                                           DuringCase{"ObjectInStart", Where::Start, true},
                                           DuringCase{"SelfInUpdate", Where::Update, false},
                                           DuringCase{"ObjectInUpdate", Where::Update, true},
                                           DuringCase{"SelfInLateUpdate", Where::LateUpdate, false},
                                           DuringCase{"ObjectInLateUpdate", Where::LateUpdate, true},
                                           DuringCase{"SelfInDisable", Where::Disable, false},
                                           DuringCase{"ObjectInDisable", Where::Disable, true}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(WorldTest, DestroyInsideAnEventRaiseSkipsTheGoneListenersAndIsSafe) {
  Event<int> changed;
  Probe* a = world.MakeProbed("A");
  Probe* b = world.MakeProbed("B");
  std::vector<std::string> heard;
  // The member pointer is just part of the subscription's key; the lambda is what runs. The weak
  // handle passed last lets the event see that the listener is gone.
  changed.Subscribe(MemberKey(a, &Probe::Ping), [&, a](int v) {
    heard.push_back("A" + std::to_string(v));
    // B's memory stays until the frame's end, so the event cannot wait for the weak handle to
    // expire; it has to see that B is marked gone.
    engine.Destroy(b->Owner());
    engine.Destroy(a);
    a->updates += 1;  // still valid inside the call
  }, a->weak_from_this());
  changed.Subscribe(MemberKey(b, &Probe::Ping), [&](int v) { heard.push_back("B" + std::to_string(v)); },
                    b->weak_from_this());
  changed.Raise(1);
  EXPECT_EQ(heard, (Lines{"A1"})) << "B is gone by the time its turn comes";
  // Raised once before the flush and once after it, so listeners that are gone but not yet torn
  // down and listeners already torn down are both covered.
  changed.Raise(2);
  world.Step();
  changed.Raise(3);
  EXPECT_EQ(heard, (Lines{"A1"}));
  EXPECT_EQ(changed.Count(), 2u) << "gone listeners are skipped, not removed";
}

}  // namespace
}  // namespace zr::test
