#pragma once

namespace zr {
// Registers the component and record types of the gimmicks (doors, door modules, tap events and switches), the
// UniqueId component and the ordered activation component (safe to call again).
void RegisterGimmickTypes();
}  // namespace zr
