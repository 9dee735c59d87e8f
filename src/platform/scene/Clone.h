#pragma once
#include <memory>

#include "platform/core/Object.h"

namespace zr {

// Copies an object with its subtree, components (registered types) and field values. References to objects
// inside the subtree point to the copies; references outside are kept. The copy belongs to no scene yet.
std::shared_ptr<SceneObject> CloneObjectTree(const SceneObject& original);

}  // namespace zr
