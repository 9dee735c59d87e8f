/*
 * Runs a keypad password from key press to door request. ClickButton turns a key into an edit of
 * the answer row or, for Enter, into a check of the whole row; text from the EnteredPassword event
 * goes to the same check. A correct answer then passes two waits, the checker's delay advanced in
 * OnUpdate and the pause started by Open, before PauseOpen sends the request. The door's callback
 * ends in ClosePanel. The row is sized from the password in OnCreate, and listeners live from
 * OnEnable to OnDisable.
 */
#include "passwords/PasswordPanel.h"

#include "game_state/EscapeEditorUtility.h"
#include "game_state/EventAction.h"
#include "passwords/PasswordFramework.h"
#include "platform/core/Log.h"
#include "platform/runtime/Engine.h"
#include "platform/scene/Registry.h"
#include "platform/ui/Graphics.h"
#include "platform/ui/Widgets.h"

namespace zr {

// ---------------------------------------------------------------- PswKeyButtonController

void PswKeyButtonController::OnStart() {
  // Only character keys need a value of exactly one char. A wrong length is just logged here, and
  // ClickButton later ignores such a key.
  if (_buttonCode == KeyButtonOptionEnum::Default && _value.size() != 1)
    Log::Error("ZuraviRozorov: Input one symbol " + Name());
  // Delete and Enter keys have no character: they keep their own label and name.
  if (!Owner() || _value.empty()) return;
  // The first direct child with a Text somewhere in its subtree gets the label; the search stops
  // there, so other texts on the key keep their content.
  for (size_t i = 0; i < Owner()->ChildCount(); ++i)
    if (Text* label = Owner()->Child(i)->FindInSubtree<Text>(true)) {
      label->SetText(_value);
      break;
    }
  Owner()->SetName(_value);
}

void PswKeyButtonController::Describe(TypeBuilder<PswKeyButtonController>& t) {
  t.Doc("One key of a keypad panel: a character key (`_value`, exactly one character), Delete or Enter.");
  t.Field("_buttonCode", &PswKeyButtonController::_buttonCode);
  t.Field("_value", &PswKeyButtonController::_value);
}

// ---------------------------------------------------------------- InputFieldPswController

void InputFieldPswController::OnStart() {
  // Only the copies are meant to show. SetFields activates each copy itself, so they appear
  // whether they are made before or after this.
  if (SceneObject* tpl = _inputFieldTemplate.Get()) tpl->SetActive(false);
}

// Asking again for the same count keeps the row and what is typed in it. _hasFields tells a row
// built with zero fields from one never built.
void InputFieldPswController::SetInputFieldPswController(int countKeys) {
  if (!_hasFields || static_cast<int>(_inputFields.size()) != countKeys) SetFields(countKeys);
}

void InputFieldPswController::SetFields(int countKeys) {
  _totalCount = countKeys < 0 ? 0 : countKeys;
  // The whole object of each old copy is destroyed, not just its InputField, because SetFields
  // instantiated that object.
  for (auto& f : _inputFields)
    if (InputField* field = f.Get())
      if (Engine* engine = Engine::Current()) engine->Destroy(field->Owner());
  _inputFields.clear();
  _hasFields = true;
  _currentItem = 0;
  SceneObject* tpl = _inputFieldTemplate.Get();
  Engine* engine = Engine::Current();
  if (!tpl || !engine || !Owner()) {
    // Without a template the row still gets empty slots, so that AddKey, which checks only against
    // _totalCount, stays inside the vector.
    _inputFields.resize(static_cast<size_t>(_totalCount));
    return;
  }
  for (int i = 0; i < _totalCount; ++i) {
    SceneObject* copy = engine->Instantiate(*tpl, Owner());
    copy->SetName(tpl->Name() + " " + std::to_string(i + 1));
    copy->SetActive(true);
    _inputFields.emplace_back(copy->GetComponent<InputField>());
  }
}

// _currentItem is the index of the next field to fill. With four fields it is 4 after the fourth
// key, and a fifth key is dropped.
void InputFieldPswController::AddKey(char c) {
  if (_currentItem >= _totalCount) return;
  if (_currentItem < 0) _currentItem = 0;
  if (InputField* field = _inputFields[static_cast<size_t>(_currentItem)].Get()) field->SetText(std::string(1, c));
  ++_currentItem;
}

// Steps back first, since _currentItem points past the last typed character: after two keys it
// goes from 2 to 1 and field 1 is emptied. On an empty row it stays at 0.
void InputFieldPswController::DeleteLastKey() {
  _currentItem -= 1;
  if (_currentItem < 0) _currentItem = 0;
  if (_currentItem > _totalCount) _currentItem = _totalCount;
  // With no fields at all, index 0 is out of range as well, so the size is checked before the
  // access.
  if (_currentItem < static_cast<int>(_inputFields.size()))
    if (InputField* field = _inputFields[static_cast<size_t>(_currentItem)].Get()) field->SetText("");
}

// Empty fields add nothing, so a row of four with three filled gives three characters and cannot
// equal a four-character password.
std::string InputFieldPswController::GetPSW() const {
  std::string text;
  for (auto& f : _inputFields)
    if (InputField* field = f.Get()) text += field->GetText();
  return text;
}

// Clears the typed text together with the position, so the row starts from its first field when it
// is enabled again.
void InputFieldPswController::OnDisable() {
  for (auto& f : _inputFields)
    if (InputField* field = f.Get()) field->SetText("");
  _currentItem = 0;
}

void InputFieldPswController::OnDestroy() {
  if (Engine* engine = Engine::Current())
    for (auto& f : _inputFields)
      if (InputField* field = f.Get()) engine->Destroy(field->Owner());
  _inputFields.clear();
}

void InputFieldPswController::Describe(TypeBuilder<InputFieldPswController>& t) {
  t.Doc("The answer fields of a keypad: one copy of `_inputFieldTemplate` (an object with an InputField) per character.");
  t.Field("_inputFieldTemplate", &InputFieldPswController::_inputFieldTemplate);
  t.Method("DeleteLastKey", &InputFieldPswController::DeleteLastKey);
}

// ---------------------------------------------------------------- PasswordPanel

void PasswordPanel::OnCreate() {
  if (!_panelObject) Log::Error("ZuraviRozorov: PanelGameObject can't be null!!! " + Name());
  if (_password.empty()) Log::Warning("ZuraviRozorov: Pasword is empty " + Name());
  if (_openItemId.empty()) Log::Warning("ZuraviRozorov: Id Object For Open is empty " + Name());
  // The size counts chars, matching AddKey, which puts one char in each field.
  _numberOfKeys = static_cast<int>(_password.size());
  if (InputFieldPswController* fields = _inputFieldPswController.Get()) fields->SetInputFieldPswController(_numberOfKeys);
  _buttons.clear();
  // Only buttons that also carry a PswKeyButtonController count as keys; other buttons under the
  // keyboard get no key listener.
  if (SceneObject* keys = _keyBoardParent.Get())
    for (Button* b : keys->CollectInSubtree<Button>(true))
      if (b->GetComponent<PswKeyButtonController>()) _buttons.emplace_back(b);
  Ref<PasswordPanel> self(this);
  // The checker keeps its own copy of the password, so changing _password afterwards does not
  // change the expected answer. The -1 selects the default delay.
  _checker = CheckPassword(
      _password,
      [self] {
        if (PasswordPanel* p = self.Get()) p->Open();
      },
      -1);
}

// From here on both the comparison in EventAction_ShowPswPanel and the door request use the
// connected id instead of the one set in the scene.
void PasswordPanel::OnStart() { _openItemId = EscapeEditorUtility::ConnectId(_openItemId); }

void PasswordPanel::OnEnable() {
  Listen(EventAction::EnteredPassword, this, &PasswordPanel::OpenItem);
  Listen(EventAction::ShowPswPanel, this, &PasswordPanel::EventAction_ShowPswPanel);
  Ref<PasswordPanel> self(this);
  for (auto& b : _buttons) {
    Button* button = b.Get();
    if (!button) continue;
    Ref<PswKeyButtonController> key(button->GetComponent<PswKeyButtonController>());
    // The key lets OnDisable find this listener again. All buttons can share it because each has
    // its own event. The character and code are read at click time through the Ref.
    button->OnClickEvent().AddListener(
        MemberKey(this, &PasswordPanel::ClickButton),
        [self, key] {
          PasswordPanel* p = self.Get();
          PswKeyButtonController* k = key.Get();
          if (p && k) p->ClickButton(k->ButtonCode(), k->Value());
        },
        weak_from_this());
  }
  if (Button* close = _closeButton.Get())
    close->OnClickEvent().AddListener(
        MemberKey(this, &PasswordPanel::ClosePanel),
        [self] {
          if (PasswordPanel* p = self.Get()) p->ClosePanel();
        },
        weak_from_this());
}

// Every registration made in OnEnable needs its counterpart here under the same key; change the
// two together.
void PasswordPanel::OnDisable() {
  Unlisten(EventAction::EnteredPassword, this, &PasswordPanel::OpenItem);
  Unlisten(EventAction::ShowPswPanel, this, &PasswordPanel::EventAction_ShowPswPanel);
  for (auto& b : _buttons)
    if (Button* button = b.Get()) button->OnClickEvent().RemoveListener(MemberKey(this, &PasswordPanel::ClickButton));
  if (Button* close = _closeButton.Get()) close->OnClickEvent().RemoveListener(MemberKey(this, &PasswordPanel::ClosePanel));
}

// The checker has no clock of its own, so the confirmation delay advances only through this call.
void PasswordPanel::OnUpdate() { _checker.Tick(); }

void PasswordPanel::EventAction_ShowPswPanel(const std::string& itemId) {
  if (itemId != _openItemId) return;
  if (SceneObject* panel = _panelObject.Get()) panel->SetActive(true);
  // From now on world taps are ignored until ClosePanel releases the lock.
  SetPasswordTapLock(true);
}

void PasswordPanel::ClickButton(KeyButtonOptionEnum key, const std::string& value) {
  InputFieldPswController* fields = _inputFieldPswController.Get();
  switch (key) {
    case KeyButtonOptionEnum::Delete:
      if (fields) fields->DeleteLastKey();
      break;
    case KeyButtonOptionEnum::Enter:
      OpenItem(fields ? fields->GetPSW() : std::string());
      break;
    default:
      // The length test protects value[0] and skips keys that OnStart reported as badly set up.
      if (value.size() == 1 && fields) fields->AddKey(value[0]);
      break;
  }
}

void PasswordPanel::OpenItem(const std::string& password) { _checker.CheckAnswer(password); }

// Called by the checker once its delay has run out. The second wait, _pauseWhenOpen, is 2 seconds
// unless the scene sets another value.
void PasswordPanel::Open() {
  Ref<PasswordPanel> self(this);
  PasswordPause(
      this, PauseRunner::PlayerController,
      [self] {
        if (PasswordPanel* p = self.Get()) p->PauseOpen();
      },
      _pauseWhenOpen);
}

void PasswordPanel::PauseOpen() {
  // The checker fires once, so this runs once per panel; the flag also keeps a scene event from asking twice.
  if (_requestSent) return;
  _requestSent = true;
  Ref<PasswordPanel> self(this);
  EventAction::SetEvent(_openItemId, [self] {
    if (PasswordPanel* p = self.Get()) p->ClosePanel();
  });
}

// The lock is released even when the panel object is gone; otherwise taps in the world would stay
// ignored. Both the close button and the door's callback end here.
void PasswordPanel::ClosePanel() {
  SetPasswordTapLock(false);
  if (SceneObject* panel = _panelObject.Get()) panel->SetActive(false);
}

void PasswordPanel::Describe(TypeBuilder<PasswordPanel>& t) {
  t.Doc("A keypad password panel: shows for its door's id, checks the entered text and asks the door to unlock.");
  t.Field("_openItemId", &PasswordPanel::_openItemId);
  t.Field("_password", &PasswordPanel::_password);
  t.Field("_inputFieldPswController", &PasswordPanel::_inputFieldPswController);
  t.Field("_keyBoardParent", &PasswordPanel::_keyBoardParent);
  t.Field("_panelObject", &PasswordPanel::_panelObject);
  t.Field("_pauseWhenOpen", &PasswordPanel::_pauseWhenOpen);
  t.Field("_closeButton", &PasswordPanel::_closeButton);
  t.Method("ClosePanel", &PasswordPanel::ClosePanel);
  t.Method("OpenItem", &PasswordPanel::OpenItem);
}

}  // namespace zr
