/*
 * Keeps trees of scene objects and swaps the active scene for another. Queued requests wait until
 * ApplyPending takes them from the front, builds the scene through the factory and hands it to
 * Replace, which tears down the old scene before activating the new one. The immediate calls skip
 * the queue but end in the same Replace. A persistent scene stays beside the active one and takes
 * in roots that must outlast a swap. Teardown and activation walk copies of the root lists, since
 * the code they run may change the lists themselves.
 */
#include "platform/scene/Scene.h"

#include <algorithm>

#include "platform/core/Log.h"
#include "platform/runtime/Engine.h"

namespace zr {

// ---------------------------------------------------------------- Scene

Scene::~Scene() {
  // Roots are shared, so an object can outlive its scene; clearing the pointer keeps it from
  // referring to a destroyed one.
  for (auto& r : _roots) r->SetSceneRecursive(nullptr);
}

size_t Scene::RootCount() const {
  size_t n = 0;
  for (auto& r : _roots)
    if (!r->IsGone()) ++n;
  return n;
}

// Does not take the object out of an earlier parent or scene, so the caller must detach it first.
SceneObject* Scene::AdoptRoot(std::shared_ptr<SceneObject> root, size_t index) {
  SceneObject* raw = root.get();
  root->_parent = nullptr;
  root->SetSceneRecursive(this);
  // The default SIZE_MAX becomes the current size, which makes the insert an append.
  index = std::min(index, _roots.size());
  _roots.insert(_roots.begin() + static_cast<std::ptrdiff_t>(index), std::move(root));
  return raw;
}

// The object still names this scene as its own until another one adopts it; an object that is not
// a root here gives null.
std::shared_ptr<SceneObject> Scene::DetachRoot(SceneObject* root) {
  auto it = std::find_if(_roots.begin(), _roots.end(), [&](auto& p) { return p.get() == root; });
  if (it == _roots.end()) return nullptr;
  auto p = *it;
  _roots.erase(it);
  return p;
}

// 0 is also the answer for an object that is not in the list.
size_t Scene::RootIndex(const SceneObject* root) const {
  for (size_t i = 0; i < _roots.size(); ++i)
    if (_roots[i].get() == root) return i;
  return 0;
}

// index counts positions after the removal: with roots A, B, C, moving A to 1 leaves B, C and then
// gives B, A, C.
void Scene::MoveRoot(SceneObject* root, size_t index) {
  auto p = DetachRoot(root);
  if (p) AdoptRoot(p, index);
}

// Searches depth first, parents before children, so with duplicate ids the first in that order
// wins.
SceneObject* Scene::FindByStableId(const std::string& id) const {
  std::function<SceneObject*(SceneObject*)> walk = [&](SceneObject* o) -> SceneObject* {
    if (o->StableId() == id) return o;
    for (auto& c : o->Children())
      if (auto* f = walk(c.get())) return f;
    return nullptr;
  };
  for (auto& r : _roots)
    if (auto* f = walk(r.get())) return f;
  return nullptr;
}

// For "Root/Child" the first pass takes "Root" and sets start to 5, and the second finds no slash
// and returns the child. Only the first sibling with a matching name is followed: if two roots are
// called "A" and just the second has a "B", "A/B" gives null.
SceneObject* Scene::FindByPath(const std::string& path) const {
  size_t start = 0;
  const std::vector<std::shared_ptr<SceneObject>>* level = &_roots;
  SceneObject* current = nullptr;
  while (start <= path.size()) {
    size_t slash = path.find('/', start);
    std::string part = path.substr(start, slash == std::string::npos ? std::string::npos : slash - start);
    current = nullptr;
    for (auto& o : *level)
      if (o->Name() == part) {
        current = o.get();
        break;
      }
    if (!current) return nullptr;
    if (slash == std::string::npos) return current;
    level = &current->Children();
    start = slash + 1;
  }
  return current;
}

// ---------------------------------------------------------------- SceneManager

SceneManager::SceneManager(Engine& engine) : _engine(engine) {
  _persistent = std::make_unique<Scene>("Persistent", -1);
  // This scene never goes through Replace, so it is marked live here.
  _persistent->_live = true;
}

SceneManager::~SceneManager() = default;

int SceneManager::BuildIndexOf(const std::string& name) const {
  for (size_t i = 0; i < _buildList.size(); ++i)
    if (_buildList[i].name == name) return static_cast<int>(i);
  return -1;
}

std::vector<Scene*> SceneManager::LoadedScenes() const {
  std::vector<Scene*> out;
  if (_active) out.push_back(_active.get());
  out.push_back(_persistent.get());
  return out;
}

Result<std::unique_ptr<Scene>> SceneManager::Build(const std::string& name) {
  int index = BuildIndexOf(name);
  if (index < 0) return MakeError("scene '" + name + "' is not in the build list");
  if (!_factory) return MakeError("no scene source is set to load '" + name + "'");
  return _factory(_buildList[static_cast<size_t>(index)], index);
}

// The name is not checked here; an unknown one shows up as a logged error when ApplyPending
// reaches it.
void SceneManager::LoadScene(const std::string& name) {
  auto op = std::make_shared<SceneLoadOperation>();
  op->_sceneName = name;
  _ops.push_back(op);
}

std::shared_ptr<SceneLoadOperation> SceneManager::LoadSceneAsync(const std::string& name) {
  auto op = std::make_shared<SceneLoadOperation>();
  op->_sceneName = name;
  _ops.push_back(op);
  return op;
}

std::shared_ptr<SceneLoadOperation> SceneManager::UnloadActiveSceneAsync() {
  auto op = std::make_shared<SceneLoadOperation>();
  op->_isUnload = true;
  // The name only records what was active at the request. If a load of B is queued ahead of this
  // while A is active, the operation says A but B is what gets unloaded.
  op->_sceneName = _active ? _active->Name() : std::string();
  _ops.push_back(op);
  return op;
}

bool SceneManager::HasPending() const { return !_ops.empty(); }

void SceneManager::ApplyPending() {
  if (_ops.empty()) return;
  // Operations complete in request order; a held load blocks the ones after it, as a real loader would.
  while (!_ops.empty()) {
    // Requests made by object code during this step join the end of the queue and are handled by
    // the same loop.
    auto op = _ops.front();
    if (op->_isUnload) {
      UnloadActive();
      op->_progress = 1;
      op->_done = true;
      _ops.erase(_ops.begin());
      continue;
    }
    // A held operation returns here on later calls with _prepared set, so its scene is built only
    // once.
    if (!op->_prepared && !op->_failed) {
      auto built = Build(op->_sceneName);
      if (!built) {
        Log::Error("Scene '" + op->_sceneName + "' could not be loaded: " + built.ErrorMessage());
        // A failed load leaves the active scene in place and still counts as done, so whoever
        // waits on it must look at Failed().
        op->_failed = true;
        op->_done = true;
        op->_progress = 1;
        _ops.erase(_ops.begin());
        continue;
      }
      op->_prepared = std::move(built.Value());
      op->_progress = 0.9f;
    }
    if (!op->_allow) return;  // held: progress stays at 0.9
    Replace(std::move(op->_prepared));
    op->_progress = 1;
    op->_done = true;
    _ops.erase(_ops.begin());
  }
}

void SceneManager::UnloadActive() {
  if (!_active) return;
  // Moving the scene out first means ActiveScene() is null while teardown code runs.
  std::unique_ptr<Scene> old = std::move(_active);
  std::string name = old->Name();
  std::vector<std::shared_ptr<SceneObject>> roots = old->Roots();
  for (auto& r : roots)
    if (!r->IsGone()) _engine.TearDownNow(r.get());
  old->_live = false;
  _engine.FlushDestroyed();
  // roots still holds the objects here, so the scene's destructor can clear their scene pointers;
  // name was copied because the event needs it after this.
  old.reset();
  SceneUnloaded.Raise(name);
}

void SceneManager::Replace(std::unique_ptr<Scene> next) {
  UnloadActive();
  _active = std::move(next);
  _active->_live = true;
  std::vector<std::shared_ptr<SceneObject>> roots = _active->Roots();
  // Reverses only the order of activation; the scene's own root list keeps its order.
  if (_engine.ReverseCreationOrder()) std::reverse(roots.begin(), roots.end());
  // Tested again for each root, because activating an earlier one may have destroyed it or moved
  // it to the persistent scene.
  for (auto& r : roots)
    if (!r->IsGone() && r->GetScene() == _active.get()) _engine.ActivateNewSubtree(r.get());
  SceneLoaded.Raise(_active.get());
}

// Building comes before Replace, so on an error the old scene stays active. Queued requests are
// left alone and still apply at the next ApplyPending.
Result<void> SceneManager::LoadSceneNow(const std::string& name) {
  auto built = Build(name);
  if (!built) return built.GetError();
  Replace(std::move(built.Value()));
  return {};
}

Scene* SceneManager::ActivateSceneNow(std::unique_ptr<Scene> scene) {
  Replace(std::move(scene));
  return _active.get();
}

Scene* SceneManager::CreateEmptySceneNow(const std::string& name) {
  // A name outside the build list is accepted and gives the scene index -1.
  int index = BuildIndexOf(name);
  return ActivateSceneNow(std::make_unique<Scene>(name, index));
}

void SceneManager::KeepAcrossLoads(SceneObject* object) {
  if (!object || object->IsGone()) return;
  if (object->GetScene() == _persistent.get() && !object->Parent()) return;
  // DetachRoot finds only roots, so a child has to leave its parent first.
  if (object->Parent()) object->SetParent(nullptr, true);
  if (Scene* s = object->GetScene()) {
    auto p = s->DetachRoot(object);
    if (p) _persistent->AdoptRoot(p);
  }
}

void SceneManager::UnloadAll() {
  _ops.clear();
  UnloadActive();
  std::vector<std::shared_ptr<SceneObject>> roots = _persistent->Roots();
  for (auto& r : roots)
    if (!r->IsGone()) _engine.TearDownNow(r.get());
  _engine.FlushDestroyed();
  // The persistent scene itself stays, so its destructor has not done this yet for objects still
  // held elsewhere.
  for (auto& r : _persistent->_roots) r->SetSceneRecursive(nullptr);
  _persistent->_roots.clear();
}

}  // namespace zr
