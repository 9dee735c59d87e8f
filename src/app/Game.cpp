/*
 * Turns a game folder into a checked GameConfig and sets an engine up from it. CheckGameConfig
 * reads the file key by key, collecting problems instead of stopping at the first; LoadGameConfig
 * wraps it for callers that accept no problem at all. InstallGame then hands the parts of the
 * config to the engine as services, screen size, build list and scene factory. Scene files are not
 * opened during the checks; the factory loads each one when its scene is wanted.
 */
#include "app/Game.h"

#include <cctype>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <set>
#include <sstream>

#include "game_state/EscapeEditorUtility.h"
#include "platform/runtime/Engine.h"
#include "platform/scene/Assets.h"
#include "platform/scene/Resources.h"
#include "platform/scene/SceneFile.h"
#include "platform/services/ServiceSettings.h"
#include "platform/ui/Input.h"

namespace zr {

namespace {

const char* GAME_FILE = "game.json";
// Only text for messages: CheckGameConfig compares the accepted keys one by one, so a new key has
// to be added in both places.
const char* GAME_KEYS = "id, title, scenes, startScene, referenceResolution, languages, fonts, services";

std::string Kind(const Json& j) { return jsonv::KindName(j); }

// Judges the text alone, without touching the disk. Only a whole part ".." is refused:
// "scenes/../a.json" fails, "scenes/a..b.json" passes. Backslashes are refused because the split
// knows only '/'.
bool PathInsideFolder(const std::string& p) {
  if (p.empty() || p[0] == '/' || p.find('\\') != std::string::npos) return false;
  std::stringstream parts(p);
  std::string part;
  while (std::getline(parts, part, '/'))
    if (part == "..") return false;
  return true;
}

}  // namespace

Vec2Int GameConfig::ScreenSize() const {
  // The override counts only when both sides are set; a width of 800 with height 0 gives the
  // reference resolution.
  if (screen.width > 0 && screen.height > 0) return {screen.width, screen.height};
  return referenceResolution;
}

// The result must stay the same from run to run, since a different name means a different save
// folder. A change to the path form, the hash or the replaced characters would therefore part
// players from their saves in games without an id.
std::string SaveFolderName(const GameConfig& game) {
  if (!game.id.empty()) return game.id;
  std::error_code ec;
  // Makes the path absolute and resolves links and "..", so different spellings of one folder,
  // such as "room" and "./room", give one name.
  std::filesystem::path full = std::filesystem::weakly_canonical(std::filesystem::absolute(game.folder, ec), ec);
  if (ec) full = std::filesystem::absolute(game.folder, ec).lexically_normal();
  std::string text = full.generic_string();
  while (text.size() > 1 && text.back() == '/') text.pop_back();
  uint64_t h = 1469598103934665603ull;  // FNV-1a
  // unsigned char keeps bytes above 127 from being sign-extended into the upper bits of h, which
  // would make the hash depend on the platform's char.
  for (unsigned char c : text) h = (h ^ c) * 1099511628211ull;
  std::string name = std::filesystem::path(text).filename().string();
  std::string safe;
  // Other characters become '_', so "my room" and "my_room" look alike here; the hash of the full
  // path keeps them apart.
  for (char c : name) safe += std::isalnum(static_cast<unsigned char>(c)) || c == '-' || c == '_' || c == '.' ? c : '_';
  // The root folder has no last part and becomes "game"; ".room" becomes "game.room", so the
  // folder is not a hidden one.
  if (safe.empty() || safe[0] == '.') safe = "game" + safe;
  // 16 hex digits and the closing zero.
  char hex[17];
  std::snprintf(hex, sizeof hex, "%016llx", static_cast<unsigned long long>(h));
  return safe + "-" + hex;
}

bool GameConfig::HasScene(const std::string& name) const {
  for (auto& s : scenes)
    if (s.name == name) return true;
  return false;
}

bool GameConfig::HasLanguage(const std::string& language) const {
  // The codes are compared exactly: "en-US" is not found when the list has "en".
  for (auto& l : languages)
    if (l == language) return true;
  return false;
}

// An unreadable file or a top level that is not an object returns early and leaves *out untouched.
// After that, a bad key adds its error, its field keeps its default or the part that was good, and
// the checks go on.
std::vector<std::string> CheckGameConfig(const std::string& folder, GameConfig* out) {
  std::vector<std::string> errors;
  auto fail = [&](const std::string& key, const std::string& message) {
    errors.push_back(std::string(GAME_FILE) + ": " + key + ": " + message);
  };
  std::filesystem::path file = std::filesystem::path(folder) / GAME_FILE;
  auto doc = ReadJsonFile(file.string(), GAME_FILE);
  if (!doc) {
    errors.push_back(doc.ErrorMessage());
    return errors;
  }
  const Json& j = doc.Value();
  if (!j.is_object()) {
    errors.push_back(std::string(GAME_FILE) + ": expected an object with the keys " + GAME_KEYS + ", got " + Kind(j));
    return errors;
  }
  GameConfig game;
  game.folder = folder;
  for (auto it = j.begin(); it != j.end(); ++it) {
    const std::string& k = it.key();
    if (k != "id" && k != "title" && k != "scenes" && k != "startScene" && k != "referenceResolution" && k != "languages" &&
        k != "fonts" && k != "services")
      fail(k, std::string("unknown key (keys: ") + GAME_KEYS + ")");
  }

  if (auto i = j.find("id"); i != j.end()) {
    std::string id = i->is_string() ? i->get<std::string>() : "";
    // The empty test must come before id[0]. An id that is not a text has become "" here and gets
    // its own message below.
    bool ok = !id.empty() && id.size() <= 200 && id[0] != '.' &&
              id.find_first_not_of("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789.-_") ==
                  std::string::npos;
    if (!i->is_string()) fail("id", "expected a text, got " + Kind(*i));
    else if (!ok)
      fail("id", "\"" + id + "\" must be letters, digits, '.', '-' and '_' (not first '.'), at most 200, as "
                 "\"org.example.game\"");
    else game.id = id;
  }

  if (auto t = j.find("title"); t == j.end()) fail("title", "missing (the game's title, a text)");
  else if (!t->is_string()) fail("title", "expected a text, got " + Kind(*t));
  else if (t->get<std::string>().empty()) fail("title", "must not be empty");
  else game.title = t->get<std::string>();

  // Holds the name of every entry that has one, even when the entry's file is bad and the entry is
  // left out of game.scenes. So a startScene naming such an entry does not cause a second,
  // misleading error.
  std::set<std::string> names;
  if (auto s = j.find("scenes"); s == j.end()) {
    fail("scenes", "missing (the build list: [{\"name\": ..., \"file\": \"scenes/....json\"}, ...])");
  } else if (!s->is_array() || s->empty()) {
    fail("scenes", "expected a non-empty list of {\"name\", \"file\"}, got " + Kind(*s));
  } else {
    for (size_t i = 0; i < s->size(); ++i) {
      const Json& e = (*s)[i];
      std::string key = "scenes[" + std::to_string(i) + "]";
      if (!e.is_object()) {
        fail(key, "expected {\"name\", \"file\"}, got " + Kind(e));
        continue;
      }
      for (auto it = e.begin(); it != e.end(); ++it)
        if (it.key() != "name" && it.key() != "file") fail(key + "." + it.key(), "unknown key (keys: name, file)");
      SceneManager::BuildEntry entry;
      auto n = e.find("name");
      auto f = e.find("file");
      bool ok = true;
      if (n == e.end() || !n->is_string() || n->get<std::string>().empty()) {
        fail(key + ".name", n == e.end() ? "missing" : "expected a non-empty text, got " + Kind(*n));
        ok = false;
      } else {
        entry.name = n->get<std::string>();
        if (!names.insert(entry.name).second) {
          fail(key + ".name", "the scene \"" + entry.name + "\" is listed twice");
          ok = false;
        }
      }
      if (f == e.end() || !f->is_string()) {
        fail(key + ".file", f == e.end() ? "missing" : "expected a path relative to the game folder, got " + Kind(*f));
        ok = false;
      } else if (!PathInsideFolder(f->get<std::string>())) {
        fail(key + ".file", "\"" + f->get<std::string>() + "\" must be a path inside the game folder");
        ok = false;
      } else if (std::error_code ec; std::filesystem::is_directory(std::filesystem::path(folder) / f->get<std::string>(), ec)) {
        // A missing file passes this check, because is_directory is false for it; it shows up when
        // the scene is loaded.
        fail(key + ".file", "\"" + f->get<std::string>() + "\" is a folder, not a scene file");
        ok = false;
      } else {
        entry.path = f->get<std::string>();
      }
      // A bad entry is dropped alone; the ones after it are still checked and kept.
      if (ok) game.scenes.push_back(entry);
    }
  }

  // The name is looked up only when the build list gave some names. With none, that list has its
  // own error already and the start scene is taken as written.
  if (auto s = j.find("startScene"); s != j.end()) {
    if (!s->is_string()) fail("startScene", "expected a scene name, got " + Kind(*s));
    else if (!names.count(s->get<std::string>()) && !names.empty())
      fail("startScene", "\"" + s->get<std::string>() + "\" is not in the build list (scenes)");
    else game.startScene = s->get<std::string>();
  } else if (!game.scenes.empty()) {
    game.startScene = game.scenes.front().name;
  }

  if (auto r = j.find("referenceResolution"); r != j.end()) {
    // The array and its size are tested before the elements are read, and the range as 64-bit
    // numbers before they are narrowed to int. [1080, 1920] passes; [1080.0, 1920] fails because a
    // number with a decimal point is not an integer in the parser.
    if (!r->is_array() || r->size() != 2 || !(*r)[0].is_number_integer() || !(*r)[1].is_number_integer() ||
        (*r)[0].get<int64_t>() <= 0 || (*r)[1].get<int64_t>() <= 0 || (*r)[0].get<int64_t>() > 16384 ||
        (*r)[1].get<int64_t>() > 16384)
      fail("referenceResolution", "expected [width, height] in whole pixels (1 to 16384), got " +
                                      (r->is_array() ? r->dump() : Kind(*r)));
    else game.referenceResolution = {(*r)[0].get<int>(), (*r)[1].get<int>()};
  }

  if (auto l = j.find("languages"); l != j.end()) {
    if (!l->is_array() || l->empty()) {
      fail("languages", "expected a non-empty list of language codes, got " + Kind(*l));
    } else {
      for (size_t i = 0; i < l->size(); ++i) {
        const Json& e = (*l)[i];
        if (!e.is_string() || e.get<std::string>().empty())
          fail("languages[" + std::to_string(i) + "]", "expected a language code, got " + Kind(e));
        else game.languages.push_back(e.get<std::string>());
      }
    }
  } else {
    // English is filled in only when the key is missing; a wrong value leaves the list without it.
    game.languages = {"en"};
  }

  if (auto f = j.find("fonts"); f != j.end()) {
    const char* shape = "expected a family name, {\"family\", \"style\"} or {\"file\"}, got ";
    if (!f->is_object()) {
      fail("fonts", "expected an object of fonts by language code ({\"ja\": \"Noto Sans CJK JP\"}), got " + Kind(*f));
    } else {
      for (auto it = f->begin(); it != f->end(); ++it) {
        const std::string key = "fonts." + it.key();
        const Json& e = it.value();
        // Needs the finished language list, so fonts must be checked after languages.
        if (!game.HasLanguage(it.key())) {
          std::string list;
          for (auto& l : game.languages) list += (list.empty() ? "" : ", ") + l;
          fail(key, "the game has no language \"" + it.key() + "\" (languages: " + list + ")");
          continue;
        }
        FontChoice choice;
        // Kept with the choice so that later messages, such as lint's font warnings, can name the
        // setting.
        choice.field = key;
        bool ok = true;
        if (e.is_string()) {
          choice.family = e.get<std::string>();
          if (choice.family.empty()) {
            fail(key, "the family name must not be empty");
            ok = false;
          }
        } else if (e.is_object()) {
          for (auto k = e.begin(); k != e.end(); ++k) {
            if (k.key() != "family" && k.key() != "style" && k.key() != "file") {
              fail(key + "." + k.key(), "unknown key (keys: family, style, file)");
              ok = false;
            } else if (!k.value().is_string() || k.value().get<std::string>().empty()) {
              fail(key + "." + k.key(), "expected a non-empty text, got " + Kind(k.value()));
              ok = false;
            }
          }
          // The lambda below reads the values as texts, which would throw for one of another type,
          // so a faulty object goes no further.
          if (!ok) continue;
          auto text = [&](const char* k) { return e.contains(k) ? e[k].get<std::string>() : std::string(); };
          choice.family = text("family");
          choice.style = text("style");
          choice.file = text("file");
          // Turned round here: only the last branch of the chain, reached when no rule is broken,
          // sets it to true again.
          ok = false;
          if (!choice.style.empty() && choice.family.empty())
            fail(key + ".style", "a style goes with a \"family\", not with a file");
          else if (choice.family.empty() == choice.file.empty())
            fail(key, "name either a \"family\" (with an optional \"style\") or a \"file\"");
          else if (!choice.file.empty() && !PathInsideFolder(choice.file))
            fail(key + ".file", "\"" + choice.file + "\" must be a path inside the game folder");
          else ok = true;
        } else {
          fail(key, shape + Kind(e));
          continue;
        }
        // The game tells Japanese, Korean, Simplified Chinese and the rest apart: one font for each of them.
        for (auto& named : game.fonts)
          if (const std::string& code = named.first; LanguageFromCode(code) == LanguageFromCode(it.key())) {
            // The earlier entry stays and the later one is refused, for example "zh" and "zh-CN",
            // which are both Simplified Chinese.
            fail(key, "\"" + it.key() + "\" and \"" + code + "\" are shown as one language (" +
                          SystemLanguageName(LanguageFromCode(code)) + "): name a font for one of them");
            ok = false;
          }
        if (ok) game.fonts[it.key()] = choice;
      }
    }
  }

  if (auto s = j.find("services"); s != j.end()) {
    if (!s->is_object()) {
      fail("services", "expected an object of service settings, got " + Kind(*s));
    } else {
      // Stored whole and unchecked apart from the address below, so each service judges its own
      // settings when it reads them.
      game.services = *s;
      // The studio's messenger page is opened in the browser: a web address, or empty for none.
      const char* url = EscapeEditorUtility::LINE_FRIEND_URL;
      if (auto u = s->find(url); u != s->end()) {
        std::string text = u->is_string() ? u->get<std::string>() : "";
        if (!u->is_string())
          fail(std::string("services.") + url, "expected a web address (a text, \"\" for none), got " + Kind(*u));
        else if (!text.empty() && text.rfind("https://", 0) != 0 && text.rfind("http://", 0) != 0)
          fail(std::string("services.") + url, "\"" + text + "\" is not an http or https address");
      }
    }
  }

  // The list can be empty after errors, in which case language stays "".
  if (!game.languages.empty()) game.language = game.languages.front();
  if (out) *out = std::move(game);
  return errors;
}

Result<GameConfig> LoadGameConfig(const std::string& folder) {
  std::error_code ec;
  // Folder and file are tested first so that a wrong path gets a plain answer instead of a read
  // error.
  if (!std::filesystem::is_directory(folder, ec)) return MakeError(folder + ": not a game folder (no such folder)");
  if (!std::filesystem::exists(std::filesystem::path(folder) / GAME_FILE, ec))
    return MakeError(folder + ": not a game folder (no game.json)");
  GameConfig game;
  auto errors = CheckGameConfig(folder, &game);
  if (!errors.empty()) {
    std::string all;
    for (auto& e : errors) all += (all.empty() ? "" : "\n") + e;
    return MakeError(all);
  }
  return game;
}

void InstallGame(Engine& engine, const GameConfig& game, std::string* lastError) {
  auto assets = std::make_shared<AssetStore>(game.folder);
  engine.SetService(assets);
  engine.SetService(std::make_shared<ServiceSettings>(game.services));
  // Without fonts in the config no LanguageFonts service is registered.
  if (!game.fonts.empty()) engine.SetService(std::make_shared<LanguageFonts>(game.fonts, game.folder));
  engine.SetService(std::make_shared<Resources>(engine));
  ScreenInfo& screen = engine.Service<ScreenInfo>();
  screen.width = game.ScreenSize().x;
  screen.height = game.ScreenSize().y;
  if (game.screen.dpi > 0) screen.dpi = game.screen.dpi;
  engine.Scenes().SetBuildList(game.scenes);
  // The factory keeps this plain pointer and lastError, so both the store and the caller's string
  // must outlive every later scene load.
  AssetStore* store = assets.get();
  engine.Scenes().SetSceneFactory(
      [store, lastError](const SceneManager::BuildEntry& entry, int buildIndex) -> Result<std::unique_ptr<Scene>> {
        auto scene = LoadSceneFile(*store, entry.path, entry.name, buildIndex);
        // Written only on failure: a later successful load does not clear it, so the caller has to
        // do that if it matters.
        if (!scene && lastError) *lastError = scene.ErrorMessage();
        return scene;
      });
}

std::string DefaultGameFolder() {
#ifdef ZR_SOURCE_DIR
  return std::string(ZR_SOURCE_DIR) + "/content/sample";
#else
  // Relative to the working directory, so the program has to be started from the folder that holds
  // content/.
  return "content/sample";
#endif
}

}  // namespace zr
