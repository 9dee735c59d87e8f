#pragma once
// The start-up component of the scenes that continue a level. When created, in this order: the analytics
// service is initialised; the scene's full-screen fade fades out over half a second and its scene object is then
// deactivated; the shared interface canvas is found (the parent of the object tagged "ItemDetailImage") or
// created from the "CanvasDontDestroy" resource; an analytics manager is created when none exists; the level
// number is written under SavedLevel.
//
// Restart() is MainGameInitializer's, except that it deactivates the object tagged "Inventory" and destroys the
// shared canvas.
#include "platform/core/Object.h"
#include "platform/scene/Registry.h"
#include "utility/FadeInOut.h"

namespace zr {

class ContinuallyMainGameInitializer : public Component {
 public:
  static constexpr float FADE_OUT_TIME = 0.5f;
  static constexpr const char* ITEM_DETAIL_IMAGE_TAG = "ItemDetailImage";
  static constexpr const char* INVENTORY_TAG = "Inventory";

  void Restart();

  int LevelIndex() const { return _levelIndex; }
  void SetLevelIndex(int levelIndex) { _levelIndex = levelIndex; }
  void SetFade(FadeInOut* fade) { _fade.Reset(fade); }
  // The shared canvas found or created at creation.
  SceneObject* CanvasDontDestroy() const { return _canvasDontDestroy.Get(); }

  void OnCreate() override;
  bool WantsUpdate() const override { return false; }
  bool WantsPostUpdate() const override { return false; }

  static void Describe(TypeBuilder<ContinuallyMainGameInitializer>& t);

 private:
  int _levelIndex = 2;
  Ref<FadeInOut> _fade;
  Ref<SceneObject> _canvasDontDestroy;
  Ref<Component> _inventory;  // not used by the start-up
};

}  // namespace zr
