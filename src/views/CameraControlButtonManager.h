#pragma once
// The right arrow, left arrow and back button of an image level, shown and hidden as the player moves (the 3D
// level's manager is in CameraButtons3D.h).
//
// CameraControlButtonManager_SlideImage: listens to the view tracker, routes the arrows to the
// current strip and the back button to the back step, gives every strip its show/hide callbacks, and hides the
// buttons while a picture sequence plays or movement is locked with hidden buttons (the last move update that
// arrives meanwhile runs when the lock ends).
#include <array>
#include <functional>

#include "platform/core/Event.h"
#include "platform/core/Object.h"

namespace zr {

template <class T>
class TypeBuilder;
class Button;
class ImageLookPosition;
class SlideImage;
class SlideImagePlayer;
class SlideImageFirstPositionEasing;

class CameraControlButtonManager_SlideImage : public Component {
 public:
  void ActiveMoveRightButton(bool enable);
  void ActiveMoveLeftButton(bool enable);
  void ActiveMoveResumeButton(bool enable);
  void OnSettingFirstPos(ImageLookPosition* view);
  void OnMove_SlideImage(ImageLookPosition* view);
  void OnResumePos_SlideImage(ImageLookPosition* view);
  void OnMove_SubSlideImage();
  void ShowButton(bool isForce);
  void HideButton();
  void LockButton();
  void UnlockButton();
  void HideDetailImage();
  bool IsLock() const { return _isLock; }
  bool HasQueuedUpdate() const { return static_cast<bool>(_queueDuringLock); }

  void OnCreate() override;
  void OnStart() override;
  void OnDestroy() override;
  bool WantsUpdate() const override { return false; }
  bool WantsPostUpdate() const override { return false; }

  static void Describe(TypeBuilder<CameraControlButtonManager_SlideImage>& t);

 private:
  Ref<Button> _rightRotate, _leftRotate, _resumePos;
  bool _isLock = false;
  std::function<void()> _queueDuringLock;
  std::array<bool, 3> _shownBeforeLock{false, false, false};  // right, left, back
  Ref<SlideImagePlayer> _tracker;
  Ref<SlideImage> _slideImage;

  void Show(Button* button, bool shown);
  void ApplyDeadEnds(ImageLookPosition* view);
  void OnBackTap();
  void OnRightTap();
  void OnLeftTap();
  void SubscribeTracker(SlideImagePlayer* tracker);
  void UnsubscribeTracker(SlideImagePlayer* tracker);
};

}  // namespace zr
