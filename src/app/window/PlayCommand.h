#pragma once
// The `play` and `shot` verbs: a game in a window, and one frame of a scene as a PNG without any display.
#include <string>

#include "app/Game.h"
#include "platform/core/Result.h"

namespace zr {

class Engine;

struct PlayOptions {
  std::string game;         // game folder
  std::string scene;        // "" = the start scene
  std::string saveDir;      // the player's save folder (prefs.sqlite inside); "" = PlayerSaveDir of the game
  std::string language;     // the device's system language as a code ("ja", "pt-BR"); "" = the game's first language
  bool languageFromLocale = false;  // the language was taken from the user's locale (said so in the first line)
  ScreenOverride screen;    // --size, --dpi
  std::string eventScript;  // test hook (WindowEventScript.h); "" = none
};

// The player's save folder of a game: $XDG_DATA_HOME (else ~/.local/share) /zuravi/SaveFolderName(game);
// "" when neither variable is set.
std::string PlayerSaveDir(const GameConfig& game);

// Opens the game in a window (RunWindow) with its preference store, the scene (the start scene by default) and
// the log on standard output. The game folder is read first (a missing game is reported before a missing
// display). The window's close sends the quit notification; once the store is closed one line says that the
// game was saved and where. Exit codes: 0 after a close; 2 without a display (one line on standard error) or
// with unreadable input.
int PlayGame(const PlayOptions& options);

struct ShotOptions {
  std::string game;
  std::string scene;     // "" = the start scene
  std::string out;       // PNG file
  std::string language;  // the device's system language as a code; "" = the game's first language
  int frames = 1;        // frames run before the picture (creation, first-frame steps, layout)
  std::string saveDir;   // "" = a fresh game; else the save folder whose state the picture shows
};

// Loads the scene headless (memory preference store, nothing saved), runs the frames and writes one picture at
// the game's reference resolution with SDL's software renderer. No display or audio device is needed. With a
// save folder, the memory store starts as a copy of that folder's preferences, so the picture shows the saved
// game (opened doors, the player's last look position); the folder is only read.
// Exit codes: 0 written; 2 bad input or the file cannot be written (one line on standard error).
int ShotGame(const ShotOptions& options);

// The picture hook of headless runs: the engine's current frame as a PNG at its screen size.
Result<void> SaveScreenPicture(Engine& engine, const std::string& file);

}  // namespace zr
