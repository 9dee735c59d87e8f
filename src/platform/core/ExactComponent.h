#pragma once
// The first live component of exactly type T on an object. For a final class this is what GetComponent<T> finds,
// at the price of a type comparison per component instead of a cast through the component's whole hierarchy:
// for lookups that run for many objects at a scene load and mostly find nothing. An object that never held a
// component of T's registered type is passed over without looking at its components.
#include <cstdint>
#include <type_traits>
#include <typeinfo>

#include "platform/core/Object.h"

namespace zr {

// The presence bit of the type registered for this class (TypeInfo::presenceBit), 0 while it is not registered.
uint64_t RegisteredPresenceBit(const std::type_info& type);

template <class T>
T* ExactComponent(const SceneObject& object) {
  static_assert(std::is_final_v<T> && std::is_base_of_v<Component, T>, "only a final component class is found by its exact type");
  static uint64_t bit = 0;  // kept once known: a registered type keeps its bit
  if (!bit) bit = RegisteredPresenceBit(typeid(T));
  if (!object.MayHoldType(bit)) return nullptr;
  for (const auto& c : object.Components())
    if (!c->IsGone() && typeid(*c) == typeid(T)) return static_cast<T*>(c.get());
  return nullptr;
}

}  // namespace zr
