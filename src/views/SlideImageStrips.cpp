/*
 * Lays the pictures of a strip out in a row, moves the row by one picture, and tells
 * SlideImagePlayer which view has come to the middle. In the eased strip a layout sets
 * `_currentImageIndex`, and a slide works out its target positions from that index, so the layout
 * has to come first. The eased strip reports the new view as the slide starts, and OnSlideEnd
 * releases the camera lock once the slide is over. The constant-speed strip moves its pictures
 * frame by frame and reports the view on arrival. In both, `_startMove` keeps a second slide from
 * starting during the first.
 */
#include "views/SlideImageStrips.h"

#include <cmath>

#include "platform/runtime/Engine.h"
#include "platform/scene/Registry.h"
#include "platform/ui/Graphics.h"
#include "platform/ui/UiTweens.h"
#include "utility/EaseField.h"
#include "views/ImageLookPosition.h"
#include "views/SlideImagePlayer.h"

namespace zr {

// ---------------------------------------------------------------- SlideImageFirstPositionEasing

SceneObject* SlideImageFirstPositionEasing::Picture(size_t index) const {
  // A negative int cast to size_t becomes huge, so this one comparison rejects indexes below 0 as
  // well as those past the end.
  Image* image = index < _images.size() ? _images[index].Get() : nullptr;
  return image ? image->Owner() : nullptr;
}

ImageLookPosition* SlideImageFirstPositionEasing::ViewAt(size_t index) const {
  SceneObject* picture = Picture(index);
  return picture ? picture->GetComponent<ImageLookPosition>() : nullptr;
}

int SlideImageFirstPositionEasing::IndexOf(const ImageLookPosition* view) const {
  // Without this check a null view would match the first slot whose picture is gone, because
  // ViewAt gives null there too.
  if (!view) return -1;
  for (int i = 0; i < Count(); ++i)
    if (ViewAt(static_cast<size_t>(i)) == view) return i;
  return -1;
}

void SlideImageFirstPositionEasing::OnStart() {
  const int n = Count();
  // A single picture has no neighbour to wrap to, so it becomes a strip that is a dead end on both
  // sides.
  if (n == 1) _isLoop = false;
  for (int i = 0; i < n; ++i) {
    ImageLookPosition* view = ViewAt(static_cast<size_t>(i));
    if (!view) continue;
    view->SetParentSlideImage(this);
    if (_isLoop) continue;
    // The first argument marks the right end and the second the left: the first of several
    // pictures gets (false, true), the last (true, false), a lone one (true, true).
    if (i == 0) view->SetDeadEnd(n == 1, true);
    else if (i == n - 1) view->SetDeadEnd(true, false);
  }
  if (_isSubSlideImage || n == 0) return;
  PrepareImageStart(nullptr);
  SlideImagePlayer* tracker = SlideImagePlayer::Instance();
  if (!tracker) return;
  tracker->SetCurrentSlideImage(this);
  // The same index that PrepareImageStart(nullptr) has just put in the middle; the two choices
  // must stay equal.
  tracker->SettingFirstLookPos(ViewAt(n == 1 ? 0 : 1));
}

void SlideImageFirstPositionEasing::Place(int index, float x) {
  if (SceneObject* picture = Picture(static_cast<size_t>(index))) {
    picture->GetTransform().SetAnchoredPosition({x, 0});
    picture->SetActive(true);
  }
}

// Centres `target`, or the default picture when the target is null or not in this strip. Place
// also shows each picture and sets its y to 0.
void SlideImageFirstPositionEasing::PrepareImageStart(ImageLookPosition* target) {
  const int n = Count();
  if (n == 0) return;
  const float m = _moveAmount;
  const int t = IndexOf(target);
  if (t < 0) {
    // With 4 pictures and m = 2048 the x positions are -2048, 0, 2048 and 4096, so picture 1 is in
    // the middle and picture 0 waits on its left.
    for (int i = 0; i < n; ++i) Place(i, n == 1 ? m * static_cast<float>(i) : m * static_cast<float>(i - 1));
    _currentImageIndex = n == 1 ? 0 : 1;
    return;
  }
  if (_isLoop) {
    // Starts one picture left of the target so that a looping strip has a neighbour on both sides:
    // with n = 4 and t = 0 the order is 3, 0, 1, 2 at -m, 0, m, 2m.
    for (int k = 0; k < n; ++k) Place(WrapIndex(t - 1 + k, n), m * static_cast<float>(k - 1));
  } else {
    for (int i = 0; i < n; ++i) Place(i, m * static_cast<float>(i - t));
  }
  _currentImageIndex = t;
}

bool SlideImageFirstPositionEasing::CanMove(int dir) const {
  const int n = Count();
  if (dir == 0 || n == 0) return false;
  if (_startMove || _isLoop) return true;
  return dir > 0 ? _currentImageIndex < n - 1 : _currentImageIndex > 0;
}

void SlideImageFirstPositionEasing::MoveStart(int dir) {
  // `_startMove` is tested first because CanMove answers true while a slide is running.
  if (_startMove || !CanMove(dir)) return;
  _startMove = true;
  _dir = dir > 0 ? MoveDirection::Right : MoveDirection::Left;
  Slide(dir > 0 ? 1 : -1);
}

void SlideImageFirstPositionEasing::Slide(int dir) {
  Engine* engine = Engine::Current();
  const int n = Count();
  const int c = _currentImageIndex;
  const float m = _moveAmount;
  std::vector<float> to(static_cast<size_t>(n));
  int jumper = -1;
  float jumpTo = 0;
  if (!_isLoop) {
    if (dir > 0) {
      // The step lands on the last picture when c + 1 reaches n - 1 (n = 4, c = 2), so the right
      // arrow goes; leaving picture 0 brings the left arrow back.
      if (c + 1 >= n - 1 && ActiveMoveRightButton) ActiveMoveRightButton(false);
      if (c == 0 && ActiveMoveLeftButton) ActiveMoveLeftButton(true);
    } else {
      if (c <= 1 && ActiveMoveLeftButton) ActiveMoveLeftButton(false);
      if (c >= n - 1 && ActiveMoveRightButton) ActiveMoveRightButton(true);
    }
    for (int j = 0; j < n; ++j) to[static_cast<size_t>(j)] = m * static_cast<float>(j - (c + dir));
  } else if (dir > 0) {
    // With n = 4 and c = 1, pictures 0 to 3 get 2m, -m, 0 and m. Picture 0, until now at the left
    // end, has to come round to the right end, so it is the jumper and is put at (n - 2)m
    // directly.
    for (int j = 0; j < n; ++j) to[static_cast<size_t>(j)] = m * static_cast<float>(WrapIndex(j - c, n) - 1);
    jumper = WrapIndex(c - 1, n);
    jumpTo = m * static_cast<float>(n - 2);
  } else {
    // The mirror case: with n = 4 and c = 1, pictures 0 to 3 get 0, m, 2m and -m, and picture 3
    // jumps from the right end to -m.
    for (int j = 0; j < n; ++j) to[static_cast<size_t>(j)] = m * static_cast<float>(WrapIndex(j - c + 2, n) - 1);
    jumper = WrapIndex(c - 2, n);
    jumpTo = -m;
  }
  Ref<SlideImageFirstPositionEasing> self(this);
  for (int j = 0; j < n; ++j) {
    SceneObject* picture = Picture(static_cast<size_t>(j));
    if (!picture || !engine) continue;
    std::function<void()> done;
    // Only one tween carries the callback, so OnSlideEnd runs once per slide and not once per
    // picture. The callback looks the strip up again because it may be gone by then.
    if (j == n - 1)
      done = [self] {
        if (SlideImageFirstPositionEasing* s = self.Get()) s->OnSlideEnd();
      };
    TweenAnchoredPositionX(engine->Tweens(), picture, to[static_cast<size_t>(j)], _moveTime, _easeType,
                           std::move(done));
  }
  if (jumper >= 0)
    if (SceneObject* picture = Picture(static_cast<size_t>(jumper))) {
      Vec2 p = picture->GetTransform().AnchoredPosition();
      picture->GetTransform().SetAnchoredPosition({jumpTo, p.y});
    }
  // The index changes while the tweens still have to run, so from here on it names the incoming
  // picture, and the two calls below act on that one.
  _currentImageIndex = _isLoop ? WrapIndex(c + dir, n) : c + dir;
  SetCurrentPos(0);
  ActiveBackButtonOnSubSlideImage(0, false);
  // Without a live last picture nothing carries the completion: the slide ends at once.
  if (!Picture(static_cast<size_t>(n - 1)) || !engine) OnSlideEnd();
}

void SlideImageFirstPositionEasing::OnSlideEnd() {
  // Cleared before the callbacks below, so code they trigger can already start the next slide.
  _startMove = false;
  ActiveBackButtonOnSubSlideImage(0, true);
  if (SlideImagePlayer* tracker = SlideImagePlayer::Instance()) tracker->OnUnlockCameraMovement();
}

void SlideImageFirstPositionEasing::SetEnable(bool enable) {
  for (size_t i = 0; i < _images.size(); ++i)
    if (SceneObject* picture = Picture(i)) picture->SetActive(enable);
}

void SlideImageFirstPositionEasing::SetActiveButtonCallback(ButtonCallback onRight, ButtonCallback onLeft,
                                                            ButtonCallback onResume) {
  ActiveMoveRightButton = std::move(onRight);
  ActiveMoveLeftButton = std::move(onLeft);
  ActiveBackButton = std::move(onResume);
}

// The offset wraps around even on a strip that does not loop.
void SlideImageFirstPositionEasing::SetCurrentPos(int indexOffset) {
  if (Count() == 0) return;
  if (SlideImagePlayer* tracker = SlideImagePlayer::Instance())
    tracker->SetCurrentPos(ViewAt(static_cast<size_t>(WrapIndex(_currentImageIndex + indexOffset, Count()))));
}

// Called with false as a slide starts and with true as it ends. Each call acts only when it agrees
// with the incoming view, so the button stays up between two views that both have a way back, and
// appears only after arrival otherwise.
void SlideImageFirstPositionEasing::ActiveBackButtonOnSubSlideImage(int indexOffset, bool isEnableBackButton) {
  if (!_isSubSlideImage || Count() == 0 || !ActiveBackButton) return;
  ImageLookPosition* view = ViewAt(static_cast<size_t>(WrapIndex(_currentImageIndex + indexOffset, Count())));
  if (!view) return;
  if (isEnableBackButton) {
    if (view->IsExistsBackPos()) ActiveBackButton(true);
  } else if (!view->IsExistsBackPos()) {
    ActiveBackButton(false);
  }
}

void SlideImageFirstPositionEasing::Describe(TypeBuilder<SlideImageFirstPositionEasing>& t) {
  t.Doc("A strip of views (`_images`, left to right, each with an ImageLookPosition) `_moveAmount` apart, slid "
        "by one picture over `_moveTime` with `_easeType`. A looping strip wraps around; one that does not loop "
        "stops at its ends. A sub strip sits in a close-up and is laid out when the player reaches it.");
  t.Field("_images", &SlideImageFirstPositionEasing::_images);
  t.Field("_moveAmount", &SlideImageFirstPositionEasing::_moveAmount);
  t.Field("_moveTime", &SlideImageFirstPositionEasing::_moveTime);
  t.Field("_easeType", &SlideImageFirstPositionEasing::_easeType);
  t.Field("_isLoop", &SlideImageFirstPositionEasing::_isLoop);
  t.Field("_isSubSlideImage", &SlideImageFirstPositionEasing::_isSubSlideImage);
  t.Field("_currentImageIndex", &SlideImageFirstPositionEasing::_currentImageIndex);
  t.Method("MoveStart", &SlideImageFirstPositionEasing::MoveStart);
  t.Method("SetEnable", &SlideImageFirstPositionEasing::SetEnable);
}

// ---------------------------------------------------------------- SlideImageFirstPosition

void SlideImageFirstPosition::SetX(int index, float x) {
  Image* image = static_cast<size_t>(index) < _images.size() ? _images[static_cast<size_t>(index)].Get() : nullptr;
  if (!image || !image->Owner()) return;
  Vec2 p = image->Owner()->GetTransform().AnchoredPosition();
  image->Owner()->GetTransform().SetAnchoredPosition({x, p.y});
}

void SlideImageFirstPosition::PrepareImageStart() {
  // The first picture supplies the step width; without it the layout and the old distance are left
  // alone.
  if (_images.empty() || !_images[0] || !_images[0]->Owner()) return;
  _targetDistance = _images[0]->Owner()->GetTransform().GetRect().width;
  for (size_t i = 0; i < _images.size(); ++i) SetX(static_cast<int>(i), _targetDistance * (static_cast<float>(i) - 1));
  // Here the index names the picture on the left, not the one shown: index 0 sits at -width and
  // picture 1 is in the middle. OnUpdate therefore reports c + 1.
  _currentImageIndex = 0;
}

void SlideImageFirstPosition::MoveStart(int dir) {
  if (_startMove) return;
  if (dir > 0) _dir = MoveDirection::Right;
  else if (dir < 0) _dir = MoveDirection::Left;
  // Going right means the pictures travel left, hence the negative speed.
  _vec = {_moveSpeed * (_dir == MoveDirection::Right ? -1.0f : 1.0f), 0};
  _currentDistance = 0;
  _startMove = true;
}

void SlideImageFirstPosition::OnUpdate() {
  if (!_startMove) return;
  Engine* engine = Engine::Current();
  const int n = static_cast<int>(_images.size());
  if (!engine || n == 0) {
    _startMove = false;
    return;
  }
  // At 4096 units per second and 60 frames per second a frame moves about 68 units, so a width of
  // 2048 takes about half a second.
  const float dx = _vec.x * engine->Time().Delta();
  for (auto& image : _images)
    if (image && image->Owner()) {
      Vec2 p = image->Owner()->GetTransform().AnchoredPosition();
      image->Owner()->GetTransform().SetAnchoredPosition({p.x + dx, p.y});
    }
  _currentDistance += std::fabs(dx);
  if (_currentDistance < _targetDistance) return;
  _startMove = false;
  const int c = WrapIndex(_currentImageIndex + (_dir == MoveDirection::Left ? -1 : 1), n);
  _currentImageIndex = c;
  // Sets exact positions, which removes the overshoot of the last frame and brings the outer
  // picture round. After a move right from index 0 of four, pictures 1, 2, 3, 0 stand at -1, 0, 1
  // and 2 widths.
  for (int k = 0; k < 4; ++k) SetX(WrapIndex(c + k, n), _targetDistance * static_cast<float>(k - 1));
  Image* shown = _images[static_cast<size_t>(WrapIndex(c + 1, n))].Get();
  ImageLookPosition* view = shown && shown->Owner() ? shown->Owner()->GetComponent<ImageLookPosition>() : nullptr;
  if (SlideImagePlayer* tracker = SlideImagePlayer::Instance()) tracker->SetCurrentPos(view);
}

void SlideImageFirstPosition::Describe(TypeBuilder<SlideImageFirstPosition>& t) {
  t.Doc("A simpler strip of four pictures (`_images`) one picture width apart that slides at `_moveSpeed` canvas "
        "units per second; MoveStart(+1) slides right, -1 left, 0 keeps the last direction.");
  t.Field("_images", &SlideImageFirstPosition::_images);
  t.Field("_moveSpeed", &SlideImageFirstPosition::_moveSpeed);
  t.Method("MoveStart", &SlideImageFirstPosition::MoveStart);
}

}  // namespace zr
