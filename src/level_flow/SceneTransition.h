#pragma once
// Title-scene transitions: the first game scene is loaded in the background while the title shows, and switched
// to when the player starts. SceneTransition always starts one fixed scene; SceneTransition_EscapeGameLevel
// starts the main scene of the level recorded under SavedLevel. Every load goes through LoadSceneManager, so
// both work in a stand-alone game and inside the container application.
//
// BaseSceneTransition recognises a title scene (its name contains "Title") on the first frame and, there, shows
// the version label `_bundleVersionLabel` in the top-left corner of the screen (10 pixels in, font size 36,
// white) for as long as the component is enabled.
#include <memory>
#include <string>
#include <vector>

#include "platform/core/Object.h"
#include "platform/runtime/Routine.h"
#include "platform/scene/Registry.h"
#include "utility/SceneComponents.h"

namespace zr {

class SceneLoadOperation;

class BaseSceneTransition : public Component {
 public:
  static constexpr const char* TITLE_SCENE_WORD = "Title";
  static constexpr float LABEL_X = 10;
  static constexpr float LABEL_Y = 10;
  static constexpr int LABEL_FONT_SIZE = 36;

  bool IsInTitleScene() const { return _isInTitleScene; }
  const std::string& BundleVersionLabel() const { return _bundleVersionLabel; }
  void SetBundleVersionLabel(std::string label) { _bundleVersionLabel = std::move(label); }
  // The label's object, once it has been made (null before, or when no label is drawn).
  SceneObject* VersionLabelObject() const { return _label.Get(); }

  void OnStart() override;
  void OnEnable() override;
  void OnDisable() override;
  void OnDestroy() override;
  bool WantsUpdate() const override { return false; }
  bool WantsPostUpdate() const override { return false; }

  static void Describe(TypeBuilder<BaseSceneTransition>& t);

 protected:
  // The held-back background load of this component, when one is pending.
  std::shared_ptr<SceneLoadOperation> _asyncLoad;

  // Starts the background load of `scene` with activation held back and keeps it in `_asyncLoad`. A held load of
  // this component that is still pending is kept instead of starting a second one: the loader completes loads in
  // order, so a second held load behind the first could never activate.
  void StartHeldLoad(const std::string& scene);
  // Lets the held-back load activate, when there is one.
  void AllowHeldLoad();
  // The wait routine: a held-back load of `scene`, activated once the loader reports it ready (progress 0.9),
  // looked at every 3 seconds.
  static Routine LoadAndWait(BaseSceneTransition* self, std::string scene);
  static void UnloadUnusedAssets();

 private:
  bool _isInTitleScene = false;
  std::string _bundleVersionLabel;
  Ref<SceneObject> _label;

  void ShowVersionLabel();
};

class SceneTransition : public BaseSceneTransition {
 public:
  void SceneChange(const std::string& sceneName);
  void SceneChangeDependencePlatform(const std::string& name);
  void SceneChangeByATT(const std::string& name);
  void StartLoadSceneAsync();
  void StartLoadSceneAsyncByATT(const std::string& name);
  void AsyncLoadByPlatform();
  void StartLoadSceneAsyncWait();
  void SceneChangeAsyncLoaded();
  // The scene this transition starts (`_androidScene`, whatever the caller passes).
  std::string GetSceneName(const std::string& name, bool ignoreTracking) const;

  void SetScene(std::string scene) { _androidScene = std::move(scene); }
  void SetLoadStartOnAwake(bool v) { _isLoadStartOnAwake = v; }
  const std::shared_ptr<SceneLoadOperation>& PendingLoad() const { return _asyncLoad; }

  void OnStart() override;

  static void Describe(TypeBuilder<SceneTransition>& t);

 private:
  SceneReference _androidScene;
  SceneReference _iosScene;
  SceneReference _defaultScene;
  bool _isLoadStartOnAwake = false;
};

class SceneTransition_EscapeGameLevel : public BaseSceneTransition {
 public:
  void SceneChange(const std::string& sceneName);
  void SceneChangeByATT(const std::string& name);
  void StartLoadSceneAsyncByATT(const std::string& name);
  void StartLoadSceneAsyncWait();
  void SceneChangeAsyncLoaded();
  // The main scene of the level recorded under SavedLevel: entry SavedLevel - 1 of `_mainGameScenes`, the first
  // entry when SavedLevel is absent, 0 or less, or beyond the list ("" for an empty list).
  std::string GetLoadSceneName() const;

  void SetMainGameScenes(std::vector<SceneReference> scenes) { _mainGameScenes = std::move(scenes); }
  void SetLoadStartOnAwake(bool v) { _isLoadStartOnAwake = v; }
  const std::shared_ptr<SceneLoadOperation>& PendingLoad() const { return _asyncLoad; }

  void OnStart() override;

  static void Describe(TypeBuilder<SceneTransition_EscapeGameLevel>& t);

 private:
  std::vector<SceneReference> _mainGameScenes;
  SceneReference _trackingScene;  // not used
  bool _isLoadStartOnAwake = false;
};

}  // namespace zr
