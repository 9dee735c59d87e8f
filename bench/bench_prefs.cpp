// The cost of one preference write through SqlitePreferenceStore against the floor: a bare SQLite upsert with a
// prepared statement, the same pragmas (write-ahead log, synchronous=FULL) and the same row shape. Both write a
// ~2 KB text under one key, alternating between two texts so that every call really writes, into their own
// file in the same temporary folder.
//
// BM_PrefsSetStringVsBareUpsert interleaves the two in each iteration (so disk noise hits both alike) and
// reports the per-call times and their ratio as counters; the target is a ratio of at most 1.5.
#include "BenchSupport.h"
#include <benchmark/benchmark.h>
#include <sqlite3.h>
#include <stdlib.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>

#include "platform/prefs/SqlitePreferenceStore.h"

namespace {

using zr::bench::BenchDir;

// The floor: what a single-row upsert costs in SQLite itself.
class BareUpsert {
 public:
  explicit BareUpsert(const std::string& path) {
    if (sqlite3_open(path.c_str(), &_db) != SQLITE_OK) return;
    const char* setup =
        "PRAGMA journal_mode=WAL; PRAGMA synchronous=FULL;"
        "CREATE TABLE IF NOT EXISTS prefs(key TEXT PRIMARY KEY NOT NULL, kind TEXT NOT NULL, value);";
    if (sqlite3_exec(_db, setup, nullptr, nullptr, nullptr) != SQLITE_OK) return;
    sqlite3_prepare_v3(_db,
                       "INSERT INTO prefs(key, kind, value) VALUES(?1, ?2, ?3) "
                       "ON CONFLICT(key) DO UPDATE SET kind = excluded.kind, value = excluded.value",
                       -1, SQLITE_PREPARE_PERSISTENT, &_upsert, nullptr);
  }
  ~BareUpsert() {
    sqlite3_finalize(_upsert);
    sqlite3_close(_db);
  }
  bool Ok() const { return _upsert != nullptr; }
  bool Set(const std::string& key, const std::string& text) {
    sqlite3_bind_text(_upsert, 1, key.data(), static_cast<int>(key.size()), SQLITE_STATIC);
    sqlite3_bind_text(_upsert, 2, "string", -1, SQLITE_STATIC);
    sqlite3_bind_text64(_upsert, 3, text.data(), text.size(), SQLITE_STATIC, SQLITE_UTF8);
    const int rc = sqlite3_step(_upsert);
    sqlite3_reset(_upsert);
    sqlite3_clear_bindings(_upsert);
    return rc == SQLITE_DONE;
  }

 private:
  sqlite3* _db = nullptr;
  sqlite3_stmt* _upsert = nullptr;
};

// Two level-store-like texts of about 2 KB that differ from their first byte on.
std::string MakeText(const char* state) {
  std::string text = state;
  for (int i = 0; text.size() < 2048; ++i) text += "door" + std::to_string(i) + ":" + state + "\t";
  return text;
}

const std::string& Text(int which) {
  static const std::string open = MakeText("Open"), closed = MakeText("Close");
  return which % 2 ? closed : open;
}

const std::string KEY = "1";

void BM_PrefsSetString(benchmark::State& state) {
  BenchDir dir;
  auto store = dir.Ok() ? zr::SqlitePreferenceStore::Open(dir.File("prefs.sqlite"))
                        : zr::Result<std::unique_ptr<zr::SqlitePreferenceStore>>(zr::MakeError("no folder"));
  if (!store.Ok()) {
    state.SkipWithError(store.ErrorMessage().c_str());
    return;
  }
  int i = 0;
  for (auto _ : state) store.Value()->SetString(KEY, Text(i++));
  if (store.Value()->FailedWriteCount() != 0) state.SkipWithError("a write failed");
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(Text(0).size()));
}
BENCHMARK(BM_PrefsSetString);

void BM_PrefsBareUpsert(benchmark::State& state) {
  BenchDir dir;
  BareUpsert bare(dir.File("bare.sqlite"));
  if (!dir.Ok() || !bare.Ok()) {
    state.SkipWithError("cannot set up the bare SQLite file");
    return;
  }
  int i = 0;
  bool ok = true;
  for (auto _ : state) ok = bare.Set(KEY, Text(i++)) && ok;
  if (!ok) state.SkipWithError("a write failed");
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(Text(0).size()));
}
BENCHMARK(BM_PrefsBareUpsert);

void BM_PrefsSetStringVsBareUpsert(benchmark::State& state) {
  BenchDir dir;
  auto store = dir.Ok() ? zr::SqlitePreferenceStore::Open(dir.File("prefs.sqlite"))
                        : zr::Result<std::unique_ptr<zr::SqlitePreferenceStore>>(zr::MakeError("no folder"));
  BareUpsert bare(dir.File("bare.sqlite"));
  if (!store.Ok() || !bare.Ok()) {
    state.SkipWithError("cannot set up the two files");
    return;
  }
  using Clock = std::chrono::steady_clock;
  Clock::duration storeTime{}, bareTime{};
  int i = 0;
  bool ok = true;
  for (auto _ : state) {
    const std::string& text = Text(i++);
    const auto t0 = Clock::now();
    store.Value()->SetString(KEY, text);
    const auto t1 = Clock::now();
    ok = bare.Set(KEY, text) && ok;
    const auto t2 = Clock::now();
    storeTime += t1 - t0;
    bareTime += t2 - t1;
  }
  if (!ok || store.Value()->FailedWriteCount() != 0) {
    state.SkipWithError("a write failed");
    return;
  }
  const double n = static_cast<double>(state.iterations());
  const double storeUs = std::chrono::duration<double, std::micro>(storeTime).count() / n;
  const double bareUs = std::chrono::duration<double, std::micro>(bareTime).count() / n;
  state.counters["store_us"] = storeUs;
  state.counters["bare_us"] = bareUs;
  state.counters["ratio"] = bareUs > 0 ? storeUs / bareUs : 0;
}
BENCHMARK(BM_PrefsSetStringVsBareUpsert)->MinTime(2.0);

}  // namespace
