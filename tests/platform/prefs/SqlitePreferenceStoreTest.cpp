// The SQLite file store's own duties: writing through to the file, damaged files set aside (never replaced,
// never deleted), failed writes reported and retried, and values surviving the process being killed.
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <ctime>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "PrefsTestFiles.h"
#include "platform/core/Log.h"
#include "platform/prefs/MemoryPreferenceStore.h"
#include "platform/prefs/SqlitePreferenceStore.h"

namespace zr {
namespace {

using prefs_test::FileHolds;
using prefs_test::Joined;
using prefs_test::OpenOrFail;
using prefs_test::RawDb;
using prefs_test::ReadFile;
using prefs_test::TempDir;
using prefs_test::WriteFile;

bool AnyContains(const std::vector<std::string>& lines, const std::vector<std::string>& parts) {
  for (const auto& line : lines) {
    bool all = true;
    for (const auto& part : parts) all = all && line.find(part) != std::string::npos;
    if (all) return true;
  }
  return false;
}

TEST(SqlitePreferenceStore, WritesReachTheFileBeforeTheCallReturns) {
  TempDir dir;
  const std::string path = dir.File("save/slot one/prefs.sqlite");  // missing folders are created
  auto store = OpenOrFail(path);
  ASSERT_TRUE(store);
  EXPECT_EQ(store->Path(), path);
  store->SetString("1", "door1:Open\tdoor2:Close");
  store->SetInt("SavedLevel", 3);
  store->SetFloat("ZuraviRozorov_Data_Volume", 0.5f);
  store->DeleteKey("SavedLevel");

  RawDb raw(path);  // a second connection sees the committed rows while the store is still open
  EXPECT_EQ(raw.QueryText("SELECT value FROM prefs WHERE key = '1'"), "door1:Open\tdoor2:Close");
  EXPECT_EQ(raw.QueryText("SELECT kind FROM prefs WHERE key = 'ZuraviRozorov_Data_Volume'"), "float");
  EXPECT_EQ(raw.QueryText("SELECT count(*) FROM prefs WHERE key = 'SavedLevel'"), "0");
  // The journal mode is kept in the database file, so the second connection reports what the store
  // set. In WAL mode readers do not wait for a writer, so this connection can read beside the open
  // store.
  EXPECT_EQ(raw.QueryText("PRAGMA journal_mode"), "wal");
}

// A file that is not a usable store, described by the bytes to put at the store's path.
struct DamageCase {
  std::string name;
  std::function<std::string(const TempDir&)> makeBytes;
  size_t recovered = 0;  // entries still readable, copied into the new store
};

// A generator with a fixed seed, so each run sees the same bytes. A shorter result is the start of
// a longer one: RandomBytes(84) equals the first 84 bytes of RandomBytes(8192). The top byte of
// the state is taken because the low bits of such a generator repeat quickly.
std::string RandomBytes(size_t size) {
  std::string bytes(size, '\0');
  uint32_t state = 12345;
  for (auto& c : bytes) {
    state = state * 1664525u + 1013904223u;
    c = static_cast<char>(state >> 24);
  }
  return bytes;
}

// A real store with several pages of entries whose pages after the first are overwritten.
std::string StoreWithBrokenPages(const TempDir& dir) {
  const std::string path = dir.File("source.sqlite");
  {
    auto store = OpenOrFail(path);
    if (!store) return "";
    // 200 values of 500 bytes make 100000 bytes, so the rows spill far beyond the first 4096
    // bytes. The block's end closes the store, which folds the write-ahead log into the main file
    // before it is read.
    for (int i = 0; i < 200; ++i) store->SetString("key" + std::to_string(i), std::string(500, 'a' + i % 26));
  }
  std::string bytes = ReadFile(path);
  // The first 4096 bytes stay, so the file still starts with a valid database header while the
  // rest is a fixed pattern, beginning with 0xA5 at i = 4096 since the low byte of 4096 * 7 is 0.
  for (size_t i = 4096; i < bytes.size(); ++i) bytes[i] = static_cast<char>(0xA5 ^ (i * 7));
  return bytes;
}

// A real store whose key index page is overwritten: reading the rows still works, only an integrity check sees it.
std::string StoreWithBrokenKeyIndex(const TempDir& dir) {
  const std::string path = dir.File("source.sqlite");
  {
    auto store = OpenOrFail(path);
    if (!store) return "";
    for (int i = 0; i < 50; ++i) store->SetInt("key" + std::to_string(i), i);
  }
  int root = 0, pageSize = 0;
  {
    RawDb raw(path);
    root = std::atoi(raw.QueryText("SELECT rootpage FROM sqlite_master WHERE type = 'index'").c_str());
    pageSize = std::atoi(raw.QueryText("PRAGMA page_size").c_str());
  }
  std::string bytes = ReadFile(path);
  // SQLite numbers pages from 1, so with 4096-byte pages root page 3 starts at byte 8192.
  const size_t offset = static_cast<size_t>(root - 1) * static_cast<size_t>(pageSize);
  EXPECT_GT(root, 1);
  EXPECT_LE(offset + static_cast<size_t>(pageSize), bytes.size());
  // EXPECT records a failure but does not stop, so this return is what keeps the loop below inside
  // the buffer. The empty result then ends the calling test.
  if (root < 2 || offset + static_cast<size_t>(pageSize) > bytes.size()) return "";
  for (size_t i = 0; i < static_cast<size_t>(pageSize); ++i) bytes[offset + i] = static_cast<char>(0x5A ^ (i * 13));
  return bytes;
}

// A sound SQLite file with a table that is not the store's. It shows that opening as a database is
// not enough to be accepted; the case expects no entries from it.
std::string ForeignDatabase(const TempDir& dir) {
  const std::string path = dir.File("other.sqlite");
  {
    RawDb raw(path);
    EXPECT_EQ(raw.Exec("CREATE TABLE scores(name TEXT, points INTEGER); INSERT INTO scores VALUES('a', 1);"), "");
  }
  return ReadFile(path);
}

void PrintTo(const DamageCase& c, std::ostream* os) { *os << c.name; }

class SqlitePreferenceStoreDamagedFile : public ::testing::TestWithParam<DamageCase> {};

TEST_P(SqlitePreferenceStoreDamagedFile, IsReportedKeptAsideAndReplacedByANewStoreWithWhatCouldBeRead) {
  TempDir dir;
  const std::string path = dir.File("prefs.sqlite");
  // The bytes are made before the log capture starts, so what the helper stores log does not count
  // towards the single error expected below.
  const std::string original = GetParam().makeBytes(dir);
  ASSERT_FALSE(original.empty());
  WriteFile(path, original);

  ScopedLogCapture log;
  std::string aside;
  {
    auto store = OpenOrFail(path);
    ASSERT_TRUE(store);
    ASSERT_TRUE(store->DamagedFile().has_value());
    const auto& report = *store->DamagedFile();
    aside = report.asidePath;
    EXPECT_EQ(report.path, path);
    EXPECT_EQ(aside.rfind(path + ".damaged-", 0), 0u) << aside;
    EXPECT_FALSE(report.reason.empty());
    EXPECT_TRUE(AnyContains(log->Texts(LogLevel::Error), {path, aside, report.reason}))
        << Joined(log->Texts(LogLevel::Error));
    EXPECT_EQ(store->Keys().size(), GetParam().recovered);
    EXPECT_EQ(report.recovered, GetParam().recovered);
    EXPECT_EQ(log->Texts(LogLevel::Error).size(), 1u) << Joined(log->Texts(LogLevel::Error));
    store->SetString("Tutorial", "Completed");
  }
  EXPECT_TRUE(FileHolds(aside, original)) << "the damaged file must be kept byte for byte";

  log->Clear();
  auto again = OpenOrFail(path);
  ASSERT_TRUE(again);
  EXPECT_FALSE(again->DamagedFile().has_value());
  EXPECT_EQ(again->GetString("Tutorial"), "Completed");
  // The recovered entries and the new key "Tutorial": 51 for BrokenKeyIndex, 1 for the other
  // cases.
  EXPECT_EQ(again->Keys().size(), GetParam().recovered + 1);
  EXPECT_EQ(log->Texts(LogLevel::Error), std::vector<std::string>{});
  EXPECT_TRUE(FileHolds(aside, original));
}

// HeaderOnly passes the length 16 so that the string keeps the zero byte ending SQLite's
// signature; with 84 more bytes it has exactly the 100 bytes of a database header. BrokenKeyIndex
// alone expects entries back, as its rows lie outside the overwritten page.
INSTANTIATE_TEST_SUITE_P(
    Cases, SqlitePreferenceStoreDamagedFile,
    ::testing::Values(DamageCase{"TextFile", [](const TempDir&) { return std::string("SavedLevel=3\n1=door1:Open\n"); }},
                      DamageCase{"RandomBytes", [](const TempDir&) { return RandomBytes(8192); }},
                      DamageCase{"HeaderOnly",
                                 [](const TempDir&) { return std::string("SQLite format 3\0", 16) + RandomBytes(84); }},
                      DamageCase{"BrokenPages", StoreWithBrokenPages},
                      DamageCase{"BrokenKeyIndex", StoreWithBrokenKeyIndex, 50},
                      DamageCase{"OtherProgramsDatabase", ForeignDatabase}),
    [](const auto& info) { return info.param.name; });

// Builds the name in UTC with a resolution of one second: time 0 gives ".damaged-19700101-000000"
// after the path. The test below relies on the store forming its names the same way; otherwise the
// decoys would block nothing.
std::string StampedAsideName(const std::string& path, std::time_t when) {
  std::tm utc{};
  gmtime_r(&when, &utc);
  char stamp[32];
  std::strftime(stamp, sizeof stamp, "%Y%m%d-%H%M%S", &utc);
  return path + ".damaged-" + stamp;
}

TEST(SqlitePreferenceStore, SettingAsideNeverOverwritesEarlierFiles) {
  TempDir dir;
  const std::string path = dir.File("prefs.sqlite");
  // Files already sitting where this second's (and the next seconds') aside names point.
  std::vector<std::string> decoys;
  const std::time_t now = std::time(nullptr);
  // The decoys cover the current second and the two after it, so the store meets a taken name even
  // if the clock moves on a little during the rounds.
  for (int s = 0; s < 3; ++s) {
    decoys.push_back(StampedAsideName(path, now + s));
    WriteFile(decoys.back(), "decoy " + std::to_string(s));
  }
  ScopedLogCapture log;
  std::vector<std::string> asides;
  for (int round = 0; round < 3; ++round) {
    // The previous round's store is already closed, so its file at path can be replaced. Rounds
    // that fall in the same second also compete with each other for an aside name.
    WriteFile(path, "not a database, round " + std::to_string(round));
    auto store = OpenOrFail(path);
    ASSERT_TRUE(store && store->DamagedFile());
    asides.push_back(store->DamagedFile()->asidePath);
  }
  for (int s = 0; s < 3; ++s) EXPECT_EQ(ReadFile(decoys[s]), "decoy " + std::to_string(s));
  for (int round = 0; round < 3; ++round) {
    EXPECT_EQ(ReadFile(asides[round]), "not a database, round " + std::to_string(round)) << asides[round];
    for (const auto& decoy : decoys) EXPECT_NE(asides[round], decoy);
    for (int other = 0; other < round; ++other) EXPECT_NE(asides[round], asides[other]);
  }
}

TEST(SqlitePreferenceStore, CompanionFilesGoAsideUntouchedWithTheDamagedFile) {
  // Neither file may be changed on the way: SQLite must not delete the log nor fold it into the damaged file.
  for (bool validHeader : {false, true}) {
    SCOPED_TRACE(validHeader ? "damaged store with a database header" : "not a database at all");
    TempDir dir;
    const std::string path = dir.File("prefs.sqlite");
    const std::string main = validHeader ? StoreWithBrokenPages(dir) : RandomBytes(4096);
    const std::string staleLog = RandomBytes(5000);
    WriteFile(path, main);
    WriteFile(path + "-wal", staleLog);
    ScopedLogCapture log;
    auto store = OpenOrFail(path);
    ASSERT_TRUE(store && store->DamagedFile());
    EXPECT_TRUE(FileHolds(store->DamagedFile()->asidePath, main));
    EXPECT_TRUE(FileHolds(store->DamagedFile()->asidePath + "-wal", staleLog));
    store->SetInt("SavedLevel", 2);
    store.reset();
    store = OpenOrFail(path);
    ASSERT_TRUE(store);
    EXPECT_FALSE(store->DamagedFile());
    // Had the stale log stayed at its old path, it would lie beside the new store's file. One key
    // and no damage report show that nothing of the old files came back.
    EXPECT_EQ(store->Keys(), std::vector<std::string>{"SavedLevel"});
  }
}

// Problems that are not damage: Open fails with a message naming the file and leaves everything in place.
TEST(SqlitePreferenceStore, OpenFailuresThatAreNotDamageTouchNothing) {
  struct Case {
    const char* name;
    std::function<void(const std::string& path)> prepare;
  };
  const Case cases[] = {
      {"path is a folder", [](const std::string& path) { std::filesystem::create_directories(path + "/inside"); }},
      {"store written by a newer version",
       [](const std::string& path) {
         {
           // The store is closed before the raw connection raises user_version, so that number is
           // the one thing that makes an otherwise good file unacceptable.
           auto store = OpenOrFail(path);
           if (store) store->SetInt("SavedLevel", 1);
         }
         RawDb raw(path);
         EXPECT_EQ(raw.Exec("PRAGMA user_version=2"), "");
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    const std::string path = dir.File("prefs.sqlite");
    c.prepare(path);
    std::vector<std::filesystem::path> before;
    for (const auto& e : std::filesystem::directory_iterator(dir.Path())) before.push_back(e.path());
    const std::string bytes = std::filesystem::is_regular_file(path) ? ReadFile(path) : "";

    ScopedLogCapture log;
    auto opened = SqlitePreferenceStore::Open(path);
    ASSERT_FALSE(opened.Ok());
    EXPECT_NE(opened.ErrorMessage().find(path), std::string::npos) << opened.ErrorMessage();
    EXPECT_TRUE(log->Contains(LogLevel::Error, opened.ErrorMessage()));

    std::vector<std::filesystem::path> after;
    for (const auto& e : std::filesystem::directory_iterator(dir.Path())) after.push_back(e.path());
    std::sort(before.begin(), before.end());
    std::sort(after.begin(), after.end());
    EXPECT_EQ(after, before) << "no file set aside or created";
    if (!bytes.empty()) {
      EXPECT_TRUE(FileHolds(path, bytes));
    }
  }
}

TEST(SqlitePreferenceStore, UnreadableEntriesAreSkippedWithAWarningAndLeftInTheFile) {
  TempDir dir;
  const std::string path = dir.File("prefs.sqlite");
  {
    auto store = OpenOrFail(path);
    ASSERT_TRUE(store);
    store->SetInt("good", 1);
  }
  {
    RawDb raw(path);
    // 10000000000 does not fit a 32-bit int, whose largest value is 2147483647, and 'colour' is
    // not one of the store's kinds.
    EXPECT_EQ(raw.Exec("INSERT INTO prefs VALUES('too big', 'int', 10000000000);"
                       "INSERT INTO prefs VALUES('odd', 'colour', 'red');"),
              "");
  }
  ScopedLogCapture log;
  auto store = OpenOrFail(path);
  ASSERT_TRUE(store);
  EXPECT_FALSE(store->DamagedFile());
  EXPECT_EQ(store->SkippedEntryCount(), 2u);
  EXPECT_EQ(store->Keys(), std::vector<std::string>{"good"});
  EXPECT_TRUE(AnyContains(log->Texts(LogLevel::Warning), {"'too big'", path}));
  EXPECT_TRUE(AnyContains(log->Texts(LogLevel::Warning), {"'odd'", path}));
  store->SetInt("too big", 5);  // setting the key again replaces the unreadable row
  store.reset();
  RawDb raw(path);
  EXPECT_EQ(raw.QueryText("SELECT value FROM prefs WHERE key = 'too big'"), "5");
  EXPECT_EQ(raw.QueryText("SELECT kind FROM prefs WHERE key = 'odd'"), "colour");
}

TEST(SqlitePreferenceStore, FailedWritesAreLoggedKeptInMemoryAndRetried) {
  TempDir dir;
  const std::string path = dir.File("prefs.sqlite");
  // The short wait makes each blocked write below give up after about 20 ms instead of holding up
  // the test.
  auto store = OpenOrFail(path, {.busyTimeoutMs = 20});
  ASSERT_TRUE(store);
  store->SetInt("SavedLevel", 1);
  store->SetString("gone later", "x");

  ScopedLogCapture log;
  auto blocker = std::make_unique<RawDb>(path);
  ASSERT_EQ(blocker->Exec("BEGIN IMMEDIATE"), "");  // another connection holds the write lock

  store->SetString("1", "door1:Open\tdoor2:Close");
  store->DeleteKey("gone later");
  // Failed calls and unsaved keys are counted apart. Both are 2 here, but after the next
  // successful write the unsaved count falls to 0 while the failure count stays at 2.
  EXPECT_EQ(store->FailedWriteCount(), 2u);
  EXPECT_EQ(store->UnsavedKeyCount(), 2u);
  ASSERT_TRUE(store->LastWriteError().has_value());
  EXPECT_NE(store->LastWriteError()->message.find(path), std::string::npos);
  // The first failure is reported, the second only counted.
  EXPECT_EQ(log->Texts(LogLevel::Error).size(), 1u) << Joined(log->Texts(LogLevel::Error));
  EXPECT_TRUE(AnyContains(log->Texts(LogLevel::Error), {path, "'1'", "counted, not logged"}))
      << Joined(log->Texts(LogLevel::Error));
  // This session still sees its own changes.
  EXPECT_EQ(store->GetString("1"), "door1:Open\tdoor2:Close");
  EXPECT_FALSE(store->HasKey("gone later"));

  ASSERT_EQ(blocker->Exec("COMMIT"), "");
  store->SetInt("SavedLevel", 2);  // succeeds, and carries the earlier changes with it
  EXPECT_EQ(store->UnsavedKeyCount(), 0u);
  EXPECT_EQ(store->FailedWriteCount(), 2u);
  EXPECT_TRUE(AnyContains(log->Texts(LogLevel::Info), {path, "work again", "saved 2 earlier", "2 failed writes"}))
      << Joined(log->Texts(LogLevel::Info));

  // A change still failing when the store closes is tried once more on close.
  ASSERT_EQ(blocker->Exec("BEGIN IMMEDIATE"), "");
  store->SetString("Tutorial", "Completed");
  EXPECT_EQ(store->UnsavedKeyCount(), 1u);
  // The lock is released with no further write to the store, so only its closing can still save
  // "Tutorial".
  ASSERT_EQ(blocker->Exec("COMMIT"), "");
  blocker.reset();
  store.reset();

  store = OpenOrFail(path);
  ASSERT_TRUE(store);
  EXPECT_EQ(store->GetString("1"), "door1:Open\tdoor2:Close");
  EXPECT_FALSE(store->HasKey("gone later"));
  EXPECT_EQ(store->GetInt("SavedLevel"), 2);
  EXPECT_EQ(store->GetString("Tutorial"), "Completed");
}

TEST(SqlitePreferenceStore, ChangesNeverSavedAreNamedWhenTheStoreCloses) {
  TempDir dir;
  const std::string path = dir.File("prefs.sqlite");
  auto store = OpenOrFail(path, {.busyTimeoutMs = 20});
  ASSERT_TRUE(store);
  // The lock is held until the end of the test, so the last attempt made on closing fails too and
  // the lost key has to be named in the log.
  RawDb blocker(path);
  ASSERT_EQ(blocker.Exec("BEGIN IMMEDIATE"), "");
  ScopedLogCapture log;
  store->SetInt("key_clear_count", 1);
  store.reset();
  EXPECT_TRUE(AnyContains(log->Texts(LogLevel::Error), {"never saved", path, "'key_clear_count'"}))
      << Joined(log->Texts(LogLevel::Error));
}

// Runs `work` in a child process, which writes one byte to `ackFd` each time a write has returned; once
// `acks` bytes have arrived the child is killed with SIGKILL at once.
void RunChildAndKill(const std::function<void(int ackFd)>& work, int acks) {
  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  // The child gets a copy of the parent's memory, so what work captured by reference is readable
  // there, but changes to it do not reach the parent; results come back through the file and the
  // pipe.
  const pid_t pid = fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    close(fds[0]);
    work(fds[1]);
    for (;;) pause();  // the parent kills us; never return into the test runner
  }
  // With the parent's copy of the write end closed, a child that exits early ends the pipe and
  // read returns 0 at once. Otherwise the loop would wait for the poll timeout.
  close(fds[1]);
  int received = 0;
  while (received < acks) {
    pollfd p{fds[0], POLLIN, 0};
    // Waits up to 30 seconds for each byte, so a child that hangs ends the loop rather than
    // blocking the test run.
    if (poll(&p, 1, 30000) <= 0) break;
    char byte;
    if (read(fds[0], &byte, 1) != 1) break;
    ++received;
  }
  // SIGKILL cannot be caught, so no cleanup runs in the child after it. The child is killed and
  // reaped before the assertions, which may return early and would leave it running.
  kill(pid, SIGKILL);
  int status = 0;
  waitpid(pid, &status, 0);
  close(fds[0]);
  ASSERT_EQ(received, acks) << "the child stopped before reporting its writes";
  ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << "status " << status;
}

void Ack(int fd) {
  const char byte = 1;
  if (write(fd, &byte, 1) != 1) _exit(4);
}

// Assertions in the child would not reach the parent's results, so a failed open ends the process
// instead. The parent then sees fewer acknowledgements than it asked for.
std::unique_ptr<SqlitePreferenceStore> OpenInChild(const std::string& path) {
  auto opened = SqlitePreferenceStore::Open(path);
  if (!opened.Ok()) _exit(3);
  return std::move(opened).Value();
}

TEST(SqlitePreferenceStore, AWriteThatReturnedSurvivesSigkillRightAfter) {
  TempDir dir;
  const std::string path = dir.File("prefs.sqlite");
  struct Write {
    std::string key;
    PreferenceValue value;
  };
  // The children share one file, so each opens what the killed one before it left. After the sixth
  // write "1" holds the Int 7 and SavedLevel holds 4.
  const std::vector<Write> writes = {
      {"SavedLevel", 3},
      {"ZuraviRozorov_Data_Volume", 0.25f},
      {"1", std::string("door1:Open\tdoor2:Close")},
      {"Stage1Player", R"({"items":["鍵","メモ"],"hint":"扉:閉"})" + std::string(2048, ' ')},
      {"SavedLevel", 4},             // overwrite
      {"1", 7},                      // type change
      {"Tutorial", std::string("")}, // empty text
  };
  MemoryPreferenceStore expected;
  for (const auto& w : writes) {
    SCOPED_TRACE("key " + w.key);
    RunChildAndKill(
        [&](int ackFd) {
          auto store = OpenInChild(path);
          if (const int* i = std::get_if<int>(&w.value)) store->SetInt(w.key, *i);
          if (const float* f = std::get_if<float>(&w.value)) store->SetFloat(w.key, *f);
          if (const auto* s = std::get_if<std::string>(&w.value)) store->SetString(w.key, *s);
          // Sent only after the setter has returned, so the kill cannot come before the write the
          // parent is about to check.
          Ack(ackFd);
        },
        1);
    expected.Put(w.key, w.value);
    auto store = OpenOrFail(path);
    ASSERT_TRUE(store);
    EXPECT_FALSE(store->DamagedFile());
    EXPECT_EQ(DumpPreferencesJson(*store), DumpPreferencesJson(expected));
  }
}

// The child writes as fast as it can and is killed at an arbitrary moment, most likely in the middle of a
// write: every write it reported is there, the file is intact, and each write is all-or-nothing.
TEST(SqlitePreferenceStore, SigkillDuringAStreamOfWritesLosesNothingReportedAndLeavesTheFileIntact) {
  // The text carries its own number and a letter derived from it, so a mixed or cut-off value is
  // noticed: text(27) is "27:" followed by 2000 times 'b'.
  auto text = [](int i) { return std::to_string(i) + ":" + std::string(2000, static_cast<char>('a' + i % 26)); };
  for (int acks : {1, 25, 150}) {
    SCOPED_TRACE("killed after " + std::to_string(acks) + " reported writes");
    TempDir dir;
    const std::string path = dir.File("prefs.sqlite");
    RunChildAndKill(
        [&](int ackFd) {
          auto store = OpenInChild(path);
          for (int i = 1;; ++i) {
            store->SetInt("counter", i);
            store->SetString("text", text(i));
            Ack(ackFd);
          }
        },
        acks);
    {
      // This check comes before the store opens the file, as the store would set a damaged one
      // aside and leave a new one in its place.
      RawDb raw(path);
      EXPECT_EQ(raw.QueryText("PRAGMA integrity_check"), "ok");
    }
    auto store = OpenOrFail(path);
    ASSERT_TRUE(store);
    EXPECT_FALSE(store->DamagedFile());
    const int counter = store->GetInt("counter");
    // The child goes on writing between its last counted byte and the kill, so the counter may
    // have passed acks.
    EXPECT_GE(counter, acks);
    const std::string got = store->GetString("text");
    const int textIndex = std::atoi(got.c_str());
    // The number and the text are written separately, number first. A kill between them leaves the
    // text one behind, for example counter 26 with text 25.
    EXPECT_TRUE(textIndex == counter || textIndex == counter - 1) << "counter " << counter << ", text " << textIndex;
    EXPECT_EQ(got, text(textIndex));
  }
}

}  // namespace
}  // namespace zr
