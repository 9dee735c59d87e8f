#include "views/PlayerMovementTypes.h"

#include "game_state/Seams.h"
#include "gimmicks/GimmickSeams.h"
#include "platform/core/ExactComponent.h"
#include "platform/runtime/Engine.h"
#include "platform/scene/Registry.h"
#include "views/CameraButtons3D.h"
#include "views/LookPosition3D.h"
#include "views/PlayerController.h"
#include "views/SavePlayerPosition.h"

namespace zr {

void InstallPlayerMovementSeams() {
  GimmickHooks& gimmicks = GimmickSeams();
  // In 3D levels the player controller holds the progress flags; elsewhere whoever held them before still does.
  auto before = gimmicks.progress;
  gimmicks.progress = [before]() -> IUnlockData* {
    Engine* engine = Engine::Current();
    if (PlayerController* player = engine ? engine->FindFirstLive<PlayerController>() : nullptr)
      if (player->Progress) return player->Progress;
    return before ? before() : nullptr;
  };
  gimmicks.unlockLookPosition = [](SceneObject* target) {
    // Asked for every object a restored door shows or hides: the class is final, so its exact type is looked for.
    PositionRotationController* look = target ? ExactComponent<PositionRotationController>(*target) : nullptr;
    if (!look) return false;
    look->UnlockActive();
    return true;
  };
  GameStateSeams().dropPlayerPositionCache = [] { SavePlayerPosition::DeleteCachedSaveData(); };
}

void RegisterPlayerMovementTypes() {
  auto& r = TypeRegistry::Instance();
  r.Component<PlayerController>("PlayerController");
  r.Component<PositionController>("PositionController");
  r.Component<PositionRotationController>("PositionRotationController");
  r.Component<LookPositionCollector>("LookPositionCollector");
  r.Component<CameraControlButtonManager>("CameraControlButtonManager");
  InstallPlayerMovementSeams();
}

}  // namespace zr
