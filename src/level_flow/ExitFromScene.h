#pragma once
// The way out of a scene: a door, passage or final escape. A tap (or a door's exit module) saves the level's
// state, or erases it, fades the screen in over 0.5 s, waits `_waitTime` seconds more (unscaled time), destroys
// the objects of `_deleteOnExitList`, records the level as finished when it is its end, gives the container's
// play background the fade's colour and loads `_nextScene` through LoadSceneManager. One exit runs at most once.
//
// An erasing exit keeps the level erased until the next scene replaces this one: saves that happen while it
// fades (a door's save, the pause, focus or quit save) write nothing back.
#include <string>
#include <vector>

#include "game_state/GameInterfaces.h"
#include "platform/core/Object.h"
#include "platform/scene/Registry.h"

namespace zr {

class FadeInOut;

class ExitFromScene : public Component, public IData {
 public:
  static constexpr float FADE_TIME = 0.5f;

  // IData
  std::string GetId() override { return _id; }
  void OnClick() override;
  void UnLock() override {}
  void ActionElement(StateCallback) override {}
  int GetProgress() override { return _progressId; }

  bool InExiting() const { return _inExiting; }

  // Scene settings made in code (tests).
  void SetNextScene(std::string scene) { _nextScene = std::move(scene); }
  void SetEraseData(bool erase) { _isEraseData = erase; }
  void SetEndOfLevel(bool end) { _isEndOfLevel = end; }
  void SetFade(FadeInOut* fade);
  void SetWaitTime(float seconds) { _waitTime = seconds; }
  void AddDeleteOnExit(SceneObject* object) { _deleteOnExitList.emplace_back(object); }

  void OnStart() override;
  bool WantsUpdate() const override { return false; }
  bool WantsPostUpdate() const override { return false; }

  static void Describe(TypeBuilder<ExitFromScene>& t);

 private:
  std::string _id;
  std::string _nextScene;
  bool _isEraseData = false;
  bool _isEndOfLevel = false;
  int _progressId = 0;
  Ref<FadeInOut> _fade;
  float _waitTime = 0;
  std::vector<Ref<SceneObject>> _deleteOnExitList;
  bool _inExiting = false;

  void SaveOrErase();
  void AfterFade();
  void Leave();
};

}  // namespace zr
