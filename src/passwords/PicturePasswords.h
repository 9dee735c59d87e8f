/*
 * Declares two puzzle components that read an answer string off scene objects and leave the
 * judging to a CheckPassword member. Each passes its frame update on to that checker through Tick.
 * The swap puzzle also implements IData, so callers holding only that interface can fetch its id,
 * unlock it through Change or hand it a state callback. It keeps a StateEnum and optional level
 * save data beside the puzzle itself, which the icon puzzle does not.
 */
#pragma once
// Two more arranged passwords:
//  - ImagePasswordController: a panel of picture icons paged by tapping; each icon's page index, joined, makes the
//    answer, checked after every page turn or when the OK button is pressed;
//  - SwapObjectPasswordController: pieces (TapSwapButton) exchanged two at a time; their keys in place order make
//    the answer. It saves whether it is solved under a stable id.
#include <optional>
#include <string>
#include <vector>

#include "game_state/GameInterfaces.h"
#include "game_state/SaveDataInLevel.h"
#include "game_state/StateEnum.h"
#include "passwords/CheckPassword.h"
#include "platform/core/Object.h"
#include "platform/scene/Assets.h"
#include "platform/ui/PointerEvents.h"

namespace zr {

template <class T>
class TypeBuilder;
class AudioSource;
class Button;
class IconKeyController;
class SoundController;
class TapSwapButton;

class ImagePasswordController : public Component {
 public:
  void ClickOkButton();
  void Open();
  void OpenItem();
  void ClosePanel();
  void EventAction_ShowPswPanel(const std::string& id);
  std::string CurrentAnswer() const;
  const CheckPassword& Checker() const { return _checker; }

  void OnCreate() override;
  void OnStart() override;
  void OnEnable() override;
  void OnDisable() override;
  // The checker is a plain member, so its Tick has to be driven from the owner's update.
  void OnUpdate() override { _checker.Tick(); }
  bool WantsPostUpdate() const override { return false; }
  static void Describe(TypeBuilder<ImagePasswordController>& t);

 private:
  std::string _openItemId;
  std::string _password;
  std::vector<Ref<IconKeyController>> _iconKeyControllers;
  Ref<SceneObject> _panel;
  Ref<Button> _okButton;
  Ref<Button> _closeButton;
  float _pauseWhenOpen = 0;

  int _numberOfIcons = 0;
  CheckPassword _checker;
  bool _requestSent = false;
};

class SwapObjectPasswordController : public Component, public IData, public IPointerClickHandler {
 public:
  void OnTapSwapObject(TapSwapButton* tapped);
  void Swap(TapSwapButton* a, TapSwapButton* b);
  void CheckAnswer();
  void TryOpenToDoorWithPause();
  void TryOpenToDoor();
  void OnUnlock();
  void Change();
  std::string CurrentAnswer() const;
  const std::string& SaveId() const { return _id; }
  StateEnum State() const { return _state; }
  AudioSource* KeySound() const { return _keySound.Get(); }
  TapSwapButton* Selected() const { return _selectedObject.Get(); }

  // Callers of IData see _openId, while SaveId() returns _id. These are separate strings, so one
  // must not be passed where the other is expected.
  std::string GetId() override { return _openId; }
  void OnClick() override {}
  void UnLock() override { Change(); }
  // One callback is held at a time: a second call replaces the first.
  void ActionElement(StateCallback callback) override { _action = std::move(callback); }
  // The constant -1 is returned in every state, so it can't be used to tell how far the puzzle has
  // got.
  int GetProgress() override { return -1; }
  void OnPointerClick(const PointerEventData& data) override;

  void OnCreate() override;
  void OnEnable() override;
  void OnDisable() override;
  void OnStart() override;
  void OnUpdate() override { _checker.Tick(); }
  bool WantsPostUpdate() const override { return false; }
  static void Describe(TypeBuilder<SwapObjectPasswordController>& t);

 private:
  void OnActionOpen(const std::string& id, const std::function<void()>& callback);
  void OnSave();
  void MakeChecker();

  std::string _openId;
  std::string _answer;
  std::vector<Ref<SceneObject>> _positions;
  std::vector<Ref<TapSwapButton>> _objects;
  Asset<AudioClip> _changeClip;
  float _pauseWhenOpen = 0;
  bool _blockInputAlreadyUnlocked = false;
  Asset<AudioClip> _keyAudioClip;

  Ref<SoundController> _soundController;
  std::string _id;
  StateEnum _state = StateEnum::Close;
  // Empty until it is filled after construction, so test it before use.
  std::optional<SaveDataInLevel> _sdLevel;
  StateCallback _action;
  // Read through Get(), which makes null a normal result of Selected() when no piece is held.
  Ref<TapSwapButton> _selectedObject;
  CheckPassword _checker;
  Ref<AudioSource> _keySound;
  bool _requestSent = false;
  std::string _current;
};

}  // namespace zr
