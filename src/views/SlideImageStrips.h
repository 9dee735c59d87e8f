#pragma once
// Strips of views: first positions side by side, slid by one picture at a time by the arrows.
//
// SlideImageFirstPositionEasing lays its pictures out _moveAmount apart, slides them with an eased tween, wraps
// around when it loops, and stops at its ends when it does not (a step past an end changes nothing). A sub strip
// sits inside a close-up and is laid out only when the player reaches it. SlideImageFirstPosition is a simpler
// strip of four pictures that slides at a constant speed.
#include <functional>
#include <vector>

#include "platform/core/Math.h"
#include "platform/core/Object.h"
#include "platform/tween/Ease.h"
#include "platform/tween/TweenEngine.h"
#include "utility/MoveDirection.h"

namespace zr {

template <class T>
class TypeBuilder;
class Image;
class ImageLookPosition;

class SlideImageFirstPositionEasing : public Component {
 public:
  using ButtonCallback = std::function<void(bool)>;

  void PrepareImageStart(ImageLookPosition* target);
  void MoveStart(int dir);
  // Whether MoveStart(dir) starts a slide or one is already running (a step past an end of a strip that does not
  // loop, a direction of 0 or an empty strip give false).
  bool CanMove(int dir) const;
  void SetEnable(bool enable);
  bool IsSub() const { return _isSubSlideImage; }
  bool IsLoop() const { return _isLoop; }
  bool IsMoving() const { return _startMove; }
  int CurrentImageIndex() const { return _currentImageIndex; }
  size_t ImageCount() const { return _images.size(); }
  float MoveAmount() const { return _moveAmount; }
  SceneObject* Picture(size_t index) const;
  ImageLookPosition* ViewAt(size_t index) const;
  void SetActiveButtonCallback(ButtonCallback onRight, ButtonCallback onLeft, ButtonCallback onResume);
  void SetCurrentPos(int indexOffset);
  void ActiveBackButtonOnSubSlideImage(int indexOffset, bool isEnableBackButton);

  void OnStart() override;
  bool WantsUpdate() const override { return false; }
  bool WantsPostUpdate() const override { return false; }

  static void Describe(TypeBuilder<SlideImageFirstPositionEasing>& t);

 private:
  std::vector<Ref<Image>> _images;
  float _moveAmount = 2048;
  float _moveTime = 0.5f;
  Ease _easeType = Ease::OutQuad;
  bool _isLoop = true;
  bool _isSubSlideImage = false;
  bool _startMove = false;
  MoveDirection _dir = MoveDirection::Right;
  int _currentImageIndex = 0;
  ButtonCallback ActiveMoveRightButton, ActiveMoveLeftButton, ActiveBackButton;

  int Count() const { return static_cast<int>(_images.size()); }
  int IndexOf(const ImageLookPosition* view) const;
  void Place(int index, float x);
  void Slide(int dir);
  void OnSlideEnd();
};

class SlideImageFirstPosition : public Component {
 public:
  void PrepareImageStart();
  void MoveStart(int dir);
  bool IsMoving() const { return _startMove; }
  int CurrentImageIndex() const { return _currentImageIndex; }

  void OnStart() override { PrepareImageStart(); }
  void OnUpdate() override;
  bool WantsPostUpdate() const override { return false; }

  static void Describe(TypeBuilder<SlideImageFirstPosition>& t);

 private:
  std::vector<Ref<Image>> _images;
  float _moveSpeed = 4096;
  bool _startMove = false;
  MoveDirection _dir = MoveDirection::Right;
  Vec2 _vec{0, 0};
  float _targetDistance = 0;
  float _currentDistance = 0;
  int _currentImageIndex = 0;

  void SetX(int index, float x);
};

// a wrapped into 0..n-1 for any sign of a (n > 0); the remainder is only ever taken of a number of 0 or more.
inline int WrapIndex(int a, int n) { return a >= 0 ? a % n : (n - 1) - ((-a - 1) % n); }

}  // namespace zr
