#pragma once
// The 3D world: cameras, colliders and ray casts (no physics simulation).
// Screen points are pixels with the origin bottom-left and y up; the camera looks along its +Z axis.
#include <vector>

#include "platform/core/Object.h"
#include "platform/ui/PointerEvents.h"

namespace zr {

template <class T>
class TypeBuilder;

struct Ray {
  Vec3 origin;
  Vec3 direction;  // unit length
  Vec3 At(float d) const { return origin + direction * d; }
};

class Camera : public Component {
 public:
  bool WantsUpdate() const override { return false; }
  bool WantsPostUpdate() const override { return false; }
  // The camera on the active object tagged "MainCamera", or null.
  static Camera* Main();
  Ray RayFromScreenPoint(Vec2 screen) const;
  float FieldOfView() const { return _fieldOfView; }
  void SetFieldOfView(float f) { _fieldOfView = f; }
  float NearClip() const { return _nearClip; }
  float FarClip() const { return _farClip; }
  Color BackgroundColor() const { return _backgroundColor; }
  void SetBackgroundColor(Color c) { _backgroundColor = c; }
  static void Describe(TypeBuilder<Camera>& t);

 private:
  float _fieldOfView = 60;  // vertical, degrees
  float _nearClip = 0.3f;
  float _farClip = 1000;
  Color _backgroundColor = Color::Clear();  // what the 3D view shows where no mesh is; clear = the screen's
};

class Collider : public Component {
 public:
  bool WantsUpdate() const override { return false; }
  bool WantsPostUpdate() const override { return false; }
  // Distance along the ray to the first hit, or a negative number when missed.
  virtual float Intersect(const Ray& ray) const = 0;
  Vec3 Center() const { return _center; }
  static void Describe(TypeBuilder<Collider>& t);

 protected:
  Vec3 _center{};
  // The ray in this object's local space; the parameter along it is the world distance.
  void LocalRay(const Ray& ray, Vec3* origin, Vec3* direction) const;
};

class BoxCollider : public Collider {
 public:
  float Intersect(const Ray& ray) const override;
  Vec3 Size() const { return _size; }
  void SetSize(Vec3 s) { _size = s; }
  static void Describe(TypeBuilder<BoxCollider>& t);

 private:
  Vec3 _size{1, 1, 1};
};

class SphereCollider : public Collider {
 public:
  float Intersect(const Ray& ray) const override;
  void SetRadius(float r) { _radius = r; }
  static void Describe(TypeBuilder<SphereCollider>& t);

 private:
  float _radius = 0.5f;
};

struct RaycastHit {
  Collider* collider = nullptr;  // null when the object was hit through its mesh's bounds
  SceneObject* object = nullptr;
  float distance = 0;
  Vec3 point;
};

class Physics {
 public:
  // Nearest enabled collider on an active object within maxDistance; objects with a mesh and no collider in
  // their family are hit through the mesh's bounding box (see Mesh.h).
  static bool Raycast(const Ray& ray, RaycastHit* hit, float maxDistance = 1e30f);
};

// Turns pointer input that hits no user-interface graphic into 3D pointer events on colliders,
// through the camera on its own object.
class PhysicsRaycaster : public Component, public IWorldRaycaster {
 public:
  void OnEnable() override;
  void OnDisable() override;
  bool WantsUpdate() const override { return false; }
  bool WantsPostUpdate() const override { return false; }
  SceneObject* Raycast(Vec2 screen) override;
  static void Describe(TypeBuilder<PhysicsRaycaster>& t);

 private:
  float _maxDistance = 100;
};

void RegisterWorldTypes();

}  // namespace zr
