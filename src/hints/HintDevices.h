#pragma once
// The two small hint devices beside the progress hints, and the message dialog they use:
//  - TapHint: messages attached to a tappable object, shown by the dialog one at a time (or all as a paged
//    sequence), for a number of cycles; a direct pointer click silences it for the rest of the level.
//  - HintsController: the map hint, a panel with the level's map picture, with a counted number of uses (a use
//    is counted when the map is closed).
//  - Dialog: the modal message dialog (a scene singleton): a self-closing message, or a sequence paged with the
//    continue button that blocks world taps until its last message is acknowledged.
#include <string>
#include <vector>

#include "game_state/GameInterfaces.h"
#include "platform/core/Object.h"
#include "platform/ui/PointerEvents.h"
#include "utility/Singleton.h"

namespace zr {

template <class T>
class TypeBuilder;
class Button;
class Image;
class Text;

class TapHint : public Component, public IData, public IPointerClickHandler {
 public:
  static constexpr const char* TAP_HINT_ID = "TapHint";

  std::string GetId() override { return TAP_HINT_ID; }
  void OnClick() override;
  void UnLock() override {}
  void ActionElement(StateCallback) override {}
  int GetProgress() override { return _progressId; }
  void OnPointerClick(const PointerEventData& data) override;

  void OnStart() override;
  bool WantsUpdate() const override { return false; }
  bool WantsPostUpdate() const override { return false; }

  static void Describe(TypeBuilder<TapHint>& t);

 private:
  bool _isMultiMessages = false;
  bool _playOnStart = false;
  std::vector<std::string> _text;
  int _numberOfShowCycles = -1;
  int _progressId = 0;
  bool _isUnlock = false;
  int _messageIndex = 0;
};

class HintsController : public Component {
 public:
  void ShowHint();
  void HideHint();
  void AddShowHitsCounter();
  bool IsShown() const { return _isShow; }

  void OnCreate() override;
  void OnEnable() override;
  void OnDisable() override;
  bool WantsUpdate() const override { return false; }
  bool WantsPostUpdate() const override { return false; }

  static void Describe(TypeBuilder<HintsController>& t);

 private:
  bool _AreHintsForCurrentLevel = false;
  bool _AreHintsLimited = false;
  int _numberOfHints = 0;
  Ref<Button> _buttonShowHint;
  Ref<SceneObject> _hintParent;
  Ref<Text> _numberOfHintsTextField;
  Ref<Image> _hintImage;
  bool _isShow = false;
  Ref<Button> _hideButton;

  void ShowCount();
};

class Dialog : public Singleton<Dialog> {
 public:
  void ShowWaitingMessage(const std::string& message);
  void ShowInformationMessage(const std::vector<std::string>& messages);
  void ShowInformationMessage();
  void NextMessage();
  void SetActive(bool visible);

  bool IsWaitingMessageActive() const { return _waitingMessageActive; }
  int MessageIndex() const { return _messageIndex; }

  void OnCreate() override;
  void OnEnable() override;
  void OnDisable() override;
  void OnUpdate() override;
  bool WantsPostUpdate() const override { return false; }

  static void Describe(TypeBuilder<Dialog>& t);

 private:
  Ref<Text> _text;
  Ref<SceneObject> _messageObject;
  Ref<Button> _continueButton;
  float _minTimeWaintingMessageDisplayed = 1;
  float _waitingMessageTime = 0;
  bool _waitingMessageActive = false;
  bool _closeWaitingMessage = false;
  int _messageIndex = 0;
  std::vector<std::string> _messages;

  void ShowCurrent();
};

}  // namespace zr
