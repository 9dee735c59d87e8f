#pragma once

namespace zr {

// Registers the components and records of the views and connects the views' seams.
void RegisterViewTypes();

}  // namespace zr
