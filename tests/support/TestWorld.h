#pragma once
// The test world of the engine-layer tests: an engine with an in-memory preference store, a capturing log and
// an empty active scene "Test", helpers to step frames and to build objects, and test component types that
// write every notification they receive into one shared journal.
//
// Journal lines read "<label>:<Notification>" ("Door:Create", "Door:Update"); Step() writes "frame N" before
// each frame so expected sequences show where a frame begins.
#include "support/TempDir.h"
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "platform/core/Log.h"
#include "platform/core/Object.h"
#include "platform/prefs/MemoryPreferenceStore.h"
#include "platform/runtime/Engine.h"
#include "platform/scene/Assets.h"
#include "platform/scene/Registry.h"
#include "platform/scene/Scene.h"
#include "platform/scene/SceneEvent.h"

namespace zr::test {

class Journal {
 public:
  static Journal& Get() {
    static Journal journal;
    return journal;
  }
  void Add(std::string line) { _lines.push_back(std::move(line)); }
  const std::vector<std::string>& Lines() const { return _lines; }
  // The lines so far, and a fresh start.
  std::vector<std::string> Take() {
    std::vector<std::string> out;
    out.swap(_lines);
    return out;
  }
  void Clear() { _lines.clear(); }
  // Lines that start with prefix, in order ("Door:" gives every notification of Door).
  std::vector<std::string> With(const std::string& prefix) const {
    std::vector<std::string> out;
    for (auto& l : _lines)
      if (l.compare(0, prefix.size(), prefix) == 0) out.push_back(l);
    return out;
  }
  size_t Count(const std::string& line) const {
    size_t n = 0;
    for (auto& l : _lines) n += l == line ? 1 : 0;
    return n;
  }
  bool Has(const std::string& line) const { return Count(line) > 0; }
  // Position of the first equal line, or -1.
  long IndexOf(const std::string& line) const {
    for (size_t i = 0; i < _lines.size(); ++i)
      if (_lines[i] == line) return static_cast<long>(i);
    return -1;
  }

 private:
  std::vector<std::string> _lines;
};

enum class ProbeMode { Slow, Fast, Frozen };
inline std::span<const EnumName<ProbeMode>> DescribeEnum(ProbeMode) {
  static const EnumName<ProbeMode> names[] = {
      {ProbeMode::Slow, "Slow"}, {ProbeMode::Fast, "Fast"}, {ProbeMode::Frozen, "Frozen"}};
  return names;
}

// Records its notifications; each hook (when set) runs right after the notification's journal line.
// Registered as "TestProbe" with the field "label" and a few scene-callable methods.
class Probe : public Component {
 public:
  using Hook = std::function<void(Probe&)>;
  std::string label;
  Hook onCreate, onEnable, onStart, onUpdate, onLateUpdate, onDisable, onDestroy;
  int updates = 0;

  std::string Label() const { return label.empty() ? Name() : label; }
  void Note(const std::string& what) const { Journal::Get().Add(Label() + ":" + what); }

  void OnCreate() override { Run("Create", onCreate); }
  void OnEnable() override { Run("Enable", onEnable); }
  void OnStart() override { Run("Start", onStart); }
  void OnUpdate() override {
    ++updates;
    Run("Update", onUpdate);
  }
  void OnPostUpdate() override { Run("LateUpdate", onLateUpdate); }
  void OnDisable() override { Run("Disable", onDisable); }
  void OnDestroy() override { Run("Destroy", onDestroy); }

  void ClearHooks() { onCreate = onEnable = onStart = onUpdate = onLateUpdate = onDisable = onDestroy = nullptr; }

  // Scene-callable methods.
  void Ping() { Note("Ping"); }
  void SetNumber(int n) { Note("SetNumber(" + std::to_string(n) + ")"); }
  void SetRatio(float f) { Note("SetRatio(" + std::to_string(f) + ")"); }
  void SetWord(std::string w) { Note("SetWord(" + w + ")"); }
  void SetFlag(bool b) { Note(std::string("SetFlag(") + (b ? "true" : "false") + ")"); }
  void Point(SceneObject* o) { Note("Point(" + (o ? o->Path() : std::string("null")) + ")"); }

  static void Describe(TypeBuilder<Probe>& t) {
    t.Field("label", &Probe::label);
    t.Method("Ping", &Probe::Ping);
    t.Method("SetNumber", &Probe::SetNumber);
    t.Method("SetRatio", &Probe::SetRatio);
    t.Method("SetWord", &Probe::SetWord);
    t.Method("SetFlag", &Probe::SetFlag);
    t.Method("Point", &Probe::Point);
  }

 private:
  void Run(const char* what, const Hook& hook) {
    Note(what);
    if (hook) {
      Hook copy = hook;  // the hook may replace itself
      copy(*this);
    }
  }
};

// A component with one field of each kind the scene files carry. Registered as "TestFields".
class FieldsProbe : public Component {
 public:
  int count = 7;
  float speed = 1.5f;
  std::string text = "default";
  bool flag = true;
  ProbeMode mode = ProbeMode::Slow;
  Vec3 offset{1, 2, 3};
  Color tint{1, 1, 1, 1};
  std::vector<int> numbers{4, 5};
  Ref<SceneObject> target;
  Ref<Probe> probe;
  std::vector<Ref<SceneObject>> objects;
  SceneEvent<> onFire;
  SceneEvent<int> onValue;
  int runtimeOnly = 0;  // not a scene field

  bool WantsUpdate() const override { return false; }
  bool WantsPostUpdate() const override { return false; }

  static void Describe(TypeBuilder<FieldsProbe>& t) {
    t.Field("count", &FieldsProbe::count);
    t.Field("speed", &FieldsProbe::speed);
    t.Field("text", &FieldsProbe::text);
    t.Field("flag", &FieldsProbe::flag);
    t.Field("mode", &FieldsProbe::mode);
    t.Field("offset", &FieldsProbe::offset);
    t.Field("tint", &FieldsProbe::tint);
    t.Field("numbers", &FieldsProbe::numbers);
    t.Field("target", &FieldsProbe::target);
    t.Field("probe", &FieldsProbe::probe);
    t.Field("objects", &FieldsProbe::objects);
    t.Field("onFire", &FieldsProbe::onFire);
    t.Field("onValue", &FieldsProbe::onValue);
  }
};

inline void RegisterTestTypes() {
  auto& registry = TypeRegistry::Instance();
  if (!registry.Find("TestProbe")) registry.Component<Probe>("TestProbe");
  if (!registry.Find("TestFields")) registry.Component<FieldsProbe>("TestFields");
}

// A temporary folder removed with the object.
using TempFolder = zr::test::TempDir;

class TestWorld {
 public:
  static constexpr double DEFAULT_DT = 1.0 / 60.0;
  using SceneBuilder = std::function<void(Scene&)>;

  ScopedLogCapture log;
  MemoryPreferenceStore prefs;
  Engine engine;
  Scene* scene = nullptr;
  Journal& journal = Journal::Get();

  TestWorld() {
    RegisterTestTypes();
    journal.Clear();
    engine.SetPrefs(&prefs);
    scene = engine.Scenes().CreateEmptySceneNow("Test");
  }
  ~TestWorld() {
    // Hooks often capture locals of the test body, which are gone by now; teardown must not run them.
    engine.VisitObjects(true, [](SceneObject* o) {
      for (auto& c : o->Components())
        if (auto* p = dynamic_cast<Probe*>(c.get())) p->ClearHooks();
      return true;
    });
  }
  TestWorld(const TestWorld&) = delete;
  TestWorld& operator=(const TestWorld&) = delete;

  // Steps frames with the engine's time scale applied to dt; "frame N" goes into the journal before each.
  void Step(int frames = 1, double dt = DEFAULT_DT) {
    for (int i = 0; i < frames; ++i) {
      MarkFrame();
      engine.Step(dt);
    }
  }
  void StepTimes(int frames, double scaled, double unscaled) {
    for (int i = 0; i < frames; ++i) {
      MarkFrame();
      engine.Step(scaled, unscaled);
    }
  }
  int64_t Frame() const { return engine.Time().frame; }

  // Live objects, with their lifecycle.
  SceneObject* Make(const std::string& name, SceneObject* parent = nullptr) { return engine.CreateObject(name, parent); }
  Probe* AddProbe(SceneObject* object, const std::string& label = "") {
    auto p = std::make_shared<Probe>();
    p->label = label;
    object->AttachComponent(p);
    return p.get();
  }
  // An object with one probe labelled by the object's name.
  Probe* MakeProbed(const std::string& name, SceneObject* parent = nullptr) { return AddProbe(Make(name, parent)); }

  // Objects as a loader builds them: not live, no lifecycle until their scene is made active.
  static std::shared_ptr<SceneObject> NewObject(const std::string& name, bool active = true) {
    auto o = std::make_shared<SceneObject>(name);
    o->SetActiveSelfNoNotify(active);
    return o;
  }
  static Probe* AddProbeUnattached(SceneObject& object, const std::string& label = "", bool enabled = true) {
    auto p = std::make_shared<Probe>();
    p->label = label;
    p->SetEnabledNoNotify(enabled);
    Probe* raw = p.get();
    object.AddComponentUnattached(p);
    return raw;
  }
  static SceneObject* AddChildUnattached(SceneObject& parent, std::shared_ptr<SceneObject> child) {
    SceneObject* raw = child.get();
    parent.AdoptChild(std::move(child));
    return raw;
  }

  // Replaces the active scene now with one built by code (create/enable run inside, as for a load).
  Scene* ActivateBuilt(const std::string& name, const SceneBuilder& build) {
    auto s = std::make_unique<Scene>(name, engine.Scenes().BuildIndexOf(name));
    build(*s);
    scene = engine.Scenes().ActivateSceneNow(std::move(s));
    return scene;
  }

  // A build list of code-built scenes; loading a name runs its builder.
  void SetScenes(std::vector<std::pair<std::string, SceneBuilder>> scenes) {
    std::vector<SceneManager::BuildEntry> list;
    for (auto& [name, build] : scenes) list.push_back({name, ""});
    engine.Scenes().SetBuildList(list);
    auto builders = std::make_shared<std::vector<std::pair<std::string, SceneBuilder>>>(std::move(scenes));
    engine.Scenes().SetSceneFactory(
        [builders](const SceneManager::BuildEntry& entry, int index) -> Result<std::unique_ptr<Scene>> {
          for (auto& [name, build] : *builders) {
            if (name != entry.name) continue;
            auto s = std::make_unique<Scene>(name, index);
            if (build) build(*s);
            return s;
          }
          return MakeError("no builder for " + entry.name);
        });
  }

  // Every journal line written since the last Take().
  std::vector<std::string> Take() { return journal.Take(); }

 private:
  void MarkFrame() { journal.Add("frame " + std::to_string(engine.Time().frame + 1)); }
};

// The gtest fixture most engine-layer tests use.
class WorldTest : public ::testing::Test {
 protected:
  TestWorld world;
  Engine& engine = world.engine;
  Journal& journal = world.journal;
};

}  // namespace zr::test
