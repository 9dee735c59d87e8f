/*
 * Enters the level-flow component classes in the shared TypeRegistry, each under a string equal to
 * its class name. Scene files refer to components by these strings, so a string has to stay as it
 * is even when its class is renamed, and a new component of this group needs its own line here.
 */
#include "level_flow/LevelFlowTypes.h"

#include "level_flow/ClearSceneManager.h"
#include "level_flow/ContinuallyMainGameInitializer.h"
#include "level_flow/ExitFromScene.h"
#include "level_flow/LevelClearMark.h"
#include "level_flow/LevelsController.h"
#include "level_flow/MainGameInitializer.h"
#include "level_flow/MenuManager.h"
#include "level_flow/SceneLoader.h"
#include "level_flow/SceneTransition.h"
#include "platform/scene/Registry.h"

namespace zr {

void RegisterLevelFlowTypes() {
  auto& registry = TypeRegistry::Instance();
  registry.Component<MainGameInitializer>("MainGameInitializer");
  registry.Component<ContinuallyMainGameInitializer>("ContinuallyMainGameInitializer");
  registry.Component<LevelsController>("LevelsController");
  registry.Component<SceneProperty>("SceneProperty");
  registry.Component<BaseSceneTransition>("BaseSceneTransition");
  registry.Component<SceneTransition>("SceneTransition");
  registry.Component<SceneTransition_EscapeGameLevel>("SceneTransition_EscapeGameLevel");
  registry.Component<ExitFromScene>("ExitFromScene");
  registry.Component<ClearSceneManager>("ClearSceneManager");
  registry.Component<LINEWindow>("LINEWindow");
  registry.Component<ClearCountText>("ClearCountText");
  registry.Component<MenuManager>("MenuManager");
  registry.Component<MenuEventListener>("MenuEventListener");
  registry.Component<PrefabInstance>("PrefabInstance");
  // Depends on two of the types above: SceneProperty supplies the level id and lock state, and
  // LevelsController answers the question the mark raises.
  registry.Component<LevelClearMark>("LevelClearMark");
  registry.Component<SceneLoader>("SceneLoader");
}

}  // namespace zr
