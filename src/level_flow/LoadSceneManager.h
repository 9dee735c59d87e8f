#pragma once
// The one way the game changes scenes. A stand-alone game loads each level scene as a scene of its own; inside
// the container application (an episode is selected in the lobby) every level runs in the play scene
// "EscapeGame_Play", so a level load only names the container's next level and reloads the play scene.
#include <memory>
#include <string>

namespace zr {

class SceneLoadOperation;

class LoadSceneManager {
 public:
  static constexpr const char* ESCAPEGAME_PLAY_SCENE_NAME = "EscapeGame_Play";
  static constexpr const char* LOBBY_SCENE_NAME = "LobbyScene";

  // The scene most recently handed to the engine's loader ("" before the first load).
  static std::string NextSceneName;

  // Whether an episode is selected in the lobby (the game runs inside the container application).
  static bool IsLaunchedFromLobby();

  // Stand-alone: load `name`, replacing the current scene. Container: `name` becomes the next level and the
  // active scene (the play scene) is loaded again.
  static void LoadEscapeGameScene(const std::string& name);
  static std::shared_ptr<SceneLoadOperation> LoadEscapeGameSceneAsync(const std::string& name);
  // Container only (stand-alone: nothing): unload the active scene, then load `name`.
  static void LoadContainerAppScene(const std::string& name);
  static std::shared_ptr<SceneLoadOperation> LoadContainerAppSceneAsync(const std::string& name);
  static void LoadEscapeGamePlayScene();
  static std::shared_ptr<SceneLoadOperation> LoadEscapeGamePlaySceneAsync();
  // Container only: the save cycle, the level store cache dropped, then the lobby.
  static void LoadLobbyScene();
};

}  // namespace zr
