// A level start that puts 40 held items back into the inventory bar, against the same start with nothing held.
//
// The level is a scene file like a small image level: an inventory bar (on a portrait phone: 21 slots) with its
// slot template, the item detail view and the object pool holding both, four walls with 50 pictures each, and 40
// image items lying on the walls, each with its UniqueId, inventory picture and detail picture. One measurement
// is what a level start does: the cached level store is dropped, the scene file is loaded and made active (every
// item reads its saved state: Open for all 40, so each one leaves the room and enters the bar, which grows past
// its 21 slots) and the first frame runs. The floor is the same with an empty preference store: the items stay in
// the room and the bar shows its 21 empty slots. The two are interleaved in each iteration so machine noise hits
// both alike; the target is a ratio of at most 1.3.
#include "BenchSupport.h"
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <string>

#include "game_registry.h"
#include "game_state/EventAction.h"
#include "game_state/SaveDataInLevel.h"
#include "items/CombineObjectController.h"
#include "items/InventoryController.h"
#include "items/ItemController.h"
#include "platform/prefs/MemoryPreferenceStore.h"
#include "platform/runtime/Engine.h"
#include "platform/scene/SceneFile.h"
#include "platform/ui/Input.h"
#include "utility/ObjectPool.h"

namespace {

constexpr int ITEMS = 40;
constexpr int WALL_PICTURES = 50;

using zr::bench::BenchDir;

std::string LevelScene() {
  std::string s = R"({ "objects": [
    { "name": "Pool", "components": [ { "type": "ObjectPool", "_objectPool": ["#detailCache", "#barCache"] } ],
      "children": [ { "name": "DetailCache", "id": "detailCache", "components": [ { "type": "ObjectCache_ItemDetailImage" } ] },
                    { "name": "BarCache", "id": "barCache", "components": [ { "type": "ObjectCache_InventoryController" } ] } ] },
    { "name": "BarCanvas", "rect": {}, "components": [ { "type": "Canvas", "sortOrder": 10 } ], "children": [
      { "name": "Bar", "id": "bar", "tag": "Inventory", "rect": { "anchors": [0, 0, 1, 0], "pivot": [0.5, 0], "size": [0, 180] },
        "components": [ { "type": "InventoryController", "_inventoryItem": "#slot", "Content": "#content", "_spacing": 8 },
                        { "type": "Image" } ],
        "children": [
          { "name": "Scroll", "rect": { "anchors": [0, 0, 1, 1], "size": [0, -36] },
            "components": [ { "type": "ScrollRect", "content": "#content" } ],
            "children": [ { "name": "Content", "id": "content", "rect": { "anchors": [0, 1, 0, 1], "pivot": [0, 1], "size": [1024, 140] },
                            "components": [ { "type": "GridLayoutGroup", "constraint": "FixedColumnCount" } ] } ] },
          { "name": "Slot", "id": "slot", "rect": { "size": [138, 138] },
            "components": [ { "type": "Image" }, { "type": "Button" }, { "type": "InventoryItem", "_itemImage": "#slotPicture", "_grayMask": "#slotGray" } ],
            "children": [ { "name": "Picture", "id": "slotPicture", "rect": { "size": [120, 120] }, "components": [ { "type": "Image" } ] },
                          { "name": "Gray", "id": "slotGray", "active": false, "rect": { "size": [138, 138] }, "components": [ { "type": "Image" } ] } ] } ] } ] },
    { "name": "DetailCanvas", "rect": {}, "components": [ { "type": "Canvas", "sortOrder": 5 } ], "children": [
      { "name": "Detail", "id": "detail", "tag": "ItemDetailImage", "rect": { "anchors": [0, 0, 1, 1], "size": [0, 0] },
        "components": [ { "type": "ItemDetailImage", "_renderer": "#backdrop", "_button": "#backdrop", "_iconKeyController": "#picture" } ],
        "children": [
          { "name": "Backdrop", "id": "backdrop", "active": false, "rect": {}, "components": [ { "type": "Image" }, { "type": "Button" } ] },
          { "name": "Picture", "id": "picture", "active": false, "rect": { "size": [700, 700] },
            "components": [ { "type": "Image" }, { "type": "Button" }, { "type": "IconKeyController" } ] } ] } ] },
    { "name": "Canvas", "rect": {}, "components": [ { "type": "Canvas" } ], "children": [)";
  for (int w = 0; w < 4; ++w) {
    const std::string wn = std::to_string(w);
    s += std::string(w ? "," : "") + R"(
      { "name": "Wall)" + wn + R"(", "rect": { "position": [)" + std::to_string(w * 1080) + R"(, 0], "size": [1080, 1920] },
        "components": [ { "type": "Image", "sprite": "a.svg" } ], "children": [)";
    for (int p = 0; p < WALL_PICTURES; ++p)
      s += std::string(p ? "," : "") + R"({ "name": "Deco)" + std::to_string(p) + R"(", "rect": { "position": [)" +
           std::to_string(p % 10 * 100 - 450) + ", " + std::to_string(p / 10 * 100) +
           R"(], "size": [80, 80] }, "components": [ { "type": "Image", "sprite": "a.svg" } ] })";
    for (int i = w; i < ITEMS; i += 4) {
      const std::string n = std::to_string(i);
      s += R"(,
        { "name": "Item)" + n + R"(", "rect": { "position": [)" + std::to_string(i * 20 - 400) + R"(, -600], "size": [80, 80] },
          "components": [ { "type": "Image", "sprite": "a.svg" }, { "type": "UniqueId", "uniqueId": "item)" + n + R"(" },
                          { "type": "ItemController", "_targetObjectId": "door)" + n + R"(", "_inventoryItemImage": "a.svg",
                            "_detailImages": ["a.svg"] } ] })";
    }
    s += "] }";
  }
  return s + "] } ] }";
}

std::string AllHeld() {
  std::string s;
  for (int i = 0; i < ITEMS; ++i) s += (i ? "\t" : "") + std::string("item") + std::to_string(i) + ":Open";
  return s;
}

void BM_HeldItemsRestoreVsEmptyBar(benchmark::State& state) {
  zr::RegisterAllTypes();
  BenchDir dir;
  if (!dir.Ok()) {
    state.SkipWithError("no temporary folder");
    return;
  }
  std::ofstream(dir.Root() + "/level.json") << LevelScene();
  std::ofstream(dir.Root() + "/a.svg")
      << R"(<svg xmlns="http://www.w3.org/2000/svg" width="64" height="64"><rect width="64" height="64" fill="#d9b24c"/></svg>)";
  zr::AssetStore assets(dir.Root());
  zr::MemoryPreferenceStore saved, empty;
  saved.SetString("0", AllHeld());
  zr::SaveDataInLevel::DeleteCachedSaveData();
  zr::EventAction::ClearAll();

  using Clock = std::chrono::steady_clock;
  Clock::duration restoreTime{}, emptyTime{};
  size_t held = 0, heldWithoutSave = 0;
  {
    zr::Engine engine;
    engine.Service<zr::ScreenInfo>() = zr::ScreenInfo{1080, 1920, 326};
    engine.Scenes().SetBuildList({{"Title", ""}, {"Level", "level.json"}});
    engine.Scenes().SetSceneFactory([&assets](const zr::SceneManager::BuildEntry& e, int index) {
      return zr::LoadSceneFile(assets, e.path, e.name, index);
    });
    auto heldNow = [&] {
      auto* bar = engine.FindFirstLive<zr::InventoryController>();
      return bar ? bar->HeldItemIds().size() : 0;
    };
    auto start = [&](zr::MemoryPreferenceStore& prefs) {
      engine.Scenes().UnloadAll();
      zr::InventoryController::SaveItems().clear();
      engine.SetPrefs(&prefs);
      const auto t0 = Clock::now();
      zr::SaveDataInLevel::DeleteCachedSaveData();
      auto r = engine.Scenes().LoadSceneNow("Level");
      engine.Step(1.0 / 60);
      const auto t1 = Clock::now();
      if (!r) state.SkipWithError(r.ErrorMessage().c_str());
      return t1 - t0;
    };
    for (auto _ : state) {
      restoreTime += start(saved);
      held = heldNow();
      emptyTime += start(empty);
      heldWithoutSave = heldNow();
    }
    engine.Scenes().UnloadAll();
  }
  zr::SaveDataInLevel::DeleteCachedSaveData();
  zr::EventAction::ClearAll();
  zr::ItemController::AddItemToInventory.Clear();
  zr::CombineInventoryAction::AddItemToInventory.Clear();
  zr::InventoryController::SaveItems().clear();
  if (held != ITEMS || heldWithoutSave != 0) {
    state.SkipWithError("the held items were not all restored into the bar, or the empty start held some");
    return;
  }
  const double n = static_cast<double>(state.iterations());
  const double restoreUs = std::chrono::duration<double, std::micro>(restoreTime).count() / n;
  const double emptyUs = std::chrono::duration<double, std::micro>(emptyTime).count() / n;
  const double ratio = emptyUs > 0 ? restoreUs / emptyUs : 0;
  state.counters["restore_us"] = restoreUs;
  state.counters["empty_us"] = emptyUs;
  state.counters["ratio"] = ratio;
  std::printf("level start with %d held items put back into the bar %.0f us, with an empty bar %.0f us, ratio %.2f "
              "(target at most 1.3) over %lld iterations\n",
              ITEMS, restoreUs, emptyUs, ratio, static_cast<long long>(state.iterations()));
}
BENCHMARK(BM_HeldItemsRestoreVsEmptyBar)->MinTime(2.0)->Unit(benchmark::kMillisecond);

}  // namespace
