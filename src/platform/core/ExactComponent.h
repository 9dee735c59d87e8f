#pragma once
// The first live component of exactly type T on an object. For a final class this is what GetComponent<T> finds,
// at the price of a type comparison per component instead of a cast through the component's whole hierarchy:
// for lookups that run for many objects at a scene load and mostly find nothing.
#include <type_traits>
#include <typeinfo>

#include "platform/core/Object.h"

namespace zr {

template <class T>
T* ExactComponent(const SceneObject& object) {
  static_assert(std::is_final_v<T> && std::is_base_of_v<Component, T>, "only a final component class is found by its exact type");
  for (const auto& c : object.Components())
    if (!c->IsGone() && typeid(*c) == typeid(T)) return static_cast<T*>(c.get());
  return nullptr;
}

}  // namespace zr
