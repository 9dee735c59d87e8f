/*
 * Puts a layer between SQLite and its default VFS that refuses writes once an allowance of growth
 * is used up. Open hands SQLite a QuotaFile whose method table leads back here and keeps the
 * default VFS's own file behind it; Close releases that inner file. Calls are passed on to the
 * real file or the default VFS, and only Write consults the allowance first. The counters are
 * global, so files opened through this VFS draw on one allowance. Register has to run before
 * SQLite can use the VFS, since it finds the default one that the calls are forwarded to.
 */
#include "support/QuotaVfs.h"

#include <sqlite3.h>

#include <atomic>
#include <cstring>
#include <mutex>

namespace zr::test {

namespace {

// Bytes of growth still allowed; any negative value means no limit.
std::atomic<int64_t> g_remaining{-1};
std::atomic<int> g_refused{0};
sqlite3_vfs* g_base = nullptr;
// SQLite keeps the pointer it is given at registration, so this must live as long as the process
// uses SQLite.
sqlite3_vfs g_vfs;

struct QuotaFile {
  sqlite3_file base;  // must come first: SQLite sees a QuotaFile as a sqlite3_file
  // Allocated by Open and freed by Close, apart from the QuotaFile itself, whose memory belongs to
  // SQLite.
  sqlite3_file* real;
};

sqlite3_file* Real(sqlite3_file* f) { return reinterpret_cast<QuotaFile*>(f)->real; }

int Close(sqlite3_file* f) {
  int rc = Real(f)->pMethods ? Real(f)->pMethods->xClose(Real(f)) : SQLITE_OK;
  sqlite3_free(Real(f));
  return rc;
}
int Read(sqlite3_file* f, void* buf, int amount, sqlite3_int64 offset) {
  return Real(f)->pMethods->xRead(Real(f), buf, amount, offset);
}
int Write(sqlite3_file* f, const void* buf, int amount, sqlite3_int64 offset) {
  sqlite3_int64 size = 0;
  // If the size cannot be read the file counts as empty, so the write is charged for everything up
  // to its end.
  if (Real(f)->pMethods->xFileSize(Real(f), &size) != SQLITE_OK) size = 0;
  // Only the part past the present end is charged. In a file of 4096 bytes, writing 4096 at offset
  // 0 costs nothing, at 2048 it costs 2048, and at 8192 it costs 8192, the gap included.
  const int64_t growth = offset + amount - size;
  if (growth > 0) {
    int64_t remaining = g_remaining.load();
    while (remaining >= 0) {
      // A write that does not fit is refused whole and leaves the allowance as it was. With 5000
      // left, growth of 8192 fails, but growth of 4096 still passes and leaves 904.
      if (remaining < growth) {
        ++g_refused;
        return SQLITE_FULL;
      }
      // If another thread changed the counter meanwhile, the exchange fails and reloads remaining,
      // so the check above is made again on the new value.
      if (g_remaining.compare_exchange_weak(remaining, remaining - growth)) break;
    }
  }
  return Real(f)->pMethods->xWrite(Real(f), buf, amount, offset);
}
// Shrinking a file gives nothing back to the allowance; growing it again is charged anew.
int Truncate(sqlite3_file* f, sqlite3_int64 size) { return Real(f)->pMethods->xTruncate(Real(f), size); }
int Sync(sqlite3_file* f, int flags) { return Real(f)->pMethods->xSync(Real(f), flags); }
int FileSize(sqlite3_file* f, sqlite3_int64* size) { return Real(f)->pMethods->xFileSize(Real(f), size); }
int Lock(sqlite3_file* f, int level) { return Real(f)->pMethods->xLock(Real(f), level); }
int Unlock(sqlite3_file* f, int level) { return Real(f)->pMethods->xUnlock(Real(f), level); }
int CheckReservedLock(sqlite3_file* f, int* out) { return Real(f)->pMethods->xCheckReservedLock(Real(f), out); }
int FileControl(sqlite3_file* f, int op, void* arg) { return Real(f)->pMethods->xFileControl(Real(f), op, arg); }
int SectorSize(sqlite3_file* f) { return Real(f)->pMethods->xSectorSize(Real(f)); }
int DeviceCharacteristics(sqlite3_file* f) { return Real(f)->pMethods->xDeviceCharacteristics(Real(f)); }
// The shared-memory calls for write-ahead logging go straight to the real file, and what they map
// is not counted.
int ShmMap(sqlite3_file* f, int region, int size, int extend, void volatile** out) {
  return Real(f)->pMethods->xShmMap(Real(f), region, size, extend, out);
}
int ShmLock(sqlite3_file* f, int offset, int n, int flags) {
  return Real(f)->pMethods->xShmLock(Real(f), offset, n, flags);
}
void ShmBarrier(sqlite3_file* f) { Real(f)->pMethods->xShmBarrier(Real(f)); }
int ShmUnmap(sqlite3_file* f, int deleteFlag) { return Real(f)->pMethods->xShmUnmap(Real(f), deleteFlag); }

// No memory-mapped reads or writes: every write goes through Write above.
const sqlite3_io_methods METHODS = {
    2,         Close,      Read,        Write,     Truncate, Sync,     FileSize, Lock,
    Unlock,    CheckReservedLock,       FileControl,         SectorSize,         DeviceCharacteristics,
    ShmMap,    ShmLock,    ShmBarrier,  ShmUnmap,  nullptr,  nullptr,
};

int Open(sqlite3_vfs*, sqlite3_filename name, sqlite3_file* f, int flags, int* outFlags) {
  auto* file = reinterpret_cast<QuotaFile*>(f);
  // SQLite calls xClose after a failed open if pMethods is set. It stays null until everything has
  // succeeded, so a failed Open has to clean up by itself.
  file->base.pMethods = nullptr;
  file->real = static_cast<sqlite3_file*>(sqlite3_malloc(g_base->szOsFile));
  if (!file->real) return SQLITE_NOMEM;
  // Zeroed so that pMethods is reliably null if xOpen fails before setting it; the test below
  // depends on that.
  std::memset(file->real, 0, static_cast<size_t>(g_base->szOsFile));
  const int rc = g_base->xOpen(g_base, name, file->real, flags, outFlags);
  if (rc != SQLITE_OK) {
    // By the same SQLite rule, a file whose open failed must still be closed if its methods were
    // set.
    if (file->real->pMethods) file->real->pMethods->xClose(file->real);
    sqlite3_free(file->real);
    return rc;
  }
  file->base.pMethods = &METHODS;
  return SQLITE_OK;
}

// This and the functions below pass g_base in place of their own VFS argument, because the default
// VFS expects to be handed its own structure.
int Delete(sqlite3_vfs*, const char* name, int syncDir) { return g_base->xDelete(g_base, name, syncDir); }
int Access(sqlite3_vfs*, const char* name, int flags, int* out) { return g_base->xAccess(g_base, name, flags, out); }
int FullPathname(sqlite3_vfs*, const char* name, int n, char* out) {
  return g_base->xFullPathname(g_base, name, n, out);
}
void* DlOpen(sqlite3_vfs*, const char* name) { return g_base->xDlOpen(g_base, name); }
void DlError(sqlite3_vfs*, int n, char* out) { g_base->xDlError(g_base, n, out); }
void (*DlSym(sqlite3_vfs*, void* h, const char* sym))(void) { return g_base->xDlSym(g_base, h, sym); }
void DlClose(sqlite3_vfs*, void* h) { g_base->xDlClose(g_base, h); }
int Randomness(sqlite3_vfs*, int n, char* out) { return g_base->xRandomness(g_base, n, out); }
int Sleep(sqlite3_vfs*, int us) { return g_base->xSleep(g_base, us); }
int CurrentTime(sqlite3_vfs*, double* out) { return g_base->xCurrentTime(g_base, out); }
int GetLastError(sqlite3_vfs*, int n, char* out) { return g_base->xGetLastError(g_base, n, out); }
int CurrentTimeInt64(sqlite3_vfs*, sqlite3_int64* out) { return g_base->xCurrentTimeInt64(g_base, out); }

void Register() {
  static std::once_flag once;
  std::call_once(once, [] {
    // A null name finds the default VFS.
    g_base = sqlite3_vfs_find(nullptr);
    std::memset(&g_vfs, 0, sizeof g_vfs);
    // Version 2 is the one that adds xCurrentTimeInt64, the last member filled in here.
    g_vfs.iVersion = 2;
    // SQLite allocates this many bytes per file. The real file's size is not part of it, as Open
    // allocates that separately.
    g_vfs.szOsFile = static_cast<int>(sizeof(QuotaFile));
    g_vfs.mxPathname = g_base->mxPathname;
    g_vfs.zName = "zr-test-quota";
    g_vfs.xOpen = Open;
    g_vfs.xDelete = Delete;
    g_vfs.xAccess = Access;
    g_vfs.xFullPathname = FullPathname;
    g_vfs.xDlOpen = DlOpen;
    g_vfs.xDlError = DlError;
    g_vfs.xDlSym = DlSym;
    g_vfs.xDlClose = DlClose;
    g_vfs.xRandomness = Randomness;
    g_vfs.xSleep = Sleep;
    g_vfs.xCurrentTime = CurrentTime;
    g_vfs.xGetLastError = GetLastError;
    g_vfs.xCurrentTimeInt64 = CurrentTimeInt64;
    // The 0 keeps this from becoming the default, so only connections that name it are limited.
    sqlite3_vfs_register(&g_vfs, 0);
  });
}

}  // namespace

const char* QuotaVfs::Name() {
  Register();
  return g_vfs.zName;
}

void QuotaVfs::SetRemainingGrowth(int64_t bytes) {
  Register();
  // Reset before the new limit takes effect, so that a refusal under the new limit is not wiped
  // out.
  g_refused = 0;
  g_remaining = bytes;
}

int QuotaVfs::RefusedWrites() { return g_refused.load(); }

}  // namespace zr::test
