/*
 * Gathers the live user-interface objects of an engine and turns queued raw input into pointer
 * events on scene objects. UiSystem::Install adds two frame hooks: the input one refreshes
 * canvases, applies layouts and then lets PointerDispatcher drain the queue, so hits are tested
 * against current geometry. A press picks one target per event type and keeps it in that finger's
 * Pointer, and later moves and the release go to those stored targets instead of to whatever lies
 * underneath. Targets are held as Ref and resolved again before sending, because a handler may
 * destroy objects in the middle of an event.
 */
#include "platform/ui/PointerDispatcher.h"

#include <algorithm>

#include "platform/runtime/Engine.h"
#include "platform/ui/Canvas.h"
#include "platform/ui/Graphics.h"
#include "platform/ui/Layout.h"
#include "platform/ui/Widgets.h"

namespace zr {

namespace {

// Keeps the order of first registration and ignores null and repeats. CurrentEventSystem relies on
// that order, since it returns the first entry that qualifies.
template <class T>
void AddUnique(std::vector<Ref<T>>& list, T* item) {
  if (!item) return;
  for (auto& r : list)
    if (r.Get() == item) return;
  list.emplace_back(item);
}

// Removes the item and every entry whose target is gone (a component being torn down already reads as gone).
template <class T>
void RemoveAndPurge(std::vector<Ref<T>>& list, T* item) {
  list.erase(std::remove_if(list.begin(), list.end(),
                            [&](const Ref<T>& r) {
                              T* p = r.Get();
                              return !p || p == item;
                            }),
             list.end());
}

// Position of an object in the draw order: its scene's place among the loaded scenes, then the sibling index of
// each object from its root down. Lexicographic order of keys is hierarchy pre-order.
std::vector<size_t> HierarchyKey(Engine& engine, const SceneObject* o) {
  // The walk collects indices from the object upwards, adds the scene index last and then
  // reverses. An object at sibling 2 under a root at sibling 0 in the scene at index 1 gives {2,
  // 0, 1}, reversed to {1, 0, 2}. Its parent's key {1, 0} is a prefix and so compares as smaller.
  std::vector<size_t> key;
  for (const SceneObject* p = o; p; p = p->Parent()) key.push_back(p->SiblingIndex());
  const SceneObject* root = o;
  while (root->Parent()) root = root->Parent();
  // A root whose scene is not among the loaded ones keeps index 0 and sorts with the first scene.
  size_t sceneIndex = 0;
  auto scenes = engine.Scenes().LoadedScenes();
  for (size_t i = 0; i < scenes.size(); ++i)
    if (scenes[i] == root->GetScene()) sceneIndex = i;
  key.push_back(sceneIndex);
  std::reverse(key.begin(), key.end());
  return key;
}

template <class H>
bool HasHandler(const SceneObject* o) {
  // Handler interfaces are unrelated to Component, so a dynamic_cast across the object's bases
  // finds them.
  for (auto& c : o->Components())
    if (!c->IsGone() && c->IsActiveAndEnabled() && dynamic_cast<H*>(c.get())) return true;
  return false;
}

// The nearest object, the hit itself first, then its ancestors, with an active and enabled handler of type H.
template <class H>
SceneObject* FindHandler(SceneObject* hit) {
  for (SceneObject* o = hit; o; o = o->Parent()) {
    // An ancestor that is gone ends the search with no target, even if a handler exists further
    // up.
    if (o->IsGone()) return nullptr;
    if (HasHandler<H>(o)) return o;
  }
  return nullptr;
}

// Sends to every active and enabled handler of type H on the target, in component order.
template <class H, class F>
void Send(SceneObject* target, F&& call) {
  if (!target || target->IsGone()) return;
  // A handler may destroy the target or change its component list. The shared pointer and the
  // copied list keep the object and its components in memory until the loop ends, and the checks
  // inside the loop skip components an earlier handler disabled or destroyed.
  auto keep = target->shared_from_this();
  std::vector<std::shared_ptr<Component>> components = target->Components();
  for (auto& c : components) {
    if (c->IsGone() || !c->IsActiveAndEnabled()) continue;
    if (H* h = dynamic_cast<H*>(c.get())) call(*h);
  }
}

// Depth-first search in reverse draw order: the last child is tried first, and an object's own
// graphics are tested after all its children because children draw over their parent. An inactive
// object hides its whole subtree from hits.
SceneObject* HitWalk(SceneObject* o, Vec2 p, const std::vector<const SceneObject*>& clips) {
  if (o->IsGone() || !o->ActiveSelf()) return nullptr;
  // A point outside a viewport rejects the whole branch, including children that reach beyond the
  // rectangle and the viewport's own graphic.
  if (std::find(clips.begin(), clips.end(), o) != clips.end() && !RectContainsScreenPoint(*o, p)) return nullptr;
  for (size_t i = o->ChildCount(); i-- > 0;)
    if (SceneObject* hit = HitWalk(o->Child(i), p, clips)) return hit;
  for (auto& c : o->Components()) {
    if (c->IsGone() || !c->IsActiveAndEnabled()) continue;
    auto* g = dynamic_cast<Graphic*>(c.get());
    if (g && g->RaycastTarget() && g->ContainsScreenPoint(p)) return o;
  }
  return nullptr;
}

}  // namespace

// ---------------------------------------------------------------- UiSystem

UiSystem::~UiSystem() {
  // The hooks are removed here so that the engine does not go on calling them for a system that is
  // gone.
  if (_engine)
    for (int id : _hooks) _engine->RemoveFrameHook(id);
}

UiSystem& UiSystem::Install(Engine& engine) {
  UiSystem& ui = engine.Service<UiSystem>();
  // A set engine pointer marks the system as installed. Without this return, each canvas that
  // installs it would add another pair of hooks and the work would run several times a frame.
  if (ui._engine) return ui;
  ui._engine = &engine;
  PointerDispatcher& dispatcher = engine.Service<PointerDispatcher>();
  dispatcher._engine = &engine;
  Engine* e = &engine;
  // The hook captures the engine and looks the services up on each run, so it holds no pointer to
  // either service.
  ui._hooks.push_back(engine.AddFrameHook(FramePhase::Input, [e] {
    UiSystem* u = e->FindService<UiSystem>();
    if (u) {
      u->RefreshCanvases();
      u->ApplyLayouts();
    }
    e->Service<PointerDispatcher>().ProcessInput();
  }));
  ui._hooks.push_back(engine.AddFrameHook(FramePhase::AfterPostUpdate, [e] {
    // This second pass picks up changes made during the frame's updates. It dispatches no input.
    if (UiSystem* u = e->FindService<UiSystem>()) {
      u->RefreshCanvases();
      u->ApplyLayouts();
    }
  }));
  return ui;
}

void UiSystem::AddCanvas(Canvas* c) { AddUnique(_canvases, c); }
void UiSystem::RemoveCanvas(Canvas* c) { RemoveAndPurge(_canvases, c); }
void UiSystem::AddLayoutGroup(LayoutGroup* g) { AddUnique(_layouts, g); }
void UiSystem::RemoveLayoutGroup(LayoutGroup* g) { RemoveAndPurge(_layouts, g); }
void UiSystem::AddScrollRect(ScrollRect* s) { AddUnique(_scrollRects, s); }
void UiSystem::RemoveScrollRect(ScrollRect* s) { RemoveAndPurge(_scrollRects, s); }
void UiSystem::AddEventSystem(EventSystem* e) { AddUnique(_eventSystems, e); }
void UiSystem::RemoveEventSystem(EventSystem* e) { RemoveAndPurge(_eventSystems, e); }

std::vector<Canvas*> UiSystem::CanvasesTopFirst() const {
  struct Item {
    Canvas* canvas;
    std::vector<size_t> key;
  };
  std::vector<Item> items;
  for (auto& r : _canvases) {
    Canvas* c = r.Get();
    // Nested canvases are left out because HitWalk reaches their graphics through the root canvas
    // above them.
    if (!c || !c->IsActiveAndEnabled() || !c->IsRootCanvas()) continue;
    // Each key is built once, before sorting. Without an engine the keys are all empty, and the
    // stable sort then keeps registration order among equal sort orders.
    items.push_back(Item{c, _engine ? HierarchyKey(*_engine, c->Owner()) : std::vector<size_t>{}});
  }
  std::stable_sort(items.begin(), items.end(), [](const Item& a, const Item& b) {
    // Both comparisons are descending. With equal sort orders, a canvas with key {0, 3} comes
    // before one with {0, 1}, since the later one in the hierarchy is drawn on top.
    if (a.canvas->SortOrder() != b.canvas->SortOrder()) return a.canvas->SortOrder() > b.canvas->SortOrder();
    return a.key > b.key;
  });
  std::vector<Canvas*> out;
  out.reserve(items.size());
  for (auto& i : items) out.push_back(i.canvas);
  return out;
}

std::vector<ScrollRect*> UiSystem::ActiveScrollRects() const {
  std::vector<ScrollRect*> out;
  for (auto& r : _scrollRects) {
    ScrollRect* s = r.Get();
    if (s && s->Owner() && s->Owner()->ActiveInHierarchy()) out.push_back(s);
  }
  return out;
}

void UiSystem::CollectActiveViewports(std::vector<const SceneObject*>& out) const {
  out.clear();
  for (auto& r : _scrollRects) {
    ScrollRect* s = r.Get();
    if (s && s->Owner() && s->Owner()->ActiveInHierarchy())
      if (SceneObject* v = s->Viewport()) out.push_back(v);
  }
}

EventSystem* UiSystem::CurrentEventSystem() const {
  for (auto& r : _eventSystems) {
    EventSystem* e = r.Get();
    if (e && e->IsActiveAndEnabled()) return e;
  }
  return nullptr;
}

int UiSystem::DragThreshold() const {
  EventSystem* e = CurrentEventSystem();
  return e ? e->DragThreshold() : EventSystem::DEFAULT_DRAG_THRESHOLD;
}

void UiSystem::RefreshCanvases() {
  if (!_engine) return;
  const ScreenInfo& screen = _engine->Service<ScreenInfo>();
  _canvasPass.Walk(_canvases, [&](const Ref<Canvas>& r) {
    // The reference is resolved when its turn comes, so a canvas that died earlier in the pass is
    // skipped.
    Canvas* c = r.Get();
    if (c && c->IsActiveAndEnabled()) c->ApplyScreen(screen);
  });
}

void UiSystem::ApplyLayouts() {
  // Clearing keeps the capacity. Depth is read once per group here, so the sort works on fixed
  // numbers.
  _layoutOrder.clear();
  for (auto& r : _layouts)
    if (LayoutGroup* g = r.Get()) _layoutOrder.emplace_back(g->Depth(), r);
  // Shallow groups first, in registration order at equal depth: a stable insertion sort, which (unlike
  // std::stable_sort's buffer) allocates nothing in a frame.
  for (size_t i = 1; i < _layoutOrder.size(); ++i)
    for (size_t j = i; j > 0 && _layoutOrder[j - 1].first > _layoutOrder[j].first; --j)
      std::swap(_layoutOrder[j - 1], _layoutOrder[j]);
  _layoutPass.Walk(_layoutOrder, [](const std::pair<int, Ref<LayoutGroup>>& entry) {
    if (LayoutGroup* g = entry.second.Get()) g->ApplyLayoutIfChanged();
  });
}

// ---------------------------------------------------------------- PointerDispatcher

PointerDispatcher& PointerDispatcher::Install(Engine& engine) {
  UiSystem::Install(engine);
  return engine.Service<PointerDispatcher>();
}

Engine* PointerDispatcher::GetEngine() const { return _engine ? _engine : Engine::Current(); }

void PointerDispatcher::ProcessInput() {
  Engine* e = GetEngine();
  if (!e) return;
  // The batch is taken out of the queue before any handler runs, so input queued by a handler is
  // not part of this loop.
  std::vector<InputQueue::RawEvent> events = e->Service<InputQueue>().TakeEvents();
  for (auto& ev : events) Dispatch(ev);
}

void PointerDispatcher::Dispatch(const InputQueue::RawEvent& e) {
  // The first event of a finger creates its entry. References into a std::map stay valid when
  // other entries are inserted, so p survives a handler that dispatches an event for a new finger.
  Pointer& p = _pointers[e.finger];
  p.data.pointerId = e.finger;
  switch (e.kind) {
    case InputQueue::RawEvent::Kind::Down: OnDown(p, e.position); break;
    case InputQueue::RawEvent::Kind::Move: OnMove(p, e.position); break;
    case InputQueue::RawEvent::Kind::Up: OnUp(p, e.position); break;
  }
}

SceneObject* PointerDispatcher::RaycastUi(Vec2 screen) const {
  Engine* e = GetEngine();
  if (!e) return nullptr;
  UiSystem* ui = e->FindService<UiSystem>();
  if (!ui) return nullptr;
  // Viewports are collected again for each ray cast, since handlers may have shown, hidden or
  // destroyed scroll views since the last one.
  ui->CollectActiveViewports(_clips);
  for (Canvas* c : ui->CanvasesTopFirst())
    if (SceneObject* hit = HitWalk(c->Owner(), screen, _clips)) return hit;
  return nullptr;
}

SceneObject* PointerDispatcher::Raycast(Vec2 screen) const {
  if (SceneObject* hit = RaycastUi(screen)) return hit;
  return RaycastWorld(screen);
}

SceneObject* PointerDispatcher::RaycastWorld(Vec2 screen) const {
  // Works on a copy, so a caster that adds or removes casters during its Raycast does not
  // invalidate the iteration.
  std::vector<Caster> casters = _casters;
  for (auto& c : casters) {
    if (c.tracked && EngineObjectGoneOrExpired(c.life)) continue;
    SceneObject* hit = c.caster->Raycast(screen);
    if (hit && !hit->IsGone() && hit->ActiveInHierarchy()) return hit;
  }
  return nullptr;
}

void PointerDispatcher::AddWorldRaycaster(IWorldRaycaster* caster) {
  if (!caster) return;
  Caster c;
  c.caster = caster;
  // Casters that are engine objects get a weak pointer, by which RaycastWorld notices their
  // destruction. For others tracked stays false, and their raw pointer is used without a life
  // check.
  if (auto* eo = dynamic_cast<EngineObject*>(caster)) {
    c.life = eo->weak_from_this();
    c.tracked = true;
  }
  _casters.push_back(std::move(c));
}

void PointerDispatcher::RemoveWorldRaycaster(IWorldRaycaster* caster) {
  // Adding does not filter duplicates, so this erases every entry for the caster.
  _casters.erase(std::remove_if(_casters.begin(), _casters.end(), [&](const Caster& c) { return c.caster == caster; }),
                 _casters.end());
}

bool PointerDispatcher::IsPointerOverUi(int finger) const {
  auto it = _pointers.find(finger);
  if (it == _pointers.end()) return false;
  // Runs a new hit test at the stored position, so the answer follows the interface as it is now
  // and may differ from WasTouchOverUi.
  return RaycastUi(it->second.data.position) != nullptr;
}

bool PointerDispatcher::WasTouchOverUi(int finger) const {
  auto it = _pointers.find(finger);
  return it != _pointers.end() && it->second.touchOverUi;
}

const PointerEventData* PointerDispatcher::PointerData(int finger) const {
  auto it = _pointers.find(finger);
  return it == _pointers.end() ? nullptr : &it->second.data;
}

bool PointerDispatcher::IsPointerDown(int finger) const {
  auto it = _pointers.find(finger);
  return it != _pointers.end() && it->second.down;
}

void PointerDispatcher::OnDown(Pointer& p, Vec2 position) {
  if (p.down) return;  // a second down of a finger that is down is ignored, as the touch list does
  int id = p.data.pointerId;
  // Starts the touch from a blank state, so no target, drag flag or touchOverUi from the previous
  // one carries over. The finger id is saved first because the reset wipes it.
  p = Pointer{};
  p.down = true;
  PointerEventData& d = p.data;
  d.pointerId = id;
  d.position = position;
  d.pressPosition = position;
  // The two ray casts are made separately instead of through Raycast, because touchOverUi must
  // record whether the interface itself was hit.
  SceneObject* uiHit = RaycastUi(position);
  p.touchOverUi = uiHit != nullptr;
  SceneObject* hit = uiHit ? uiHit : RaycastWorld(position);
  d.pointerCurrentRaycast.Reset(hit);
  d.pointerPressRaycast.Reset(hit);
  d.eligibleForClick = true;
  // Each search starts at the hit and may end on a different ancestor: a button inside a scroll
  // view can take the click while the scroll view takes the drag.
  p.downTarget.Reset(FindHandler<IPointerDownHandler>(hit));
  p.upTarget.Reset(FindHandler<IPointerUpHandler>(hit));
  p.clickTarget.Reset(FindHandler<IPointerClickHandler>(hit));
  p.beginDragTarget.Reset(FindHandler<IBeginDragHandler>(hit));
  p.dragTarget.Reset(FindHandler<IDragHandler>(hit));
  p.endDragTarget.Reset(FindHandler<IEndDragHandler>(hit));
  d.pointerPress = p.downTarget ? p.downTarget : p.clickTarget;
  // Sent last, so the handler sees complete data and all targets are already chosen if it hides or
  // destroys what was hit.
  Send<IPointerDownHandler>(p.downTarget.Get(), [&](IPointerDownHandler& h) { h.OnPointerDown(d); });
}

void PointerDispatcher::OnMove(Pointer& p, Vec2 position) {
  PointerEventData& d = p.data;
  // The delta must be taken before the stored position is overwritten.
  d.delta = position - d.position;
  d.position = position;
  d.pointerCurrentRaycast.Reset(Raycast(position));
  if (!p.down) return;
  if (!d.dragging) {
    // The drag belongs to the drag handler's object if there is one, otherwise to the begin-drag
    // or end-drag object. With none of them no drag starts and the press stays eligible for a
    // click, however far the pointer moves.
    SceneObject* dragObject = p.dragTarget.Get();
    if (!dragObject) dragObject = p.beginDragTarget.Get();
    if (!dragObject) dragObject = p.endDragTarget.Get();
    Engine* e = GetEngine();
    UiSystem* ui = e ? e->FindService<UiSystem>() : nullptr;
    float threshold = static_cast<float>(ui ? ui->DragThreshold() : EventSystem::DEFAULT_DRAG_THRESHOLD);
    // The distance is measured from the press point, so slow movement adds up. With a threshold of
    // 10, a press at (100, 100) moved to (106, 108) is exactly 10 away and starts the drag, while
    // (106, 107) does not.
    if (!dragObject || Vec2::Distance(position, d.pressPosition) < threshold) return;
    d.dragging = true;
    d.eligibleForClick = false;
    d.pointerDrag.Reset(dragObject);
    Send<IBeginDragHandler>(p.beginDragTarget.Get(), [&](IBeginDragHandler& h) { h.OnBeginDrag(d); });
    SceneObject* up = p.upTarget.Get();
    if (up && up != dragObject) {
      // The drag belongs to another object: the press ends here.
      Send<IPointerUpHandler>(up, [&](IPointerUpHandler& h) { h.OnPointerUp(d); });
      // Clearing the target keeps OnUp from sending a second up.
      p.upTarget.Reset();
      d.pointerPress.Reset();
    }
  }
  // The move that starts the drag also gets here, so its delta is sent as drag movement. It covers
  // the step since the previous event, not the whole way from the press.
  Send<IDragHandler>(p.dragTarget.Get(), [&](IDragHandler& h) { h.OnDrag(d); });
}

void PointerDispatcher::OnUp(Pointer& p, Vec2 position) {
  PointerEventData& d = p.data;
  d.delta = position - d.position;
  d.position = position;
  SceneObject* uiHit = RaycastUi(position);
  SceneObject* current = uiHit ? uiHit : RaycastWorld(position);
  d.pointerCurrentRaycast.Reset(current);
  // An up without a down still updates position and hit, but sends nothing.
  if (!p.down) return;
  // Cleared before the handlers run, so IsPointerDown already reports false to them.
  p.down = false;
  // Set but never cleared here, so a touch that began on the interface stays marked when released
  // elsewhere.
  if (uiHit) p.touchOverUi = true;
  Send<IPointerUpHandler>(p.upTarget.Get(), [&](IPointerUpHandler& h) { h.OnPointerUp(d); });
  SceneObject* click = p.clickTarget.Get();
  // The hit is resolved again after the up handlers have run. If they destroyed the hit object or
  // disabled the click handler, the search no longer yields the click target and no click is sent.
  if (d.eligibleForClick && click && FindHandler<IPointerClickHandler>(d.pointerCurrentRaycast.Get()) == click)
    Send<IPointerClickHandler>(click, [&](IPointerClickHandler& h) { h.OnPointerClick(d); });
  if (d.dragging) Send<IEndDragHandler>(p.endDragTarget.Get(), [&](IEndDragHandler& h) { h.OnEndDrag(d); });
  d.dragging = false;
  d.eligibleForClick = false;
  // Press and drag state ends here, while position, hit and touchOverUi stay readable until the
  // finger's next down.
  d.pointerPress.Reset();
  d.pointerDrag.Reset();
  p.downTarget.Reset();
  p.upTarget.Reset();
  p.clickTarget.Reset();
  p.beginDragTarget.Reset();
  p.dragTarget.Reset();
  p.endDragTarget.Reset();
}

}  // namespace zr
