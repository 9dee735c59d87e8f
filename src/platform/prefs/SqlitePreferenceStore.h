#pragma once
// The preference store kept in one SQLite file (the program keeps it as prefs.sqlite in the player's save
// folder).
//
// Durability: every Set and Delete is one transaction, committed before the call returns, in write-ahead-log
// mode with synchronous=FULL. A write that has returned therefore survives the process being killed at any
// moment after it (and the file survives a kill in the middle of a write: SQLite never leaves it half-written).
// Setting a key to the value it already holds (same type, same bits) skips the file.
//
// Reads come from an in-memory copy loaded at open and updated on each write, so keep one store per file:
// changes made through another connection to the same file are not seen until the store is opened again.
//
// Damaged files: a file that exists but is not a SQLite database, fails SQLite's integrity check or is a
// database of some other program is never replaced and never deleted; neither is a write-ahead log found
// without its database (a missing or empty file beside a non-empty "-wal", which SQLite itself would delete):
// the log is set aside like a damaged file, after the entries of the store it holds (when it holds a whole one,
// checked with its own checksums) have been read into the new store.
// Open() first copies every entry SQLite can still read out of a damaged store (not out of a file of another
// program), renames the file (with its -wal, -shm and -journal companions, if any) to
// "<file>.damaged-<UTC yyyymmdd-hhmmss>" (with "-2", "-3", ... added when that name is taken; existing files
// are never overwritten), starts a new store at the original path holding the recovered entries, and logs one
// error naming both paths with the number of entries recovered and lost. DamagedFile() tells the caller what
// was set aside and why. When the file cannot be set aside, or cannot be opened for another reason (a lock held
// too long, a file written by a newer version), Open() returns an error and touches nothing.
//
// An empty (zero-byte) file is used as a new store, with one warning saying so.
//
// Read-only saves: when the file or its folder cannot be written (permissions, a read-only file system),
// Open() reads the entries from a copy of the file (the original is never touched), logs one error saying
// that saves cannot be written and where, and returns a store that keeps every change in memory only
// (ReadOnlyReason() says why; each change counts as unsaved).
//
// Failed writes (disk full, a lock held by another process past the busy time-out, I/O errors) never throw:
// the first one logs an error naming the file, the key and the cause; later ones are only counted until the
// writes work again (an info line then says how many earlier changes were saved). The value stays readable in
// memory for this session and the change is retried after the next successful write, by Flush() and once more
// when the store is closed; a store closed with unsaved changes logs how many.
#include <cstddef>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "platform/core/Result.h"
#include "platform/prefs/MemoryPreferenceStore.h"
#include "platform/prefs/PreferenceStore.h"

struct sqlite3;
struct sqlite3_stmt;

namespace zr {

class SqlitePreferenceStore : public PreferenceStore {
 public:
  struct Options {
    // How long a write waits for a lock held by another connection to the same file before it fails.
    int busyTimeoutMs = 2000;
    // Only look: never create a folder or a file, never set anything aside or change the file; a missing,
    // damaged or otherwise unusable store is an error. The entries are read from a copy of the file (and of
    // its write-ahead log), so that even SQLite's own companion files are not created beside it.
    bool inspectOnly = false;
    // The SQLite VFS to open the file with (null: SQLite's default); tests use one that simulates a full disk.
    const char* vfs = nullptr;
  };

  // What Open() found wrong with an existing file and where it put that file.
  struct DamagedFileReport {
    std::string path;       // the store's file (now a fresh store)
    std::string asidePath;  // where the damaged file was moved to
    std::string reason;     // what was wrong with it
    size_t recovered = 0;   // entries copied into the new store
    size_t lost = 0;        // entries known to exist that could not be read
    bool lostExact = true;  // false when more entries than `lost` may have been on unreadable pages
  };

  // Opens the store at `path`, creating the file (and missing parent folders) when absent.
  static Result<std::unique_ptr<SqlitePreferenceStore>> Open(const std::string& path);
  static Result<std::unique_ptr<SqlitePreferenceStore>> Open(const std::string& path, const Options& options);

  ~SqlitePreferenceStore() override;
  SqlitePreferenceStore(const SqlitePreferenceStore&) = delete;
  SqlitePreferenceStore& operator=(const SqlitePreferenceStore&) = delete;

  bool HasKey(const std::string& key) const override { return _cache.HasKey(key); }
  int GetInt(const std::string& key, int def = 0) const override { return _cache.GetInt(key, def); }
  float GetFloat(const std::string& key, float def = 0) const override { return _cache.GetFloat(key, def); }
  std::string GetString(const std::string& key, const std::string& def = "") const override {
    return _cache.GetString(key, def);
  }

  void SetInt(const std::string& key, int value) override { Write(key, PreferenceValue(value)); }
  void SetFloat(const std::string& key, float value) override { Write(key, PreferenceValue(value)); }
  void SetString(const std::string& key, const std::string& value) override { Write(key, PreferenceValue(value)); }
  void DeleteKey(const std::string& key) override;

  std::vector<PreferenceEntry> Entries() const override { return _cache.Entries(); }
  std::vector<std::string> Keys() const override { return _cache.Keys(); }

  const std::string& Path() const { return _path; }
  // Set when Open() found a damaged file and moved it aside.
  const std::optional<DamagedFileReport>& DamagedFile() const { return _damagedFile; }
  // The most recent failed write since open (message names the file and the key), if any.
  const std::optional<Error>& LastWriteError() const { return _lastWriteError; }
  size_t FailedWriteCount() const { return _failedWrites; }
  // Keys whose latest change has not reached the file yet (because a write failed, or the store is read-only).
  size_t UnsavedKeyCount() const { return _unsaved.size(); }
  // Retries the unsaved changes now; returns how many are still unsaved.
  size_t Flush();
  // Set when the file or its folder cannot be written: every change stays in memory.
  const std::optional<std::string>& ReadOnlyReason() const { return _readOnly; }
  // The file was empty (zero bytes) at open and was used as a new store.
  bool WasEmptyFile() const { return _wasEmptyFile; }
  // Entries found in the file at open that could not be read (unknown type, value out of range); they are
  // logged as warnings, left in the file, and replaced if the key is set again.
  size_t SkippedEntryCount() const { return _skippedEntries; }

 private:
  SqlitePreferenceStore(std::string path, sqlite3* db);
  static Result<std::unique_ptr<SqlitePreferenceStore>> OpenCopy(const std::string& path, const Options& options,
                                                                 const std::string& readOnlyReason);
  void PutRecovered(const std::vector<std::pair<std::string, PreferenceValue>>& rows);

  void Write(const std::string& key, PreferenceValue value);
  bool SaveRow(const std::string& key, const PreferenceValue& value);
  bool DeleteRow(const std::string& key);
  bool Step(sqlite3_stmt* statement, const std::string& key, const char* action);
  void RetryUnsaved();

  std::string _path;
  sqlite3* _db = nullptr;
  sqlite3_stmt* _upsert = nullptr;
  sqlite3_stmt* _delete = nullptr;
  MemoryPreferenceStore _cache;
  std::set<std::string, std::less<>> _unsaved;
  std::optional<DamagedFileReport> _damagedFile;
  std::optional<Error> _lastWriteError;
  std::optional<std::string> _readOnly;
  size_t _failedWrites = 0;
  size_t _failedSinceLastReport = 0;
  bool _failing = false;  // a failure was reported and the writes have not worked again since
  size_t _skippedEntries = 0;
  bool _wasEmptyFile = false;
};

}  // namespace zr
