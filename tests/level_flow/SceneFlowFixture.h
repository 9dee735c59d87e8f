#pragma once
// A game of scenes written as scene-file text: each load builds the named scene from its text, as the program
// does from its files, so references between components (a door's exit, a fade) resolve as they do in content.
// The container hooks are recorded: the next level handed to the container, the play background colour, the
// interstitial and clear-scene ad requests.
#include <map>
#include <optional>

#include "level_flow/LevelFlowFixture.h"
#include "platform/scene/Assets.h"
#include "platform/scene/SceneFile.h"

namespace zr::test {

class SceneFlowTest : public LevelFlowTest {
 protected:
  std::map<std::string, std::string> sceneTexts;
  std::vector<std::string> loaded;  // every scene made active, in order
  std::optional<std::string> nextLevel;
  std::optional<Color> background;
  int interstitialAsks = 0;
  int clearSceneAdInits = 0;

  void SetUp() override {
    LevelFlowTest::SetUp();
    loaded.clear();
    nextLevel.reset();
    background.reset();
    interstitialAsks = clearSceneAdInits = 0;
    LevelFlowSeams().setNextEscapePlaySceneName = [this](const std::string& name) { nextLevel = name; };
    LevelFlowSeams().setPlayBackgroundColor = [this](float r, float g, float b, float a) {
      background = Color{r, g, b, a};
    };
    LevelFlowSeams().showInterstitialIfCooldown = [this](Component*) { ++interstitialAsks; };
    LevelFlowSeams().initializeClearSceneAds = [this] { ++clearSceneAdInits; };
  }

  // The scenes of the game, in build order, each an object list in scene-file form.
  void Scenes(std::vector<std::pair<std::string, std::string>> scenes) {
    std::vector<SceneManager::BuildEntry> list;
    for (auto& [name, objects] : scenes) {
      list.push_back({name, ""});
      sceneTexts[name] = "{ \"objects\": [" + objects + "] }";
    }
    engine->Scenes().SetBuildList(list);
    engine->Scenes().SetSceneFactory(
        [this](const SceneManager::BuildEntry& entry, int index) -> Result<std::unique_ptr<Scene>> {
          auto json = ParseJsonText(sceneTexts.at(entry.name), entry.name + ".json");
          if (!json) return MakeError(json.ErrorMessage());
          BuiltObjects built = BuildObjects(json.Value()["objects"], entry.name + ".json", &assets);
          if (!built.errors.empty()) return MakeError(built.errors.front());
          auto s = std::make_unique<Scene>(entry.name, index);
          for (auto& r : built.roots) s->AdoptRoot(r);
          return s;
        });
    engine->Scenes().SceneLoaded.Subscribe({this, "loaded"}, [this](Scene* s) { loaded.push_back(s->Name()); });
  }

  void Start(const std::string& scene) {
    ASSERT_TRUE(engine->Scenes().LoadSceneNow(scene));
    loaded.clear();
    Step();
  }
  std::string Active() const {
    Scene* s = engine->ActiveScene();
    return s ? s->Name() : "";
  }
  // The first object of that name in the loaded scenes, active or not.
  SceneObject* Find(const std::string& name) const {
    SceneObject* found = nullptr;
    engine->VisitObjects(true, [&](SceneObject* o) {
      if (o->Name() == name) found = o;
      return found == nullptr;
    });
    return found;
  }
  template <class T>
  T* Get(const std::string& name) const {
    SceneObject* o = Find(name);
    return o ? o->GetComponent<T>() : nullptr;
  }
  void StepSeconds(double seconds) { Step(static_cast<int>(seconds / FRAME + 0.5)); }
  void SelectEpisode(const std::string& id) {
    GameStateSeams().selectedEpisodeId = [id]() -> std::optional<std::string> { return id; };
  }

 private:
  AssetStore assets;
};

}  // namespace zr::test
