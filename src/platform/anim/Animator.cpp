/*
 * Plays keyframed states on a tree of scene objects. Animator and SimpleAnimation each keep a time
 * and pass it to ApplyAnimState, which finds every track's target by path, samples the track and
 * writes the result to the object. Animators share one frame hook, held in an AnimatorSystem
 * service and installed by the first one enabled, while SimpleAnimation advances in its own
 * OnUpdate. Animator::Play only queues a state; the next Step makes the switch, and later steps
 * move time on.
 */
#include "platform/anim/Animator.h"

#include <algorithm>

#include "platform/core/ListSnapshot.h"
#include "platform/core/Log.h"
#include "platform/runtime/Engine.h"
#include "platform/scene/Registry.h"
#include "platform/ui/Graphics.h"

namespace zr {

std::span<const EnumName<AnimProperty>> DescribeEnum(AnimProperty) {
  static const EnumName<AnimProperty> names[] = {
      {AnimProperty::Position, "Position"}, {AnimProperty::Rotation, "Rotation"}, {AnimProperty::Scale, "Scale"},
      {AnimProperty::Active, "Active"},     {AnimProperty::Color, "Color"},       {AnimProperty::Alpha, "Alpha"}};
  return names;
}

void AnimKey::Describe(TypeBuilder<AnimKey>& t) {
  t.Field("time", &AnimKey::time);
  t.Field("value", &AnimKey::value);
}
void AnimTrack::Describe(TypeBuilder<AnimTrack>& t) {
  t.Field("path", &AnimTrack::path);
  t.Field("property", &AnimTrack::property);
  t.Field("keys", &AnimTrack::keys);
}
void AnimState::Describe(TypeBuilder<AnimState>& t) {
  t.Field("name", &AnimState::name);
  t.Field("length", &AnimState::length);
  t.Field("loop", &AnimState::loop);
  t.Field("tracks", &AnimState::tracks);
}
void AnimatorController::Describe(TypeBuilder<AnimatorController>& t) {
  t.Field("states", &AnimatorController::states);
  t.Field("defaultState", &AnimatorController::defaultState);
}

// The first of several states with the same name wins. The result points into the states vector,
// so changing that vector can leave it dangling.
const AnimState* AnimatorController::FindState(const std::string& name) const {
  for (auto& s : states)
    if (s.name == name) return &s;
  return nullptr;
}

namespace {

// Samples a track at a time: linear between keys, held before the first and after the last.
std::vector<float> Sample(const AnimTrack& track, float time) {
  // Keys must be in rising time order. A track without keys gives an empty result, which the
  // caller skips.
  const auto& k = track.keys;
  if (k.empty()) return {};
  if (time <= k.front().time) return k.front().value;
  if (time >= k.back().time) return k.back().value;
  // Two keys at one time make a jump: with keys at 0, 1, 1 and 2, time 1 gives the first key at 1,
  // and 1.5 blends from the second.
  for (size_t i = 1; i < k.size(); ++i) {
    if (time <= k[i].time) {
      const AnimKey& a = k[i - 1];
      const AnimKey& b = k[i];
      float span = b.time - a.time;
      // The fraction of the way from a to b: with keys at 1 and 3, time 1.5 gives 0.25, so a value
      // going from 10 to 20 reads 12.5.
      float u = span > 0 ? (time - a.time) / span : 1.0f;
      std::vector<float> v(std::max(a.value.size(), b.value.size()), 0.0f);
      for (size_t c = 0; c < v.size(); ++c) {
        float av = c < a.value.size() ? a.value[c] : 0.0f;
        // A component missing from b holds its value from a: {4, 8} to {6} at halfway gives {5,
        // 8}. One missing from a starts at 0.
        float bv = c < b.value.size() ? b.value[c] : av;
        v[c] = av + (bv - av) * u;
      }
      return v;
    }
  }
  return k.back().value;
}

// Walks one child name per part, so "a/b" means child b of the root's child a. An empty path is
// the root itself, and a missing child ends the walk with null.
SceneObject* ResolvePath(SceneObject& root, const std::string& path) {
  if (path.empty()) return &root;
  SceneObject* cur = &root;
  size_t start = 0;
  while (cur) {
    size_t slash = path.find('/', start);
    cur = cur->FindChild(path.substr(start, slash == std::string::npos ? std::string::npos : slash - start));
    if (slash == std::string::npos) break;
    start = slash + 1;
  }
  return cur;
}

// Components the key leaves out keep the fallback, which callers set to the current value, so a
// one-number key changes x alone.
Vec3 ToVec3(const std::vector<float>& v, Vec3 fallback) {
  return {v.size() > 0 ? v[0] : fallback.x, v.size() > 1 ? v[1] : fallback.y, v.size() > 2 ? v[2] : fallback.z};
}

// Which animators to evaluate each frame.
struct AnimatorSystem {
  std::vector<Ref<Animator>> animators;
  ListSnapshot<Ref<Animator>> pass;
  // Zero means that the shared frame hook hasn't been added yet.
  int hook = 0;
  Engine* engine = nullptr;
};

}  // namespace

void ApplyAnimState(SceneObject& root, const AnimState& state, float time) {
  for (const AnimTrack& track : state.tracks) {
    SceneObject* target = ResolvePath(root, track.path);
    if (!target || target->IsGone()) continue;
    std::vector<float> v = Sample(track, time);
    if (v.empty()) continue;
    Transform& t = target->GetTransform();
    switch (track.property) {
      case AnimProperty::Position: {
        Vec3 p = ToVec3(v, t.LocalPosition());
        // Rect transforms are placed by their anchored position, which has no z, so the third
        // component is dropped for them.
        if (t.IsRect()) t.SetAnchoredPosition({p.x, p.y});
        else t.SetLocalPosition(p);
        break;
      }
      case AnimProperty::Rotation: t.SetLocalEulerAngles(ToVec3(v, t.LocalEulerAngles())); break;
      case AnimProperty::Scale: t.SetLocalScale(ToVec3(v, t.LocalScale())); break;
      // The blended value switches at the midpoint: from 0 at time 0 to 1 at time 2, the object
      // turns active at time 1.
      case AnimProperty::Active: target->SetActive(v[0] >= 0.5f); break;
      case AnimProperty::Color:
        if (auto* g = target->GetComponent<Graphic>()) {
          // The current colour fills in the channels the key doesn't give. Reading v[0] relies on
          // the empty check above.
          Color c = g->GetColor();
          g->SetColor({v[0], v.size() > 1 ? v[1] : c.g, v.size() > 2 ? v[2] : c.b, v.size() > 3 ? v[3] : c.a});
        }
        break;
      case AnimProperty::Alpha:
        if (auto* g = target->GetComponent<Graphic>()) g->SetAlpha(v[0]);
        break;
    }
  }
}

// ---------------------------------------------------------------- Animator

void Animator::OnCreate() {
  // This only queues the default state; its pose is applied at the first Step.
  if (_controller && !_controller->defaultState.empty()) Play(_controller->defaultState);
}

void Animator::OnEnable() {
  Engine* e = Engine::Current();
  // The flag keeps an animator to one list entry; a second entry would step it twice per frame.
  if (!e || _registered) return;
  auto& sys = e->Service<AnimatorSystem>();
  if (!sys.hook) {
    sys.engine = e;
    // The hook keeps this raw pointer, so it depends on the service object staying at the same
    // address while the hook can run.
    AnimatorSystem* sp = &sys;
    sys.hook = e->AddFrameHook(FramePhase::Animators, [sp] {
      float dt = Engine::Current() ? Engine::Current()->Time().Delta() : 0;
      // Walking through the snapshot matters because Step can switch objects on or off through an
      // Active track, and that adds to or removes from the list during the walk.
      sp->pass.Walk(sp->animators, [dt](const Ref<Animator>& r) {
        if (Animator* a = r.Get(); a && a->AutoUpdate() && a->IsActiveAndEnabled()) a->Step(dt);
      });
      // Dead entries are removed after the walk, when no iteration depends on the list.
      sp->animators.erase(std::remove_if(sp->animators.begin(), sp->animators.end(),
                                         [](const Ref<Animator>& r) { return !r.Get(); }),
                          sp->animators.end());
    });
  }
  sys.animators.emplace_back(this);
  _registered = true;
}

void Animator::OnDisable() {
  Engine* e = Engine::Current();
  if (!e || !_registered) return;
  auto& list = e->Service<AnimatorSystem>().animators;
  list.erase(std::remove_if(list.begin(), list.end(), [&](const Ref<Animator>& r) { return r.Get() == this || !r.Get(); }),
             list.end());
  _registered = false;
}

// Covers destruction while still registered; after an earlier OnDisable the flag makes this do
// nothing.
void Animator::OnDestroy() { OnDisable(); }

bool Animator::HasState(const std::string& name) const { return _controller && _controller->FindState(name); }

void Animator::Play(const std::string& state, int layer, float normalizedTime) {
  if (layer != 0) {
    Log::Warning("Animator on " + Name() + ": only layer 0 is supported");
    return;
  }
  if (!HasState(state)) {
    Log::Warning("Animator on " + Name() + ": no state named \"" + state + "\"");
    return;
  }
  // One request is held, so of several Play calls before the next Step the last valid one wins.
  _hasPending = true;
  _pendingState = state;
  _pendingNormalized = normalizedTime;
  // An end pose (restoring a finished animation) shows at once; queries still switch at the next evaluation.
  if (normalizedTime >= 1 && Owner()) {
    // HasState succeeded above, so this lookup can't return null.
    const AnimState* s = _controller->FindState(state);
    ApplyAnimState(*Owner(), *s, s->length);
  }
}

// No state gives 0 and a state without length gives 1. With length 2 and time 5, a looping state
// reads 0.5 and any other reads 2.5, so values above 1 mean the end has passed.
float Animator::NormalizedTime() const {
  if (!_state || _state->length <= 0) return _state ? 1.0f : 0.0f;
  float n = _time / _state->length;
  if (_state->loop) n -= std::floor(n);
  return n;
}

void Animator::Step(float delta) {
  if (!Owner()) return;
  if (_hasPending) {
    _hasPending = false;
    _state = _controller ? _controller->FindState(_pendingState) : nullptr;
    _current = _state ? _pendingState : std::string();
    // Turns the requested fraction into seconds: 0.5 of a state 4 long starts at 2. The frame's
    // delta isn't added, so the starting pose gets shown.
    _time = _state ? _pendingNormalized * _state->length : 0;
    if (_state) ApplyAnimState(*Owner(), *_state, std::min(_time, _state->length));
    return;  // the switch itself is this evaluation
  }
  if (!_state) return;
  // Time keeps growing past the end and only the local t is limited, which is what lets
  // NormalizedTime exceed 1.
  _time += delta;
  float t = _time;
  // The length test keeps fmod from being given a zero divisor, which would yield NaN.
  if (_state->loop && _state->length > 0) t = std::fmod(_time, _state->length);
  else t = std::min(_time, _state->length);
  ApplyAnimState(*Owner(), *_state, t);
}

void Animator::Describe(TypeBuilder<Animator>& t) {
  t.Field("controller", &Animator::_controller);
  t.Field("autoUpdate", &Animator::_autoUpdate);
  t.Method("PlayFromStart", &Animator::PlayFromStart);
}

// ---------------------------------------------------------------- SimpleAnimation

void SimpleAnimation::OnEnable() {
  // Enabling the component again restarts the clip from the beginning; it doesn't resume.
  if (_playAutomatically) Play();
}

void SimpleAnimation::Play() {
  _playing = true;
  _time = 0;
  // Applies the first pose at once, so the object doesn't show its old pose until the next update.
  if (Owner()) ApplyAnimState(*Owner(), _clip, 0);
}

void SimpleAnimation::OnUpdate() {
  if (!_playing || !Owner()) return;
  float dt = Engine::Current() ? Engine::Current()->Time().Delta() : 0;
  _time += dt;
  // On the last update time is pulled back to the exact end, for example 1.05 to 1 on a clip of
  // length 1. The code below still runs once, so the end pose is applied before updates stop.
  if (!_clip.loop && _time >= _clip.length) {
    _time = _clip.length;
    _playing = false;
  }
  float t = _clip.loop && _clip.length > 0 ? std::fmod(_time, _clip.length) : _time;
  ApplyAnimState(*Owner(), _clip, t);
}

void SimpleAnimation::Describe(TypeBuilder<SimpleAnimation>& t) {
  t.Field("clip", &SimpleAnimation::_clip);
  t.Field("playAutomatically", &SimpleAnimation::_playAutomatically);
  t.Method("Play", &SimpleAnimation::Play);
}

void RegisterAnimTypes() {
  auto& r = TypeRegistry::Instance();
  r.Record<AnimKey>("AnimKey");
  r.Record<AnimTrack>("AnimTrack");
  r.Record<AnimState>("AnimState");
  r.Record<AnimatorController>("AnimatorController");
  r.Component<Animator>("Animator");
  r.Component<SimpleAnimation>("SimpleAnimation");
}

}  // namespace zr
