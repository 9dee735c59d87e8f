#pragma once
// The headless front end: a game folder played at a fixed step, fed by an input script.
//
// A run: read game.json; open the preference store (prefs.sqlite in the save folder; a new temporary folder
// when none is given, named on standard output and removed with everything in it when the run ends); load the start scene (or --scene); run the script's
// commands in order; then, unless the script ended with quit, run --frames more frames and end the way
// quit does: the quit notification (the game's save cycle runs on it), then every scene is torn down and
// the store is closed. The engine log goes to standard output; errors and failed expectations go to
// standard error as "file:line: message".
//
// Exit codes: 0 success, 1 a failed expectation (the run stops at the first one, and still ends as
// above), 2 bad usage or unreadable input (game.json, a scene file, the script, the save folder), or a run
// that ended with changes the store could not save (a full disk, a read-only save file or folder: the run
// plays on without saving and standard error says how many changes were lost).
#include <cstdio>
#include <functional>
#include <string>

#include "app/Game.h"
#include "platform/core/Result.h"
#include "platform/prefs/SqlitePreferenceStore.h"

namespace zr {

class Engine;

struct RunOptions {
  std::string game;
  std::string scene;       // "" = the game's start scene
  std::string scriptPath;  // "" = no script
  std::string saveDir;     // "" = a new temporary folder, removed at the end
  std::string language;    // the device's system language as a code ("ja", "ko-KR"); "" = the game's first language
  double dt = 1.0 / 60.0;
  int frames = -1;         // frames after the script; -1 = 0 with a script, 1 without
  ScreenOverride screen;   // --size, --dpi
  // Saves a picture of the screen; unset until a drawing backend is linked into the program.
  std::function<Result<void>(Engine& engine, const std::string& file)> screenshot;
  // How the preference store is opened (tests pass a VFS that simulates a full disk).
  SqlitePreferenceStore::Options prefsOptions;
  // Called once the engine is set up, before the first scene loads (tests watch frames through it).
  std::function<void(Engine& engine)> engineReady;
};

int RunHeadless(const RunOptions& options, std::FILE* out = stdout, std::FILE* err = stderr);

// The file name of the preference store inside a save folder.
inline constexpr const char* PREFS_FILE_NAME = "prefs.sqlite";

}  // namespace zr
