#pragma once
// Singleton<T>: the base of scene components of which a scene has one instance, found on first use.
//
//   class Dialog : public Singleton<Dialog> { ... };   Dialog* d = Dialog::Instance();
//
// Instance():
//  1. null once the application is quitting;
//  2. under the class-wide lock, when no instance is known: every active T of the loaded scenes is collected;
//     the first becomes the instance (two or more are an error line), none is an error line and null;
//  3. the instance.
// InstanceIfPresent() is the same lookup for callers to which a scene without a T is normal (the inventory bar
// holds the 3D player still while a finger is on it, and an image level has no player): no line when there is
// none. Two or more are still an error line.
// On the application's quit notification the base sets the quitting flag and destroys the instance component.
// A subclass that overrides OnQuitting calls Singleton<T>::OnQuitting() too.
#include <memory>
#include <mutex>

#include "platform/core/Log.h"
#include "platform/core/Object.h"
#include "platform/runtime/Engine.h"

namespace zr {

// Identity of one engine's run: the quitting flag of every singleton class belongs to the run that set it, so a
// new engine (a restarted program, the next test) starts with the flag clear.
struct SingletonRunToken {
  std::shared_ptr<int> token = std::make_shared<int>(0);
};

template <class T>
class Singleton : public Component {
 public:
  static T* Instance() { return Lookup(true); }
  static T* InstanceIfPresent() { return Lookup(false); }

  static bool IsApplicationQuitting() { return _applicationIsQuitting && !_quitRun.expired(); }

  void OnQuitting() override {
    _applicationIsQuitting = true;
    if (Engine* engine = Engine::Current()) {
      _quitRun = engine->Service<SingletonRunToken>().token;
      if (T* instance = _instance.Get()) engine->Destroy(static_cast<Component*>(instance));
    }
  }

 protected:
  // For subclasses that register themselves at creation.
  static void SetInstance(T* instance) {
    std::lock_guard<std::mutex> guard(_lock);
    _instance.Reset(instance);
  }

 private:
  static T* Lookup(bool reportMissing) {
    if (IsApplicationQuitting()) return nullptr;
    std::lock_guard<std::mutex> guard(_lock);
    if (T* known = _instance.Get()) return known;
    Engine* engine = Engine::Current();
    if (!engine) return nullptr;
    std::vector<T*> found = engine->FindAllLive<T>();
    if (found.empty()) {
      if (reportMissing) Log::Error("[Singleton] No active instance in the scene!");
      return nullptr;
    }
    _instance.Reset(found.front());
    if (found.size() >= 2)
      Log::Error(
          "[Singleton] Something went really wrong  - there should never be more than 1 singleton! Reopening the "
          "scene might fix it.");
    return _instance.Get();
  }

  static inline Ref<T> _instance;
  static inline std::mutex _lock;
  static inline bool _applicationIsQuitting = false;
  static inline std::weak_ptr<int> _quitRun;
};

}  // namespace zr
