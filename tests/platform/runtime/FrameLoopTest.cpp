// The order of one frame, clocks and the main-thread callback queue.
#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "platform/tween/TweenEngine.h"
#include "support/TestWorld.h"

namespace zr::test {
namespace {

using Lines = std::vector<std::string>;

// Hooks, routines and posted callbacks write into the same journal as the probes and the frame
// markers, so one comparison of lines fixes their order relative to each other.
void Note(const std::string& line) { Journal::Get().Add(line); }

// The part before the wait runs inside StartRoutine, so the only line this leaves marks the point
// in the frame where waiting routines resume.
Routine NextFrameThenNote() {
  co_await NextFrame{};
  Note("routine");
}
Routine EndOfFrameThenNote() {
  co_await EndOfFrame{};
  Note("end-of-frame routine");
}

TEST_F(WorldTest, OneFrameRunsEveryStepInTheDocumentedOrder) {
  world.SetScenes({{"Test", nullptr},
                   {"Next", [](Scene& s) { TestWorld::AddProbeUnattached(*s.AdoptRoot(TestWorld::NewObject("New"))); }}});
  Probe* p = world.MakeProbed("Old");
  SceneObject* doomed = world.Make("Doomed");
  world.AddProbe(doomed);
  struct HookName {
    FramePhase phase;
    const char* name;
  };
  for (HookName h : {HookName{FramePhase::Callbacks, "hook:callbacks"}, HookName{FramePhase::Input, "hook:input"},
                     HookName{FramePhase::Tweens, "hook:tweens"}, HookName{FramePhase::Animators, "hook:animators"},
                     HookName{FramePhase::AfterPostUpdate, "hook:after-late-update"},
                     HookName{FramePhase::Gui, "hook:gui"}, HookName{FramePhase::AfterFrame, "hook:after-frame"}}) {
    // The hook outlives this loop pass, so it captures its own copy of the name by value.
    std::string name = h.name;
    engine.AddFrameHook(h.phase, [name] { Note(name); });
  }
  engine.Post([] { Note("posted"); });
  // A zero delay still waits for the tween step: had the call run at once, its line would be
  // dropped by the Take before the frame.
  engine.Tweens().DelayedCall(0.0f, [] { Note("tween"); });
  engine.StartRoutine(p, NextFrameThenNote());
  engine.StartRoutine(p, EndOfFrameThenNote());
  engine.Scenes().SceneUnloaded.Subscribe(ListenerKey{nullptr, "u"}, [](const std::string& n) { Note("unloaded " + n); });
  engine.Scenes().SceneLoaded.Subscribe(ListenerKey{nullptr, "l"}, [](Scene* s) { Note("loaded " + s->Name()); });
  // Both requests are made in the middle of the updates and both are deferred: the active scene is
  // still Test right after LoadScene, and Doomed is torn down only after the end-of-frame
  // routines.
  p->onUpdate = [&](Probe&) {
    engine.Destroy(doomed);
    engine.Scenes().LoadScene("Next");
    Note("still in " + engine.ActiveScene()->Name());
  };
  // Drops what the setup logged, so the comparison begins with the frame marker.
  world.Take();
  world.Step();
  // Doomed has a Start line but no Update: all starts come before the first update, and Old's
  // update destroys it before its turn. The old scene is torn down completely before New is
  // created, and the after-frame hook already runs with the new scene in place.
  EXPECT_EQ(world.Take(),
            (Lines{"frame 1", "posted", "hook:callbacks", "hook:input", "Old:Start", "Doomed:Start", "Old:Update",
                   "still in Test", "routine", "tween", "hook:tweens", "hook:animators", "Old:LateUpdate",
                   "hook:after-late-update", "hook:gui", "end-of-frame routine", "Doomed:Disable", "Doomed:Destroy",
                   "Old:Disable", "Old:Destroy", "unloaded Test", "New:Create", "New:Enable", "loaded Next",
                   "hook:after-frame"}));
  // Hooks outlive the scene change, while the posted callback, the tween and the routines do not
  // repeat. New starts only now because it was created after the updates of frame 1.
  world.Step();
  EXPECT_EQ(world.Take(), (Lines{"frame 2", "hook:callbacks", "hook:input", "New:Start", "New:Update", "hook:tweens",
                                 "hook:animators", "New:LateUpdate", "hook:after-late-update", "hook:gui",
                                 "hook:after-frame"}));
}

TEST_F(WorldTest, FrameHookCanRemoveItself) {
  int calls = 0;
  int id = 0;
  // The id is captured by reference because it is assigned only when AddFrameHook returns; the
  // hook first runs in a later step, when the value is there.
  id = engine.AddFrameHook(FramePhase::Callbacks, [&] {
    ++calls;
    engine.RemoveFrameHook(id);
  });
  world.Step(3);
  EXPECT_EQ(calls, 1);
}

TEST_F(WorldTest, HooksAddedOrRemovedWhileHooksRunTakeEffectSafely) {
  std::vector<std::string> calls;
  int second = 0;
  engine.AddFrameHook(FramePhase::Input, [&] {
    calls.push_back("first");
    if (second == 0) {
      // Enough new hooks to move a vector's storage under the running one.
      for (int i = 0; i < 64; ++i) engine.AddFrameHook(FramePhase::Gui, [] {});
      second = engine.AddFrameHook(FramePhase::Input, [&] { calls.push_back("second"); });
    } else {
      // The variable keeps its old value, so the third frame asks again to remove a hook that is
      // already gone, which must change nothing.
      engine.RemoveFrameHook(second);
    }
  });
  world.Step();  // the hook added this frame in the same phase runs after it, in this frame
  world.Step();  // removed by the first before its turn: not run
  world.Step();
  EXPECT_EQ(calls, (std::vector<std::string>{"first", "second", "first", "first"}));
}

// Who gets per-frame calls: started, enabled, active, not gone, not idle; a change takes effect at once, even
// for a component later in the same frame's list.
TEST_F(WorldTest, PerFrameCallsFollowEnabledActiveGoneAndIdleAtOnce) {
  // Updates run in the order of creation here, so what A does in its update reaches B and C before
  // their turn in the same frame.
  Probe* a = world.MakeProbed("A");
  Probe* b = world.MakeProbed("B");
  Probe* c = world.MakeProbed("C");
  world.Step();
  ASSERT_EQ(b->updates, 1);

  a->onUpdate = [&](Probe&) { b->SetEnabled(false); };
  world.Step();
  EXPECT_EQ(b->updates, 1) << "disabled by an earlier update of the same frame";
  // Left in place, the callback would disable B again in the next frame.
  a->onUpdate = nullptr;
  b->SetEnabled(true);
  world.Step();
  EXPECT_EQ(b->updates, 2);

  c->SetNeedsFrames(false);
  world.Step(3);
  EXPECT_EQ(c->updates, 3) << "idle: no calls";
  EXPECT_FALSE(c->NeedsFrames());
  c->Owner()->SetActive(false);
  c->SetNeedsFrames(true);  // wakes while inactive: still no calls until the object is active again
  world.Step();
  EXPECT_EQ(c->updates, 3);
  c->Owner()->SetActive(true);
  world.Step();
  EXPECT_EQ(c->updates, 4);

  int callsAfterDestroy = 0;
  c->onUpdate = [&](Probe&) { ++callsAfterDestroy; };
  a->onUpdate = [&](Probe&) { engine.Destroy(c); };
  world.Step();
  EXPECT_EQ(callsAfterDestroy, 0) << "destroyed by an earlier update of the same frame";
  // Cleared before the next step, so that later frames do not hand the destroyed C to the engine
  // again.
  a->onUpdate = nullptr;
  world.Step(2);
  // The steps add up to 11 frames: 1 + 1 + 1 + 3 + 1 + 1 + 1 + 2. A was updated in each of them.
  EXPECT_EQ(a->updates, 11);
  EXPECT_EQ(b->updates, 10) << "one frame missed while disabled";
}

TEST_F(WorldTest, ClocksAdvanceScaledAndUnscaledTime) {
  // Three frames of 0.05 s scaled and 0.1 s real time add up to 0.15 and 0.3. The sums are
  // compared with a tolerance because repeated addition of these fractions rounds.
  world.StepTimes(3, 0.05, 0.1);
  const FrameTime& t = engine.Time();
  EXPECT_EQ(t.frame, 3);
  EXPECT_NEAR(t.elapsed, 0.15, 1e-12);
  EXPECT_NEAR(t.realElapsed, 0.3, 1e-12);
  EXPECT_FLOAT_EQ(t.Delta(), 0.05f);
  EXPECT_FLOAT_EQ(t.RealDelta(), 0.1f);
}

TEST_F(WorldTest, CallbacksPostedFromAnotherThreadRunOnTheNextFrameBeforeUpdates) {
  world.MakeProbed("P");
  std::thread worker([this] {
    for (int i = 0; i < 3; ++i) engine.Post([i] { Note("posted " + std::to_string(i)); });
  });
  // Joining first guarantees that all three callbacks are queued, in the order of the loop, before
  // the frame starts; otherwise the step could overtake the worker.
  worker.join();
  EXPECT_EQ(world.journal.Count("posted 0"), 0u) << "nothing runs before the frame";
  world.Take();
  world.Step();
  EXPECT_EQ(world.Take(), (Lines{"frame 1", "posted 0", "posted 1", "posted 2", "P:Start", "P:Update", "P:LateUpdate"}));
  world.Step();
  EXPECT_EQ(world.journal.Count("posted 0"), 0u) << "each callback runs once";
}

TEST_F(WorldTest, CallbackPostedDuringAFrameRunsOnTheNextOne) {
  Probe* p = world.MakeProbed("P");
  p->onUpdate = [&](Probe&) {
    // Posts once only. The callbacks of frame 1 have already run when updates begin, so this one
    // has to wait for frame 2.
    if (world.Frame() == 1) engine.Post([] { Note("posted"); });
  };
  world.Step(2);
  EXPECT_LT(world.journal.IndexOf("frame 2"), world.journal.IndexOf("posted"));
  EXPECT_EQ(world.journal.Count("posted"), 1u);
}

}  // namespace
}  // namespace zr::test
