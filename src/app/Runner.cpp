/*
 * Plays a game without a window, driven by a script whose expect lines check it. RunHeadless loads
 * game and script, lets the script's setting lines fill the options, prepares a save folder and
 * starts a Session. Session::Run opens the preference store, builds the engine on it, loads the
 * scene and gives the commands in order to Execute, which moves time through Frame. End takes
 * everything down in a fixed order; checks after it read the saved file. The exit code is 0 for
 * success, 1 when the game is not as the script expects, 2 when the run cannot be carried out.
 */
#include "app/Runner.h"

#include "app/Delivery.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <optional>
#include <sstream>

#include <nlohmann/json.hpp>

#include "app/Game.h"
#include "app/Recording.h"
#include "app/Services.h"
#include "app/Script.h"
#include "game_registry.h"
#include "game_state/EscapeEditorUtility.h"
#include "game_state/SaveDataInLevel.h"
#include "platform/audio/AudioBackend.h"
#include "platform/audio/AudioSystem.h"
#include "platform/core/Log.h"
#include "platform/prefs/SqlitePreferenceStore.h"
#include "platform/runtime/Engine.h"
#include "platform/runtime/Random.h"
#include "platform/scene/Registry.h"
#include "platform/services/AdNetwork.h"
#include "platform/services/AssetDelivery.h"
#include "platform/services/Desktop.h"
#include "platform/services/Device.h"
#include "platform/ui/Graphics.h"
#include "platform/ui/Input.h"
#include "platform/ui/PointerDispatcher.h"
#include "platform/world/Mesh.h"
#include "platform/world/World.h"
#include "utility/LanguageSetting.h"

namespace zr {

namespace {

namespace fs = std::filesystem;
using Json = nlohmann::ordered_json;
using K = ScriptCommand::Kind;

// Drops empty lines and ends the last one even when the text does not, so messages of several
// lines come out evenly.
void PrintLines(std::FILE* f, const std::string& text) {
  std::stringstream in(text);
  std::string line;
  while (std::getline(in, line))
    if (!line.empty()) std::fprintf(f, "%s\n", line.c_str());
  std::fflush(f);
}

std::string Quoted(const std::string& s) { return Json(s).dump(); }

// Narrowed to float so that messages show 0.3 where a sum of doubles holds 0.30000000000000004.
std::string FloatText(double v) {
  char buf[64];
  auto r = std::to_chars(buf, buf + sizeof buf, static_cast<float>(v));
  return std::string(buf, r.ptr);
}

// Equal JSON values; numbers that are not both whole compare as floats (the engine keeps floats).
bool SameJson(const Json& a, const Json& b) {
  if (a.is_number() && b.is_number()) {
    // Two whole numbers must be equal exactly. A whole and a fractional one, such as 1 and 1.0, go
    // on to the comparison with tolerance.
    if (a.is_number_integer() && b.is_number_integer()) return a.get<int64_t>() == b.get<int64_t>();
    double x = a.get<double>(), y = b.get<double>();
    // The tolerance grows with the values but is at least 1e-5: 1000 and 1000.005 count as equal
    // (limit about 0.01), 1 and 1.005 do not.
    return std::fabs(x - y) <= 1e-5 * std::max({1.0, std::fabs(x), std::fabs(y)});
  }
  // Comes after the numbers because JSON whole numbers and fractions are different types and would
  // be turned away here.
  if (a.type() != b.type()) return false;
  if (a.is_array()) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
      if (!SameJson(a[i], b[i])) return false;
    return true;
  }
  if (a.is_object()) {
    if (a.size() != b.size()) return false;
    // Equal sizes and every key of a found in b mean the same set of keys, so the order of the
    // keys does not matter.
    for (auto it = a.begin(); it != a.end(); ++it) {
      auto o = b.find(it.key());
      if (o == b.end() || !SameJson(*it, *o)) return false;
    }
    return true;
  }
  return a == b;
}

// Uses the same form as DescribeExpectedPref, with the kind in front, so a message can say "int 3"
// was expected and "float 3" found.
std::string DescribePref(const PreferenceStore& store, const std::string& key) {
  for (auto& e : store.Entries()) {
    if (e.key != key) continue;
    switch (e.kind) {
      case PreferenceEntry::Kind::Int: return "int " + std::to_string(e.intValue);
      case PreferenceEntry::Kind::Float: return "float " + FloatText(e.floatValue);
      case PreferenceEntry::Kind::String: return "string " + Quoted(e.text);
    }
  }
  return "none";
}

std::string DescribeExpectedPref(const Json& v) {
  if (v.is_number_integer()) return "int " + v.dump();
  if (v.is_number()) return "float " + FloatText(v.get<double>());
  return "string " + v.dump();
}

// The kind must match as well as the value: 3 does not match a stored float 3.0. Floats are
// compared after narrowing, since a script's decimal text and the stored double may differ beyond
// float precision.
bool PrefMatches(const PreferenceStore& store, const std::string& key, const Json& v) {
  for (auto& e : store.Entries()) {
    if (e.key != key) continue;
    if (v.is_number_integer()) return e.kind == PreferenceEntry::Kind::Int && e.intValue == v.get<int64_t>();
    if (v.is_number()) return e.kind == PreferenceEntry::Kind::Float && static_cast<float>(e.floatValue) == v.get<float>();
    return e.kind == PreferenceEntry::Kind::String && e.text == v.get<std::string>();
  }
  return false;
}

// The state of id in a saved level text ("id:state" pieces joined by TAB, in any order; a repeated id keeps its
// last state, as the game reads it).
std::optional<std::string> StateInText(const std::string& text, const std::string& id) {
  std::optional<std::string> found;
  std::stringstream in(text);
  std::string piece;
  // The whole text is read before answering: in "door:Open", TAB, "door:Close" the state of door
  // is Close.
  while (std::getline(in, piece, '\t')) {
    size_t colon = piece.find(':');
    // A piece counts only with exactly one colon, so "a" and "a:b:c" are passed over.
    if (colon == std::string::npos || piece.find(':', colon + 1) != std::string::npos) continue;
    if (piece.substr(0, colon) == id) found = piece.substr(colon + 1);
  }
  return found;
}

std::string Vec3Text(Vec3 v) { return FloatText(v.x) + " " + FloatText(v.y) + " " + FloatText(v.z); }

// The angle in degrees between two rotations, precise for small angles.
double RotationAngle(const Quat& a, const Quat& b) {
  Quat r = a.Normalized().Inverse() * b.Normalized();
  // The length of the vector part is the sine of half the angle and |w| its cosine; for a quarter
  // turn both are about 0.707, which gives 2 x 45 = 90 degrees. atan2 stays exact near zero, where
  // acos of w would lose digits, and |w| makes q and -q, which are the same rotation, equal.
  double v = std::sqrt(static_cast<double>(r.x) * r.x + static_cast<double>(r.y) * r.y + static_cast<double>(r.z) * r.z);
  return 2.0 * std::atan2(v, std::fabs(static_cast<double>(r.w))) * 180.0 / 3.14159265358979323846;
}

// The JSON kind of the value picks the stored kind, as PrefMatches expects it: 3 is stored as an
// int, 3.0 as a float, and a value that is no number must be a text.
void ApplyPrefChange(PreferenceStore& store, const ScriptCommand& c) {
  if (c.kind == K::DeletePref) store.DeleteKey(c.target);
  else if (c.value.is_number_integer()) store.SetInt(c.target, c.value.get<int>());
  else if (c.value.is_number()) store.SetFloat(c.target, c.value.get<float>());
  else store.SetString(c.target, c.value.get<std::string>());
}

// What became of the entries of a damaged store that was set aside.
std::string DamageOutcome(const SqlitePreferenceStore::DamagedFileReport& d) {
  if (d.recovered == 0) return "an empty store was started";
  return "a new store was started with the " + std::to_string(d.recovered) + " entries that could be read (" +
         (d.lostExact ? "" : "at least ") + std::to_string(d.lost) + " lost)";
}

// One run of one game, from opening the store to closing it. Options and game are held by
// reference and must outlive it, and SetCapture must come before Run because the log checks use
// the sink unasked. Once End has run, _engine and _store are null, and that is how the other
// methods know that the run is over.
class Session {
 public:
  Session(const RunOptions& o, const GameConfig& game, uint64_t seed, Recorder* recorder, std::FILE* out,
          std::FILE* err)
      : _o(o), _game(game), _out(out), _err(err), _seed(seed), _recorder(recorder) {}

  // Returns the exit code.
  int Run(const Script* script, const std::string& scene, const std::string& prefsPath) {
    _prefsPath = prefsPath;
    // Opened before the engine is made, because the engine is given a plain pointer to the store
    // and must be gone before it.
    auto opened = SqlitePreferenceStore::Open(prefsPath, _o.prefsOptions);
    if (!opened) {
      std::fprintf(_err, "zuravi: the preference store cannot be opened: %s\n", opened.ErrorMessage().c_str());
      return 2;
    }
    _store = std::move(opened.Value());
    if (auto& d = _store->DamagedFile())
      std::fprintf(_out, "zuravi: the preference file %s was damaged (%s); it was set aside as %s and %s\n",
                   d->path.c_str(), d->reason.c_str(), d->asidePath.c_str(), DamageOutcome(*d).c_str());

    // Preference lines at the top of the script are the state the game starts from (the device and start lines
    // among them were read before the run).
    size_t first = 0;
    // Stops at the first command that is neither a setting nor a preference change; the main loop
    // goes on from there, so these changes are applied once. They go straight into the store,
    // before the game can read it.
    if (script)
      for (; first < script->commands.size() &&
             (script->commands[first].ChangesPrefs() || script->commands[first].IsSetting());
           ++first)
        if (script->commands[first].ChangesPrefs()) ApplyPrefChange(*_store, script->commands[first]);

    _engine = std::make_unique<Engine>();
    // Store and configuration are set before the install calls below, so that what these set up
    // finds them.
    _engine->SetPrefs(_store.get());
    auto config = std::make_shared<GameConfig>(_game);
    _engine->SetService(config);
    std::string loadError;
    // The address of this local string is handed over and also kept in _loadError for the load
    // command. That holds because End destroys the engine before Run returns.
    InstallGame(*_engine, _game, &loadError);
    // Both installs get the folder of the preference file, so what they keep lands in the run's
    // save folder.
    InstallAssetDelivery(*_engine, _game, fs::path(prefsPath).parent_path().string());
    InstallPlayServices(*_engine, _game, fs::path(prefsPath).parent_path().string(), false);
    _loadError = &loadError;
    // Pointer input is dispatched (and polled touches kept) in scenes with and without a canvas.
    PointerDispatcher::Install(*_engine);

    DeviceInfo& device = Device(*_engine);
    device.SetLanguage(LanguageFromCode(_game.language));
    // Seeded before the scene loads, so random draws made while it starts up repeat as well.
    Random(*_engine).Seed(_seed);
    std::fprintf(_out, "zuravi: %s, scene %s, language %s (device: %s), step %s s, seed %llu\n", _game.title.c_str(),
                 scene.c_str(), _game.language.c_str(), SystemLanguageName(device.Language()),
                 FloatText(_o.dt).c_str(), static_cast<unsigned long long>(_seed));
    std::fflush(_out);
    // The language the player chose in the game's settings stands in for the device's.
    LanguageSetting::ApplyStoredLanguage(*_engine);
    // Taken after the script's leading preference lines and before the scene loads: the
    // recording's saves include those lines and nothing the scene writes, so a replay starts from
    // the same state.
    if (_recorder) {
      RecordingStart start;
      start.recordedBy = "zuravi run";
      start.title = _game.title;
      start.gameId = _game.id;
      start.scene = scene;
      start.language = _game.language;
      start.seed = _seed;
      const ScreenInfo& screen = _engine->Service<ScreenInfo>();
      start.screenWidth = screen.width;
      start.screenHeight = screen.height;
      start.dpi = screen.dpi;
      start.prefs = _store->Entries();
      _recorder->Start(start);
    }
    // The caller's hook gets an engine with its services in place and no scene loaded yet.
    if (_o.engineReady) _o.engineReady(*_engine);
    // Loads at once, so the first command already finds the scene's objects. On failure End still
    // runs, which closes engine and store in their usual order.
    auto loaded = _engine->Scenes().LoadSceneNow(scene);
    if (!loaded) {
      PrintLines(_err, loaded.ErrorMessage());
      End();
      return 2;
    }

    int code = 0;
    bool quitByScript = false;
    if (script) {
      for (size_t i = first; i < script->commands.size(); ++i) {
        const ScriptCommand& c = script->commands[i];
        // The first command that fails ends the script and sets the exit code. The quit and the
        // saving below still happen.
        int r = Execute(script->file, c);
        if (r != 0) {
          code = r;
          break;
        }
        if (c.kind == K::Quit) quitByScript = true;
      }
    }
    if (!_ended) {
      // A frame count in the options comes on top of the script: with 10, ten more frames run
      // after its last command. Without one, a script adds none and a run without a script plays a
      // single frame. A script that has quit skips this block.
      int extra = _o.frames >= 0 ? _o.frames : (script ? 0 : 1);
      if (code == 0)
        for (int i = 0; i < extra; ++i) Frame();
      End();
    }
    std::fprintf(_out, "zuravi: run %s after %lld frames (%s s)%s\n", code == 0 ? "finished" : "failed",
                 static_cast<long long>(_frames), FloatText(_seconds).c_str(),
                 quitByScript ? "" : "; quit sent at the end");
    std::fflush(_out);
    // Saves that were lost fail a run that was fine otherwise, but do not replace the code of an
    // earlier failure.
    if (_unsavedAtEnd > 0) {
      std::fprintf(_err, "zuravi run: %zu change%s could not be saved to %s\n", _unsavedAtEnd,
                   _unsavedAtEnd == 1 ? "" : "s", _prefsPath.c_str());
      if (code == 0) code = 2;
    }
    return code;
  }

  CapturingSink& Capture() { return *_capture; }
  void SetCapture(std::shared_ptr<CapturingSink> c) { _capture = std::move(c); }

 private:
  const RunOptions& _o;
  const GameConfig& _game;
  std::FILE* _out;
  std::FILE* _err;
  uint64_t _seed;
  Recorder* _recorder;
  std::unique_ptr<SqlitePreferenceStore> _store;
  std::unique_ptr<Engine> _engine;
  std::shared_ptr<CapturingSink> _capture;
  std::string* _loadError = nullptr;
  std::string _prefsPath;
  std::string _levelKey;  // the level store's key when the run ended
  int64_t _frames = 0;
  double _seconds = 0;  // the frame times run so far
  bool _ended = false;
  size_t _unsavedAtEnd = 0;  // changes the store could not write (a full disk, a read-only save folder)

  // One frame of `seconds` (0: the run's step).
  void Frame(double seconds = 0) {
    // The 0 stands for the run's own step, so only commands that give a time of their own differ
    // from it.
    double dt = seconds > 0 ? seconds : _o.dt;
    // Downloads take no game time in a headless run: the frame waits for the asset delivery worker.
    if (auto* delivery = AssetDeliverySystem::Of(*_engine)) delivery->WaitForWorker(60000);
    // Called before Step, while this frame's input is still in the queue. The number is one ahead
    // because the engine has not counted the frame yet, and the elapsed time is that before it.
    if (_recorder) _recorder->BeforeFrame(_engine->Service<InputQueue>(), _engine->Time().frame + 1,
                                          _engine->Time().realElapsed, dt);
    _engine->Step(dt);
    ++_frames;
    _seconds += dt;
  }
  // Callers record a command before carrying it out, so its line stands above whatever it causes,
  // such as the frame that follows a load.
  void Record(const std::string& line) {
    if (_recorder) _recorder->Line(line);
  }

  // The quit notification, then every scene torn down, then the store closed (it retries unsaved writes).
  void End() {
    // Both a script's quit and the end of Run lead here; only the first call does the work.
    if (_ended) return;
    _ended = true;
    // Has to be asked while the engine and the cached level map are alive. Checks after the quit
    // use this copy to find the level's text in the saved file.
    _levelKey = LevelKey();
    Record("quit");
    _engine->SendApplicationQuit();
    _engine->Scenes().UnloadAll();
    // The order matters: the game gets its quit notification and its scenes go while the store is
    // attached, so what they save still arrives. Then the engine lets go of the store and is
    // destroyed.
    _engine->SetPrefs(nullptr);
    _engine.reset();
    // The number of changes still unsaved must be read before the store goes; Run turns it into a
    // message and an exit code.
    _unsavedAtEnd = _store->Flush();
    _store.reset();
  }

  // Output is flushed first so that the failure appears after the lines that led to it when both
  // streams go to one terminal.
  void Fail(const std::string& file, const ScriptCommand& c, const std::string& message) {
    std::fflush(_out);
    std::fprintf(_err, "%s:%d: %s\n", file.c_str(), c.line, message.c_str());
    std::fflush(_err);
  }

  // A name with '#' is looked up by id, any other as a path. The loaded scenes are searched in
  // order and the first object that is not gone wins. *why is filled only when nothing is found,
  // and the checks rely on that.
  SceneObject* FindTarget(const std::string& target, std::string* why) const {
    for (Scene* s : _engine->Scenes().LoadedScenes()) {
      SceneObject* o = nullptr;
      if (!target.empty() && target[0] == '#') o = s->FindByStableId(target.substr(1));
      else o = s->FindByPath(target);
      if (o && !o->IsGone()) return o;
    }
    *why = target[0] == '#' ? "no object with the id \"" + target.substr(1) + "\"" : "no object " + target;
    return nullptr;
  }

  // Null both for a type the registry does not know and for a component the object lacks. The
  // type's own fromComponent decides what matches, and the first match in component order is
  // returned.
  Component* FindComponent(SceneObject& o, const std::string& typeName) const {
    const TypeInfo* info = TypeRegistry::Instance().Find(typeName);
    if (!info) return nullptr;
    for (size_t i = 0; i < o.ComponentCount(); ++i) {
      Component* c = o.ComponentAt(i);
      if (c && !c->IsGone() && info->fromComponent(c)) return c;
    }
    return nullptr;
  }

  // Where a tap on an object lands: the centre of a rectangle object, or the screen point of a 3D object's
  // collider centre (without a collider, the centre of its mesh's bounds, else its position) seen through the
  // main camera.
  bool TapPoint(SceneObject& o, Vec2* point, std::string* why) const {
    const Transform& t = o.GetTransform();
    // The world rectangle of a rectangle object is already in screen pixels, so it needs no
    // camera.
    if (t.IsRect()) {
      *point = t.WorldRect().Center();
      return true;
    }
    Camera* camera = Camera::Main();
    if (!camera) {
      *why = o.Path() + " is a 3D object and there is no main camera (an active object tagged \"MainCamera\")";
      return false;
    }
    // The collider is preferred because its centre is given in the object's own space and can be
    // transformed directly.
    const Collider* collider = o.GetComponent<Collider>();
    Vec3 world = collider ? t.TransformPoint(collider->Center()) : t.Position();
    if (!collider)
      if (const auto* mesh = o.GetComponent<MeshComponent>())
        if (auto geometry = mesh->Geometry())
          world = t.TransformPoint(Vec3::Scale((geometry->boundsMin + geometry->boundsMax) * 0.5f, mesh->GeometryScale()));
    const Transform& ct = camera->Owner()->GetTransform();
    // Brings the point into the camera's space by undoing its position and then its rotation; z is
    // then the distance in front of it.
    Vec3 d = ct.Rotation().Inverse() * (world - ct.Position());
    const ScreenInfo& screen = _engine->Service<ScreenInfo>();
    float w = static_cast<float>(std::max(screen.width, 1)), h = static_cast<float>(std::max(screen.height, 1));
    // Pi/360 halves the angle and turns it into radians: a field of view of 60 gives tan 30, about
    // 0.577.
    float tanHalf = std::tan(camera->FieldOfView() * 3.14159265f / 360.0f);
    // A point in the camera's plane would divide by zero below, and one behind it would come out
    // mirrored on the screen.
    if (d.z <= 1e-4f || tanHalf <= 0) {
      *why = o.Path() + " is behind the main camera";
      return false;
    }
    // Scales to -1..1 across the screen; the width is corrected by the aspect. With a field of
    // view of 60 on 1080 x 1920, a point at (0, 1, 5) before the camera gives ny of about 0.346
    // and lands near (540, 1293).
    float nx = d.x / (d.z * tanHalf * (w / h)), ny = d.y / (d.z * tanHalf);
    *point = {(nx + 1) * 0.5f * w, (ny + 1) * 0.5f * h};
    if (point->x < 0 || point->x > w || point->y < 0 || point->y > h) {
      *why = o.Path() + " is outside the screen";
      return false;
    }
    return true;
  }

  // Down and up get a frame each, so the game sees the finger resting once before it lifts. A tap
  // therefore takes two frames, with finger 0.
  void Press(Vec2 p) {
    auto& input = _engine->Service<InputQueue>();
    input.PointerDown(0, p);
    Frame();
    input.PointerUp(0, p);
    Frame();
  }

  // Reads preferences from the live store, or from the saved file once the run has ended.
  const PreferenceStore* PrefsForChecks(std::string* why) {
    // A live store is preferred because it holds changes that may not be on disk yet.
    if (_store) return _store.get();
    if (!_reopened) {
      std::error_code ec;
      // Looked for before opening, so a missing file is reported as such. The opened store is kept
      // in _reopened, so several checks after a quit read the same one.
      if (!fs::exists(_prefsPath, ec)) {
        *why = "the preference file " + _prefsPath + " is missing";
        return nullptr;
      }
      auto r = SqlitePreferenceStore::Open(_prefsPath, {.inspectOnly = true});
      if (!r) {
        *why = r.ErrorMessage();
        return nullptr;
      }
      _reopened = std::move(r.Value());
    }
    return _reopened.get();
  }
  std::unique_ptr<SqlitePreferenceStore> _reopened;

  // The preference key of the level store: the cached map's, else the current level's.
  std::string LevelKey() const {
    if (auto key = SaveDataInLevel::CachedDataKey()) return *key;
    return EscapeEditorUtility::DataKey::CurrentLevel();
  }

  // The state of id in the level store: the live map while the run goes on, else the stored text.
  std::optional<std::string> LevelState(const std::string& id, std::string* key, std::string* why) {
    // The cached map can be ahead of the stored text while the game runs, so it is asked first. An
    // empty result with *why empty means that there is no such entry; a filled *why means that the
    // saves could not be read.
    if (_engine && SaveDataInLevel::HasCachedData()) {
      *key = LevelKey();
      SaveDataInLevel handle(*key);  // the cached map's own key: nothing is loaded or dropped
      return handle.GetState(id);
    }
    *key = _engine ? LevelKey() : _levelKey;
    // Reached without a cached map and after the quit; the text under the key is then taken apart
    // by StateInText, so both ways answer for the same ids.
    const PreferenceStore* store = PrefsForChecks(why);
    if (!store) return std::nullopt;
    return StateInText(store->GetString(*key), id);
  }

  // Position and scale are compared axis by axis and rotation by angle; all three are local to the
  // parent, unlike the world position check.
  int ExpectPose(const std::string& file, const ScriptCommand& c) {
    const char* what = c.kind == K::ExpectPosition ? "position" : c.kind == K::ExpectRotation ? "rotation" : "scale";
    Vec3 want{static_cast<float>(c.x1), static_cast<float>(c.y1), static_cast<float>(c.z1)};
    std::string expected = std::string("expected the local ") + what + " of " + c.target + " to be " + Vec3Text(want) +
                           " (within " + FloatText(c.tolerance) + ")";
    std::string why;
    SceneObject* o = FindTarget(c.target, &why);
    if (!o) {
      Fail(file, c, expected + ", found " + why);
      return 1;
    }
    const Transform& t = o->GetTransform();
    Vec3 found;
    double off = 0;
    if (c.kind == K::ExpectRotation) {
      // Compared as rotations because one rotation has many Euler triples: 350 and -10 degrees
      // about an axis are off by 0. The angles read here only serve the message.
      found = t.LocalEulerAngles();
      off = RotationAngle(Quat::Euler(want), t.LocalRotation());
    } else {
      found = c.kind == K::ExpectPosition ? t.LocalPosition() : t.LocalScale();
      // The largest deviation on one axis, not the distance: an object 0.03 off in x and 0.04 off
      // in y is off by 0.04.
      off = std::max({std::fabs(found.x - c.x1), std::fabs(found.y - c.y1), std::fabs(found.z - c.z1)});
    }
    // The small addition keeps a deviation equal to the tolerance from failing through rounding.
    if (off <= c.tolerance + 1e-9) return 0;
    Fail(file, c, expected + ", found " + Vec3Text(found) + " (off by " + FloatText(off) + ")");
    return 1;
  }

  // Whether a text holds something of the other language: for "ja" a Latin word of two letters or more that is not
  // among the allowed words (single letters, digits and signs pass: a close "X", the letters of a puzzle); for "en"
  // any kana or kanji, or the full-width signs of Japanese writing.
  static std::string ForeignPart(const std::string& text, const std::string& language,
                                 const std::vector<std::string>& allowed) {
    if (language == "ja") {
      for (size_t i = 0; i < text.size();) {
        auto latin = [&](size_t k) {
          return k < text.size() && ((text[k] >= 'A' && text[k] <= 'Z') || (text[k] >= 'a' && text[k] <= 'z'));
        };
        // Steps one byte at a time through other text. That is fine in UTF-8, since the bytes of
        // longer characters are all 0x80 or above and cannot look like Latin letters.
        if (!latin(i)) { ++i; continue; }
        size_t j = i;
        while (latin(j)) ++j;
        std::string word = text.substr(i, j - i);
        // A word is an unbroken run of letters and must be allowed in exactly this spelling:
        // "Wi-Fi" is the two words "Wi" and "Fi", and both need to be listed.
        if (word.size() >= 2 && std::find(allowed.begin(), allowed.end(), word) == allowed.end()) return word;
        i = j;
      }
      return "";
    }
    // UTF-8: U+3000..U+30FF (signs, kana), U+3400..U+9FFF (kanji), U+FF00..U+FFEF (full-width forms).
    for (size_t i = 0; i < text.size();) {
      unsigned char b = static_cast<unsigned char>(text[i]);
      // The first byte tells the length: 110 in its top bits means two bytes, 1110 three, and what
      // is left above ASCII counts as four. All the ranges looked for lie among the three-byte
      // characters, so only those are decoded.
      size_t len = b < 0x80 ? 1 : (b >> 5) == 6 ? 2 : (b >> 4) == 14 ? 3 : 4;
      if (len == 3 && i + 2 < text.size()) {
        // Joins 4, 6 and 6 bits: the bytes E3 81 82 give 0x3042, a hiragana letter, which is in
        // the first range.
        unsigned cp = ((b & 0x0Fu) << 12) | ((static_cast<unsigned char>(text[i + 1]) & 0x3Fu) << 6) |
                      (static_cast<unsigned char>(text[i + 2]) & 0x3Fu);
        if ((cp >= 0x3000 && cp <= 0x30FF) || (cp >= 0x3400 && cp <= 0x9FFF) || (cp >= 0xFF00 && cp <= 0xFFEF))
          return text.substr(i, 3);
      }
      i += len;
    }
    return "";
  }

  // Every text of the game the player can see (active, enabled, not transparent, not empty, its rectangle on the
  // screen; the ad network's overlays left out) is in the language: each one that is not is listed with its path.
  int ExpectLanguage(const std::string& file, const ScriptCommand& c) {
    std::vector<std::string> allowed;
    for (auto& w : c.value) allowed.push_back(w.get<std::string>());
    const ScreenInfo& screen = _engine->Service<ScreenInfo>();
    std::vector<std::string> wrong;
    int seen = 0;
    for (Scene* s : _engine->Scenes().LoadedScenes()) {
      for (auto& root : s->Roots()) {
        if (!root || root->IsGone()) continue;
        // The ad network's overlays show the ads' own texts, not the game's.
        if (root->Name().rfind("AdBanner_", 0) == 0 || root->Name() == "AdFullScreen") continue;
        // Texts are gathered from the whole subtree, inactive ones included if the call yields
        // them, so each is tested for being visible below.
        std::vector<Text*> texts;
        root->CollectInSubtree<Text>(texts);
        for (Text* t : texts) {
          if (!t->IsActiveAndEnabled() || t->Alpha() <= 0 || t->GetText().empty()) continue;
          const Transform* tr = t->GetTransform();
          if (!tr || !tr->IsRect()) continue;
          Rect r = tr->WorldRect();
          // Leaves out rectangles wholly outside the screen; one that only touches an edge counts
          // as outside, one that is partly visible is checked.
          if (r.x + r.width <= 0 || r.y + r.height <= 0 || r.x >= screen.width || r.y >= screen.height) continue;
          // Counts the texts that could be seen, so the message can say how many of them were
          // wrong.
          ++seen;
          std::string part = ForeignPart(t->GetText(), c.target, allowed);
          if (!part.empty())
            wrong.push_back(t->Owner()->Path() + " " + Quoted(t->GetText()) + " (" + Quoted(part) + ")");
        }
      }
    }
    // A screen without visible text passes. Otherwise one failure lists all the texts found, so
    // they can be dealt with together.
    if (wrong.empty()) return 0;
    std::string list;
    for (auto& w : wrong) list += "\n  " + w;
    Fail(file, c, "expected every text on the screen in " + c.target + ", found " + std::to_string(wrong.size()) +
                      " of " + std::to_string(seen) + " in another language:" + list);
    return 1;
  }

  // Carries out one command: 0 goes on, 1 means the game was not as expected, 2 that the command
  // could not be carried out. Run stops at anything but 0.
  int Execute(const std::string& file, const ScriptCommand& c) {
    std::string why;
    // After a quit there is no engine, so a command that needs one is stopped here; the cases
    // below use _engine without asking.
    if (!_engine && !c.AllowedAfterQuit()) {
      Fail(file, c, "the run has ended (quit)");
      return 2;
    }
    if (c.IsExpect()) Record(c.source);  // a recording of a scripted run keeps its checks
    switch (c.kind) {
      case K::Frames:
        for (int i = 0; i < c.count; ++i) Frame(c.seconds);
        return 0;
      case K::Accel:
        // Lasts until it is changed. Like pointer input it is not recorded here, since BeforeFrame
        // writes both from the queue when the next frame runs.
        _engine->Service<InputQueue>().SetAcceleration(
            {static_cast<float>(c.x1), static_cast<float>(c.y1), static_cast<float>(c.z1)});
        return 0;
      case K::Ads: {
        if (c.target == "network") {
          Desktop(*_engine).SetReachable(c.flag);
          return 0;
        }
        AdNetwork& ads = AdNetwork::Of(*_engine);
        // Any name but "network" is passed on as a JSON object with one entry. The value goes
        // through text because script values keep their key order and are of another JSON type
        // than the settings take.
        nlohmann::json change = {{c.target, nlohmann::json::parse(c.value.dump())}};
        std::vector<std::string> problems;
        ads.Settings().Apply(change, &problems);
        // Every problem gets its own line, all under the line of this command.
        for (auto& p : problems) Fail(file, c, "ads: " + p);
        return problems.empty() ? 0 : 2;
      }
      case K::Device:
      case K::Start:
        return 0;  // read before the run (CheckScriptAgainstGame keeps them at the top)
      case K::Wait: {
        // Rounds up to whole frames, so at least the asked time passes: 0.25 s at a step of 0.1 is
        // 3 frames. The small subtraction keeps a quotient just above a whole number from costing
        // one frame more.
        auto n = static_cast<int64_t>(std::ceil(c.seconds / _o.dt - 1e-9));
        for (int64_t i = 0; i < n; ++i) Frame();
        return 0;
      }
      case K::TapPoint:
        Press({static_cast<float>(c.x1), static_cast<float>(c.y1)});
        return 0;
      case K::TapTarget: {
        SceneObject* o = FindTarget(c.target, &why);
        if (!o) {
          Fail(file, c, "tap " + c.target + ": " + why);
          return 1;
        }
        // An inactive object still has a place, and a tap there would reach something else or
        // nothing, so it is refused.
        if (!o->ActiveInHierarchy()) {
          Fail(file, c, "tap " + c.target + ": the object " + o->Path() + " is inactive");
          return 1;
        }
        Vec2 point;
        // The tap goes to a point on the screen, not to the object, so something in front of it
        // may receive it.
        if (!TapPoint(*o, &point, &why)) {
          Fail(file, c, "tap " + c.target + ": " + why);
          return 1;
        }
        Press(point);
        return 0;
      }
      case K::Drag: {
        auto& input = _engine->Service<InputQueue>();
        Vec2 a{static_cast<float>(c.x1), static_cast<float>(c.y1)}, b{static_cast<float>(c.x2), static_cast<float>(c.y2)};
        input.PointerDown(0, a);
        Frame();
        // The finger moves in equal steps, one a frame: from x 100 to 300 in 4 steps it passes
        // 150, 200 and 250 and ends at 300. With the down and the up the drag takes count + 2
        // frames.
        for (int i = 1; i <= c.count; ++i) {
          float t = static_cast<float>(i) / static_cast<float>(c.count);
          input.PointerMove(0, a + (b - a) * t);
          Frame();
        }
        input.PointerUp(0, b);
        Frame();
        return 0;
      }
      case K::Down:
        // Here count is the finger, which allows several at once. Nothing runs yet: the event
        // waits in the queue for the next command that plays a frame.
        _engine->Service<InputQueue>().PointerDown(c.count, {static_cast<float>(c.x1), static_cast<float>(c.y1)});
        return 0;
      case K::Move:
        _engine->Service<InputQueue>().PointerMove(c.count, {static_cast<float>(c.x1), static_cast<float>(c.y1)});
        return 0;
      case K::Up:
        _engine->Service<InputQueue>().PointerUp(c.count, {static_cast<float>(c.x1), static_cast<float>(c.y1)});
        return 0;
      case K::Pause:
        Record("pause");
        // Notifications are delivered at once and take no frame, so the game handles them between
        // two frames.
        _engine->SendApplicationPause(true);
        return 0;
      case K::Resume:
        Record("resume");
        _engine->SendApplicationPause(false);
        return 0;
      case K::Focus:
        Record(c.flag ? "focus on" : "focus off");
        _engine->SendApplicationFocus(c.flag);
        return 0;
      case K::Quit:
        // From here on only the checks that read saves or the log may follow.
        End();
        return 0;
      case K::Load: {
        // Cleared first so that an old message is not taken for this load's. The string is looked
        // at after one frame, by which time the requested load has been tried.
        _loadError->clear();
        Record("load " + ScriptWord(c.target));
        _engine->Scenes().LoadScene(c.target);
        Frame();
        if (!_loadError->empty()) {
          PrintLines(_err, *_loadError);
          Fail(file, c, "load " + c.target + ": the scene could not be loaded");
          return 2;
        }
        return 0;
      }
      case K::Shake: {
        auto& input = _engine->Service<InputQueue>();
        // For a count of 3 the x values are 2, -2, 2 and -2, one a frame, and a last frame brings
        // the device back to rest at (0, 0, -1). Each turn is thus a jump of 4 between two frames.
        input.SetAcceleration({2, 0, 0});
        Frame();
        for (int i = 0; i < c.count; ++i) {
          input.SetAcceleration({i % 2 == 0 ? -2.f : 2.f, 0, 0});
          Frame();
        }
        input.SetAcceleration({0, 0, -1});
        Frame();
        return 0;
      }
      case K::Shot: {
        Record("shot " + ScriptWord(c.target));
        // The hook is called without a test because CheckScriptAgainstGame turns away scripts with
        // a shot when there is none.
        auto r = _o.screenshot(*_engine, c.target);
        if (!r) {
          Fail(file, c, "shot " + c.target + ": " + r.ErrorMessage());
          return 2;
        }
        return 0;
      }
      case K::ExpectScene: {
        Scene* s = _engine->ActiveScene();
        if (s && s->Name() == c.target) return 0;
        Fail(file, c, "expected the scene " + Quoted(c.target) + ", found " + (s ? Quoted(s->Name()) : "no scene"));
        return 1;
      }
      case K::ExpectActive: {
        SceneObject* o = FindTarget(c.target, &why);
        if (!o) {
          Fail(file, c, "expected " + c.target + " to be " + (c.flag ? "active" : "inactive") + ", found " + why);
          return 1;
        }
        // An object counts as active only if its parents are too; the message says when a parent
        // is the cause.
        if (o->ActiveInHierarchy() == c.flag) return 0;
        Fail(file, c, "expected " + c.target + " to be " + (c.flag ? "active" : "inactive") + ", found it " +
                          (c.flag ? (o->ActiveSelf() ? "inactive (a parent is inactive)" : "inactive") : "active"));
        return 1;
      }
      case K::ExpectExists: {
        SceneObject* o = FindTarget(c.target, &why);
        // The reason in why exists only when nothing was found, which is exactly when the first
        // message is used; the second has an object to name.
        if ((o != nullptr) == c.flag) return 0;
        Fail(file, c, c.flag ? "expected " + c.target + " to exist, found " + why
                             : "expected no object " + c.target + ", found " + o->Path());
        return 1;
      }
      case K::ExpectField: {
        std::string what = c.target + " " + c.component + "." + c.field;
        SceneObject* o = FindTarget(c.target, &why);
        if (!o) {
          Fail(file, c, "expected " + what + " = " + c.value.dump() + ", found " + why);
          return 1;
        }
        Component* comp = FindComponent(*o, c.component);
        if (!comp) {
          Fail(file, c, "expected " + what + " = " + c.value.dump() + ", found no " + c.component + " on " + o->Path());
          return 1;
        }
        auto text = ReadComponentField(*comp, c.field);
        if (!text) {
          Fail(file, c, "expected " + what + " = " + c.value.dump() + ", found " + text.ErrorMessage());
          return 1;
        }
        // Parsing without exceptions: a text that is no JSON becomes a discarded value, which has
        // no type in common with the expected one and so fails the comparison.
        Json found = Json::parse(text.Value(), nullptr, false);
        if (SameJson(c.value, found)) return 0;
        Fail(file, c, "expected " + what + " = " + c.value.dump() + ", found " + text.Value());
        return 1;
      }
      case K::ExpectWorldPosition: {
        SceneObject* o = FindTarget(c.target, &why);
        if (!o) {
          Fail(file, c, "expected " + c.target + " at " + c.value.dump() + ", found " + why);
          return 1;
        }
        Vec3 p = o->GetTransform().Position();
        Vec3 want{c.value[0].get<float>(), c.value[1].get<float>(), c.value[2].get<float>()};
        bool close = true;
        // Each axis may be off by up to 0.001 in world space. This limit is fixed, whereas the
        // local checks take theirs from the script.
        for (float d : {p.x - want.x, p.y - want.y, p.z - want.z}) close = close && std::fabs(d) <= 1e-3f;
        if (close) return 0;
        Json found = Json::array({p.x, p.y, p.z});
        Fail(file, c, "expected " + c.target + " at " + c.value.dump() + ", found it at " + found.dump());
        return 1;
      }
      case K::ExpectLog: {
        // The sink collects from before the session starts and is not tied to the engine, so lines
        // written during setup or the quit are found too.
        if (_capture->Contains(c.target)) return 0;
        auto entries = _capture->Entries();
        Fail(file, c, "expected the log line " + Quoted(c.target) + ", found no such line among " +
                          std::to_string(entries.size()) + " lines" +
                          (entries.empty() ? "" : " (the last: " + Quoted(entries.back().text) + ")"));
        return 1;
      }
      case K::ExpectNoLog: {
        size_t n = _capture->Count(c.target);
        if (n == 0) return 0;
        Fail(file, c, "expected no log line " + Quoted(c.target) + ", found it " + std::to_string(n) +
                          (n == 1 ? " time" : " times"));
        return 1;
      }
      case K::ExpectPref:
      case K::ExpectNoPref: {
        const PreferenceStore* store = PrefsForChecks(&why);
        std::string expected = c.kind == K::ExpectPref
                                   ? "the preference " + Quoted(c.target) + " = " + DescribeExpectedPref(c.value)
                                   : "no preference " + Quoted(c.target);
        // Saves that cannot be read fail both forms: a missing file does not count as proof that a
        // preference is absent.
        if (!store) {
          Fail(file, c, "expected " + expected + ", found " + why);
          return 1;
        }
        bool ok = c.kind == K::ExpectPref ? PrefMatches(*store, c.target, c.value) : !store->HasKey(c.target);
        if (ok) return 0;
        Fail(file, c, "expected " + expected + ", found " + DescribePref(*store, c.target));
        return 1;
      }
      case K::SetPref:
      case K::DeletePref:
        Record(c.source);
        // Changes the live store directly, as the game itself would see it on its next read.
        ApplyPrefChange(*_store, c);
        return 0;
      case K::ExpectState:
      case K::ExpectNoState: {
        std::string key;
        auto state = LevelState(c.target, &key, &why);
        std::string expected = c.kind == K::ExpectState ? "the level state of " + Quoted(c.target) + " to be " + Quoted(c.state)
                                                        : "no level state of " + Quoted(c.target);
        // A filled reason means that the saves could not be read, which must not pass as "no
        // entry" when no state is expected.
        if (!why.empty()) {
          Fail(file, c, "expected " + expected + ", found " + why);
          return 1;
        }
        bool ok = c.kind == K::ExpectState ? state && *state == c.state : !state;
        if (ok) return 0;
        Fail(file, c, "expected " + expected + ", found " +
                          (state ? Quoted(*state) : "no entry") + " in the level store (preference " + Quoted(key) + ")");
        return 1;
      }
      case K::ExpectSound:
      case K::ExpectNoSound: {
        // There is a recording backend only when sounds are not played on a device. Without it the
        // check cannot be made at all, hence 2 and not 1.
        RecordingAudioBackend* rec = AudioSystem::For(*_engine).Recording();
        if (!rec) {
          Fail(file, c, "expect sound: sounds are played on a device, not recorded");
          return 2;
        }
        auto plays = rec->EventsOf(RecordingAudioBackend::EventKind::Play, c.target);
        // A source or volume left out of the line matches any play. Volumes may differ by 0.01, so
        // 0.795 counts as 0.8.
        size_t matching = 0;
        for (auto& e : plays)
          if ((c.from.empty() || e.sourcePath == c.from) && (!c.hasVolume || std::fabs(e.volume - c.x1) <= 0.01)) ++matching;
        // Any play of the sound fails this form, whatever its source or volume.
        if (c.kind == K::ExpectNoSound) {
          if (plays.empty()) return 0;
          Fail(file, c, "expected no sound " + Quoted(c.target) + ", found it played " + std::to_string(plays.size()) +
                            (plays.size() == 1 ? " time" : " times") + " (first from " + plays[0].sourcePath + ")");
          return 1;
        }
        if (matching > 0) return 0;
        std::string expected = "expected the sound " + Quoted(c.target) + (c.from.empty() ? "" : " from " + c.from) +
                               (c.hasVolume ? " at volume " + FloatText(c.x1) : "");
        std::string found;
        for (auto& e : plays)
          found += (found.empty() ? "" : "; ") + std::string("from ") + e.sourcePath + " at volume " + FloatText(e.volume);
        Fail(file, c, expected + ", found " + (plays.empty() ? "it never played" : "it played " + found));
        return 1;
      }
      case K::ExpectPosition:
      case K::ExpectRotation:
      case K::ExpectScale:
        return ExpectPose(file, c);
      case K::ExpectLanguage:
        return ExpectLanguage(file, c);
      case K::ExpectApart: {
        std::string expected = "expected " + c.target + " and " + c.from + " apart on the screen";
        SceneObject* a = FindTarget(c.target, &why);
        // The second object is looked for only when the first was found, so the reason names the
        // first one missing.
        SceneObject* b = a ? FindTarget(c.from, &why) : nullptr;
        if (!a || !b) {
          Fail(file, c, expected + ", found " + why);
          return 1;
        }
        if (!a->GetTransform().IsRect() || !b->GetTransform().IsRect()) {
          Fail(file, c, expected + ", found " + (a->GetTransform().IsRect() ? b : a)->Path() + " is no rectangle");
          return 1;
        }
        Rect ra = a->GetTransform().WorldRect(), rb = b->GetTransform().WorldRect();
        // The shared length on an axis is the smaller end less the larger start: 0..100 and
        // 80..200 share 20. A value of 0 means touching edges and a negative one a gap.
        float overX = std::min(ra.x + ra.width, rb.x + rb.width) - std::max(ra.x, rb.x);
        float overY = std::min(ra.y + ra.height, rb.y + rb.height) - std::max(ra.y, rb.y);
        // Rectangles overlap only when they share a length on both axes, so one axis without any
        // is enough to pass.
        if (overX <= 0 || overY <= 0) return 0;
        auto text = [](const Rect& r) {
          return "(" + FloatText(r.x) + ", " + FloatText(r.y) + ") to (" + FloatText(r.x + r.width) + ", " +
                 FloatText(r.y + r.height) + ")";
        };
        Fail(file, c, expected + ", found them overlapping by " + FloatText(overX) + " x " + FloatText(overY) +
                          " pixels: " + text(ra) + " and " + text(rb));
        return 1;
      }
      case K::ExpectMixer: {
        float db = 0;
        if (!AudioSystem::For(*_engine).Mixer().GetFloat(c.target, &db)) {
          Fail(file, c, "expected the mixer parameter " + Quoted(c.target) + " = " + FloatText(c.x1) +
                            " dB, found no such exposed parameter");
          return 1;
        }
        // The tolerance comes from the script line and is in decibels, with the same allowance for
        // rounding as the pose checks.
        if (std::fabs(db - c.x1) <= c.tolerance + 1e-9) return 0;
        Fail(file, c, "expected the mixer parameter " + Quoted(c.target) + " = " + FloatText(c.x1) + " dB (within " +
                          FloatText(c.tolerance) + "), found " + FloatText(db) + " dB");
        return 1;
      }
    }
    return 0;
  }
};

// Checks that need the game: scene names, component types and fields, the screenshot hook.
std::vector<std::string> CheckScriptAgainstGame(const Script& script, const GameConfig& game, const RunOptions& o) {
  // Goes through the whole script and gathers all problems, so they show up before the game starts
  // and not in the middle of a long run. Each text starts with file and line, which RunHeadless
  // sorts by.
  std::vector<std::string> errors;
  auto fail = [&](const ScriptCommand& c, const std::string& m) {
    errors.push_back(script.file + ":" + std::to_string(c.line) + ": " + m);
  };
  const ScriptCommand* quit = nullptr;
  const ScriptCommand* firstOther = nullptr;  // the first line that is neither a setting nor a preference change
  for (auto& c : script.commands) {
    if (!c.IsSetting() && !c.ChangesPrefs() && !firstOther) firstOther = &c;
    if (c.IsSetting() && firstOther)
      fail(c, c.source + ": device and start lines set up the run and come before line " +
                  std::to_string(firstOther->line) + " (only set/delete pref lines may come before them)");
    if (c.kind == K::Start && !game.HasScene(c.target))
      fail(c, "start " + c.target + ": the scene is not in the build list of game.json");
    if (quit && !c.AllowedAfterQuit())
      fail(c, "the run ends with the quit at line " + std::to_string(quit->line) +
                  "; only expect pref|nopref|state|nostate|log|nolog may follow it");
    // Set after the test above, so the first quit does not count as following itself, and what
    // comes later is held against it.
    if (c.kind == K::Quit && !quit) quit = &c;
    if (c.kind == K::Load && !game.HasScene(c.target))
      fail(c, "load " + c.target + ": the scene is not in the build list of game.json");
    if (c.kind == K::Shot && !o.screenshot) fail(c, "shot: screenshots need the window build");
    if (c.kind == K::ExpectField) {
      const TypeInfo* info = TypeRegistry::Instance().Find(c.component);
      // Types and fields are looked up in the registry, so a misspelt name is found without an
      // object to read it from.
      if (!info || info->kind != TypeKind::Component) fail(c, "unknown component type \"" + c.component + "\"");
      else if (!info->FindField(c.field)) fail(c, c.component + " has no field \"" + c.field + "\"");
    }
  }
  return errors;
}

// Returns the folder for the saves. A given folder is made if needed and keeps its content, so a
// run goes on from saves already there; otherwise each run gets a new one. *temporary tells the
// caller to remove it.
Result<std::string> PrepareSaveDir(const std::string& given, std::FILE* out, bool* temporary) {
  *temporary = false;
  std::error_code ec;
  if (!given.empty()) {
    fs::create_directories(given, ec);
    if (!fs::is_directory(given, ec)) return MakeError(given + ": the save folder cannot be made");
    std::fprintf(out, "zuravi: save folder %s\n", given.c_str());
    return given;
  }
  std::string pattern = (fs::temp_directory_path(ec) / "zuravi-run-XXXXXX").string();
  // mkdtemp writes the name it chose over the X's, so it needs a writable buffer with an ending
  // zero.
  std::vector<char> buf(pattern.begin(), pattern.end());
  buf.push_back('\0');
  if (!mkdtemp(buf.data())) return MakeError(pattern + ": a temporary save folder cannot be made");
  std::string dir(buf.data());
  *temporary = true;
  std::fprintf(out, "zuravi: save folder %s (a new temporary folder, removed at the end)\n", dir.c_str());
  return dir;
}

}  // namespace

int RunHeadless(const RunOptions& given, std::FILE* out, std::FILE* err) {
  // Must come first: the script check below already looks up component types.
  RegisterAllTypes();
  RunOptions o = given;
  // Written as a negation so that a step that is not a number is refused as well, since it fails
  // every comparison.
  if (!(o.dt > 0 && o.dt <= 1)) {
    std::fprintf(err, "zuravi run: --dt must be a number of seconds above 0 and at most 1\n");
    return 2;
  }
  auto game = LoadGameConfig(o.game);
  if (!game) {
    PrintLines(err, game.ErrorMessage());
    return 2;
  }
  std::unique_ptr<Script> script;
  // A replay is read as a script like any other and takes precedence when both paths are given.
  const std::string& scriptPath = o.replayPath.empty() ? o.scriptPath : o.replayPath;
  if (!scriptPath.empty()) {
    std::vector<std::string> problems;
    auto s = ReadScriptFile(scriptPath, &problems);
    if (!s) {
      PrintLines(err, s.ErrorMessage());
      return 2;
    }
    script = std::make_unique<Script>(std::move(s.Value()));
    // Every problem of the script in one pass, in the order of its lines: lines that cannot be read and what the
    // game does not have.
    for (auto& p : CheckScriptAgainstGame(*script, *game, o)) problems.push_back(p);
    if (!problems.empty()) {
      auto lineOf = [&](const std::string& p) {
        size_t at = script->file.size() + 1;
        return p.size() > at ? std::atoi(p.c_str() + at) : 0;
      };
      // Stable, so several problems of one line stay in the order they were found.
      std::stable_sort(problems.begin(), problems.end(),
                       [&](const std::string& a, const std::string& b) { return lineOf(a) < lineOf(b); });
      for (auto& p : problems) std::fprintf(err, "%s\n", p.c_str());
      return 2;
    }
    // The device and start lines: the run starts as the recording (or script) says. An option that says otherwise
    // is a mistake: the replay would not be the play-through.
    bool seedLine = false;
    for (auto& c : script->commands) {
      if (!c.IsSetting()) continue;
      std::string option, value;
      bool conflict = false;
      if (c.kind == K::Start) {
        option = "--scene", value = c.target;
        // Only an option that was given and differs is a conflict; repeating the script's value is
        // allowed. The line's value then goes into the options, which the rest of the run reads.
        conflict = !o.scene.empty() && o.scene != c.target;
        o.scene = c.target;
      } else if (c.target == "language") {
        option = "--lang", value = c.state;
        conflict = !o.language.empty() && o.language != c.state;
        o.language = c.state;
      } else if (c.target == "seed") {
        option = "--seed", value = c.state;
        conflict = o.seed && *o.seed != c.value.get<uint64_t>();
        // Read as a 64-bit integer, because a double keeps whole numbers exactly only up to 2^53
        // and a seed may be larger.
        o.seed = c.value.get<uint64_t>();
        seedLine = true;
      } else if (c.target == "screen") {
        option = "--size", value = c.state;
        // A width of 0 means that no size was given, so there is nothing to disagree with.
        conflict = o.screen.width && (o.screen.width != static_cast<int>(c.x1) || o.screen.height != static_cast<int>(c.y1));
        o.screen.width = static_cast<int>(c.x1);
        o.screen.height = static_cast<int>(c.y1);
      } else if (c.target == "dpi") {
        option = "--dpi", value = c.state;
        conflict = o.screen.dpi > 0 && o.screen.dpi != static_cast<float>(c.x1);
        o.screen.dpi = static_cast<float>(c.x1);
      }
      if (conflict) {
        std::fprintf(err, "%s:%d: %s: the option %s says otherwise; give the option or the line, not both\n",
                     script->file.c_str(), c.line, c.source.c_str(), option.c_str());
        return 2;
      }
    }
    // Without its seed a play-through could draw other random numbers, so the seed line is what
    // marks a file as a recording.
    if (!o.replayPath.empty() && !seedLine) {
      std::fprintf(err, "zuravi run: %s is not a recording (it has no `device seed` line); run a script with "
                        "--script\n", o.replayPath.c_str());
      return 2;
    }
  }
  std::string scene = o.scene.empty() ? game->startScene : o.scene;
  // Checked after the settings, so it covers the scene of an option as well as the start scene
  // named in game.json.
  if (!game->HasScene(scene)) {
    std::fprintf(err, "zuravi run: the scene \"%s\" is not in the build list of %s/game.json\n", scene.c_str(),
                 o.game.c_str());
    return 2;
  }
  // --lang is the device's system language; it may be one the game does not list (the game then falls back).
  bool unlisted = false;
  if (!o.language.empty()) {
    unlisted = !game->HasLanguage(o.language);
    // From here the configuration carries the device's language, which Session passes to the
    // device and to a recording.
    game->language = o.language;
  }
  if (unlisted) {
    std::string list;
    for (auto& l : game->languages) list += (list.empty() ? "" : ", ") + l;
    std::fprintf(out, "zuravi: the game does not list the language \"%s\" (languages: %s); the device reports it "
                      "anyway\n", o.language.c_str(), list.c_str());
  }
  game->screen = o.screen;
  std::unique_ptr<Recorder> recorder;
  // Opened before the save folder is made, so a path that cannot be written ends the run with
  // nothing to clean up.
  if (!o.recordPath.empty()) {
    auto r = Recorder::Open(o.recordPath);
    if (!r) {
      std::fprintf(err, "zuravi run: %s\n", r.ErrorMessage().c_str());
      return 2;
    }
    recorder = std::move(r.Value());
  }
  bool temporary = false;
  auto dir = PrepareSaveDir(o.saveDir, out, &temporary);
  if (!dir) {
    std::fprintf(err, "zuravi run: %s\n", dir.ErrorMessage().c_str());
    return 2;
  }

  auto stream = std::make_shared<StreamSink>(out);
  auto capture = std::make_shared<CapturingSink>();
  // Added before the session exists so that messages of the setup are printed and captured too.
  Log::AddSink(stream);
  Log::AddSink(capture);
  int code;
  {
    // Without a seed the run uses 0, so runs of the same script draw the same numbers. The block
    // ends the session, and with it any store reopened for checks, before the sinks, the recording
    // and the folder are dealt with.
    Session session(o, game.Value(), o.seed.value_or(0), recorder.get(), out, err);
    session.SetCapture(capture);
    code = session.Run(script.get(), scene, (fs::path(dir.Value()) / PREFS_FILE_NAME).string());
  }
  // The log is shared by the whole process, so the sinks must go before the caller takes back its
  // output stream.
  Log::RemoveSink(stream);
  Log::RemoveSink(capture);
  if (recorder) {
    // Writing errors of the whole recording surface at this close. They fail a run that went well
    // and leave another exit code as it is.
    if (auto closed = recorder->Close(); !closed) {
      std::fprintf(err, "zuravi run: %s\n", closed.ErrorMessage().c_str());
      if (code == 0) code = 2;
    } else {
      std::fprintf(out, "zuravi: the run was recorded in %s\n", recorder->Path().c_str());
    }
  }
  // The stores are closed by now, so nothing uses the folder any more. If it cannot be removed,
  // that is reported but does not change the exit code.
  if (temporary) {
    std::error_code ec;
    fs::remove_all(dir.Value(), ec);
    if (ec) std::fprintf(err, "zuravi run: the temporary save folder %s could not be removed: %s\n", dir.Value().c_str(),
                         ec.message().c_str());
  }
  return code;
}

}  // namespace zr
