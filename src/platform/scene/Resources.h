#pragma once
// Resources by name: prefabs kept in the game folder's prefabs/ (a name may have folders, "EpN/Room" is
// prefabs/EpN/Room.json) and pictures in images/ ("NoMap" is images/NoMap.png or images/NoMap.svg).
//
// A prefab file is read once and kept as a template that belongs to no scene; Instantiate copies it into the
// active scene (or under a parent) with the lifecycle of a copy: create and enable run inside the call when the
// template's root is active. A missing name gives null without a log line (callers decide whether that is an
// error); a prefab file that exists but has errors gives null and logs each error (file, object path, field).
//
// One instance per engine: the program registers it with engine.SetService(std::make_shared<Resources>(engine));
// game code reaches it with Resources::Of(engine).
#include <map>
#include <memory>
#include <string>

#include "platform/core/Object.h"
#include "platform/core/Result.h"
#include "platform/scene/Assets.h"

namespace zr {

class Engine;

class Resources {
 public:
  // Uses the engine's AssetStore service (its root is the game folder). Default: the current engine.
  Resources();
  explicit Resources(Engine& engine);

  // The registered instance of an engine (one is made on first use when none was registered).
  static Resources& Of(Engine& engine);

  // The file a prefab name maps to, relative to the game folder ("" when the name is not allowed: empty,
  // absolute, or leaving the folder).
  static std::string PrefabPath(const std::string& name);
  bool HasPrefab(const std::string& name) const;

  // The template of a prefab (loaded on first use and kept). The error names the file, object path and field,
  // or says that there is no such prefab.
  Result<std::shared_ptr<SceneObject>> LoadPrefab(const std::string& name);

  // A copy of the prefab in the active scene, or under parent; null when missing or broken.
  SceneObject* Instantiate(const std::string& name, SceneObject* parent = nullptr);
  // As Instantiate, and renames the copy.
  SceneObject* InstantiateAsChild(const std::string& name, SceneObject* parent, const std::string& objectName);

  // Component T of a fresh copy, looked for on the copy itself, then on its descendants (inactive ones
  // included, in pre-order). Null when the prefab is missing or has no T; the copy is kept either way.
  template <class T>
  T* InstantiateComponent(const std::string& name, SceneObject* parent = nullptr) {
    SceneObject* copy = Instantiate(name, parent);
    return copy ? copy->FindInSubtree<T>(true) : nullptr;
  }

  // A picture by name from images/ (.png, then .svg); error when there is none.
  Result<std::shared_ptr<Sprite>> LoadSprite(const std::string& name);

  // Drops the kept templates (copies already made are not affected).
  void UnloadUnused() { _templates.clear(); }
  size_t LoadedPrefabCount() const { return _templates.size(); }

 private:
  Engine* _engine;
  std::map<std::string, std::shared_ptr<SceneObject>> _templates;
  AssetStore* Assets() const;
};

}  // namespace zr
