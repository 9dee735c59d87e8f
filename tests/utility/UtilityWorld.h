#pragma once
// The fixture of the shared-utility tests: the engine-layer test world with the user-interface, video and
// utility types registered, a screen, and helpers for user-interface objects.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "platform/scene/SceneFile.h"
#include "platform/ui/Graphics.h"
#include "platform/ui/Input.h"
#include "platform/ui/UiTypes.h"
#include "platform/video/VideoTypes.h"
#include "support/TestWorld.h"
#include "utility/UtilityTypes.h"

namespace zr::test {

inline void RegisterUtilityTestTypes() {
  RegisterUiTypes();
  RegisterVideoTypes();
  RegisterUtilityTypes();
}

class UtilityTest : public ::testing::Test {
 protected:
  UtilityTest() {
    RegisterUtilityTestTypes();
    ScreenInfo& s = engine.Service<ScreenInfo>();
    s.width = 1080;
    s.height = 1920;
  }

  TestWorld world;
  Engine& engine = world.engine;

  SceneObject* Make(const std::string& name, SceneObject* parent = nullptr) { return world.Make(name, parent); }
  SceneObject* MakeRect(const std::string& name, SceneObject* parent = nullptr) {
    return engine.CreateObject(name, parent, true);
  }
  Image* MakeImage(const std::string& name, SceneObject* parent = nullptr) {
    return MakeRect(name, parent)->AddComponent<Image>();
  }
  // Builds a component, lets `configure` set it up before its object sees it, then attaches it (create and
  // enable run inside the attach, as for a scene load).
  template <class T, class F>
  T* Attach(SceneObject* object, F&& configure) {
    auto c = std::make_shared<T>();
    configure(*c);
    object->AttachComponent(c);
    return c.get();
  }
  void Step(int frames = 1) { world.Step(frames); }
  // Builds the objects of a scene text ({ "objects": [...] }) and makes them the active scene; the load errors
  // (empty when clean) are returned.
  std::vector<std::string> LoadSceneText(const std::string& text, AssetStore* assets = nullptr) {
    auto json = ParseJsonText(text, "test.json");
    if (!json) return {json.ErrorMessage()};
    BuiltObjects built = BuildObjects(json.Value()["objects"], "test.json", assets);
    if (!built.errors.empty()) return built.errors;
    world.ActivateBuilt("Test", [&](Scene& s) {
      for (auto& r : built.roots) s.AdoptRoot(r);
    });
    return {};
  }
  // Frames in whole seconds at the fixture's 60 frames per second.
  static int Frames(double seconds) { return static_cast<int>(seconds * 60.0 + 0.5); }
  CapturingSink& Log() { return *world.log; }
};

// Counts the raises of a scene event through a run-time listener.
struct EventCounter {
  int count = 0;
  template <class E>
  void Watch(E& event) {
    event.AddListener([this](auto&&...) { ++count; });
  }
};

}  // namespace zr::test
