// A steady frame allocates nothing: every scene of the sample game, stepped headless the way `zuravi run`
// steps it, once its first frames are past. This executable counts every allocation of the process
// (operator new is replaced here only), and the frames are watched through frame hooks.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <new>
#include <string>

#include "app/Game.h"
#include "app/Runner.h"
#include "platform/runtime/Engine.h"
#include "support/TempDir.h"

namespace {

bool g_counting = false;
long g_allocations = 0;

void* CountedAlloc(std::size_t n) {
  if (g_counting) ++g_allocations;
  if (void* p = std::malloc(n ? n : 1)) return p;
  throw std::bad_alloc();
}

}  // namespace

void* operator new(std::size_t n) { return CountedAlloc(n); }
void* operator new[](std::size_t n) { return CountedAlloc(n); }
void* operator new(std::size_t n, const std::nothrow_t&) noexcept {
  if (g_counting) ++g_allocations;
  return std::malloc(n ? n : 1);
}
void* operator new[](std::size_t n, const std::nothrow_t&) noexcept {
  if (g_counting) ++g_allocations;
  return std::malloc(n ? n : 1);
}
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }

namespace zr::test {
namespace {

// Frames after a scene load that may still allocate (first-frame steps, delayed activations, fades, an opening
// picture story with its sounds).
constexpr int WARM_UP_FRAMES = 600;
constexpr int WATCHED_FRAMES = 120;

TEST(SteadyFrameTest, EverySampleSceneStepsWithoutAllocating) {
  TempDir dir;
  auto game = LoadGameConfig(ZR_CONTENT_DIR "/sample");
  ASSERT_TRUE(game) << game.ErrorMessage();
  std::string script;
  for (auto& entry : game->scenes)
    script += "load " + entry.name + "\nwait " + std::to_string((WARM_UP_FRAMES + WATCHED_FRAMES) / 60.0) + "\n";
  const std::string scriptPath = dir.File("steady.zrs");
  std::ofstream(scriptPath) << script;

  std::map<std::string, long> perScene;  // allocations in watched frames, by scene
  std::map<std::string, int> watched;
  int sinceLoad = 0;
  long pending = 0;
  bool hasPending = false;
  std::string current;
  RunOptions o;
  o.game = ZR_CONTENT_DIR "/sample";
  o.scriptPath = scriptPath;
  o.saveDir = dir.File("save");
  o.engineReady = [&](Engine& engine) {
    engine.Scenes().SceneLoaded.Subscribe(ListenerKey{nullptr, "steady"}, [&](Scene* s) {
      current = s->Name();
      sinceLoad = 0;
    });
    // A watched stretch runs from one frame's first hook to the next frame's: everything the engine, the
    // game's systems and the runner do for a frame, whichever hook phase they use. A stretch is kept once the
    // frame after it is seen not to load a scene (the runner's `load` falls in the stretch before).
    engine.AddFrameHook(FramePhase::Callbacks, [&] {
      if (g_counting) {
        g_counting = false;
        pending = g_allocations;
        hasPending = true;
      }
      if (++sinceLoad > WARM_UP_FRAMES && !current.empty()) {
        g_allocations = 0;
        g_counting = true;
      }
    });
    engine.AddFrameHook(FramePhase::AfterFrame, [&] {
      const bool counting = g_counting;
      g_counting = false;  // the test's own books are not the frame's
      if (hasPending && sinceLoad > 0) {
        perScene[current] += pending;
        ++watched[current];
      }
      g_counting = counting;
      hasPending = false;
      if (sinceLoad == 0) g_counting = false;  // this frame loaded a scene: not a steady one
    });
  };
  std::FILE* sink = std::tmpfile();
  const int code = RunHeadless(o, sink, sink);
  g_counting = false;
  ASSERT_EQ(code, 0);
  std::fclose(sink);
  for (auto& entry : game->scenes) {
    EXPECT_GE(watched[entry.name], WATCHED_FRAMES - 1) << entry.name << " was not stepped long enough";
    EXPECT_EQ(perScene[entry.name], 0) << "allocations in " << watched[entry.name] << " steady frames of "
                                       << entry.name;
  }
}

}  // namespace
}  // namespace zr::test
