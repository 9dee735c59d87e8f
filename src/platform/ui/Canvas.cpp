/*
 * Fits UI canvases to the screen and gives access to the current event system's pointer state.
 * Enabling a canvas or event system registers it with the UiSystem of the current engine, and
 * disabling removes it. A canvas that covers the screen takes its scale, size and position from
 * ScreenInfo when enabled and again when its reference resolution or match changes; a nested one
 * keeps its own transform.
 */
#include "platform/ui/Canvas.h"

#include <algorithm>
#include <cmath>

#include "platform/runtime/Engine.h"
#include "platform/scene/Registry.h"
#include "platform/ui/PointerDispatcher.h"

namespace zr {

// ---------------------------------------------------------------- Canvas

float Canvas::ComputeScaleFactor(Vec2 screen, Vec2 reference, float match) {
  // The negated comparisons also catch NaN. Returning 1 keeps the division by the scale in
  // ApplyScreen valid on a zero-sized screen.
  if (!(reference.x > 0) || !(reference.y > 0) || !(screen.x > 0) || !(screen.y > 0)) return 1;
  float m = std::isfinite(match) ? std::clamp(match, 0.0f, 1.0f) : 0.0f;
  float logW = std::log2(screen.x / reference.x);
  float logH = std::log2(screen.y / reference.y);
  // Blending logarithms makes doubling and halving cancel out: screen 1600x300 against reference
  // 800x600 gives logs 1 and -1, so match 0.5 yields scale 1, where a plain average would give
  // 1.25.
  return std::exp2(logW + (logH - logW) * m);
}

void Canvas::SetReferenceResolution(Vec2 r) {
  _referenceResolution = r;
  Reapply();
}

void Canvas::SetMatchWidthOrHeight(float m) {
  _matchWidthOrHeight = std::isfinite(m) ? std::clamp(m, 0.0f, 1.0f) : 0.0f;
  Reapply();
}

namespace {

// A canvas with no rectangle above it (at the scene root, or below plain objects such as the root of a level
// instantiated into a scene) covers the screen.
bool CoversScreen(const SceneObject* o) {
  // A disabled canvas above counts here, unlike in IsRootCanvas, so a canvas below one can be a
  // root and still not cover the screen.
  for (const SceneObject* p = o->Parent(); p; p = p->Parent())
    if (p->GetTransform().IsRect() || p->GetComponent<Canvas>()) return false;
  return true;
}

}  // namespace

float Canvas::ScaleFactor() const {
  const SceneObject* o = Owner();
  if (!o) return _scaleFactor;
  if (CoversScreen(o)) return _scaleFactor;
  return o->GetTransform().LossyScale().x;
}

bool Canvas::IsRootCanvas() const {
  const SceneObject* o = Owner();
  if (!o) return false;
  for (const SceneObject* p = o->Parent(); p; p = p->Parent())
    for (Canvas* c : p->GetComponents<Canvas>())
      if (c->IsActiveAndEnabled()) return false;
  return true;
}

Canvas* Canvas::RootCanvas() {
  Canvas* top = this;
  const SceneObject* o = Owner();
  if (!o) return top;
  for (const SceneObject* p = o->Parent(); p; p = p->Parent())
    for (Canvas* c : p->GetComponents<Canvas>())
      if (c->IsActiveAndEnabled()) {
        top = c;
        // Leaves only the component loop; the climb goes on, so the outermost enabled canvas wins.
        break;
      }
  return top;
}

void Canvas::ApplyScreen(const ScreenInfo& screen) {
  SceneObject* o = Owner();
  if (!o || !CoversScreen(o)) return;
  Transform& t = o->GetTransform();
  if (!t.IsRect()) t.SetRect(true);
  Vec2 size{static_cast<float>(std::max(screen.width, 0)), static_cast<float>(std::max(screen.height, 0))};
  _scaleFactor = ComputeScaleFactor(size, _referenceResolution, _matchWidthOrHeight);
  t.SetAnchorMin({0, 0});
  t.SetAnchorMax({0, 0});
  t.SetLocalRotation(Quat::Identity());
  t.SetLocalScale({_scaleFactor, _scaleFactor, 1});
  t.SetSizeDelta(size / _scaleFactor);
  // With no parent rectangle the pivot sits at the anchored position: put the lower-left corner at (0, 0).
  Vec2 pivot = t.Pivot();
  // For screen 1920x1080 and reference 960x540 the scale is 2 and the size 960x540 units; a pivot
  // of (0.5, 0.5) then lands at pixel (960, 540).
  t.SetAnchoredPosition({pivot.x * size.x, pivot.y * size.y});
}

void Canvas::Reapply() {
  // Before the first enable `_ui` is unset; the setters' values are stored and OnEnable applies
  // them. OnDisable leaves `_ui` set, hence the second check.
  if (!_ui || !IsActiveAndEnabled()) return;
  if (Engine* e = _ui->GetEngine()) ApplyScreen(e->Service<ScreenInfo>());
}

void Canvas::OnEnable() {
  Engine* e = Engine::Current();
  if (!e) return;
  _ui = &UiSystem::Install(*e);
  _ui->AddCanvas(this);
  ApplyScreen(e->Service<ScreenInfo>());
}

void Canvas::OnDisable() {
  if (_ui) _ui->RemoveCanvas(this);
}

void Canvas::Describe(TypeBuilder<Canvas>& t) {
  t.Field("referenceResolution", &Canvas::_referenceResolution);
  t.Field("matchWidthOrHeight", &Canvas::_matchWidthOrHeight);
  t.Field("sortOrder", &Canvas::_sortOrder);
  t.Doc("A screen-space overlay: world units below it are screen pixels, children are laid out in canvas units "
        "scaled from the reference resolution.");
}

// ---------------------------------------------------------------- EventSystem

EventSystem* EventSystem::Current() {
  Engine* e = Engine::Current();
  if (!e) return nullptr;
  UiSystem* ui = e->FindService<UiSystem>();
  return ui ? ui->CurrentEventSystem() : nullptr;
}

bool EventSystem::IsPointerOverUi(int finger) const {
  // An event system that was never enabled has no `_ui` and asks the current engine instead.
  Engine* e = _ui ? _ui->GetEngine() : Engine::Current();
  if (!e) return false;
  return e->Service<PointerDispatcher>().IsPointerOverUi(finger);
}

void EventSystem::OnEnable() {
  Engine* e = Engine::Current();
  if (!e) return;
  _ui = &UiSystem::Install(*e);
  _ui->AddEventSystem(this);
}

void EventSystem::OnDisable() {
  if (_ui) _ui->RemoveEventSystem(this);
}

void EventSystem::Describe(TypeBuilder<EventSystem>& t) {
  t.Field("dragThreshold", &EventSystem::_dragThreshold);
  t.Method("SetDragThreshold", &EventSystem::SetDragThreshold);
  t.Doc("Pointer settings: the drag threshold in pixels. The first enabled event system is the current one.");
}

}  // namespace zr
