#pragma once

namespace zr {
// Registers the shared utilities' components and records for scene files (safe to call again).
void RegisterUtilityTypes();
}  // namespace zr
