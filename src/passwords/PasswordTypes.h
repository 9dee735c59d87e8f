#pragma once

namespace zr {

// Registers the password components for scenes.
void RegisterPasswordTypes();

}  // namespace zr
