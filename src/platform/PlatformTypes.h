#pragma once

namespace zr {
// Registers the engine layer's own component types (widgets, cameras, audio...).
void RegisterPlatformTypes();
}  // namespace zr
