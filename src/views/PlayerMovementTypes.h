#pragma once
// Registration of the 3D player movement types (player controller, look positions, collector, camera buttons)
// and the connection of the pieces that the gimmicks and the game state reach through their seams.
namespace zr {

void RegisterPlayerMovementTypes();
// Connects the seams: the progress flags held by the player controller, the unlock of look positions shown or
// hidden by door modules, and the drop of the cached player positions. Runs once per process from the
// registration; tests that reset the seams call it again.
void InstallPlayerMovementSeams();

}  // namespace zr
