#pragma once
// The level-select screen: LevelsController (on the object that carries the input event system) and one
// SceneProperty per level button.
//
// Each button registers its scene name and level id on its first frame and asks for the id of the last level
// finished (Data.LastEndedLevel); the level after a finished one unlocks. A button that asked before the finished
// level's own button had registered is told again once that button registers, so the buttons end up unlocked
// the same way whatever order their first frames run in.
//
// On its first frame the controller sets the drag threshold of the event system on its object from the screen's
// pixel density: density x baseTH / basePPI (integer division; 0 when basePPI is 0). A density that is unknown
// (not a finite number, or below 1 pixel per inch) counts as basePPI, which gives baseTH; the result is kept
// within the 32-bit range.
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "platform/core/Event.h"
#include "platform/core/Object.h"
#include "platform/scene/Registry.h"
#include "platform/ui/PointerEvents.h"

namespace zr {

class Button;
class Image;

class LevelsController : public Component {
 public:
  int baseTH = 6;
  int basePPI = 210;
  int dragTH = 0;

  static int ComputeDragThreshold(float dpi, int baseTH, int basePPI);

  // Registers a level button; a name registered already is reported and the first registration stays.
  void AddScene(const std::string& scenaName, int id);
  // The id registered for the last ended level's scene name, or -1.
  int GetLastScenaId() const;
  const std::map<std::string, int>& Scenes() const { return _scenasDictionary; }

  void OnCreate() override;
  void OnEnable() override;
  void OnStart() override;
  void OnDisable() override;
  bool WantsUpdate() const override { return false; }
  bool WantsPostUpdate() const override { return false; }

  static void Describe(TypeBuilder<LevelsController>& t);

 private:
  std::map<std::string, int> _scenasDictionary;
  // Callbacks answered with -1 before the last ended level was registered.
  std::vector<std::function<void(int)>> _waitingForLastId;

  void OnAddSceneInfo(const std::string& scenaName, int id);
  void OnGetLastSceneId(const std::function<void(int)>& callback);
};

class SceneProperty : public Component, public IPointerClickHandler {
 public:
  // A button announces itself (scene name, level id).
  static inline Event<const std::string&, int> AddSceneInfo;
  // A button asks for the id of the last level finished; the callback receives it.
  static inline Event<const std::function<void(int)>&> GetLastSceneId;

  // Unlocks when lastId + 1 is at least the level id; then the button is interactable and its image takes taps
  // exactly when the level is not locked.
  void SetSceneState(int lastId);

  int Id() const { return _id; }
  const std::string& SceneName() const { return _sceneName; }
  bool IsLocked() const { return _isLocked; }
  void Configure(int id, std::string sceneName, bool isLocked) {
    _id = id;
    _sceneName = std::move(sceneName);
    _isLocked = isLocked;
  }

  void OnCreate() override;
  void OnStart() override;
  // Starts the level: Data.CurrentLevel and CurrentLevelName are stored, then the scene loads. A locked button
  // or one without a scene name starts nothing.
  void OnPointerClick(const PointerEventData& data) override;
  bool WantsUpdate() const override { return false; }
  bool WantsPostUpdate() const override { return false; }

  static void Describe(TypeBuilder<SceneProperty>& t);

 private:
  int _id = 1;
  std::string _sceneName;
  bool _isLocked = false;
  Ref<Button> _thisButton;
  Ref<Image> _thisImage;
};

}  // namespace zr
