/*
 * Switches scenes for buttons and remembers where the last Load() started. The remembered name is
 * static, so it outlives the scene change and any SceneLoader in the opened scene can go back with
 * it. Without an engine, Load() and Return() do nothing.
 */
#include "level_flow/SceneLoader.h"

#include "level_flow/LoadSceneManager.h"
#include "platform/core/Log.h"
#include "platform/runtime/Engine.h"
#include "platform/scene/Scene.h"

namespace zr {

namespace {

std::string ActiveSceneName(Engine& engine) {
  Scene* active = engine.ActiveScene();
  return active ? active->Name() : std::string();
}

}  // namespace

void SceneLoader::Load() {
  Engine* engine = Engine::Current();
  if (!engine) return;
  if (_sceneName.empty()) {
    Log::Error("ZuraviRozorov: SceneLoader has no scene name " + Owner()->Name());
    return;
  }
  // Recorded before the load is requested, while the scene being left is still the active one.
  ReturnSceneName = ActiveSceneName(*engine);
  // Through the game's one loader, so that inside the container the scene becomes the next one the play scene runs.
  LoadSceneManager::LoadEscapeGameScene(_sceneName);
}

std::string SceneLoader::ReturnTarget() const {
  Engine* engine = Engine::Current();
  std::string active = engine ? ActiveSceneName(*engine) : std::string();
  // Load() in "Title" remembers "Title", so Return() in the opened scene goes there. Back in
  // "Title" the remembered name equals the active one, and _sceneName is used instead.
  if (!ReturnSceneName.empty() && ReturnSceneName != active) return ReturnSceneName;
  return _sceneName;
}

void SceneLoader::Return() {
  Engine* engine = Engine::Current();
  if (!engine) return;
  std::string target = ReturnTarget();
  if (target.empty()) {
    Log::Error("ZuraviRozorov: SceneLoader has no scene to return to " + Owner()->Name());
    return;
  }
  LoadSceneManager::LoadEscapeGameScene(target);
}

void SceneLoader::Describe(TypeBuilder<SceneLoader>& t) {
  t.Doc("Loads _sceneName (Load), or goes back to the scene the last Load came from (Return; _sceneName when there "
        "is none); for buttons of the title, the level select and the settings screen.");
  t.Field("_sceneName", &SceneLoader::_sceneName);
  t.Method("Load", &SceneLoader::Load);
  t.Method("Return", &SceneLoader::Return);
}

}  // namespace zr
