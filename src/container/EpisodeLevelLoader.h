#pragma once
// Downloads an episode's content (its label) through the asset delivery layer and instantiates one of its
// levels ("<episode id>/<level name>.prefab") below _parent, when the scene starts. Lines in the engine log:
// "EpisodeLevelLoader: <id> downloaded", "EpisodeLevelLoader: <key> instantiated", or an error line naming
// the step that failed (the asset delivery system logs why).
#include <string>

#include "platform/core/Object.h"
#include "platform/scene/Registry.h"

namespace zr {

class EpisodeLevelLoader : public Component {
 public:
  std::string _episodeId;
  std::string _levelName;
  Ref<SceneObject> _parent;

  void OnStart() override;
  bool WantsUpdate() const override { return false; }
  bool WantsPostUpdate() const override { return false; }
  std::string LevelKey() const { return _episodeId + "/" + _levelName + ".prefab"; }

  static void Describe(TypeBuilder<EpisodeLevelLoader>& t);
};

}  // namespace zr
