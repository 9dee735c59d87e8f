#pragma once

namespace zr {
// Registers the component types of the game state (safe to call again).
void RegisterGameStateTypes();
}  // namespace zr
