#pragma once
// `zuravi new FOLDER [--title T]`: a starter game to build on. It passes `zuravi lint` and the script it brings:
//
//   FOLDER/game.json          an id ("org.example.<folder name>"), the title, the build list of one scene
//   FOLDER/scenes/room.json   one room: a wall, the title, a door that slides open onto the way out, the save cycle
//   FOLDER/scripts/clear.zrs  a scripted play-through that opens the door and checks the saved state
//
// The folder must not exist yet or be empty; nothing is overwritten. Exit codes: 0 written, 2 otherwise.
#include <cstdio>
#include <string>

namespace zr {

int NewGame(const std::string& folder, const std::string& title, std::FILE* out = stdout, std::FILE* err = stderr);

}  // namespace zr
