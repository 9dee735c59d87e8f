// The engine layer's hot paths, each against a floor measured in the same run and reported as a ratio:
//  - one frame step over 10,000 active components with an empty update, against a plain loop of virtual
//    calls over the same components (target: at most 1.3x);
//  - one frame step of a scene of 10,000 idle components (each has an update but has left the per-frame lists),
//    against an empty scene (target: at most 1.1x);
//  - loading a generated scene file of 2,000 objects and 4,000 components, against two floors: reading and
//    parsing the same file into the loader's own JSON document type (target: at most 1.3x), and the fastest
//    parser at hand reading the file and walking every value (target: at most 4x); each side frees what it
//    built inside its timing;
//  - raising an event with 1,000 subscribed components, against a loop over a vector of std::function doing
//    the same calls (target: at most 1.5x).
// Each benchmark interleaves the measured work and its floor in every iteration, so machine noise hits both
// alike, and reports both per-call times and the ratio as counters. The ratios are printed again at the end.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <nlohmann/json.hpp>
#include <simdjson.h>
#include <span>
#include <sstream>
#include <string>
#include <vector>

#include "platform/core/Event.h"
#include "platform/runtime/Engine.h"
#include "platform/scene/Registry.h"
#include "platform/scene/SceneFile.h"

namespace {

using Clock = std::chrono::steady_clock;

double Micros(Clock::duration d) { return std::chrono::duration<double, std::micro>(d).count(); }

// Ratios seen in this run, printed when the program ends. The library runs each benchmark a few times with
// growing iteration counts; only the longest runs (and, with repetitions, their median) count.
struct Summary {
  struct Line {
    int64_t iterations = 0;
    std::vector<double> ratios;
    double target = 0;
  };
  std::map<std::string, Line> lines;
  void Add(const std::string& name, int64_t iterations, double ratio, double target) {
    Line& l = lines[name];
    if (iterations > l.iterations) {
      l.iterations = iterations;
      l.ratios.clear();
    }
    if (iterations == l.iterations) l.ratios.push_back(ratio);
    l.target = target;
  }
  ~Summary() {
    if (lines.empty()) return;
    std::printf("\nEngine benchmarks (time against the floor measured in the same run, median of the runs):\n");
    for (auto& [name, l] : lines) {
      std::vector<double> r = l.ratios;
      std::sort(r.begin(), r.end());
      const double median = r.empty() ? 0 : r[r.size() / 2];
      if (l.target > 0)
        std::printf("  %-36s %6.2fx  (target at most %.1fx: %s; %zu run%s)\n", name.c_str(), median, l.target,
                    median <= l.target ? "met" : "MISSED", r.size(), r.size() == 1 ? "" : "s");
      else
        std::printf("  %-36s %6.2fx  (for information; %zu run%s)\n", name.c_str(), median, r.size(),
                    r.size() == 1 ? "" : "s");
    }
    std::fflush(stdout);
  }
};
Summary g_summary;

void Report(benchmark::State& state, const std::string& name, Clock::duration work, Clock::duration floor,
            double target, const std::string& floorName = "floor") {
  const double n = static_cast<double>(state.iterations());
  const double workUs = Micros(work) / n, floorUs = Micros(floor) / n;
  const double ratio = floorUs > 0 ? workUs / floorUs : 0;
  state.counters["work_us"] = workUs;
  std::string floorKey = floorName, ratioKey = floorName;
  floorKey.append("_us");
  ratioKey.append("_ratio");
  state.counters[floorKey] = floorUs;
  state.counters[floorName == "floor" ? std::string("ratio") : ratioKey] = ratio;
  g_summary.Add(name, static_cast<int64_t>(state.iterations()), ratio, target);
}

// ---------------------------------------------------------------- frame step

// A component with an empty update and nothing else. By the engine's convention a type without a late update
// says so (WantsPostUpdate false) and stays off that list; the second variant leaves the default on, so the
// frame also calls its (empty) late update.
class EmptyUpdate : public zr::Component {
 public:
  void OnUpdate() override {}
  bool WantsPostUpdate() const override { return false; }
};
class EmptyUpdateDefaultFlags : public zr::Component {
 public:
  void OnUpdate() override {}
};

// The floor: one virtual call per component, nothing else. Speculative devirtualisation is off so that the
// calls stay real virtual calls, as in the engine's loop.
__attribute__((noinline, optimize("no-devirtualize", "no-devirtualize-speculatively"))) void CallUpdates(
    const std::vector<zr::Component*>& list) {
  for (zr::Component* c : list) c->OnUpdate();
}

template <class C>
void FrameStepVsVirtualLoop(benchmark::State& state, const char* name, double target) {
  constexpr int COMPONENTS = 10000;
  zr::Engine engine;
  engine.Scenes().CreateEmptySceneNow("Bench");
  std::vector<zr::Component*> list;
  list.reserve(COMPONENTS);
  for (int i = 0; i < COMPONENTS; ++i) list.push_back(engine.CreateObject("O")->AddComponent<C>());
  engine.Step(1.0 / 60);  // first-frame steps out of the way
  Clock::duration stepTime{}, loopTime{};
  for (auto _ : state) {
    const auto t0 = Clock::now();
    engine.Step(1.0 / 60);
    const auto t1 = Clock::now();
    CallUpdates(list);
    const auto t2 = Clock::now();
    stepTime += t1 - t0;
    loopTime += t2 - t1;
  }
  Report(state, name, stepTime, loopTime, target);
}
void BM_FrameStepVsVirtualLoop(benchmark::State& state) {
  FrameStepVsVirtualLoop<EmptyUpdate>(state, "frame step (10k updates)", 1.3);
}
void BM_FrameStepVsVirtualLoopLateUpdateLeftOn(benchmark::State& state) {
  // Twice the calls of the floor by construction; no target.
  FrameStepVsVirtualLoop<EmptyUpdateDefaultFlags>(state, "frame step (10k, late update on)", 0);
}
BENCHMARK(BM_FrameStepVsVirtualLoop)->MinTime(1.0);

// A component that has an update but nothing to do for now: it says so, and leaves the per-frame lists.
class IdleUntilNeeded : public zr::Component {
 public:
  void OnStart() override { SetNeedsFrames(false); }
  void OnUpdate() override {}
  bool WantsPostUpdate() const override { return false; }
};

// A scene of 10,000 idle components against an empty scene, stepped alike (target: at most 1.1x).
void BM_IdleSceneVsEmptyScene(benchmark::State& state) {
  constexpr int COMPONENTS = 10000;
  zr::Engine idle, empty;
  idle.Scenes().CreateEmptySceneNow("Idle");
  empty.Scenes().CreateEmptySceneNow("Empty");
  for (int i = 0; i < COMPONENTS; ++i) idle.CreateObject("O")->AddComponent<IdleUntilNeeded>();
  idle.Step(1.0 / 60);
  empty.Step(1.0 / 60);
  Clock::duration idleTime{}, emptyTime{};
  for (auto _ : state) {
    const auto t0 = Clock::now();
    idle.Step(1.0 / 60);
    const auto t1 = Clock::now();
    empty.Step(1.0 / 60);
    const auto t2 = Clock::now();
    idleTime += t1 - t0;
    emptyTime += t2 - t1;
  }
  Report(state, "frame step (10k idle vs empty)", idleTime, emptyTime, 1.1);
}
BENCHMARK(BM_IdleSceneVsEmptyScene)->MinTime(1.0);
BENCHMARK(BM_FrameStepVsVirtualLoopLateUpdateLeftOn)->MinTime(1.0);

// ---------------------------------------------------------------- scene load

enum class BenchMode { Idle, Walk, Run };
std::span<const zr::EnumName<BenchMode>> DescribeEnum(BenchMode) {
  static const zr::EnumName<BenchMode> names[] = {{BenchMode::Idle, "Idle"}, {BenchMode::Walk, "Walk"}, {BenchMode::Run, "Run"}};
  return names;
}

class BenchMover : public zr::Component {
 public:
  float speed = 1;
  zr::Vec3 offset{};
  std::string label;
  zr::Ref<zr::SceneObject> target;
  bool WantsUpdate() const override { return false; }
  bool WantsPostUpdate() const override { return false; }
  static void Describe(zr::TypeBuilder<BenchMover>& t) {
    t.Field("speed", &BenchMover::speed);
    t.Field("offset", &BenchMover::offset);
    t.Field("label", &BenchMover::label);
    t.Field("target", &BenchMover::target);
  }
};

class BenchSwitch : public zr::Component {
 public:
  bool on = false;
  int count = 0;
  BenchMode mode = BenchMode::Idle;
  std::vector<int> answer;
  bool WantsUpdate() const override { return false; }
  bool WantsPostUpdate() const override { return false; }
  static void Describe(zr::TypeBuilder<BenchSwitch>& t) {
    t.Field("on", &BenchSwitch::on);
    t.Field("count", &BenchSwitch::count);
    t.Field("mode", &BenchSwitch::mode);
    t.Field("answer", &BenchSwitch::answer);
  }
};

// 200 rooms, each a root with 9 descendants in three levels; every object has a transform and two components,
// one of which references its room by id.
std::string GenerateScene() {
  std::ostringstream s;
  s << "// generated\n{ \"objects\": [\n";
  int n = 0;
  auto object = [&](int room, const std::string& name, bool withId, const std::string& children) {
    std::ostringstream o;
    o << "{ \"name\": \"" << name << "\"";
    if (withId) o << ", \"id\": \"room" << room << "\"";
    o << ", \"transform\": { \"position\": [" << n % 7 << ", " << n % 5 << ", 0], \"rotation\": [0, " << n % 360
      << ", 0] }, \"components\": [ { \"type\": \"BenchMover\", \"speed\": " << (n % 10) * 0.5
      << ", \"offset\": [0, 1, 0], \"label\": \"mover " << n << "\", \"target\": \"#room" << room
      << "\" }, { \"type\": \"BenchSwitch\", \"on\": " << (n % 2 ? "true" : "false") << ", \"count\": " << n
      << ", \"mode\": \"" << (n % 3 == 0 ? "Idle" : n % 3 == 1 ? "Walk" : "Run")
      << "\", \"answer\": [1, 2, 3] } ]";
    if (!children.empty()) o << ", \"children\": [ " << children << " ]";
    o << " }";
    ++n;
    return o.str();
  };
  for (int room = 0; room < 200; ++room) {
    std::string kids;
    for (int k = 0; k < 3; ++k) {
      std::string grand = object(room, "Item", false, "") + ", " + object(room, "Item", false, "");
      kids += (k ? ", " : "") + object(room, "Shelf", false, grand);
    }
    s << (room ? ",\n" : "") << object(room, "Room", true, kids);
  }
  s << "\n] }\n";
  return s.str();
}

// Visits every value of a parsed document, reading each number and string, as a loader must.
size_t WalkEveryValue(simdjson::dom::element e) {
  switch (e.type()) {
    case simdjson::dom::element_type::ARRAY: {
      size_t n = 1;
      for (simdjson::dom::element v : simdjson::dom::array(e)) n += WalkEveryValue(v);
      return n;
    }
    case simdjson::dom::element_type::OBJECT: {
      size_t n = 1;
      for (simdjson::dom::key_value_pair kv : simdjson::dom::object(e)) n += kv.key.size() + WalkEveryValue(kv.value);
      return n;
    }
    case simdjson::dom::element_type::STRING: return std::string_view(e).size();
    case simdjson::dom::element_type::INT64: return static_cast<size_t>(int64_t(e));
    case simdjson::dom::element_type::UINT64: return static_cast<size_t>(uint64_t(e));
    case simdjson::dom::element_type::DOUBLE: return static_cast<size_t>(double(e));
    case simdjson::dom::element_type::BOOL: return bool(e) ? 1 : 0;
    case simdjson::dom::element_type::NULL_VALUE: return 0;
  }
  return 0;
}

void BM_SceneLoadVsJsonParse(benchmark::State& state) {
  auto& registry = zr::TypeRegistry::Instance();
  registry.Component<BenchMover>("BenchMover");
  registry.Component<BenchSwitch>("BenchSwitch");
  std::string pattern = (std::filesystem::temp_directory_path() / "zr-bench-scene-XXXXXX").string();
  if (mkdtemp(pattern.data()) == nullptr) {
    state.SkipWithError("no temporary folder");
    return;
  }
  const std::filesystem::path dir = pattern;
  {
    std::ofstream out(dir / "scene.json", std::ios::binary);
    out << GenerateScene();
  }
  zr::AssetStore assets(dir.string());
  {
    auto check = zr::LoadSceneFile(assets, "scene.json", "Bench", 0);
    if (!check.Ok()) {
      state.SkipWithError(check.ErrorMessage().c_str());
      std::filesystem::remove_all(dir);
      return;
    }
    size_t objects = 0, components = 0;
    std::function<void(const zr::SceneObject&)> count = [&](const zr::SceneObject& o) {
      ++objects;
      components += o.ComponentCount();
      for (auto& c : o.Children()) count(*c);
    };
    for (auto& r : check.Value()->Roots()) count(*r);
    state.counters["objects"] = static_cast<double>(objects);
    state.counters["components"] = static_cast<double>(components);
  }
  const std::string full = (dir / "scene.json").string();
  simdjson::dom::parser parser;
  Clock::duration loadTime{}, parseTime{}, fastTime{};
  for (auto _ : state) {
    const auto t0 = Clock::now();
    {
      auto scene = zr::LoadSceneFile(assets, "scene.json", "Bench", 0);
      benchmark::DoNotOptimize(scene);
    }
    const auto t1 = Clock::now();
    {
      std::ifstream in(full, std::ios::binary);
      std::stringstream text;
      text << in.rdbuf();
      zr::Json doc = zr::Json::parse(text.str(), nullptr, true, true);  // comments allowed, as scene files
      benchmark::DoNotOptimize(doc);
    }
    const auto t2 = Clock::now();
    {
      simdjson::padded_string text;
      if (simdjson::padded_string::load(full).get(text) != simdjson::SUCCESS) {
        state.SkipWithError("cannot read the scene file");
        break;
      }
      // The fast parser takes no comments: the generated file's one comment line is blanked, as a loader
      // would have to.
      for (size_t i = 0; i < text.size() && text.data()[i] != '\n'; ++i) text.data()[i] = ' ';
      simdjson::dom::element root;
      if (parser.parse(text).get(root) != simdjson::SUCCESS) {
        state.SkipWithError("the fast parser refuses the scene file");
        break;
      }
      benchmark::DoNotOptimize(WalkEveryValue(root));
    }
    const auto t3 = Clock::now();
    loadTime += t1 - t0;
    parseTime += t2 - t1;
    fastTime += t3 - t2;
  }
  std::filesystem::remove_all(dir);
  Report(state, "scene load vs same-type document", loadTime, parseTime, 1.3);
  Report(state, "scene load vs fast parse and walk", loadTime, fastTime, 4.0, "fast");
}
BENCHMARK(BM_SceneLoadVsJsonParse)->MinTime(2.0)->Unit(benchmark::kMillisecond);

// ---------------------------------------------------------------- event raise

class Listener : public zr::Component {
 public:
  int64_t sum = 0;
  void OnValue(int v) { sum += v; }
  bool WantsUpdate() const override { return false; }
  bool WantsPostUpdate() const override { return false; }
};

// Component subscribers (tracked: skipped once gone), as the game's Listen() makes them; or plain ones.
void EventRaiseVsFunctionLoop(benchmark::State& state, bool tracked, const char* name, double target) {
  constexpr int SUBSCRIBERS = 1000;
  zr::Engine engine;
  engine.Scenes().CreateEmptySceneNow("Bench");
  zr::Event<int> event;
  std::vector<std::function<void(int)>> plain;
  std::vector<Listener*> listeners;
  for (int i = 0; i < SUBSCRIBERS; ++i) {
    Listener* l = engine.CreateObject("L")->AddComponent<Listener>();
    listeners.push_back(l);
    if (tracked) event.Subscribe(zr::MemberKey(l, &Listener::OnValue), [l](int v) { l->OnValue(v); }, l->weak_from_this());
    else event.Subscribe(zr::MemberKey(l, &Listener::OnValue), [l](int v) { l->OnValue(v); });
    plain.push_back([l](int v) { l->OnValue(v); });
  }
  Clock::duration raiseTime{}, loopTime{};
  int v = 0;
  for (auto _ : state) {
    ++v;
    const auto t0 = Clock::now();
    event.Raise(v);
    const auto t1 = Clock::now();
    for (auto& fn : plain) fn(v);
    const auto t2 = Clock::now();
    raiseTime += t1 - t0;
    loopTime += t2 - t1;
  }
  int64_t total = 0;
  for (Listener* l : listeners) total += l->sum;
  benchmark::DoNotOptimize(total);
  Report(state, name, raiseTime, loopTime, target);
}
void BM_EventRaiseVsFunctionLoop(benchmark::State& state) {
  EventRaiseVsFunctionLoop(state, true, "event raise (1k listeners)", 1.5);
}
void BM_EventRaisePlainSubscribersVsFunctionLoop(benchmark::State& state) {
  EventRaiseVsFunctionLoop(state, false, "event raise (1k, plain listeners)", 0);
}
BENCHMARK(BM_EventRaiseVsFunctionLoop)->MinTime(1.0);
BENCHMARK(BM_EventRaisePlainSubscribersVsFunctionLoop)->MinTime(1.0);

}  // namespace
