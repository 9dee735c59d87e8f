#include "level_flow/LevelFlowTypes.h"

#include "level_flow/ContinuallyMainGameInitializer.h"
#include "level_flow/LevelClearMark.h"
#include "level_flow/LevelsController.h"
#include "level_flow/MainGameInitializer.h"
#include "level_flow/SceneLoader.h"
#include "platform/scene/Registry.h"

namespace zr {

void RegisterLevelFlowTypes() {
  auto& registry = TypeRegistry::Instance();
  registry.Component<MainGameInitializer>("MainGameInitializer");
  registry.Component<ContinuallyMainGameInitializer>("ContinuallyMainGameInitializer");
  registry.Component<LevelsController>("LevelsController");
  registry.Component<SceneProperty>("SceneProperty");
  registry.Component<LevelClearMark>("LevelClearMark");
  registry.Component<SceneLoader>("SceneLoader");
}

}  // namespace zr
