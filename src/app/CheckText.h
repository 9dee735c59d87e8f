#pragma once
// `zuravi check-text GAME`: every hint table among the game's data files (data/ and each episode's data/) is read,
// and every Japanese hint and answer text with characters the game's fonts cannot show is listed, one line per
// text: file, record, field, the characters with their code points, and the text. Then a summary line.
#include <cstdio>
#include <string>
#include <vector>

namespace zr {

struct CheckTextReport {
  int tables = 0;
  int texts = 0;
  std::vector<std::string> findings;  // one per text with characters outside the set
  std::vector<std::string> errors;    // unreadable tables
  std::string unreadable;             // set when GAME is not a game folder
};

CheckTextReport CheckGameTexts(const std::string& folder);

// Prints the report; returns 0 when every text passes, 1 when some do not, 2 for a folder or table that cannot be
// read.
int RunCheckText(const std::string& folder, std::FILE* out = stdout, std::FILE* err = stderr);

}  // namespace zr
