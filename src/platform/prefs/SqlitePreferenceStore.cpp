/*
 * Keeps preferences in a SQLite file with a full copy in memory. Opening checks the file, loads
 * every row into `_cache` and prepares the write statements; a damaged file is salvaged, renamed
 * aside and replaced by a new store in a second round. A change goes to the cache first and then
 * to its row, and a key whose write fails waits in `_unsaved` until a later write, Flush or the
 * destructor retries it. A path that cannot be written, or is only inspected, is read from a
 * temporary copy into a store with no database connection.
 */
#include "platform/prefs/SqlitePreferenceStore.h"

#include <fcntl.h>
#include <unistd.h>
#include <sqlite3.h>

#include <algorithm>
#include <bit>
#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <limits>
#include <optional>
#include <set>
#include <system_error>
#include <utility>

#include "platform/core/Log.h"

namespace zr {

namespace {

// Written to the file header so that a database of some other program is never taken for a store ('ZRPF').
constexpr int32_t APPLICATION_ID = 0x5A525046;
// Must stay equal to the user_version literal in CREATE_SCHEMA; TryOpen refuses files whose
// user_version is higher.
constexpr int SCHEMA_VERSION = 1;

// The table, the id and the version are committed together, so an interrupted creation leaves
// either nothing or a complete store, which is what the `fresh` test in TryOpen relies on. The
// value column has no declared type, so SQLite keeps each value in the storage class it was bound
// with: the text "1" stays text.
constexpr const char* CREATE_SCHEMA =
    "BEGIN IMMEDIATE;"
    "CREATE TABLE IF NOT EXISTS prefs(key TEXT PRIMARY KEY NOT NULL, kind TEXT NOT NULL, value);"
    "PRAGMA application_id=1515343942;"
    "PRAGMA user_version=1;"
    "COMMIT;";
static_assert(APPLICATION_ID == 1515343942);

// SaveRow binds the three parameters in this order. The conflict clause replaces kind and value
// together, so a key that changes type keeps a single row.
constexpr const char* UPSERT_SQL =
    "INSERT INTO prefs(key, kind, value) VALUES(?1, ?2, ?3) "
    "ON CONFLICT(key) DO UPDATE SET kind = excluded.kind, value = excluded.value";
constexpr const char* DELETE_SQL = "DELETE FROM prefs WHERE key = ?1";
constexpr const char* SELECT_SQL = "SELECT key, kind, value FROM prefs";

std::string Quote(const std::string& text) { return "'" + text + "'"; }

bool IsDamage(int code) {
  // Extended result codes carry the primary code in their low byte: SQLITE_CORRUPT_INDEX is 779,
  // and 779 & 0xff is 11, SQLITE_CORRUPT.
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
    // Unlike sqlite3_close, this form does not refuse while statements are still open; it defers
    // the real close until they are finalized.
    if (db) sqlite3_close_v2(db);
  }
  sqlite3* Release() { return std::exchange(db, nullptr); }
};

// Finalizes its statement at the end of the scope unless released. Finalizing null does nothing,
// so a failed prepare needs no special handling.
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
  // Open treats the two failures very differently: Damaged gets the file moved aside and a new
  // store started, while Failed leaves the file where it is and returns an error.
  enum class Outcome { Ok, Damaged, Failed };
  Outcome outcome = Outcome::Failed;
  std::string reason;
  bool salvage = false;  // a store of this program whose readable entries are worth copying out
};

// Sorts an SQLite error into damage or plain failure and takes the connection's message, so it has
// to be called before another SQLite call on that connection replaces the message.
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
  // A query without rows counts as success and leaves `out` as the caller set it.
  return rc == SQLITE_DONE ? SQLITE_OK : sqlite3_extended_errcode(db);
}

// Only the first row is read. That is enough for quick_check, which answers with the single row
// "ok" when it finds no problem.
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

// Floats are compared by their bits: a NaN equals the same NaN, so setting it again causes no
// write, while 0.0 and -0.0 differ and the new sign is saved.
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
    // SQLite integers have 64 bits. A stored 3000000000 exceeds 2147483647 and is reported as a
    // problem instead of being cut down to 32 bits.
    if (v < std::numeric_limits<int32_t>::min() || v > std::numeric_limits<int32_t>::max()) {
      problem = "integer " + std::to_string(v) + " is outside the 32-bit range";
      return false;
    }
    out = static_cast<int>(v);
    return true;
  }
  // A float row may also hold a whole number stored as an integer, such as 2 instead of 2.0;
  // sqlite3_column_double converts it.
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
    // The size is asked for after the pointer, because sqlite3_column_text may convert the value
    // and change its length. The explicit size keeps the text exact, and the null check covers an
    // empty blob, for which SQLite returns a null pointer.
    const int size = sqlite3_column_bytes(s, 2);
    out = std::string(static_cast<const char*>(data ? data : ""), static_cast<size_t>(size));
    return true;
  }
  // Indexed by SQLite's type codes, 1 for integer to 5 for null; slot 0 catches anything else.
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
  // 512 bytes is SQLite's smallest page size, so no database with content can be shorter.
  if (size < 512 || got != sizeof header || std::memcmp(header, MAGIC, sizeof MAGIC) != 0)
    return "not a SQLite database: " + std::to_string(size) + " bytes with no valid database header";
  return std::nullopt;
}

// Opens `path` as a store: checks that it is an intact store (or an empty file), sets the pragmas, creates the
// table when new and reads every row. On success `conn` holds the connection.
Attempt TryOpen(const std::string& path, const SqlitePreferenceStore::Options& options, Connection& conn,
                MemoryPreferenceStore& cache, size_t& skipped) {
  if (auto problem = HeaderProblem(path)) return Damaged(*problem);
  // NOMUTEX leaves out SQLite's own locking of the connection, so the caller must not use it from
  // two threads at once.
  int rc = sqlite3_open_v2(path.c_str(), &conn.db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX,
                           options.vfs);
  // SQLite usually hands back a connection even when opening fails; `conn` already owns it and
  // closes it.
  if (rc != SQLITE_OK) return Failed(std::string("cannot open: ") + sqlite3_errstr(rc));
  sqlite3_extended_result_codes(conn.db, 1);
  sqlite3_busy_timeout(conn.db, options.busyTimeoutMs);
  // Until the file has passed the checks below, closing must not fold a write-ahead log into it.
  sqlite3_db_config(conn.db, SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 1, nullptr);
  // SQLite quietly falls back to read-only access when the file is write-protected, so this has to
  // be asked. The result is Failed, not Damaged, so the file is not moved aside.
  if (sqlite3_db_readonly(conn.db, "main") == 1) return Failed("the file is read-only");

  // The id is read before the integrity check, because both failure branches of that check need it
  // to decide whether the entries are worth salvaging.
  int64_t applicationId = 0, userVersion = 0, objects = 0;
  if ((rc = QueryInt(conn.db, "PRAGMA application_id", applicationId)) != SQLITE_OK)
    return Fail(conn.db, rc, "reading the header");
  if ((rc = QueryInt(conn.db, "PRAGMA user_version", userVersion)) != SQLITE_OK)
    return Fail(conn.db, rc, "reading the header");
  // Counting the schema objects makes SQLite read the schema, and it tells an empty database from
  // one that belongs to something else.
  if ((rc = QueryInt(conn.db, "SELECT count(*) FROM sqlite_master", objects)) != SQLITE_OK)
    return Fail(conn.db, rc, "reading the schema");
  std::string check;
  if ((rc = QueryText(conn.db, "PRAGMA quick_check", check)) != SQLITE_OK) {
    Attempt attempt = Fail(conn.db, rc, "checking integrity");
    attempt.salvage = applicationId == APPLICATION_ID;
    return attempt;
  }
  if (check != "ok") {
    // SQLite lists the problems on lines of their own; the reason is one line.
    for (size_t at = check.find('\n'); at != std::string::npos; at = check.find('\n', at)) check.replace(at, 1, "; ");
    Attempt attempt = Damaged("integrity check failed: " + check);
    attempt.salvage = applicationId == APPLICATION_ID;
    return attempt;
  }

  // No id and no objects means a new or empty file. A database with id 0 and three tables is not
  // fresh and is rejected just below.
  const bool fresh = applicationId == 0 && objects == 0;
  if (!fresh && applicationId != APPLICATION_ID)
    return Damaged("not a preference store (a SQLite database with application id " + std::to_string(applicationId) +
                   " and " + std::to_string(objects) + " schema objects)");
  // A newer layout is intact data, so it is Failed: the file stays in place for the version that
  // can read it. Damaged would have it replaced by an empty store.
  if (!fresh && userVersion > SCHEMA_VERSION)
    return Failed("written by a newer version (layout " + std::to_string(userVersion) + ", this version reads " +
                  std::to_string(SCHEMA_VERSION) + ")");

  std::string journal;
  if ((rc = QueryText(conn.db, "PRAGMA journal_mode=WAL", journal)) != SQLITE_OK)
    return Fail(conn.db, rc, "setting the journal mode");
  if (journal != "wal")
    Log::Warning("prefs: " + Quote(path) + " cannot use a write-ahead log; using journal mode " + Quote(journal));
  // With FULL, SQLite syncs the log at every commit, so a change that was reported as saved
  // survives a power cut.
  if ((rc = sqlite3_exec(conn.db, "PRAGMA synchronous=FULL", nullptr, nullptr, nullptr)) != SQLITE_OK)
    return Fail(conn.db, rc, "setting synchronous mode");
  if (fresh) {
    if ((rc = sqlite3_exec(conn.db, CREATE_SCHEMA, nullptr, nullptr, nullptr)) != SQLITE_OK) {
      // The error is captured before the rollback, which would replace the connection's message.
      // sqlite3_exec stops at the first failing statement, so the transaction begun by
      // CREATE_SCHEMA may still be open.
      Attempt attempt = Fail(conn.db, rc, "creating the table");
      if (!sqlite3_get_autocommit(conn.db)) sqlite3_exec(conn.db, "ROLLBACK", nullptr, nullptr, nullptr);
      return attempt;
    }
  }

  Statement select;
  if ((rc = sqlite3_prepare_v2(conn.db, SELECT_SQL, -1, &select.stmt, nullptr)) != SQLITE_OK) {
    if (IsDamage(rc)) return Fail(conn.db, rc, "reading entries");
    // The file has the right id but no table of the expected shape. There are no entries to
    // select, so salvage stays off.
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
      // One bad row does not fail the open: it is left out of the cache and counted, and its row
      // stays in the file.
      ++skipped;
      Log::Warning("prefs: ignoring entry " + Quote(key) + " in " + Quote(path) + ": " + problem);
    }
  }
  if (rc != SQLITE_DONE) {
    Attempt attempt = Fail(conn.db, rc, "reading entries");
    // No id test is needed here: only a file with this program's id or a table just created gets
    // this far.
    attempt.salvage = true;
    return attempt;
  }
  // The file has passed, so the connection may again fold its log into the database when it
  // closes.
  sqlite3_db_config(conn.db, SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 0, nullptr);
  return Attempt{Attempt::Outcome::Ok, {}};
}

// What could still be read out of a damaged store.
struct DamagedFileReportCounts {
  size_t recovered = 0;
  size_t lost = 0;
  bool lostExact = true;
};

struct Salvage {
  std::vector<std::pair<std::string, PreferenceValue>> rows;
  size_t lost = 0;
  bool lostExact = true;
};

// Reads every entry SQLite can still reach: row ids from the table in both directions and from the key index
// in both directions (each walk stops at the first unreadable page, so the four together get past one bad
// page), then each row by its id. Entries the index names but whose rows cannot be read are counted as lost.
Salvage SalvageRows(sqlite3* db) {
  Salvage out;
  // Sets merge what the walks find, so a row reached from both directions is counted once.
  std::set<int64_t> rowids;
  std::set<std::string> indexedKeys;
  bool indexComplete = false;
  // Returns true only when the walk reached the end. A walk that breaks off still leaves what it
  // collected in the sets.
  auto walk = [&](const char* sql, bool withKey) {
    Statement s;
    if (sqlite3_prepare_v2(db, sql, -1, &s.stmt, nullptr) != SQLITE_OK) return false;
    int rc;
    while ((rc = sqlite3_step(s.stmt)) == SQLITE_ROW) {
      rowids.insert(sqlite3_column_int64(s.stmt, withKey ? 1 : 0));
      if (withKey) {
        const char* key = static_cast<const char*>(sqlite3_column_blob(s.stmt, 0));
        indexedKeys.emplace(key ? key : "", static_cast<size_t>(sqlite3_column_bytes(s.stmt, 0)));
      }
    }
    return rc == SQLITE_DONE;
  };
  // NOT INDEXED forces a walk over the table itself; otherwise SQLite could serve row ids from the
  // index, and damage in one structure would hide what the other still offers.
  walk("SELECT rowid FROM prefs NOT INDEXED ORDER BY rowid", false);
  walk("SELECT rowid FROM prefs NOT INDEXED ORDER BY rowid DESC", false);
  // sqlite_autoindex_prefs_1 is the name SQLite gives the index behind the table's primary key.
  // The backward walk is needed only if this one breaks off.
  indexComplete = walk("SELECT key, rowid FROM prefs INDEXED BY sqlite_autoindex_prefs_1 ORDER BY key", true);
  if (!indexComplete)
    walk("SELECT key, rowid FROM prefs INDEXED BY sqlite_autoindex_prefs_1 ORDER BY key DESC", true);

  Statement one;
  if (sqlite3_prepare_v2(db, "SELECT key, kind, value FROM prefs WHERE rowid = ?1", -1, &one.stmt, nullptr) !=
      SQLITE_OK) {
    // Without this statement no row can be read, so everything seen so far is lost, and the figure
    // is only a lower bound.
    out.lost = std::max(rowids.size(), indexedKeys.size());
    out.lostExact = false;
    return out;
  }
  std::set<std::string> readKeys;
  for (int64_t rowid : rowids) {
    sqlite3_reset(one.stmt);
    sqlite3_bind_int64(one.stmt, 1, rowid);
    // A row id whose row cannot be read is skipped here and shows up later in the lost count.
    if (sqlite3_step(one.stmt) != SQLITE_ROW) continue;
    const char* keyData = static_cast<const char*>(sqlite3_column_blob(one.stmt, 0));
    std::string key(keyData ? keyData : "", static_cast<size_t>(sqlite3_column_bytes(one.stmt, 0)));
    PreferenceValue value;
    std::string problem;
    // A damaged table can yield the same key under two row ids; the first readable one, in row id
    // order, is kept.
    if (!ReadRow(one.stmt, value, problem) || !readKeys.insert(key).second) continue;
    out.rows.emplace_back(std::move(key), std::move(value));
  }
  std::set<std::string> known = indexedKeys;
  known.insert(readKeys.begin(), readKeys.end());
  // Keys and row ids each count entries the other may have missed, so the larger number is used.
  // With 10 indexed keys, 10 row ids and 8 rows read, 2 are lost. Each recovered row has its key
  // in `known`, so the subtraction cannot go below zero.
  const size_t knownCount = std::max(known.size(), rowids.size());
  out.lost = knownCount - out.rows.size();
  // Only a complete walk of the index names every key; after a broken one there may be entries
  // nobody saw.
  out.lostExact = indexComplete;
  return out;
}

// Missing and empty files both give 0; callers that must tell them apart also ask Exists.
uintmax_t FileSize(const std::string& path) {
  std::error_code ec;
  const auto size = std::filesystem::file_size(path, ec);
  return ec ? 0 : size;
}

// Why the store's file cannot be written, or nothing when it can (or when only SQLite can tell).
std::optional<std::string> ReadOnlyProblem(const std::string& path) {
  std::error_code ec;
  std::filesystem::path folder = std::filesystem::path(path).parent_path();
  if (folder.empty()) folder = ".";
  auto why = [](int error) { return error == EROFS ? " (a read-only file system)" : ""; };
  // A file that does not exist yet passes this test, and the folder test below decides whether it
  // can be created.
  if (std::filesystem::exists(path, ec) && access(path.c_str(), W_OK) != 0)
    return "the file " + Quote(path) + " is read-only" + why(errno);
  // The write-ahead log and its index are made beside the file, so the folder must be writable too.
  if (access(folder.c_str(), W_OK | X_OK) != 0) return "the folder " + Quote(folder.string()) + " is read-only" + why(errno);
  return std::nullopt;
}

bool Exists(const std::string& path) {
  std::error_code ec;
  // symlink_status does not follow links, so a link pointing nowhere still counts as existing and
  // its name is not reused.
  return std::filesystem::symlink_status(path, ec).type() != std::filesystem::file_type::not_found && !ec;
}

// Renames without ever replacing an existing file; false (errno set) when the target exists or renaming fails.
bool RenameNoReplace(const std::string& from, const std::string& to) {
  // The kernel checks and renames in one step, leaving no gap in which another file could appear
  // under the new name.
  if (renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return true;
  if (errno != EINVAL && errno != ENOSYS) return false;
  // The file system cannot rename without replacing: check first (nothing else writes to a save folder).
  if (Exists(to)) {
    errno = EEXIST;
    return false;
  }
  return std::rename(from.c_str(), to.c_str()) == 0;
}

// Builds a name such as "prefs.sqlite.damaged-YYYYMMDD-HHMMSS" in UTC. The stamp resolves only
// seconds, so SetAside adds a number when the name is taken.
std::string AsideStem(const std::string& path) {
  const std::time_t now = std::time(nullptr);
  std::tm utc{};
  gmtime_r(&now, &utc);
  char stamp[32];
  std::strftime(stamp, sizeof stamp, "%Y%m%d-%H%M%S", &utc);
  return path + ".damaged-" + stamp;
}

// SQLite finds these files by adding the suffix to the database's name, so they must keep the
// suffix when renamed for the set-aside database to find its log.
const char* const COMPANION_SUFFIXES[] = {"-wal", "-shm", "-journal"};

// Moves the file and its companions to a new, unused name; returns that name.
Result<std::string> SetAside(const std::string& path) {
  const std::string stem = AsideStem(path);
  for (int n = 1; n < 1000; ++n) {
    // The first try uses the bare stem, the second "-2", and so on up to "-999".
    const std::string aside = n == 1 ? stem : stem + "-" + std::to_string(n);
    bool taken = Exists(aside);
    // A name counts as free only if its companion names are free too; otherwise an old log could
    // end up beside the newly moved database.
    for (const char* suffix : COMPANION_SUFFIXES) taken = taken || Exists(aside + suffix);
    if (taken) continue;
    // A write-ahead log may be found without its database: then only the companions move.
    if (Exists(path) && !RenameNoReplace(path, aside)) {
      // The name was taken between the check and the rename, so the next number is tried.
      if (errno == EEXIST) continue;
      return MakeError("cannot rename " + Quote(path) + " to " + Quote(aside) + ": " + std::strerror(errno));
    }
    for (const char* suffix : COMPANION_SUFFIXES) {
      if (!Exists(path + suffix)) continue;
      // The database has already moved by now, so a companion that cannot follow is logged and
      // does not undo the move.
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

namespace {

// Assembles the bytes by hand, so it works at any alignment and on any host: 00 00 10 00 gives
// 4096.
uint32_t BigEndian32(const unsigned char* p) {
  return (uint32_t{p[0]} << 24) | (uint32_t{p[1]} << 16) | (uint32_t{p[2]} << 8) | uint32_t{p[3]};
}

// Rebuilds the database that a write-ahead log holds when the log begins with the database's first
// transaction (a store whose file was lost or emptied before its log was folded into it): the pages of every
// frame up to the last valid commit, checked with the log's own checksums. Empty when the log does not hold a
// whole database.
std::string DatabaseFromLog(const std::string& log) {
  // Sizes from SQLite's write-ahead log format: one header for the log, then frames made of a
  // frame header and one page of data.
  constexpr size_t HEADER = 32, FRAME_HEADER = 24;
  if (log.size() < HEADER) return {};
  const auto* bytes = reinterpret_cast<const unsigned char*>(log.data());
  const uint32_t magic = BigEndian32(bytes);
  if (magic != 0x377f0682 && magic != 0x377f0683) return {};
  // The two accepted magic numbers differ in the last bit, which tells the byte order in which the
  // checksums read their words.
  const bool bigEndianSums = (magic & 1) != 0;
  const uint32_t pageSize = BigEndian32(bytes + 8);
  // A page size is a power of two, which the mask tests: 4096 & 4095 is 0, while 3000 & 2999 is
  // not.
  if (pageSize < 512 || pageSize > 65536 || (pageSize & (pageSize - 1)) != 0) return {};
  uint32_t s0 = 0, s1 = 0;
  // The sums run on from the header through every frame and are never reset, so the frames must be
  // fed in file order and one bad frame invalidates all that follow.
  auto sum = [&](const unsigned char* p, size_t n) {
    for (size_t i = 0; i + 8 <= n; i += 8) {
      uint32_t a, b;
      if (bigEndianSums) {
        a = BigEndian32(p + i);
        b = BigEndian32(p + i + 4);
      } else {
        std::memcpy(&a, p + i, 4);
        std::memcpy(&b, p + i + 4, 4);
      }
      s0 += a + s1;
      s1 += b + s0;
    }
  };
  // The header's checksum covers its first 24 bytes and is stored in the 8 bytes after them.
  sum(bytes, 24);
  if (s0 != BigEndian32(bytes + 24) || s1 != BigEndian32(bytes + 28)) return {};
  const uint32_t salt1 = BigEndian32(bytes + 16), salt2 = BigEndian32(bytes + 20);
  // Pages wait in `pending` until their transaction's commit frame arrives, so a transaction cut
  // short never reaches the rebuilt database.
  std::map<uint32_t, size_t> pending, committed;  // page number -> offset of its latest data
  uint32_t pages = 0;
  // With 4096-byte pages a frame takes 4120 bytes, so frames start at 32, 4152, 8272 and so on. A
  // partial frame at the end fails the condition and is ignored.
  for (size_t at = HEADER; at + FRAME_HEADER + pageSize <= log.size(); at += FRAME_HEADER + pageSize) {
    const unsigned char* frame = bytes + at;
    // Each restart of a log changes its salts, so a mismatch marks frames left over from an
    // earlier use of the file.
    if (BigEndian32(frame + 8) != salt1 || BigEndian32(frame + 12) != salt2) break;
    // Only the first 8 bytes of the frame header, page number and commit size, are summed along
    // with the page; the salts and the checksum itself are left out.
    sum(frame, 8);
    sum(frame + FRAME_HEADER, pageSize);
    if (s0 != BigEndian32(frame + 16) || s1 != BigEndian32(frame + 20)) break;
    const uint32_t page = BigEndian32(frame);
    if (page == 0) break;
    pending[page] = at + FRAME_HEADER;
    // This field is non-zero only on a commit frame and gives the database size in pages. If pages
    // 1 and 2 are committed and a further frame for page 2 has no commit after it, the committed
    // page 2 is used.
    if (const uint32_t commit = BigEndian32(frame + 4)) {
      for (auto& [p, offset] : pending) committed[p] = offset;
      pending.clear();
      pages = commit;
    }
  }
  if (pages == 0) return {};
  std::string db;
  db.reserve(size_t{pages} * pageSize);
  for (uint32_t page = 1; page <= pages; ++page) {
    auto it = committed.find(page);
    // Every page from 1 to the committed size has to be present, since there is no database file
    // to take a missing one from.
    if (it == committed.end()) return {};  // part of the database was never in the log
    db.append(log, it->second, pageSize);
  }
  return db;
}

// The entries of the database a lone write-ahead log holds, read from a rebuilt copy in a scratch folder.
std::optional<std::vector<std::pair<std::string, PreferenceValue>>> EntriesFromLog(
    const std::string& logPath, const SqlitePreferenceStore::Options& options) {
  std::ifstream in(logPath, std::ios::binary);
  // A log that cannot be read comes out as an empty string, which DatabaseFromLog rejects as too
  // short.
  const std::string log((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  const std::string db = DatabaseFromLog(log);
  if (db.empty()) return std::nullopt;
  std::error_code ec;
  std::string pattern = (std::filesystem::temp_directory_path(ec) / "zuravi-prefs-XXXXXX").string();
  // mkdtemp replaces the X characters in place, so it needs a writable, NUL-terminated buffer.
  std::vector<char> buffer(pattern.begin(), pattern.end());
  buffer.push_back('\0');
  if (!mkdtemp(buffer.data())) return std::nullopt;
  const std::filesystem::path scratch = buffer.data();
  const std::string copy = (scratch / "prefs.sqlite").string();
  std::optional<std::vector<std::pair<std::string, PreferenceValue>>> out;
  {
    // The inner scope closes the stream, so all bytes are written out before SQLite opens the
    // copy.
    std::ofstream file(copy, std::ios::binary);
    file.write(db.data(), static_cast<std::streamsize>(db.size()));
  }
  Connection conn;
  MemoryPreferenceStore cache;
  size_t skipped = 0;
  // The rebuilt copy goes through the same checks as a real store, so a log belonging to some
  // other database yields nothing.
  if (TryOpen(copy, options, conn, cache, skipped).outcome == Attempt::Outcome::Ok) {
    // An empty list means a valid store without entries, which the caller reports differently from
    // no store at all.
    out.emplace();
    for (const PreferenceEntry& e : cache.Entries()) {
      if (e.kind == PreferenceEntry::Kind::Int) out->emplace_back(e.key, static_cast<int>(e.intValue));
      else if (e.kind == PreferenceEntry::Kind::Float) out->emplace_back(e.key, static_cast<float>(e.floatValue));
      else out->emplace_back(e.key, e.text);
    }
  }
  // Closed explicitly so that the folder is removed only after SQLite has let go of its files;
  // Release leaves nothing for the destructor to close.
  sqlite3_close_v2(conn.Release());
  std::filesystem::remove_all(scratch, ec);
  return out;
}

// Returns an empty string when there is no problem, which includes an empty log and a log beside a
// database with content.
std::string OrphanLogProblem(const std::string& path) {
  const uintmax_t log = FileSize(path + "-wal");
  if (log == 0 || (Exists(path) && FileSize(path) > 0)) return {};
  return "a write-ahead log of " + std::to_string(log) + " bytes (" + Quote(path + "-wal") + ") without its " +
         (Exists(path) ? "database (the file is empty)" : "database (the file is missing)");
}

// Gives for example "recovered 1 entry, lost at least 2" when the lost count is a lower bound.
std::string RecoveryText(const DamagedFileReportCounts& counts) {
  return "recovered " + std::to_string(counts.recovered) + (counts.recovered == 1 ? " entry" : " entries") +
         ", lost " + (counts.lostExact ? "" : "at least ") + std::to_string(counts.lost);
}

}  // namespace

Result<std::unique_ptr<SqlitePreferenceStore>> SqlitePreferenceStore::OpenCopy(const std::string& path,
                                                                               const Options& options,
                                                                               const std::string& readOnlyReason) {
  // An empty reason means inspection, where a missing or damaged file is an error. With a reason,
  // those two cases produce an empty store held in memory, so that the program can run on.
  const bool inspect = readOnlyReason.empty();
  auto fail = [&](const std::string& reason) -> Result<std::unique_ptr<SqlitePreferenceStore>> {
    std::string message = std::string(inspect ? "" : "prefs: ") + "cannot read preference file " + Quote(path) + ": " +
                          reason;
    if (!inspect) Log::Error(message);
    return MakeError(std::move(message));
  };
  auto memoryStore = [&](MemoryPreferenceStore cache, size_t skipped) {
    // The null connection is what makes this a memory-only store: Write and DeleteKey then change
    // the cache and note the key in `_unsaved`.
    std::unique_ptr<SqlitePreferenceStore> store(new SqlitePreferenceStore(path, nullptr));
    store->_cache = std::move(cache);
    store->_skippedEntries = skipped;
    if (!inspect) store->_readOnly = readOnlyReason;
    return store;
  };
  auto readOnlyNotice = [&](const std::string& extra) {
    Log::Error("prefs: saves cannot be written: " + readOnlyReason + "; the game plays without saving" + extra +
               " (nothing in " + Quote(path) + " is changed)");
  };
  if (!Exists(path)) {
    if (inspect) return fail("there is no such file");
    readOnlyNotice(", starting from an empty store");
    return Result<std::unique_ptr<SqlitePreferenceStore>>(memoryStore({}, 0));
  }
  // Both checks run on the original before anything is copied; a problem found here skips the copy
  // and goes straight to the damaged case at the end.
  std::string problem = OrphanLogProblem(path);
  if (problem.empty()) {
    if (auto header = HeaderProblem(path)) problem = *header;
  }
  std::error_code ec;
  std::filesystem::path scratch;
  if (problem.empty()) {
    std::string pattern = (std::filesystem::temp_directory_path(ec) / "zuravi-prefs-XXXXXX").string();
    std::vector<char> buffer(pattern.begin(), pattern.end());
    buffer.push_back('\0');
    if (!mkdtemp(buffer.data())) return fail("cannot make a folder for a copy: " + std::string(std::strerror(errno)));
    scratch = buffer.data();
    const std::string copy = (scratch / "prefs.sqlite").string();
    std::filesystem::copy_file(path, copy, ec);
    // The log may hold committed changes that are not in the database file yet, so it is copied
    // too. The -shm file is not needed, as SQLite rebuilds it from the log.
    if (!ec && Exists(path + "-wal")) std::filesystem::copy_file(path + "-wal", copy + "-wal", ec);
    // The copies are ours to write (SQLite opens them for writing), whatever the originals allow.
    for (const char* suffix : {"", "-wal"}) {
      std::error_code ignored;
      if (!ec && Exists(copy + suffix))
        std::filesystem::permissions(copy + suffix, std::filesystem::perms::owner_read | std::filesystem::perms::owner_write,
                                     ignored);
    }
    if (ec) {
      std::filesystem::remove_all(scratch, ec);
      return fail("cannot copy it to read it: " + ec.message());
    }
    Connection conn;
    MemoryPreferenceStore cache;
    size_t skipped = 0;
    Attempt attempt = TryOpen(copy, options, conn, cache, skipped);
    // The rows are in `cache` by now, so the connection is closed and the copy deleted whatever
    // the outcome was.
    sqlite3_close_v2(conn.Release());
    std::filesystem::remove_all(scratch, ec);
    if (attempt.outcome == Attempt::Outcome::Ok) {
      if (!inspect) readOnlyNotice("");
      return Result<std::unique_ptr<SqlitePreferenceStore>>(memoryStore(std::move(cache), skipped));
    }
    // A plain failure, such as a newer layout, is an error even for a read-only store; only damage
    // leads on to an empty one.
    if (attempt.outcome == Attempt::Outcome::Failed) return fail(attempt.reason);
    problem = attempt.reason;
  }
  if (inspect) return fail("the store is damaged (" + problem + ")");
  readOnlyNotice(", starting from an empty store: the file is damaged (" + problem + ") and cannot be set aside");
  return Result<std::unique_ptr<SqlitePreferenceStore>>(memoryStore({}, 0));
}

Result<std::unique_ptr<SqlitePreferenceStore>> SqlitePreferenceStore::Open(const std::string& path,
                                                                           const Options& options) {
  auto fail = [&](const std::string& reason) -> Result<std::unique_ptr<SqlitePreferenceStore>> {
    std::string message = std::string(options.inspectOnly ? "" : "prefs: ") + "cannot open preference file " +
                          Quote(path) + ": " + reason;
    if (!options.inspectOnly) Log::Error(message);
    return MakeError(std::move(message));
  };
  if (path.empty()) return fail("no path given");
  std::error_code ec;
  if (std::filesystem::is_directory(path, ec)) return fail("it is a folder, not a file");
  // Inspection branches off before the folder is created, so it makes nothing at the given path.
  if (options.inspectOnly) return OpenCopy(path, options, {});
  const std::filesystem::path parent = std::filesystem::path(path).parent_path();
  if (!parent.empty()) {
    std::filesystem::create_directories(parent, ec);
    if (ec) return fail("cannot create folder " + Quote(parent.string()) + ": " + ec.message());
  }
  // Comes after the folder is created, since the test needs an existing folder to ask about.
  if (auto readOnly = ReadOnlyProblem(path)) return OpenCopy(path, options, *readOnly);

  // Both outlive the loop below: what is found before it or in its first round is stored by the
  // round that succeeds.
  std::optional<DamagedFileReport> damaged;
  std::vector<std::pair<std::string, PreferenceValue>> recovered;
  const std::string orphan = OrphanLogProblem(path);
  if (!orphan.empty()) {
    // The log may hold the whole store (its data had not yet been folded into the file): read it first.
    auto fromLog = EntriesFromLog(path + "-wal", options);
    Result<std::string> aside = SetAside(path);
    if (!aside) return fail(orphan + "; " + aside.ErrorMessage());
    DamagedFileReport report{path, aside.Value(), orphan};
    if (fromLog) {
      report.recovered = fromLog->size();
      recovered = std::move(*fromLog);
    }
    Log::Error("prefs: preference file " + Quote(path) + " is damaged (" + orphan + "); " +
               (fromLog ? "recovered " + std::to_string(report.recovered) + (report.recovered == 1 ? " entry" : " entries") +
                              " from the log; "
                        : std::string("the log holds no whole store to recover; ")) +
               "kept the log as " + Quote(aside.Value() + "-wal") + " and started a new store" +
               (report.recovered ? " with the recovered entries" : ""));
    damaged = std::move(report);
  }
  // Taken after an orphaned log has been dealt with: an emptied database moved aside with its log
  // no longer exists here and is not reported as an empty file.
  const bool emptyFile = Exists(path) && FileSize(path) == 0;
  if (emptyFile) Log::Warning("prefs: preference file " + Quote(path) + " is empty (0 bytes); it is used as a new store");
  // Remembers whether a file was there before SQLite could create one, so that the cleanup after a
  // failure removes only a file begun by this call.
  const bool existed = Exists(path);

  // Two rounds are enough: the first may find damage and clear the path, the second opens a new
  // file there. Damage in the second round is returned as an error, so the loop cannot keep
  // setting files aside.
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
      // The store takes over the connection and then the statements; until each Release, the local
      // owners clean up on an early return.
      std::unique_ptr<SqlitePreferenceStore> store(new SqlitePreferenceStore(path, conn.Release()));
      store->_upsert = upsert.Release();
      store->_delete = remove.Release();
      store->_cache = std::move(cache);
      store->_skippedEntries = skipped;
      store->_wasEmptyFile = emptyFile;
      // Needs the prepared statements and has to follow the assignment of `_cache`, which would
      // otherwise wipe out the recovered entries.
      store->PutRecovered(recovered);
      store->_damagedFile = std::move(damaged);
      return store;
    }
    if (attempt.outcome == Attempt::Outcome::Failed || round == 1) {
      // Not damage: close as usual, so that SQLite tidies its own companion files away.
      if (conn.db) sqlite3_db_config(conn.db, SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 0, nullptr);
      sqlite3_close_v2(conn.Release());
      // A store this call began (on a full disk, say) leaves nothing behind.
      if (!existed && FileSize(path) == 0) {
        for (const char* suffix : COMPANION_SUFFIXES) std::filesystem::remove(path + suffix, ec);
        std::filesystem::remove(path, ec);
      }
      return fail(attempt.reason);
    }

    // Damaged: copy out what can be read, close it, move it (and its companions) aside, then start a new store
    // at the same path with the recovered entries.
    Salvage salvage;
    // Salvage reads through the connection that found the damage, so it must happen before the
    // close. Folding the log on close is still switched off, so the log stays to be set aside with
    // its database.
    if (attempt.salvage && conn.db) salvage = SalvageRows(conn.db);
    sqlite3_close_v2(conn.Release());
    Result<std::string> aside = SetAside(path);
    // If the damaged file cannot be moved, opening fails; no new store is started over it.
    if (!aside) return fail(attempt.reason + "; " + aside.ErrorMessage());
    DamagedFileReport report{path, aside.Value(), attempt.reason, salvage.rows.size(), salvage.lost, salvage.lostExact};
    Log::Error("prefs: preference file " + Quote(path) + " is damaged (" + attempt.reason + "); " +
               (attempt.salvage ? RecoveryText({report.recovered, report.lost, report.lostExact}) + "; " : "") +
               "kept it as " + Quote(aside.Value()) + " and started a new store" +
               (report.recovered ? " with the recovered entries" : ""));
    recovered = std::move(salvage.rows);
    damaged = std::move(report);
  }
  // The second round returns on every path, so this only gives the function a final return.
  return fail("unreachable");
}

void SqlitePreferenceStore::PutRecovered(const std::vector<std::pair<std::string, PreferenceValue>>& rows) {
  if (rows.empty()) return;
  // One transaction means one commit for all rows instead of one per row. If it cannot begin, each
  // row is committed by itself.
  const bool transaction = sqlite3_exec(_db, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr) == SQLITE_OK;
  for (const auto& [key, value] : rows) {
    _cache.Put(key, value);
    if (!SaveRow(key, value)) _unsaved.insert(key);
  }
  if (transaction && !sqlite3_get_autocommit(_db) &&
      sqlite3_exec(_db, "COMMIT", nullptr, nullptr, nullptr) != SQLITE_OK) {
    // A failed commit saves none of the rows, so every key is queued for a retry; the values are
    // already in the cache.
    sqlite3_exec(_db, "ROLLBACK", nullptr, nullptr, nullptr);
    for (const auto& row : rows) _unsaved.insert(row.first);
  }
}

SqlitePreferenceStore::SqlitePreferenceStore(std::string path, sqlite3* db) : _path(std::move(path)), _db(db) {}

SqlitePreferenceStore::~SqlitePreferenceStore() {
  // Makes a last attempt to save. Without a connection nothing is retried, and the changes kept in
  // memory are reported here as never saved.
  if (Flush() > 0) {
    constexpr size_t NAMED = 10;
    std::string keys;
    size_t named = 0;
    for (const auto& key : _unsaved) {
      // Limits the message to ten keys: with 12 unsaved it names 10 and adds "and 2 more".
      if (named++ == NAMED) break;
      keys += (keys.empty() ? "" : ", ") + Quote(key);
    }
    if (_unsaved.size() > NAMED) keys += " and " + std::to_string(_unsaved.size() - NAMED) + " more";
    Log::Error("prefs: " + std::to_string(_unsaved.size()) + (_unsaved.size() == 1 ? " change was" : " changes were") +
               " never saved to " + Quote(_path) + (_readOnly ? " (" + *_readOnly + ")" : "") + ": " + keys);
  }
  // The statements go before their connection. A store without a database passes null to
  // sqlite3_close_v2, which does nothing.
  sqlite3_finalize(_upsert);
  sqlite3_finalize(_delete);
  sqlite3_close_v2(_db);
}

// Returns how many keys are still unsaved, so 0 means that everything has reached the file.
size_t SqlitePreferenceStore::Flush() {
  if (_db && !_unsaved.empty()) RetryUnsaved();
  return _unsaved.size();
}

// Runs a bound write statement once and does the error bookkeeping shared by saving and deleting.
bool SqlitePreferenceStore::Step(sqlite3_stmt* statement, const std::string& key, const char* action) {
  const int rc = sqlite3_step(statement);
  // The reset readies the statement for its next use and ends its hold on the database; `rc` was
  // taken first and still carries the result.
  sqlite3_reset(statement);
  if (rc == SQLITE_DONE) return true;
  if (!sqlite3_get_autocommit(_db)) sqlite3_exec(_db, "ROLLBACK", nullptr, nullptr, nullptr);
  // The first counter only grows here, while the second covers the current run of failures and is
  // cleared by RetryUnsaved.
  ++_failedWrites;
  ++_failedSinceLastReport;
  _lastWriteError = MakeError("prefs: could not " + std::string(action) + " key " + Quote(key) + " in " +
                              Quote(_path) + ": " + sqlite3_errstr(rc) + " (" + sqlite3_errmsg(_db) + ")");
  // One line per run of failures: a full disk fails every write until space is freed.
  if (!_failing) {
    // Stays set until RetryUnsaved has written every waiting key, so a failure in between is not
    // logged again.
    _failing = true;
    Log::Error(_lastWriteError->message +
               "; the change is kept for this session and retried; further failed writes are counted, not logged");
  }
  return false;
}

bool SqlitePreferenceStore::SaveRow(const std::string& key, const PreferenceValue& value) {
  // SQLITE_STATIC makes SQLite use the caller's bytes without copying, so key and value must stay
  // alive and unchanged until Step returns.
  sqlite3_bind_text(_upsert, 1, key.data(), static_cast<int>(key.size()), SQLITE_STATIC);
  sqlite3_bind_text(_upsert, 2, PreferenceKindName(PreferenceValueKind(value)), -1, SQLITE_STATIC);
  if (const int* i = std::get_if<int>(&value)) {
    sqlite3_bind_int(_upsert, 3, *i);
  } else if (const float* f = std::get_if<float>(&value)) {
    // NaN is bound as NULL together with the kind "float", the pair that ReadRow turns back into
    // NaN.
    if (std::isnan(*f))
      sqlite3_bind_null(_upsert, 3);
    else
      sqlite3_bind_double(_upsert, 3, *f);
  } else {
    const std::string& text = std::get<std::string>(value);
    sqlite3_bind_text64(_upsert, 3, text.data(), text.size(), SQLITE_STATIC, SQLITE_UTF8);
  }
  const bool ok = Step(_upsert, key, "save");
  // Drops the pointers to the caller's strings, which may be gone by the next call.
  sqlite3_clear_bindings(_upsert);
  return ok;
}

bool SqlitePreferenceStore::DeleteRow(const std::string& key) {
  sqlite3_bind_text(_delete, 1, key.data(), static_cast<int>(key.size()), SQLITE_STATIC);
  // Deleting a key that has no row also ends in SQLITE_DONE, so a key that never reached the file
  // counts as deleted.
  const bool ok = Step(_delete, key, "delete");
  sqlite3_clear_bindings(_delete);
  return ok;
}

void SqlitePreferenceStore::Write(const std::string& key, PreferenceValue value) {
  const PreferenceValue* current = _cache.Find(key);
  const bool unsaved = _unsaved.find(key) != _unsaved.end();
  // An unchanged value needs no disk write, unless its last write failed: then the file differs
  // from the cache and setting the same value tries again.
  if (current && !unsaved && SameValue(*current, value)) return;
  // The cache changes before the file, so the new value can be read even if saving fails.
  _cache.Put(key, std::move(value));
  if (!_db) {  // read-only: kept in memory
    _unsaved.insert(key);
    return;
  }
  // `value` has been moved from, so the text to save is looked up again in the cache.
  if (!SaveRow(key, *_cache.Find(key))) {
    _unsaved.insert(key);
    return;
  }
  // The new value replaces the one that failed earlier, so nothing is left to retry for this key.
  if (unsaved) _unsaved.erase(key);
  // A successful write suggests the file accepts changes again. The `_failing` test matters when
  // this key was the only one waiting: the set is empty then, but the flag must still be cleared.
  if (!_unsaved.empty() || _failing) RetryUnsaved();
}

void SqlitePreferenceStore::DeleteKey(const std::string& key) {
  const bool present = _cache.Erase(key);
  const bool unsaved = _unsaved.find(key) != _unsaved.end();
  // A key missing from the cache but listed in `_unsaved` is a deletion that has not reached the
  // file, so the call goes on and tries it again.
  if (!present && !unsaved) return;
  if (!_db || !DeleteRow(key)) {
    // With the key gone from the cache and present here, RetryUnsaved will know that a deletion is
    // due.
    _unsaved.insert(key);
    return;
  }
  if (unsaved) _unsaved.erase(key);
  if (!_unsaved.empty() || _failing) RetryUnsaved();
}

void SqlitePreferenceStore::RetryUnsaved() {
  const size_t before = _unsaved.size();
  for (auto it = _unsaved.begin(); it != _unsaved.end();) {
    // `_unsaved` holds only keys; the cache tells what to do. A key with a value is saved in its
    // latest state, and one without is deleted, so several failed changes to a key cost one write.
    const PreferenceValue* value = _cache.Find(*it);
    if (!(value ? SaveRow(*it, *value) : DeleteRow(*it))) return;  // still failing: try again later
    // Each key leaves the set as soon as it is written, so a failure further on keeps only the
    // remaining ones waiting.
    it = _unsaved.erase(it);
  }
  Log::Info("prefs: writes to " + Quote(_path) + " work again: saved " + std::to_string(before) +
            " earlier failed changes (" + std::to_string(_failedSinceLastReport) + " failed writes)");
  // Reached only when the whole set is written; the next failure then starts a new run and is
  // logged again.
  _failing = false;
  _failedSinceLastReport = 0;
}

}  // namespace zr
