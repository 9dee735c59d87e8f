/*
 * Asks the current engine for its store on each call, caching nothing.
 */
#include "game_state/GameStatePrefs.h"

#include "platform/runtime/Engine.h"

namespace zr {

PreferenceStore* CurrentPrefs() {
  Engine* engine = Engine::Current();
  return engine ? engine->Prefs() : nullptr;
}

}  // namespace zr
