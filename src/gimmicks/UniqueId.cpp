/*
 * Reads an object's store id from its UniqueId component, giving empty text for a null object too,
 * and registers the id's field.
 */
#include "gimmicks/UniqueId.h"

#include "platform/scene/Registry.h"

namespace zr {

std::string UniqueId::Of(const SceneObject* object) {
  if (!object) return {};
  const UniqueId* u = object->GetComponent<UniqueId>();
  return u ? u->uniqueId : std::string();
}

void UniqueId::Describe(TypeBuilder<UniqueId>& t) {
  t.Doc("The store id of the scene object, for components that take their id from it.");
  t.Field("uniqueId", &UniqueId::uniqueId);
}

}  // namespace zr
