#pragma once

namespace zr {
// Registers the episode container's components (the handle registry).
void RegisterContainerTypes();
}  // namespace zr
