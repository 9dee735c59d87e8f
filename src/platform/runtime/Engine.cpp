/*
 * Runs the game one frame at a time and carries its objects from creation to teardown. Step sets
 * the clocks and then drives posted callbacks, hooks, first starts, updates, routines, tweens and
 * post-updates in a fixed order, ending with the destroy flush and scene switch. The flags
 * _created, _on, _started and _gone record which notifications a component has had and whether it
 * may sit in the per-frame lists. Game code called along the way may create, switch off or destroy
 * objects, so lists are copied or walked by index, and removals are marked first and cleaned up
 * later.
 */
#include "platform/runtime/Engine.h"

#include <algorithm>
#include <exception>

#include "platform/core/HotPath.h"
#include "platform/core/Log.h"
#include "platform/scene/Clone.h"
#include "platform/tween/TweenEngine.h"

namespace zr {

namespace {
// Slack for waits counted down by repeated subtraction. Taking 0.1 from 1.0 ten times leaves about
// 1.4e-16 in doubles, not 0, and without the slack that wait would last an eleventh frame.
constexpr double WAIT_EPSILON = 1e-6;
}  // namespace

// One started routine. The slots are held by unique_ptr, so a slot keeps its address when a
// routine starts others while it runs and _routines grows.
struct Engine::RoutineSlot {
  uint64_t id = 0;
  Routine::Handle handle;
  Ref<Component> owner;
  // Tells a routine whose owner has gone, which must stop, from a task that never had an owner.
  bool owned = false;
  // Shared with whoever may cancel the routine and read before each resume from ResumeRoutines;
  // null means there is no token.
  std::shared_ptr<const bool> cancelled;
  // True while the coroutine is on the call stack, when it must be neither resumed again nor
  // destroyed.
  bool running = false;
  bool stopped = false;
  bool done = false;
  bool suspendedAtEndOfFrame = false;
};

Engine::Engine() : _scenes(std::make_unique<SceneManager>(*this)), _tweens(std::make_unique<TweenEngine>()) {
  _previous = s_current;
  s_current = this;
}

// The engine makes itself current so that notifications sent by the unload find it through
// Current(). Scenes go first, while routines and services still exist for those notifications to
// use. Afterwards the engine that was current stays so, unless it was this one, in which case the
// one before it returns.
Engine::~Engine() {
  Engine* saved = s_current;
  s_current = this;
  _scenes->UnloadAll();
  FlushDestroyed();
  // A coroutine handle does not free its frame, so routines still suspended have to be destroyed
  // by hand.
  for (auto& s : _routines)
    if (s->handle) s->handle.destroy();
  _routines.clear();
  _services.clear();
  s_current = (saved == this) ? _previous : saved;
}

Scene* Engine::ActiveScene() const { return _scenes->ActiveScene(); }

int Engine::AddFrameHook(FramePhase phase, std::function<void()> fn) {
  int id = _nextHookId++;
  _hooks.push_back(Hook{id, phase, std::move(fn)});
  return id;
}

void Engine::RemoveFrameHook(int id) {
  // Only marked here, because a hook may remove itself and erasing it would destroy the function
  // that is still executing.
  for (Hook& h : _hooks)
    if (h.id == id) h.removed = true;
  if (_runningHooks == 0) EraseRemovedHooks();
}

void Engine::EraseRemovedHooks() {
  std::erase_if(_hooks, [](const Hook& h) { return h.removed; });
}

void Engine::RunHooks(FramePhase phase) {
  // Hooks live in a deque, so one added while another runs leaves the running one where it is; one removed
  // while hooks run is only marked, and erased once none is running.
  ++_runningHooks;
  // The size is read again on each turn, so a hook added for this phase by a running one still
  // gets its call in this pass.
  for (size_t i = 0; i < _hooks.size(); ++i) {
    Hook& h = _hooks[i];
    if (h.phase == phase && !h.removed) h.fn();
  }
  // The counter covers nested passes: only the outermost one brings it to zero and may erase.
  if (--_runningHooks == 0 && std::any_of(_hooks.begin(), _hooks.end(), [](const Hook& h) { return h.removed; }))
    EraseRemovedHooks();
}

// ---------------------------------------------------------------- frame loop

void Engine::Step(double scaledDelta, double unscaledDelta) {
  Engine* saved = s_current;
  s_current = this;
  _inFrame = true;
  _time.frame++;
  _time.delta = scaledDelta;
  _time.realDelta = unscaledDelta;
  _time.elapsed += scaledDelta;
  _time.realElapsed += unscaledDelta;

  // The atomic count lets a frame with nothing posted skip the mutex.
  if (_postedCount.load(std::memory_order_acquire) > 0) {
    std::vector<std::function<void()>> posted;
    {
      // The queue is swapped out under the lock and run after its release. A callback can
      // therefore call Post without deadlocking on the mutex, and what it posts waits for the next
      // frame.
      std::lock_guard lock(_postMutex);
      posted.swap(_posted);
      _postedCount.store(0, std::memory_order_release);
    }
    for (auto& fn : posted) fn();
  }
  RunHooks(FramePhase::Callbacks);
  RunHooks(FramePhase::Input);
  // Starts come before updates, so a component started here gets OnStart and its first OnUpdate in
  // the same frame.
  RunStarts();
  RunUpdates(false);
  ResumeRoutines(false);
  _tweens->Step(static_cast<float>(scaledDelta), static_cast<float>(unscaledDelta));
  RunHooks(FramePhase::Tweens);
  RunHooks(FramePhase::Animators);
  RunUpdates(true);
  RunHooks(FramePhase::AfterPostUpdate);
  RunHooks(FramePhase::Gui);
  ResumeRoutines(true);
  // Objects destroyed during the frame are torn down before the scene switch; the second flush
  // takes what was queued while the switch ran.
  FlushDestroyed();
  _scenes->ApplyPending();
  FlushDestroyed();
  // Slot numbers must hold still while the lists are walked, so the holes are closed only after
  // both update passes.
  CompactUpdateLists();
  RunHooks(FramePhase::AfterFrame);
  _inFrame = false;
  s_current = saved ? saved : this;
}

// Called once a component is on. One that has already started goes straight back to the per-frame
// lists, and any other waits for RunStarts.
ZR_LOAD_PATH void Engine::QueueStart(Component* c) {
  if (c->_started) {
    Enlist(c);  // enabled again after its first frame
    return;
  }
  // A component switched off and on again before its first frame keeps its one queue entry, so it
  // cannot start twice.
  if (c->_startQueued) return;
  c->_startQueued = true;
  _pendingStarts.push_back({c, c->LiveSlot(), c->LiveGeneration()});
}

ZR_LOAD_PATH void Engine::RunStarts() {
  if (_pendingStarts.empty()) return;
  // A start may queue more (components it adds or enables): those wait for the next frame. A nested call takes
  // the spare list away from this one and makes its own.
  std::vector<PendingStart> pending = std::move(_spareStarts);
  pending.clear();
  // The swap leaves the emptied spare list, with its capacity, to collect starts queued by
  // OnStart, so the list being walked does not change.
  pending.swap(_pendingStarts);
  // The components of a load were made far apart in time and have left the cache since: the ones a few places
  // ahead are fetched while this one starts.
  constexpr size_t AHEAD = 8;
  const size_t count = pending.size();
  for (size_t i = 0; i < count; ++i) {
    // With 20 entries, turns 0 to 11 fetch entries 8 to 19 and the last 8 turns fetch nothing.
    if (i + AHEAD < count) {
      const PendingStart& ahead = pending[i + AHEAD];
      // The component may already be freed; a prefetch is only a hint and does not fault on a bad
      // address.
      __builtin_prefetch(ahead.component);
      __builtin_prefetch(reinterpret_cast<const char*>(ahead.component) + 64);
      __builtin_prefetch(&liveness::g_generations[ahead.slot]);
    }
    const PendingStart& p = pending[i];
    // Must come before the first use of p.component, since the entry does not keep the component
    // alive.
    if (!liveness::IsLive(p.slot, p.generation)) continue;
    Component* c = p.component;
    c->_startQueued = false;
    if (c->_started || !c->_on) continue;  // re-queued by its next enable
    // Set before OnStart, so a component that switches itself off and on inside it returns to the
    // update lists instead of being queued for a second start.
    c->_started = true;
    Enlist(c);
    c->OnStart();
  }
  pending.clear();
  _spareStarts = std::move(pending);
}

// The per-frame lists hold exactly the components that get a call this frame: started, enabled in an active
// object, not gone and not idle. Leaving a list empties the component's slot at once (so a component turned
// off by an earlier update this frame is skipped); the holes are closed at the end of the frame.
void Engine::RunUpdates(bool post) {
  auto& list = post ? _postUpdateList : _updateList;
  // The size is fixed up front: a component enlisted during this pass is appended beyond n and
  // gets its first call of this kind next frame. Indexing is needed because such an append may
  // reallocate the list.
  const size_t n = list.size();
  if (post) {
    for (size_t i = 0; i < n; ++i)
      if (Component* c = list[i]) c->OnPostUpdate();
  } else {
    for (size_t i = 0; i < n; ++i)
      if (Component* c = list[i]) c->OnUpdate();
  }
}

// Can be called repeatedly: a slot of -1 means not listed, so a component already in a list is not
// added again.
ZR_LOAD_PATH void Engine::Enlist(Component* c) {
  if (!c->_started || !c->_on || c->_gone || c->_idle) return;
  if (c->_updateSlot < 0 && c->WantsUpdate()) {
    c->_updateSlot = static_cast<int32_t>(_updateList.size());
    _updateList.push_back(c);
  }
  if (c->_postSlot < 0 && c->WantsPostUpdate()) {
    c->_postSlot = static_cast<int32_t>(_postUpdateList.size());
    _postUpdateList.push_back(c);
  }
}

// Empties the place instead of erasing it, so the stored slots of the other components stay right
// and a pass under way can go on.
void Engine::Delist(Component* c) {
  if (c->_updateSlot >= 0) {
    _updateList[static_cast<size_t>(c->_updateSlot)] = nullptr;
    c->_updateSlot = -1;
    _updateListHoles = true;
  }
  if (c->_postSlot >= 0) {
    _postUpdateList[static_cast<size_t>(c->_postSlot)] = nullptr;
    c->_postSlot = -1;
    _updateListHoles = true;
  }
}

void Engine::CompactUpdateLists() {
  if (!_updateListHoles) return;
  _updateListHoles = false;
  // Closes the holes in place and keeps the order. From A, null, C, A stays at 0, C moves from 2
  // to 1 with its slot rewritten to 1, and the list shrinks to two.
  auto compact = [](std::vector<Component*>& v, int32_t Component::*slot) {
    size_t out = 0;
    for (Component* c : v)
      if (c) {
        c->*slot = static_cast<int32_t>(out);
        v[out++] = c;
      }
    v.resize(out);
  };
  compact(_updateList, &Component::_updateSlot);
  compact(_postUpdateList, &Component::_postSlot);
}

void Engine::SetComponentIdle(Component* c, bool idle) {
  if (c->_idle == idle) return;
  c->_idle = idle;
  if (idle) Delist(c);
  else Enlist(c);
}

// ---------------------------------------------------------------- lifecycle

namespace {
// The objects of a scene were built long before they are made live, and a load's work in between has pushed
// them out of the cache: an object's components (or children) are fetched together before they are visited one
// by one, so their misses overlap instead of coming one after another.
template <class T>
void PrefetchAll(const std::vector<std::shared_ptr<T>>& list) {
  for (const auto& p : list) {
    const char* at = reinterpret_cast<const char*>(p.get());
    __builtin_prefetch(at);
    __builtin_prefetch(at + 64);
  }
}
}  // namespace

// Visits an object's components before its children, so parents are created and enabled first.
// Each callback may switch the object off; the walk then stops, and the next activation picks up
// what is left, with the flags preventing repeats.
ZR_LOAD_PATH void Engine::CreateAndEnable(SceneObject* o) {
  auto keep = o->shared_from_this();
  PrefetchAll(o->_components);
  for (size_t i = 0; i < o->_components.size(); ++i) {
    auto c = o->_components[i];
    if (c->_gone) continue;
    if (!c->_created) {
      // Set before the call, so an activation triggered from inside OnCreate does not create the
      // component again.
      c->_created = true;
      c->OnCreate();
      if (!o->ActiveInHierarchy()) return;
    }
    // _gone is tested again because OnCreate may have destroyed the component.
    if (c->_enabled && !c->_on && !c->_gone) {
      c->_on = true;
      c->OnEnable();
      QueueStart(c.get());
      if (!o->ActiveInHierarchy()) return;
    }
  }
  PrefetchAll(o->_children);
  // Callbacks may add or move children, so a copy is walked, and each child is checked to be still
  // alive, under this parent and switched on.
  std::vector<std::shared_ptr<SceneObject>> children = o->_children;
  if (_reverseCreation) std::reverse(children.begin(), children.end());
  for (auto& child : children) {
    if (child->_gone || child->_parent != o || !child->_activeSelf) continue;
    if (!o->ActiveInHierarchy()) return;
    CreateAndEnable(child.get());
  }
}

ZR_LOAD_PATH void Engine::OnObjectActivated(SceneObject* object) { CreateAndEnable(object); }

// Undoes the enabling but leaves _created and _started set, so a later activation sends OnEnable
// without a second OnCreate or OnStart.
ZR_LOAD_PATH void Engine::DisableTree(SceneObject* o) {
  auto keep = o->shared_from_this();
  std::vector<std::shared_ptr<Component>> comps = o->_components;
  for (auto& c : comps) {
    if (c->_on) {
      c->_on = false;
      Delist(c.get());
      c->OnDisable();
    }
  }
  // Covers components that were already off too, because switching off a component alone does not
  // stop its routines.
  for (auto& c : comps) StopAllRoutines(c.get());
  std::vector<std::shared_ptr<SceneObject>> children = o->_children;
  for (auto& child : children) {
    if (child->_parent != o || !child->_activeSelf) continue;
    DisableTree(child.get());
  }
}

ZR_LOAD_PATH void Engine::OnObjectDeactivated(SceneObject* object) { DisableTree(object); }

// OnCreate is sent even when the object is inactive; OnEnable and the start wait until it is
// active.
ZR_LOAD_PATH void Engine::OnComponentAttached(Component* c) {
  SceneObject* o = c->_owner;
  auto keep = c->shared_from_this();
  if (!c->_created) {
    c->_created = true;
    c->OnCreate();
  }
  // OnCreate may have destroyed the component or switched its object off.
  if (c->_gone || !o->ActiveInHierarchy()) return;
  if (c->_enabled && !c->_on) {
    c->_on = true;
    c->OnEnable();
    QueueStart(c);
  }
}

// Brings the actual state, _on, in line with the wanted one, _enabled; nothing happens when they
// already agree.
void Engine::OnComponentEnabledChanged(Component* c) {
  if (c->_enabled && !c->_on) {
    if (!c->_created) {
      c->_created = true;
      c->OnCreate();
    }
    c->_on = true;
    c->OnEnable();
    QueueStart(c);
  } else if (!c->_enabled && c->_on) {
    c->_on = false;
    Delist(c);
    c->OnDisable();
  }
}

// Under an inactive parent nothing is sent yet; OnObjectActivated does it later.
void Engine::ActivateNewSubtree(SceneObject* root) {
  if (root->ActiveInHierarchy()) CreateAndEnable(root);
}

SceneObject* Engine::CreateObject(const std::string& name, SceneObject* parent, bool rect) {
  auto obj = std::make_shared<SceneObject>(name);
  obj->GetTransform().SetRect(rect);
  SceneObject* raw = obj.get();
  if (parent) {
    parent->AdoptChild(obj);
  } else {
    Scene* s = ActiveScene();
    if (!s) s = _scenes->CreateEmptySceneNow("Untitled");
    s->AdoptRoot(obj);
  }
  ActivateNewSubtree(raw);
  return raw;
}

// The silent half of destruction: the whole subtree leaves the update lists and its routines are
// flagged at once, while OnDisable and OnDestroy wait for FlushDestroyed.
void Engine::MarkGone(SceneObject* o) {
  o->MarkGoneFlag();
  for (auto& c : o->_components) {
    c->MarkGoneFlag();
    Delist(c.get());
    StopAllRoutines(c.get());
  }
  for (auto& child : o->_children) MarkGone(child.get());
}

void Engine::Destroy(SceneObject* object) {
  if (!object || object->_gone) return;
  MarkGone(object);
  // The queue shares ownership, so the object lives at least until the flush. A second Destroy
  // returns early on _gone.
  _destroyQueue.push_back(object->shared_from_this());
}

void Engine::Destroy(Component* component) {
  if (!component || component->_gone) return;
  component->MarkGoneFlag();
  Delist(component);
  StopAllRoutines(component);
  _destroyQueue.push_back(component->shared_from_this());
}

// All components of an object get OnDisable before the first gets OnDestroy, and children follow
// their parent. Clearing _on and _created before each call means a repeated teardown sends nothing
// twice, and a component that was never created gets no OnDestroy.
void Engine::TearDownNow(SceneObject* o) {
  auto keep = o->shared_from_this();
  std::vector<std::shared_ptr<Component>> comps = o->_components;
  for (auto& c : comps) {
    if (c->_on) {
      c->_on = false;
      Delist(c.get());
      c->OnDisable();
    }
  }
  for (auto& c : comps) {
    if (c->_created) {
      c->_created = false;
      c->OnDestroy();
    }
    c->MarkGoneFlag();
    Delist(c.get());
    StopAllRoutines(c.get());
  }
  std::vector<std::shared_ptr<SceneObject>> children = o->_children;
  for (auto& child : children) TearDownNow(child.get());
  o->MarkGoneFlag();
}

void Engine::FlushDestroyed() {
  // OnDisable or OnDestroy may destroy more objects; these land in the fresh queue left by the
  // swap and are handled by another turn.
  while (!_destroyQueue.empty()) {
    std::vector<std::shared_ptr<EngineObject>> queue;
    queue.swap(_destroyQueue);
    for (auto& item : queue) {
      if (auto obj = std::dynamic_pointer_cast<SceneObject>(item)) {
        // Children of an already queued object are torn down with it.
        TearDownNow(obj.get());
        // Detached only after the teardown, so the callbacks still find the object in its place in
        // the tree.
        obj->DetachFromParent();
        obj->_scene = nullptr;
      } else if (auto comp = std::dynamic_pointer_cast<Component>(item)) {
        // Destroy leaves _on set, which is how the flush knows that OnDisable is still owed.
        if (comp->_on) {
          comp->_on = false;
          Delist(comp.get());
          comp->OnDisable();
        }
        if (comp->_created) {
          comp->_created = false;
          comp->OnDestroy();
        }
        if (SceneObject* owner = comp->_owner) {
          auto& v = owner->_components;
          v.erase(std::remove(v.begin(), v.end(), comp), v.end());
        }
      }
    }
    // Every torn-down component left the per-frame lists when it was marked gone.
    queue.clear();
  }
}

// Receivers are gathered before the first call, so callbacks may change the tree freely. The
// shared pointers keep them alive, and one destroyed by an earlier receiver is skipped.
void Engine::SendNotification(const std::function<void(Component*)>& fn) {
  std::vector<std::shared_ptr<Component>> targets;
  VisitObjects(false, [&](SceneObject* o) {
    for (auto& c : o->_components)
      if (c->_on && !c->_gone) targets.push_back(c);
    return true;
  });
  for (auto& c : targets)
    if (!c->_gone) fn(c.get());
}

void Engine::SendApplicationPause(bool paused) {
  SendNotification([&](Component* c) { c->OnPauseChanged(paused); });
}

void Engine::SendApplicationFocus(bool focused) {
  SendNotification([&](Component* c) { c->OnFocusChanged(focused); });
}

void Engine::SendApplicationQuit() {
  SendNotification([](Component* c) { c->OnQuitting(); });
  // Set after the notifications, so IsQuitting() still reads false inside OnQuitting unless
  // quitting was already announced.
  _quitting = true;
}

// ---------------------------------------------------------------- finds

void Engine::VisitObjects(bool includeInactive, const std::function<bool(SceneObject*)>& visit) const {
  bool keepGoing = true;
  std::function<void(SceneObject*)> walk = [&](SceneObject* o) {
    // Destroyed objects are hidden at once, even from searches that include inactive ones,
    // although their teardown waits for the flush.
    if (!keepGoing || o->_gone) return;
    // The object's own flag is enough: the walk comes down from the root and stops at the first
    // object that is off, leaving out its whole subtree.
    if (!includeInactive && !o->_activeSelf) return;
    if (!visit(o)) {
      keepGoing = false;
      return;
    }
    for (size_t i = 0; i < o->_children.size() && keepGoing; ++i) walk(o->_children[i].get());
  };
  for (Scene* s : _scenes->LoadedScenes()) {
    if (!includeInactive && !s->IsLive()) continue;
    std::vector<std::shared_ptr<SceneObject>> roots = s->Roots();
    for (auto& r : roots) {
      walk(r.get());
      if (!keepGoing) return;
    }
  }
}

SceneObject* Engine::FindWithTag(const std::string& tag) const {
  // An empty tag would otherwise match every untagged object.
  if (tag.empty()) return nullptr;
  SceneObject* found = nullptr;
  VisitObjects(false, [&](SceneObject* o) {
    if (o->_tag == tag) found = o;
    return !found;
  });
  return found;
}

std::vector<SceneObject*> Engine::FindAllWithTag(const std::string& tag) const {
  std::vector<SceneObject*> out;
  if (tag.empty()) return out;
  VisitObjects(false, [&](SceneObject* o) {
    if (o->_tag == tag) out.push_back(o);
    return true;
  });
  return out;
}

SceneObject* Engine::Find(const std::string& name) const {
  SceneObject* found = nullptr;
  VisitObjects(false, [&](SceneObject* o) {
    if (o->_name == name) found = o;
    return !found;
  });
  return found;
}

SceneObject* Engine::FindIncludingInactive(const std::string& name) const {
  SceneObject* found = nullptr;
  VisitObjects(true, [&](SceneObject* o) {
    if (o->_name == name) found = o;
    return !found;
  });
  return found;
}

SceneObject* Engine::FindByInstanceId(int64_t id) const {
  SceneObject* found = nullptr;
  VisitObjects(true, [&](SceneObject* o) {
    if (o->InstanceId() == id) found = o;
    return !found;
  });
  return found;
}

SceneObject* Engine::Instantiate(const SceneObject& original, SceneObject* parent) {
  return PlaceCopy(CloneObjectTree(original), parent);
}

SceneObject* Engine::PlaceCopy(std::shared_ptr<SceneObject> copy, SceneObject* parent) {
  if (!copy) return nullptr;
  SceneObject* raw = copy.get();
  if (parent) {
    parent->AdoptChild(copy);
  } else {
    Scene* s = ActiveScene();
    if (!s) s = _scenes->CreateEmptySceneNow("Untitled");
    s->AdoptRoot(copy);
  }
  ActivateNewSubtree(raw);
  return raw;
}

// ---------------------------------------------------------------- routines

RoutineHandle Engine::StartRoutine(Component* owner, Routine routine) {
  if (!routine.Valid()) return {};
  if (!owner || owner->IsGone() || !owner->Owner() || !owner->Owner()->ActiveInHierarchy()) {
    Log::Error("Routine could not be started because the object '" + (owner ? owner->Name() : std::string()) +
               "' is inactive");
    return {};
  }
  auto slot = std::make_unique<RoutineSlot>();
  slot->id = _nextRoutineId++;
  slot->handle = routine.Release();
  slot->owner = Ref<Component>(owner);
  slot->owned = true;
  RoutineSlot* raw = slot.get();
  // Listed before it runs, so code inside the routine can already find it by id or stop it.
  _routines.push_back(std::move(slot));
  ResumeSlot(*raw);
  return RoutineHandle{raw->id};
}

// Runs like an owned routine but with owned left false, so no component's end stops it, only its
// token or StopRoutine.
RoutineHandle Engine::RunTask(Routine routine, std::shared_ptr<const bool> cancelled) {
  if (!routine.Valid()) return {};
  auto slot = std::make_unique<RoutineSlot>();
  slot->id = _nextRoutineId++;
  slot->handle = routine.Release();
  slot->cancelled = std::move(cancelled);
  RoutineSlot* raw = slot.get();
  _routines.push_back(std::move(slot));
  ResumeSlot(*raw);
  return RoutineHandle{raw->id};
}

RoutineHandle Engine::StartChildRoutine(Routine::Handle child, uint64_t* childId) {
  auto slot = std::make_unique<RoutineSlot>();
  slot->id = _nextRoutineId++;
  slot->handle = child;
  // The child takes over the owner and token of the routine that awaits it, so whatever ends one
  // ends the other.
  if (_runningRoutine) {
    slot->owner = _runningRoutine->owner;
    slot->owned = _runningRoutine->owned;
    slot->cancelled = _runningRoutine->cancelled;
  }
  RoutineSlot* raw = slot.get();
  _routines.push_back(std::move(slot));
  *childId = raw->id;
  ResumeSlot(*raw);
  return RoutineHandle{raw->id};
}

bool Engine::IsSlotDone(uint64_t id) const {
  for (auto& s : _routines)
    if (s->id == id) return s->done || s->stopped;
  // Finished slots are erased and ids only count up, so an unknown id counts as done; otherwise a
  // parent could wait forever for a child already dropped.
  return true;
}

// Starts the awaited routine inside the parent's suspension. Returning false resumes the parent
// straight away, so a child that finishes without waiting costs no frame.
bool Routine::await_suspend(Handle parent) {
  Engine* e = Engine::Current();
  Handle child = Release();
  if (!e) {
    child.destroy();
    return false;
  }
  uint64_t id = 0;
  e->StartChildRoutine(child, &id);
  if (e->IsSlotDone(id)) return false;
  WaitState w = MakeWait(WaitKind::Child);
  w.child = id;
  parent.promise().wait = std::move(w);
  return true;
}

// Runs one routine to its next suspension and returns false once it has ended. The previous
// running routine is restored afterwards because resumes nest when a routine starts or awaits
// another.
bool Engine::ResumeSlot(RoutineSlot& slot) {
  RoutineSlot* previous = _runningRoutine;
  _runningRoutine = &slot;
  slot.running = true;
  slot.handle.promise().wait = WaitState{};
  slot.handle.resume();
  slot.running = false;
  _runningRoutine = previous;
  auto& promise = slot.handle.promise();
  // An exception ends only its own routine: it is logged, the slot counts as done, and the frame
  // goes on.
  if (promise.error) {
    try {
      std::rethrow_exception(promise.error);
    } catch (const std::exception& ex) {
      Log::Error(std::string("Routine failed: ") + ex.what());
    } catch (...) {
      Log::Error("Routine failed with an unknown error");
    }
    promise.error = nullptr;
    slot.done = true;
  }
  if (slot.handle.done()) slot.done = true;
  // Stamped after the resume, when the new wait is in place, so ResumeRoutines can tell a wait
  // begun this frame from an older one.
  promise.wait.suspendedFrame = _time.frame;
  slot.suspendedAtEndOfFrame = false;
  return !slot.done;
}

void Engine::ResumeRoutines(bool endOfFrame) {
  // Routines started during this pass have already run their first stretch, so they are not
  // visited until the next one.
  const size_t n = _routines.size();
  for (size_t i = 0; i < n && i < _routines.size(); ++i) {
    RoutineSlot* slot = _routines[i].get();
    if (slot->done || slot->stopped || slot->running) continue;
    if (slot->owned && !slot->owner.Get()) {
      slot->stopped = true;
      continue;
    }
    if (slot->cancelled && *slot->cancelled) {
      slot->stopped = true;
      continue;
    }
    WaitState& w = slot->handle.promise().wait;
    bool sameFrame = w.suspendedFrame == _time.frame;
    bool ready = false;
    if (endOfFrame) {
      if (w.kind != WaitKind::EndOfFrame) continue;
      ready = !(sameFrame && slot->suspendedAtEndOfFrame);
    } else {
      switch (w.kind) {
        case WaitKind::None:
        case WaitKind::NextFrame: ready = !sameFrame; break;
        case WaitKind::Seconds:
          // The frame in which the wait began is not charged. With 0.05 remaining from frame 5 and
          // deltas of 0.02, frames 6, 7 and 8 leave 0.03, 0.01 and -0.01, so the routine resumes
          // in frame 8.
          if (!sameFrame) w.remaining -= _time.delta;
          ready = w.remaining <= WAIT_EPSILON;
          break;
        case WaitKind::RealSeconds:
          if (!sameFrame) w.remaining -= _time.realDelta;
          ready = w.remaining <= WAIT_EPSILON;
          break;
        case WaitKind::EndOfFrame: ready = false; break;
        case WaitKind::Until: ready = !sameFrame && (!w.predicate || w.predicate()); break;  // once per frame
        case WaitKind::Operation: ready = !w.operation || w.operation->IsDone(); break;
        // A child's slot comes after its parent's, so the parent is checked first. If the child
        // ends in frame 10, the parent goes on in frame 11, when the child's slot is already gone
        // and reads as done.
        case WaitKind::Child: ready = IsSlotDone(w.child); break;
      }
    }
    if (!ready) continue;
    bool alive = ResumeSlot(*slot);
    // Set after ResumeSlot, which clears it. A routine that waits for the end of the frame again
    // is thereby held until the next frame.
    if (alive && endOfFrame) slot->suspendedAtEndOfFrame = true;
  }
  // Drop finished and stopped routines.
  for (auto& s : _routines) {
    // Stopping only sets a flag; the coroutine frame and its locals are destroyed here, and not
    // while the routine is still running, as when it stops itself.
    if ((s->done || s->stopped) && !s->running && s->handle) {
      s->handle.destroy();
      s->handle = nullptr;
    }
  }
  _routines.erase(std::remove_if(_routines.begin(), _routines.end(),
                                 [](const std::unique_ptr<RoutineSlot>& s) { return !s->handle && !s->running; }),
                  _routines.end());
}

// Follows the chain of waits: if A waits for B and B for C, stopping A flags all three. A routine
// stopped while running still goes on to its next suspension.
void Engine::StopRoutine(RoutineHandle handle) {
  for (auto& s : _routines) {
    if (s->id != handle.id || s->stopped) continue;
    s->stopped = true;
    // A nested routine the stopped one waits for is part of its work and stops with it.
    if (s->handle && !s->done && s->handle.promise().wait.kind == WaitKind::Child)
      StopRoutine(RoutineHandle{s->handle.promise().wait.child});
    return;
  }
}

ZR_LOAD_PATH void Engine::StopAllRoutines(Component* owner) {
  // Compares the owner's address through its lifetime pointer, because Destroy and MarkGone call
  // this after the owner has been marked gone. Tasks have owned false and are left alone.
  for (auto& s : _routines)
    if (s->owned && s->owner.WasSet() && s->owner.Life().lock().get() == owner) s->stopped = true;
}

bool Engine::IsRoutineRunning(RoutineHandle handle) const {
  for (auto& s : _routines)
    if (s->id == handle.id) return !s->done && !s->stopped;
  return false;
}

// A routine and the nested one it waits for count as two.
size_t Engine::RunningRoutineCount() const {
  size_t n = 0;
  for (auto& s : _routines)
    if (!s->done && !s->stopped) ++n;
  return n;
}

void Engine::Post(std::function<void()> fn) {
  std::lock_guard lock(_postMutex);
  _posted.push_back(std::move(fn));
  // Stored under the lock, so the count agrees with the queue whenever the mutex is free.
  _postedCount.store(_posted.size(), std::memory_order_release);
}

}  // namespace zr
