#pragma once
// Scenes, the build list and scene loading.
//  - Loading replaces the active scene at the frame boundary; code after a load request still runs in the
//    old scene.
//  - Background loads report progress and, while activation is held, stop at exactly 0.9.
//  - Objects kept across loads live in the persistent scene.
//  - SceneLoaded fires after create/enable of the new scene's objects and before their first-frame step;
//    SceneUnloaded fires after the old scene's objects were torn down.
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/core/Event.h"
#include "platform/core/Object.h"
#include "platform/core/Result.h"
#include "platform/runtime/Routine.h"

namespace zr {

class Engine;

class Scene {
 public:
  Scene(std::string name, int buildIndex) : _name(std::move(name)), _buildIndex(buildIndex) {}
  ~Scene();
  const std::string& Name() const { return _name; }
  int BuildIndex() const { return _buildIndex; }
  bool IsLive() const { return _live; }
  const std::string& SourcePath() const { return _sourcePath; }
  void SetSourcePath(std::string p) { _sourcePath = std::move(p); }

  const std::vector<std::shared_ptr<SceneObject>>& Roots() const { return _roots; }
  size_t RootCount() const;
  // Appends a root without lifecycle (loader); the scene becomes its home.
  SceneObject* AdoptRoot(std::shared_ptr<SceneObject> root, size_t index = SIZE_MAX);
  std::shared_ptr<SceneObject> DetachRoot(SceneObject* root);
  size_t RootIndex(const SceneObject* root) const;
  void MoveRoot(SceneObject* root, size_t index);
  // Object by author id anywhere in the scene (inactive included).
  SceneObject* FindByStableId(const std::string& id) const;
  // Object by path "Root/Child/Grandchild" (inactive included).
  SceneObject* FindByPath(const std::string& path) const;

 private:
  friend class Engine;
  friend class SceneManager;
  std::string _name;
  int _buildIndex;
  bool _live = false;
  std::string _sourcePath;
  std::vector<std::shared_ptr<SceneObject>> _roots;
};

class SceneLoadOperation : public AsyncOperation {
 public:
  bool IsDone() const override { return _done; }
  float Progress() const override { return _progress; }
  bool AllowSceneActivation() const { return _allow; }
  void SetAllowSceneActivation(bool allow) { _allow = allow; }
  const std::string& SceneName() const { return _sceneName; }
  bool Failed() const { return _failed; }

 private:
  friend class SceneManager;
  std::string _sceneName;
  bool _allow = true;
  bool _done = false;
  bool _failed = false;
  float _progress = 0;
  std::unique_ptr<Scene> _prepared;
  bool _isUnload = false;
};

class SceneManager {
 public:
  struct BuildEntry {
    std::string name;
    std::string path;  // scene file, relative to the game folder (or empty for code-built scenes)
  };
  // Builds a scene (objects created, not yet live) for a build entry.
  using SceneFactory = std::function<Result<std::unique_ptr<Scene>>(const BuildEntry& entry, int buildIndex)>;

  explicit SceneManager(Engine& engine);
  ~SceneManager();

  void SetBuildList(std::vector<BuildEntry> list) { _buildList = std::move(list); }
  const std::vector<BuildEntry>& BuildList() const { return _buildList; }
  int BuildIndexOf(const std::string& name) const;
  void SetSceneFactory(SceneFactory f) { _factory = std::move(f); }

  Scene* ActiveScene() const { return _active.get(); }
  Scene* PersistentScene() const { return _persistent.get(); }
  // Active scene first (when any), then the persistent scene.
  std::vector<Scene*> LoadedScenes() const;

  // Replacing load, applied at the frame boundary.
  void LoadScene(const std::string& name);
  // Background load; with activation held, progress stops at 0.9 until it is allowed.
  std::shared_ptr<SceneLoadOperation> LoadSceneAsync(const std::string& name);
  // Unloads the active scene at the next boundary, leaving only the persistent scene.
  std::shared_ptr<SceneLoadOperation> UnloadActiveSceneAsync();

  // Loads now, outside the frame loop (program start, tests). Replaces the active scene.
  Result<void> LoadSceneNow(const std::string& name);
  // Makes a code-built scene active now (tests).
  Scene* ActivateSceneNow(std::unique_ptr<Scene> scene);
  Scene* CreateEmptySceneNow(const std::string& name);

  // Moves a root object to the persistent scene (a child is detached to the root first).
  void KeepAcrossLoads(SceneObject* object);

  Event<Scene*> SceneLoaded;
  Event<const std::string&> SceneUnloaded;

  // Frame step: applies requests made this frame.
  void ApplyPending();
  bool HasPending() const;
  // Tears everything down (engine shutdown).
  void UnloadAll();

 private:
  Engine& _engine;
  std::vector<BuildEntry> _buildList;
  SceneFactory _factory;
  std::unique_ptr<Scene> _active;
  std::unique_ptr<Scene> _persistent;
  std::vector<std::shared_ptr<SceneLoadOperation>> _ops;

  Result<std::unique_ptr<Scene>> Build(const std::string& name);
  void Replace(std::unique_ptr<Scene> next);
  void UnloadActive();
};

}  // namespace zr
