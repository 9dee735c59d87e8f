#pragma once
// The door modules: add-on effects placed on the scene object of a door, tap event or feed puzzle. Each runs live
// when its owner is unlocked and again, with bySaveData set, when the owner is restored unlocked at a scene load;
// from saved data a module re-applies only what lasts (objects shown or hidden, items removed, animation end
// poses, released locks, exits) and never plays sounds, videos, fades or view moves.
//
// Delays are delayed calls of the tween library in unscaled time; fades are tweens of an image's alpha. Both go on
// after the owner is disabled and act on their targets as they are when they fire.
//
// Show/hide modules restored from saved data with a priority of 0 or more hand their switch to the target's
// OrderedLoadActive, so the highest priority decides the target's state whatever the order of creation; a negative
// priority switches directly. They switch without a fade from saved data.
#include <memory>
#include <string>
#include <vector>

#include "gimmicks/IDoorControllerModule.h"
#include "platform/core/Object.h"
#include "platform/scene/Assets.h"
#include "platform/scene/FieldCodec.h"

namespace zr {

template <class T>
class TypeBuilder;
class Animator;
class AudioSource;
class Button;
class DoorController;
class IData;
class Image;

// Shared pieces of the modules.
namespace door_modules {
// Runs fn after `seconds` of unscaled time (at once for 0 or less) while the module's memory is alive.
void After(const Component* module, float seconds, std::function<void()> fn);
// Switches a target: without an image at once; with one, the button is disabled while the alpha fades (0 to 1
// with the target activated at once, or 1 to 0 with the target deactivated at the end).
void SwitchWithFade(SceneObject* target, bool isActive, Image* image, Button* button, float fadeTime);
// Restores a switch from saved data: item guard, then the ordered restore (priority 0 or more) or at once.
void RestoreSwitch(SceneObject* target, bool isActive, int priority);
// True when the target is a 3D look position and was unlocked instead of being switched.
bool UnlockedAsLookPosition(SceneObject* target);
}  // namespace door_modules

class DoorModuleBase : public Component, public IDoorControllerModule {
 public:
  bool WantsUpdate() const override { return false; }
  bool WantsPostUpdate() const override { return false; }
};

class DoorController_ActiveObject : public Component, public IDoorControllerModule_ActiveObject {
 public:
  void OnCreate() override;
  void OnUnlock(bool bySaveData) override;
  std::vector<SceneObject*> Targets() const override;
  int Priority() const override { return _priority; }
  void ChangePriority(int newPriority) override { _priority = newPriority; }
  SceneObject* Target() const { return _target.Get(); }
  bool WantsUpdate() const override { return false; }
  bool WantsPostUpdate() const override { return false; }
  static void Describe(TypeBuilder<DoorController_ActiveObject>& t);

 protected:
  Ref<SceneObject> _target;
  bool _isActive = false;
  int _priority = 0;
  bool _isFade = false;
  float _fadeTime = 0.5f;
  Ref<Image> _image;
  Ref<Button> _button;
  bool _partsTaken = false;

  void TakeFadeParts();
  void SwitchNow();
};

class DoorController_DelayedActiveObject : public DoorController_ActiveObject {
 public:
  void OnUnlock(bool bySaveData) override;
  static void Describe(TypeBuilder<DoorController_DelayedActiveObject>& t);

 private:
  float _waitStart = 0;
};

class DoorController_ActiveObjectMultiple : public Component, public IDoorControllerModule_ActiveObject {
 public:
  void OnUnlock(bool bySaveData) override;
  std::vector<SceneObject*> Targets() const override;
  int Priority() const override { return _priority; }
  void ChangePriority(int newPriority) override { _priority = newPriority; }
  bool WantsUpdate() const override { return false; }
  bool WantsPostUpdate() const override { return false; }
  static void Describe(TypeBuilder<DoorController_ActiveObjectMultiple>& t);

 private:
  std::vector<Ref<SceneObject>> _onTargetObject, _offTargetObject;
  std::vector<Ref<Image>> _onImages, _offImages;
  std::vector<Ref<Button>> _onButtons, _offButtons;
  int _priority = 0;
  float _fadeTime = 0.5f;
  float _waitStart = 0;
};

class DoorController_ActiveBackButton : public DoorModuleBase {
 public:
  void OnCreate() override;
  void OnUnlock(bool bySaveData) override;
  SceneObject* BackButton() const { return _backButton.Get(); }
  static void Describe(TypeBuilder<DoorController_ActiveBackButton>& t);

 private:
  bool _isActive = false;
  bool _isFade = false;
  float _fadeTime = 0.5f;
  float _waitStart = 0;
  Ref<SceneObject> _backButton;
  Ref<Image> _image;
  Ref<Button> _button;
  bool _found = false;
  void Find();
};

class DoorController_ChangePriorityActiveObject : public DoorModuleBase {
 public:
  void OnUnlock(bool bySaveData) override;
  static void Describe(TypeBuilder<DoorController_ChangePriorityActiveObject>& t);

 private:
  Ref<SceneObject> _target;
  int _newPriority = 0;
};

class DoorController_FadeImage : public DoorModuleBase {
 public:
  void OnUnlock(bool bySaveData) override;
  static void Describe(TypeBuilder<DoorController_FadeImage>& t);

 protected:
  Ref<Image> _fadeTarget;
  bool _isFadeIn = true;
  float _fadeInTime = 0.5f;
  float _waitTime = 0.5f;
  bool _isFadeOut = true;
  float _fadeOutTime = 0.5f;
  void Flash();
};

class DoorController_DelayedFadeImage : public DoorController_FadeImage {
 public:
  void OnUnlock(bool bySaveData) override;
  static void Describe(TypeBuilder<DoorController_DelayedFadeImage>& t);

 private:
  float _startWait = 0;
};

class DoorController_PlaySound : public DoorModuleBase {
 public:
  void OnUnlock(bool bySaveData) override;
  static void Describe(TypeBuilder<DoorController_PlaySound>& t);

 protected:
  Ref<AudioSource> _audioSource;
};

class DoorController_DelayedPlaySound : public DoorController_PlaySound {
 public:
  void OnUnlock(bool bySaveData) override;
  static void Describe(TypeBuilder<DoorController_DelayedPlaySound>& t);

 private:
  float _waitStart = 0;
};

class DoorController_Video : public DoorModuleBase {
 public:
  void OnUnlock(bool bySaveData) override;
  static void Describe(TypeBuilder<DoorController_Video>& t);

 private:
  Asset<VideoClip> _videoClip;
};

class DoorController_Cutscene : public DoorModuleBase {
 public:
  void OnUnlock(bool bySaveData) override;
  static void Describe(TypeBuilder<DoorController_Cutscene>& t);

 private:
  Asset<VideoClip> _videoClip;
};

class DoorController_MoveImageLookPos : public DoorModuleBase {
 public:
  void OnUnlock(bool bySaveData) override;
  static void Describe(TypeBuilder<DoorController_MoveImageLookPos>& t);

 protected:
  Ref<SceneObject> _lookPos;  // the view (its ImageLookPosition)
};

class DoorController_DelayedMoveImageLookPos : public DoorController_MoveImageLookPos {
 public:
  void OnUnlock(bool bySaveData) override;
  static void Describe(TypeBuilder<DoorController_DelayedMoveImageLookPos>& t);

 private:
  float _waitStart = 0;
};

class DoorController_SlideImage : public Component, public IDoorControllerModule {
 public:
  void OnStart() override;
  void OnUnlock(bool bySaveData) override;
  bool WantsUpdate() const override { return false; }
  bool WantsPostUpdate() const override { return false; }
  static void Describe(TypeBuilder<DoorController_SlideImage>& t);

 private:
  std::shared_ptr<RecordBase> _slideData;  // a SlideImageData record
};

class DoorController_GetItem : public DoorModuleBase {
 public:
  void OnUnlock(bool bySaveData) override;
  static void Describe(TypeBuilder<DoorController_GetItem>& t);

 private:
  Ref<IData> itemController;
  float _waitStart = 0;
};

class DoorController_DeleteItem : public DoorModuleBase {
 public:
  void OnUnlock(bool bySaveData) override;
  bool IsAlreadyDeleted() const { return _isAlreadyDeleted; }
  static void Describe(TypeBuilder<DoorController_DeleteItem>& t);

 private:
  Ref<SceneObject> _itemController;
  float _waitStart = 0;
  Ref<SceneObject> _inventory;
  bool _isAlreadyDeleted = false;
};

class DoorController_Destroy : public DoorModuleBase {
 public:
  void OnUnlock(bool bySaveData) override;
  static void Describe(TypeBuilder<DoorController_Destroy>& t);

 private:
  Ref<SceneObject> _object;
};

class DoorController_Exit : public DoorModuleBase {
 public:
  void OnUnlock(bool bySaveData) override;
  static void Describe(TypeBuilder<DoorController_Exit>& t);

 private:
  Ref<IData> _exit;
  float _waitStart = 0;
};

class DoorController_Unlock : public DoorModuleBase {
 public:
  void OnUnlock(bool bySaveData) override;
  static void Describe(TypeBuilder<DoorController_Unlock>& t);

 private:
  Ref<DoorController> _door;
};

// Raises the bus's ActionOpen for `_openId` (live only): the object with that id reacts as to a solved puzzle.
class DoorController_SetEvent : public DoorModuleBase {
 public:
  void OnUnlock(bool bySaveData) override;
  static void Describe(TypeBuilder<DoorController_SetEvent>& t);

 private:
  std::string _openId;
  float _waitStart = 0;
};

class DoorController_Anim : public Component, public IDoorControllerModule {
 public:
  void OnCreate() override;
  void OnUpdate() override;
  void OnDestroy() override;
  void OnUnlock(bool bySaveData) override;
  bool WantsPostUpdate() const override { return false; }
  bool IsExecuted() const { return _isExecuted; }
  static void Describe(TypeBuilder<DoorController_Anim>& t);

 private:
  Ref<Animator> _animator;
  std::string _animStateName;
  Ref<SceneObject> _onAnimEnd;
  std::vector<Ref<IDoorControllerModule>> _endModules;
  bool _endModulesTaken = false;
  bool _isStarted = false;  // this module has played its state (live or restored)
  bool _isExecuted = false;
  bool _isRestored = false;
  void TakeEndModules();
  void RunEndModules(bool bySaveData);
};

}  // namespace zr
