#pragma once
// Tap events: scripted groups of door modules run when the event is tapped or triggered by another component.
//
// TapEvent, one-shot mode: Close until tapped, then Open (done); the modules run on every tap. Switch mode: Open
// means armed, Close used; tapping an armed event runs its modules and re-arms its pair. With saving on, the
// event takes its id from the UniqueId of its object and restores its state at creation, running its modules
// from saved data when it had been done (one-shot Open, switch Close).
//
// TapEvent_Switch: an on/off switch drawn as two buttons (Open: the open button is shown; Close: the close
// button); every click toggles and runs the modules. A restored switch runs its modules from saved data when it
// was Open and shows the button of its saved state, keeping that state.
#include <optional>
#include <string>
#include <vector>

#include "game_state/GameInterfaces.h"
#include "game_state/SaveDataInLevel.h"
#include "game_state/StateEnum.h"
#include "gimmicks/IDoorControllerModule.h"
#include "platform/core/Object.h"

namespace zr {

template <class T>
class TypeBuilder;
class Button;

// The ordered door modules of an object (the order of DoorController::MoveToLastSelfDeactiveMod).
std::vector<Ref<IDoorControllerModule>> CollectOrderedModules(SceneObject* object);
void RunModules(const std::vector<Ref<IDoorControllerModule>>& modules, bool bySaveData);
// Reports a progress id above 0 to the level's progress flags, when there are any.
void ReportProgress(int progressId);

class TapEvent : public Component, public IData, public ProgressSetter {
 public:
  void OnClick() override;
  void UnlockModules(bool fromSaveData);
  void UnlockFromSaveData() { UnlockModules(true); }
  std::string GetId() override { return {}; }
  void UnLock() override {}
  void ActionElement(StateCallback) override {}
  int GetProgress() override { return _progressId; }
  void SetProgressId(int progressId) override { _progressId = progressId; }
  SceneObject* GetSceneObject() override { return Owner(); }
  void SetState(StateEnum state) { _state = state; }
  StateEnum State() const { return _state; }
  const std::string& StoreId() const { return _id; }

  void OnCreate() override;
  void OnEnable() override;
  void OnDisable() override;
  bool WantsUpdate() const override { return false; }
  bool WantsPostUpdate() const override { return false; }

  static void Describe(TypeBuilder<TapEvent>& t);

 private:
  int _progressId = 0;
  std::string _id;
  bool _isSaveCurrentState = true;
  bool _isDisableSelfIfTapped = false;
  bool _isSwitchState = false;
  Ref<SceneObject> _pairObject;
  std::vector<Ref<IDoorControllerModule>> _modules;
  std::optional<SaveDataInLevel> _sdil;
  StateEnum _state = StateEnum::Close;

  void ApplySelfDeactivation();
  void OnSave();
};

class TapEvent_Switch : public Component, public IData {
 public:
  void OnClick() override;
  void UnlockFromSaveData() { RunModules(_modules, true); }
  std::string GetId() override { return {}; }
  void UnLock() override {}
  void ActionElement(StateCallback) override {}
  int GetProgress() override { return _progressId; }
  StateEnum State() const { return _state; }

  void OnCreate() override;
  void OnEnable() override;
  void OnDisable() override;
  bool WantsUpdate() const override { return false; }
  bool WantsPostUpdate() const override { return false; }

  static void Describe(TypeBuilder<TapEvent_Switch>& t);

 private:
  Ref<Button> _closeObject;
  Ref<Button> _openObject;
  bool _isOpenDefault = false;
  int _progressId = 0;
  std::string _id;
  std::vector<Ref<IDoorControllerModule>> _modules;
  std::optional<SaveDataInLevel> _sdil;
  StateEnum _state = StateEnum::Close;

  void Show(Button* button, bool shown);
  void OnSave();
};

}  // namespace zr
