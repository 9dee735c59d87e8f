/*
 * Maintains the tree of scene objects: their lifetimes, placement, components and active state.
 * Each engine object holds a slot in a shared table of generations, and the pair of slot and
 * generation lets others, such as event listeners, notice that it is gone without holding it.
 * Transforms store local values and work out world values by walking up the parents on each call,
 * so moving a parent leaves nothing to refresh. Operations that can switch an object on or off
 * compare its state before and after, and tell the current Engine, when there is one, about a
 * difference.
 */
#include "platform/core/Object.h"

#include <algorithm>

#include "platform/core/ExactComponent.h"
#include "platform/core/HotPath.h"
#include "platform/runtime/Engine.h"
#include "platform/scene/Registry.h"
#include "platform/scene/Scene.h"

namespace zr {

namespace {
// Engine objects are made and freed on the main thread (as the liveness table is): a plain counter.
int64_t g_nextInstanceId = 1;
// Slots given back by destroyed objects. They are reused before the table grows, so the table is
// as long as the largest number of objects that existed at once.
std::vector<uint32_t> g_freeSlots;
}  // namespace

namespace liveness {
// One counter per slot, raised when the slot's object goes. If slot 3 was used at generation 0,
// its next object gets generation 1, and a remembered (3, 0) no longer matches.
std::vector<uint32_t> g_generations;
}

ZR_LOAD_PATH EngineObject::EngineObject() : _instanceId(g_nextInstanceId++) {
  auto& gens = liveness::g_generations;
  if (!g_freeSlots.empty()) {
    _liveSlot = g_freeSlots.back();
    g_freeSlots.pop_back();
  } else {
    _liveSlot = static_cast<uint32_t>(gens.size());
    gens.push_back(0);
  }
  _liveGeneration = gens[_liveSlot];
}

// The generation rises once per object, here or earlier in MarkGoneFlag. The slot is given back
// only here: an object marked gone but still in memory keeps it, so no two existing objects share
// a slot.
EngineObject::~EngineObject() {
  if (!_gone) ++liveness::g_generations[_liveSlot];
  g_freeSlots.push_back(_liveSlot);
}

void EngineObject::MarkGoneFlag() {
  if (_gone) return;
  _gone = true;
  ++liveness::g_generations[_liveSlot];
}

bool EngineObjectGoneOrExpired(const std::weak_ptr<const EngineObject>& life) {
  auto p = life.lock();
  return !p || p->IsGone();
}

// ---------------------------------------------------------------- Transform

Rect Transform::ParentRect(bool* hasParentRect) const {
  SceneObject* parent = _owner->Parent();
  if (parent && parent->GetTransform().IsRect()) {
    *hasParentRect = true;
    return parent->GetTransform().GetRect();
  }
  *hasParentRect = false;
  return Rect{};
}

// For a rect, the position of its pivot measured from the parent's pivot. With a parent 200 wide
// and pivot 0.5, p.x is -100; both anchors at 1 put the reference at 100, and an anchored position
// of -10 gives 90. Without a rect parent p is all zero, so the anchored position counts alone.
Vec3 Transform::LocalPosition() const {
  if (!_isRect) return _localPosition;
  bool has = false;
  Rect p = ParentRect(&has);
  Vec2 aMin{p.x + _anchorMin.x * p.width, p.y + _anchorMin.y * p.height};
  Vec2 aMax{p.x + _anchorMax.x * p.width, p.y + _anchorMax.y * p.height};
  Vec2 ref{aMin.x + (aMax.x - aMin.x) * _pivot.x, aMin.y + (aMax.y - aMin.y) * _pivot.y};
  return Vec3(ref + _anchoredPosition, _rectZ);
}

void Transform::SetLocalPosition(Vec3 p) {
  if (!_isRect) {
    _localPosition = p;
    return;
  }
  // Only the difference is added to the anchored position, so anchors, pivot and size stay as they
  // are.
  Vec3 current = LocalPosition();
  _anchoredPosition += Vec2{p.x - current.x, p.y - current.y};
  _rectZ = p.z;
}

// The size is the anchors' share of the parent plus the size delta: anchors 0 to 1 in a parent 200
// wide with a delta of -20 give 180, and pivot 0.5 puts x at -90. The parent's rect is worked out
// the same way, up to the first parent that is not a rect.
Rect Transform::GetRect() const {
  if (!_isRect) return Rect{};
  bool has = false;
  Rect p = ParentRect(&has);
  float w = (_anchorMax.x - _anchorMin.x) * p.width + _sizeDelta.x;
  float h = (_anchorMax.y - _anchorMin.y) * p.height + _sizeDelta.y;
  return Rect{-_pivot.x * w, -_pivot.y * h, w, h};
}

void Transform::SetSizeDelta(Vec2 v) {
  if (_sizeDelta == v) return;
  _sizeDelta = v;
  if (_owner->ActiveInHierarchy()) {
    // Goes by index and asks for the count each time, since a callback may add components and an
    // iterator would then be invalid. Only this object's own components are told, not those of its
    // children.
    for (size_t i = 0; i < _owner->ComponentCount(); ++i) {
      Component* c = _owner->ComponentAt(i);
      if (c && !c->IsGone() && c->IsCreated()) c->OnRectSizeChanged();
    }
  }
}

// Solves the size formula of GetRect for the delta: a width of 150 with anchors 0 to 1 in a parent
// 200 wide needs -50.
void Transform::SetSizeKeepingAnchors(bool horizontal, float size) {
  bool has = false;
  Rect p = ParentRect(&has);
  Vec2 sd = _sizeDelta;
  if (horizontal) sd.x = size - (_anchorMax.x - _anchorMin.x) * p.width;
  else sd.y = size - (_anchorMax.y - _anchorMin.y) * p.height;
  SetSizeDelta(sd);
}

// Built from two opposite corners, so it matches the rectangle's outline as long as nothing
// rotates it. The minimum and absolute values keep width and height positive under a mirroring
// scale.
Rect Transform::WorldRect() const {
  Rect r = GetRect();
  Vec3 a = TransformPoint({r.x, r.y, 0});
  Vec3 b = TransformPoint({r.x + r.width, r.y + r.height, 0});
  float x0 = std::min(a.x, b.x), y0 = std::min(a.y, b.y);
  return Rect{x0, y0, std::fabs(b.x - a.x), std::fabs(b.y - a.y)};
}

// Scale, then rotation, then position, then the same in each parent up to the root.
Vec3 Transform::TransformPoint(Vec3 local) const {
  Vec3 p = LocalPosition() + _localRotation * Vec3::Scale(_localScale, local);
  SceneObject* parent = _owner->Parent();
  return parent ? parent->GetTransform().TransformPoint(p) : p;
}

// Undoes TransformPoint in reverse order: the parents first, then position, rotation and scale. An
// axis scaled to zero cannot be undone and yields 0 instead of infinity.
Vec3 Transform::InverseTransformPoint(Vec3 world) const {
  SceneObject* parent = _owner->Parent();
  Vec3 p = parent ? parent->GetTransform().InverseTransformPoint(world) : world;
  Vec3 q = _localRotation.Inverse() * (p - LocalPosition());
  auto inv = [](float s) { return std::fabs(s) < 1e-12f ? 0.0f : 1.0f / s; };
  return {q.x * inv(_localScale.x), q.y * inv(_localScale.y), q.z * inv(_localScale.z)};
}

Vec3 Transform::Position() const {
  SceneObject* parent = _owner->Parent();
  return parent ? parent->GetTransform().TransformPoint(LocalPosition()) : LocalPosition();
}

void Transform::SetPosition(Vec3 p) {
  SceneObject* parent = _owner->Parent();
  SetLocalPosition(parent ? parent->GetTransform().InverseTransformPoint(p) : p);
}

Quat Transform::Rotation() const {
  SceneObject* parent = _owner->Parent();
  return parent ? parent->GetTransform().Rotation() * _localRotation : _localRotation;
}

// World rotation is parent * local, so the local one is the parent's inverse * q, in that order.
void Transform::SetRotation(Quat q) {
  SceneObject* parent = _owner->Parent();
  SetLocalRotation(parent ? parent->GetTransform().Rotation().Inverse() * q : q);
}

// Multiplies scales axis by axis and ignores rotations in between, so it is approximate below a
// rotated parent with unequal scales.
Vec3 Transform::LossyScale() const {
  SceneObject* parent = _owner->Parent();
  return parent ? Vec3::Scale(parent->GetTransform().LossyScale(), _localScale) : _localScale;
}

void Transform::LookAt(Vec3 worldPoint, Vec3 up) { SetRotation(Quat::LookRotation(worldPoint - Position(), up)); }

// ---------------------------------------------------------------- Component

Transform* Component::GetTransform() const { return _owner ? &_owner->GetTransform() : nullptr; }

const std::string& Component::Name() const {
  // A static string, because the function returns a reference that must outlive the call.
  static const std::string empty;
  return _owner ? _owner->Name() : empty;
}

const char* Component::TypeName() const { return _type ? _type->name.c_str() : "Component"; }

bool Component::IsActiveAndEnabled() const {
  return !_gone && _enabled && _owner && _owner->ActiveInHierarchy();
}

void Component::SetEnabled(bool enabled) {
  if (_enabled == enabled) return;
  _enabled = enabled;
  // The new flag is kept, but the engine hears of it only while the object is active in the
  // hierarchy.
  if (_gone || !_owner || !_owner->ActiveInHierarchy()) return;
  if (Engine* e = Engine::Current()) e->OnComponentEnabledChanged(this);
}

void Component::SetNeedsFrames(bool needs) {
  if (Engine* e = Engine::Current()) e->SetComponentIdle(this, !needs);
  else _idle = !needs;
}

// ---------------------------------------------------------------- SceneObject

SceneObject::SceneObject(std::string name) : _name(std::move(name)) {}

// Children and components are shared and may outlive this object; their plain back pointers are
// cleared so that they do not dangle.
SceneObject::~SceneObject() {
  for (auto& c : _children) c->_parent = nullptr;
  for (auto& c : _components) c->_owner = nullptr;
}

// One inactive or gone object on the way up is enough for false. The root must also belong to a
// live scene, so a tree outside any scene is inactive.
ZR_LOAD_PATH bool SceneObject::ActiveInHierarchy() const {
  const SceneObject* o = this;
  while (o) {
    if (!o->_activeSelf || o->_gone) return false;
    if (!o->_parent) return o->_scene && o->_scene->IsLive();
    o = o->_parent;
  }
  return false;
}

ZR_LOAD_PATH void SceneObject::SetActive(bool active) {
  if (_activeSelf == active) return;
  // Under an inactive parent both answers are false, and the engine is told nothing although the
  // object's own flag changed.
  bool was = ActiveInHierarchy();
  _activeSelf = active;
  bool now = ActiveInHierarchy();
  Engine* e = Engine::Current();
  if (!e) return;
  if (!was && now) e->OnObjectActivated(this);
  else if (was && !now) e->OnObjectDeactivated(this);
}

// Looks at direct children only and returns the first match in sibling order, skipping those
// marked gone.
SceneObject* SceneObject::FindChild(std::string_view name) const {
  for (auto& c : _children)
    if (!c->_gone && c->_name == name) return c.get();
  return nullptr;
}

std::string SceneObject::Path() const {
  if (!_parent) return _name;
  return _parent->Path() + "/" + _name;
}

// An object counts as its own descendant; SetParent relies on this to refuse an object as its own
// parent.
bool SceneObject::IsDescendantOf(const SceneObject* ancestor) const {
  for (const SceneObject* o = this; o; o = o->_parent)
    if (o == ancestor) return true;
  return false;
}

size_t SceneObject::SiblingIndex() const {
  if (_parent) {
    for (size_t i = 0; i < _parent->_children.size(); ++i)
      if (_parent->_children[i].get() == this) return i;
    return 0;
  }
  return _scene ? _scene->RootIndex(this) : 0;
}

void SceneObject::SetSiblingIndex(size_t index) {
  if (_parent) {
    auto& v = _parent->_children;
    auto it = std::find_if(v.begin(), v.end(), [&](auto& p) { return p.get() == this; });
    if (it == v.end()) return;
    // This copy keeps the object alive: the list may hold the last reference, and erasing it would
    // destroy the object in the middle of its own method.
    auto self = *it;
    v.erase(it);
    // The index counts places after the removal: moving A to 1 in A, B, C gives B, A, C. Anything
    // too large means last, which SetAsLastSibling uses.
    index = std::min(index, v.size());
    v.insert(v.begin() + static_cast<std::ptrdiff_t>(index), self);
  } else if (_scene) {
    _scene->MoveRoot(this, index);
  }
}

void SceneObject::SetAsLastSibling() { SetSiblingIndex(SIZE_MAX); }
void SceneObject::SetAsFirstSibling() { SetSiblingIndex(0); }

void SceneObject::SetSceneRecursive(Scene* scene) {
  _scene = scene;
  for (auto& c : _children) c->SetSceneRecursive(scene);
}

// Returns an owning pointer, so the object survives between leaving one list and entering another.
// An object found in neither list is obtained through shared_from_this, which requires that a
// shared_ptr already owns it.
std::shared_ptr<SceneObject> SceneObject::DetachFromParent() {
  std::shared_ptr<SceneObject> self;
  if (_parent) {
    auto& v = _parent->_children;
    auto it = std::find_if(v.begin(), v.end(), [&](auto& p) { return p.get() == this; });
    if (it != v.end()) {
      self = *it;
      v.erase(it);
    }
    _parent = nullptr;
  } else if (_scene) {
    self = _scene->DetachRoot(this);
  }
  if (!self) self = std::static_pointer_cast<SceneObject>(shared_from_this());
  return self;
}

void SceneObject::SetParent(SceneObject* parent, bool keepWorld) {
  if (parent == _parent) return;
  if (parent && parent->IsDescendantOf(this)) return;  // would make a cycle
  // State and world placement must be read before detaching, since they depend on the old parents.
  bool was = ActiveInHierarchy();
  Vec3 wp = _transform.Position();
  Quat wr = _transform.Rotation();
  Vec3 ws = _transform.LossyScale();
  // Without a new parent the object becomes a root of the scene it is already in.
  Scene* scene = parent ? parent->_scene : _scene;
  auto self = DetachFromParent();
  if (parent) {
    parent->_children.push_back(self);
    _parent = parent;
    SetSceneRecursive(scene);
  } else if (scene) {
    scene->AdoptRoot(self);
  }
  if (keepWorld) {
    _transform.SetRotation(wr);
    _transform.SetPosition(wp);
    // A world scale of 2 below a parent scaled by 4 needs a local scale of 0.5. Where the parent's
    // scale is zero, the world value is used undivided.
    Vec3 ps = parent ? parent->_transform.LossyScale() : Vec3::One();
    auto div = [](float a, float b) { return std::fabs(b) < 1e-12f ? a : a / b; };
    _transform.SetLocalScale({div(ws.x, ps.x), div(ws.y, ps.y), div(ws.z, ps.z)});
  }
  // Compared once the object is in place, so the engine sees its final parent. A move between two
  // active parents causes neither call.
  bool now = ActiveInHierarchy();
  if (Engine* e = Engine::Current()) {
    if (!was && now) e->OnObjectActivated(this);
    else if (was && !now) e->OnObjectDeactivated(this);
  }
}

SceneObject* SceneObject::AddChild(std::string name) {
  Engine* e = Engine::Current();
  // The engine is told whether this object is a rect, so that the child can match it. The returned
  // pointer does not own the child.
  if (e) return e->CreateObject(name, this, _transform.IsRect());
  auto child = std::make_shared<SceneObject>(std::move(name));
  AdoptChild(child);
  return child.get();
}

// The child list owns the child, while its parent pointer is a plain one. An index past the end
// appends. Unlike SetParent, this neither detaches the child from an earlier parent nor notifies
// the engine.
void SceneObject::AdoptChild(std::shared_ptr<SceneObject> child, size_t index) {
  child->_parent = this;
  child->SetSceneRecursive(_scene);
  index = std::min(index, _children.size());
  _children.insert(_children.begin() + static_cast<std::ptrdiff_t>(index), std::move(child));
}

uint64_t RegisteredPresenceBit(const std::type_info& type) {
  const TypeInfo* info = TypeRegistry::Instance().Find(std::type_index(type));
  return info ? info->presenceBit : 0;
}

void SceneObject::NoteComponentType(const Component& component) {
  // A component without a known presence bit sets all 64 bits, so that no test of a single bit can
  // wrongly rule this object out.
  _componentBits |= component._type && component._type->presenceBit ? component._type->presenceBit : ~uint64_t{0};
}

// Neither looks up a missing type nor tells the engine, in contrast to AttachComponent.
void SceneObject::AddComponentUnattached(std::shared_ptr<Component> component) {
  component->_owner = this;
  NoteComponentType(*component);
  _components.push_back(std::move(component));
}

ZR_LOAD_PATH Component* SceneObject::AttachComponent(std::shared_ptr<Component> component) {
  Component* raw = component.get();
  // The type must be known before NoteComponentType runs, or the object would be marked as
  // possibly holding every type.
  if (!raw->_type) raw->_type = TypeRegistry::Instance().FindByInstance(*raw);
  raw->_owner = this;
  NoteComponentType(*raw);
  _components.push_back(std::move(component));
  // Owner, type and list entry are set by now, so the engine's callback finds the component fully
  // attached. On an inactive object no call is made here.
  if (ActiveInHierarchy())
    if (Engine* e = Engine::Current()) e->OnComponentAttached(raw);
  return raw;
}

}  // namespace zr
