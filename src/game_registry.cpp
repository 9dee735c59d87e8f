// Registers every component and record type of the engine layer and of the game framework.
#include "game_registry.h"

#include "container/ContainerTypes.h"
#include "game_state/GameStateTypes.h"
#include "gimmicks/GimmickTypes.h"
#include "hints/HintTypes.h"
#include "items/ItemRecords.h"
#include "level_flow/LevelFlowTypes.h"
#include "passwords/PasswordTypes.h"
#include "platform/PlatformTypes.h"
#include "services/ServicesTypes.h"
#include "sound/SoundTypes.h"
#include "utility/UtilityTypes.h"
#include "views/ViewTypes.h"
#include "views/PlayerMovementTypes.h"

namespace zr {

void RegisterAllTypes() {
  static bool done = false;
  if (done) return;
  // The flag is set before the first group registers, not after the last, so a call made from
  // inside one of the groups returns at once instead of starting the list over. Once it is set,
  // later calls in the process do nothing, so a new group must be added to this list.
  done = true;
  RegisterPlatformTypes();
  RegisterGameStateTypes();
  RegisterUtilityTypes();
  RegisterGimmickTypes();
  RegisterItemTypes();
  RegisterLevelFlowTypes();
  RegisterSoundTypes();
  RegisterViewTypes();
  RegisterPlayerMovementTypes();
  RegisterContainerTypes();
  RegisterServicesTypes();
  RegisterPasswordTypes();
  RegisterHintTypes();
}

}  // namespace zr
