/*
 * Runs one fuzz input through the content linter, the game configuration check, the level store or
 * the script parser, and returns false when a rule that must hold for arbitrary bytes is broken.
 * All but the script entry share one process-wide World, which hands the input over as a file in a
 * scratch folder or as a preference string. Each call overwrites what the call before it left
 * there, and the level-store entry also drops the static cache, so an earlier input is not read
 * back. Callers pick their function through EntryByName.
 */
#include "FuzzEntries.h"

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>

#include "app/Game.h"
#include "app/Script.h"
#include "game_registry.h"
#include "game_state/SaveDataInLevel.h"
#include "platform/core/Log.h"
#include "platform/prefs/MemoryPreferenceStore.h"
#include "platform/runtime/Engine.h"
#include "platform/scene/Assets.h"
#include "platform/scene/SceneFile.h"

namespace zr::fuzz {

namespace {

namespace fs = std::filesystem;

// One engine (copies of objects and data assets look for it), a scratch game folder and a quiet log for the
// whole process.
struct World {
  fs::path folder;
  Engine engine;
  std::shared_ptr<AssetStore> assets;
  MemoryPreferenceStore prefs;

  World() {
    Log::ClearSinks();
    RegisterAllTypes();
    std::error_code ec;
    // On Linux /dev/shm is held in memory, so rewriting files for each input stays off the disk;
    // elsewhere the temp directory serves.
    fs::path base = fs::is_directory("/dev/shm", ec) ? fs::path("/dev/shm") : fs::temp_directory_path(ec);
    // The process id keeps fuzz workers running side by side from overwriting each other's files.
    folder = base / ("zuravi-fuzz-" + std::to_string(getpid()));
    for (const char* sub : {"scenes", "prefabs", "data"}) fs::create_directories(folder / sub, ec);
    assets = std::make_shared<AssetStore>(folder.string());
    engine.SetService(assets);
    engine.SetPrefs(&prefs);
  }
  ~World() {
    std::error_code ec;
    fs::remove_all(folder, ec);
  }

  void Write(const std::string& rel, const uint8_t* data, size_t size) const {
    std::ofstream out(folder / rel, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
  }
};

World& TheWorld() {
  // Built on the first call, so types are registered once; the destructor removes the folder at a
  // normal exit, not after an abort.
  static World world;
  return world;
}

std::string Text(const uint8_t* data, size_t size) { return std::string(reinterpret_cast<const char*>(data), size); }

}  // namespace

bool ContentFile(const uint8_t* data, size_t size) {
  World& w = TheWorld();
  const struct {
    const char* path;
    ContentKind kind;
  } kinds[] = {{"scenes/f.json", ContentKind::Scene}, {"prefabs/f.json", ContentKind::Prefab},
               {"data/f.json", ContentKind::Data}};
  for (const auto& k : kinds) {
    w.Write(k.path, data, size);
    const std::vector<std::string> lines = LintFile(*w.assets, k.path, k.kind);
    for (const std::string& line : lines)
      if (line.empty()) return false;  // every finding is a line of its own
    // The fast reader and the document reader agree on every file: the same findings, or none for both.
    SetFastContentReader(false);
    const std::vector<std::string> documentLines = LintFile(*w.assets, k.path, k.kind);
    // Switched back before the comparison can return, because the setting outlives this call and
    // the next lint must start on the fast reader.
    SetFastContentReader(true);
    if (documentLines != lines) return false;
  }
  return true;
}

bool GameJson(const uint8_t* data, size_t size) {
  World& w = TheWorld();
  w.Write("game.json", data, size);
  GameConfig game;
  auto errors = CheckGameConfig(w.folder.string(), &game);
  // A game.json without findings names a start scene of its build list.
  return !errors.empty() || game.HasScene(game.startScene);
}

bool LevelStoreText(const uint8_t* data, size_t size) {
  World& w = TheWorld();
  const std::string text = Text(data, size);
  SaveDataInLevel::DeleteCachedSaveData();
  w.prefs.SetString("0", text);
  std::string first;
  {
    SaveDataInLevel store("0");
    store.GetState("door");
    first = store.Serialized();
  }
  SaveDataInLevel::DeleteCachedSaveData();
  w.prefs.SetString("0", first);
  SaveDataInLevel again("0");
  // The raw input is not compared, since it may be malformed; only the text written after the
  // first load must survive a second one unchanged.
  const bool stable = again.Serialized() == first;
  SaveDataInLevel::DeleteCachedSaveData();
  return stable;
}

bool ScriptText(const uint8_t* data, size_t size) {
  auto script = ParseScript(Text(data, size), "fuzz.zrs");
  // A rejected script must say why, and an accepted one must number its commands' lines from 1.
  if (!script) return !script.ErrorMessage().empty();
  for (const auto& c : script->commands)
    if (c.line < 1) return false;
  return true;
}

Entry EntryByName(const std::string& name) {
  if (name == "content") return ContentFile;
  if (name == "game") return GameJson;
  if (name == "level_store") return LevelStoreText;
  if (name == "script") return ScriptText;
  return nullptr;
}

}  // namespace zr::fuzz
