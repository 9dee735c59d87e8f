#pragma once
// Scene events: listeners stored in scene data (target object, component type, method name, argument mode)
// plus listeners added at run time. Invocation order: stored listeners in stored order, then run-time
// listeners in add order; listeners whose target is gone are skipped. RemoveAllListeners removes only the
// run-time ones.
#include <string>
#include <vector>

#include "platform/core/Event.h"
#include "platform/scene/FieldCodec.h"

namespace zr {

enum class ArgMode { None, Dynamic, Constant };

struct StoredListener {
  Ref<SceneObject> target;
  std::string component;  // registered type name; "SceneObject" (or empty) for the object's own methods
  std::string method;
  ArgMode mode = ArgMode::None;
  MethodArg constant;
};

// Runs one stored listener; logs an error when the target, component or method is missing.
void InvokeStoredListener(const StoredListener& l, const MethodArg& eventArg);

template <class... Args>
class SceneEvent {
 public:
  static_assert(sizeof...(Args) <= 1, "scene events carry at most one argument");

  void AddListener(ListenerKey key, std::function<void(Args...)> fn) { _runtime.Subscribe(std::move(key), std::move(fn)); }
  void AddListener(ListenerKey key, std::function<void(Args...)> fn, std::weak_ptr<const EngineObject> life) {
    _runtime.Subscribe(std::move(key), std::move(fn), std::move(life));
  }
  // Anonymous listener; returns its key for removal.
  ListenerKey AddListener(std::function<void(Args...)> fn) {
    ListenerKey key{this, "anon#" + std::to_string(++_anon)};
    _runtime.Subscribe(key, std::move(fn));
    return key;
  }
  void RemoveListener(const ListenerKey& key) { _runtime.Unsubscribe(key); }
  void RemoveAllListeners() { _runtime.Clear(); }

  size_t StoredCount() const { return _stored.size(); }
  const StoredListener& Stored(size_t i) const { return _stored[i]; }
  std::vector<StoredListener>& MutableStored() { return _stored; }
  const std::vector<StoredListener>& StoredListeners() const { return _stored; }
  size_t RuntimeCount() const { return _runtime.Count(); }

  void Invoke(Args... args) {
    MethodArg a = ToArg(args...);
    std::vector<StoredListener> stored = _stored;
    for (auto& l : stored) InvokeStoredListener(l, a);
    _runtime.Raise(args...);
  }

 private:
  std::vector<StoredListener> _stored;
  Event<Args...> _runtime;
  int _anon = 0;

  static MethodArg ToArg() { return MethodArg::None(); }
  template <class A>
  static MethodArg ToArg(const A& a) {
    using P = std::remove_cvref_t<A>;
    if constexpr (std::is_same_v<P, bool>) return MethodArg::Bool(a);
    else if constexpr (std::is_integral_v<P> || std::is_enum_v<P>) return MethodArg::Int(static_cast<int>(a));
    else if constexpr (std::is_floating_point_v<P>) return MethodArg::Float(static_cast<float>(a));
    else if constexpr (std::is_same_v<P, std::string>) return MethodArg::String(a);
    else if constexpr (std::is_convertible_v<P, SceneObject*>) return MethodArg::Object(a);
    else return MethodArg::None();
  }
};

bool ReadStoredListeners(std::vector<StoredListener>& out, ArgKind eventArg, JsonView j, LoadContext& ctx);
void WriteStoredListeners(const std::vector<StoredListener>& in, Json& out, SaveContext& ctx);

template <class... Args>
struct FieldCodec<SceneEvent<Args...>> {
  static std::string Describe() { return "event"; }
  static constexpr ArgKind EventArg() {
    if constexpr (sizeof...(Args) == 0) return ArgKind::None;
    else return ArgKindOf<std::remove_cvref_t<Args>...>();
  }
  static bool Read(SceneEvent<Args...>& out, JsonView j, LoadContext& ctx) {
    return ReadStoredListeners(out.MutableStored(), EventArg(), j, ctx);
  }
  static void Write(const SceneEvent<Args...>& v, Json& out, SaveContext& ctx) {
    WriteStoredListeners(v.StoredListeners(), out, ctx);
  }
};

}  // namespace zr
