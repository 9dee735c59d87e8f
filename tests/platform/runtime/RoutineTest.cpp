// Routines owned by components and main-thread tasks: the synchronous first step, every kind of wait, stops,
// nesting, cancellation.
#include "platform/runtime/Routine.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "support/TestWorld.h"

namespace zr::test {
namespace {

using Lines = std::vector<std::string>;

// Routine lines share one journal with the probes' own lines, which lets a test check where in the
// frame a routine resumes.
void Note(const std::string& line) { Journal::Get().Add(line); }

// Sets *released when the coroutine frame holding it is destroyed. Counters are shared so that a routine still
// alive when the test ends (and freed with the engine) writes to live memory.
using Counter = std::shared_ptr<int>;
using Flag = std::shared_ptr<bool>;
Counter NewCounter() { return std::make_shared<int>(0); }
Flag NewFlag() { return std::make_shared<bool>(false); }

// As a local of an endless coroutine it is destroyed only together with the coroutine frame, which
// makes the release visible from outside. Every destroyed copy would set the flag, so build it in
// place and do not copy it.
struct FrameGuard {
  Flag released;
  ~FrameGuard() { *released = true; }
};

// Parameters are taken by value because the coroutine frame keeps its own copies; references could
// dangle after the first wait. The count is 1 after the start call and grows by one per resumed
// frame.
Routine Ticker(std::string name, Counter steps, Flag released) {
  FrameGuard guard{released};
  for (;;) {
    ++*steps;
    Note(name + ":tick");
    co_await NextFrame{};
  }
}

Routine Once(std::string name) {
  Note(name + ":first");
  co_await NextFrame{};
  Note(name + ":resumed");
}

// Records the number of the frame in which the wait ended. The tests use 0 for "not yet", and the
// pointers refer to their locals, which have to outlive the routine.
template <class Wait>
Routine ResumeAfter(Wait wait, Engine* engine, int64_t* resumedAt) {
  co_await wait;
  *resumedAt = engine->Time().frame;
}

class RoutineTest : public WorldTest {
 protected:
  Probe* owner = nullptr;
  void SetUp() override {
    owner = world.MakeProbed("Owner");
    // Discards the lines from creating the owner, so each test begins with an empty journal.
    world.Take();
  }
  // Takes the journal, which empties it, and leaves out the probes' lines, so that tests about
  // routines need not list every component call.
  Lines RoutineLines() {
    Lines out;
    // Searching backwards from position 0 can match only at the start of the line, so this is a
    // prefix test.
    for (auto& l : world.Take())
      if (l.rfind("Owner:", 0) != 0 && l.rfind("Other:", 0) != 0) out.push_back(l);
    return out;
  }
};

TEST_F(RoutineTest, FirstStepRunsInsideStartRoutineAndTheRestOnTheNextFrame) {
  Note("before");
  RoutineHandle h = engine.StartRoutine(owner, Once("R"));
  Note("after");
  EXPECT_TRUE(h);
  EXPECT_TRUE(engine.IsRoutineRunning(h));
  world.Step();
  EXPECT_EQ(world.Take(), (Lines{"before", "R:first", "after", "frame 1", "Owner:Start", "Owner:Update", "R:resumed",
                                 "Owner:LateUpdate"}))
      << "routines resume after updates and before post-updates";
  EXPECT_FALSE(engine.IsRoutineRunning(h));
  world.Step();
  EXPECT_EQ(RoutineLines(), (Lines{"frame 2"}));
}

TEST_F(RoutineTest, RoutineThatNeverWaitsEndsInsideTheStartCall) {
  // The lambda captures nothing on purpose of lifetime: a coroutine reaches captures through the
  // lambda object, not through its own frame.
  auto instant = []() -> Routine {
    Note("ran");
    co_return;
  };
  RoutineHandle h = engine.StartRoutine(owner, instant());
  EXPECT_EQ(RoutineLines(), (Lines{"ran"}));
  EXPECT_FALSE(engine.IsRoutineRunning(h));
}

TEST_F(RoutineTest, NextFrameStartedDuringAnUpdateResumesOnTheFollowingFrame) {
  owner->onUpdate = [&](Probe& self) {
    // The update callback runs every frame, so the check limits it to one start. The routine step
    // of frame 1 is still to come at this point, and NextFrame must not be satisfied by it.
    if (world.Frame() == 1) engine.StartRoutine(&self, Once("R"));
  };
  world.Step(2);
  EXPECT_EQ(world.Take(), (Lines{"frame 1", "Owner:Start", "Owner:Update", "R:first", "Owner:LateUpdate", "frame 2",
                                 "Owner:Update", "R:resumed", "Owner:LateUpdate"}));
}

struct TimedCase {
  const char* name;
  double scaled, unscaled;  // per frame
  bool real;                // WaitRealSeconds instead of WaitSeconds
  double seconds;
  int64_t frame;  // the frame it resumes in; 0: not within 200 frames
};
// GoogleTest finds this overload by argument type and prints the case's name in failure messages
// instead of its raw bytes.
void PrintTo(const TimedCase& c, std::ostream* os) { *os << c.name; }

class TimedWait : public RoutineTest, public ::testing::WithParamInterface<TimedCase> {};

TEST_P(TimedWait, ResumesOnTheFirstFrameWhoseAccumulatedTimeReachesTheWait) {
  const TimedCase& c = GetParam();
  int64_t resumedAt = 0;
  if (c.real) engine.StartRoutine(owner, ResumeAfter(WaitRealSeconds{c.seconds}, &engine, &resumedAt));
  else engine.StartRoutine(owner, ResumeAfter(WaitSeconds{c.seconds}, &engine, &resumedAt));
  EXPECT_EQ(resumedAt, 0) << "a timed wait never ends inside the start call";
  // Stops as soon as the wait has ended. The limit of 200 frames lets the case that never resumes
  // finish, with resumedAt still 0.
  for (int i = 0; i < 200 && resumedAt == 0; ++i) world.StepTimes(1, c.scaled, c.unscaled);
  EXPECT_EQ(resumedAt, c.frame);
}

// The routine starts before frame 1, so the expected frame is the number of deltas needed: 0.4 +
// 0.4 + 0.4 passes 1.0 on the third. Fractions such as 1/60 have no exact binary form, and
// rounding in their sum must not cost an extra frame. At half time scale 0.3 s takes six frames of
// 0.05, but three in real time. Even a wait of zero takes one frame.
INSTANTIATE_TEST_SUITE_P(
    Routine, TimedWait,
    ::testing::Values(TimedCase{"Tenths", 0.1, 0.1, false, 0.3, 3}, TimedCase{"Sixtieths", 1.0 / 60, 1.0 / 60, false, 0.5, 30},
                      TimedCase{"OneSecondAt60", 1.0 / 60, 1.0 / 60, false, 1.0, 60},
                      TimedCase{"Quarters", 0.25, 0.25, false, 1.0, 4},
                      TimedCase{"Overshoot", 0.4, 0.4, false, 1.0, 3},
                      TimedCase{"ShorterThanAFrame", 0.1, 0.1, false, 0.05, 1},
                      TimedCase{"Zero", 0.1, 0.1, false, 0.0, 1},
                      TimedCase{"Fiftieths", 0.02, 0.02, false, 0.1, 5},
                      TimedCase{"Thirtieths", 1.0 / 30, 1.0 / 30, false, 0.1, 3},
                      TimedCase{"HalfTimeScale", 0.05, 0.1, false, 0.3, 6},
                      TimedCase{"RealIgnoresTimeScale", 0.05, 0.1, true, 0.3, 3},
                      TimedCase{"PausedScaledNeverEnds", 0.0, 0.1, false, 0.1, 0},
                      TimedCase{"PausedRealGoesOn", 0.0, 0.1, true, 0.1, 1},
                      TimedCase{"RealSixtieths", 1.0 / 60, 1.0 / 60, true, 0.2, 12}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(RoutineTest, TimedWaitStartedDuringAFrameCountsFromTheNextFrame) {
  int64_t resumedAt = 0;
  owner->onUpdate = [&](Probe& self) {
    if (world.Frame() == 1) engine.StartRoutine(&self, ResumeAfter(WaitSeconds{0.1}, &engine, &resumedAt));
  };
  for (int i = 0; i < 10 && resumedAt == 0; ++i) world.Step(1, 0.05);
  // The wait begins in frame 1, whose own time does not count; frames 2 and 3 add 0.05 each and
  // reach 0.1. Counting frame 1 as well would give 2.
  EXPECT_EQ(resumedAt, 3);
}

TEST_F(RoutineTest, TimeScaleOfTheEngineAppliesToScaledWaitsOnly) {
  // Here the engine does the scaling itself, unlike the cases above that pass both deltas. A step
  // of 0.1 adds 0.05 scaled, so 0.2 s takes four frames scaled and two in real time.
  engine.MutableTime().speed = 0.5;
  int64_t scaledAt = 0, realAt = 0;
  engine.StartRoutine(owner, ResumeAfter(WaitSeconds{0.2}, &engine, &scaledAt));
  engine.StartRoutine(owner, ResumeAfter(WaitRealSeconds{0.2}, &engine, &realAt));
  for (int i = 0; i < 10; ++i) world.Step(1, 0.1);
  EXPECT_EQ(realAt, 2);
  EXPECT_EQ(scaledAt, 4);
  EXPECT_NEAR(engine.Time().elapsed, 0.5, 1e-9);
  EXPECT_NEAR(engine.Time().realElapsed, 1.0, 1e-9);
}

// From the second pass on, the wait begins inside an end-of-frame step; it must hold until the
// next frame's step instead of being served again in the same one.
Routine EveryEndOfFrame(int frames) {
  for (int i = 0; i < frames; ++i) {
    co_await EndOfFrame{};
    Note("R:eof");
  }
}

TEST_F(RoutineTest, EndOfFrameResumesAfterLateUpdateAndBeforeTheDestroyFlushOncePerFrame) {
  SceneObject* victim = world.Make("Victim");
  world.AddProbe(victim);
  // Gets the Start calls out of the way, so that the frames compared below hold only the recurring
  // lines.
  world.Step();
  world.Take();
  owner->onUpdate = [&](Probe& self) {
    if (world.Frame() == 2) {
      engine.StartRoutine(&self, EveryEndOfFrame(2));
      engine.Destroy(victim);
    }
  };
  world.Step(2);
  // The routine's line stands before Victim:Disable, so end-of-frame code still runs before
  // destroyed objects are torn down. Victim has no update in frame 2 because Owner, updated first,
  // had already destroyed it.
  EXPECT_EQ(world.Take(), (Lines{"frame 2", "Owner:Update", "Owner:LateUpdate", "R:eof", "Victim:Disable",
                                 "Victim:Destroy", "frame 3", "Owner:Update", "Owner:LateUpdate", "R:eof"}));
}

Routine UntilFlag(int* calls, const bool* flag, Engine* engine, int64_t* resumedAt) {
  // The copy captures the pointers, not the values behind them, so each check sees the test's
  // current flag.
  co_await WaitUntil{[=] {
    ++*calls;
    return *flag;
  }};
  *resumedAt = engine->Time().frame;
}

TEST_F(RoutineTest, WaitUntilChecksItsPredicateOncePerFrame) {
  int calls = 0;
  bool flag = false;
  int64_t resumedAt = 0;
  engine.StartRoutine(owner, UntilFlag(&calls, &flag, &engine, &resumedAt));
  EXPECT_EQ(calls, 1) << "checked once when the wait begins";
  world.Step(3);
  EXPECT_EQ(calls, 4);
  EXPECT_EQ(resumedAt, 0);
  flag = true;
  world.Step();
  EXPECT_EQ(calls, 5);
  EXPECT_EQ(resumedAt, 4);
  // Once the predicate has held it is dropped: the count stays at 5, made up of one check at the
  // start, three false ones and the one that held.
  world.Step(2);
  EXPECT_EQ(calls, 5);
}

TEST_F(RoutineTest, WaitUntilStartedDuringAnUpdateIsCheckedOnceInThatFrame) {
  int calls = 0;
  bool flag = false;
  int64_t resumedAt = 0;
  owner->onUpdate = [&](Probe& self) {
    if (world.Frame() == 1) engine.StartRoutine(&self, UntilFlag(&calls, &flag, &engine, &resumedAt));
  };
  world.Step();
  // The check made when the wait begins stands for that frame; the routine step later in frame 1
  // does not ask a second time. Frames 2 and 3 then bring the count to 3.
  EXPECT_EQ(calls, 1);
  world.Step(2);
  EXPECT_EQ(calls, 3);
  flag = true;
  world.Step();
  EXPECT_EQ(resumedAt, 4);
}

TEST_F(RoutineTest, WaitUntilThatHoldsAtOnceDoesNotSuspend) {
  int calls = 0;
  bool flag = true;
  // Starts at -1 because the frame number before any step is 0, which is the value expected here.
  int64_t resumedAt = -1;
  engine.StartRoutine(owner, UntilFlag(&calls, &flag, &engine, &resumedAt));
  EXPECT_EQ(resumedAt, 0) << "continued inside the start call, before any frame";
  EXPECT_EQ(calls, 1);
}

TEST_F(RoutineTest, WaitForAnOperationResumesOnTheFrameAfterItIsDone) {
  auto op = std::make_shared<PendingOperation>();
  int64_t resumedAt = 0;
  engine.StartRoutine(owner, ResumeAfter(WaitFor{op}, &engine, &resumedAt));
  world.Step(2);
  EXPECT_EQ(resumedAt, 0);
  // Finishing does not resume the routine on the spot: in that case the recorded frame would be 2,
  // the last one stepped, and not 3.
  op->Finish();
  world.Step();
  EXPECT_EQ(resumedAt, 3);
}

// The waits are built inside the co_await expression, as game code writes them.
Routine AwaitOperation(std::shared_ptr<PendingOperation> op, Counter after) {
  // The temporary lives until the whole await expression ends, so while the routine is suspended
  // it is kept in the coroutine frame along with the parameter.
  co_await WaitFor{op};
  ++*after;
}

TEST_F(RoutineTest, WaitForBuiltInTheAwaitKeepsTheOperationsOwnershipRight) {
  for (bool doneBefore : {true, false}) {
    auto op = std::make_shared<PendingOperation>();
    if (doneBefore) op->Finish();
    Counter after = NewCounter();
    engine.StartRoutine(owner, AwaitOperation(op, after));
    EXPECT_EQ(*after, doneBefore ? 1 : 0) << "a finished operation does not suspend";
    // For the operation that was finished beforehand this is a second call, which must not run the
    // routine's remainder again.
    op->Finish();
    world.Step(2);
    EXPECT_EQ(*after, 1);
    // Only the test's own pointer may be left. A higher count would mean a leaked share, a lower
    // one a share released twice.
    EXPECT_EQ(op.use_count(), 1) << "the ended routine released exactly its own share; done before: " << doneBefore;
  }
}

Routine UntilAll(const bool* a, const bool* b, const bool* c, const bool* d, Counter after) {
  co_await WaitUntil{[=] { return *a && *b && *c && *d; }};  // four pointers: too big for std::function's buffer
  ++*after;
}

TEST_F(RoutineTest, WaitUntilBuiltInTheAwaitWithALargePredicateIsSafeWhetherOrNotItHoldsAtOnce) {
  for (bool holdsAtOnce : {true, false}) {
    // Only the last flag differs, so it alone decides whether the await suspends.
    bool a = true, b = true, c = true, d = holdsAtOnce;
    Counter after = NewCounter();
    engine.StartRoutine(owner, UntilAll(&a, &b, &c, &d, after));
    EXPECT_EQ(*after, holdsAtOnce ? 1 : 0);
    // The routine holds pointers to locals of this loop pass, so it has to end before the pass
    // does; the check below confirms that it did.
    d = true;
    world.Step(2);
    EXPECT_EQ(*after, 1);
  }
}

// ---- Stops

enum class StopBy { Handle, AllOfOwner, DestroyComponent, DestroyObject, DeactivateObject, DeactivateAncestor, DisableOnly };
struct StopCase {
  const char* name;
  StopBy by;
  bool keepsRunning;
};
void PrintTo(const StopCase& c, std::ostream* os) { *os << c.name; }

class RoutineStop : public WorldTest, public ::testing::WithParamInterface<StopCase> {};

TEST_P(RoutineStop, StoppedRoutineNeverResumesAndReleasesItsFrame) {
  const StopCase& c = GetParam();
  // The component sits on a child object, so one case can deactivate the parent while the object's
  // own switch stays on.
  SceneObject* room = world.Make("Room");
  SceneObject* door = world.Make("Door", room);
  Probe* p = world.AddProbe(door);
  Counter steps = NewCounter();
  Flag released = NewFlag();
  RoutineHandle h = engine.StartRoutine(p, Ticker("T", steps, released));
  world.Step(2);
  // One step inside the start call and one in each of the two frames.
  ASSERT_EQ(*steps, 3);
  switch (c.by) {
    case StopBy::Handle: engine.StopRoutine(h); break;
    case StopBy::AllOfOwner: engine.StopAllRoutines(p); break;
    case StopBy::DestroyComponent: engine.Destroy(p); break;
    case StopBy::DestroyObject: engine.Destroy(door); break;
    case StopBy::DeactivateObject: door->SetActive(false); break;
    case StopBy::DeactivateAncestor: room->SetActive(false); break;
    case StopBy::DisableOnly: p->SetEnabled(false); break;
  }
  EXPECT_EQ(engine.IsRoutineRunning(h), c.keepsRunning);
  world.Step(3);
  // Disabling the component alone leaves the routine running, so three more frames bring it from 3
  // to 6; every other way freezes it at 3.
  EXPECT_EQ(*steps, c.keepsRunning ? 6 : 3);
  EXPECT_EQ(*released, !c.keepsRunning) << "a stopped routine's frame (and its locals) is destroyed";
  // Only these two cases leave the objects alive. In the cases that destroy something, the steps
  // above have already flushed it.
  if (c.by == StopBy::DeactivateObject || c.by == StopBy::DeactivateAncestor) {
    door->SetActive(true);
    room->SetActive(true);
    world.Step(2);
    EXPECT_EQ(*steps, 3) << "reactivation does not bring a stopped routine back";
  }
}

INSTANTIATE_TEST_SUITE_P(Routine, RoutineStop,
                         ::testing::Values(StopCase{"ByHandle", StopBy::Handle, false},
                                           StopCase{"AllOfOwner", StopBy::AllOfOwner, false},
                                           StopCase{"DestroyComponent", StopBy::DestroyComponent, false},
                                           StopCase{"DestroyObject", StopBy::DestroyObject, false},
                                           StopCase{"DeactivateObject", StopBy::DeactivateObject, false},
                                           StopCase{"DeactivateAncestor", StopBy::DeactivateAncestor, false},
                                           StopCase{"DisablingTheComponentDoesNotStop", StopBy::DisableOnly, true}),
                         [](const auto& info) { return std::string(info.param.name); });

// Takes a pointer to the handle because the value exists only once StartRoutine has returned. The
// body reads it after the first wait, when the caller has stored it.
Routine StopsItself(Engine* engine, RoutineHandle* self) {
  Note("S:first");
  co_await NextFrame{};
  Note("S:second");
  // The call returns and the body runs on to its next wait, so the coroutine frame is not
  // destroyed while its own code is executing.
  engine->StopRoutine(*self);
  Note("S:after-stop");
  co_await NextFrame{};
  Note("S:never");
}

TEST_F(RoutineTest, RoutineStoppingItselfEndsAtItsNextWait) {
  RoutineHandle self;
  self = engine.StartRoutine(owner, StopsItself(&engine, &self));
  world.Step(3);
  EXPECT_EQ(RoutineLines(), (Lines{"S:first", "frame 1", "S:second", "S:after-stop", "frame 2", "frame 3"}));
}

TEST_F(RoutineTest, StopAllStopsOnlyThatComponentsRoutines) {
  Probe* other = world.MakeProbed("Other");
  Counter mine = NewCounter(), theirs = NewCounter();
  Flag r1 = NewFlag(), r2 = NewFlag(), r3 = NewFlag();
  engine.StartRoutine(owner, Ticker("A", mine, r1));
  engine.StartRoutine(owner, Ticker("B", mine, r2));
  engine.StartRoutine(other, Ticker("C", theirs, r3));
  EXPECT_EQ(engine.RunningRoutineCount(), 3u);
  engine.StopAllRoutines(owner);
  world.Step(2);
  // A and B share one counter and each ran only its first step. C ran its first step and two
  // frames, which makes 3.
  EXPECT_EQ(*mine, 2);
  EXPECT_EQ(*theirs, 3);
  EXPECT_EQ(engine.RunningRoutineCount(), 1u);
}

// The owner is made by a function because parameter values are created before the test's world
// exists.
struct RefusedCase {
  const char* name;
  std::function<Component*(TestWorld&)> owner;
};
void PrintTo(const RefusedCase& c, std::ostream* os) { *os << c.name; }

class RoutineRefused : public WorldTest, public ::testing::WithParamInterface<RefusedCase> {};

TEST_P(RoutineRefused, StartOnAnOwnerThatIsNotActiveDoesNothingAndLogsAnError) {
  Component* owner = GetParam().owner(world);
  Counter steps = NewCounter();
  Flag released = NewFlag();
  // Setting up the case may log something; exactly one error is expected from the start call
  // alone.
  world.log->Clear();
  RoutineHandle h = engine.StartRoutine(owner, Ticker("T", steps, released));
  EXPECT_FALSE(h);
  EXPECT_EQ(*steps, 0) << "not even the first step runs";
  // The release flag cannot be used here: its guard is built by the first step, which never ran.
  // The share count shows instead that the copied arguments are gone.
  EXPECT_EQ(steps.use_count(), 1) << "the refused routine's frame (holding a copy of its arguments) is freed";
  EXPECT_EQ(engine.RunningRoutineCount(), 0u);
  auto errors = world.log->Texts(LogLevel::Error);
  ASSERT_EQ(errors.size(), 1u);
  // With a null owner there is no object name for the message to mention.
  if (owner) {
    EXPECT_NE(errors[0].find("'Rotator'"), std::string::npos) << errors[0];
  }
  world.Step(2);
  EXPECT_EQ(*steps, 0);
}

INSTANTIATE_TEST_SUITE_P(
    Routine, RoutineRefused,
    ::testing::Values(RefusedCase{"InactiveObject",
                                  [](TestWorld& w) -> Component* {
                                    Probe* p = w.MakeProbed("Rotator");
                                    p->Owner()->SetActive(false);
                                    return p;
                                  }},
                      RefusedCase{"InactiveAncestor",
                                  [](TestWorld& w) -> Component* {
                                    SceneObject* parent = w.Make("Parent");
                                    Probe* p = w.MakeProbed("Rotator", parent);
                                    parent->SetActive(false);
                                    return p;
                                  }},
                      RefusedCase{"GoneComponent",
                                  [](TestWorld& w) -> Component* {
                                    Probe* p = w.MakeProbed("Rotator");
                                    // Marked as destroyed but not yet flushed, since no frame runs
                                    // before StartRoutine. The component still exists, and the
                                    // start has to be refused all the same.
                                    w.engine.Destroy(p);
                                    return p;
                                  }},
                      RefusedCase{"NoOwner", [](TestWorld&) -> Component* { return nullptr; }}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(RoutineTest, DisabledComponentOnAnActiveObjectMayStartRoutines) {
  owner->SetEnabled(false);
  RoutineHandle h = engine.StartRoutine(owner, Once("R"));
  world.Step();
  // The routine has already ended by now, so a true handle tells only that the start was accepted;
  // IsRoutineRunning tells whether it still runs.
  EXPECT_TRUE(h);
  EXPECT_EQ(RoutineLines(), (Lines{"R:first", "frame 1", "R:resumed"}));
}

// ---- Nesting

Routine Child(std::string name, int frames) {
  Note(name + ":begin");
  // With frames at 0 the child never suspends and ends within the parent's await.
  for (int i = 0; i < frames; ++i) co_await NextFrame{};
  Note(name + ":end");
}

Routine Parent(Engine* engine, int64_t* afterChild) {
  Note("P:begin");
  co_await Child("C", 2);
  *afterChild = engine->Time().frame;
  Note("P:after-C");
  co_await Child("Z", 0);
  Note("P:after-Z");
  co_await NextFrame{};
  Note("P:end");
}

TEST_F(RoutineTest, NestedRoutineRunsInsideItsParentAndTheParentWaitsForIt) {
  int64_t afterChild = 0;
  RoutineHandle h = engine.StartRoutine(owner, Parent(&engine, &afterChild));
  EXPECT_EQ(RoutineLines(), (Lines{"P:begin", "C:begin"})) << "the child's first step runs in the same call";
  for (int i = 0; i < 6; ++i) world.Step();
  Lines lines = RoutineLines();
  // Frame markers are left out because the parent may go on in the frame the child ends or in the
  // one after; only the order of the routine lines is fixed here.
  Lines order;
  for (auto& l : lines)
    if (l.rfind("frame", 0) != 0) order.push_back(l);
  EXPECT_EQ(order, (Lines{"C:end", "P:after-C", "Z:begin", "Z:end", "P:after-Z", "P:end"}));
  // The child waits twice from before frame 1, so it ends in frame 2, the earliest frame the
  // parent can go on.
  EXPECT_GE(afterChild, 2);
  EXPECT_LE(afterChild, 3) << "the parent goes on at the latest on the frame after the child ended";
  EXPECT_FALSE(engine.IsRoutineRunning(h));
  EXPECT_EQ(engine.RunningRoutineCount(), 0u);
}

TEST_F(RoutineTest, StoppingAParentStopsTheChildItWaitsFor) {
  int64_t afterChild = 0;
  RoutineHandle h = engine.StartRoutine(owner, Parent(&engine, &afterChild));
  world.Step();
  // The child is in its second wait now. Were it still alive, C:end would appear in frame 2.
  engine.StopRoutine(h);
  world.Step(4);
  EXPECT_EQ(RoutineLines(), (Lines{"P:begin", "C:begin", "frame 1", "frame 2", "frame 3", "frame 4", "frame 5"}));
  EXPECT_EQ(engine.RunningRoutineCount(), 0u);
}

TEST_F(RoutineTest, DeactivatingTheOwnerStopsParentAndChild) {
  int64_t afterChild = 0;
  engine.StartRoutine(owner, Parent(&engine, &afterChild));
  owner->Owner()->SetActive(false);
  world.Step(4);
  EXPECT_EQ(RoutineLines(), (Lines{"P:begin", "C:begin", "frame 1", "frame 2", "frame 3", "frame 4"}));
}

// The wait comes first so that the exception leaves the body while the engine is resuming
// routines, not inside the start call.
Routine Throws() {
  co_await NextFrame{};
  throw std::runtime_error("boom");
}

TEST_F(RoutineTest, RoutineThatThrowsEndsWithAnErrorAndOthersGoOn) {
  Counter steps = NewCounter();
  Flag released = NewFlag();
  engine.StartRoutine(owner, Throws());
  // Started after the one that throws, so its count of 3 shows that the exception does not cut
  // short the resuming of the others.
  engine.StartRoutine(owner, Ticker("T", steps, released));
  world.Step(2);
  EXPECT_TRUE(world.log->Contains(LogLevel::Error, "Routine failed: boom"));
  EXPECT_EQ(*steps, 3);
  EXPECT_EQ(engine.RunningRoutineCount(), 1u);
}

// ---- Tasks

Routine Delayed(int64_t ms, Engine* engine, int64_t* resumedAt) {
  co_await DelayMs{ms};
  *resumedAt = engine->Time().frame;
}

struct DelayCase {
  int64_t ms;
  double unscaled;
  int64_t frame;
};

TEST_F(RoutineTest, TaskDelayResumesOnTheFirstFrameWhoseRealTimeReachesTheDelay) {
  // At 1/60 s a frame lasts about 16.7 ms, so a delay of 16 ms ends on the first frame and 17 ms
  // needs a second. 50 ms in frames of 20 ms ends on the third, at 60 ms.
  for (DelayCase c : {DelayCase{100, 1.0 / 60, 6}, DelayCase{50, 0.02, 3}, DelayCase{0, 0.1, 1},
                      DelayCase{500, 0.1, 5}, DelayCase{16, 1.0 / 60, 1}, DelayCase{17, 1.0 / 60, 2}}) {
    int64_t resumedAt = 0;
    // All cases run in the same world and its frame number keeps growing, so the result is
    // measured from here.
    const int64_t start = world.Frame();
    engine.RunTask(Delayed(c.ms, &engine, &resumedAt));
    for (int i = 0; i < 100 && resumedAt == 0; ++i) world.StepTimes(1, 0.0, c.unscaled);  // scaled time stands still
    EXPECT_EQ(resumedAt - start, c.frame) << c.ms << " ms at " << c.unscaled << " s per frame";
  }
}

Routine Poll(Counter ticks, Flag released) {
  FrameGuard guard{released};
  for (;;) {
    ++*ticks;
    co_await DelayMs{50};
  }
}

TEST_F(RoutineTest, CancelledTaskEndsAtItsWaitWithoutError) {
  CancellationSource cancel;
  Counter ticks = NewCounter();
  Flag released = NewFlag();
  RoutineHandle h = engine.RunTask(Poll(ticks, released), cancel.Token());
  EXPECT_EQ(*ticks, 1);
  world.StepTimes(10, 0.01, 0.01);
  // Ten frames of 10 ms cover two delays of 50 ms: one tick at the start, then one each at 50 and
  // 100 ms.
  EXPECT_EQ(*ticks, 3);
  cancel.Cancel();
  EXPECT_TRUE(cancel.IsCancelled());
  // The same stretch of time would bring two more ticks if the task were still alive.
  world.StepTimes(10, 0.01, 0.01);
  EXPECT_EQ(*ticks, 3);
  EXPECT_TRUE(*released);
  EXPECT_FALSE(engine.IsRoutineRunning(h));
  EXPECT_TRUE(world.log->Texts(LogLevel::Error).empty());
}

TEST_F(RoutineTest, TaskHasNoOwnerAndOutlivesSceneLoads) {
  world.SetScenes({{"Next", nullptr}});
  Counter ticks = NewCounter();
  Flag released = NewFlag();
  engine.RunTask(Poll(ticks, released));
  engine.Scenes().LoadScene("Next");
  world.StepTimes(10, 0.01, 0.01);
  EXPECT_EQ(engine.ActiveScene()->Name(), "Next");
  // The same count as without a scene load, so the switch neither ended the task nor held up its
  // delay.
  EXPECT_EQ(*ticks, 3);
  EXPECT_FALSE(*released);
}

TEST_F(RoutineTest, RoutinesOfTheOldSceneEndWithIt) {
  world.SetScenes({{"Next", nullptr}});
  Counter steps = NewCounter();
  Flag released = NewFlag();
  engine.StartRoutine(owner, Ticker("T", steps, released));
  engine.Scenes().LoadScene("Next");
  world.Step(3);
  // The first step runs in the start call and the second in frame 1, whose routine step comes
  // before the scene switch. The owner then goes with its scene and takes the routine along.
  EXPECT_EQ(*steps, 2);
  EXPECT_TRUE(*released);
}

}  // namespace
}  // namespace zr::test
