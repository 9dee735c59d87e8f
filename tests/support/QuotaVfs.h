#pragma once
// A SQLite VFS for tests that simulates a full disk: it wraps SQLite's default VFS and lets the files it opens
// grow by at most a given number of bytes in total; a write past that fails with SQLITE_FULL, as on a disk
// that has run out of space (writes within a file's present size still work, as they do there).
#include <cstdint>

namespace zr::test {

class QuotaVfs {
 public:
  // The VFS name to pass as SqlitePreferenceStore::Options::vfs (registered on first use, not as default).
  static const char* Name();
  // How many more bytes the files may grow by; negative: no limit (the state at start).
  static void SetRemainingGrowth(int64_t bytes);
  // Writes refused since the last SetRemainingGrowth.
  static int RefusedWrites();
};

// Sets a growth limit for one scope and lifts it at the end.
class ScopedDiskFull {
 public:
  explicit ScopedDiskFull(int64_t remainingBytes = 0) { QuotaVfs::SetRemainingGrowth(remainingBytes); }
  ~ScopedDiskFull() { QuotaVfs::SetRemainingGrowth(-1); }
  ScopedDiskFull(const ScopedDiskFull&) = delete;
  ScopedDiskFull& operator=(const ScopedDiskFull&) = delete;
};

}  // namespace zr::test
