#pragma once
// The keypad password: a panel with character keys, a row of answer fields, a delete key and an enter key. A
// locked door announces its id when tapped; the panel with that id shows; the right answer, confirmed after the
// checker's delay and the panel's pause, asks the door to unlock, and the door's callback hides the panel.
#include <string>
#include <vector>

#include "passwords/CheckPassword.h"
#include "platform/core/Object.h"
#include "platform/scene/FieldCodec.h"

namespace zr {

template <class T>
class TypeBuilder;
class Button;
class InputField;

enum class KeyButtonOptionEnum { Default = 0, Delete = 1, Enter = 2 };
inline std::span<const EnumName<KeyButtonOptionEnum>> DescribeEnum(KeyButtonOptionEnum) {
  static const EnumName<KeyButtonOptionEnum> v[] = {
      {KeyButtonOptionEnum::Default, "Default"}, {KeyButtonOptionEnum::Delete, "Delete"},
      {KeyButtonOptionEnum::Enter, "Enter"}};
  return v;
}

class PswKeyButtonController : public Component {
 public:
  KeyButtonOptionEnum ButtonCode() const { return _buttonCode; }
  const std::string& Value() const { return _value; }

  void OnStart() override;
  bool WantsUpdate() const override { return false; }
  bool WantsPostUpdate() const override { return false; }
  static void Describe(TypeBuilder<PswKeyButtonController>& t);

 private:
  KeyButtonOptionEnum _buttonCode = KeyButtonOptionEnum::Default;
  std::string _value;
};

class InputFieldPswController : public Component {
 public:
  void SetInputFieldPswController(int countKeys);
  void SetFields(int countKeys);
  void AddKey(char c);
  void DeleteLastKey();
  std::string GetPSW() const;
  int TotalCount() const { return _totalCount; }
  int CurrentItem() const { return _currentItem; }
  const std::vector<Ref<InputField>>& Fields() const { return _inputFields; }

  void OnStart() override;
  void OnDisable() override;
  void OnDestroy() override;
  bool WantsUpdate() const override { return false; }
  bool WantsPostUpdate() const override { return false; }
  static void Describe(TypeBuilder<InputFieldPswController>& t);

 private:
  Ref<SceneObject> _inputFieldTemplate;
  std::vector<Ref<InputField>> _inputFields;
  bool _hasFields = false;
  int _currentItem = 0;
  int _totalCount = 0;
};

class PasswordPanel : public Component {
 public:
  // Checks an answer (also the handler of the bus's EnteredPassword).
  void OpenItem(const std::string& password);
  void Open();
  void PauseOpen();
  void EventAction_ShowPswPanel(const std::string& itemId);
  void ClickButton(KeyButtonOptionEnum key, const std::string& value);
  void ClosePanel();

  const std::string& OpenItemId() const { return _openItemId; }
  const CheckPassword& Checker() const { return _checker; }
  bool IsRequestSent() const { return _requestSent; }

  void OnCreate() override;
  void OnStart() override;
  void OnEnable() override;
  void OnDisable() override;
  void OnUpdate() override;
  bool WantsPostUpdate() const override { return false; }
  static void Describe(TypeBuilder<PasswordPanel>& t);

 private:
  std::string _openItemId;
  std::string _password;
  Ref<InputFieldPswController> _inputFieldPswController;
  Ref<SceneObject> _keyBoardParent;
  Ref<SceneObject> _panelObject;
  float _pauseWhenOpen = 2;
  Ref<Button> _closeButton;

  int _numberOfKeys = 0;
  std::vector<Ref<Button>> _buttons;
  CheckPassword _checker;
  bool _requestSent = false;
};

}  // namespace zr
