#pragma once

namespace zr {
// Registers every component and record type once (safe to call again).
void RegisterAllTypes();
}  // namespace zr
