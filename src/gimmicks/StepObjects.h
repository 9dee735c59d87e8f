#pragma once
// Small interactive things of a room that change when tapped or when an item is used on them:
//  - ItemRotateAndMoveController: a knob, lever or button that turns or slides by steps (MoveRotateBase), or
//    moves out and back on each tap. Its state is saved under the scene-qualified id of its UniqueId, and the
//    step it reached (objects of more than one step) under that id followed by "_step", so an object left
//    part-way comes back at that step (a save without the step entry restores as before: Open at full travel,
//    anything else closed).
//  - ScaleObjectController: an object that toggles between its scale at start and that scale plus an offset.
//  - ChangeObjectController: an object replaced by another one on a tap, an item or a solved puzzle.
//  - OnOffObjectController: an object that switches a target on and off.
// Each one writes its state into the level store on the save event and restores it on its first frame. A
// stored text that is not a state name counts as no saved state (the configured one), with one error line.
// Progress ids go to the level's progress flags, held by the player controller in 3D levels and by the view
// tracker in image levels. A tap reaches these objects through the tap routers (OnClick) and, for the scale,
// change and on/off objects, also as a pointer click on the object itself; one tap acts once even when both
// arrive in the same frame.
#include <functional>
#include <optional>
#include <span>
#include <string>

#include "game_state/EventAction.h"
#include "game_state/GameInterfaces.h"
#include "game_state/SaveDataInLevel.h"
#include "game_state/StateEnum.h"
#include "gimmicks/MoveRotateBase.h"
#include "items/CombineObjectController.h"  // ChangeableEnum
#include "platform/core/Event.h"
#include "platform/scene/Assets.h"
#include "platform/ui/PointerEvents.h"

namespace zr {

template <class T>
class TypeBuilder;
class SimpleAnimation;
class SoundController;


// Reads a saved state strictly: a missing entry gives nothing; a text that is not a state name gives nothing and
// writes one error line naming the object, the component and the text.
std::optional<StateEnum> ReadSavedStateStrict(const SaveDataInLevel& store, const std::string& id,
                                              const Component& owner, const char* type);

class ItemRotateAndMoveController : public MoveRotateBase, public IData, public ProgressSetter {
 public:
  using StateChange = std::function<void(StateEnum state, int numOfSwitch)>;

  // IData.
  std::string GetId() override { return _id; }
  void OnClick() override;
  // An item or a condition watcher unlocked the object: it becomes Close (usable).
  void UnLock() override;
  void ActionElement(StateCallback callback) override { _action = std::move(callback); }
  int GetProgress() override { return _itemState == StateEnum::Open ? _progressId : 0; }
  // ProgressSetter.
  void SetProgressId(int progressId) override { _progressId = progressId; }
  SceneObject* GetSceneObject() override { return Owner(); }

  void Open();
  // Subscribers get the state after each movement and the switch number (SetNumberOfSwitch).
  void SubscribeOnStateChange(ListenerKey key, StateChange callback, std::weak_ptr<const EngineObject> life);
  void UnsubscribeOnStateChange(const ListenerKey& key) { _onStateChange.Unsubscribe(key); }
  void SetNumberOfSwitch(int number) { _numOfSwitch = number; }
  StateEnum State() const { return _itemState; }

  void OnEnable() override;
  void OnStart() override;
  void OnDisable() override;
  bool WantsUpdate() const override { return false; }
  bool WantsPostUpdate() const override { return false; }

  static void Describe(TypeBuilder<ItemRotateAndMoveController>& t);

  ActionRotateOrMoveEnum Mode = ActionRotateOrMoveEnum::Rotate;
  Vec3 Offset{};
  float Time = 1;
  Ref<SceneObject> ItemTransform;

 private:
  StateEnum _itemState = StateEnum::Locked;
  bool _isReturnToOriginalPosition = false;
  int _stateNumber = 1;
  Asset<AudioClip> _clickClip, _moveClip;
  int _progressId = 0;
  float _returnWaitTime = 0;

  // Run-time.
  std::string _id;
  StateEnum _prevStateEnum = StateEnum::Locked;
  bool _isOpen = false;
  Ref<SoundController> _soundController;
  StateCallback _action;
  int _numOfSwitch = 0;
  Event<StateEnum, int> _onStateChange;
  std::optional<SaveDataInLevel> _sdil;
  bool _started = false;
  // The state and step the running movement ends in (what a save during the movement records).
  StateEnum _endState = StateEnum::Close;
  int _endStep = 0;

  void Play(const Asset<AudioClip>& clip);
  void OutAndBack();
  void ChangeState();
  void ReturnState();
  void OnSave();
  void WriteOwnEntries();
  static StateEnum Toggled(StateEnum state);
};

class ScaleObjectController : public Component, public IData, public IPointerClickHandler {
 public:
  std::string GetId() override { return _id; }
  void OnClick() override;
  void UnLock() override {}
  void ActionElement(StateCallback callback) override { _action = std::move(callback); }
  int GetProgress() override { return _progressId; }
  void OnPointerClick(const PointerEventData& data) override;

  StateEnum State() const { return _state; }
  bool IsScaling() const { return _isActive; }

  void OnEnable() override;
  void OnStart() override;
  void OnUpdate() override;
  void OnDisable() override;
  bool WantsPostUpdate() const override { return false; }

  static void Describe(TypeBuilder<ScaleObjectController>& t);

 private:
  Vec3 _scaleOffset{};
  float _time = 1;
  bool _isClose = false;
  Asset<AudioClip> _openCloseAudioClip;
  int _progressId = 0;
  StateEnum _state = StateEnum::Close;

  // Run-time.
  std::string _id;
  Ref<SoundController> _soundController;
  Vec3 _openScale{}, _closeScale{}, _startScale{}, _endScale{};
  float _t = 0;
  bool _isActive = false;
  std::optional<SaveDataInLevel> _sdLevel;
  StateCallback _action;
  bool _started = false;

  void OnSave();
};

class ChangeObjectController : public Component, public IData, public IPointerClickHandler {
 public:
  std::string GetId() override { return _id; }
  void OnClick() override;
  void UnLock() override { Change(); }
  void ActionElement(StateCallback callback) override { _action = std::move(callback); }
  int GetProgress() override { return _isChangeSuccess ? _progressId : 0; }
  void OnPointerClick(const PointerEventData& data) override;

  void Change();
  StateEnum State() const { return _state; }

  void OnEnable() override;
  void OnStart() override;
  void OnDisable() override;
  bool WantsUpdate() const override { return false; }
  bool WantsPostUpdate() const override { return false; }

  static void Describe(TypeBuilder<ChangeObjectController>& t);

 private:
  std::string _id;
  Ref<SceneObject> _ItemFirst, _ItemSecond;
  ChangeableEnum _changeBy = ChangeableEnum::Click;
  bool _isManyChanges = false;
  Asset<AudioClip> _changeClip;
  int _progressId = 0;
  StateEnum _state = StateEnum::Close;

  // Run-time.
  bool _isActive = false;
  bool _isClick = false;
  Ref<SoundController> _soundController;
  std::optional<SaveDataInLevel> _sdLevel;
  StateCallback _action;
  bool _isChangeSuccess = false;
  bool _started = false;
  int64_t _lastTapFrame = -1;

  void ActionOpen(const std::string& key, const EventAction::Callback& callback);
  void OnSave();
};

class OnOffObjectController : public Component, public IData, public IPointerClickHandler {
 public:
  std::string GetId() override { return _id; }
  void OnClick() override;
  void UnLock() override {}
  void ActionElement(StateCallback callback) override { _action = std::move(callback); }
  int GetProgress() override { return _progressId; }
  void OnPointerClick(const PointerEventData& data) override;

  void SetOnOffTarget(SceneObject* target) { _onOffObject.Reset(target); }
  StateEnum State() const { return _state; }

  void OnEnable() override;
  void OnStart() override;
  void OnDisable() override;
  bool WantsUpdate() const override { return false; }
  bool WantsPostUpdate() const override { return false; }

  static void Describe(TypeBuilder<OnOffObjectController>& t);

 private:
  Ref<SceneObject> _onOffObject;
  Ref<SimpleAnimation> _animation;
  bool _isOneTimeUsed = false;
  bool _isOnWhenClick = false;
  Asset<AudioClip> _clickClip;
  int _progressId = 0;
  StateEnum _state = StateEnum::Close;

  // Run-time.
  std::string _id;
  Ref<SoundController> _soundController;
  std::optional<SaveDataInLevel> _sdLevel;
  StateCallback _action;
  bool _started = false;
  bool _usedUp = false;
  int64_t _lastTapFrame = -1;

  // The effects of a switch; with `toggle` the state flips and the callback runs.
  void Switch(bool toggle);
  void OnSave();
};

}  // namespace zr
