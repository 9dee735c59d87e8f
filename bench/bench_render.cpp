// Drawing the bundled sample's title scene offscreen (SDL's software renderer into a 1080 x 1920 picture):
// frames per second, and proof that pictures are decoded once: the texture cache's decode count after the
// first frame stays where the first frame left it. The baseline draws the same frame with fresh caches.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <memory>

#include "app/Game.h"
#include "game_registry.h"
#include "platform/prefs/MemoryPreferenceStore.h"
#include "platform/render/DrawList.h"
#include "platform/render/Offscreen.h"
#include "platform/runtime/Engine.h"

namespace zr {
namespace {

struct SampleScene {
  MemoryPreferenceStore prefs;
  std::unique_ptr<Engine> engine;
  bool ok = false;

  SampleScene() {
    RegisterAllTypes();
    auto game = LoadGameConfig(DefaultGameFolder());
    if (!game) {
      std::fprintf(stderr, "%s\n", game.ErrorMessage().c_str());
      return;
    }
    engine = std::make_unique<Engine>();
    engine->SetPrefs(&prefs);
    engine->SetService(std::make_shared<GameConfig>(game.Value()));
    InstallGame(*engine, game.Value());
    // The title scene (a full-screen picture, texts, a button, a half-transparent overlay), else the start scene.
    auto loaded = engine->Scenes().LoadSceneNow(game->HasScene("Title") ? "Title" : game->startScene);
    if (!loaded) {
      std::fprintf(stderr, "%s\n", loaded.ErrorMessage().c_str());
      return;
    }
    engine->Step(1.0 / 60.0);
    ok = true;
  }
};

// Collect and draw one frame per iteration; 1,000 frames.
void BM_RenderSampleOffscreen(benchmark::State& state) {
  SampleScene scene;
  if (!scene.ok) {
    state.SkipWithError("the sample scene does not load");
    return;
  }
  DrawList first = CollectDrawList(*scene.engine);
  auto target = OffscreenTarget::Create(first.width, first.height);
  if (!target) {
    state.SkipWithError(target.ErrorMessage().c_str());
    return;
  }
  OffscreenTarget& t = *target.Value();
  t.Render(first);  // the first frame decodes every picture and rasterises every text
  const RenderStats afterFirst = t.Renderer().Stats();
  for (auto _ : state) {
    DrawList list = CollectDrawList(*scene.engine);
    t.Render(list);
    benchmark::DoNotOptimize(list.commands.data());
  }
  const RenderStats& s = t.Renderer().Stats();
  state.counters["fps"] = benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
  state.counters["commands_per_frame"] = static_cast<double>(first.commands.size());
  state.counters["decodes_first_frame"] = static_cast<double>(afterFirst.pictureDecodes);
  state.counters["decodes_later_frames"] = static_cast<double>(s.pictureDecodes - afterFirst.pictureDecodes);
  state.counters["text_rasterisations_first_frame"] = static_cast<double>(afterFirst.textRasterisations);
  state.counters["text_rasterisations_later_frames"] =
      static_cast<double>(s.textRasterisations - afterFirst.textRasterisations);
  if (s.pictureDecodes != afterFirst.pictureDecodes) state.SkipWithError("pictures were decoded again after the first frame");
}
BENCHMARK(BM_RenderSampleOffscreen)->Iterations(1000)->Unit(benchmark::kMillisecond);

// Baseline: the same frame drawn by a fresh renderer each time, so every picture is decoded and every text
// rasterised again on every frame (what the texture cache saves).
void BM_RenderSampleOffscreenWithoutCaches(benchmark::State& state) {
  SampleScene scene;
  if (!scene.ok) {
    state.SkipWithError("the sample scene does not load");
    return;
  }
  int64_t decodes = 0;
  for (auto _ : state) {
    DrawList list = CollectDrawList(*scene.engine);
    auto target = OffscreenTarget::Create(list.width, list.height);
    if (!target) {
      state.SkipWithError(target.ErrorMessage().c_str());
      return;
    }
    target.Value()->Render(list);
    decodes += target.Value()->Renderer().Stats().pictureDecodes;
  }
  state.counters["fps"] = benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
  state.counters["decodes_per_frame"] = static_cast<double>(decodes) / static_cast<double>(state.iterations());
}
BENCHMARK(BM_RenderSampleOffscreenWithoutCaches)->Iterations(100)->Unit(benchmark::kMillisecond);

// The collector alone: walking the scene into a draw list.
void BM_CollectSampleDrawList(benchmark::State& state) {
  SampleScene scene;
  if (!scene.ok) {
    state.SkipWithError("the sample scene does not load");
    return;
  }
  for (auto _ : state) {
    DrawList list = CollectDrawList(*scene.engine);
    benchmark::DoNotOptimize(list.commands.data());
  }
  state.counters["fps"] = benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_CollectSampleDrawList)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace zr
