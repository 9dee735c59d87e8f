#pragma once
// PersistentSingleton<T>: the base of components that live across scene loads, one copy at a time.
//
//   class SoundVolumeKeeper : public PersistentSingleton<SoundVolumeKeeper> {
//     void OnAwake() override { ... }   // creation-time work of the subclass
//   };
//
// At creation (CheckInstance, then the rest): with no instance known this component becomes the instance; when
// another instance exists this component's scene object is destroyed and creation stops there (its components
// get no enable, start or update). The instance's scene object is detached to the scene root and kept across
// scene loads, then OnAwake() runs.
//
// Subclasses put their creation work in OnAwake(). A subclass that must work before the singleton check (the
// object pool does) overrides OnCreate and calls PersistentSingleton<T>::OnCreate() at its end.
#include "platform/core/Object.h"
#include "platform/runtime/Engine.h"

namespace zr {

template <class T>
class PersistentSingleton : public Component {
 public:
  // The live instance; when none is known, the first active T of the loaded scenes (null when there is none).
  static T* Instance() {
    if (T* known = instance.Get()) return known;
    Engine* engine = Engine::Current();
    if (!engine) return nullptr;
    instance.Reset(engine->FindFirstLive<T>());
    return instance.Get();
  }

  void OnCreate() override {
    if (!CheckInstance()) return;
    if (Engine* engine = Engine::Current()) {
      if (Owner()->Parent()) Owner()->SetParent(nullptr, true);
      engine->Scenes().KeepAcrossLoads(Owner());
    }
    OnAwake();
  }

 protected:
  virtual void OnAwake() {}

  // True when this component is (or has become) the instance; otherwise destroys its scene object.
  bool CheckInstance() {
    T* self = static_cast<T*>(this);
    if (!instance.Get()) {
      instance.Reset(self);
      return true;
    }
    if (instance.Get() == self) return true;
    if (Engine* engine = Engine::Current()) engine->Destroy(Owner());
    return false;
  }

  static inline Ref<T> instance;
};

}  // namespace zr
