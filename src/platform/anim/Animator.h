#pragma once
// Keyframe animation. A controller (a data asset) holds named states; each state has a length, a loop flag
// and keyed tracks on the animated object or its descendants: local position, rotation (Euler, per
// component), scale, active flag, and the colour or alpha of a graphic.
//
// Animator semantics:
//  - Play(state, layer 0, normalisedTime) takes effect at the animator's next evaluation: queries before that
//    still report the previous state. Playing at normalised time 1 shows the end pose at that evaluation
//    without showing the motion.
//  - Non-looping states keep counting normalised time past 1 (the pose holds at the end); looping states wrap.
//  - Animators evaluate in the frame's animation step; with automatic update off they move only through
//    Step(delta).
#include <string>
#include <vector>

#include "platform/core/Object.h"
#include "platform/scene/Assets.h"
#include "platform/scene/FieldCodec.h"

namespace zr {

template <class T>
class TypeBuilder;
class Engine;

enum class AnimProperty { Position, Rotation, Scale, Active, Color, Alpha };
std::span<const EnumName<AnimProperty>> DescribeEnum(AnimProperty);

struct AnimKey : RecordBase {
  float time = 0;
  std::vector<float> value;  // 1 to 4 numbers, by property
  static void Describe(TypeBuilder<AnimKey>& t);
};

struct AnimTrack : RecordBase {
  std::string path;  // child path below the animated object; empty = the object itself
  AnimProperty property = AnimProperty::Position;
  std::vector<AnimKey> keys;
  static void Describe(TypeBuilder<AnimTrack>& t);
};

struct AnimState : RecordBase {
  std::string name;
  float length = 1;
  bool loop = false;
  std::vector<AnimTrack> tracks;
  static void Describe(TypeBuilder<AnimState>& t);
};

struct AnimatorController : RecordBase {
  std::vector<AnimState> states;
  std::string defaultState;
  const AnimState* FindState(const std::string& name) const;
  static void Describe(TypeBuilder<AnimatorController>& t);
};

// Applies a state's pose at a time (seconds) to the object and its descendants.
void ApplyAnimState(SceneObject& root, const AnimState& state, float time);

class Animator : public Component {
 public:
  void OnCreate() override;
  void OnEnable() override;
  void OnDisable() override;
  void OnDestroy() override;
  bool WantsUpdate() const override { return false; }
  bool WantsPostUpdate() const override { return false; }

  void Play(const std::string& state, int layer = 0, float normalizedTime = 0);
  void PlayFromStart(const std::string& state) { Play(state, 0, 0); }
  // Current state on layer 0 (empty before the first evaluation of a state).
  const std::string& CurrentStateName() const { return _current; }
  bool IsCurrentState(const std::string& name) const { return _current == name; }
  float NormalizedTime() const;
  bool HasState(const std::string& name) const;
  // Whether a Play is waiting for the next evaluation (until then the queries above still tell the old state).
  bool HasPendingPlay() const { return _hasPending; }

  bool AutoUpdate() const { return _autoUpdate; }
  void SetAutoUpdate(bool on) { _autoUpdate = on; }
  // Advances by delta seconds and applies the pose (manual stepping, or called by the frame's animation step).
  void Step(float delta);

  const Asset<AnimatorController>& Controller() const { return _controller; }
  void SetController(Asset<AnimatorController> c) { _controller = std::move(c); }

  static void Describe(TypeBuilder<Animator>& t);

 private:
  Asset<AnimatorController> _controller;
  bool _autoUpdate = true;
  std::string _current;
  const AnimState* _state = nullptr;
  float _time = 0;
  bool _hasPending = false;
  std::string _pendingState;
  float _pendingNormalized = 0;
  bool _registered = false;
};

// A single-clip animation: one state played on request (or on enable when playAutomatically).
class SimpleAnimation : public Component {
 public:
  void OnEnable() override;
  void OnUpdate() override;
  bool WantsPostUpdate() const override { return false; }
  void Play();
  bool IsPlaying() const { return _playing; }
  static void Describe(TypeBuilder<SimpleAnimation>& t);

 private:
  AnimState _clip;
  bool _playAutomatically = false;
  bool _playing = false;
  float _time = 0;
};

void RegisterAnimTypes();

}  // namespace zr
