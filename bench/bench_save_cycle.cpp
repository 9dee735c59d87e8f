// One save cycle of a level with 500 savable objects, measured two ways:
//  - durable: into a SqlitePreferenceStore in a temporary folder, against one SetString of the text that cycle
//    produced into the same store under another key (target: at most 3x);
//  - CPU: into the memory store, against joining the same 500 entries into the same text (target: at most 2x),
//    which shows the cycle's own cost with no disk latency to hide it.
//
// The cycle is what the game runs on pause, focus loss and quit: a level store handle is made, the bus's Save
// event reaches the 500 enabled objects, each writes its id and state into the map, and the map is serialised
// and written into the store. One object changes its state every iteration, so every write really reaches the
// store. Measured work and floor are interleaved in each iteration (noise hits both alike); the per-call times
// and their ratio are reported as counters.
#include "BenchSupport.h"
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "game_state/EscapeEditorUtility.h"
#include "game_state/EventAction.h"
#include "game_state/SaveDataInLevel.h"
#include "platform/prefs/MemoryPreferenceStore.h"
#include "platform/prefs/SqlitePreferenceStore.h"
#include "game_state/StateEnum.h"
#include "platform/runtime/Engine.h"

namespace {

using zr::bench::BenchDir;

// A savable object as the gimmicks are: holds a store handle from creation and writes its entry on Save.
class BenchSavable : public zr::Component {
 public:
  std::string _id;
  zr::StateEnum _state = zr::StateEnum::Close;

  void OnCreate() override { _store = std::make_unique<zr::SaveDataInLevel>(); }
  void OnEnable() override { zr::Listen(zr::EventAction::Save, this, &BenchSavable::OnSaveData); }
  void OnDisable() override { zr::Unlisten(zr::EventAction::Save, this, &BenchSavable::OnSaveData); }
  bool WantsUpdate() const override { return false; }
  bool WantsPostUpdate() const override { return false; }
  void OnSaveData() { _store->AddData(_id, _state); }

 private:
  std::unique_ptr<zr::SaveDataInLevel> _store;
};

constexpr int OBJECTS = 500;
const zr::StateEnum STATES[] = {zr::StateEnum::Close, zr::StateEnum::Open, zr::StateEnum::Unlocked,
                                zr::StateEnum::Locked, zr::StateEnum::Change2ndId};

struct Floor {
  const char* name;  // of the floor in the printed line
  double target;
};

// Runs the cycle against a floor; `floor(text)` is timed and must do its work on the text the cycle wrote.
template <class Store, class FloorFn>
void SaveCycleAgainst(benchmark::State& state, Store& prefs, const Floor& info, FloorFn&& floor) {
  zr::SaveDataInLevel::DeleteCachedSaveData();
  zr::EventAction::ClearAll();
  std::vector<BenchSavable*> objects;
  {
    zr::Engine engine;
    engine.SetPrefs(&prefs);
    engine.Scenes().SetBuildList({{"Title", ""}, {"1", ""}});
    engine.Scenes().CreateEmptySceneNow("1");
    for (int i = 0; i < OBJECTS; ++i) {
      auto* obj = engine.CreateObject("Gimmick" + std::to_string(i));
      auto* savable = obj->AddComponent<BenchSavable>();
      savable->_id = zr::EscapeEditorUtility::ConnectId("gimmick_" + std::to_string(i));
      savable->_state = STATES[i % std::size(STATES)];
      objects.push_back(savable);
    }
    const std::string levelKey = zr::EscapeEditorUtility::DataKey::CurrentLevel();

    using Clock = std::chrono::steady_clock;
    Clock::duration cycleTime{}, floorTime{};
    size_t textBytes = 0;
    bool flip = false;
    for (auto _ : state) {
      flip = !flip;
      objects[0]->_state = flip ? zr::StateEnum::Open : zr::StateEnum::Close;
      const auto t0 = Clock::now();
      zr::EscapeEditorUtility::DataSave(false);
      const auto t1 = Clock::now();
      const std::string text = prefs.GetString(levelKey);
      const auto t2 = Clock::now();
      floor(text, objects);
      const auto t3 = Clock::now();
      cycleTime += t1 - t0;
      floorTime += t3 - t2;
      textBytes = text.size();
    }
    bool failedWrites = false;
    if constexpr (requires { prefs.FailedWriteCount(); }) failedWrites = prefs.FailedWriteCount() != 0;
    if (failedWrites || zr::SaveDataInLevel::CachedEntryCount() != OBJECTS) {
      state.SkipWithError("a write failed or an object did not write its entry");
      return;
    }
    const double n = static_cast<double>(state.iterations());
    const double cycleUs = std::chrono::duration<double, std::micro>(cycleTime).count() / n;
    const double floorUs = std::chrono::duration<double, std::micro>(floorTime).count() / n;
    const double ratio = floorUs > 0 ? cycleUs / floorUs : 0;
    state.counters["cycle_us"] = cycleUs;
    state.counters["floor_us"] = floorUs;
    state.counters["ratio"] = ratio;
    state.counters["text_bytes"] = static_cast<double>(textBytes);
    std::printf("save cycle of %d objects: %.1f us, %s of the same %zu-byte text: %.1f us, ratio %.2f "
                "(target at most %.0f) over %lld iterations\n",
                OBJECTS, cycleUs, info.name, textBytes, floorUs, ratio, info.target,
                static_cast<long long>(state.iterations()));
  }
  zr::SaveDataInLevel::DeleteCachedSaveData();
  zr::EventAction::ClearAll();
}

void BM_SaveCycleVsBareWrite(benchmark::State& state) {
  BenchDir dir;
  auto opened = dir.Ok() ? zr::SqlitePreferenceStore::Open(dir.File("prefs.sqlite"))
                         : zr::Result<std::unique_ptr<zr::SqlitePreferenceStore>>(zr::MakeError("no folder"));
  if (!opened.Ok()) {
    state.SkipWithError(opened.ErrorMessage().c_str());
    return;
  }
  zr::SqlitePreferenceStore& prefs = *opened.Value();
  SaveCycleAgainst(state, prefs, {"durable bare write", 3},
                   [&](const std::string& text, const std::vector<BenchSavable*>&) { prefs.SetString("bare", text); });
}
BENCHMARK(BM_SaveCycleVsBareWrite)->MinTime(2.0);

// The floor joins the objects' entries (id, state name) into the saved text's form, as one would by hand.
void BM_SaveCycleCpuVsJoiningEntries(benchmark::State& state) {
  zr::MemoryPreferenceStore prefs;
  std::string joined;
  SaveCycleAgainst(state, prefs, {"joining the entries", 2},
                   [&](const std::string& text, const std::vector<BenchSavable*>& objects) {
                     joined.clear();
                     for (BenchSavable* o : objects) {
                       if (!joined.empty()) joined += '\t';
                       joined += o->_id;
                       joined += ':';
                       joined += zr::StateEnumName(o->_state);
                     }
                     benchmark::DoNotOptimize(joined.data());
                     if (joined.size() != text.size()) state.SkipWithError("the joined text differs from the saved one");
                   });
}
BENCHMARK(BM_SaveCycleCpuVsJoiningEntries)->MinTime(2.0);

}  // namespace
