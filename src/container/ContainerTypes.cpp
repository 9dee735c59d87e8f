/*
 * Fills the type registry with the container application's records and components, each under a
 * string name, and then connects the container's seams. The types added with Record are data that
 * derive from RecordBase, such as a catalogue entry. The types added with Component are behaviour
 * attached to scene objects.
 */
#include "container/ContainerTypes.h"

#include "container/AssetHandleReleaser.h"
#include "container/ContainerAppManager.h"
#include "container/DataStore.h"
#include "container/EpisodeLevelLoader.h"
#include "container/Lobby.h"
#include "platform/scene/Registry.h"

namespace zr {

void RegisterContainerTypes() {
  auto& registry = TypeRegistry::Instance();
  // The name is a literal of its own, so renaming a class leaves its registered name unchanged.
  registry.Component<AssetHandleReleaser>("AssetHandleReleaser");
  registry.Component<EpisodeLevelLoader>("EpisodeLevelLoader");
  // The DataStore namespace is left out of the registered names, so these have to be unique across
  // namespaces.
  registry.Record<DataStore::ContainerData>("ContainerData");
  registry.Record<DataStore::AdData>("AdData");
  registry.Record<DataStore::AdDataBase>("AdDataBase");
  registry.Record<DataStore::BuildSettingData>("BuildSettingData");
  registry.Component<DataStore::AdDataStore>("AdDataStore");
  registry.Component<ContainerAppManager>("ContainerAppManager");
  registry.Component<ExistsIfContainerApp>("ExistsIfContainerApp");
  registry.Component<EpContainer>("EpContainer");
  registry.Component<InitializePersistentObjects>("InitializePersistentObjects");
  registry.Component<LoadingPanel>("LoadingPanel");
  registry.Component<EpButton>("EpButton");
  registry.Component<EpButtonGenerator>("EpButtonGenerator");
  registry.Component<EpCheckStartPanel>("EpCheckStartPanel");
  registry.Component<EpDownloadPanel>("EpDownloadPanel");
  registry.Component<RetryAppPanel>("RetryAppPanel");
  registry.Component<CommaTextAnimation>("CommaTextAnimation");
  registry.Component<LobbyLayoutAdjuster>("LobbyLayoutAdjuster");
  registry.Component<EscapeGamePlayBackground>("EscapeGamePlayBackground");
  registry.Component<EscapeGamePlayLoading>("EscapeGamePlayLoading");
  registry.Component<ReturnLobbyButton>("ReturnLobbyButton");
  registry.Component<ClearCacheAllButton>("ClearCacheAllButton");
  // Runs after all the registrations above.
  ConnectContainerSeams();
}

}  // namespace zr
