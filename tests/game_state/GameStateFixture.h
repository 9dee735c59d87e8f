#pragma once
// Shared fixture of the game-state tests: an engine with an in-memory preference store, an active level scene
// with a build index, a capturing log, and the process-wide game state reset before and after each test.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "game_state/Data.h"
#include "game_state/EscapeEditorUtility.h"
#include "game_state/EventAction.h"
#include "game_state/SaveDataInLevel.h"
#include "game_state/Seams.h"
#include "platform/core/Log.h"
#include "platform/prefs/MemoryPreferenceStore.h"
#include "platform/runtime/Engine.h"

namespace zr::test {

inline void ResetGameState() {
  SaveDataInLevel::DeleteCachedSaveData();
  EventAction::ClearAll();
  Data::ResetToStartValues();
  GameStateSeams() = GameStateHooks{};
}

// An object that writes its id and state into the level store on the bus's Save event while enabled.
class SavableProbe : public Component {
 public:
  std::string _id;
  StateEnum _state = StateEnum::Close;
  std::vector<std::string>* saveOrder = nullptr;

  void OnEnable() override { Listen(EventAction::Save, this, &SavableProbe::OnSaveData); }
  void OnDisable() override { Unlisten(EventAction::Save, this, &SavableProbe::OnSaveData); }
  void OnSaveData() {
    SaveDataInLevel().AddData(_id, _state);
    if (saveOrder) saveOrder->push_back(_id);
  }
};

class GameStateTest : public ::testing::Test {
 protected:
  MemoryPreferenceStore prefs;
  ScopedLogCapture log;
  Engine engine;
  Scene* scene = nullptr;

  void SetUp() override {
    ResetGameState();
    engine.SetPrefs(&prefs);
    engine.Scenes().SetBuildList({{"Title", ""}, {"1", ""}});
    scene = engine.Scenes().CreateEmptySceneNow("1");
  }
  void TearDown() override { ResetGameState(); }

  SavableProbe* AddProbe(const std::string& id, StateEnum state, const std::string& objectName = "Door") {
    SceneObject* obj = engine.CreateObject(objectName);
    auto* probe = obj->AddComponent<SavableProbe>();
    probe->_id = id;
    probe->_state = state;
    return probe;
  }

  void SelectEpisode(const std::string& id) {
    GameStateSeams().selectedEpisodeId = [id]() -> std::optional<std::string> { return id; };
  }

  std::vector<std::string> Errors() { return log->Texts(LogLevel::Error); }
};

}  // namespace zr::test
