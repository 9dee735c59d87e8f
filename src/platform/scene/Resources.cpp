/*
 * Maps prefab and picture names to files in the game folder and loads them through the engine's
 * AssetStore, which is looked up for each request instead of being kept. Instantiate passes
 * through HasPrefab and LoadPrefab before the engine makes the copy; both look in the template map
 * first, and LoadPrefab fills it. A failed load stores nothing, so the next request reads the file
 * again.
 */
#include "platform/scene/Resources.h"

#include <filesystem>
#include <sstream>

#include "platform/core/Log.h"
#include "platform/runtime/Engine.h"
#include "platform/scene/SceneFile.h"

namespace zr {

namespace {

// getline gives no empty last part for "Room/", so the slash at the end is tested up front; "a//b"
// does give an empty part and fails in the loop. Backslashes are refused because Windows takes
// them as separators, and "..\x" would pass the loop as one part.
bool NameAllowed(const std::string& name) {
  if (name.empty() || name[0] == '/' || name.back() == '/') return false;
  std::stringstream parts(name);
  std::string part;
  while (std::getline(parts, part, '/'))
    if (part.empty() || part == "." || part == "..") return false;
  return name.find('\\') == std::string::npos;
}

}  // namespace

Resources::Resources() : _engine(Engine::Current()) {}

Resources::Resources(Engine& engine) : _engine(&engine) {}

Resources& Resources::Of(Engine& engine) {
  if (Resources* r = engine.FindService<Resources>()) return *r;
  auto made = std::make_shared<Resources>(engine);
  engine.SetService(made);
  return *made;
}

std::string Resources::PrefabPath(const std::string& name) {
  return NameAllowed(name) ? "prefabs/" + name + ".json" : std::string();
}

AssetStore* Resources::Assets() const { return _engine ? _engine->FindService<AssetStore>() : nullptr; }

// A kept template answers without a look at the disk, so a prefab whose file has since been
// removed still counts until UnloadUnused.
bool Resources::HasPrefab(const std::string& name) const {
  if (_templates.count(name)) return true;
  AssetStore* assets = Assets();
  std::string path = PrefabPath(name);
  std::error_code ec;
  return assets && !path.empty() && std::filesystem::is_regular_file(assets->FullPath(path), ec);
}

Result<std::shared_ptr<SceneObject>> Resources::LoadPrefab(const std::string& name) {
  if (auto it = _templates.find(name); it != _templates.end()) return it->second;
  std::string path = PrefabPath(name);
  if (path.empty()) return MakeError("\"" + name + "\" is not a prefab name (a path inside prefabs/, no \"..\")");
  AssetStore* assets = Assets();
  if (!assets) return MakeError("no asset store is registered to load " + path);
  if (!HasPrefab(name)) return MakeError("there is no prefab \"" + name + "\" (" + path + ")");
  auto loaded = LoadPrefabFile(*assets, path);
  if (!loaded) return loaded.GetError();
  _templates[name] = loaded.Value();
  return loaded.Value();
}

// Testing HasPrefab first keeps a missing prefab silent, while an error from LoadPrefab is logged
// line by line.
SceneObject* Resources::Instantiate(const std::string& name, SceneObject* parent) {
  if (!HasPrefab(name)) return nullptr;
  auto prefab = LoadPrefab(name);
  if (!prefab) {
    std::stringstream lines(prefab.ErrorMessage());
    std::string line;
    while (std::getline(lines, line))
      if (!line.empty()) Log::Error(line);
    return nullptr;
  }
  if (!_engine) return nullptr;
  // prefab holds its own reference, so the template survives the copying even if code run by it
  // calls UnloadUnused.
  return _engine->Instantiate(*prefab.Value(), parent);
}

SceneObject* Resources::InstantiateAsChild(const std::string& name, SceneObject* parent,
                                           const std::string& objectName) {
  SceneObject* copy = Instantiate(name, parent);
  // Create and enable code that ran inside Instantiate saw the name from before this change.
  if (copy) copy->SetName(objectName);
  return copy;
}

Result<std::shared_ptr<Sprite>> Resources::LoadSprite(const std::string& name) {
  AssetStore* assets = Assets();
  if (!assets) return MakeError("no asset store is registered to load the picture \"" + name + "\"");
  if (!NameAllowed(name)) return MakeError("\"" + name + "\" is not a picture name");
  for (const char* ext : {".png", ".svg"}) {
    std::string path = "images/" + name + ext;
    std::error_code ec;
    if (std::filesystem::is_regular_file(assets->FullPath(path), ec)) return assets->Load<Sprite>(path);
  }
  return MakeError("there is no picture \"" + name + "\" (images/" + name + ".png or .svg)");
}

}  // namespace zr
