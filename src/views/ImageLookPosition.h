#pragma once
// Views of image levels. A view (ImageLookPosition) is one full-screen picture of the room on the level's canvas:
// a wall, or a close-up that names the view its back step returns to. A view is shown when its object is active
// and its anchored position is (0, 0). LookPosButton is a tappable zone on a view that opens another view.
//
// Moving to a view (buttons, door modules): MoveToCamera() on the destination, activate it, then OnMovePos of the
// view tracker (SlideImagePlayer). Buttons do nothing while the tracker locks movement.
#include <functional>
#include <string>
#include <vector>

#include "platform/core/Math.h"
#include "platform/core/Object.h"
#include "platform/runtime/Routine.h"
#include "platform/scene/Assets.h"

namespace zr {

template <class T>
class TypeBuilder;
class AudioSource;
class Button;
class DoorController;
class SlideImageFirstPositionEasing;
struct Sprite;

class ImageLookPosition : public Component {
 public:
  void MoveToCamera();
  void MoveBackPos();
  void ResumeFirstPosition();
  bool IsExistsBackPos() const { return static_cast<bool>(_backTo); }
  bool IsFirstPos() const { return !_backTo; }
  ImageLookPosition* GetBackPos() const { return _backTo.Get(); }
  void SetBackPos(ImageLookPosition* view) { _backTo.Reset(view); }
  bool IsRightDeadEnd() const { return _isRightDeadEnd; }
  bool IsLeftDeadEnd() const { return _isLeftDeadEnd; }
  void SetDeadEnd(bool isRight, bool isLeft) {
    _isRightDeadEnd = isRight;
    _isLeftDeadEnd = isLeft;
  }
  bool IsSubSlideImage() const;
  void SetParentSlideImage(SlideImageFirstPositionEasing* strip);
  SlideImageFirstPositionEasing* GetParentSlideImage() const;
  void SetMoveCallback(std::function<void()> callback) { _onMovePos = std::move(callback); }
  bool IsActiveOnStart() const { return _activeOnStart; }
  // The picture of the view's own image, or null.
  Sprite* GetImage() const;
  void UnlockProgressLock();
  Vec2 FirstPos() const { return _firstPos; }
  bool IsSelfHidePending() const;

  // The first audio source on the object named "Audio List" (inactive objects searched too) and its active
  // descendants whose clip has the name and length of `clip`; null when there is none.
  static AudioSource* FindAudioSource(const Asset<AudioClip>& clip);

  void OnStart() override;
  bool WantsUpdate() const override { return false; }
  bool WantsPostUpdate() const override { return false; }

  static void Describe(TypeBuilder<ImageLookPosition>& t);

 private:
  Ref<ImageLookPosition> _backTo;
  std::vector<Ref<SceneObject>> _items;
  Ref<SceneObject> _rectTrans;
  bool _activeOnStart = false;
  std::vector<Ref<DoorController>> _doorList;
  bool _isRightDeadEnd = false;
  bool _isLeftDeadEnd = false;

  Vec2 _firstPos{0, 0};
  bool _firstPosTaken = false;
  bool _broughtOnScreen = false;
  std::function<void()> _onMovePos;
  Ref<Component> _slideImageParent;  // a SlideImageFirstPositionEasing
  RoutineHandle _delayedOff;

  SceneObject* RectObject() const;
  void TakeRect();
  void InitializeItems();
  Routine DelayedOff();
};

class LookPosButton : public Component {
 public:
  void SetParent(ImageLookPosition* view);
  void MovePosition();
  ImageLookPosition* GetTransitionTo() const { return _nextLookPosition.Get(); }
  ImageLookPosition* Holder() const { return _parent.Get(); }

  void OnCreate() override;
  void OnDestroy() override;
  bool WantsUpdate() const override { return false; }
  bool WantsPostUpdate() const override { return false; }

  static void Describe(TypeBuilder<LookPosButton>& t);

 private:
  Ref<ImageLookPosition> _nextLookPosition;
  Ref<Button> _button;
  Ref<ImageLookPosition> _parent;
};

// The three steps of a move to `view` (no lock check): MoveToCamera, activate, OnMovePos of the view tracker.
void MoveToView(ImageLookPosition* view);

}  // namespace zr
