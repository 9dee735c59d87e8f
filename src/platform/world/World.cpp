/*
 * Turns screen points into world rays and finds the nearest object a ray hits. While enabled,
 * PhysicsRaycaster is registered with the engine's PointerDispatcher; its Raycast takes a ray from
 * the Camera on the same object and hands it to Physics::Raycast. That tests the colliders first,
 * then the bounds of meshes without a collider in their family, and keeps one running best hit.
 * Distances must stay in world units throughout, because hits on differently scaled objects are
 * compared directly.
 */
#include "platform/world/World.h"

#include <cmath>

#include "platform/runtime/Engine.h"
#include "platform/scene/Registry.h"
#include "platform/ui/Input.h"
#include "platform/ui/PointerDispatcher.h"
#include "platform/world/Mesh.h"

namespace zr {

// Tagged objects whose camera is missing or disabled are passed over; the first usable one in
// FindAllWithTag order wins.
Camera* Camera::Main() {
  Engine* e = Engine::Current();
  if (!e) return nullptr;
  for (SceneObject* o : e->FindAllWithTag("MainCamera"))
    if (auto* c = o->GetComponent<Camera>(); c && c->IsActiveAndEnabled()) return c;
  return nullptr;
}

Ray Camera::RayFromScreenPoint(Vec2 screen) const {
  ScreenInfo info;
  if (Engine* e = Engine::Current()) info = e->Service<ScreenInfo>();
  // A size of zero or less becomes 1, so the divisions below stay finite.
  float w = info.width > 0 ? static_cast<float>(info.width) : 1.0f;
  float h = info.height > 0 ? static_cast<float>(info.height) : 1.0f;
  float nx = 2.0f * screen.x / w - 1.0f;
  float ny = 2.0f * screen.y / h - 1.0f;
  float t = std::tan(_fieldOfView * DEG_TO_RAD * 0.5f);
  // On an 800 by 600 screen with 60 degrees, t is about 0.577; the point (800, 300) gives nx 1 and
  // ny 0, so dir is about (0.77, 0, 1) before rotation.
  Vec3 dir{nx * t * (w / h), ny * t, 1.0f};
  const Transform& tr = Owner()->GetTransform();
  return Ray{tr.Position(), (tr.Rotation() * dir).Normalized()};
}

void Camera::Describe(TypeBuilder<Camera>& t) {
  t.Field("fieldOfView", &Camera::_fieldOfView);
  t.Field("nearClip", &Camera::_nearClip);
  t.Field("farClip", &Camera::_farClip);
  t.Field("backgroundColor", &Camera::_backgroundColor);
}

void Collider::LocalRay(const Ray& ray, Vec3* origin, Vec3* direction) const {
  // The direction is the difference of two transformed points and must stay unnormalised: on an
  // object scaled by 2 its length is 0.5, so one local unit takes a parameter of 2, the world
  // distance.
  const Transform& t = Owner()->GetTransform();
  *origin = t.InverseTransformPoint(ray.origin);
  *direction = t.InverseTransformPoint(ray.origin + ray.direction) - *origin;
}

void Collider::Describe(TypeBuilder<Collider>& t) { t.Field("center", &Collider::_center); }

float BoxCollider::Intersect(const Ray& ray) const {
  Vec3 o, d;
  LocalRay(ray, &o, &d);
  Vec3 lo = _center - _size * 0.5f, hi = _center + _size * 0.5f;
  // Each axis narrows the range in which the ray is between that pair of faces. From z = -5 along
  // +Z at a centred unit box, the z faces give 4.5 and 5.5, so the result is 4.5.
  float tmin = -1e30f, tmax = 1e30f;
  const float* op = &o.x;
  const float* dp = &d.x;
  const float* lp = &lo.x;
  const float* hp = &hi.x;
  for (int i = 0; i < 3; ++i) {
    // A ray parallel to a pair of faces never crosses them, so the origin alone decides and the
    // division by almost zero is avoided.
    if (std::fabs(dp[i]) < 1e-12f) {
      if (op[i] < lp[i] || op[i] > hp[i]) return -1;
      continue;
    }
    float t1 = (lp[i] - op[i]) / dp[i], t2 = (hp[i] - op[i]) / dp[i];
    if (t1 > t2) std::swap(t1, t2);
    tmin = std::max(tmin, t1);
    tmax = std::min(tmax, t2);
    if (tmin > tmax) return -1;
  }
  if (tmax < 0) return -1;
  return tmin >= 0 ? tmin : 0;  // a ray starting inside hits at once
}

void BoxCollider::Describe(TypeBuilder<BoxCollider>& t) {
  t.Base<Collider>();
  t.Field("size", &BoxCollider::_size);
}

float SphereCollider::Intersect(const Ray& ray) const {
  Vec3 o, d;
  LocalRay(ray, &o, &d);
  Vec3 m = o - _center;
  // Quadratic terms with b halved, which removes the usual factors 2 and 4; a is kept because d
  // may not have length 1. Aimed at the centre from 5 units away with radius 0.5: a 1, b -5, c
  // 24.75, disc 0.25, distance 4.5.
  float a = Vec3::Dot(d, d), b = Vec3::Dot(m, d), c = Vec3::Dot(m, m) - _radius * _radius;
  if (a < 1e-12f) return -1;
  float disc = b * b - a * c;
  if (disc < 0) return -1;
  float s = std::sqrt(disc);
  float t = (-b - s) / a;
  if (t < 0) t = (-b + s) / a;
  if (t < 0) return -1;
  // c at or below zero means the ray starts inside or on the sphere, which counts as a hit at 0.
  return c <= 0 ? 0 : t;
}

void SphereCollider::Describe(TypeBuilder<SphereCollider>& t) {
  t.Base<Collider>();
  t.Field("radius", &SphereCollider::_radius);
}

namespace {

bool HasColliderBelow(const SceneObject* o) {
  for (const auto& c : o->Children()) {
    if (c->GetComponent<Collider>() || HasColliderBelow(c.get())) return true;
  }
  return false;
}

// Checks the object and its ancestors, then its descendants; a collider on a sibling does not
// count.
bool HasColliderInFamily(SceneObject* o) {
  for (SceneObject* p = o; p; p = p->Parent())
    if (p->GetComponent<Collider>()) return true;
  return HasColliderBelow(o);
}

}  // namespace

bool Physics::Raycast(const Ray& ray, RaycastHit* hit, float maxDistance) {
  Engine* e = Engine::Current();
  if (!e) return false;
  bool found = false;
  RaycastHit best;
  // Starting at the limit lets one comparison serve both range and nearness. A hit exactly at
  // maxDistance is accepted, which is why the tie tests also need found.
  best.distance = maxDistance;
  for (Collider* c : e->FindAllLive<Collider>()) {
    if (!c->IsActiveAndEnabled()) continue;
    float d = c->Intersect(ray);
    if (d < 0 || d > best.distance) continue;
    if (found && d == best.distance) continue;  // first in scene order wins ties
    best.collider = c;
    best.object = c->Owner();
    best.distance = d;
    best.point = ray.At(d);
    found = true;
  }
  // Meshes of objects with no collider in their family are hit through their bounds (see Mesh.h).
  for (MeshComponent* m : e->FindAllLive<MeshComponent>()) {
    if (!m->IsActiveAndEnabled() || HasColliderInFamily(m->Owner())) continue;
    float d = m->IntersectBounds(ray.origin, ray.direction);
    if (d < 0 || d > best.distance) continue;
    // A mesh at the same distance as a collider loses, since the colliders were tested first.
    if (found && d == best.distance) continue;
    best.collider = nullptr;
    best.object = m->Owner();
    best.distance = d;
    best.point = ray.At(d);
    found = true;
  }
  // On a miss the caller's hit is left untouched; hit may be null when only the answer matters.
  if (found && hit) *hit = best;
  return found;
}

void PhysicsRaycaster::OnEnable() {
  if (Engine* e = Engine::Current()) e->Service<PointerDispatcher>().AddWorldRaycaster(this);
}

void PhysicsRaycaster::OnDisable() {
  if (Engine* e = Engine::Current()) e->Service<PointerDispatcher>().RemoveWorldRaycaster(this);
}

SceneObject* PhysicsRaycaster::Raycast(Vec2 screen) {
  Camera* cam = GetComponent<Camera>();
  if (!cam || !cam->IsActiveAndEnabled()) return nullptr;
  RaycastHit hit;
  return Physics::Raycast(cam->RayFromScreenPoint(screen), &hit, _maxDistance) ? hit.object : nullptr;
}

void PhysicsRaycaster::Describe(TypeBuilder<PhysicsRaycaster>& t) { t.Field("maxDistance", &PhysicsRaycaster::_maxDistance); }

void RegisterWorldTypes() {
  auto& r = TypeRegistry::Instance();
  r.Component<Camera>("Camera");
  r.Component<BoxCollider>("BoxCollider");
  r.Component<SphereCollider>("SphereCollider");
  r.Component<PhysicsRaycaster>("PhysicsRaycaster");
}

}  // namespace zr
