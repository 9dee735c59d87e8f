#pragma once
// Controls around tappable objects:
//  - EventButton connects an interface button to the IData it belongs to: a click runs the object's OnClick
//    (unless the scene already wires a listener calling a method named "OnClick") and, on a door, then lets the
//    inventory try the selected item on the door.
//  - ActionController watches several objects and unlocks a target once each has reached its required state.
//  - UnlockObject lets the player use the selected item by tapping a scene object.
//  - ButtonClick is a small base for button scripts.
#include <string>
#include <vector>

#include "game_state/GameInterfaces.h"
#include "platform/core/Object.h"
#include "platform/scene/FieldCodec.h"
#include "platform/ui/PointerEvents.h"

namespace zr {

template <class T>
class TypeBuilder;
class Button;

class EventButton : public Component {
 public:
  // Reports the progress of the object to the level's progress flags.
  void OnUnlock();
  // Lets the inventory try the selected item on the object; a wrong item runs the door's tap event.
  void ItemUnlockDoor();
  IData* Data() const { return _data.Get(); }

  void OnCreate() override;
  bool WantsUpdate() const override { return false; }
  bool WantsPostUpdate() const override { return false; }

  static void Describe(TypeBuilder<EventButton>& t);

 private:
  Ref<SceneObject> _event;
  Ref<Button> _button;
  Ref<IData> _data;
  Ref<ITapEventOnNoUnlock> _doorsTapEvent;
};

// One condition of a condition watcher: an object and the state number it must reach.
struct ActionItemProperty : RecordBase {
  Ref<SceneObject> _conditionObject;
  int _stateNumber = 1;
  static void Describe(TypeBuilder<ActionItemProperty>& t);
};

class ActionController : public Component {
 public:
  struct ActionClass {
    Ref<IData> data;
    int stateNumber = 1;
    bool isUsed = false;
  };

  // Marks the elements whose object has the id (a non-empty one) as met or not, then checks the condition.
  void ChooseSelectedElement(const std::string& id, int stateNumber);
  // The same for the elements of one object: what an element's state-change callback calls.
  void ChooseElementOf(IData* data, int stateNumber);
  void CheckCondition();
  const std::vector<ActionClass>& Elements() const { return _activedElements; }
  bool WasPlayed() const { return _wasPlayed; }

  void OnStart() override;
  bool WantsUpdate() const override { return false; }
  bool WantsPostUpdate() const override { return false; }

  static void Describe(TypeBuilder<ActionController>& t);

 private:
  std::vector<ActionItemProperty> _ConditionElementsObjects;
  Ref<SceneObject> _nextObjectChangeState;
  bool _isOneTime = true;
  Ref<IData> _nextObjectChangeStateIdata;
  std::vector<ActionClass> _activedElements;
  bool _wasPlayed = false;
};

class UnlockObject : public Component, public IPointerClickHandler {
 public:
  void OnPointerClick(const PointerEventData& data) override;
  bool WantsUpdate() const override { return false; }
  bool WantsPostUpdate() const override { return false; }
  static void Describe(TypeBuilder<UnlockObject>& t);

 private:
  Ref<SceneObject> _inventory;
};

class ButtonClick : public Component {
 public:
  virtual void Click();
  Button* GetButton() const { return _button.Get(); }

  void OnCreate() override;
  void OnEnable() override;
  void OnDisable() override;
  bool WantsUpdate() const override { return false; }
  bool WantsPostUpdate() const override { return false; }

  static void Describe(TypeBuilder<ButtonClick>& t);

 protected:
  Ref<Button> _button;
};

}  // namespace zr
