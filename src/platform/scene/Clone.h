#pragma once
#include <memory>

#include "platform/core/Object.h"

namespace zr {

// Copies an object with its subtree, components (registered types) and field values. References to objects
// inside the subtree point to the copies; references outside are kept. The copy belongs to no scene yet.
std::shared_ptr<SceneObject> CloneObjectTree(const SceneObject& original);

// The same copy for a template copied many times (slots of a list, say): the template is written out once, at
// construction, and each Build() makes a new copy from that. Changes made to the template afterwards do not
// reach the copies; references outside the subtree keep pointing to their targets while those live.
class ObjectTreeCopier {
 public:
  explicit ObjectTreeCopier(const SceneObject& original);
  ~ObjectTreeCopier();
  std::shared_ptr<SceneObject> Build() const;

 private:
  struct Written;
  std::unique_ptr<Written> _written;
};

}  // namespace zr
