#include "platform/prefs/SqlitePreferenceStore.h"

#include <fcntl.h>
#include <sqlite3.h>

#include <bit>
#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <limits>
#include <optional>
#include <system_error>
#include <utility>

#include "platform/core/Log.h"

namespace zr {

namespace {

// Written to the file header so that a database of some other program is never taken for a store ('ZRPF').
constexpr int32_t APPLICATION_ID = 0x5A525046;
constexpr int SCHEMA_VERSION = 1;

constexpr const char* CREATE_SCHEMA =
    "BEGIN IMMEDIATE;"
    "CREATE TABLE IF NOT EXISTS prefs(key TEXT PRIMARY KEY NOT NULL, kind TEXT NOT NULL, value);"
    "PRAGMA application_id=1515343942;"
    "PRAGMA user_version=1;"
    "COMMIT;";
static_assert(APPLICATION_ID == 1515343942);

constexpr const char* UPSERT_SQL =
    "INSERT INTO prefs(key, kind, value) VALUES(?1, ?2, ?3) "
    "ON CONFLICT(key) DO UPDATE SET kind = excluded.kind, value = excluded.value";
constexpr const char* DELETE_SQL = "DELETE FROM prefs WHERE key = ?1";
constexpr const char* SELECT_SQL = "SELECT key, kind, value FROM prefs";

std::string Quote(const std::string& text) { return "'" + text + "'"; }

bool IsDamage(int code) {
  const int primary = code & 0xff;
  return primary == SQLITE_NOTADB || primary == SQLITE_CORRUPT;
}

// An open connection that closes itself unless released.
struct Connection {
  sqlite3* db = nullptr;
  Connection() = default;
  Connection(const Connection&) = delete;
  Connection& operator=(const Connection&) = delete;
  ~Connection() {
    if (db) sqlite3_close_v2(db);
  }
  sqlite3* Release() { return std::exchange(db, nullptr); }
};

struct Statement {
  sqlite3_stmt* stmt = nullptr;
  Statement() = default;
  Statement(const Statement&) = delete;
  Statement& operator=(const Statement&) = delete;
  ~Statement() { sqlite3_finalize(stmt); }
  sqlite3_stmt* Release() { return std::exchange(stmt, nullptr); }
};

// The outcome of one attempt to open a file as a store.
struct Attempt {
  enum class Outcome { Ok, Damaged, Failed };
  Outcome outcome = Outcome::Failed;
  std::string reason;
};

Attempt Fail(sqlite3* db, int code, const std::string& what) {
  Attempt attempt;
  attempt.outcome = IsDamage(code) ? Attempt::Outcome::Damaged : Attempt::Outcome::Failed;
  attempt.reason = what + ": " + (db ? sqlite3_errmsg(db) : sqlite3_errstr(code));
  return attempt;
}

Attempt Damaged(std::string reason) { return Attempt{Attempt::Outcome::Damaged, std::move(reason)}; }
Attempt Failed(std::string reason) { return Attempt{Attempt::Outcome::Failed, std::move(reason)}; }

// Runs a statement returning one integer (a pragma or a count).
int QueryInt(sqlite3* db, const char* sql, int64_t& out) {
  Statement s;
  int rc = sqlite3_prepare_v2(db, sql, -1, &s.stmt, nullptr);
  if (rc != SQLITE_OK) return rc;
  rc = sqlite3_step(s.stmt);
  if (rc == SQLITE_ROW) {
    out = sqlite3_column_int64(s.stmt, 0);
    return SQLITE_OK;
  }
  return rc == SQLITE_DONE ? SQLITE_OK : sqlite3_extended_errcode(db);
}

int QueryText(sqlite3* db, const char* sql, std::string& out) {
  Statement s;
  int rc = sqlite3_prepare_v2(db, sql, -1, &s.stmt, nullptr);
  if (rc != SQLITE_OK) return rc;
  rc = sqlite3_step(s.stmt);
  if (rc == SQLITE_ROW) {
    const unsigned char* text = sqlite3_column_text(s.stmt, 0);
    out = text ? reinterpret_cast<const char*>(text) : "";
    return SQLITE_OK;
  }
  return rc == SQLITE_DONE ? SQLITE_OK : sqlite3_extended_errcode(db);
}

bool SameValue(const PreferenceValue& a, const PreferenceValue& b) {
  if (a.index() != b.index()) return false;
  if (const float* fa = std::get_if<float>(&a))
    return std::bit_cast<uint32_t>(*fa) == std::bit_cast<uint32_t>(std::get<float>(b));
  return a == b;
}

// Reads one row into a value; false when the row is not something this version writes.
bool ReadRow(sqlite3_stmt* s, PreferenceValue& out, std::string& problem) {
  const unsigned char* kindText = sqlite3_column_text(s, 1);
  const std::string kind = kindText ? reinterpret_cast<const char*>(kindText) : "";
  const int type = sqlite3_column_type(s, 2);
  if (kind == "int" && type == SQLITE_INTEGER) {
    const int64_t v = sqlite3_column_int64(s, 2);
    if (v < std::numeric_limits<int32_t>::min() || v > std::numeric_limits<int32_t>::max()) {
      problem = "integer " + std::to_string(v) + " is outside the 32-bit range";
      return false;
    }
    out = static_cast<int>(v);
    return true;
  }
  if (kind == "float" && (type == SQLITE_FLOAT || type == SQLITE_INTEGER)) {
    out = static_cast<float>(sqlite3_column_double(s, 2));
    return true;
  }
  if (kind == "float" && type == SQLITE_NULL) {  // SQLite stores NaN as NULL
    out = std::numeric_limits<float>::quiet_NaN();
    return true;
  }
  if (kind == "string" && (type == SQLITE_TEXT || type == SQLITE_BLOB)) {
    const void* data = type == SQLITE_TEXT ? static_cast<const void*>(sqlite3_column_text(s, 2))
                                           : sqlite3_column_blob(s, 2);
    const int size = sqlite3_column_bytes(s, 2);
    out = std::string(static_cast<const char*>(data ? data : ""), static_cast<size_t>(size));
    return true;
  }
  static const char* const TYPE_NAMES[] = {"?", "integer", "real", "text", "blob", "null"};
  problem = "type " + Quote(kind) + " with a " + TYPE_NAMES[type >= 1 && type <= 5 ? type : 0] + " value";
  return false;
}

// Looks at the first bytes without SQLite, so that a file that is plainly not a database is never opened by it
// (SQLite would otherwise treat companion files as its own: a stale -wal beside a non-database gets deleted).
std::optional<std::string> HeaderProblem(const std::string& path) {
  std::error_code ec;
  const auto size = std::filesystem::file_size(path, ec);
  if (ec || size == 0) return std::nullopt;  // absent or empty: a new store
  static constexpr char MAGIC[] = "SQLite format 3";  // 16 bytes with the terminating NUL
  char header[sizeof MAGIC] = {};
  std::FILE* file = std::fopen(path.c_str(), "rb");
  if (!file) return std::nullopt;  // unreadable: let the open report why
  const size_t got = std::fread(header, 1, sizeof header, file);
  std::fclose(file);
  if (size < 512 || got != sizeof header || std::memcmp(header, MAGIC, sizeof MAGIC) != 0)
    return "not a SQLite database: " + std::to_string(size) + " bytes with no valid database header";
  return std::nullopt;
}

// Opens `path` as a store: checks that it is an intact store (or an empty file), sets the pragmas, creates the
// table when new and reads every row. On success `conn` holds the connection.
Attempt TryOpen(const std::string& path, const SqlitePreferenceStore::Options& options, Connection& conn,
                MemoryPreferenceStore& cache, size_t& skipped) {
  if (auto problem = HeaderProblem(path)) return Damaged(*problem);
  int rc = sqlite3_open_v2(path.c_str(), &conn.db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX,
                           nullptr);
  if (rc != SQLITE_OK) return Failed(std::string("cannot open: ") + sqlite3_errstr(rc));
  sqlite3_extended_result_codes(conn.db, 1);
  sqlite3_busy_timeout(conn.db, options.busyTimeoutMs);
  // Until the file has passed the checks below, closing must not fold a write-ahead log into it.
  sqlite3_db_config(conn.db, SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 1, nullptr);
  if (sqlite3_db_readonly(conn.db, "main") == 1) return Failed("the file is read-only");

  int64_t applicationId = 0, userVersion = 0, objects = 0;
  if ((rc = QueryInt(conn.db, "PRAGMA application_id", applicationId)) != SQLITE_OK)
    return Fail(conn.db, rc, "reading the header");
  if ((rc = QueryInt(conn.db, "PRAGMA user_version", userVersion)) != SQLITE_OK)
    return Fail(conn.db, rc, "reading the header");
  if ((rc = QueryInt(conn.db, "SELECT count(*) FROM sqlite_master", objects)) != SQLITE_OK)
    return Fail(conn.db, rc, "reading the schema");
  std::string check;
  if ((rc = QueryText(conn.db, "PRAGMA quick_check", check)) != SQLITE_OK)
    return Fail(conn.db, rc, "checking integrity");
  if (check != "ok") return Damaged("integrity check failed: " + check);

  const bool fresh = applicationId == 0 && objects == 0;
  if (!fresh && applicationId != APPLICATION_ID)
    return Damaged("not a preference store (a SQLite database with application id " + std::to_string(applicationId) +
                   " and " + std::to_string(objects) + " schema objects)");
  if (!fresh && userVersion > SCHEMA_VERSION)
    return Failed("written by a newer version (layout " + std::to_string(userVersion) + ", this version reads " +
                  std::to_string(SCHEMA_VERSION) + ")");

  std::string journal;
  if ((rc = QueryText(conn.db, "PRAGMA journal_mode=WAL", journal)) != SQLITE_OK)
    return Fail(conn.db, rc, "setting the journal mode");
  if (journal != "wal")
    Log::Warning("prefs: " + Quote(path) + " cannot use a write-ahead log; using journal mode " + Quote(journal));
  if ((rc = sqlite3_exec(conn.db, "PRAGMA synchronous=FULL", nullptr, nullptr, nullptr)) != SQLITE_OK)
    return Fail(conn.db, rc, "setting synchronous mode");
  if (fresh) {
    if ((rc = sqlite3_exec(conn.db, CREATE_SCHEMA, nullptr, nullptr, nullptr)) != SQLITE_OK) {
      Attempt attempt = Fail(conn.db, rc, "creating the table");
      if (!sqlite3_get_autocommit(conn.db)) sqlite3_exec(conn.db, "ROLLBACK", nullptr, nullptr, nullptr);
      return attempt;
    }
  }

  Statement select;
  if ((rc = sqlite3_prepare_v2(conn.db, SELECT_SQL, -1, &select.stmt, nullptr)) != SQLITE_OK) {
    if (IsDamage(rc)) return Fail(conn.db, rc, "reading entries");
    return Damaged(std::string("unexpected layout: ") + sqlite3_errmsg(conn.db));
  }
  while ((rc = sqlite3_step(select.stmt)) == SQLITE_ROW) {
    const char* keyData = static_cast<const char*>(sqlite3_column_blob(select.stmt, 0));
    std::string key(keyData ? keyData : "", static_cast<size_t>(sqlite3_column_bytes(select.stmt, 0)));
    PreferenceValue value;
    std::string problem;
    if (ReadRow(select.stmt, value, problem)) {
      cache.Put(key, std::move(value));
    } else {
      ++skipped;
      Log::Warning("prefs: ignoring entry " + Quote(key) + " in " + Quote(path) + ": " + problem);
    }
  }
  if (rc != SQLITE_DONE) return Fail(conn.db, rc, "reading entries");
  sqlite3_db_config(conn.db, SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 0, nullptr);
  return Attempt{Attempt::Outcome::Ok, {}};
}

bool Exists(const std::string& path) {
  std::error_code ec;
  return std::filesystem::symlink_status(path, ec).type() != std::filesystem::file_type::not_found && !ec;
}

// Renames without ever replacing an existing file; false (errno set) when the target exists or renaming fails.
bool RenameNoReplace(const std::string& from, const std::string& to) {
  if (renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return true;
  if (errno != EINVAL && errno != ENOSYS) return false;
  // The file system cannot rename without replacing: check first (nothing else writes to a save folder).
  if (Exists(to)) {
    errno = EEXIST;
    return false;
  }
  return std::rename(from.c_str(), to.c_str()) == 0;
}

std::string AsideStem(const std::string& path) {
  const std::time_t now = std::time(nullptr);
  std::tm utc{};
  gmtime_r(&now, &utc);
  char stamp[32];
  std::strftime(stamp, sizeof stamp, "%Y%m%d-%H%M%S", &utc);
  return path + ".damaged-" + stamp;
}

const char* const COMPANION_SUFFIXES[] = {"-wal", "-shm", "-journal"};

// Moves the file and its companions to a new, unused name; returns that name.
Result<std::string> SetAside(const std::string& path) {
  const std::string stem = AsideStem(path);
  for (int n = 1; n < 1000; ++n) {
    const std::string aside = n == 1 ? stem : stem + "-" + std::to_string(n);
    bool taken = false;
    for (const char* suffix : COMPANION_SUFFIXES) taken = taken || Exists(aside + suffix);
    if (taken) continue;
    if (!RenameNoReplace(path, aside)) {
      if (errno == EEXIST) continue;
      return MakeError("cannot rename " + Quote(path) + " to " + Quote(aside) + ": " + std::strerror(errno));
    }
    for (const char* suffix : COMPANION_SUFFIXES) {
      if (!Exists(path + suffix)) continue;
      if (!RenameNoReplace(path + suffix, aside + suffix))
        Log::Error("prefs: cannot rename " + Quote(path + suffix) + " to " + Quote(aside + suffix) + ": " +
                   std::strerror(errno));
    }
    return aside;
  }
  return MakeError("cannot find an unused name to set " + Quote(path) + " aside");
}

}  // namespace

Result<std::unique_ptr<SqlitePreferenceStore>> SqlitePreferenceStore::Open(const std::string& path) {
  return Open(path, Options{});
}

Result<std::unique_ptr<SqlitePreferenceStore>> SqlitePreferenceStore::Open(const std::string& path,
                                                                           const Options& options) {
  auto fail = [&](const std::string& reason) -> Result<std::unique_ptr<SqlitePreferenceStore>> {
    std::string message = "prefs: cannot open preference file " + Quote(path) + ": " + reason;
    Log::Error(message);
    return MakeError(std::move(message));
  };
  if (path.empty()) return fail("no path given");
  std::error_code ec;
  if (std::filesystem::is_directory(path, ec)) return fail("the path is a folder, not a file");
  const std::filesystem::path parent = std::filesystem::path(path).parent_path();
  if (!parent.empty()) {
    std::filesystem::create_directories(parent, ec);
    if (ec) return fail("cannot create folder " + Quote(parent.string()) + ": " + ec.message());
  }

  std::optional<DamagedFileReport> damaged;
  for (int round = 0; round < 2; ++round) {
    Connection conn;
    MemoryPreferenceStore cache;
    size_t skipped = 0;
    Attempt attempt = TryOpen(path, options, conn, cache, skipped);
    if (attempt.outcome == Attempt::Outcome::Ok) {
      // Statements live as long as the store; preparing them cannot fail on a file that just passed TryOpen
      // except for lack of memory.
      Statement upsert, remove;
      int rc = sqlite3_prepare_v3(conn.db, UPSERT_SQL, -1, SQLITE_PREPARE_PERSISTENT, &upsert.stmt, nullptr);
      if (rc == SQLITE_OK)
        rc = sqlite3_prepare_v3(conn.db, DELETE_SQL, -1, SQLITE_PREPARE_PERSISTENT, &remove.stmt, nullptr);
      if (rc != SQLITE_OK) return fail(std::string("preparing statements: ") + sqlite3_errmsg(conn.db));
      std::unique_ptr<SqlitePreferenceStore> store(new SqlitePreferenceStore(path, conn.Release()));
      store->_upsert = upsert.Release();
      store->_delete = remove.Release();
      store->_cache = std::move(cache);
      store->_skippedEntries = skipped;
      store->_damagedFile = std::move(damaged);
      return store;
    }
    if (attempt.outcome == Attempt::Outcome::Failed || round == 1) {
      // Not damage: close as usual, so that SQLite tidies its own companion files away.
      if (conn.db) sqlite3_db_config(conn.db, SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 0, nullptr);
      return fail(attempt.reason);
    }

    // Damaged: close it, move it (and its companions) aside, then start a fresh store at the same path.
    sqlite3_close_v2(conn.Release());
    Result<std::string> aside = SetAside(path);
    if (!aside) return fail(attempt.reason + "; " + aside.ErrorMessage());
    Log::Error("prefs: preference file " + Quote(path) + " is damaged (" + attempt.reason + "); kept it as " +
               Quote(aside.Value()) + " and started an empty store");
    damaged = DamagedFileReport{path, aside.Value(), attempt.reason};
  }
  return fail("unreachable");
}

SqlitePreferenceStore::SqlitePreferenceStore(std::string path, sqlite3* db) : _path(std::move(path)), _db(db) {}

SqlitePreferenceStore::~SqlitePreferenceStore() {
  if (!_unsaved.empty()) RetryUnsaved();
  if (!_unsaved.empty()) {
    std::string keys;
    for (const auto& key : _unsaved) keys += (keys.empty() ? "" : ", ") + Quote(key);
    Log::Error("prefs: " + std::to_string(_unsaved.size()) + " changes were never saved to " + Quote(_path) +
               ": " + keys);
  }
  sqlite3_finalize(_upsert);
  sqlite3_finalize(_delete);
  sqlite3_close_v2(_db);
}

bool SqlitePreferenceStore::Step(sqlite3_stmt* statement, const std::string& key, const char* action) {
  const int rc = sqlite3_step(statement);
  sqlite3_reset(statement);
  if (rc == SQLITE_DONE) return true;
  if (!sqlite3_get_autocommit(_db)) sqlite3_exec(_db, "ROLLBACK", nullptr, nullptr, nullptr);
  ++_failedWrites;
  _lastWriteError = MakeError("prefs: could not " + std::string(action) + " key " + Quote(key) + " in " +
                              Quote(_path) + ": " + sqlite3_errstr(rc) + " (" + sqlite3_errmsg(_db) + ")");
  Log::Error(_lastWriteError->message);
  return false;
}

bool SqlitePreferenceStore::SaveRow(const std::string& key, const PreferenceValue& value) {
  sqlite3_bind_text(_upsert, 1, key.data(), static_cast<int>(key.size()), SQLITE_STATIC);
  sqlite3_bind_text(_upsert, 2, PreferenceKindName(PreferenceValueKind(value)), -1, SQLITE_STATIC);
  if (const int* i = std::get_if<int>(&value)) {
    sqlite3_bind_int(_upsert, 3, *i);
  } else if (const float* f = std::get_if<float>(&value)) {
    if (std::isnan(*f))
      sqlite3_bind_null(_upsert, 3);
    else
      sqlite3_bind_double(_upsert, 3, *f);
  } else {
    const std::string& text = std::get<std::string>(value);
    sqlite3_bind_text64(_upsert, 3, text.data(), text.size(), SQLITE_STATIC, SQLITE_UTF8);
  }
  const bool ok = Step(_upsert, key, "save");
  sqlite3_clear_bindings(_upsert);
  return ok;
}

bool SqlitePreferenceStore::DeleteRow(const std::string& key) {
  sqlite3_bind_text(_delete, 1, key.data(), static_cast<int>(key.size()), SQLITE_STATIC);
  const bool ok = Step(_delete, key, "delete");
  sqlite3_clear_bindings(_delete);
  return ok;
}

void SqlitePreferenceStore::Write(const std::string& key, PreferenceValue value) {
  const PreferenceValue* current = _cache.Find(key);
  const bool unsaved = _unsaved.find(key) != _unsaved.end();
  if (current && !unsaved && SameValue(*current, value)) return;
  _cache.Put(key, std::move(value));
  if (!SaveRow(key, *_cache.Find(key))) {
    _unsaved.insert(key);
    return;
  }
  if (unsaved) _unsaved.erase(key);
  if (!_unsaved.empty()) RetryUnsaved();
}

void SqlitePreferenceStore::DeleteKey(const std::string& key) {
  const bool present = _cache.Erase(key);
  const bool unsaved = _unsaved.find(key) != _unsaved.end();
  if (!present && !unsaved) return;
  if (!DeleteRow(key)) {
    _unsaved.insert(key);
    return;
  }
  if (unsaved) _unsaved.erase(key);
  if (!_unsaved.empty()) RetryUnsaved();
}

void SqlitePreferenceStore::RetryUnsaved() {
  const size_t before = _unsaved.size();
  for (auto it = _unsaved.begin(); it != _unsaved.end();) {
    const PreferenceValue* value = _cache.Find(*it);
    if (!(value ? SaveRow(*it, *value) : DeleteRow(*it))) return;  // still failing: try again later
    it = _unsaved.erase(it);
  }
  Log::Info("prefs: saved " + std::to_string(before) + " earlier failed changes to " + Quote(_path));
}

}  // namespace zr
