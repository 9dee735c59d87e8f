/*
 * Keeps the hooks in a function-local static, so even static initialisers find them constructed.
 */
#include "game_state/Seams.h"

namespace zr {

GameStateHooks& GameStateSeams() {
  static GameStateHooks hooks;
  return hooks;
}

}  // namespace zr
