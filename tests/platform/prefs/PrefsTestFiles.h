#pragma once
// Small file helpers for the preference store tests: a temporary folder and whole-file reads and writes.
#include "support/TempDir.h"
#include <gtest/gtest.h>
#include <sqlite3.h>
#include "platform/prefs/SqlitePreferenceStore.h"
#include <stdlib.h>

#include <filesystem>
#include <memory>
#include <vector>
#include <fstream>
#include <iterator>
#include <string>

namespace zr::prefs_test {

using TempDir = zr::test::TempDir;

inline std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Compares a file with expected bytes without printing binary contents on failure.
inline ::testing::AssertionResult FileHolds(const std::string& path, const std::string& expected) {
  const std::string actual = ReadFile(path);
  if (actual == expected) return ::testing::AssertionSuccess();
  size_t at = 0;
  while (at < actual.size() && at < expected.size() && actual[at] == expected[at]) ++at;
  return ::testing::AssertionFailure() << path << " holds " << actual.size() << " bytes, expected "
                                       << expected.size() << "; first difference at byte " << at;
}

inline void WriteFile(const std::string& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// A plain SQLite connection for looking at (or tampering with) a store's file behind its back.
class RawDb {
 public:
  explicit RawDb(const std::string& path) {
    if (sqlite3_open(path.c_str(), &_db) != SQLITE_OK) ADD_FAILURE() << "cannot open " << path;
  }
  ~RawDb() { sqlite3_close(_db); }
  RawDb(const RawDb&) = delete;
  RawDb& operator=(const RawDb&) = delete;

  // Runs SQL; returns the error text, empty on success.
  std::string Exec(const std::string& sql) {
    char* error = nullptr;
    if (sqlite3_exec(_db, sql.c_str(), nullptr, nullptr, &error) == SQLITE_OK) return "";
    std::string message = error ? error : "error";
    sqlite3_free(error);
    return message;
  }
  // First column of the first row as text ("<none>" when there is no row, "<error: ...>" on failure).
  std::string QueryText(const std::string& sql) {
    sqlite3_stmt* s = nullptr;
    if (sqlite3_prepare_v2(_db, sql.c_str(), -1, &s, nullptr) != SQLITE_OK)
      return std::string("<error: ") + sqlite3_errmsg(_db) + ">";
    std::string out = "<none>";
    const int rc = sqlite3_step(s);
    if (rc == SQLITE_ROW) {
      const unsigned char* text = sqlite3_column_text(s, 0);
      out = text ? reinterpret_cast<const char*>(text) : "<null>";
    } else if (rc != SQLITE_DONE) {
      out = std::string("<error: ") + sqlite3_errmsg(_db) + ">";
    }
    sqlite3_finalize(s);
    return out;
  }

 private:
  sqlite3* _db = nullptr;
};

// Opens the store, failing the test (and answering null) when it cannot be opened.
inline std::unique_ptr<SqlitePreferenceStore> OpenOrFail(const std::string& path,
                                                         SqlitePreferenceStore::Options options = {}) {
  auto opened = SqlitePreferenceStore::Open(path, options);
  EXPECT_TRUE(opened.Ok()) << opened.ErrorMessage();
  return opened.Ok() ? std::move(opened).Value() : nullptr;
}

// Log lines one per line, for failure messages.
inline std::string Joined(const std::vector<std::string>& lines) {
  std::string out;
  for (const auto& line : lines) out += line + "\n";
  return out;
}

}  // namespace zr::prefs_test
