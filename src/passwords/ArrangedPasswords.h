/*
 * Declares the parts and controllers of both passwords, with the state that ties them together.
 * The two differ in direction: an object key just announces a change and its controller reads all
 * counters back, while a switch sends its own index along. `_blocker`, `_wired` and `_requestSent`
 * go from false to true and are not cleared by this code, so an unlocked password stays that way
 * for the life of its components. Buttons report nothing until a controller has called Setup on
 * them.
 */
#pragma once
// Passwords arranged rather than typed:
//  - ObjectPasswordController with ObjectKeyController: positions whose objects are cycled by tapping; the shown
//    indexes, joined, make the answer;
//  - ImageOrderSwitchController (and the variant ImageOrderSwitchController_ChangeImage) with OrderSwitchButton
//    (and OrderSwitchButton_changeImage): switches that must be pressed in a given order.
#include <functional>
#include <string>
#include <vector>

#include "game_state/GameInterfaces.h"
#include "passwords/CheckPassword.h"
#include "platform/core/Object.h"
#include "platform/scene/Assets.h"
#include "platform/ui/PointerEvents.h"

namespace zr {

template <class T>
class TypeBuilder;
class AudioSource;

class Image;


// The counter is the real state and the visible object merely displays it. Of the IData interface
// just OnClick does work; UnLock and ActionElement are deliberately empty overrides.
class ObjectKeyController : public Component, public IData {
 public:
  std::string GetId() override { return {}; }
  void OnClick() override;
  void UnLock() override {}
  void ActionElement(StateCallback) override {}
  int GetProgress() override { return -1; }

  void ChangeVisibleObject(int index);
  SceneObject* GetObject() const;
  // Returns the zero-based index of the current position, not how many objects there are.
  int GetNumbOfObject() const { return _counter; }
  // Leaves the counter and visibility alone. If the new list is shorter, GetObject may return null
  // until the next tap wraps the counter.
  void SetObjects(std::vector<Ref<SceneObject>> objects) { _objects = std::move(objects); }
  // One listener at a time: a second call replaces the first.
  void AddListener(std::function<void()> callback) { _callBackAction = std::move(callback); }
  void EnableBlocker() { _blocker = true; }
  bool IsBlocked() const { return _blocker; }

  bool WantsUpdate() const override { return false; }
  bool WantsPostUpdate() const override { return false; }
  static void Describe(TypeBuilder<ObjectKeyController>& t);

 private:
  std::vector<Ref<SceneObject>> _objects;
  int _counter = 0;
  std::function<void()> _callBackAction;
  bool _blocker = false;
};

// Owns the checker and the request flag; the keys are referenced, and any of them may be empty.
class ObjectPasswordController : public Component {
 public:
  void CheckAnswer();
  void TryOpenToDoorWithPause();
  void TryOpenToDoor();
  void OnUnlock();
  std::string CurrentAnswer() const;
  bool IsRequestSent() const { return _requestSent; }

  void OnCreate() override;
  void OnEnable() override;
  void OnStart() override;
  void OnUpdate() override;
  bool WantsPostUpdate() const override { return false; }
  static void Describe(TypeBuilder<ObjectPasswordController>& t);

 private:
  // Identifies the door both when asking whether it is already open and when sending the event.
  std::string _openId;
  // Written in zero-based indexes: "201" means third object, first object, second object.
  std::string _password;
  // List order is the order of the digits in the answer.
  std::vector<Ref<ObjectKeyController>> _objectKeyControllers;
  float _pauseWhenOpen = 0;
  bool _blockInputAlreadyUnlocked = false;

  int _numberOfIcons = 0;
  CheckPassword _checker;
  // False while `_checker` is still the default-constructed one, which knows neither password nor
  // callback.
  bool _hasChecker = false;
  // True once a request is under way or the door was found open already.
  bool _requestSent = false;
  std::string _current;  // kept to rebuild the answer without a new allocation per tap

  void MakeChecker();
};

// Gets taps from the Button on the same object, while the pressed look comes from the pointer
// handlers, so the two work independently.
class OrderSwitchButton : public Component, public IPointerDownHandler, public IPointerUpHandler {
 public:
  using PushCallback = std::function<void(int index)>;
  // May be called repeatedly; the latest index, callback and sound win.
  void Setup(int index, PushCallback onClick, AudioSource* keySound);
  void OnClick();
  void EnableBlocker() { _blocker = true; }
  bool IsBlocked() const { return _blocker; }
  int NumOfSwitch() const { return _numOfSwitch; }

  void OnPointerDown(const PointerEventData& data) override;
  void OnPointerUp(const PointerEventData& data) override;
  bool WantsUpdate() const override { return false; }
  bool WantsPostUpdate() const override { return false; }
  static void Describe(TypeBuilder<OrderSwitchButton>& t);

 protected:
  // The hook for variants: pointer down and up both go through it, so a new look needs no other
  // override.
  virtual void ShowPressed(bool pressed);
  float _scaleOnPressed = 0.9f;
  // Zero-based; -1 until Setup has run.
  int _numOfSwitch = -1;
  PushCallback _onClick;
  bool _blocker = false;
  bool _wired = false;
  Ref<AudioSource> _keySound;
};

class OrderSwitchButton_changeImage : public OrderSwitchButton {
 public:
  void OnCreate() override;
  static void Describe(TypeBuilder<OrderSwitchButton_changeImage>& t);

 protected:
  void ShowPressed(bool pressed) override;

 private:
  Asset<Sprite> _changeSprite;
  // The picture found on the image at creation, shown whenever the switch is not pressed.
  Asset<Sprite> _baseSprite;
  Ref<Image> _image;
};

// Judges a sliding window over the presses, so the player needs no reset after a mistake.
class ImageOrderSwitchController : public Component {
 public:
  // Expects the zero-based index given to the switch in Setup.
  void OnPushedSwitch(int index);
  void TryOpenToDoorWithPause();
  void TryOpenToDoor();
  void OnUnlock();
  const std::vector<int>& AnswerInput() const { return answerInput; }
  bool IsRequestSent() const { return _requestSent; }
  AudioSource* KeySound() const { return _keySound.Get(); }

  void OnStart() override;
  bool WantsUpdate() const override { return false; }
  bool WantsPostUpdate() const override { return false; }
  static void Describe(TypeBuilder<ImageOrderSwitchController>& t);

 protected:
  void SetupSwitches(const std::vector<OrderSwitchButton*>& list);

  std::string _openId;
  // Counts from 1 and may repeat: {3, 1, 1} is the third switch, then the first twice.
  std::vector<int> switchOrderAnswer;
  std::vector<Ref<OrderSwitchButton>> switches;
  float _pauseWhenOpen = 0;
  bool _blockInputAlreadyUnlocked = false;
  Asset<AudioClip> _keyAudioClip;
  Ref<AudioSource> _keySound;
  // Presses since the start or the last OnUnlock, stored counting from 1 like the answer.
  std::vector<int> answerInput;
  bool _requestSent = false;
};

// Keeps its own switch list and fills it into the shared setup; judging, pause and request are
// inherited.
class ImageOrderSwitchController_ChangeImage : public ImageOrderSwitchController {
 public:
  void OnStart() override;
  static void Describe(TypeBuilder<ImageOrderSwitchController_ChangeImage>& t);

 private:
  std::vector<Ref<OrderSwitchButton_changeImage>> changeImageSwitches;
};

}  // namespace zr
