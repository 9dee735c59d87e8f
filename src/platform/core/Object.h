#pragma once
// Scene objects, transforms, components and weak handles.
//
// Lifecycle rules (relied on by the game code):
//  - A component is created (OnCreate) the first time its object is active in the hierarchy of a live scene;
//    for an object inactive at load this happens inside the SetActive(true) that first activates it.
//  - Per object, each component gets OnCreate and then OnEnable before the next component starts.
//  - SetActive cascades synchronously through the subtree, parents before children.
//  - OnStart runs once, on the next frame, before the component's first update; never while inactive.
//  - Destroy marks the target gone at once (handles read null, finds and events skip it) and tears it down
//    at the frame's end (OnDisable if enabled, then OnDestroy).
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "platform/core/BlockPool.h"
#include "platform/core/Math.h"

namespace zr {

class SceneObject;
class Component;
class Scene;
class Engine;
struct TypeInfo;

// Liveness of engine objects as a dense table of generation numbers: an object owns one slot while it exists,
// and the slot's number changes when the object is marked gone or freed. A (slot, generation) pair taken from
// a live object therefore tells, with one look into a small array, whether that object is still there.
// Engine objects are created and destroyed on the main thread.
namespace liveness {
extern std::vector<uint32_t> g_generations;
inline bool IsLive(uint32_t slot, uint32_t generation) { return g_generations[slot] == generation; }
}  // namespace liveness

class EngineObject : public std::enable_shared_from_this<EngineObject> {
 public:
  EngineObject();
  virtual ~EngineObject();
  EngineObject(const EngineObject&) = delete;
  EngineObject& operator=(const EngineObject&) = delete;

  // Unique per live object in the process.
  int64_t InstanceId() const { return _instanceId; }
  bool IsGone() const { return _gone; }
  uint32_t LiveSlot() const { return _liveSlot; }
  uint32_t LiveGeneration() const { return _liveGeneration; }

 protected:
  friend class Engine;
  friend class SceneObject;
  // Marks the object gone at once: handles read null and tracked listeners are skipped from now on.
  void MarkGoneFlag();
  bool _gone = false;

 private:
  int64_t _instanceId;
  uint32_t _liveSlot = 0;
  uint32_t _liveGeneration = 0;
};

// A weak handle: reads as null once the target is destroyed (marked gone) or freed.
// T may be an engine object type or an interface implemented by a component.
template <class T>
class Ref {
 public:
  Ref() = default;
  Ref(std::nullptr_t) {}
  Ref(T* raw) { Reset(raw); }
  template <class U, class = std::enable_if_t<std::is_convertible_v<U*, T*>>>
  Ref(const Ref<U>& other) {
    Reset(other.Get());
  }

  void Reset(T* raw = nullptr) {
    _raw = raw;
    _object = nullptr;
    if (raw) {
      if constexpr (std::is_base_of_v<EngineObject, T>) _object = static_cast<const EngineObject*>(raw);
      else _object = dynamic_cast<const EngineObject*>(raw);
    }
    if (!_object) {
      _raw = nullptr;
      _life.reset();
      return;
    }
    _life = _object->weak_from_this();
  }

  // The target lives while its owners hold it; handles are read on the main thread, where engine objects are
  // freed, so nothing frees it between the look at its owner count and the use (no lock needed).
  T* Get() const {
    if (!_raw || _life.expired() || _object->IsGone()) return nullptr;
    return _raw;
  }
  T* operator->() const { return Get(); }
  T& operator*() const { return *Get(); }
  explicit operator bool() const { return Get() != nullptr; }
  // Whether a target was ever set (even if it is gone now).
  bool WasSet() const { return _raw != nullptr; }
  bool operator==(const Ref& o) const { return Get() == o.Get(); }
  bool operator==(const T* p) const { return Get() == p; }
  std::weak_ptr<const EngineObject> Life() const { return _life; }

 private:
  T* _raw = nullptr;
  const EngineObject* _object = nullptr;  // the same object as an engine object
  std::weak_ptr<const EngineObject> _life;
};

// Position, rotation and scale, either plain 3D or a rectangle transform for user-interface objects.
class Transform {
 public:
  explicit Transform(SceneObject* owner) : _owner(owner) {}

  SceneObject* Owner() const { return _owner; }
  bool IsRect() const { return _isRect; }
  void SetRect(bool rect) { _isRect = rect; }

  // Local pose (relative to the parent).
  Vec3 LocalPosition() const;
  void SetLocalPosition(Vec3 p);
  Quat LocalRotation() const { return _localRotation; }
  void SetLocalRotation(Quat q) { _localRotation = q.Normalized(); }
  Vec3 LocalEulerAngles() const { return _localRotation.EulerAngles(); }
  void SetLocalEulerAngles(Vec3 e) { _localRotation = Quat::Euler(e); }
  Vec3 LocalScale() const { return _localScale; }
  void SetLocalScale(Vec3 s) { _localScale = s; }

  // World pose. For user-interface objects under a screen-space canvas, world units are screen pixels
  // with the origin bottom-left and y up.
  Vec3 Position() const;
  void SetPosition(Vec3 p);
  Quat Rotation() const;
  void SetRotation(Quat q);
  Vec3 EulerAngles() const { return Rotation().EulerAngles(); }
  void SetEulerAngles(Vec3 e) { SetRotation(Quat::Euler(e)); }
  Vec3 LossyScale() const;
  Vec3 Forward() const { return Rotation() * Vec3::Forward(); }
  Vec3 Up() const { return Rotation() * Vec3::Up(); }
  Vec3 Right() const { return Rotation() * Vec3::Right(); }

  Vec3 TransformPoint(Vec3 local) const;
  Vec3 InverseTransformPoint(Vec3 world) const;
  // Rotates by Euler angles in local space.
  void Rotate(Vec3 euler) { SetLocalRotation(_localRotation * Quat::Euler(euler)); }
  void LookAt(Vec3 worldPoint, Vec3 up = Vec3::Up());

  // Rectangle transform (meaningful when IsRect()).
  Vec2 AnchorMin() const { return _anchorMin; }
  Vec2 AnchorMax() const { return _anchorMax; }
  Vec2 AnchoredPosition() const { return _anchoredPosition; }
  Vec2 SizeDelta() const { return _sizeDelta; }
  Vec2 Pivot() const { return _pivot; }
  void SetAnchorMin(Vec2 v) { _anchorMin = v; }
  void SetAnchorMax(Vec2 v) { _anchorMax = v; }
  void SetAnchoredPosition(Vec2 v) { _anchoredPosition = v; }
  void SetSizeDelta(Vec2 v);
  void SetPivot(Vec2 v) { _pivot = v; }
  // The rectangle in local space (relative to the pivot).
  Rect GetRect() const;
  Vec2 Size() const { Rect r = GetRect(); return {r.width, r.height}; }
  // Corners of the rectangle in world space (screen pixels under an overlay canvas): lower-left, upper-right.
  Rect WorldRect() const;
  void SetSizeKeepingAnchors(bool horizontal, float size);

 private:
  friend class SceneObject;
  SceneObject* _owner;
  bool _isRect = false;
  Vec3 _localPosition{};
  float _rectZ = 0;
  Quat _localRotation{};
  Vec3 _localScale{1, 1, 1};
  Vec2 _anchorMin{0.5f, 0.5f}, _anchorMax{0.5f, 0.5f};
  Vec2 _anchoredPosition{};
  Vec2 _sizeDelta{100, 100};
  Vec2 _pivot{0.5f, 0.5f};

  Rect ParentRect(bool* hasParentRect) const;
};

class Component : public EngineObject {
 public:
  Component() = default;
  ~Component() override = default;

  SceneObject* Owner() const { return _owner; }
  Transform* GetTransform() const;
  const std::string& Name() const;

  bool Enabled() const { return _enabled; }
  void SetEnabled(bool enabled);
  // Sets the flag without notifications (loaders, before the component is live).
  void SetEnabledNoNotify(bool enabled) { _enabled = enabled; }
  // The object is active in the hierarchy and this component is enabled.
  bool IsActiveAndEnabled() const;
  bool IsCreated() const { return _created; }
  bool IsStarted() const { return _started; }

  template <class T>
  T* GetComponent() const;
  template <class T>
  T* FindInAncestors(bool includeInactive = false) const;
  template <class T>
  T* FindInSubtree(bool includeInactive = false) const;

  // The registered type, when the concrete type was registered (set by the registry's factory).
  const TypeInfo* Type() const { return _type; }
  const char* TypeName() const;

  // Lifecycle notifications.
  virtual void OnCreate() {}
  virtual void OnEnable() {}
  virtual void OnStart() {}
  virtual void OnUpdate() {}
  virtual void OnPostUpdate() {}
  virtual void OnGui() {}
  virtual void OnDisable() {}
  virtual void OnDestroy() {}
  virtual void OnPauseChanged(bool paused) { (void)paused; }
  virtual void OnFocusChanged(bool focused) { (void)focused; }
  virtual void OnQuitting() {}
  virtual void OnRectSizeChanged() {}

  // A component with nothing to do for a while leaves the per-frame lists (no call at all, however many such
  // components a scene holds) and comes back when it needs frames again. Components need frames by default.
  void SetNeedsFrames(bool needs);
  bool NeedsFrames() const { return !_idle; }

  // Whether this type overrides OnUpdate / OnPostUpdate; types that do not are kept out of the per-frame lists.
  virtual bool WantsUpdate() const { return true; }
  virtual bool WantsPostUpdate() const { return true; }

 private:
  friend class SceneObject;
  friend class Engine;
  friend struct TypeInfo;
  friend class TypeRegistry;
  template <class T>
  friend class TypeBuilder;
  SceneObject* _owner = nullptr;
  const TypeInfo* _type = nullptr;
  bool _enabled = true;
  bool _created = false;
  bool _on = false;       // OnEnable delivered and not yet matched by OnDisable
  bool _started = false;
  bool _startQueued = false;
  bool _idle = false;         // asked for no per-frame calls until it needs frames again
  int32_t _updateSlot = -1;   // index in the engine's update list, -1 when not listed
  int32_t _postSlot = -1;     // the same for the post-update list
};

class SceneObject : public EngineObject {
 public:
  explicit SceneObject(std::string name = "Object");
  ~SceneObject() override;

  const std::string& Name() const { return _name; }
  void SetName(std::string name) { _name = std::move(name); }
  const std::string& Tag() const { return _tag; }
  void SetTag(std::string tag) { _tag = std::move(tag); }
  bool HasTag(std::string_view tag) const { return _tag == tag; }
  // Author-chosen stable id from the scene file ("" when none).
  const std::string& StableId() const { return _stableId; }
  void SetStableId(std::string id) { _stableId = std::move(id); }

  Transform& GetTransform() { return _transform; }
  const Transform& GetTransform() const { return _transform; }

  bool ActiveSelf() const { return _activeSelf; }
  bool ActiveInHierarchy() const;
  // Runs the enable/disable cascade synchronously inside the call.
  void SetActive(bool active);
  // Sets the flag without the cascade (loaders, before the object is live).
  void SetActiveSelfNoNotify(bool active) { _activeSelf = active; }

  SceneObject* Parent() const { return _parent; }
  size_t ChildCount() const { return _children.size(); }
  SceneObject* Child(size_t i) const { return i < _children.size() ? _children[i].get() : nullptr; }
  // Direct child by name, inactive included; first match.
  SceneObject* FindChild(std::string_view name) const;
  // Path of names below the scene root, "Parent/Child".
  std::string Path() const;
  bool IsDescendantOf(const SceneObject* ancestor) const;  // self counts

  size_t SiblingIndex() const;
  void SetSiblingIndex(size_t index);
  void SetAsLastSibling();
  void SetAsFirstSibling();
  // Re-parents; parent null = scene root. keepWorld keeps the world pose, otherwise the local one.
  void SetParent(SceneObject* parent, bool keepWorld = true);
  SceneObject* AddChild(std::string name);

  Scene* GetScene() const { return _scene; }

  // Components in order.
  size_t ComponentCount() const { return _components.size(); }
  Component* ComponentAt(size_t i) const { return i < _components.size() ? _components[i].get() : nullptr; }
  template <class T>
  T* GetComponent() const {
    for (auto& c : _components)
      if (!c->IsGone())
        if (auto* t = dynamic_cast<T*>(c.get())) return t;
    return nullptr;
  }
  template <class T>
  std::vector<T*> GetComponents() const {
    std::vector<T*> out;
    for (auto& c : _components)
      if (!c->IsGone())
        if (auto* t = dynamic_cast<T*>(c.get())) out.push_back(t);
    return out;
  }
  // Self first, then ancestors.
  template <class T>
  T* FindInAncestors(bool includeInactive = false) const {
    for (const SceneObject* o = this; o; o = o->_parent) {
      if (!includeInactive && !o->ActiveInHierarchy()) continue;
      if (auto* t = o->GetComponent<T>()) return t;
    }
    return nullptr;
  }
  // Pre-order: self, then children in hierarchy order.
  template <class T>
  T* FindInSubtree(bool includeInactive = false) const {
    if (!includeInactive && !ActiveInHierarchy()) return nullptr;
    if (auto* t = GetComponent<T>()) return t;
    for (auto& c : _children)
      if (!c->IsGone())
        if (auto* t = c->FindInSubtree<T>(includeInactive)) return t;
    return nullptr;
  }
  template <class T>
  void CollectInSubtree(std::vector<T*>& out, bool includeInactive = false) const {
    if (!includeInactive && !ActiveInHierarchy()) return;
    for (auto& c : _components)
      if (!c->IsGone())
        if (auto* t = dynamic_cast<T*>(c.get())) out.push_back(t);
    for (auto& c : _children)
      if (!c->IsGone()) c->CollectInSubtree<T>(out, includeInactive);
  }
  template <class T>
  std::vector<T*> CollectInSubtree(bool includeInactive = false) const {
    std::vector<T*> out;
    CollectInSubtree<T>(out, includeInactive);
    return out;
  }

  // Adds a component; create (and enable, when active) run inside the call.
  template <class T, class... A>
  T* AddComponent(A&&... args) {
    auto c = MakeComponentShared<T>(std::forward<A>(args)...);
    T* raw = c.get();
    AttachComponent(std::move(c));
    return raw;
  }
  template <class T>
  T* GetOrAddComponent() {
    if (auto* t = GetComponent<T>()) return t;
    return AddComponent<T>();
  }
  Component* AttachComponent(std::shared_ptr<Component> component);
  // False when no component of the registered type with this presence bit (TypeInfo::presenceBit) was ever
  // attached here; true when one may be (bits are shared by types, and a component attached without its type
  // known sets them all). A bit of 0 (a type not registered) is always true.
  bool MayHoldType(uint64_t presenceBit) const { return !presenceBit || (_componentBits & presenceBit) != 0; }

  // Internal: used by the engine and the scene loader.
  const std::vector<std::shared_ptr<SceneObject>>& Children() const { return _children; }
  const std::vector<std::shared_ptr<Component>>& Components() const { return _components; }
  void AddComponentUnattached(std::shared_ptr<Component> component);  // no lifecycle (loader)
  // Room for this many components and children (loaders that know how many follow). An object with components
  // gets room for one more attached at run time (restores attach an ordering component to the objects they
  // switch), so that attach moves nothing.
  void Reserve(size_t components, size_t children) {
    _components.reserve(components ? components + 1 : 0);
    _children.reserve(children);
  }
  void AdoptChild(std::shared_ptr<SceneObject> child, size_t index = SIZE_MAX);  // no lifecycle (loader)

 private:
  friend class Engine;
  friend class Scene;
  friend class SceneManager;
  friend class Transform;

  std::string _name;
  std::string _tag;
  std::string _stableId;
  bool _activeSelf = true;
  SceneObject* _parent = nullptr;
  Scene* _scene = nullptr;
  Transform _transform{this};
  std::vector<std::shared_ptr<SceneObject>> _children;
  std::vector<std::shared_ptr<Component>> _components;
  uint64_t _componentBits = 0;  // presence bits of every component ever attached

  void NoteComponentType(const Component& component);
  void SetSceneRecursive(Scene* scene);
  std::shared_ptr<SceneObject> DetachFromParent();
};

template <class T>
T* Component::GetComponent() const {
  return _owner ? _owner->GetComponent<T>() : nullptr;
}
template <class T>
T* Component::FindInAncestors(bool includeInactive) const {
  return _owner ? _owner->FindInAncestors<T>(includeInactive) : nullptr;
}
template <class T>
T* Component::FindInSubtree(bool includeInactive) const {
  return _owner ? _owner->FindInSubtree<T>(includeInactive) : nullptr;
}

}  // namespace zr
