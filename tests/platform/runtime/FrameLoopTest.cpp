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

void Note(const std::string& line) { Journal::Get().Add(line); }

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
    std::string name = h.name;
    engine.AddFrameHook(h.phase, [name] { Note(name); });
  }
  engine.Post([] { Note("posted"); });
  engine.Tweens().DelayedCall(0.0f, [] { Note("tween"); });
  engine.StartRoutine(p, NextFrameThenNote());
  engine.StartRoutine(p, EndOfFrameThenNote());
  engine.Scenes().SceneUnloaded.Subscribe(ListenerKey{nullptr, "u"}, [](const std::string& n) { Note("unloaded " + n); });
  engine.Scenes().SceneLoaded.Subscribe(ListenerKey{nullptr, "l"}, [](Scene* s) { Note("loaded " + s->Name()); });
  p->onUpdate = [&](Probe&) {
    engine.Destroy(doomed);
    engine.Scenes().LoadScene("Next");
    Note("still in " + engine.ActiveScene()->Name());
  };
  world.Take();
  world.Step();
  EXPECT_EQ(world.Take(),
            (Lines{"frame 1", "posted", "hook:callbacks", "hook:input", "Old:Start", "Doomed:Start", "Old:Update",
                   "still in Test", "routine", "tween", "hook:tweens", "hook:animators", "Old:LateUpdate",
                   "hook:after-late-update", "hook:gui", "end-of-frame routine", "Doomed:Disable", "Doomed:Destroy",
                   "Old:Disable", "Old:Destroy", "unloaded Test", "New:Create", "New:Enable", "loaded Next",
                   "hook:after-frame"}));
  world.Step();
  EXPECT_EQ(world.Take(), (Lines{"frame 2", "hook:callbacks", "hook:input", "New:Start", "New:Update", "hook:tweens",
                                 "hook:animators", "New:LateUpdate", "hook:after-late-update", "hook:gui",
                                 "hook:after-frame"}));
}

TEST_F(WorldTest, FrameHookCanRemoveItself) {
  int calls = 0;
  int id = 0;
  id = engine.AddFrameHook(FramePhase::Callbacks, [&] {
    ++calls;
    engine.RemoveFrameHook(id);
  });
  world.Step(3);
  EXPECT_EQ(calls, 1);
}

TEST_F(WorldTest, ClocksAdvanceScaledAndUnscaledTime) {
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
    if (world.Frame() == 1) engine.Post([] { Note("posted"); });
  };
  world.Step(2);
  EXPECT_LT(world.journal.IndexOf("frame 2"), world.journal.IndexOf("posted"));
  EXPECT_EQ(world.journal.Count("posted"), 1u);
}

}  // namespace
}  // namespace zr::test
