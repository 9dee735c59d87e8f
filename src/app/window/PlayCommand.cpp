#include "app/window/PlayCommand.h"

#include "app/Delivery.h"

#include <SDL.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <future>
#include <memory>
#include <random>
#include <thread>

#include <unistd.h>

#include "app/ContentWatcher.h"
#include "app/Game.h"
#include "app/Recording.h"
#include "app/Runner.h"
#include "app/Services.h"
#include "app/window/Window.h"
#include "game_registry.h"
#include "platform/audio/AudioSystem.h"
#include "platform/core/LazyLibraries.h"
#include "platform/core/Log.h"
#include "platform/prefs/MemoryPreferenceStore.h"
#include "platform/prefs/SqlitePreferenceStore.h"
#include "platform/render/FontLocator.h"
#include "platform/render/Offscreen.h"
#include "platform/runtime/Engine.h"
#include "platform/runtime/Random.h"
#include "platform/scene/SceneFile.h"
#include "platform/services/Device.h"
#include "platform/ui/Input.h"
#include "utility/LanguageSetting.h"

// Builds with a sanitizer (gcc's __SANITIZE_ADDRESS__, clang's __has_feature) check teardown and leaks.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define ZR_CHECKED_BUILD 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer) || __has_feature(memory_sanitizer)
#define ZR_CHECKED_BUILD 1
#endif
#endif
#ifndef ZR_CHECKED_BUILD
#define ZR_CHECKED_BUILD 0
#endif

namespace zr {

namespace fs = std::filesystem;

namespace {

void PrintLines(std::FILE* f, const std::string& text) {
  std::fprintf(f, "%s\n", text.c_str());
  std::fflush(f);
}

// Reads game.json and applies the device language: it may be one the game does not list (the game then falls
// back, and a line says so). Prints what is wrong and returns false on bad input.
bool PrepareGame(const std::string& verb, const std::string& folder, const std::string& language, GameConfig* game) {
  auto loaded = LoadGameConfig(folder);
  if (!loaded) {
    PrintLines(stderr, loaded.ErrorMessage());
    return false;
  }
  *game = std::move(loaded.Value());
  if (!language.empty()) {
    // A region of a listed language ("en-US" for "en") is that language to the game.
    std::string primary = language.substr(0, language.find('-'));
    if (!game->HasLanguage(language) && !game->HasLanguage(primary)) {
      std::string list;
      for (auto& l : game->languages) list += (list.empty() ? "" : ", ") + l;
      std::printf("zuravi %s: the game does not list the language \"%s\" (languages: %s); the device reports it "
                  "anyway\n", verb.c_str(), language.c_str(), list.c_str());
    }
    game->language = language;
  }
  return true;
}

void Install(Engine& engine, const GameConfig& game, std::string* loadError) {
  engine.SetService(std::make_shared<GameConfig>(game));
  InstallGame(engine, game, loadError);
  Device(engine).SetLanguage(LanguageFromCode(game.language));
  // The language the player chose in the game's settings stands in for the device's.
  LanguageSetting::ApplyStoredLanguage(engine);
}

}  // namespace

Result<void> SaveScreenPicture(Engine& engine, const std::string& file) { return SaveScreenshot(engine, file); }

namespace {
// The folder that holds every game's save folder; "" when neither variable is set.
std::string SavesRoot() {
  const char* xdg = std::getenv("XDG_DATA_HOME");
  const char* home = std::getenv("HOME");
  if (xdg && *xdg) return (fs::path(xdg) / "zuravi").string();
  if (home && *home) return (fs::path(home) / ".local" / "share" / "zuravi").string();
  return "";
}
}  // namespace

std::string PlayerSaveDir(const GameConfig& game) {
  std::string root = SavesRoot();
  return root.empty() ? "" : (fs::path(root) / SaveFolderName(game)).string();
}

int PlayGame(const PlayOptions& o) {
  // The game is read first: a missing or broken game is what the user has to mend before anything else.
  RegisterAllTypes();
  GameConfig game;
  if (!PrepareGame("play", o.game, o.language, &game)) return 2;
  game.screen = o.screen;
  std::string scene = o.scene.empty() ? game.startScene : o.scene;
  if (!game.HasScene(scene)) {
    std::fprintf(stderr, "zuravi play: the scene \"%s\" is not in the build list of %s/game.json\n", scene.c_str(),
                 o.game.c_str());
    return 2;
  }
  // Without a display nothing is set up or written: say so and how to run instead.
  if (auto display = OpenDisplay(); !display) {
    std::fprintf(stderr, "%s\n", NoDisplayMessage(display.ErrorMessage()).c_str());
    return EXIT_NO_DISPLAY;
  }
  // SDL's video stays initialised until the process ends: quitting it would unload the window system's
  // libraries while blocks they made at start-up are still held (the program ends right after play anyway).

  std::string saveDir = o.saveDir.empty() ? PlayerSaveDir(game) : o.saveDir;
  if (saveDir.empty()) {
    std::fprintf(stderr, "zuravi play: no save folder (set HOME or XDG_DATA_HOME, or give --save-dir)\n");
    return 2;
  }
  std::error_code ec;
  // Saves used to be named by the game folder's last name alone, which games in folders of the same name
  // shared. Such a folder is left as it is and not used (it may be another game's); the player is told.
  if (o.saveDir.empty() && !fs::exists(saveDir, ec)) {
    std::string name = fs::absolute(fs::path(o.game), ec).lexically_normal().filename().string();
    if (name.empty()) name = fs::absolute(fs::path(o.game), ec).lexically_normal().parent_path().filename().string();
    fs::path old = fs::path(SavesRoot()) / name;
    if (!name.empty() && old != fs::path(saveDir) && fs::exists(old / PREFS_FILE_NAME, ec))
      std::printf("zuravi play: saves of a game in a folder named \"%s\" are in %s; they are not used, as they may be "
                  "another game's (play with --save-dir %s to go on with them)\n",
                  name.c_str(), old.string().c_str(), old.string().c_str());
  }
  fs::create_directories(saveDir, ec);
  if (!fs::is_directory(saveDir, ec)) {
    std::fprintf(stderr, "zuravi play: %s: the save folder cannot be made\n", saveDir.c_str());
    return 2;
  }
  std::string prefsPath = (fs::path(saveDir) / PREFS_FILE_NAME).string();
  auto store = SqlitePreferenceStore::Open(prefsPath);
  if (!store) {
    std::fprintf(stderr, "zuravi play: the preference store cannot be opened: %s\n", store.ErrorMessage().c_str());
    return 2;
  }
  if (auto& d = store.Value()->DamagedFile())
    std::printf("zuravi: the preference file %s was damaged (%s); it was set aside as %s (%zu entries recovered, "
                "%s%zu lost)\n", d->path.c_str(), d->reason.c_str(), d->asidePath.c_str(), d->recovered,
                d->lostExact ? "" : "at least ", d->lost);
  if (auto& readOnly = store.Value()->ReadOnlyReason())
    std::printf("zuravi: saves cannot be written: %s; the game plays without saving\n", readOnly->c_str());
  if (store.Value()->WasEmptyFile())
    std::printf("zuravi: the preference file %s was empty (0 bytes); it is used as a new store\n", prefsPath.c_str());

  std::unique_ptr<Recorder> recorder;
  if (!o.recordPath.empty()) {
    auto r = Recorder::Open(o.recordPath);
    if (!r) {
      std::fprintf(stderr, "zuravi play: %s\n", r.ErrorMessage().c_str());
      return 2;
    }
    recorder = std::move(r.Value());
  }
  // A seed of its own for every play, unless one is asked for; the first line and the recording name it.
  uint64_t seed = o.seed ? *o.seed
                         : (static_cast<uint64_t>(std::random_device{}()) << 32) ^
                               static_cast<uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count());

  auto sink = std::make_shared<StreamSink>(stdout);
  Log::AddSink(sink);
  int code;
  {
    Engine engine;
    engine.SetPrefs(store.Value().get());
    std::string loadError;
    Install(engine, game, &loadError);
    InstallAssetDelivery(engine, game, o.saveDir);
    InstallPlayServices(engine, game, saveDir, true);
    // Real sound in the window; without a device the audio system records instead and says so once.
    AudioDeviceOptions audio;
    AssetStore* assets = engine.FindService<AssetStore>();
    audio.resolvePath = [assets](const AudioClip& clip) { return assets ? assets->FullPath(clip.path) : clip.path; };
    AudioSystem::For(engine).OpenDeviceBackend(audio);
    Random(engine).Seed(seed);
    std::printf("zuravi: %s, scene %s, language %s%s (device: %s), seed %llu, save folder %s\n", game.title.c_str(),
                scene.c_str(), game.language.c_str(), o.languageFromLocale && !o.language.empty() ? " from the locale" : "",
                SystemLanguageName(Device(engine).Language()), static_cast<unsigned long long>(seed), saveDir.c_str());
    std::fflush(stdout);
    if (recorder) {
      RecordingStart start;
      start.recordedBy = "zuravi play";
      start.title = game.title;
      start.gameId = game.id;
      start.scene = scene;
      start.language = game.language.empty() ? (game.languages.empty() ? "en" : game.languages[0]) : game.language;
      start.seed = seed;
      const ScreenInfo& screen = engine.Service<ScreenInfo>();
      start.screenWidth = game.ScreenSize().x;
      start.screenHeight = game.ScreenSize().y;
      start.dpi = screen.dpi;
      start.prefs = store.Value()->Entries();
      recorder->Start(start);
    }
    auto loaded = engine.Scenes().LoadSceneNow(scene);
    if (!loaded) {
      PrintLines(stderr, loaded.ErrorMessage());
      code = 2;
    } else {
      WindowOptions w;
      w.title = game.title;
      w.screenWidth = game.ScreenSize().x;
      w.screenHeight = game.ScreenSize().y;
      w.eventScript = o.eventScript;
      w.recorder = recorder.get();
      std::unique_ptr<ContentWatcher> watcher;
      if (o.watch) watcher = std::make_unique<ContentWatcher>(engine, game);
      w.watcher = watcher.get();
      code = RunWindow(engine, w);
    }
    engine.Scenes().UnloadAll();
    engine.SetPrefs(nullptr);
  }
  // Changes the store could not write (a full disk, a read-only save folder) make the exit code say so.
  if (const size_t unsaved = store.Value()->Flush()) {
    std::fprintf(stderr, "zuravi play: %zu change%s could not be saved to %s\n", unsaved, unsaved == 1 ? "" : "s",
                 prefsPath.c_str());
    if (code == 0) code = 2;
  }
  // The store is closed here: what the quit notification saved is on disk now.
  bool closedWindow = code == 0;
  store.Value().reset();
  if (recorder) {
    if (auto closed = recorder->Close(); !closed) std::fprintf(stderr, "zuravi play: %s\n", closed.ErrorMessage().c_str());
    else if (closedWindow) std::printf("zuravi: the play-through was recorded in %s\n", recorder->Path().c_str());
  }
  if (closedWindow) std::printf("zuravi: the game was saved in %s\n", prefsPath.c_str());
  std::fflush(stdout);
  Log::RemoveSink(sink);
  return code;
}

int ShotGame(const ShotOptions& o) {
  // The libraries a picture is drawn with, and the system's font list, are loaded on threads of their own
  // while the game is read and its scene loaded. The font list and the default font apart from the rest
  // (collecting the scene's drawing needs them); the vector-picture libraries first, so the pictures can be
  // drawn while the others load. The window library (10 ms and more) is loaded once the threads the scene's
  // pictures are drawn with have been made, as no thread can be made while a library is being loaded; every
  // way out of here opens that gate.
  // The scene is read on this thread while the libraries load: its reading state is made first, as making it
  // later would wait for a library being loaded.
  PrepareContentReading();
  std::promise<void> picturesUnderWay;
  std::shared_future<void> picturesGate = picturesUnderWay.get_future().share();
  std::thread fontWarmUp([] {
    LoadLazyLibrary("fontconfig");
    DefaultCjkFontFile();
  });
  std::thread warmUp([picturesGate] {
    LoadLazyLibrary("fontconfig");
    LoadLazyLibrary("cairo");
    LoadLazyLibrary("rsvg-2");
    picturesGate.wait_for(std::chrono::milliseconds(200));
    LoadLazyLibrary("SDL2");
    LoadLazyLibrary("SDL2_ttf");
  });
  struct Join {
    std::thread& t;
    ~Join() { t.join(); }
  } joinWarmUp{warmUp}, joinFontWarmUp{fontWarmUp};
  struct Open {
    std::promise<void>& p;
    bool done = false;
    void operator()() {
      if (!done) p.set_value();
      done = true;
    }
    ~Open() { (*this)(); }
  } openGate{picturesUnderWay};
  RegisterAllTypes();
  if (o.out.empty()) {
    std::fprintf(stderr, "zuravi shot: --out FILE.png is required\n");
    return 2;
  }
  GameConfig game;
  if (!PrepareGame("shot", o.game, o.language, &game)) return 2;
  std::string scene = o.scene.empty() ? game.startScene : o.scene;
  if (!game.HasScene(scene)) {
    std::fprintf(stderr, "zuravi shot: the scene \"%s\" is not in the build list of %s/game.json\n", scene.c_str(),
                 o.game.c_str());
    return 2;
  }
  MemoryPreferenceStore prefs;
  if (!o.saveDir.empty()) {
    std::error_code ec;
    std::string prefsPath = (fs::path(o.saveDir) / PREFS_FILE_NAME).string();
    if (!fs::is_regular_file(prefsPath, ec)) {
      std::fprintf(stderr, "zuravi shot: %s holds no saved game (no %s)\n", o.saveDir.c_str(), PREFS_FILE_NAME);
      return 2;
    }
    auto store = SqlitePreferenceStore::Open(prefsPath);
    if (!store) {
      std::fprintf(stderr, "zuravi shot: the preference store cannot be opened: %s\n", store.ErrorMessage().c_str());
      return 2;
    }
    if (auto& d = store.Value()->DamagedFile()) {
      std::fprintf(stderr, "zuravi shot: %s was damaged (%s); it was set aside as %s\n", d->path.c_str(),
                   d->reason.c_str(), d->asidePath.c_str());
      return 2;
    }
    for (const PreferenceEntry& e : store.Value()->Entries()) {
      if (e.kind == PreferenceEntry::Kind::Int) prefs.SetInt(e.key, static_cast<int>(e.intValue));
      else if (e.kind == PreferenceEntry::Kind::Float) prefs.SetFloat(e.key, static_cast<float>(e.floatValue));
      else prefs.SetString(e.key, e.text);
    }
  }
  auto sink = std::make_shared<StreamSink>(stdout, LogLevel::Warning);
  Log::AddSink(sink);
  int code = 0;
  {
    Engine engine;
    engine.SetPrefs(&prefs);
    std::string loadError;
    Install(engine, game, &loadError);
    auto loaded = engine.Scenes().LoadSceneNow(scene);
    if (!loaded) {
      PrintLines(stderr, loaded.ErrorMessage());
      code = 2;
    } else {
      for (int i = 0; i < o.frames; ++i) engine.Step(1.0 / 60.0);
      // The scene's pictures are drawn while the window library is still loading and the picture is made; the
      // picture is kept to the end (see below).
      auto saved = WriteScreenshot(engine, o.out, 0, 0, [&] { openGate(); });
      if (!saved) {
        std::fprintf(stderr, "zuravi shot: %s\n", saved.ErrorMessage().c_str());
        code = 2;
      } else {
        std::printf("zuravi shot: %s, scene %s, %dx%d -> %s\n", game.title.c_str(), scene.c_str(),
                    game.referenceResolution.x, game.referenceResolution.y, o.out.c_str());
#if !ZR_CHECKED_BUILD
        // The picture is written and closed, and it is all the shot leaves behind: the process ends here, without
        // taking apart the picture's textures, the scene, the engine and the libraries (a few milliseconds of
        // freeing and unmapping). Builds with sanitizers go the whole way, so teardown and leaks stay checked.
        std::fflush(stdout);
        std::fflush(stderr);
        _exit(0);
#endif
      }
    }
    engine.Scenes().UnloadAll();
  }
  std::fflush(stdout);
  Log::RemoveSink(sink);
  return code;
}

}  // namespace zr
