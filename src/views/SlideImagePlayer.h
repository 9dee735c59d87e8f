#pragma once
// The view tracker of image levels: the current view, the strip it belongs to, the movement lock, the level's
// progress flags, delayed actions and the suspend, resume and end analytics events. One instance lives across
// scene loads; a level restart destroys it and the next level scene brings a new one.
#include <functional>
#include <memory>

#include "game_state/Seams.h"
#include "platform/core/Event.h"
#include "platform/scene/SceneEvent.h"
#include "utility/PersistentSingleton.h"

namespace zr {

template <class T>
class TypeBuilder;
class IUnlockData;
class ImageLookPosition;
class SlideImageFirstPositionEasing;

class SlideImagePlayer : public PersistentSingleton<SlideImagePlayer>, public ISuspendEventSender {
 public:
  // Scene events carry the view's scene object.
  SceneEvent<SceneObject*> OnMove;
  Event<ImageLookPosition*> OnResume;
  SceneEvent<SceneObject*> OnSettingFirstPos;
  Event<> OnLockCamera;
  Event<> OnUnlockCamera;

  bool IsLockMove() const { return _isLockMove; }
  // The level's progress flags; made on first use from `_progressLength` when none were given.
  IUnlockData* Progress();
  ImageLookPosition* CurrentPos() const;
  SlideImageFirstPositionEasing* CurrentSlideImage() const;

  void OnMovePos(ImageLookPosition* view);
  void ResumePos();
  bool IsStartPos() const;
  void SettingFirstLookPos(ImageLookPosition* view);
  void SetCurrentPos(ImageLookPosition* view);
  void SetCurrentSlideImage(SlideImageFirstPositionEasing* strip);
  void OnClickCameraRotateButton_Right() { RotateStart(1); }
  void OnClickCameraRotateButton_Left() { RotateStart(-1); }
  void OnLockCameraMovement(bool hideCameraButton);
  void OnUnlockCameraMovement();
  // Runs `action` after `seconds` of game time (Pause) or of real time (PauseRealize); at once for 0.
  void Pause(std::function<void()> action, float seconds);
  void PauseRealize(std::function<void()> action, float seconds);
  void InitalizeProgress(std::shared_ptr<IUnlockData> progress) { _progress = std::move(progress); }
  void OnUnlock(int progressId);

  void SendSuspendGoEvent() override;
  void SendResumeFromSuspendEvent() override;
  void SendEndEvent() override;

  // A level scene that brings its own copy while one is kept from an earlier level: the kept one starts the new
  // level with cleared fields and flags and the new copy's settings, then the copy goes.
  void OnCreate() override;
  bool WantsUpdate() const override { return false; }
  bool WantsPostUpdate() const override { return false; }

  static void Describe(TypeBuilder<SlideImagePlayer>& t);

 private:
  Ref<ImageLookPosition> _currentPos;
  Ref<Component> _currentSlideImage;  // SlideImageFirstPositionEasing
  Ref<Component> _beforeSlideImage;
  bool _isLockMove = false;
  std::shared_ptr<IUnlockData> _progress;
  // Until the hint subsystem hands the level's progress flags over, a length of 0 or more makes them here on the
  // first frame (a negative length makes none).
  int _progressLength = -1;
  bool _isAlreadySendSuspendGo = false;
  bool _isAlreadySendSuspendResume = false;

  void StartLevel(const SlideImagePlayer& fresh);
  void RotateStart(int dir);
  void SetBefore(Component* strip) { _beforeSlideImage.Reset(strip); }
  Routine Delay(std::function<void()> action, float seconds, bool realTime);
};

}  // namespace zr
