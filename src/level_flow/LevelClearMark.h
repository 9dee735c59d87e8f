#pragma once
// The clear mark of a level button on the level select.
//
// The highest level id the player has finished is kept under "ZuraviRozorov_Data_ClearedLevel" (per episode,
// through SelectDataKey). On its first frame the mark asks the level select for the id of the last level finished
// (the same question the button asks to unlock); when that id is above the stored one it is stored. _mark is
// active exactly when the button's level id is at most the stored id, so a level keeps its mark when the player
// goes back and plays an earlier one. _lockMark (optional) is active exactly while the button's level is locked,
// once the level select has answered.
#include <string>

#include "platform/core/Object.h"
#include "platform/scene/Registry.h"

namespace zr {

class SceneProperty;

class LevelClearMark : public Component {
 public:
  static std::string ClearedLevelStr();  // "ZuraviRozorov_Data_ClearedLevel" (per episode)
  // The highest finished level id stored (0 when none).
  static int ClearedLevel();

  // Records lastId when it is above the stored id, then shows or hides the marks.
  void OnLastSceneId(int lastId);
  bool IsCleared() const;

  void OnStart() override;
  bool WantsUpdate() const override { return false; }
  bool WantsPostUpdate() const override { return false; }
  static void Describe(TypeBuilder<LevelClearMark>& t);

 private:
  Ref<SceneProperty> _sceneProperty;
  Ref<SceneObject> _mark;
  Ref<SceneObject> _lockMark;
};

}  // namespace zr
