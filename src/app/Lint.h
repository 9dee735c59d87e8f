#pragma once
// `zuravi lint GAME`: game.json, every scene of the build list, every prefab in prefabs/ and every data file in
// data/ checked against the type registry without playing, then the content checks of the game itself: objects
// whose state would not be saved or restored, scenes that never save on pause, ids shared by unrelated objects,
// buttons that nothing listens to, languages the game cannot show. One line per finding (file, object path,
// field), then a summary line.
//
// Findings are mistakes and fail the lint. Warnings (marked "warning:") name what is most likely a mistake but
// may be meant; they are printed and counted and do not fail it.
#include <cstdio>
#include <string>
#include <vector>

namespace zr {

struct LintReport {
  int files = 0;
  std::vector<std::string> findings;
  std::vector<std::string> warnings;
  std::string unreadable;  // set when GAME is not a game folder at all
};

LintReport LintGame(const std::string& folder);

// Prints the report; returns the exit code (0 clean or warnings only, 1 findings, 2 not a game folder).
int RunLint(const std::string& folder, std::FILE* out = stdout, std::FILE* err = stderr);

}  // namespace zr
