/*
 * Registers DataSaveManager with the shared type registry under the name "DataSaveManager".
 */
#include "game_state/GameStateTypes.h"

#include "game_state/DataSaveManager.h"
#include "platform/scene/Registry.h"

namespace zr {

void RegisterGameStateTypes() {
  auto& registry = TypeRegistry::Instance();
  registry.Component<DataSaveManager>("DataSaveManager");
}

}  // namespace zr
