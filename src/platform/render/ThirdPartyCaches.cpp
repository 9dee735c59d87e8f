/*
 * Hands the leak checker its suppression patterns in AddressSanitizer builds; the empty function
 * gives callers a symbol to link against.
 */
#include "platform/render/ThirdPartyCaches.h"

#if defined(__SANITIZE_ADDRESS__)
extern "C" const char* __lsan_default_suppressions() {
  return "leak:_dri.so\n"
         "leak:libLLVM\n"
         "leak:libfontconfig.so\n"
         "leak:libpango-1.0.so\n"
         "leak:libpangoft2-1.0.so\n"
         "leak:libpangocairo-1.0.so\n";
}
#endif

namespace zr {
void NoteThirdPartyCaches() {}
}  // namespace zr
