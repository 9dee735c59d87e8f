// One arrow slide across a room strip of 8 walls with 200 objects each, against the same frames with nothing
// moving.
//
// The room is a scene file: a canvas with 8 full-screen walls (each an image with an ImageLookPosition and 200
// child images), a looping strip over them, the view tracker and the arrow buttons with their manager. A frame is
// what the program does each frame: the engine's step and the collection of the draw list. One measurement is
// the frames of one right slide (a tap on the arrow, then frames until the strip stops: 0.5 s at 60 frames per
// second); the floor is the same number of frames with nothing moving. The two are interleaved in each
// iteration so that machine noise hits both alike; the target is a ratio of at most 1.5 per frame.
#include "BenchSupport.h"
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <string>

#include "game_registry.h"
#include "platform/prefs/MemoryPreferenceStore.h"
#include "platform/render/DrawList.h"
#include "platform/runtime/Engine.h"
#include "platform/scene/SceneFile.h"
#include "views/SlideImagePlayer.h"
#include "views/SlideImageStrips.h"

namespace {

constexpr int WALLS = 8;
constexpr int OBJECTS = 200;
constexpr int SLIDE_FRAMES = 31;  // 0.5 s at 1/60 s and the frame of the completion

using zr::bench::BenchDir;

// Appends the pieces to out (one append each, which keeps g++ 12's overlap warning about chained + away).
template <class... Pieces>
void Append(std::string& out, const Pieces&... pieces) {
  (out.append(pieces), ...);
}

std::string RoomScene() {
  std::string walls, images;
  for (int w = 0; w < WALLS; ++w) {
    std::string id = "w";
    id.append(std::to_string(w));
    std::string children;
    for (int i = 0; i < OBJECTS; ++i)
      Append(children, i ? "," : "", R"({ "name": "O)", std::to_string(i), R"(", "rect": { "position": [)",
             std::to_string(i % 20 * 50 - 500), ", ", std::to_string(i / 20 * 50 - 250),
             R"(], "size": [40, 40] }, "components": [ { "type": "Image", "color": [0.5, 0.4, 0.3, 1] } ] })");
    Append(walls, w ? "," : "", R"({ "name": ")", id, R"(", "id": ")", id,
           R"(", "rect": { "size": [1080, 1920] }, "components": [ { "type": "Image" },
               { "type": "ImageLookPosition", "_activeOnStart": true } ], "children": [)", children, "] }");
    Append(images, w ? ", " : "", "\"#", id, "\"");
  }
  std::string scene;
  Append(scene, R"({ "objects": [
    { "name": "Tracker", "components": [ { "type": "SlideImagePlayer" } ] },
    { "name": "Canvas", "rect": {}, "components": [ { "type": "Canvas", "referenceResolution": [1080, 1920] } ],
      "children": [ { "name": "Views", "rect": { "size": [1080, 1920] }, "children": [)", walls, R"(] },
        { "name": "Right", "id": "right", "rect": { "size": [100, 100] }, "components": [ { "type": "Image" }, { "type": "Button" } ] },
        { "name": "Left", "id": "left", "rect": { "size": [100, 100] }, "components": [ { "type": "Image" }, { "type": "Button" } ] },
        { "name": "Back", "id": "back", "rect": { "size": [100, 100] }, "components": [ { "type": "Image" }, { "type": "Button" } ] } ] },
    { "name": "Strip", "id": "strip", "components": [ { "type": "SlideImageFirstPositionEasing", "_images": [)", images,
         R"(], "_moveAmount": 1080, "_moveTime": 0.5 } ] },
    { "name": "Buttons", "components": [ { "type": "CameraControlButtonManager_SlideImage", "_rightRotate": "#right",
        "_leftRotate": "#left", "_resumePos": "#back" } ] } ] })");
  return scene;
}

void BM_StripSlideVsStillFrames(benchmark::State& state) {
  zr::RegisterAllTypes();
  BenchDir dir;
  if (!dir.Ok()) {
    state.SkipWithError("no temporary folder");
    return;
  }
  std::ofstream(dir.Root() + "/room.json") << RoomScene();
  zr::AssetStore assets(dir.Root());
  zr::MemoryPreferenceStore prefs;
  using Clock = std::chrono::steady_clock;
  Clock::duration slideTime{}, stillTime{};
  size_t drawn = 0;
  int slides = 0, expectedIndex = 1;
  bool wrong = false;
  {
    zr::Engine engine;
    engine.SetPrefs(&prefs);
    engine.Scenes().SetBuildList({{"Room", "room.json"}});
    engine.Scenes().SetSceneFactory([&assets](const zr::SceneManager::BuildEntry& e, int index) {
      return zr::LoadSceneFile(assets, e.path, e.name, index);
    });
    auto r = engine.Scenes().LoadSceneNow("Room");
    if (!r) {
      state.SkipWithError(r.ErrorMessage().c_str());
      return;
    }
    engine.Step(1.0 / 60);
    engine.Step(1.0 / 60);
    zr::SlideImagePlayer* tracker = zr::SlideImagePlayer::Instance();
    zr::SlideImageFirstPositionEasing* strip = engine.FindFirstLive<zr::SlideImageFirstPositionEasing>();
    if (!tracker || !strip) {
      state.SkipWithError("the room has no view tracker or strip");
      return;
    }
    auto frames = [&](int n) {
      for (int i = 0; i < n; ++i) {
        engine.Step(1.0 / 60);
        zr::DrawList list = zr::CollectDrawList(engine);
        drawn += list.commands.size();
      }
    };
    for (auto _ : state) {
      const auto t0 = Clock::now();
      tracker->OnClickCameraRotateButton_Right();
      frames(SLIDE_FRAMES);
      const auto t1 = Clock::now();
      frames(SLIDE_FRAMES);
      const auto t2 = Clock::now();
      slideTime += t1 - t0;
      stillTime += t2 - t1;
      expectedIndex = (expectedIndex + 1) % WALLS;
      ++slides;
      wrong = wrong || strip->IsMoving() || tracker->IsLockMove() || strip->CurrentImageIndex() != expectedIndex;
    }
    engine.Scenes().UnloadAll();
  }
  if (wrong) {
    state.SkipWithError("a slide did not end on the next wall within its frames");
    return;
  }
  benchmark::DoNotOptimize(drawn);
  const double n = static_cast<double>(state.iterations()) * SLIDE_FRAMES;
  const double slideUs = std::chrono::duration<double, std::micro>(slideTime).count() / n;
  const double stillUs = std::chrono::duration<double, std::micro>(stillTime).count() / n;
  const double ratio = stillUs > 0 ? slideUs / stillUs : 0;
  state.counters["slide_frame_us"] = slideUs;
  state.counters["still_frame_us"] = stillUs;
  state.counters["ratio"] = ratio;
  std::printf("strip of %d walls with %d objects each: a frame of an arrow slide %.0f us, a frame with nothing "
              "moving %.0f us, ratio %.2f (target at most 1.5) over %d slides\n",
              WALLS, OBJECTS, slideUs, stillUs, ratio, slides);
}
BENCHMARK(BM_StripSlideVsStillFrames)->MinTime(2.0)->Unit(benchmark::kMillisecond);

}  // namespace
