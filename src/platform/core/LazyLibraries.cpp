#include "platform/core/LazyLibraries.h"

#include <dlfcn.h>
#include <unistd.h>

#include <atomic>
#include <cstdint>
#include <cstdio>
#include <mutex>

extern "C" {
extern const char* const zr_lazy_files[];
extern const char* const zr_lazy_names[];
extern const uint16_t zr_lazy_owners[];
extern const unsigned zr_lazy_count;
extern void* zr_lazy_slots[];
void* zr_lazy_resolve(unsigned index);
}

namespace zr {

namespace {

constexpr size_t MAX_LIBRARIES = 64;

// Each library is loaded into a scope of its own: its functions are reached through its handle (the stubs'
// slots), and a library loaded after it does not search it and its dependencies for every symbol it binds (with
// the vector-picture library's fifty-odd libraries in the global scope, a shot, which loads the window library
// after it, took some 3 ms longer).
constexpr int LOAD_MODE = RTLD_NOW | RTLD_LOCAL;

std::mutex& LoadMutex() {
  static std::mutex m;
  return m;
}
std::atomic<void*> g_handles[MAX_LIBRARIES];

size_t LibraryCount() {
  size_t n = 0;
  while (zr_lazy_files[n]) ++n;
  return n;
}

[[noreturn]] void Missing(const char* file, const char* function, const char* why) {
  std::fprintf(stderr, "zuravi: the library %s could not be loaded for its function %s (%s)\n", file, function,
               why ? why : "unknown reason");
  std::fflush(stderr);
  _exit(127);
}

}  // namespace

std::vector<std::string> LazyLibraryFiles() { return {zr_lazy_files, zr_lazy_files + LibraryCount()}; }

bool LoadLazyLibrary(const std::string& name) {
  for (size_t i = 0; zr_lazy_files[i]; ++i) {
    // "SDL2" is "libSDL2-2.0.so.0" (and not "libSDL2_ttf-2.0.so.0"), "cairo" is "libcairo.so.2".
    const std::string file = zr_lazy_files[i];
    const std::string stem = "lib" + name;
    if (file.compare(0, stem.size(), stem) != 0 || file.size() <= stem.size() ||
        (file[stem.size()] != '.' && file[stem.size()] != '-'))
      continue;
    if (g_handles[i].load(std::memory_order_acquire)) return true;
    std::lock_guard lock(LoadMutex());
    if (g_handles[i].load()) return true;
    // As the first call into the library would load it; a library that is missing is reported by that call.
    void* handle = dlopen(zr_lazy_files[i], LOAD_MODE);
    if (!handle) return false;
    // Every function is bound here too, so that the thread that calls them later looks nothing up.
    for (unsigned index = 0; index < zr_lazy_count; ++index) {
      if (zr_lazy_owners[index] != i) continue;
      if (void* function = dlsym(handle, zr_lazy_names[index])) __atomic_store_n(&zr_lazy_slots[index], function, __ATOMIC_RELEASE);
    }
    g_handles[i].store(handle, std::memory_order_release);
    return true;
  }
  return false;
}

bool LazyLibraryLoaded(const std::string& file) {
  for (size_t i = 0; zr_lazy_files[i]; ++i)
    if (file == zr_lazy_files[i]) return g_handles[i].load() != nullptr;
  return false;
}

}  // namespace zr

// Called by a stub whose slot still points at the resolver: loads the stub's library when it is not loaded yet,
// looks the function up and stores it in the slot, so later calls jump straight to it.
extern "C" void* zr_lazy_resolve(unsigned index) {
  using namespace zr;
  const unsigned library = zr_lazy_owners[index];
  const char* file = zr_lazy_files[library];
  void* handle = g_handles[library].load(std::memory_order_acquire);
  if (!handle) {
    std::lock_guard lock(LoadMutex());
    handle = g_handles[library].load();
    if (!handle) {
      handle = dlopen(file, LOAD_MODE);
      if (!handle) Missing(file, zr_lazy_names[index], dlerror());
      g_handles[library].store(handle, std::memory_order_release);
    }
  }
  dlerror();
  void* function = dlsym(handle, zr_lazy_names[index]);
  if (!function) Missing(file, zr_lazy_names[index], dlerror());
  __atomic_store_n(&zr_lazy_slots[index], function, __ATOMIC_RELEASE);
  return function;
}
