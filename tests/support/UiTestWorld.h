#pragma once
// A small user-interface test world: an engine with the registered types, a live scene "Test", a screen size,
// canvases and rectangles built in code, pointer input injected through the engine's InputQueue, and frames
// stepped at a fixed delta.
//
//   UiTestWorld w(1080, 1920);
//   Canvas* canvas = w.MakeCanvas();
//   Image* button = w.MakeImage("Button", canvas->Owner(), {100, 100, 200, 80});
//   w.Tap(w.Centre(button->Owner()));
#include <string>

#include "game_registry.h"
#include "platform/runtime/Engine.h"
#include "platform/ui/Canvas.h"
#include "platform/ui/Graphics.h"
#include "platform/ui/Input.h"
#include "platform/ui/PointerDispatcher.h"
#include "platform/ui/UiTypes.h"

namespace zr::test {

class UiTestWorld {
 public:
  static constexpr double FRAME = 1.0 / 60.0;

  explicit UiTestWorld(int width = 1080, int height = 1920) {
    RegisterAllTypes();
    RegisterUiTypes();
    SetScreen(width, height);
    scene = engine.Scenes().CreateEmptySceneNow("Test");
    PointerDispatcher::Install(engine);
  }

  Engine engine;
  Scene* scene = nullptr;

  void SetScreen(int width, int height) {
    ScreenInfo& s = engine.Service<ScreenInfo>();
    s.width = width;
    s.height = height;
  }
  InputQueue& Input() { return engine.Service<InputQueue>(); }
  PointerDispatcher& Dispatcher() { return engine.Service<PointerDispatcher>(); }
  UiSystem& Ui() { return engine.Service<UiSystem>(); }

  // A root canvas; world units under it are screen pixels.
  Canvas* MakeCanvas(const std::string& name = "Canvas", int sortOrder = 0, Vec2 reference = {0, 0},
                     float match = 0) {
    SceneObject* o = engine.CreateObject(name, nullptr, true);
    auto* c = o->AddComponent<Canvas>();
    c->SetSortOrder(sortOrder);
    c->SetMatchWidthOrHeight(match);
    c->SetReferenceResolution(reference);
    return c;
  }

  // A rectangle whose lower-left corner is at (r.x, r.y) from its parent's lower-left corner, r.width x r.height
  // in the parent's units.
  SceneObject* MakeRect(const std::string& name, SceneObject* parent, Rect r) {
    SceneObject* o = engine.CreateObject(name, parent, true);
    Transform& t = o->GetTransform();
    t.SetAnchorMin({0, 0});
    t.SetAnchorMax({0, 0});
    t.SetPivot({0, 0});
    t.SetAnchoredPosition({r.x, r.y});
    t.SetSizeDelta({r.width, r.height});
    return o;
  }
  Image* MakeImage(const std::string& name, SceneObject* parent, Rect r) {
    return MakeRect(name, parent, r)->AddComponent<Image>();
  }

  static Vec2 Centre(const SceneObject* o) { return o->GetTransform().WorldRect().Center(); }

  // Input is queued and dispatched in the next frame's input step.
  void Down(Vec2 p, int finger = 0) { Input().PointerDown(finger, p); }
  void Move(Vec2 p, int finger = 0) { Input().PointerMove(finger, p); }
  void Up(Vec2 p, int finger = 0) { Input().PointerUp(finger, p); }
  // Down and up at one point, then a frame.
  void Tap(Vec2 p, int finger = 0) {
    Down(p, finger);
    Up(p, finger);
    Step();
  }
  // Down at from, `moves` equal moves to `to` (a frame after each), up at `to`, then a frame.
  void Drag(Vec2 from, Vec2 to, int moves = 4, int finger = 0) {
    Down(from, finger);
    Step();
    for (int i = 1; i <= moves; ++i) {
      Move(from + (to - from) * (static_cast<float>(i) / static_cast<float>(moves)), finger);
      Step();
    }
    Up(to, finger);
    Step();
  }

  void Step(int frames = 1, double dt = FRAME) {
    for (int i = 0; i < frames; ++i) engine.Step(dt);
  }
};

}  // namespace zr::test
