// libFuzzer target: see tests/fuzz/FuzzEntries.h.
#include <cstdlib>

#include "FuzzEntries.h"

// Turns a broken rule into an abort, which libFuzzer reports as a crash.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (!zr::fuzz::EntryByName("game")(data, size)) std::abort();
  return 0;
}
