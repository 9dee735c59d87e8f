#pragma once
// The fixture of the gimmick tests: the engine-layer test world with every type registered, a level scene
// ("Level", build index 1) built from scene text, the game state and the gimmicks' static events reset around each
// test, a recording audio backend, a sound player reachable through the object pool, and small test components
// (a recording module, a tappable stand-in, a progress recorder).
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "game_registry.h"
#include "game_state/Data.h"
#include "game_state/EventAction.h"
#include "game_state/GameInterfaces.h"
#include "game_state/ProgressIndexManager.h"
#include "game_state/SaveDataInLevel.h"
#include "game_state/Seams.h"
#include "gimmicks/DoorController.h"
#include "gimmicks/GimmickSeams.h"
#include "gimmicks/IDoorControllerModule.h"
#include "platform/audio/AudioSystem.h"
#include "platform/scene/SceneFile.h"
#include "platform/ui/Input.h"
#include "support/TestWorld.h"
#include "utility/UtilityTypes.h"

namespace zr::test {

// Every call of a module goes into the journal as "<label>:OnUnlock(<bySaveData>)".
class RecordingModule : public Component, public IDoorControllerModule {
 public:
  std::string label;
  void OnUnlock(bool bySaveData) override {
    Journal::Get().Add(label + ":OnUnlock(" + (bySaveData ? "true" : "false") + ")");
  }
  bool WantsUpdate() const override { return false; }
  bool WantsPostUpdate() const override { return false; }
  static void Describe(TypeBuilder<RecordingModule>& t) { t.Field("label", &RecordingModule::label); }
};

// A tappable object with an id: journals "<label>:OnClick" and "<label>:UnLock"; reports states through the
// callback of ActionElement when Report is called.
class TappableProbe : public Component, public IData {
 public:
  std::string label;
  std::string id;
  StateCallback callback;
  std::string GetId() override { return id; }
  void OnClick() override { Journal::Get().Add(label + ":OnClick"); }
  void UnLock() override { Journal::Get().Add(label + ":UnLock"); }
  void ActionElement(StateCallback c) override { callback = std::move(c); }
  int GetProgress() override { return 7; }
  void Report(int state) {
    if (callback) callback(id, state);
  }
  bool WantsUpdate() const override { return false; }
  bool WantsPostUpdate() const override { return false; }
  static void Describe(TypeBuilder<TappableProbe>& t) {
    t.Field("label", &TappableProbe::label);
    t.Field("id", &TappableProbe::id);
    t.Method("OnClick", &TappableProbe::OnClick);
  }
};

// Stands in for the level's progress flags.
class ProgressRecorder : public IUnlockData {
 public:
  std::vector<int> unlocked;
  std::vector<bool> flags;
  const std::vector<bool>& GetProgressData() const override { return flags; }
  void OnUnlock(int progressId) override { unlocked.push_back(progressId); }
  void OnUnLockDirectly(int, bool) override {}
  int GetStatus() const override { return 0; }
};

inline void RegisterGimmickTestTypes() {
  RegisterAllTypes();
  RegisterUtilityTypes();
  auto& r = TypeRegistry::Instance();
  if (!r.Find("TestModule")) r.Component<RecordingModule>("TestModule");
  if (!r.Find("TestTappable")) r.Component<TappableProbe>("TestTappable");
}

inline void ResetGimmickState() {
  SaveDataInLevel::DeleteCachedSaveData();
  EventAction::ClearAll();
  DoorController::OpenSeconDoor.Clear();
  DoorController::UnlockSeconDoor.Clear();
  Data::ResetToStartValues();
  GameStateSeams() = GameStateHooks{};
  GimmickSeams() = GimmickHooks{};
}

// A scene text: { "objects": [ ... ] } around the given object texts.
inline std::string SceneOf(const std::vector<std::string>& objects) {
  std::string s = "{ \"objects\": [";
  for (size_t i = 0; i < objects.size(); ++i) s += (i ? ",\n" : "\n") + objects[i];
  return s + "\n] }";
}

// The sound player of the level, reachable through the object pool.
inline std::string SoundPlayerObjects() {
  return R"({ "name": "Pool", "components": [ { "type": "ObjectPool", "_objectPool": ["#soundCache"] } ],
              "children": [ { "name": "SoundCache", "id": "soundCache",
                              "components": [ { "type": "ObjectCache_SoundController" } ] } ] },
            { "name": "SoundPlayer", "id": "soundPlayer", "tag": "SoundController",
              "components": [ { "type": "SoundController" } ] })";
}

class GimmickTest : public ::testing::Test {
 protected:
  TestWorld world;
  Engine& engine = world.engine;
  Journal& journal = world.journal;
  AssetStore assets;

  GimmickTest() {
    RegisterGimmickTestTypes();
    ResetGimmickState();
    engine.Scenes().SetBuildList({{"Title", ""}, {"Level", ""}});
    engine.Service<ScreenInfo>() = ScreenInfo{};
    for (const char* name : {"open", "close", "locked", "unlock", "chime"}) {
      auto clip = std::make_shared<AudioClip>();
      clip->name = name;
      clip->path = std::string("sounds/") + name + ".ogg";
      clip->length = 0.5f;
      assets.Put(typeid(AudioClip), clip->path, clip);
    }
  }
  ~GimmickTest() override {
    engine.Scenes().UnloadAll();
    ResetGimmickState();
  }

  // Builds the scene text and makes it the active scene "Level" (the previous one is unloaded first).
  void Load(const std::string& sceneText) {
    auto json = ParseJsonText(sceneText, "level.json");
    ASSERT_TRUE(json) << json.ErrorMessage();
    BuiltObjects built = BuildObjects(json.Value()["objects"], "level.json", &assets);
    ASSERT_TRUE(built.errors.empty()) << built.errors.front();
    world.ActivateBuilt("Level", [&](Scene& s) {
      for (auto& r : built.roots) s.AdoptRoot(r);
    });
  }
  // The level loaded again in a new process: the cached store is dropped and read back from the preferences.
  void Restart(const std::string& sceneText) {
    engine.Scenes().UnloadAll();
    SaveDataInLevel::DeleteCachedSaveData();
    EventAction::ClearAll();
    Load(sceneText);
  }
  // Load errors of a scene text (empty when clean).
  std::vector<std::string> LoadErrors(const std::string& sceneText) {
    auto json = ParseJsonText(sceneText, "level.json");
    if (!json) return {json.ErrorMessage()};
    return BuildObjects(json.Value()["objects"], "level.json", &assets).errors;
  }

  SceneObject* Obj(const std::string& id) const {
    SceneObject* o = world.scene ? world.scene->FindByStableId(id) : nullptr;
    // Objects kept across scene loads (the inventory's canvas, singletons) are looked up there too.
    if (Scene* kept = engine.Scenes().PersistentScene(); !o && kept) o = kept->FindByStableId(id);
    EXPECT_NE(o, nullptr) << "no object #" << id;
    return o;
  }
  template <class T>
  T* Get(const std::string& id) const {
    SceneObject* o = Obj(id);
    T* t = o ? o->GetComponent<T>() : nullptr;
    EXPECT_NE(t, nullptr) << "#" << id << " has no such component";
    return t;
  }
  DoorController* Door(const std::string& id) const { return Get<DoorController>(id); }

  void Step(int frames = 1) { world.Step(frames); }
  static int Frames(double seconds) { return static_cast<int>(seconds * 60.0 + 0.5); }
  void StepSeconds(double seconds) { Step(Frames(seconds)); }

  // The level store as written to the preferences ("<absent>" when never saved).
  std::string SavedText() { return world.prefs.GetString("0", "<absent>"); }
  std::optional<std::string> Stored(const std::string& id) { return SaveDataInLevel().GetState(id); }

  RecordingAudioBackend& Sounds() { return *AudioSystem::For(engine).Recording(); }
  size_t Played(const std::string& clip) { return Sounds().Count(RecordingAudioBackend::EventKind::Play, clip); }

  std::vector<std::string> Calls(const std::string& prefix) const { return journal.With(prefix); }

  ProgressRecorder* InstallProgress() {
    auto recorder = std::make_shared<ProgressRecorder>();
    GimmickSeams().progress = [recorder]() -> IUnlockData* { return recorder.get(); };
    return recorder.get();
  }

  static float Y(SceneObject* o) { return o->GetTransform().LocalEulerAngles().y; }
  static float X(SceneObject* o) { return o->GetTransform().LocalPosition().x; }
};

// Object texts used by many tests.
inline std::string DoorObject(const std::string& objectId, const std::string& doorFields,
                              const std::string& extraComponents = "") {
  return R"({ "name": ")" + objectId + R"(", "id": ")" + objectId + R"(", "components": [ { "type": "DoorController", )" +
         doorFields + " }" + (extraComponents.empty() ? "" : ", " + extraComponents) + " ] }";
}

}  // namespace zr::test
