/*
 * Runs the container application across scene changes through subscriptions made in OnStart. A
 * scene load resets the atlas request state and, for the play scene with an episode selected,
 * instantiates the selected level behind a background panel; a scene unload releases the
 * registered handles. Atlas requests from the engine pass through a coroutine that waits for its
 * turn, and the pending count drives the loading panel. The selected episode and next level are
 * static, so the lobby, the scene loader and the game state share them, partly through the hooks
 * set in ConnectContainerSeams. A second singleton clears persistent objects left over when the
 * starting scene returns.
 */
#include "container/ContainerAppManager.h"

#include <algorithm>

#include "container/AssetDeliverySDK.h"
#include "container/AssetHandleReleaser.h"
#include "container/Lobby.h"
#include "game_state/Seams.h"
#include "level_flow/LevelFlowSeams.h"
#include "level_flow/LoadSceneManager.h"
#include "platform/core/Log.h"
#include "platform/runtime/Engine.h"
#include "platform/scene/Registry.h"
#include "platform/scene/Scene.h"
#include "services/FirebaseManager.h"
#include "sound/SoundVolumeKeeper.h"

namespace zr {

std::shared_ptr<DataStore::AdDataBase> ContainerAppManager::LocalAdDataBase;
std::shared_ptr<DataStore::ContainerData> ContainerAppManager::SelectedContainerData;
std::string ContainerAppManager::NextEscapePlaySceneName;

std::string InitializePersistentObjects::_initSceneName;
std::vector<Ref<SceneObject>> InitializePersistentObjects::_initObjects;

namespace {

std::string ActiveSceneName() {
  Engine* engine = Engine::Current();
  Scene* active = engine ? engine->ActiveScene() : nullptr;
  // With no engine or active scene the name is empty, which equals neither the lobby's nor the
  // play scene's name.
  return active ? active->Name() : std::string();
}

}  // namespace

void ContainerAppManager::SetContainerData(std::shared_ptr<DataStore::ContainerData> data) {
  SelectedContainerData = std::move(data);
  // A record listing levels "A" and "B" makes "A" the next level; a null record or an empty list
  // leaves the name empty, and InstantiateContainer then does nothing.
  NextEscapePlaySceneName =
      SelectedContainerData && !SelectedContainerData->_containerNames.empty() ? SelectedContainerData->_containerNames[0] : "";
}

std::string ContainerAppManager::CurrentContainerName() {
  if (!SelectedContainerData) return "";
  // Id "ep1" with next level "Room2" gives "ep1/Room2.prefab", the key the level is instantiated
  // by.
  return SelectedContainerData->id + "/" + NextEscapePlaySceneName + ".prefab";
}

void ContainerAppManager::SetAtlasRequestingCount(int count) {
  // A load that finishes after OnSceneLoaded has zeroed the count would bring it to -1; clamping
  // keeps it at 0, so no change is raised.
  count = std::max(count, 0);
  if (count == _atlasRequestingCount) return;
  _atlasRequestingCount = count;
  _onAtlasRequestingCountChanged.Invoke(count);
}

// Ends one request, whether it succeeded or failed: clearing the flag lets a waiting AtlasRoutine
// go on, and the lowered count hides the loading panel once it reaches 0.
void ContainerAppManager::AtlasRequestCompleted() {
  _isAtlasRequesting = false;
  SetAtlasRequestingCount(_atlasRequestingCount - 1);
}

void ContainerAppManager::EnableBackgroundPanel(bool enable) {
  Engine* engine = Engine::Current();
  if (!engine) return;
  if (auto* background = engine->FindFirstLive<EscapeGamePlayBackground>(true)) background->Setup(enable);
}

void ContainerAppManager::EnableLoadingPanel(bool enable) {
  Engine* engine = Engine::Current();
  if (!engine) return;
  if (auto* loading = engine->FindFirstLive<EscapeGamePlayLoading>(true)) loading->EnablePanel(enable);
}

void ContainerAppManager::InstantiateContainer(const std::string& sceneName) {
  // The selection and the next level must both be set before the play scene loads, because this
  // runs from the load event and does not retry.
  if (!IsLaunchContainerApp() || sceneName != ESCAPEGAME_PLAY_SCENE_NAME || NextEscapePlaySceneName.empty()) return;
  EnableBackgroundPanel(true);
  const std::string key = CurrentContainerName();
  // The operation may complete after this component is gone, so the success callback holds a Ref
  // and tests it instead of using a bare this.
  Ref<ContainerAppManager> self(this);
  AssetDeliveryCoreSDK::Instantiate(
      key,
      [self, key](DeliveryOperation<Ref<SceneObject>>) {
        Log::Info("ContainerAppManager: " + key + " instantiated");
        if (self) self->EnableBackgroundPanel(false);
      },
      nullptr, false, true,
      [key] {
        // The background would otherwise cover the screen with no way out: back to the lobby, whose list is
        // built afresh.
        Log::Error("ContainerAppManager: " + key + " could not be instantiated; back to the lobby");
        // The player may have left the play scene while the operation ran; the lobby is loaded
        // only if that scene is still active.
        if (ActiveSceneName() == ESCAPEGAME_PLAY_SCENE_NAME) LoadSceneManager::LoadLobbyScene();
      });
}

void ContainerAppManager::ReleaseHandles(const std::string& sceneName) {
  // When the unloaded scene is also the next one, it is being reloaded, so its handles and atlas
  // loads are kept.
  if (sceneName == LoadSceneManager::NextSceneName) return;
  AssetHandleReleaser::ReleaseAllHandles(false);
  // The sweep has just released these same operations through the registry, so the list is emptied
  // too and later requests load their atlas again.
  _atlasLoads.clear();
}

bool ContainerAppManager::HasLoadedAtlas(const std::string& name) {
  for (auto& h : _atlasLoads)
    if (h.IsValid() && h.Status() == OperationStatus::Succeeded && h.Result() && h.Result()->name == name) return true;
  return false;
}

void ContainerAppManager::LoadSpriteAtlas(const std::string& requestedAtlasName, SpriteAtlasRequests::Callback callback) {
  if (IsLobbyScene(ActiveSceneName())) return;
  if (Engine* engine = Engine::Current()) engine->StartRoutine(this, AtlasRoutine(this, requestedAtlasName, std::move(callback)));
}

// The name and callback are taken by value because the coroutine continues after its caller has
// returned.
Routine ContainerAppManager::AtlasRoutine(ContainerAppManager* self, std::string name, SpriteAtlasRequests::Callback callback) {
  if (self->HasLoadedAtlas(name)) co_return;
  // Counted before waiting, so queued requests keep the loading panel up: two requests raise the
  // count to 2, and the panel hides only after both have completed.
  self->SetAtlasRequestingCount(self->_atlasRequestingCount + 1);
  co_await WaitUntil([self] { return !self->_isAtlasRequesting; });
  // Taken before yielding for a frame, so that another routine checking its wait condition
  // meanwhile finds the turn occupied.
  self->_isAtlasRequesting = true;
  co_await NextFrame{};
  Ref<ContainerAppManager> ref(self);
  auto current = [ref] { return static_cast<bool>(ref); };
  AssetDeliveryCoreSDK::LoadAsset<SpriteAtlas>(
      name,
      [ref](DeliveryOperation<std::shared_ptr<SpriteAtlas>> h) {
        // Registered before the result is judged, so a failed load's handle is released by the
        // sweep too. The registry entry is made even if the manager has gone.
        AssetHandleReleaser::Handle::SpriteAtlasHandles.push_back(h);
        if (ref) ref->_atlasLoads.push_back(h);
      },
      [ref, current, callback](DeliveryOperation<std::shared_ptr<SpriteAtlas>> h) {
        if (!current()) return;
        // The atlas is handed over before the request is marked complete, so the next waiting
        // request starts after this one's delivery.
        if (callback) callback(h.Result());
        ref->AtlasRequestCompleted();
      },
      [ref, current, name] {
        Log::Warning("ContainerAppManager: the sprite atlas \"" + name + "\" could not be loaded");
        // A failure must also give up the turn and lower the count; otherwise waiting requests
        // would stay blocked and the loading panel would stay visible until the next scene load.
        if (current()) ref->AtlasRequestCompleted();
      });
}

void ContainerAppManager::OnSceneLoaded(Scene* scene) {
  // The count of pending requests starts again (the loading panel hides); requests the new scene's pictures made
  // while they were created go on and are delivered.
  SetAtlasRequestingCount(0);
  _isAtlasRequesting = false;
  if (scene) InstantiateContainer(scene->Name());
}

void ContainerAppManager::OnSceneUnloaded(const std::string& sceneName) { ReleaseHandles(sceneName); }

void ContainerAppManager::OnStart() {
  Engine* engine = Engine::Current();
  // The flag keeps a repeated start from subscribing twice, and tells OnDestroy whether there is
  // anything to undo.
  if (!engine || _subscribed) return;
  LocalAdDataBase = _localAdDataBase.Shared();
  FirebaseManager::Initialize();
  if (auto* keeper = engine->FindFirstLive<SoundVolumeKeeper>(true)) keeper->SetIsUseRootObjectName(true);
  engine->Scenes().SceneLoaded.Subscribe(
      MemberKey(this, &ContainerAppManager::OnSceneLoaded), [this](Scene* scene) { OnSceneLoaded(scene); },
      weak_from_this());
  engine->Scenes().SceneUnloaded.Subscribe(
      MemberKey(this, &ContainerAppManager::OnSceneUnloaded),
      [this](const std::string& name) { OnSceneUnloaded(name); }, weak_from_this());
  // This subscription is identified by the returned number, not by a member key, so it is stored
  // for OnDestroy to pass back.
  _atlasHook = engine->Service<SpriteAtlasRequests>().Subscribe(
      [ref = Ref<ContainerAppManager>(this)](const std::string& name, SpriteAtlasRequests::Callback callback) {
        if (ref) ref->LoadSpriteAtlas(name, std::move(callback));
      });
  _onAtlasRequestingCountChanged.AddListener(MemberKey(this, &ContainerAppManager::EnableLoadingPanel),
                                             [this](int count) { EnableLoadingPanel(count > 0); }, weak_from_this());
  _subscribed = true;
}

void ContainerAppManager::OnDestroy() {
  if (!_subscribed) return;
  if (Engine* engine = Engine::Current()) {
    engine->Scenes().SceneLoaded.Unsubscribe(MemberKey(this, &ContainerAppManager::OnSceneLoaded));
    engine->Scenes().SceneUnloaded.Unsubscribe(MemberKey(this, &ContainerAppManager::OnSceneUnloaded));
    engine->Service<SpriteAtlasRequests>().Unsubscribe(_atlasHook);
  }
  _subscribed = false;
}

void ContainerAppManager::Describe(TypeBuilder<ContainerAppManager>& t) {
  t.Doc("The container application's hub, kept across scene loads (put it in the lobby scene): the selected "
        "episode, the level instantiated whenever \"EscapeGame_Play\" loads, every delivery handle released on the "
        "way out of the play scene or the lobby, sprite atlases loaded on demand one at a time.");
  t.Field("_localAdDataBase", &ContainerAppManager::_localAdDataBase);
  t.Field("_onAtlasRequestingCountChanged", &ContainerAppManager::_onAtlasRequestingCountChanged);
}

void ExistsIfContainerApp::OnCreate() {
  // The selection is tested once, at creation; an episode selected later does not bring the object
  // back, and clearing the selection does not remove it.
  if (ContainerAppManager::IsLaunchContainerApp()) return;
  if (Engine* engine = Engine::Current()) engine->Destroy(Owner());
}

void InitializePersistentObjects::OnStart() {
  Engine* engine = Engine::Current();
  if (!engine || _subscribed) return;
  engine->Scenes().SceneUnloaded.Subscribe(
      MemberKey(this, &InitializePersistentObjects::OnSceneUnloaded),
      [this](const std::string& name) { OnSceneUnloaded(name); }, weak_from_this());
  engine->Scenes().SceneLoaded.Subscribe(
      MemberKey(this, &InitializePersistentObjects::OnSceneLoaded), [this](Scene* scene) { OnSceneLoaded(scene); },
      weak_from_this());
  // The scene active at this first start becomes the one whose unloading and loading trigger the
  // recording and the cleanup below.
  _initSceneName = ActiveSceneName();
  _subscribed = true;
}

void InitializePersistentObjects::OnDestroy() {
  if (!_subscribed) return;
  if (Engine* engine = Engine::Current()) {
    engine->Scenes().SceneUnloaded.Unsubscribe(MemberKey(this, &InitializePersistentObjects::OnSceneUnloaded));
    engine->Scenes().SceneLoaded.Unsubscribe(MemberKey(this, &InitializePersistentObjects::OnSceneLoaded));
  }
  _subscribed = false;
}

void InitializePersistentObjects::OnSceneUnloaded(const std::string& sceneName) {
  if (sceneName != _initSceneName) return;
  Engine* engine = Engine::Current();
  Scene* persistent = engine ? engine->Scenes().PersistentScene() : nullptr;
  // Cleared first so that each departure replaces the earlier record instead of adding to it.
  _initObjects.clear();
  if (!persistent) return;
  for (auto& root : persistent->Roots())
    if (root && !root->IsGone()) _initObjects.emplace_back(root.get());
}

void InitializePersistentObjects::OnSceneLoaded(Scene* scene) {
  if (!scene || scene->Name() != _initSceneName) return;
  Engine* engine = Engine::Current();
  Scene* persistent = engine ? engine->Scenes().PersistentScene() : nullptr;
  if (!persistent) return;
  // Strays are gathered first and destroyed after the walk, so destroying cannot alter the root
  // list while it is being iterated. If A and B were recorded and the roots are now A, B and C,
  // only C is destroyed.
  std::vector<SceneObject*> strays;
  for (auto& root : persistent->Roots()) {
    if (!root || root->IsGone()) continue;
    bool kept = std::any_of(_initObjects.begin(), _initObjects.end(),
                            [&](const Ref<SceneObject>& o) { return o.Get() == root.get(); });
    if (!kept) strays.push_back(root.get());
  }
  for (SceneObject* o : strays) engine->Destroy(o);
}

void ConnectContainerSeams() {
  GameStateSeams().selectedEpisodeId = []() -> std::optional<std::string> {
    // No selection is reported as an absent value, which callers can tell apart from an episode
    // whose id is an empty string.
    if (!ContainerAppManager::SelectedContainerData) return std::nullopt;
    return ContainerAppManager::SelectedContainerData->id;
  };
  LevelFlowSeams().setNextEscapePlaySceneName = [](const std::string& name) {
    // Replaces the first level chosen by SetContainerData, so the next play scene load
    // instantiates this level of the same episode.
    ContainerAppManager::NextEscapePlaySceneName = name;
  };
  LevelFlowSeams().setPlayBackgroundColor = [](float r, float g, float b, float a) {
    EscapeGamePlayBackground::SetColor(Color{r, g, b, a});
  };
}

}  // namespace zr
