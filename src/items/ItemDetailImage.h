#pragma once
// The item detail view: one shared overlay (tag "ItemDetailImage", reached through the object pool) that shows an
// item's pictures one after another through its IconKeyController, with a tap area whose handler is the inventory
// action in force. Also here: SpinDragItemDetail (turns a shown 3D model by dragging) and AccelerationDetecter
// (counts reversals of the device's acceleration, for the shaking action).
//
// The view also shows a held 3D item's model (ChangeShowDetailModel): the model, an object under the view's
// `_modelStage` (a 3D object before the camera whose backdrop dims the room), rises into place and turns with
// every drag; the view's own backdrop then only catches taps (drawn clear, so the model is not covered), and
// the model goes when the backdrop goes.
#include <functional>
#include <string>

#include "items/ItemRecords.h"
#include "platform/core/Object.h"
#include "platform/runtime/Routine.h"
#include "platform/ui/Graphics.h"

namespace zr {

class Button;
class DisappearingOnScaleEasing;

class IconKeyController : public Component {
 public:
  void SetSprites(const SpriteList& sprites);
  void ChangeNextSprite();
  void Hide();
  void EnableTapClose();
  void DisableTapClose();
  void EnableTapChangeNextSprite();
  void Clean();
  void AddListener(std::function<void()> callback) { _callBackAction = std::move(callback); }
  Sprite* GetSprite() const;
  int GetNumbOfsprite() const { return _counter; }

  void OnCreate() override;
  void OnEnable() override { Clean(); }
  bool WantsUpdate() const override { return false; }
  bool WantsPostUpdate() const override { return false; }
  static void Describe(TypeBuilder<IconKeyController>& t);

 private:
  SpriteList _sprites;
  // A tap past the last picture shows the first again instead of making the picture disappear (password icons).
  bool _isLoop = false;
  Ref<Image> _currentImage;
  int _counter = 0;
  std::function<void()> _callBackAction;
  Ref<DisappearingOnScaleEasing> _disappearingOnScaleEasing;
  Button* OwnButton();
};

class ItemDetailImage : public Component {
 public:
  void ChangeShowDetailImage(const SpriteList& sprites, IItem* item);
  void ChangeShowDetailModel(SceneObject* model, IItem* item);
  void HideDetailImage();
  bool IsShowingModel() const { return _modelShown && _model; }
  SceneObject* ShownModel() const { return _model.Get(); }
  void EnableTapClose();
  void EnableTapNextSprite();
  void SubscribeTapCallback(std::function<void()> callback);
  std::string GetItemUniqueId() const;
  std::shared_ptr<ICombine> GetCombine() const;
  IItem* Item() const { return _item.get(); }
  IconKeyController* Sequencer() const { return _iconKeyController.Get(); }
  // Whether the pictures are on show (the picture object active).
  bool IsShowing() const;

  static constexpr float MODEL_RISE_TIME = 0.3f;  // seconds the model takes to rise into place
  static constexpr float MODEL_RISE = 0.15f;      // from this far below it, in its parent's units

  void OnCreate() override;
  void OnStart() override;
  void OnUpdate() override;
  bool WantsPostUpdate() const override { return false; }
  static void Describe(TypeBuilder<ItemDetailImage>& t);

 private:
  Ref<Image> _renderer;
  Ref<Button> _button;
  Ref<IconKeyController> _iconKeyController;
  Ref<Button> _closeButton;
  Ref<SceneObject> _modelStage;
  std::shared_ptr<IItem> _item;
  Ref<SceneObject> _model;
  bool _modelShown = false;
  Vec3 _modelPlace{};
  Color _backdropColor = Color::White();

  void KeepItem(IItem* item);
  void HideModel();
  static Routine RiseModel(ItemDetailImage* self, Ref<SceneObject> model, Vec3 place);
};

// The pooled detail view, or null.
ItemDetailImage* PooledItemDetailImage();

class SpinDragItemDetail : public Component {
 public:
  static constexpr float FullCircle = 360;
  void OnDrag(Vec3 d);
  void OnEnable() override;
  void OnDisable() override;
  bool WantsUpdate() const override { return false; }
  bool WantsPostUpdate() const override { return false; }
  static void Describe(TypeBuilder<SpinDragItemDetail>& t);

 private:
  Vec3 _offset{0, 1, 0};
};

class AccelerationDetecter : public Component {
 public:
  Vec3 Acceleration{};
  Vec3 preAcceleration{};
  float DotProduct = 0;
  int ShakeCount() const { return _shakeCount; }
  void OnUpdate() override;
  bool WantsPostUpdate() const override { return false; }
  static void Describe(TypeBuilder<AccelerationDetecter>& t);

 private:
  int _shakeCount = 0;
};

}  // namespace zr
