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
// database of some other program is never replaced and never deleted. Open() renames it (with its -wal, -shm
// and -journal companions, if any) to "<file>.damaged-<UTC yyyymmdd-hhmmss>" (with "-2", "-3", ... added
// when that name is taken; existing files are never overwritten), logs an error naming both paths, and starts
// an empty store at the original path. DamagedFile() tells the caller what was set aside and why. When the
// file cannot be set aside, or cannot be opened for another reason (permissions, a lock held too long, a file
// written by a newer version), Open() returns an error and touches nothing.
//
// Failed writes (disk full, a lock held by another process past the busy time-out, I/O errors) never throw:
// each logs an error naming the file and the key and is counted; the value stays readable in memory for this
// session and the change is retried after the next successful write and once more when the store is closed.
#include <cstddef>
#include <memory>
#include <optional>
#include <set>
#include <string>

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
  };

  // What Open() found wrong with an existing file and where it put that file.
  struct DamagedFileReport {
    std::string path;       // the store's file (now a fresh store)
    std::string asidePath;  // where the damaged file was moved to
    std::string reason;     // what was wrong with it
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
  // Keys whose latest change has not reached the file yet (because a write failed).
  size_t UnsavedKeyCount() const { return _unsaved.size(); }
  // Entries found in the file at open that could not be read (unknown type, value out of range); they are
  // logged as warnings, left in the file, and replaced if the key is set again.
  size_t SkippedEntryCount() const { return _skippedEntries; }

 private:
  SqlitePreferenceStore(std::string path, sqlite3* db);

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
  size_t _failedWrites = 0;
  size_t _skippedEntries = 0;
};

}  // namespace zr
