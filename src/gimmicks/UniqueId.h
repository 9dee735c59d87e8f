#pragma once
// The store id of an object, set in the scene on a component of its own (one text field, `uniqueId`) for the
// components that do not carry an id field themselves.
#include <string>

#include "platform/core/Object.h"

namespace zr {

template <class T>
class TypeBuilder;

class UniqueId : public Component {
 public:
  const std::string& Id() const { return uniqueId; }
  void SetId(std::string id) { uniqueId = std::move(id); }

  // The id of the UniqueId component of `object`, or the empty text when it has none.
  static std::string Of(const SceneObject* object);

  bool WantsUpdate() const override { return false; }
  bool WantsPostUpdate() const override { return false; }

  static void Describe(TypeBuilder<UniqueId>& t);

  std::string uniqueId;
};

}  // namespace zr
