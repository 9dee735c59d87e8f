/*
 * Routes clicks and state reports to tappable objects. A button click reaches the IData found at
 * creation and, on a door, then the inventory with the selected item. Condition objects report
 * state numbers through callbacks, which mark a watcher's elements as met until its target can be
 * unlocked. The seams are function slots that may be unset, so each is tested before its call.
 * Click handlers hold a Ref and resolve it when the click comes, since the object may be gone by
 * then.
 */
#include "gimmicks/TapControls.h"

#include "game_state/ProgressIndexManager.h"
#include "gimmicks/DoorController.h"
#include "gimmicks/GimmickSeams.h"
#include "gimmicks/TapEvent.h"
#include "platform/core/Log.h"
#include "platform/scene/Registry.h"
#include "platform/scene/SceneEvent.h"
#include "platform/ui/Widgets.h"

namespace zr {

// ---------------------------------------------------------------- EventButton

void EventButton::OnCreate() {
  if (!_button && Owner()) _button.Reset(Owner()->GetComponent<Button>());
  // With `_event` set, the data comes from that object alone: if it has no IData, the owner's is
  // not tried and no tap listener is added.
  SceneObject* source = _event ? _event.Get() : Owner();
  _data.Reset(source ? source->GetComponent<IData>() : nullptr);
  Button* button = _button.Get();
  // The door test looks at the owner, not at `_event`, so a separate button that points to a door
  // through `_event` does not get the item try.
  bool door = Owner() && Owner()->GetComponent<DoorController>();
  if (door) _doorsTapEvent.Reset(Owner()->GetComponent<ITapEventOnNoUnlock>());
  if (!button) return;
  // The object's own tap, unless the scene wired one already. It comes first, as a wired one would (listeners
  // configured in the scene run before those added at run time).
  bool wired = false;
  // Only the method name is compared. Without this test a wired object would run its OnClick twice
  // per click, which would turn a switch straight back.
  for (const StoredListener& l : button->OnClickEvent().StoredListeners())
    if (l.method == "OnClick") wired = true;
  if (_data && !wired) {
    Ref<IData> data = _data;
    button->OnClickEvent().AddListener(
        ListenerKey{this, "IData.OnClick"},
        [data] {
          if (IData* d = data.Get()) d->OnClick();
        },
        weak_from_this());
  }
  // On a door the tap also tries the selected item on it.
  if (door) {
    Ref<EventButton> self(this);
    button->OnClickEvent().AddListener(
        MemberKey(this, &EventButton::ItemUnlockDoor),
        [self] {
          if (EventButton* b = self.Get()) b->ItemUnlockDoor();
        },
        weak_from_this());
  }
}

// The progress id is read at the time of the call, so a change made after OnCreate counts. The
// seam may be set and still return null, hence the second test.
void EventButton::OnUnlock() {
  IData* data = _data.Get();
  if (!data || !GimmickSeams().progress) return;
  if (IUnlockData* progress = GimmickSeams().progress()) progress->OnUnlock(data->GetProgress());
}

// `_doorsTapEvent` is filled for doors only; on another object null is passed as the event.
void EventButton::ItemUnlockDoor() {
  if (!GimmickSeams().tryUseItem) return;
  GimmickSeams().tryUseItem(nullptr, _data.Get(), _doorsTapEvent.Get());
}

void EventButton::Describe(TypeBuilder<EventButton>& t) {
  t.Doc("Connects a button to the tappable object (IData) it belongs to: the object's own, or that of `_event`.");
  t.Field("_event", &EventButton::_event);
  t.Field("_button", &EventButton::_button);
  t.Method("OnUnlock", &EventButton::OnUnlock);
  t.Method("ItemUnlockDoor", &EventButton::ItemUnlockDoor);
}

// ---------------------------------------------------------------- ActionController

void ActionItemProperty::Describe(TypeBuilder<ActionItemProperty>& t) {
  t.Field("_conditionObject", &ActionItemProperty::_conditionObject);
  t.Field("_stateNumber", &ActionItemProperty::_stateNumber);
}

// Builds the watch list afresh from the scene's fields. An entry with no object or no IData is
// left out, so the condition is judged on the others.
void ActionController::OnStart() {
  _wasPlayed = false;
  SceneObject* next = _nextObjectChangeState.Get();
  _nextObjectChangeStateIdata.Reset(next ? next->GetComponent<IData>() : nullptr);
  _activedElements.clear();
  Ref<ActionController> self(this);
  for (const ActionItemProperty& element : _ConditionElementsObjects) {
    SceneObject* o = element._conditionObject.Get();
    IData* data = o ? o->GetComponent<IData>() : nullptr;
    if (!data) continue;
    _activedElements.push_back(ActionClass{Ref<IData>(data), element._stateNumber, false});
    // The callback belongs to the object that reports: ids may be empty or shared (twin doors), so the report
    // is matched to the elements of that object, not to every element with the same id.
    Ref<IData> reporter(data);
    data->ActionElement([self, reporter](const std::string&, int state) {
      if (ActionController* c = self.Get()) c->ChooseElementOf(reporter.Get(), state);
    });
  }
}

// The mark follows the latest report, so the conditions must hold together: with a required state
// of 1, a report of 1 marks the element as met and a later 0 takes that back.
void ActionController::ChooseElementOf(IData* data, int stateNumber) {
  if (!data) return;
  for (ActionClass& e : _activedElements)
    if (e.data.Get() == data) e.isUsed = stateNumber == e.stateNumber;
  CheckCondition();
}

void ActionController::ChooseSelectedElement(const std::string& id, int stateNumber) {
  // An empty id names no element: id-less objects report through their own callbacks.
  if (!id.empty())
    for (ActionClass& e : _activedElements)
      if (IData* d = e.data.Get(); d && d->GetId() == id) e.isUsed = stateNumber == e.stateNumber;
  CheckCondition();
}

// Stops at the first unmet element. With `_isOneTime` the target is unlocked once per start;
// without it, each report that finds all elements met calls UnLock again.
void ActionController::CheckCondition() {
  for (const ActionClass& e : _activedElements)
    if (!e.isUsed) return;
  if (_wasPlayed) return;
  if (IData* target = _nextObjectChangeStateIdata.Get()) target->UnLock();
  if (_isOneTime) _wasPlayed = true;
}

void ActionController::Describe(TypeBuilder<ActionController>& t) {
  t.Doc("Unlocks `_nextObjectChangeState` once every condition object has reported its required state.");
  t.Field("_ConditionElementsObjects", &ActionController::_ConditionElementsObjects);
  t.Field("_nextObjectChangeState", &ActionController::_nextObjectChangeState);
  t.Field("_isOneTime", &ActionController::_isOneTime);
  t.Method("CheckCondition", &ActionController::CheckCondition);
}

// ---------------------------------------------------------------- UnlockObject

void UnlockObject::OnPointerClick(const PointerEventData&) {
  if (GimmickSeams().pointerClickWithItem) GimmickSeams().pointerClickWithItem(_inventory.Get(), Owner());
}

void UnlockObject::Describe(TypeBuilder<UnlockObject>& t) {
  t.Doc("A tap on the object tries the selected item on it.");
  t.Field("_inventory", &UnlockObject::_inventory);
}

// ---------------------------------------------------------------- ButtonClick

void ButtonClick::Click() { Log::Info("Base Click"); }

void ButtonClick::OnCreate() {
  if (!_button && Owner()) _button.Reset(Owner()->GetComponent<Button>());
}

// The lambda calls the virtual Click, so a derived script's override runs without a listener of
// its own. OnCreate has to come first, as it fills an empty `_button`.
void ButtonClick::OnEnable() {
  Button* button = _button.Get();
  if (!button) return;
  Ref<ButtonClick> self(this);
  button->OnClickEvent().AddListener(
      MemberKey(this, &ButtonClick::Click),
      [self] {
        if (ButtonClick* c = self.Get()) c->Click();
      },
      weak_from_this());
}

void ButtonClick::OnDisable() {
  if (Button* button = _button.Get()) button->OnClickEvent().RemoveAllListeners();
}

void ButtonClick::Describe(TypeBuilder<ButtonClick>& t) {
  t.Doc("A base for button scripts: its Click runs on every click of the object's button.");
  t.Method("Click", &ButtonClick::Click);
}

}  // namespace zr
