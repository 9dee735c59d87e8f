#pragma once
// A game folder and its game.json:
//
//   {
//     "id": "org.example.sample",                          // optional: the game's own name for its saves
//     "title": "Sample",                                   // required, a non-empty text
//     "scenes": [ { "name": "Title", "file": "scenes/title.json" }, ... ],   // required build list
//     "startScene": "Title",                               // optional, default: the first scene
//     "referenceResolution": [1080, 1920],                 // optional, default [1080, 1920]
//     "languages": ["ja", "en"],                           // optional, default ["en"]; the first is the default
//     "fonts": { "ja": "Noto Serif CJK JP",                // optional: the font of each language, for texts
//                "en": { "family": "DejaVu Serif", "style": "Book" },   // that name none; a family (and style)
//                "ko": { "file": "fonts/Gothic.ttf" } },   // fontconfig knows, or a file in the game folder
//     "services": { ... }                                  // optional, kept for the services that read it
//                                                          // ("LINE_FRIEND_URL": an http(s) address or "")
//   }
//
// The id names the player's save folder, so two games never share saves; it is letters, digits and ". - _",
// and should be unique in the world (lint asks for a reverse domain name, "org.example.sample"). Without one the
// save folder is named after the game folder's full path.
//
// Comments are allowed. Unknown keys are errors; every error is one line naming game.json and the key.
#include <map>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "platform/core/Math.h"
#include "platform/core/Result.h"
#include "platform/render/LanguageFonts.h"
#include "platform/scene/Scene.h"

namespace zr {

class Engine;

// The device's screen when it is not the game's reference resolution (--size, --dpi); 0 = unchanged.
struct ScreenOverride {
  int width = 0;
  int height = 0;
  float dpi = 0;
};

struct GameConfig {
  std::string folder;  // the game folder as given
  std::string id;      // "" = none given
  std::string title;
  std::vector<SceneManager::BuildEntry> scenes;
  std::string startScene;
  Vec2Int referenceResolution{1080, 1920};
  std::vector<std::string> languages;
  std::map<std::string, FontChoice> fonts;  // by language code; missing languages use the default font
  nlohmann::ordered_json services = nlohmann::ordered_json::object();
  // Chosen for this run (--lang, else the first of languages); the program registers the config on the engine.
  std::string language;
  // Chosen for this run too; InstallGame applies it to the engine's ScreenInfo.
  ScreenOverride screen;

  // The device's screen size: the override, else the reference resolution.
  Vec2Int ScreenSize() const;
  bool HasScene(const std::string& name) const;
  bool HasLanguage(const std::string& language) const;
};

// Reads GAME/game.json. The error lists every problem found, one line each.
Result<GameConfig> LoadGameConfig(const std::string& folder);
// Every problem of GAME/game.json, one line each (empty when it is fine). out gets what could be read even when
// there are problems (lint goes on with the scenes it names).
std::vector<std::string> CheckGameConfig(const std::string& folder, GameConfig* out = nullptr);

// Wires a game into an engine: the asset store rooted at the game folder, resources by name, the screen at
// the reference resolution, the build list and a scene factory that loads scene files. When a scene file has
// errors the factory fails with every line; the last failure is kept for the caller (lastError, may be null).
void InstallGame(Engine& engine, const GameConfig& game, std::string* lastError = nullptr);

// The name of the game's save folder: the id when there is one, else the game folder's full path made into one
// folder name (its last part and a hash of the whole path, "room-3f2a...").
std::string SaveFolderName(const GameConfig& game);

// The bundled sample game's folder.
std::string DefaultGameFolder();

}  // namespace zr
