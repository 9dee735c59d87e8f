#pragma once
// Puts a copy of the hint window prefab into the level when the level starts, so every level shares one hint
// window and a level names it with one object.
//
// The prefab cannot name the level's objects, so its rewarded-ad bindings go to the RewardedAdStandIn inside it.
// With `_admob` set (the level's object with its GoogleAdmobManager_EscapeGame), the placer switches them over to
// the level's ad component: every binding of the copy that calls the stand-in calls the same method of the ad
// component, the stand-in's event bindings are added to the ad component's events of the same names, and the
// stand-in's object is removed.
#include <string>

#include "platform/core/Object.h"

namespace zr {

template <class T>
class TypeBuilder;
class GoogleAdmobManager_EscapeGame;

class HintWindowPlacer : public Component {
 public:
  SceneObject* Placed() const { return _placed.Get(); }

  void OnCreate() override;
  bool WantsUpdate() const override { return false; }
  bool WantsPostUpdate() const override { return false; }

  static void Describe(TypeBuilder<HintWindowPlacer>& t);

 private:
  std::string _prefab = "HintWindow";
  Ref<SceneObject> _admob;
  Ref<SceneObject> _placed;

  void ConnectAds(GoogleAdmobManager_EscapeGame& ads);
};

}  // namespace zr
