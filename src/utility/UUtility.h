#pragma once
// The static toolbox shared by every subsystem.
#include <functional>
#include <string>

#include "platform/core/Object.h"
#include "platform/runtime/Engine.h"
#include "platform/runtime/Routine.h"
#include "platform/scene/Resources.h"
#include "platform/tween/TweenEngine.h"
#include "utility/MoveDirection.h"

namespace zr {

class Graphic;

class UUtility {
 public:
  UUtility() = delete;

  // Lowest mixer level in decibels (silence).
  static constexpr float MIN_DB = -80.0f;

  // Volume 0..1 (clamped) to decibels: 20 x log10, clamped to -80..0 (0 gives -80).
  static float ConvertVolumeToDb(float volume);
  // Decibels (clamped to -80..0) to volume: 10 ^ (db / 20), clamped to 0..1.
  static float ConvertDbToVolume(float db);

  // Keeps the picture's colour and sets its alpha. No effect on null.
  static void ChangeColorAlpha(Graphic* image, float alpha);
  // Sets the alpha to `from` at once, then animates it to `to` over `duration` seconds and calls onComplete at
  // the end. Returns the tween (inactive for a null picture).
  static TweenHandle TweenColorAlpha(Graphic* image, float from, float to, float duration,
                                     std::function<void()> onComplete = {});

  // True when suspect is self or one of its ancestors.
  static bool IsThisMyParent(const SceneObject* self, const SceneObject* suspect);
  // The first scene object from `transform` (itself included) up that carries a user-interface canvas; null when
  // there is none.
  static SceneObject* SearchTopCanvas(SceneObject* transform);
  // -1 for Right, +1 for Left, 0 otherwise.
  static int GetRightOrLeftVector(MoveDirection dir);

  // A copy of the prefab named `path` in the active scene; its component T, looked for on the copy itself and
  // then on its descendants. Null when the prefab is missing or the copy has no T.
  template <class T>
  static T* InstantiateFromResources(const std::string& path) {
    Engine* engine = Engine::Current();
    if (!engine) return nullptr;
    return Resources::Of(*engine).InstantiateComponent<T>(path);
  }
  // The copy under `parent`, named objName; its own component T (null when missing).
  template <class T>
  static T* InstantiateFromResourcesAsChild(const std::string& path, SceneObject* parent, const std::string& objName) {
    Engine* engine = Engine::Current();
    if (!engine) return nullptr;
    SceneObject* copy = Resources::Of(*engine).InstantiateAsChild(path, parent, objName);
    return copy ? copy->GetComponent<T>() : nullptr;
  }
  // A routine: starts loading the prefab named `path`, waits frame by frame until it is loaded (at least one
  // frame), then makes a copy of it in the active scene and hands it to onLoaded (null when the prefab is missing
  // or broken), and ends. Start it with engine.StartRoutine(owner, ...).
  static Routine LoadResourcesAsyncWaitOneFrame(std::string path, std::function<void(SceneObject*)> onLoaded);

  // The active scene object tagged `tag`; null for an empty tag or when there is none. The message is for the
  // caller's reading only and is not shown.
  static SceneObject* FindObjectWithTagError(const std::string& tag, const std::string& outputNullRef = "");
  template <class T>
  static T* FindObjectWithTagError(const std::string& tag, const std::string& outputNullRef = "") {
    SceneObject* o = FindObjectWithTagError(tag, outputNullRef);
    return o ? o->GetComponent<T>() : nullptr;
  }
  // The first T of the active objects of the loaded scenes, or null.
  template <class T>
  static T* FindObjectError(const std::string& outputNullRef = "") {
    (void)outputNullRef;
    Engine* engine = Engine::Current();
    return engine ? engine->FindFirstLive<T>() : nullptr;
  }

  // Runs action with the tagged object (or its component T) when both exist.
  static void ActionTaggedObject(const std::string& tag, const std::function<void(SceneObject*)>& action,
                                 const std::string& outputNullRef = "");
  template <class T>
  static void ActionTaggedObject(const std::string& tag, const std::function<void(T*)>& action,
                                 const std::string& outputNullRef = "") {
    if (!action) return;
    if (T* t = FindObjectWithTagError<T>(tag, outputNullRef)) action(t);
  }
  // The same; when the object or its T is missing, runs ifNullCallback (when given).
  template <class T>
  static void ActionTaggedObject(const std::string& tag, const std::function<void(T*)>& action,
                                 const std::function<void()>& ifNullCallback, const std::string& outputNullRef = "") {
    T* t = FindObjectWithTagError<T>(tag, outputNullRef);
    if (t) {
      if (action) action(t);
    } else if (ifNullCallback) {
      ifNullCallback();
    }
  }
};

}  // namespace zr
