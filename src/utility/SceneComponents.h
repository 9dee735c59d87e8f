#pragma once
// Frame-rate set-up, a following camera, and scene references by name.
#include "platform/fx/ParticleSystem.h"
#include <string>

#include "platform/core/Math.h"
#include "platform/core/Object.h"
#include "platform/scene/FieldCodec.h"

namespace zr {

template <class T>
class TypeBuilder;

// At creation switches vertical sync off and sets the application's target frame rate to _targetFPS.
class FPSInitializer : public Component {
 public:
  void OnCreate() override;
  bool WantsUpdate() const override { return false; }
  bool WantsPostUpdate() const override { return false; }
  static void Describe(TypeBuilder<FPSInitializer>& t);

 private:
  int _targetFPS = 60;
};

// Each frame (after the updates, so that the target has moved) moves its object towards the target's position
// plus offset by the fraction SmoothSpeed x frame time (clamped to 0..1), then turns it to look at the target.
class CameraFollow : public Component {
 public:
  void SetTarget(SceneObject* t) { target.Reset(t); }
  void OnPostUpdate() override;
  bool WantsUpdate() const override { return false; }
  static void Describe(TypeBuilder<CameraFollow>& t);

 private:
  Ref<SceneObject> target;
  Vec3 offset;
  float SmoothSpeed = 1;
};

// At creation divides its particle system's duration by the number of colours; each time that much time has
// passed, the system's start colour becomes the next colour of the list (wrapping to the first).
class ParticleColorOverDuration : public Component {
 public:
  void OnCreate() override;
  void OnUpdate() override;
  bool WantsPostUpdate() const override { return false; }
  int ColorIndex() const { return _index; }
  static void Describe(TypeBuilder<ParticleColorOverDuration>& t);

 private:
  std::vector<Color> _colorList;
  Ref<ParticleSystem> _particleSystem;  // its own object's system when unset
  float _step = 0;
  float _elapsed = 0;
  int _index = 0;
};

// A scene named in content. In files it is written as the scene's name ("Room1") or as { "m_SceneName": "Room1" }.
// (Registered as "SceneReference": the name "SceneObject" belongs to the engine's scene objects, which scene
// events already use for the object's own methods.)
struct SceneReference : RecordBase {
  std::string m_SceneName;

  SceneReference() = default;
  SceneReference(std::string name) : m_SceneName(std::move(name)) {}
  SceneReference(const char* name) : m_SceneName(name ? name : "") {}
  operator const std::string&() const { return m_SceneName; }
  const std::string& SceneName() const { return m_SceneName; }
  bool operator==(const SceneReference& o) const { return m_SceneName == o.m_SceneName; }

  static void Describe(TypeBuilder<SceneReference>& t);
};

template <>
struct FieldCodec<SceneReference> {
  static std::string Describe() { return "scene name"; }
  static bool Read(SceneReference& out, JsonView j, LoadContext& ctx);
  static void Write(const SceneReference& v, Json& out, SaveContext&) { jsonv::SetString(out, v.m_SceneName); }
};

}  // namespace zr
