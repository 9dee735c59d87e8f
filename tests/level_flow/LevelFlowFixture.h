#pragma once
// Shared pieces of the level-flow tests: a preference store that writes every access into the journal, an
// engine that can be replaced by a fresh one on the same store (a restart of the program), scenes built in code
// and activated as a load would, and the process-wide state of the game reset around each test.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "game_registry.h"
#include "game_state/Data.h"
#include "game_state/EventAction.h"
#include "game_state/PendingErase.h"
#include "game_state/SaveDataInLevel.h"
#include "game_state/Seams.h"
#include "level_flow/LevelFlowSeams.h"
#include "level_flow/LevelsController.h"
#include "level_flow/LoadSceneManager.h"
#include "level_flow/MenuManager.h"
#include "platform/core/Log.h"
#include "platform/prefs/MemoryPreferenceStore.h"
#include "platform/runtime/Engine.h"
#include "platform/ui/PointerDispatcher.h"
#include "support/TestWorld.h"

namespace zr::test {

// Writes "prefs: has KEY", "prefs: get KEY", "prefs: set KEY=VALUE" into the journal while `record` is on.
class JournalingPrefs : public MemoryPreferenceStore {
 public:
  bool record = false;

  bool HasKey(const std::string& key) const override {
    Note("has " + key);
    return MemoryPreferenceStore::HasKey(key);
  }
  std::string GetString(const std::string& key, const std::string& def = "") const override {
    Note("get " + key);
    return MemoryPreferenceStore::GetString(key, def);
  }
  void SetInt(const std::string& key, int value) override {
    Note("set " + key + "=" + std::to_string(value));
    MemoryPreferenceStore::SetInt(key, value);
  }
  void SetString(const std::string& key, const std::string& value) override {
    Note("set " + key + "=" + value);
    MemoryPreferenceStore::SetString(key, value);
  }

 private:
  void Note(const std::string& what) const {
    if (record) Journal::Get().Add("prefs: " + what);
  }
};

inline void ResetLevelFlowState() {
  SaveDataInLevel::DeleteCachedSaveData();
  EventAction::ClearAll();
  Data::ResetToStartValues();
  GameStateSeams() = GameStateHooks{};
  LevelFlowSeams() = LevelFlowHooks{};
  SceneProperty::AddSceneInfo.Clear();
  SceneProperty::GetLastSceneId.Clear();
  PendingErase::Release();
  LoadSceneManager::NextSceneName.clear();
  MenuManager::OnMenuOpenEvent().Clear();
  MenuManager::OnRestartEvent().Clear();
}

// Builds objects as a loader does (not live until their scene is activated).
struct SceneBuilder {
  Scene& scene;

  SceneObject* Root(const std::string& name, bool active = true, bool rect = false) {
    auto o = std::make_shared<SceneObject>(name);
    o->SetActiveSelfNoNotify(active);
    o->GetTransform().SetRect(rect);
    return scene.AdoptRoot(o);
  }
  static SceneObject* Child(SceneObject* parent, const std::string& name, bool active = true) {
    auto o = std::make_shared<SceneObject>(name);
    o->SetActiveSelfNoNotify(active);
    o->GetTransform().SetRect(parent->GetTransform().IsRect());
    SceneObject* raw = o.get();
    parent->AdoptChild(o);
    return raw;
  }
  template <class T>
  static T* Add(SceneObject* object) {
    auto c = std::make_shared<T>();
    T* raw = c.get();
    object->AddComponentUnattached(c);
    return raw;
  }
  static Probe* AddProbe(SceneObject* object, const std::string& label) {
    Probe* p = Add<Probe>(object);
    p->label = label;
    return p;
  }
};

class LevelFlowTest : public ::testing::Test {
 protected:
  static constexpr double FRAME = 1.0 / 60.0;

  JournalingPrefs prefs;
  ScopedLogCapture log;
  std::unique_ptr<Engine> engine;
  Journal& journal = Journal::Get();

  void SetUp() override {
    RegisterAllTypes();
    RegisterTestTypes();
    ResetLevelFlowState();
    journal.Clear();
    NewEngine();
  }
  void TearDown() override {
    engine.reset();
    ResetLevelFlowState();
  }

  // A fresh program on the same preference store: the old engine is torn down, the process-wide state of the
  // game starts over as it does in a new process.
  void NewEngine() {
    engine.reset();
    SaveDataInLevel::DeleteCachedSaveData();
    Data::ResetToStartValues();
    engine = std::make_unique<Engine>();
    engine->SetPrefs(&prefs);
    PointerDispatcher::Install(*engine);
  }

  // Makes a code-built scene active now (create and enable run inside, as for a load).
  Scene* Activate(const std::string& name, const std::function<void(SceneBuilder&)>& build, int buildIndex = 1) {
    auto s = std::make_unique<Scene>(name, buildIndex);
    SceneBuilder b{*s};
    build(b);
    return engine->Scenes().ActivateSceneNow(std::move(s));
  }

  void Step(int frames = 1) {
    for (int i = 0; i < frames; ++i) engine->Step(FRAME);
  }

  std::vector<std::string> Errors() { return log->Texts(LogLevel::Error); }
};

}  // namespace zr::test
