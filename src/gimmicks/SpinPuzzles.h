#pragma once
// Combination locks that open a guarded object through the bus (ActionOpen):
//  - Spin: one drum, a strip of labelled cells (SpinItem) that the player drags up and down (or sideways); the
//    strip wraps round. Released fast it spins on and slows down; then it settles so that a cell stands in the
//    centre, and runs its rest callback once. Settling never overshoots its alignment, so a drum comes to rest
//    at any frame rate.
//  - SpinPanelController: a panel of drums shown by the password-panel request for its guarded id; when the
//    drums read the password, the guarded object opens after a pause (one open request per solve).
//  - OrderSwitchController: watches stepping objects (ItemRotateAndMoveController) and opens its object when they
//    are pressed in the given order.
// Neither puzzle saves a state of its own: the guarded object's saved state keeps the level open.
#include <functional>
#include <span>
#include <string>
#include <vector>

#include "game_state/EventAction.h"
#include "game_state/StateEnum.h"
#include "items/InventoryController.h"  // DirectionEnum
#include "platform/core/Object.h"
#include "platform/scene/FieldCodec.h"
#include "platform/tween/TweenEngine.h"
#include "platform/ui/PointerEvents.h"

namespace zr {

template <class T>
class TypeBuilder;
class Button;
class ItemRotateAndMoveController;
class Text;


class SpinItem : public Component {
 public:
  const std::string& GetValue() const { return _value; }
  void OnCreate() override;
  bool WantsUpdate() const override { return false; }
  bool WantsPostUpdate() const override { return false; }
  static void Describe(TypeBuilder<SpinItem>& t);

 private:
  std::string _value;
  Ref<Text> _text;
};

class Spin : public Component, public IBeginDragHandler, public IDragHandler, public IEndDragHandler {
 public:
  enum class Phase { Idle, Dragged, SpinningOn, Settling };

  void Setup();
  // Moves every cell by delta along the axis, then recycles the cells that left the strip.
  void RotateObj(float delta);
  // Settles towards the nearest alignment in `direction` (+1, -1, or 0 for the nearer one).
  void CheckEnd(float direction);
  void CheckPosition();
  int FindWinNumber() const;
  std::string GetValue() const;
  void AddListener(std::function<void()> callback) { _callBackAction = std::move(callback); }
  void SetRect(SceneObject* rect);

  // The release, as the end of a drag with `lastDelta` pixels of movement along the axis in its last step.
  void Release(float lastDelta);

  Phase CurrentPhase() const { return _phase; }
  int Index() const { return index; }
  float Size() const { return _size; }
  float CellPosition(int i) const;

  void OnBeginDrag(const PointerEventData& data) override;
  void OnDrag(const PointerEventData& data) override;
  void OnEndDrag(const PointerEventData& data) override;

  void OnStart() override;
  void OnUpdate() override;
  void OnDisable() override;
  bool WantsPostUpdate() const override { return false; }

  static void Describe(TypeBuilder<Spin>& t);

  std::vector<Ref<SceneObject>> Rects;
  float AutoRotateThreshold = 10;

 private:
  static constexpr float SETTLE_SPEED = 200;  // pixels per second
  static constexpr float SETTLE_TOLERANCE = 2;

  DirectionEnum _direction = DirectionEnum::Vertical;
  std::function<void()> _callBackAction;
  float _size = 0;
  int index = 0;
  bool _isHorizontal = false;

  // Run-time.
  Phase _phase = Phase::Idle;
  float _speed = 0;
  float _sign = 1;
  float _settleDirection = 0;
  float _settleLeft = 0;  // pixels still to move before the index cell is aligned
  float _lastDelta = 0;
  bool _isSetup = false;

  float Axis(Vec2 v) const { return _isHorizontal ? v.x : v.y; }
  void SetCellPosition(int i, float p);
  void FinishSettling();
};

class SpinPanelController : public Component {
 public:
  void GetPassword();
  void OpenItem();
  void ClosePanel();
  StateEnum State() const { return _state; }
  const std::string& OpenItemId() const { return _openItemId; }

  void OnStart() override;
  void OnEnable() override;
  void OnDisable() override;
  bool WantsUpdate() const override { return false; }
  bool WantsPostUpdate() const override { return false; }

  static void Describe(TypeBuilder<SpinPanelController>& t);

 private:
  std::string _openItemId;
  std::string _password;
  std::vector<Ref<Spin>> _spins;
  Ref<SceneObject> _parentGO;
  Ref<Button> _okButton, _closeButton;
  float _pauseWhenOpen = 2;
  StateEnum _state = StateEnum::Close;

  bool _started = false;
  TweenHandle _openCall;

  void OnShowPswPanel(const std::string& id);
};

class OrderSwitchController : public Component {
 public:
  void OnPushedSwitch(StateEnum state, int numOfSwitch);
  void OnUnlock();
  StateEnum State() const { return _state; }
  const std::vector<int>& AnswerInput() const { return answerInput; }

  void OnStart() override;
  void OnDestroy() override;
  bool WantsUpdate() const override { return false; }
  bool WantsPostUpdate() const override { return false; }

  static void Describe(TypeBuilder<OrderSwitchController>& t);

 private:
  std::string _openId;
  std::vector<int> switchOrderAnswer;
  std::vector<Ref<ItemRotateAndMoveController>> switches;
  std::vector<int> answerInput;
  StateEnum _state = StateEnum::Close;
  std::string _id;
};

}  // namespace zr
