#pragma once
// `zuravi pack GAME --out DIR` and `zuravi serve DIR [--port N]`: content delivery for authors.
#include <cstdint>
#include <cstdio>
#include <functional>
#include <string>

#include "platform/core/Result.h"

namespace zr {

struct PackSummary {
  int episodes = 0;
  int files = 0;
  int64_t bytes = 0;  // of the bundles written
};

// Builds DIR/catalog.json and one bundle per episode folder GAME/episodes/<id>/ (see docs/content-delivery.md).
// Progress lines go to out.
Result<PackSummary> PackGame(const std::string& game, const std::string& outDir, std::FILE* out);

// The verbs (argv as given to the program; argv[1] is the verb). Return the exit code.
int PackCommand(int argc, char** argv);
int ServeCommand(int argc, char** argv);

// The arguments of a verb that takes one folder and an optional --port N (serve, collect). Returns -1 when the
// verb goes on with *dir and *port set; otherwise the exit code, after printing the usage (--help: 0) or the
// problem and the usage (2).
int ParseFolderAndPort(int argc, char** argv, const char* verb, const char* defaultPort, const char* usage,
                       std::string* dir, int* port);

}  // namespace zr
