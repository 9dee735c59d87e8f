// Scene events: stored listeners (target, component type, method, argument mode) then run-time listeners;
// RemoveAllListeners keeps the stored ones; gone targets are skipped.
#include "platform/scene/SceneEvent.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/scene/SceneFile.h"
#include "support/TestWorld.h"

namespace zr::test {
namespace {

using Lines = std::vector<std::string>;

// Builds in memory what a scene file would otherwise supply. The defaults describe a call without
// argument on the target's TestProbe; a test passes a mode, a constant or another component name
// where it needs one.
StoredListener Stored(SceneObject* target, const std::string& method, ArgMode mode = ArgMode::None,
                      MethodArg constant = {}, const std::string& component = "TestProbe") {
  StoredListener l;
  l.target = Ref<SceneObject>(target);
  l.component = component;
  l.method = method;
  l.mode = mode;
  l.constant = std::move(constant);
  return l;
}

class SceneEventTest : public WorldTest {
 protected:
  // Both probes are made while the fixture is constructed, before SetUp, which works because world
  // belongs to the base class and exists by then.
  Probe* a = world.MakeProbed("A");
  Probe* b = world.MakeProbed("B");
  // Drops the lines written while A and B were made.
  void SetUp() override { world.Take(); }
};

TEST_F(SceneEventTest, StoredListenersRunInStoredOrderThenRunTimeOnesInAddOrder) {
  // Stored and run-time listeners are added alternately, and B is stored before A. The expected
  // order can therefore come neither from the overall order of the calls nor from the order in
  // which the probes were made.
  SceneEvent<> e;
  e.AddListener(ListenerKey{nullptr, "r1"}, [] { Journal::Get().Add("run-time 1"); });
  e.MutableStored().push_back(Stored(b->Owner(), "Ping"));
  e.AddListener([] { Journal::Get().Add("run-time 2"); });
  e.MutableStored().push_back(Stored(a->Owner(), "Ping"));
  e.Invoke();
  EXPECT_EQ(world.Take(), (Lines{"B:Ping", "A:Ping", "run-time 1", "run-time 2"}));
}

TEST_F(SceneEventTest, RemoveAllListenersKeepsTheStoredOnesAndRemoveListenerRemovesOne) {
  SceneEvent<int> e;
  // Dynamic hands the event's own argument on to the method, so Invoke(1) becomes SetNumber(1).
  e.MutableStored().push_back(Stored(a->Owner(), "SetNumber", ArgMode::Dynamic));
  // Without a key from the caller, AddListener returns one, and RemoveListener needs it to find
  // this listener again.
  ListenerKey first = e.AddListener([](int v) { Journal::Get().Add("first " + std::to_string(v)); });
  e.AddListener([](int v) { Journal::Get().Add("second " + std::to_string(v)); });
  e.RemoveListener(first);
  e.Invoke(1);
  EXPECT_EQ(world.Take(), (Lines{"A:SetNumber(1)", "second 1"}));
  e.RemoveAllListeners();
  EXPECT_EQ(e.RuntimeCount(), 0u);
  EXPECT_EQ(e.StoredCount(), 1u);
  e.Invoke(2);
  EXPECT_EQ(world.Take(), (Lines{"A:SetNumber(2)"}));
}

TEST_F(SceneEventTest, GoneTargetsAreSkippedSilently) {
  SceneEvent<> e;
  e.MutableStored().push_back(Stored(a->Owner(), "Ping"));
  e.MutableStored().push_back(Stored(b->Owner(), "Ping"));
  // The weak pointer ties the run-time listener to b, so it is skipped once b is gone, just as a
  // stored listener is.
  e.AddListener(ListenerKey{b, "tracked"}, [] { Journal::Get().Add("tracked"); }, b->weak_from_this());
  // Two ways for a target to go: A loses the whole object, B just the component that the stored
  // listener names.
  engine.Destroy(a->Owner());
  engine.Destroy(b);
  // Limits the error check below to what Invoke itself logs.
  world.log->Clear();
  e.Invoke();
  EXPECT_EQ(world.Take(), (Lines{})) << "A's object is gone; B's object remains but its TestProbe is gone";
  EXPECT_TRUE(world.log->Texts(LogLevel::Error).empty()) << ::testing::PrintToString(world.log->Texts(LogLevel::Error));
  // Invokes once more after a frame has passed, since skipping has to hold right after Destroy and
  // also later.
  world.Step();
  world.Take();
  e.Invoke();
  EXPECT_TRUE(world.Take().empty());
}

TEST_F(SceneEventTest, StoredObjectMethodSetActiveTakesItsConstant) {
  SceneEvent<> e;
  // The component name "SceneObject" selects the methods of the target object itself instead of
  // one of its components.
  e.MutableStored().push_back(Stored(a->Owner(), "SetActive", ArgMode::Constant, MethodArg::Bool(false), "SceneObject"));
  e.Invoke();
  EXPECT_FALSE(a->Owner()->ActiveSelf());
  // Deactivating the object disables its probe within the call.
  EXPECT_EQ(world.Take(), (Lines{"A:Disable"}));
}

struct ArgCase {
  const char* name;
  std::string listener;  // JSON of one stored listener targeting "#door"
  int invokeWith;        // the event's own argument
  std::string expected;  // journal line of the door's probe
};
// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// ArgCase. Without it a failing case would be printed as raw bytes.
void PrintTo(const ArgCase& c, std::ostream* os) { *os << c.name; }

class StoredArguments : public SceneEventTest, public ::testing::WithParamInterface<ArgCase> {
 protected:
  TempFolder folder;
  // Has to be declared after folder, because members are initialised in order of declaration and
  // this one reads the folder's path.
  AssetStore assets{folder.Root()};
};

TEST_P(StoredArguments, ReachTheMethodAsStored) {
  const ArgCase& c = GetParam();
  folder.Write("scenes/args.json", R"({ "objects": [
      { "name": "Door", "id": "door", "components": [ { "type": "TestProbe" } ] },
      { "name": "Switch", "components": [ { "type": "TestFields", "onValue": [ )" + c.listener + R"( ] } ] } ] })");
  // The result owns the scene, so it must outlive the pointers taken from it. The scene is loaded
  // but not handed to the engine; Invoke reaches the probe all the same.
  auto scene = LoadSceneFile(assets, "scenes/args.json", "Args", -1);
  ASSERT_TRUE(scene.Ok()) << scene.ErrorMessage();
  auto* fields = scene.Value()->FindByPath("Switch")->GetComponent<FieldsProbe>();
  ASSERT_EQ(fields->onValue.StoredCount(), 1u);
  world.Take();
  // The cases below pass 5. Just the Dynamic case shows it in the journal; ConstantInt prints its
  // stored 42, and None drops the argument.
  fields->onValue.Invoke(c.invokeWith);
  EXPECT_EQ(world.Take(), (Lines{c.expected}));
}

// The expected texts show how each stored value arrives: 0.5 prints with six decimals as 0.500000,
// and the object argument is a path that is resolved before the call, with the journal showing the
// object's name. The last argument turns the name field into the test's name, so names must be
// unique and hold no spaces or punctuation.
INSTANTIATE_TEST_SUITE_P(
    SceneEvent, StoredArguments,
    ::testing::Values(
        ArgCase{"None", R"({ "target": "#door", "component": "TestProbe", "method": "Ping" })", 5, "Door:Ping"},
        ArgCase{"Dynamic", R"({ "target": "#door", "component": "TestProbe", "method": "SetNumber", "dynamic": true })",
                5, "Door:SetNumber(5)"},
        ArgCase{"ConstantInt", R"({ "target": "#door", "component": "TestProbe", "method": "SetNumber", "arg": 42 })", 5,
                "Door:SetNumber(42)"},
        ArgCase{"ConstantBool", R"({ "target": "#door", "component": "TestProbe", "method": "SetFlag", "arg": true })",
                5, "Door:SetFlag(true)"},
        ArgCase{"ConstantFloat", R"({ "target": "#door", "component": "TestProbe", "method": "SetRatio", "arg": 0.5 })",
                5, "Door:SetRatio(0.500000)"},
        ArgCase{"ConstantString",
                R"({ "target": "#door", "component": "TestProbe", "method": "SetWord", "arg": "開け" })", 5,
                "Door:SetWord(開け)"},
        ArgCase{"ConstantObject",
                R"({ "target": "#door", "component": "TestProbe", "method": "Point", "arg": "Switch" })", 5,
                "Door:Point(Switch)"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(SceneEventTest, StoredListenersCanBeInspectedByMethodName) {
  TempFolder folder;
  AssetStore assets(folder.Root());
  // The second listener gives no component, since SetActive belongs to the object itself. It
  // states no mode either: the presence of "arg" makes it a constant, even though the value is
  // false.
  folder.Write("scenes/button.json", R"({ "objects": [ { "name": "Button", "components": [
      { "type": "TestProbe" },
      { "type": "TestFields", "onFire": [
          { "target": "Button", "component": "TestProbe", "method": "Ping" },
          { "target": "Button", "method": "SetActive", "arg": false } ] } ] } ] })");
  auto scene = LoadSceneFile(assets, "scenes/button.json", "Button", -1);
  ASSERT_TRUE(scene.Ok()) << scene.ErrorMessage();
  auto& e = scene.Value()->FindByPath("Button")->GetComponent<FieldsProbe>()->onFire;
  ASSERT_EQ(e.StoredCount(), 2u);
  EXPECT_EQ(e.Stored(0).method, "Ping");
  EXPECT_EQ(e.Stored(0).component, "TestProbe");
  EXPECT_EQ(e.Stored(1).method, "SetActive");
  EXPECT_EQ(e.Stored(1).mode, ArgMode::Constant);
  EXPECT_EQ(e.Stored(1).target.Get(), scene.Value()->FindByPath("Button"));
}

TEST_F(SceneEventTest, InvokeMethodByNameReportsUnknownMethodsAsErrors) {
  EXPECT_TRUE(InvokeMethod(*a, "SetNumber", MethodArg::Int(3)).Ok());
  EXPECT_EQ(world.Take(), (Lines{"A:SetNumber(3)"}));
  // An unknown name comes back as a failed result for the caller to inspect, and the message names
  // the component type, not the object.
  auto r = InvokeMethod(*a, "Explode", MethodArg::None());
  ASSERT_FALSE(r.Ok());
  EXPECT_EQ(r.ErrorMessage(), "unknown method \"Explode\" of TestProbe");
}

}  // namespace
}  // namespace zr::test
