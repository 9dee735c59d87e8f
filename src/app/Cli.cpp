#include "app/Cli.h"

#include <cstdio>

namespace zr {

int RunCli(int argc, char** argv) {
  (void)argv;
  if (argc < 2) {
    std::fprintf(stderr, "usage: zuravi <play|run|shot|lint|prefs> ...\n");
    return 2;
  }
  return 2;
}

}  // namespace zr
