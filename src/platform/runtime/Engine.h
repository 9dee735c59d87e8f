#pragma once
// The engine instance: time, the frame loop, object lifecycle, finds, routines, tasks, scenes and services.
//
// Frame order (one for every front end):
//   clocks; main-thread callbacks of platform services; input dispatch; first-frame steps; updates;
//   routines and tasks; tweens; animators; post-updates; immediate-mode drawing; end-of-frame routines;
//   destroy flush; scene switches.
#include <atomic>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/core/Event.h"
#include "platform/core/Object.h"
#include "platform/runtime/Routine.h"
#include "platform/scene/Scene.h"

namespace zr {

class PreferenceStore;
class TweenEngine;

struct FrameTime {
  double delta = 0;          // scaled
  double realDelta = 0;  // real
  double elapsed = 0;            // scaled time since start
  double realElapsed = 0;       // real time since start
  double speed = 1;
  int64_t frame = 0;
  int targetFrameRate = -1;
  int vSyncCount = 1;
  float Delta() const { return static_cast<float>(delta); }
  float RealDelta() const { return static_cast<float>(realDelta); }
};

// Places in the frame where subsystems plug in their work.
enum class FramePhase {
  Callbacks,   // after the main-thread callback queue
  Input,       // pointer dispatch
  Tweens,
  Animators,
  AfterPostUpdate,
  Gui,
  AfterFrame,  // after the scene switch: drawing, audio
};

class Engine {
 public:
  Engine();
  ~Engine();
  Engine(const Engine&) = delete;
  Engine& operator=(const Engine&) = delete;

  // The engine the game code runs in (the last one created that is still alive).
  static Engine* Current() { return s_current; }

  // --- frame loop ---
  void Step(double deltaSeconds) { Step(deltaSeconds * _time.speed, deltaSeconds); }
  void Step(double scaledDelta, double unscaledDelta);
  const FrameTime& Time() const { return _time; }
  FrameTime& MutableTime() { return _time; }
  int AddFrameHook(FramePhase phase, std::function<void()> fn);
  void RemoveFrameHook(int id);

  // --- objects ---
  // Creates an object in the active scene (or under parent), active, with its lifecycle.
  SceneObject* CreateObject(const std::string& name, SceneObject* parent = nullptr, bool rect = false);
  void Destroy(SceneObject* object);
  void Destroy(Component* component);
  // Copies an object with its subtree, components and fields; references inside the subtree point to the
  // copies, references outside are kept. The copy is active when the original's own flag is on.
  SceneObject* Instantiate(const SceneObject& original, SceneObject* parent = nullptr);
  // Places a copy made elsewhere (an ObjectTreeCopier's) as Instantiate places its own, with its lifecycle.
  SceneObject* PlaceCopy(std::shared_ptr<SceneObject> copy, SceneObject* parent = nullptr);
  // Activates a freshly built subtree placed in a live scene (used by loaders).
  void ActivateNewSubtree(SceneObject* root);

  // --- finds (active objects, all loaded scenes including the persistent one, deterministic order) ---
  SceneObject* FindWithTag(const std::string& tag) const;
  std::vector<SceneObject*> FindAllWithTag(const std::string& tag) const;
  SceneObject* Find(const std::string& name) const;
  SceneObject* FindIncludingInactive(const std::string& name) const;
  SceneObject* FindByInstanceId(int64_t id) const;
  template <class T>
  T* FindFirstLive(bool includeInactive = false) const {
    T* found = nullptr;
    VisitObjects(includeInactive, [&](SceneObject* o) {
      if (!found) found = o->GetComponent<T>();
      return found == nullptr;
    });
    return found;
  }
  template <class T>
  std::vector<T*> FindAllLive(bool includeInactive = false) const {
    std::vector<T*> out;
    VisitObjects(includeInactive, [&](SceneObject* o) {
      for (auto* t : o->GetComponents<T>()) out.push_back(t);
      return true;
    });
    return out;
  }
  // Visits objects in scene order; the visitor returns false to stop.
  void VisitObjects(bool includeInactive, const std::function<bool(SceneObject*)>& visit) const;

  // --- routines and tasks ---
  RoutineHandle StartRoutine(Component* owner, Routine routine);
  void StopRoutine(RoutineHandle handle);
  void StopAllRoutines(Component* owner);
  bool IsRoutineRunning(RoutineHandle handle) const;
  // A main-thread task: a routine with no owner, ended early by its cancellation token.
  RoutineHandle RunTask(Routine routine, std::shared_ptr<const bool> cancelled = nullptr);
  size_t RunningRoutineCount() const;
  // Queues a callback for the main thread (thread-safe); runs in the callbacks step of the next frame.
  void Post(std::function<void()> fn);

  // --- scenes ---
  SceneManager& Scenes() { return *_scenes; }
  Scene* ActiveScene() const;

  // --- application notifications ---
  void SendApplicationPause(bool paused);
  void SendApplicationFocus(bool focused);
  void SendApplicationQuit();
  bool IsQuitting() const { return _quitting; }

  // --- services ---
  TweenEngine& Tweens() { return *_tweens; }
  PreferenceStore* Prefs() const { return _prefs; }
  void SetPrefs(PreferenceStore* prefs) { _prefs = prefs; }
  // Test switch: activate the objects of a load in reverse file order.
  void SetReverseCreationOrder(bool reverse) { _reverseCreation = reverse; }
  bool ReverseCreationOrder() const { return _reverseCreation; }

  // A per-engine slot for subsystems that need one instance per engine (input, audio, asset caches...).
  template <class T>
  T& Service() {
    auto key = reinterpret_cast<const void*>(&ServiceTag<T>::tag);
    auto it = _services.find(key);
    if (it == _services.end()) {
      auto holder = std::make_shared<T>();
      T& ref = *holder;
      _services.emplace(key, std::shared_ptr<void>(holder, holder.get()));
      return ref;
    }
    return *static_cast<T*>(it->second.get());
  }
  template <class T>
  void SetService(std::shared_ptr<T> service) {
    _services[reinterpret_cast<const void*>(&ServiceTag<T>::tag)] = std::shared_ptr<void>(service, service.get());
  }
  template <class T>
  T* FindService() const {
    auto it = _services.find(reinterpret_cast<const void*>(&ServiceTag<T>::tag));
    return it == _services.end() ? nullptr : static_cast<T*>(it->second.get());
  }

  // --- internals used by SceneObject, Component and SceneManager ---
  void OnObjectActivated(SceneObject* object);    // cascade: create + enable, parents first
  void OnObjectDeactivated(SceneObject* object);  // cascade: disable, stop routines
  void OnComponentAttached(Component* component);
  void OnComponentEnabledChanged(Component* component);
  // Takes a component off the per-frame lists (idle) or puts it back; see Component::SetNeedsFrames.
  void SetComponentIdle(Component* component, bool idle);
  void TearDownNow(SceneObject* object);  // disable + destroy notifications now (scene unload)
  void FlushDestroyed();

 private:
  template <class T>
  struct ServiceTag {
    static inline const char tag = 0;
  };
  struct RoutineSlot;
  struct Hook {
    int id;
    FramePhase phase;
    std::function<void()> fn;
    bool removed = false;
  };
  static inline Engine* s_current = nullptr;

  FrameTime _time;
  std::unique_ptr<SceneManager> _scenes;
  std::unique_ptr<TweenEngine> _tweens;
  PreferenceStore* _prefs = nullptr;
  bool _quitting = false;
  bool _reverseCreation = false;
  bool _inFrame = false;
  Engine* _previous = nullptr;

  std::deque<Hook> _hooks;
  int _runningHooks = 0;
  int _nextHookId = 1;
  std::map<const void*, std::shared_ptr<void>> _services;

  // Components waiting for their first frame, held by their liveness slot (gone or freed ones read as not live).
  struct PendingStart {
    Component* component;
    uint32_t slot, generation;
  };
  std::vector<PendingStart> _pendingStarts;
  std::vector<PendingStart> _spareStarts;  // the list of the last frame's starts, kept for its room
  std::vector<Component*> _updateList;
  std::vector<Component*> _postUpdateList;
  bool _updateListHoles = false;
  std::vector<std::shared_ptr<EngineObject>> _destroyQueue;

  std::vector<std::unique_ptr<RoutineSlot>> _routines;
  uint64_t _nextRoutineId = 1;
  RoutineSlot* _runningRoutine = nullptr;

  std::mutex _postMutex;
  std::vector<std::function<void()>> _posted;
  std::atomic<size_t> _postedCount{0};

  void RunHooks(FramePhase phase);
  void RunStarts();
  void RunUpdates(bool late);
  void Enlist(Component* c);
  void Delist(Component* c);
  void CompactUpdateLists();
  void EraseRemovedHooks();
  void ResumeRoutines(bool endOfFrame);
  bool ResumeSlot(RoutineSlot& slot);
  void StopRoutinesOfObjectTree(SceneObject* object);
  void CreateAndEnable(SceneObject* object);
  void QueueStart(Component* c);
  void DisableTree(SceneObject* object);
  void MarkGone(SceneObject* object);
  void SendNotification(const std::function<void(Component*)>& fn);
  friend class Routine;
  RoutineHandle StartChildRoutine(Routine::Handle child, uint64_t* childId);
  bool IsSlotDone(uint64_t id) const;
};

}  // namespace zr
