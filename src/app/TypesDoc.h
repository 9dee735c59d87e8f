#pragma once
#include <string>

namespace zr {
// The reference of every registered component and record type (fields with their kinds, scene-callable
// methods), as Markdown. Read from the type registry, the same one the loader and the linter use.
std::string TypeReferenceMarkdown();
}  // namespace zr
