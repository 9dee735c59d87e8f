#include "app/window/PlayCommand.h"

#include "app/Delivery.h"

#include <SDL.h>

#include <cstdio>
#include <filesystem>
#include <memory>

#include "app/Game.h"
#include "app/Runner.h"
#include "app/window/Window.h"
#include "game_registry.h"
#include "platform/audio/AudioSystem.h"
#include "platform/core/Log.h"
#include "platform/prefs/MemoryPreferenceStore.h"
#include "platform/prefs/SqlitePreferenceStore.h"
#include "platform/render/Offscreen.h"
#include "platform/runtime/Engine.h"

namespace zr {

namespace fs = std::filesystem;

namespace {

void PrintLines(std::FILE* f, const std::string& text) {
  std::fprintf(f, "%s\n", text.c_str());
  std::fflush(f);
}

// Reads game.json and applies the language choice; prints what is wrong and returns false on bad input.
bool PrepareGame(const std::string& verb, const std::string& folder, const std::string& language, GameConfig* game) {
  auto loaded = LoadGameConfig(folder);
  if (!loaded) {
    PrintLines(stderr, loaded.ErrorMessage());
    return false;
  }
  *game = std::move(loaded.Value());
  if (!language.empty()) {
    if (!game->HasLanguage(language)) {
      std::fprintf(stderr, "zuravi %s: the game has no language \"%s\"\n", verb.c_str(), language.c_str());
      return false;
    }
    game->language = language;
  }
  return true;
}

void Install(Engine& engine, const GameConfig& game, std::string* loadError) {
  engine.SetService(std::make_shared<GameConfig>(game));
  InstallGame(engine, game, loadError);
}

}  // namespace

Result<void> SaveScreenPicture(Engine& engine, const std::string& file) { return SaveScreenshot(engine, file); }

int PlayGame(const PlayOptions& o) {
  // Without a display nothing is set up or written: say so and how to run instead.
  if (auto display = OpenDisplay(); !display) {
    std::fprintf(stderr, "%s\n", NoDisplayMessage(display.ErrorMessage()).c_str());
    return EXIT_NO_DISPLAY;
  }
  // SDL's video stays initialised until the process ends: quitting it would unload the window system's
  // libraries while blocks they made at start-up are still held (the program ends right after play anyway).

  RegisterAllTypes();
  GameConfig game;
  if (!PrepareGame("play", o.game, o.language, &game)) return 2;
  std::string scene = o.scene.empty() ? game.startScene : o.scene;
  if (!game.HasScene(scene)) {
    std::fprintf(stderr, "zuravi play: the scene \"%s\" is not in the build list of %s/game.json\n", scene.c_str(),
                 o.game.c_str());
    return 2;
  }
  if (o.saveDir.empty()) {
    std::fprintf(stderr, "zuravi play: no save folder (set HOME or XDG_DATA_HOME, or give --save-dir)\n");
    return 2;
  }
  std::error_code ec;
  fs::create_directories(o.saveDir, ec);
  if (!fs::is_directory(o.saveDir, ec)) {
    std::fprintf(stderr, "zuravi play: %s: the save folder cannot be made\n", o.saveDir.c_str());
    return 2;
  }
  std::string prefsPath = (fs::path(o.saveDir) / PREFS_FILE_NAME).string();
  auto store = SqlitePreferenceStore::Open(prefsPath);
  if (!store) {
    std::fprintf(stderr, "zuravi play: the preference store cannot be opened: %s\n", store.ErrorMessage().c_str());
    return 2;
  }
  if (auto& d = store.Value()->DamagedFile())
    std::printf("zuravi: the preference file %s was damaged (%s); it was set aside as %s and an empty store was started\n",
                d->path.c_str(), d->reason.c_str(), d->asidePath.c_str());

  auto sink = std::make_shared<StreamSink>(stdout);
  Log::AddSink(sink);
  int code;
  {
    Engine engine;
    engine.SetPrefs(store.Value().get());
    std::string loadError;
    Install(engine, game, &loadError);
    InstallAssetDelivery(engine, game, o.saveDir);
    // Real sound in the window; without a device the audio system records instead and says so once.
    AudioDeviceOptions audio;
    AssetStore* assets = engine.FindService<AssetStore>();
    audio.resolvePath = [assets](const AudioClip& clip) { return assets ? assets->FullPath(clip.path) : clip.path; };
    AudioSystem::For(engine).OpenDeviceBackend(audio);
    std::printf("zuravi: %s, scene %s, language %s, save folder %s\n", game.title.c_str(), scene.c_str(),
                game.language.c_str(), o.saveDir.c_str());
    std::fflush(stdout);
    auto loaded = engine.Scenes().LoadSceneNow(scene);
    if (!loaded) {
      PrintLines(stderr, loaded.ErrorMessage());
      code = 2;
    } else {
      WindowOptions w;
      w.title = game.title;
      w.screenWidth = game.referenceResolution.x;
      w.screenHeight = game.referenceResolution.y;
      w.eventScript = o.eventScript;
      code = RunWindow(engine, w);
    }
    engine.Scenes().UnloadAll();
  }
  std::fflush(stdout);
  Log::RemoveSink(sink);
  return code;
}

int ShotGame(const ShotOptions& o) {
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
      auto saved = SaveScreenshot(engine, o.out);
      if (!saved) {
        std::fprintf(stderr, "zuravi shot: %s\n", saved.ErrorMessage().c_str());
        code = 2;
      } else {
        std::printf("zuravi shot: %s, scene %s, %dx%d -> %s\n", game.title.c_str(), scene.c_str(),
                    game.referenceResolution.x, game.referenceResolution.y, o.out.c_str());
      }
    }
    engine.Scenes().UnloadAll();
  }
  std::fflush(stdout);
  Log::RemoveSink(sink);
  return code;
}

}  // namespace zr
