#pragma once
// Scene changes from buttons outside the levels (the title, the level select, the settings screen).
//
// Load() loads the scene named _sceneName and remembers the active scene; Return() loads the scene the last Load()
// left (so a settings screen goes back to the title or the level select it was opened from), or _sceneName when
// nothing was remembered in this run or the remembered scene is the active one. Both are methods for a button's
// click listeners.
#include <string>

#include "platform/core/Object.h"
#include "platform/scene/Registry.h"

namespace zr {

class SceneLoader : public Component {
 public:
  // The scene the last Load() left ("" before the first one in this run).
  static inline std::string ReturnSceneName;

  void Load();
  void Return();
  // The scene Return() would load now.
  std::string ReturnTarget() const;

  bool WantsUpdate() const override { return false; }
  bool WantsPostUpdate() const override { return false; }
  static void Describe(TypeBuilder<SceneLoader>& t);

 private:
  std::string _sceneName;
};

}  // namespace zr
