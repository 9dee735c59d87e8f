#pragma once
// The entry points the fuzz targets and the regression test share: each feeds one input through the same
// code the program runs on that kind of file. Each returns false when the input broke a rule the code must
// keep (a crash, an uncaught exception or a sanitizer report ends the process instead).
#include <cstddef>
#include <cstdint>
#include <string>

namespace zr::fuzz {

// A scene, prefab and data file: the input is linted as each of the three kinds, with the fast reader and with
// the document reader alone, which must agree.
bool ContentFile(const uint8_t* data, size_t size);
// game.json of a game folder.
bool GameJson(const uint8_t* data, size_t size);
// The level-store text of one level: loading it and writing it back must give a text that loads the same.
bool LevelStoreText(const uint8_t* data, size_t size);
// An input script of a headless run.
bool ScriptText(const uint8_t* data, size_t size);

// By name ("content", "game", "level_store", "script"); null for an unknown name.
using Entry = bool (*)(const uint8_t*, size_t);
Entry EntryByName(const std::string& name);

}  // namespace zr::fuzz
