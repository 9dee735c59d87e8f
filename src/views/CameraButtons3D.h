#pragma once
// The camera buttons of a 3D level (CameraControlButtonManager): the arrows turn the camera by a quarter turn,
// the back button returns it to the placement before; the arrows show in the free room view and the back button
// at a look position. Every tap also hides the item detail view and the pooled video player.
#include "platform/core/Object.h"

namespace zr {

template <class T>
class TypeBuilder;
class Button;
class PlayerController;

class CameraControlButtonManager : public Component {
 public:
  void OnRightClick();
  void OnLeftClick();
  void OnBackButton();
  // The camera went to a look position: the back button replaces the arrows.
  void OnPeak();
  // After a back step: the arrows at depth 0, the back button above.
  void OnResume(int lookPosIndex);

  void OnCreate() override;
  void OnDestroy() override;
  bool WantsUpdate() const override { return false; }
  bool WantsPostUpdate() const override { return false; }
  static void Describe(TypeBuilder<CameraControlButtonManager>& t);

 private:
  Ref<Button> _rightRotate;
  Ref<Button> _leftRotate;
  Ref<Button> _resumePos;
  Ref<PlayerController> _player;

  void Show(Button* button, bool shown);
  void HideOverlays();
};

}  // namespace zr
