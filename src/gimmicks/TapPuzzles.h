#pragma once
// Puzzles driven by taps on the world:
//  - TapFeedObjectController: a sequence of steps (FeedObject) shown one at a time; each step is unlocked by an
//    item, by a solved puzzle (the bus's ActionOpen) or by the bus's Action "open", and a tap on an unlocked
//    step moves on to the next one. Unlocked steps are saved under the puzzle's id followed by the step's id, and
//    the step reached under the puzzle's id followed by "_index", so a restored puzzle shows where it was.
//  - PuttingPlaceController: a spot that fires once when tapped: it opens what carries its id and can no longer
//    be tapped.
//  - TapSwapButton (an interface button) and TapSwapObject (a world object): the pieces that a swap puzzle
//    lifts and exchanges.
//  - TapSwapObjectGroup: the swap puzzle of world pieces; two taps exchange two pieces, and the right order opens
//    a door through the bus.
#include <optional>
#include <string>
#include <vector>

#include "game_state/EventAction.h"
#include "game_state/GameInterfaces.h"
#include "game_state/SaveDataInLevel.h"
#include "game_state/StateEnum.h"
#include "platform/core/Event.h"
#include "platform/core/Object.h"
#include "platform/scene/Assets.h"
#include "platform/scene/FieldCodec.h"
#include "platform/ui/PointerEvents.h"

namespace zr {

template <class T>
class TypeBuilder;
class Animator;
class Button;
class TapEvent;


// One step of a feed puzzle.
struct FeedObject : RecordBase {
  Ref<SceneObject> _obj;      // shown while the step is current
  std::string _openId;        // scene-qualified at start when not empty
  int _progressId = -1;
  bool _isAutoFeeding = false;  // move past the step once it is unlocked
  Ref<TapEvent> _tapEvent;    // the step's effects (optional)
  bool _unlocked = false;
  static void Describe(TypeBuilder<FeedObject>& t);
};

class TapFeedObjectController : public Component, public IData {
 public:
  void OnClick() override;
  // The item of the current step was used on the puzzle.
  void UnLock() override;
  void Feed();
  void UnLockItem(const std::string& key);
  void ActionOpen(const std::string& key, const EventAction::Callback& callback);
  // The current step's open id.
  std::string GetId() override;
  int GetProgress() override { return _progressId; }
  void ActionElement(StateCallback) override {}
  void Open() {}

  int CurrentIndex() const { return _currentObjIndex; }
  const std::vector<FeedObject>& Steps() const { return _objList; }

  void OnEnable() override;
  void OnStart() override;
  void OnDisable() override;
  bool WantsUpdate() const override { return false; }
  bool WantsPostUpdate() const override { return false; }

  static void Describe(TypeBuilder<TapFeedObjectController>& t);

  std::string Id;

 private:
  std::vector<FeedObject> _objList;
  int _progressId = 0;
  Asset<VideoClip> _unlockVideoClip;
  Ref<Animator> _unlockAnimator;
  std::string _unlockAnimStateName;
  std::optional<SaveDataInLevel> _sdil;
  int _currentObjIndex = 0;

  void RunTapEvent(FeedObject& step);
  void OnAction(const std::string& key, const EventAction::OptionalText& value, const EventAction::OptionalText& option);
  void OnSave();
  void WriteOwnEntries();
};

class PuttingPlaceController : public Component, public IData, public IPointerClickHandler {
 public:
  void OnPointerClick(const PointerEventData& data) override;
  std::string GetId() override { return _puttingPlaceId; }
  int GetProgress() override { return _progressId; }
  void ActionElement(StateCallback callback) override { _action = std::move(callback); }
  void OnClick() override {}
  void UnLock() override {}
  StateEnum State() const { return state; }

  void OnStart() override;
  bool WantsUpdate() const override { return false; }
  bool WantsPostUpdate() const override { return false; }

  static void Describe(TypeBuilder<PuttingPlaceController>& t);

 private:
  std::string _puttingPlaceId;
  int _progressId = 0;
  StateEnum state = StateEnum::Close;
  std::optional<SaveDataInLevel> sdl;
  StateCallback _action;
  bool _started = false;

  void Place();
};

class TapSwapButton : public Component, public IData {
 public:
  using TapCallback = std::function<void(TapSwapButton*)>;
  void Setup(int id, TapCallback onTap);
  void OnClick() override;
  void Float();
  void ResumeScale();
  const std::string& GetKey() const { return _key; }
  int GetSwapId() const { return _swapId; }
  void SetSwapId(int id) { _swapId = id; }
  void EnableBlocker() { _blocker = true; }
  bool IsBlocked() const { return _blocker; }
  std::string GetId() override { return {}; }
  int GetProgress() override { return -1; }
  void UnLock() override {}
  void ActionElement(StateCallback) override {}

  bool WantsUpdate() const override { return false; }
  bool WantsPostUpdate() const override { return false; }
  static void Describe(TypeBuilder<TapSwapButton>& t);

 private:
  Vec2 _offset{};
  float _scaleSelected = 1;
  std::string _key;
  int _swapId = 0;
  Event<TapSwapButton*> _onTap;
  Transform* _rect = nullptr;
  Vec2 _firstPos{};
  bool _blocker = false;
  bool _listening = false;
};

class TapSwapObject : public Component, public IData {
 public:
  using TapCallback = std::function<void(TapSwapObject*)>;
  void Setup(int id, TapCallback onTap);
  void OnClick() override;
  void Float();
  void ResumePos();
  const std::string& GetKey() const { return _key; }
  int GetSwapId() const { return _swapId; }
  void SetSwapId(int id) { _swapId = id; }
  std::string GetId() override { return {}; }
  int GetProgress() override { return -1; }
  void UnLock() override {}
  void ActionElement(StateCallback) override {}

  bool WantsUpdate() const override { return false; }
  bool WantsPostUpdate() const override { return false; }
  static void Describe(TypeBuilder<TapSwapObject>& t);

 private:
  Vec3 _offset{};
  std::string _key;
  int _swapId = 0;
  Event<TapSwapObject*> _onTap;
  Vec3 _defaultPos{};
  bool _floating = false;
};

// The swap puzzle of world pieces. `_objects[i]` is the piece standing in place i; the places are where the
// pieces stand when the puzzle starts. A tap lifts a piece, a tap on it again puts it back, a tap on another
// piece exchanges the two. When the pieces' keys joined in place order equal `_answer`, the bus's ActionOpen is
// raised for `_openId`, and the pieces take no more taps once that door has opened. The order of the pieces and
// whether the puzzle is solved are saved under the id of the UniqueId of the object.
class TapSwapObjectGroup : public Component {
 public:
  void OnTapSwapObject(TapSwapObject* tapped);
  std::string CurrentAnswer() const;
  bool IsSolved() const { return _state == StateEnum::Open; }

  void OnStart() override;
  void OnEnable() override;
  void OnDisable() override;
  bool WantsUpdate() const override { return false; }
  bool WantsPostUpdate() const override { return false; }
  static void Describe(TypeBuilder<TapSwapObjectGroup>& t);

 private:
  std::string _openId;
  std::string _answer;
  std::vector<Ref<TapSwapObject>> _objects;
  Asset<AudioClip> _keyAudioClip;
  // Run-time.
  std::string _id;
  StateEnum _state = StateEnum::Close;
  std::vector<Vec3> _places;
  std::vector<int> _order;  // _order[place] = index of that piece in the scene's list
  std::vector<Ref<TapSwapObject>> _pieces;  // the scene's list, kept
  Ref<TapSwapObject> _selected;
  std::optional<SaveDataInLevel> _sdil;
  bool _started = false;

  void Arrange();
  void Swap(int placeA, int placeB);
  void CheckAnswer();
  void OnSolved();
  void OnSave();
  void WriteOwnEntries();
};

}  // namespace zr
