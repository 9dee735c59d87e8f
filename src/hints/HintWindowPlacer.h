#pragma once
// Puts a copy of the hint window prefab into the level when the level starts, so every level shares one hint
// window and a level names it with one object.
#include <string>

#include "platform/core/Object.h"

namespace zr {

template <class T>
class TypeBuilder;

class HintWindowPlacer : public Component {
 public:
  SceneObject* Placed() const { return _placed.Get(); }

  void OnCreate() override;
  bool WantsUpdate() const override { return false; }
  bool WantsPostUpdate() const override { return false; }

  static void Describe(TypeBuilder<HintWindowPlacer>& t);

 private:
  std::string _prefab = "HintWindow";
  Ref<SceneObject> _placed;
};

}  // namespace zr
