#pragma once

namespace zr {

// Registers the password components for scenes.
void RegisterPasswordTypes();
// Connects the passwords to the 3D level's player controller (its pause) and tap router (its lock).
void ConnectPasswordSeams();

}  // namespace zr
