/*
 * Turns requests for a scene into calls on the engine's scene manager, asking IsLaunchedFromLobby
 * each time which mode applies. The escape-game loads work in both modes, while the container and
 * lobby loads do nothing in a stand-alone game. Each path that reaches the loader sets
 * NextSceneName first.
 */
#include "level_flow/LoadSceneManager.h"

#include "game_state/EscapeEditorUtility.h"
#include "game_state/Seams.h"
#include "level_flow/LevelFlowSeams.h"
#include "platform/core/Log.h"
#include "platform/runtime/Engine.h"
#include "platform/scene/Scene.h"

namespace zr {

std::string LoadSceneManager::NextSceneName;

namespace {

SceneManager* Scenes() {
  Engine* engine = Engine::Current();
  return engine ? &engine->Scenes() : nullptr;
}

std::string ActiveSceneName() {
  Engine* engine = Engine::Current();
  Scene* active = engine ? engine->ActiveScene() : nullptr;
  return active ? active->Name() : std::string();
}

void SetNextLevel(const std::string& name) {
  if (auto& hook = LevelFlowSeams().setNextEscapePlaySceneName) hook(name);
}

}  // namespace

bool LoadSceneManager::IsLaunchedFromLobby() {
  auto& hook = GameStateSeams().selectedEpisodeId;
  // Only the presence of an id counts, not its value; an unset hook means stand-alone.
  return hook && hook().has_value();
}

void LoadSceneManager::LoadEscapeGameScene(const std::string& name) {
  SceneManager* scenes = Scenes();
  if (!scenes) return;
  std::string target = name;
  if (IsLaunchedFromLobby()) {
    // For "Level2" requested in "EscapeGame_Play", the hook receives "Level2", while the target
    // and NextSceneName become "EscapeGame_Play". The hook has to run before the load so that the
    // reloaded scene finds its level.
    SetNextLevel(name);
    target = ActiveSceneName();
  }
  NextSceneName = target;
  scenes->LoadScene(target);
}

std::shared_ptr<SceneLoadOperation> LoadSceneManager::LoadEscapeGameSceneAsync(const std::string& name) {
  SceneManager* scenes = Scenes();
  // A null result means no load was started, so callers must check it.
  if (!scenes) return nullptr;
  std::string target = name;
  if (IsLaunchedFromLobby()) {
    SetNextLevel(name);
    target = ActiveSceneName();
  }
  NextSceneName = target;
  return scenes->LoadSceneAsync(target);
}

void LoadSceneManager::LoadContainerAppScene(const std::string& name) { LoadContainerAppSceneAsync(name); }

std::shared_ptr<SceneLoadOperation> LoadSceneManager::LoadContainerAppSceneAsync(const std::string& name) {
  SceneManager* scenes = Scenes();
  if (!scenes || !IsLaunchedFromLobby()) return nullptr;
  // The unload is requested first but not waited for; the returned operation tracks the load
  // alone.
  scenes->UnloadActiveSceneAsync();
  NextSceneName = name;
  return scenes->LoadSceneAsync(name);
}

void LoadSceneManager::LoadEscapeGamePlayScene() { LoadContainerAppScene(ESCAPEGAME_PLAY_SCENE_NAME); }

std::shared_ptr<SceneLoadOperation> LoadSceneManager::LoadEscapeGamePlaySceneAsync() {
  return LoadContainerAppSceneAsync(ESCAPEGAME_PLAY_SCENE_NAME);
}

void LoadSceneManager::LoadLobbyScene() {
  if (!IsLaunchedFromLobby()) return;
  // Saving comes before the cache is dropped, so that data is written out while the cache still
  // exists.
  EscapeEditorUtility::DataSave(false);
  EscapeEditorUtility::DeleteCacheDatas(false);
  LoadContainerAppScene(LOBBY_SCENE_NAME);
}

}  // namespace zr
