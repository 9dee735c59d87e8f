// Restoring a room of 300 doors with modules from saved data, against loading the same room with nothing saved.
//
// The room is a scene file of 300 doors, each with its own target object and four modules: a show module with a
// priority (restored through the target's ordered activation), an image flash, a sound and a delayed hide of a
// second target (all live-only or re-applied without effects). One measurement is what a level start does: the
// cached level store is dropped, the scene file is loaded and made active (every door reads its saved state:
// Open for all 300, so each one runs its modules from saved data and is posed open) and the first frame runs.
// The floor is the same with an empty preference store: the doors find nothing and stay closed. The two are
// interleaved in each iteration so machine noise hits both alike; the target is a ratio of at most 1.5.
//
// A second figure isolates what restoring itself costs: the time it adds to a load (restore minus the load with
// nothing saved), against setting the same 300 doors' states and open poses, and switching the objects their
// show/hide modules restore, directly in code on a freshly loaded room (target: at most 2x). The switches are the
// two a restored door leaves behind: its shelf shown, and its poster hidden (the delayed module's `_isActive` is
// false, so from saved data it hides its target at once, through the ordering with priority 0).
#include "BenchSupport.h"
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "game_registry.h"
#include "game_state/EventAction.h"
#include "game_state/SaveDataInLevel.h"
#include "gimmicks/DoorController.h"
#include "platform/prefs/MemoryPreferenceStore.h"
#include "platform/runtime/Engine.h"
#include "platform/scene/Registry.h"
#include "platform/scene/SceneFile.h"

namespace {

constexpr int DOORS = 300;

using zr::bench::BenchDir;

std::string RoomScene() {
  std::string s = R"({ "objects": [ { "name": "Canvas", "rect": {}, "components": [ { "type": "Canvas" } ], "children": [)";
  for (int i = 0; i < DOORS; ++i) {
    const std::string n = std::to_string(i);
    if (i) s += ",";
    s += R"(
      { "name": "Shelf)" + n + R"(", "id": "shelf)" + n + R"(", "active": false, "rect": { "size": [40, 40] },
        "components": [ { "type": "Image" } ] },
      { "name": "Poster)" + n + R"(", "id": "poster)" + n + R"(", "rect": { "size": [40, 40] },
        "components": [ { "type": "Image" } ] },
      { "name": "Flash)" + n + R"(", "id": "flash)" + n + R"(", "active": false, "rect": { "size": [40, 40] },
        "components": [ { "type": "Image" } ] },
      { "name": "Door)" + n + R"(", "id": "door)" + n + R"(", "rect": { "position": [)" + std::to_string(i % 20 * 50) +
         ", " + std::to_string(i / 20 * 50) + R"(], "size": [40, 40] },
        "components": [
          { "type": "Image" }, { "type": "Button" },
          { "type": "DoorController", "Id": "door)" + n + R"(", "Mode": "Rotate", "Offset": [0, 0, 90], "Time": 0.5 },
          { "type": "AudioSource" },
          { "type": "DoorController_ActiveObject", "_target": "#shelf)" + n + R"(", "_isActive": true, "_priority": )" +
         std::to_string(i % 3) + R"( },
          { "type": "DoorController_DelayedActiveObject", "_target": "#poster)" + n + R"(", "_waitStart": 0.5 },
          { "type": "DoorController_FadeImage", "_fadeTarget": "#flash)" + n + R"(" },
          { "type": "DoorController_PlaySound", "_audioSource": "#door)" + n + R"(" } ] })";
  }
  return s + "] } ] }";
}

std::string AllOpen() {
  std::string s;
  for (int i = 0; i < DOORS; ++i) s += (i ? "\t" : "") + std::string("door") + std::to_string(i) + ":Open";
  return s;
}

// The room written to a temporary folder and an engine that loads it; Load() is what a level start does (the
// cached level store dropped, the room loaded and made active, its first frame run) and returns its time.
struct DoorRoom {
  using Clock = std::chrono::steady_clock;
  BenchDir dir;
  std::unique_ptr<zr::AssetStore> assets;
  zr::MemoryPreferenceStore saved, empty;
  std::unique_ptr<zr::Engine> engine;

  // False (with the benchmark skipped) when the folder cannot be made.
  bool Open(benchmark::State& state) {
    zr::RegisterAllTypes();
    if (!dir.Ok()) {
      state.SkipWithError("no temporary folder");
      return false;
    }
    std::ofstream(dir.Root() + "/room.json") << RoomScene();
    assets = std::make_unique<zr::AssetStore>(dir.Root());
    saved.SetString("0", AllOpen());
    zr::SaveDataInLevel::DeleteCachedSaveData();
    zr::EventAction::ClearAll();
    engine = std::make_unique<zr::Engine>();
    engine->Scenes().SetBuildList({{"Title", ""}, {"Room", "room.json"}});
    engine->Scenes().SetSceneFactory([this](const zr::SceneManager::BuildEntry& e, int index) {
      return zr::LoadSceneFile(*assets, e.path, e.name, index);
    });
    return true;
  }
  Clock::duration Load(benchmark::State& state, zr::MemoryPreferenceStore& prefs) {
    engine->Scenes().UnloadAll();
    engine->SetPrefs(&prefs);
    const auto t0 = Clock::now();
    zr::SaveDataInLevel::DeleteCachedSaveData();
    auto r = engine->Scenes().LoadSceneNow("Room");
    engine->Step(1.0 / 60);
    const auto t1 = Clock::now();
    if (!r) state.SkipWithError(r.ErrorMessage().c_str());
    return t1 - t0;
  }
  ~DoorRoom() {
    if (engine) engine->Scenes().UnloadAll();
    engine.reset();
    zr::SaveDataInLevel::DeleteCachedSaveData();
    zr::EventAction::ClearAll();
    zr::DoorController::OpenSeconDoor.Clear();
    zr::DoorController::UnlockSeconDoor.Clear();
  }
};

void BM_DoorRestoreVsFreshLoad(benchmark::State& state) {
  DoorRoom room;
  if (!room.Open(state)) return;
  using Clock = DoorRoom::Clock;
  Clock::duration restoreTime{}, freshTime{};
  int openDoors = 0, closedDoors = 0;
  auto countOpen = [&] {
    int n = 0;
    for (auto* d : room.engine->FindAllLive<zr::DoorController>())
      n += d->DoorState() == zr::StateEnum::Open && d->IsOpened() ? 1 : 0;
    return n;
  };
  for (auto _ : state) {
    restoreTime += room.Load(state, room.saved);
    openDoors = countOpen();
    freshTime += room.Load(state, room.empty);
    closedDoors = DOORS - countOpen();
  }
  if (openDoors != DOORS || closedDoors != DOORS) {
    state.SkipWithError("the doors were not restored open, or not left closed without saved data");
    return;
  }
  const double n = static_cast<double>(state.iterations());
  const double restoreUs = std::chrono::duration<double, std::micro>(restoreTime).count() / n;
  const double freshUs = std::chrono::duration<double, std::micro>(freshTime).count() / n;
  const double ratio = freshUs > 0 ? restoreUs / freshUs : 0;
  state.counters["restore_us"] = restoreUs;
  state.counters["fresh_us"] = freshUs;
  state.counters["ratio"] = ratio;
  std::printf("room of %d doors with 4 modules each, scene load to first frame: restored from saved data %.0f us, "
              "nothing saved %.0f us, ratio %.2f (target at most 1.5) over %lld iterations\n",
              DOORS, restoreUs, freshUs, ratio, static_cast<long long>(state.iterations()));
}
BENCHMARK(BM_DoorRestoreVsFreshLoad)->MinTime(2.0)->Unit(benchmark::kMillisecond);

void BM_DoorRestoreAddedTimeVsDirectSetting(benchmark::State& state) {
  DoorRoom room;
  if (!room.Open(state)) return;
  const zr::TypeInfo* doorType = zr::TypeRegistry::Instance().Find("DoorController");
  const zr::FieldInfo* stateField = doorType ? doorType->FindField("_doorState") : nullptr;
  if (!stateField) {
    state.SkipWithError("DoorController._doorState is not registered");
    return;
  }
  const zr::Json openState = "Open";
  using Clock = DoorRoom::Clock;
  Clock::duration restoreTime{}, freshTime{}, directTime{};
  int directOpen = 0;
  struct Door {
    zr::DoorController* door;
    zr::Transform* pose;
    zr::SceneObject* shelf;
    zr::SceneObject* poster;
  };
  std::vector<Door> doors;
  int restoredSwitches = -1;  // doors whose shelf the restore showed and whose poster it hid (first iteration)
  for (auto _ : state) {
    restoreTime += room.Load(state, room.saved);
    if (restoredSwitches < 0) {
      zr::Scene* scene = room.engine->ActiveScene();
      restoredSwitches = 0;
      for (int i = 0; i < DOORS; ++i) {
        const std::string n = std::to_string(i);
        restoredSwitches += scene->FindByStableId("shelf" + n)->ActiveSelf() && !scene->FindByStableId("poster" + n)->ActiveSelf();
      }
    }
    freshTime += room.Load(state, room.empty);
    room.Load(state, room.empty);
    zr::Scene* scene = room.engine->ActiveScene();
    doors.clear();
    for (int i = 0; i < DOORS; ++i) {
      const std::string n = std::to_string(i);
      zr::SceneObject* o = scene->FindByStableId("door" + n);
      doors.push_back({o->GetComponent<zr::DoorController>(), &o->GetTransform(), scene->FindByStableId("shelf" + n),
                       scene->FindByStableId("poster" + n)});
    }
    const auto t0 = Clock::now();
    zr::LoadContext ctx;
    for (const Door& d : doors) {
      stateField->read(doorType->fromComponent(d.door), openState, ctx);
      d.pose->SetLocalEulerAngles(d.pose->LocalEulerAngles() + zr::Vec3{0, 0, 90});
      d.shelf->SetActive(true);
      d.poster->SetActive(false);
    }
    directTime += Clock::now() - t0;
    directOpen = 0;
    for (const Door& d : doors)
      directOpen += d.door->DoorState() == zr::StateEnum::Open && d.shelf->ActiveSelf() && !d.poster->ActiveSelf();
  }
  if (directOpen != DOORS || restoredSwitches != DOORS) {
    state.SkipWithError("restoring or setting the doors directly did not switch every shelf and poster");
    return;
  }
  const double n = static_cast<double>(state.iterations());
  const double addedUs = std::chrono::duration<double, std::micro>(restoreTime - freshTime).count() / n;
  const double directUs = std::chrono::duration<double, std::micro>(directTime).count() / n;
  const double ratio = directUs > 0 ? addedUs / directUs : 0;
  state.counters["added_us"] = addedUs;
  state.counters["direct_us"] = directUs;
  state.counters["ratio"] = ratio;
  std::printf("room of %d doors: restoring adds %.0f us to a load; setting the same states, poses and switched objects "
              "directly takes %.0f us; ratio %.2f (target at most 2) over %lld iterations\n",
              DOORS, addedUs, directUs, ratio, static_cast<long long>(state.iterations()));
}
BENCHMARK(BM_DoorRestoreAddedTimeVsDirectSetting)->MinTime(2.0)->Unit(benchmark::kMillisecond);

}  // namespace
