// One save cycle of a level with 500 savable objects against a bare preference write of the same text.
//
// The cycle is what the game runs on pause, focus loss and quit: a level store handle is made, the bus's Save
// event reaches the 500 enabled objects, each writes its id and state into the map, and the map is serialised
// and written into a SqlitePreferenceStore in a temporary folder. The floor is one SetString of the text that
// cycle produced, into the same store under another key. One object changes its state every iteration, so
// every write really reaches the file. The two are interleaved in each iteration (disk noise hits both alike);
// the per-call times and their ratio are reported as counters; the target is a ratio of at most 3.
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
#include "platform/prefs/SqlitePreferenceStore.h"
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

void BM_SaveCycleVsBareWrite(benchmark::State& state) {
  BenchDir dir;
  auto opened = dir.Ok() ? zr::SqlitePreferenceStore::Open(dir.File("prefs.sqlite"))
                         : zr::Result<std::unique_ptr<zr::SqlitePreferenceStore>>(zr::MakeError("no folder"));
  if (!opened.Ok()) {
    state.SkipWithError(opened.ErrorMessage().c_str());
    return;
  }
  zr::SqlitePreferenceStore& prefs = *opened.Value();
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
    Clock::duration cycleTime{}, bareTime{};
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
      prefs.SetString("bare", text);
      const auto t3 = Clock::now();
      cycleTime += t1 - t0;
      bareTime += t3 - t2;
      textBytes = text.size();
    }
    if (prefs.FailedWriteCount() != 0 || zr::SaveDataInLevel::CachedEntryCount() != OBJECTS) {
      state.SkipWithError("a write failed or an object did not write its entry");
      return;
    }
    const double n = static_cast<double>(state.iterations());
    const double cycleUs = std::chrono::duration<double, std::micro>(cycleTime).count() / n;
    const double bareUs = std::chrono::duration<double, std::micro>(bareTime).count() / n;
    const double ratio = bareUs > 0 ? cycleUs / bareUs : 0;
    state.counters["cycle_us"] = cycleUs;
    state.counters["bare_us"] = bareUs;
    state.counters["ratio"] = ratio;
    state.counters["text_bytes"] = static_cast<double>(textBytes);
    std::printf("save cycle of %d objects: %.1f us, bare write of the same %zu-byte text: %.1f us, ratio %.2f "
                "(target at most 3) over %lld iterations\n",
                OBJECTS, cycleUs, textBytes, bareUs, ratio, static_cast<long long>(state.iterations()));
  }
  zr::SaveDataInLevel::DeleteCachedSaveData();
  zr::EventAction::ClearAll();
}
BENCHMARK(BM_SaveCycleVsBareWrite)->MinTime(2.0);

}  // namespace
