#pragma once
// The container application's hub, kept across scene loads: the selected episode's catalogue record, the level
// to show next, the level's container object instantiated whenever the play scene loads, every asset-delivery
// handle released on the way out of the play scene or the lobby, and sprite atlases served on demand.
//
// A level that cannot be instantiated (missing from the content, a broken prefab) is logged with its key and the
// player is taken back to the lobby, never left on the play scene's plain background.
#include <memory>
#include <string>
#include <vector>

#include "container/DataStore.h"
#include "platform/scene/SceneEvent.h"
#include "platform/scene/SpriteAtlas.h"
#include "platform/services/AssetDelivery.h"
#include "utility/PersistentSingleton.h"

namespace zr {

class Scene;
template <class T>
class TypeBuilder;

class ContainerAppManager : public PersistentSingleton<ContainerAppManager> {
 public:
  static constexpr const char* LOBBY_SCENE_NAME = "LobbyScene";
  static constexpr const char* ESCAPEGAME_PLAY_SCENE_NAME = "EscapeGame_Play";

  // The house-ad list that ships with the application.
  Asset<DataStore::AdDataBase> _localAdDataBase;
  // Raised with the new count whenever AtlasRequestingCount changes.
  SceneEvent<int> _onAtlasRequestingCountChanged;

  static std::shared_ptr<DataStore::AdDataBase> LocalAdDataBase;
  static std::shared_ptr<DataStore::ContainerData> SelectedContainerData;
  static std::string NextEscapePlaySceneName;

  static bool IsLaunchContainerApp() { return SelectedContainerData != nullptr; }
  // Selects an episode (its first level becomes the next one) or, with null, clears the selection.
  static void SetContainerData(std::shared_ptr<DataStore::ContainerData> data);
  // "<episode id>/<next level>.prefab" ("" when no episode is selected).
  static std::string CurrentContainerName();
  static bool IsLobbyScene(const std::string& sceneName) { return sceneName == LOBBY_SCENE_NAME; }

  int AtlasRequestingCount() const { return _atlasRequestingCount; }
  // Never below 0; raises _onAtlasRequestingCountChanged when the value changes.
  void SetAtlasRequestingCount(int count);
  void AtlasRequestCompleted();
  bool IsAtlasRequesting() const { return _isAtlasRequesting; }

  void EnableBackgroundPanel(bool enable);
  void EnableLoadingPanel(bool enable);

  void InstantiateContainer(const std::string& sceneName);
  void ReleaseHandles(const std::string& sceneName);
  // The engine's atlas request: loads the asset named like the atlas, one request at a time, and hands the
  // atlas to callback (never in the lobby, never for an atlas already loaded, never after a failed load).
  void LoadSpriteAtlas(const std::string& requestedAtlasName, SpriteAtlasRequests::Callback callback);
  void OnSceneLoaded(Scene* scene);
  void OnSceneUnloaded(const std::string& sceneName);

  void OnStart() override;
  void OnDestroy() override;
  bool WantsUpdate() const override { return false; }
  bool WantsPostUpdate() const override { return false; }

  static void Describe(TypeBuilder<ContainerAppManager>& t);

 private:
  bool _isAtlasRequesting = false;
  int _atlasRequestingCount = 0;
  int _atlasHook = 0;
  bool _subscribed = false;
  // The atlas loads made here (the same operations the registry's atlas list holds).
  std::vector<DeliveryOperation<std::shared_ptr<SpriteAtlas>>> _atlasLoads;

  static Routine AtlasRoutine(ContainerAppManager* self, std::string name, SpriteAtlasRequests::Callback callback);
  bool HasLoadedAtlas(const std::string& name);
};

// Destroys its own scene object at creation unless an episode is selected: content that exists only inside the
// container application carries it.
class ExistsIfContainerApp : public Component {
 public:
  void OnCreate() override;
  bool WantsUpdate() const override { return false; }
  bool WantsPostUpdate() const override { return false; }
};

// A marker on an episode level's container object.
class EpContainer : public Component {
 public:
  bool WantsUpdate() const override { return false; }
  bool WantsPostUpdate() const override { return false; }
};

// Removes the persistent objects an episode left behind: when the scene it started in (the lobby) is unloaded
// it records the persistent scene's root objects; when that scene loads again it destroys every persistent root
// object not recorded then.
class InitializePersistentObjects : public PersistentSingleton<InitializePersistentObjects> {
 public:
  static std::string _initSceneName;
  static std::vector<Ref<SceneObject>> _initObjects;

  void OnStart() override;
  void OnDestroy() override;
  bool WantsUpdate() const override { return false; }
  bool WantsPostUpdate() const override { return false; }

 private:
  bool _subscribed = false;
  void OnSceneUnloaded(const std::string& sceneName);
  void OnSceneLoaded(Scene* scene);
};

// Connects the container to the game state's and the scene loader's hooks (the selected episode, the next level,
// the play background's colour). Done once by the type registration.
void ConnectContainerSeams();

}  // namespace zr
