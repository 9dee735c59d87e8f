#pragma once
// `zuravi lint GAME`: game.json, every scene of the build list, every prefab in prefabs/ and every data file in
// data/ checked against the type registry without playing. One line per finding (file, object path, field),
// then a summary line.
#include <cstdio>
#include <string>
#include <vector>

namespace zr {

struct LintReport {
  int files = 0;
  std::vector<std::string> findings;
  std::string unreadable;  // set when GAME is not a game folder at all
};

LintReport LintGame(const std::string& folder);

// Prints the report; returns the exit code (0 clean, 1 findings, 2 not a game folder).
int RunLint(const std::string& folder, std::FILE* out = stdout, std::FILE* err = stderr);

}  // namespace zr
