#pragma once

namespace zr {
// Registers the level start-up and level-select components for scene files.
void RegisterLevelFlowTypes();
}  // namespace zr
