// The SQLite file store under hardship: a full disk, a read-only file or folder, a write-ahead log without
// its database, an empty file, a damaged page, and inspection that must leave everything as it was.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "PrefsTestFiles.h"
#include "platform/core/Log.h"
#include "platform/prefs/SqlitePreferenceStore.h"
#include "support/QuotaVfs.h"

namespace zr {
namespace {

namespace fs = std::filesystem;
using prefs_test::FileHolds;
using prefs_test::Joined;
using prefs_test::OpenOrFail;
using prefs_test::RawDb;
using prefs_test::ReadFile;
using prefs_test::TempDir;
using prefs_test::WriteFile;
using test::QuotaVfs;
using test::ScopedDiskFull;

// Counts lines, not occurrences: a line that contains the part twice still adds one. The tests use
// it to pick one message out of a log that may hold others.
size_t CountWith(const std::vector<std::string>& lines, const std::string& part) {
  size_t n = 0;
  for (const auto& l : lines) n += l.find(part) != std::string::npos ? 1 : 0;
  return n;
}

// Every file of a folder with its bytes, to show that nothing was created, moved or changed.
std::map<std::string, std::string> Snapshot(const std::string& folder) {
  // Keyed by file name, so two snapshots compare equal whatever order the directory iterator
  // yields. Sizes and bytes count, but times and permissions do not.
  std::map<std::string, std::string> out;
  for (auto& e : fs::directory_iterator(folder)) out[e.path().filename().string()] = ReadFile(e.path().string());
  return out;
}

// Sorted because directory iteration has no fixed order. An empty folder gives an empty vector.
std::vector<std::string> Names(const std::string& folder) {
  std::vector<std::string> out;
  for (auto& e : fs::directory_iterator(folder)) out.push_back(e.path().filename().string());
  std::sort(out.begin(), out.end());
  return out;
}

// Runs in three stages: five entries saved with space available, 300 saves refused while the disk
// is full, then a reopening without the quota. The first store must close before the disk fills,
// or its entries would not be certain to be in the file.
TEST(SqliteStoreFullDisk, FirstFailureReportedOnceLaterOnesCountedAndEarlierDataKept) {
  TempDir dir;
  const std::string path = dir.File("prefs.sqlite");
  // The store's file access goes through the quota layer, which is what lets ScopedDiskFull refuse
  // its writes.
  const SqlitePreferenceStore::Options quota{.vfs = QuotaVfs::Name()};
  {
    auto store = OpenOrFail(path, quota);
    ASSERT_TRUE(store);
    for (int i = 0; i < 5; ++i) store->SetString("kept" + std::to_string(i), "before the disk filled");
  }
  ScopedLogCapture log;
  {
    // Declared before the store, so it is destroyed after it: the store closes while the disk is
    // still full and cannot save its changes at the last moment.
    ScopedDiskFull full;
    auto store = OpenOrFail(path, quota);  // reading needs no space
    ASSERT_TRUE(store);
    for (int i = 0; i < 300; ++i) store->SetString("new" + std::to_string(i), std::string(2000, 'x'));
    EXPECT_GT(QuotaVfs::RefusedWrites(), 0);
    // Every one of the 300 calls fails, and each uses a different key, so the failed writes and
    // the unsaved keys come to the same number. Setting one key twice would make them differ.
    EXPECT_EQ(store->FailedWriteCount(), 300u);
    EXPECT_EQ(store->UnsavedKeyCount(), 300u);
    EXPECT_EQ(store->GetString("new299"), std::string(2000, 'x'));  // still readable in this session
    const auto errors = log->Texts(LogLevel::Error);
    // One line for 300 failures: only the first is logged, the rest show up in the counter alone.
    ASSERT_EQ(errors.size(), 1u) << Joined(errors);
    EXPECT_NE(errors[0].find("database or disk is full"), std::string::npos) << errors[0];
    EXPECT_NE(errors[0].find(path), std::string::npos) << errors[0];
    // Flush returns how many changes are still unsaved after its attempt; with the disk still full
    // that is all 300.
    EXPECT_EQ(store->Flush(), 300u);
    // Empties the capture just before the store closes at the end of this block, so that what is
    // read next comes from closing alone.
    log->Clear();
  }
  // Closing says how many changes were lost, naming some.
  const auto closing = log->Texts(LogLevel::Error);
  ASSERT_EQ(closing.size(), 1u) << Joined(closing);
  EXPECT_NE(closing[0].find("300 changes were never saved to '" + path + "'"), std::string::npos) << closing[0];
  // The message names ten keys and sums up the rest: 300 - 10 = 290.
  EXPECT_NE(closing[0].find("and 290 more"), std::string::npos) << closing[0];

  // The file is whole and holds everything written before.
  {
    // Opened in its own block so that this raw connection is gone before the store opens the file
    // again.
    RawDb raw(path);
    EXPECT_EQ(raw.QueryText("PRAGMA integrity_check"), "ok");
  }
  auto after = OpenOrFail(path);
  ASSERT_TRUE(after);
  // Only the five "kept" entries are there; no "new" key reached the file, not even in part.
  EXPECT_EQ(after->Keys().size(), 5u);
  EXPECT_EQ(after->GetString("kept4"), "before the disk filled");
}

// Here one store stays open through the failure and the recovery, unlike the test above, where the
// store closes while the disk is full.
TEST(SqliteStoreFullDisk, WritesWorkingAgainSaveTheEarlierChanges) {
  TempDir dir;
  const std::string path = dir.File("prefs.sqlite");
  auto store = OpenOrFail(path, {.vfs = QuotaVfs::Name()});
  ASSERT_TRUE(store);
  store->SetInt("SavedLevel", 1);
  ScopedLogCapture log;
  {
    ScopedDiskFull full;
    for (int i = 0; i < 50; ++i) store->SetString("k" + std::to_string(i), std::string(3000, 'y'));
    // Without unsaved changes at this point the rest of the test would pass without showing
    // anything.
    ASSERT_GT(store->UnsavedKeyCount(), 0u);
  }
  // One ordinary write after space returns is enough: it saves its own value and carries the 50
  // waiting ones along, with no call to Flush.
  store->SetInt("SavedLevel", 2);
  EXPECT_EQ(store->UnsavedKeyCount(), 0u);
  EXPECT_EQ(CountWith(log->Texts(LogLevel::Info), "work again"), 1u) << Joined(log->Texts(LogLevel::Info));
  // Closes the store first, so the values checked below come from the file and not from this
  // store's memory.
  store.reset();
  auto after = OpenOrFail(path);
  ASSERT_TRUE(after);
  EXPECT_EQ(after->GetString("k49"), std::string(3000, 'y'));
  EXPECT_EQ(after->GetInt("SavedLevel"), 2);
}

TEST(SqliteStoreFullDisk, ANewStoreThatCannotBeMadeLeavesNoFileBehind) {
  TempDir dir;
  const std::string path = dir.File("prefs.sqlite");
  // The disk is full before the first open, so even creating the database fails.
  ScopedDiskFull full;
  ScopedLogCapture log;
  auto opened = SqlitePreferenceStore::Open(path, {.vfs = QuotaVfs::Name()});
  ASSERT_FALSE(opened.Ok());
  EXPECT_NE(opened.ErrorMessage().find(path), std::string::npos);
  // The folder is compared with an empty list, so a leftover of any name fails the test, not just
  // the three named in the message.
  EXPECT_EQ(Names(dir.Root()), std::vector<std::string>{}) << "no empty file, -wal or -shm is left";
}

// Both cases must end alike: the log is moved aside unchanged, its one entry is recovered into a
// new store, and one error tells of it.
TEST(SqliteStoreOrphanLog, ALogWithoutItsDatabaseIsSetAsideAndReported) {
  for (const bool emptyFile : {false, true}) {
    SCOPED_TRACE(emptyFile ? "beside an empty file" : "beside a missing file");
    TempDir dir;
    const std::string path = dir.File("prefs.sqlite");
    std::string log_bytes;
    {
      // A store whose data is still only in its log: copy the log while the store is open.
      auto store = OpenOrFail(path);
      ASSERT_TRUE(store);
      store->SetString("1", "door1:Open");
      // The copy has to be taken now: when the last connection closes, SQLite normally moves the
      // log's content into the database and deletes the log.
      log_bytes = ReadFile(path + "-wal");
    }
    ASSERT_FALSE(log_bytes.empty());
    fs::remove(path);
    // Closing has normally removed this file already; fs::remove just returns false when there is
    // nothing to delete.
    fs::remove(path + "-shm");
    if (emptyFile) WriteFile(path, "");
    // Puts the copied log back, so the folder now looks as if only the database had been lost or
    // emptied.
    WriteFile(path + "-wal", log_bytes);

    ScopedLogCapture log;
    auto store = OpenOrFail(path);
    ASSERT_TRUE(store);
    ASSERT_TRUE(store->DamagedFile().has_value());
    const std::string aside = store->DamagedFile()->asidePath;
    // The aside path is that of the database; the log kept beside it has the same name with "-wal"
    // added.
    EXPECT_TRUE(FileHolds(aside + "-wal", log_bytes)) << "the log is kept byte for byte";
    const auto errors = log->Texts(LogLevel::Error);
    ASSERT_EQ(errors.size(), 1u) << Joined(errors);
    EXPECT_NE(errors[0].find("write-ahead log"), std::string::npos) << errors[0];
    EXPECT_NE(errors[0].find(aside + "-wal"), std::string::npos) << errors[0];
    // The log held the whole store: its entries are in the new one.
    EXPECT_NE(errors[0].find("recovered 1 entry from the log"), std::string::npos) << errors[0];
    EXPECT_EQ(store->DamagedFile()->recovered, 1u);
    EXPECT_EQ(store->GetString("1"), "door1:Open");
    // Closing and opening again shows that the recovered entry was written to the new file, and
    // was not just held in memory.
    store.reset();
    auto again = OpenOrFail(path);
    ASSERT_TRUE(again);
    EXPECT_EQ(again->GetString("1"), "door1:Open");
  }
}

TEST(SqliteStoreOrphanLog, ALogThatHoldsNoWholeStoreIsStillKept) {
  TempDir dir;
  const std::string path = dir.File("prefs.sqlite");
  // A run of 'w' bytes lacks the magic number that starts a SQLite write-ahead log, so nothing can
  // be recovered from it. The store must still open, empty, and keep the bytes.
  const std::string junk = std::string(4128, 'w');
  WriteFile(path + "-wal", junk);
  ScopedLogCapture log;
  auto store = OpenOrFail(path);
  ASSERT_TRUE(store);
  ASSERT_TRUE(store->DamagedFile().has_value());
  EXPECT_TRUE(FileHolds(store->DamagedFile()->asidePath + "-wal", junk));
  EXPECT_TRUE(store->Keys().empty());
  EXPECT_EQ(CountWith(log->Texts(LogLevel::Error), "holds no whole store"), 1u) << Joined(log->Texts(LogLevel::Error));
}

TEST(SqliteStoreEmptyFile, AZeroByteFileBecomesANewStoreWithOneWarning) {
  TempDir dir;
  const std::string path = dir.File("prefs.sqlite");
  WriteFile(path, "");
  ScopedLogCapture log;
  {
    auto store = OpenOrFail(path);
    ASSERT_TRUE(store);
    EXPECT_TRUE(store->WasEmptyFile());
    // An empty file with no log beside it is not treated as damage, so nothing is set aside;
    // compare the orphan log test, where an empty file has a log next to it.
    EXPECT_FALSE(store->DamagedFile());
    // Leaves a value to find later, so the second open meets a real store and must neither warn
    // nor report an empty file.
    store->SetInt("SavedLevel", 1);
  }
  const auto warnings = log->Texts(LogLevel::Warning);
  ASSERT_EQ(warnings.size(), 1u) << Joined(warnings);
  EXPECT_NE(warnings[0].find("'" + path + "' is empty (0 bytes)"), std::string::npos) << warnings[0];
  log->Clear();
  auto again = OpenOrFail(path);
  ASSERT_TRUE(again);
  EXPECT_FALSE(again->WasEmptyFile());
  EXPECT_EQ(again->GetInt("SavedLevel"), 1);
  EXPECT_TRUE(log->Texts(LogLevel::Warning).empty());
}

// A store of 60 entries whose table page holding the row of "key30" is overwritten with junk.
std::string StoreWithOneBadPage(const TempDir& dir, int* rowsOnPage) {
  const std::string path = dir.File("source.sqlite");
  {
    // The block closes the store before the file is read, so the rows are in the database file and
    // not in its log. An empty result tells the caller that the setup failed.
    auto store = OpenOrFail(path);
    if (!store) return "";
    for (int i = 0; i < 60; ++i)
      store->SetString("key" + std::to_string(i), "value " + std::to_string(i) + " " + std::string(900, 'v'));
  }
  std::string bytes = ReadFile(path);
  const size_t pageSize = 4096;
  // The space after the number keeps matches exact: in the counting loop below, "value 3" without
  // it could also find "value 30".
  const size_t at = bytes.find("value 30 ");
  if (at == std::string::npos) return "";
  // Whole-number division gives the page index counted from zero: offset 20000 / 4096 is page 4,
  // which starts at byte 16384.
  const size_t page = at / pageSize;
  *rowsOnPage = 0;
  // Counts every row whose text starts on the same page, since all of them go down with it. At a
  // little over 900 bytes per value, a page holds about four.
  for (int i = 0; i < 60; ++i) {
    const size_t row = bytes.find("value " + std::to_string(i) + " ");
    if (row != std::string::npos && row / pageSize == page) ++*rowsOnPage;
  }
  // Only eight bytes change. The row text is still in the file, but without a valid header the
  // page cannot be read as part of the table.
  for (size_t i = 0; i < 8; ++i) bytes[page * pageSize + i] = static_cast<char>(0xEE);  // the page header
  return bytes;
}

TEST(SqliteStoreRecovery, EntriesOnGoodPagesAreRecoveredAndTheCountsReportedInOneMessage) {
  TempDir dir;
  const std::string path = dir.File("prefs.sqlite");
  int rowsOnPage = 0;
  const std::string damaged = StoreWithOneBadPage(dir, &rowsOnPage);
  ASSERT_FALSE(damaged.empty());
  // The damaged page must hold at least one row, or the expected loss would be zero and the test
  // would show nothing.
  ASSERT_GT(rowsOnPage, 0);
  WriteFile(path, damaged);

  ScopedLogCapture log;
  auto store = OpenOrFail(path);
  ASSERT_TRUE(store);
  ASSERT_TRUE(store->DamagedFile().has_value());
  const auto& report = *store->DamagedFile();
  // Everything off the bad page comes back: with 4 rows on that page, 56 are recovered and 4 lost.
  EXPECT_EQ(report.recovered, static_cast<size_t>(60 - rowsOnPage));
  EXPECT_EQ(report.lost, static_cast<size_t>(rowsOnPage));
  EXPECT_TRUE(report.lostExact);
  EXPECT_FALSE(store->HasKey("key30"));
  EXPECT_EQ(store->GetString("key0"), "value 0 " + std::string(900, 'v'));
  EXPECT_EQ(store->GetString("key59"), "value 59 " + std::string(900, 'v'));
  const auto errors = log->Texts(LogLevel::Error);
  ASSERT_EQ(errors.size(), 1u) << Joined(errors);
  EXPECT_NE(errors[0].find("recovered " + std::to_string(60 - rowsOnPage) + " entries, lost " +
                           std::to_string(rowsOnPage)),
            std::string::npos)
      << errors[0];
  // The file set aside must be the damaged one byte for byte, so that recovery takes nothing away
  // from it.
  EXPECT_TRUE(FileHolds(report.asidePath, damaged));
  store.reset();
  auto again = OpenOrFail(path);
  ASSERT_TRUE(again);
  EXPECT_EQ(again->Keys().size(), static_cast<size_t>(60 - rowsOnPage));
}

TEST(SqliteStoreInspect, OnlyLooksAndReportsWhatItCannotRead) {
  TempDir dir;
  const std::string folder = dir.File("save");
  fs::create_directories(folder);
  const std::string path = folder + "/prefs.sqlite";
  const SqlitePreferenceStore::Options inspect{.inspectOnly = true};
  ScopedLogCapture log;

  // Missing: an error, and nothing made.
  auto missing = SqlitePreferenceStore::Open(path, inspect);
  ASSERT_FALSE(missing.Ok());
  EXPECT_NE(missing.ErrorMessage().find("no such file"), std::string::npos) << missing.ErrorMessage();
  EXPECT_TRUE(Names(folder).empty());
  // The parent folder is missing as well; inspection must not create it on the way to the file.
  auto nested = SqlitePreferenceStore::Open(dir.File("nowhere/prefs.sqlite"), inspect);
  EXPECT_FALSE(nested.Ok());
  EXPECT_FALSE(fs::exists(dir.File("nowhere")));

  // A folder where the file should be is named as such.
  fs::create_directories(path);
  auto folderThere = SqlitePreferenceStore::Open(path, inspect);
  ASSERT_FALSE(folderThere.Ok());
  EXPECT_NE(folderThere.ErrorMessage().find("is a folder"), std::string::npos) << folderThere.ErrorMessage();
  // Removes the folder standing in the file's place. fs::remove deletes only an empty folder and
  // throws otherwise, so this also fails if the inspection put anything inside.
  fs::remove(path);

  // A store with data still in its log (a crash before the checkpoint): read through a copy.
  std::map<std::string, std::string> before;
  {
    auto store = OpenOrFail(path);
    ASSERT_TRUE(store);
    store->SetString("1", "door1:Open");
    store->SetInt("SavedLevel", 2);
    // Both files are read while the store is open, before closing folds the log into the database.
    const std::string db = ReadFile(path), wal = ReadFile(path + "-wal");
    store.reset();
    fs::remove(path + "-shm");
    // Writing the earlier bytes back undoes what closing did: the database is again without the
    // changes that only its log holds.
    WriteFile(path, db);
    WriteFile(path + "-wal", wal);
    // Taken after the last setup write, so any later difference comes from the inspection.
    before = Snapshot(folder);
  }
  {
    auto store = SqlitePreferenceStore::Open(path, inspect);
    ASSERT_TRUE(store.Ok()) << store.ErrorMessage();
    EXPECT_EQ(store.Value()->GetString("1"), "door1:Open");
    EXPECT_EQ(store.Value()->GetInt("SavedLevel"), 2);
  }
  EXPECT_EQ(Snapshot(folder), before) << "no file created, moved or changed";

  // Damaged: an error, and the file stays where it is.
  fs::remove(path + "-wal");
  // Plain text without the SQLite file header. The log was removed first so that only this file is
  // judged.
  WriteFile(path, "SavedLevel=3\n");
  before = Snapshot(folder);
  auto damaged = SqlitePreferenceStore::Open(path, inspect);
  ASSERT_FALSE(damaged.Ok());
  EXPECT_NE(damaged.ErrorMessage().find("damaged"), std::string::npos) << damaged.ErrorMessage();
  EXPECT_EQ(Snapshot(folder), before);
  // The capture has run since the start of the test, so this covers the missing, folder, readable
  // and damaged cases together.
  EXPECT_TRUE(log->Texts(LogLevel::Error).empty()) << "inspection reports through its result only";
}

// Runs fn in a child process that cannot write to files it does not own: as root, the child drops to an
// unprivileged user (root may write to read-only files); otherwise permissions already apply. The test fails
// when the child fails.
void AsUnprivileged(const TempDir& dir, const std::function<bool()>& fn) {
  // Without root, file permissions already bind this process, so fn runs here and no child is
  // needed.
  if (geteuid() != 0) {
    EXPECT_TRUE(fn());
    return;
  }
  chmod(dir.Root().c_str(), 0755);  // the unprivileged user must reach the folder
  const pid_t pid = fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    // The group must change first: once the user is no longer root, the process may not change its
    // group any more.
    if (setgid(65534) != 0 || setuid(65534) != 0) _exit(3);
    // _exit skips destructors and exit handlers, so the child neither cleans up objects copied
    // from the parent nor goes on to run further tests.
    _exit(fn() ? 0 : 1);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  // A child killed by a signal has no exit code, so this must hold before the code is read.
  ASSERT_TRUE(WIFEXITED(status)) << "status " << status;
  EXPECT_EQ(WEXITSTATUS(status), 0) << "the unprivileged child failed (3: could not drop privileges)";
}

TEST(SqliteStoreReadOnly, AReadOnlyFileOrFolderIsReadAndPlayedWithoutSaving) {
  for (const bool folderReadOnly : {false, true}) {
    SCOPED_TRACE(folderReadOnly ? "read-only folder" : "read-only file");
    TempDir dir;
    const std::string folder = dir.File("save");
    fs::create_directories(folder);
    const std::string path = folder + "/prefs.sqlite";
    {
      auto store = OpenOrFail(path);
      ASSERT_TRUE(store);
      store->SetInt("SavedLevel", 4);
    }
    chmod(path.c_str(), 0444);
    // With 0777 the child may create files beside the read-only database; with 0555 it may not.
    // The file itself is 0444 in both cases.
    chmod(folder.c_str(), folderReadOnly ? 0555 : 0777);
    const auto before = Snapshot(folder);
    AsUnprivileged(dir, [&] {
      ScopedLogCapture log;
      bool ok = true;
      // Checks go through a flag and stderr because a gtest failure recorded in a forked child
      // never reaches the parent; only the exit code does. All checks still run after one fails.
      auto check = [&](bool condition, const char* what) {
        if (!condition) std::fprintf(stderr, "read-only child: %s\n", what);
        ok = ok && condition;
      };
      {
        auto opened = SqlitePreferenceStore::Open(path);
        check(opened.Ok(), "the store opens");
        if (!opened.Ok()) {
          std::fprintf(stderr, "%s\n", opened.ErrorMessage().c_str());
          return false;
        }
        auto& store = *opened.Value();
        check(store.ReadOnlyReason().has_value(), "it says it is read-only");
        check(store.GetInt("SavedLevel") == 4, "the saved value is read");
        store.SetInt("SavedLevel", 5);
        store.SetString("1", "door1:Open");
        check(store.GetInt("SavedLevel") == 5, "changes are seen in memory");
        // Two keys were changed, "SavedLevel" and "1". They count as unsaved although no write
        // failed, as the store knows from the start that it cannot save.
        check(store.UnsavedKeyCount() == 2, "changes count as unsaved");
        check(store.FailedWriteCount() == 0, "nothing is tried on the file");
        const auto errors = log->Texts(LogLevel::Error);
        check(errors.size() == 1, "one line about it");
        check(!errors.empty() && errors[0].find("saves cannot be written") != std::string::npos, "the line says so");
        check(!errors.empty() && errors[0].find(folderReadOnly ? folder : path) != std::string::npos,
              "the line says where");
      }
      // The store has closed at the end of the block above, which adds this line to the one logged
      // on opening; hence the count by text.
      check(CountWith(log->Texts(LogLevel::Error), "2 changes were never saved") == 1, "closing says how many");
      auto inspected = SqlitePreferenceStore::Open(path, {.inspectOnly = true});
      // The value is still 4: the 5 set above lived only in that store's memory.
      check(inspected.Ok() && inspected.Value()->GetInt("SavedLevel") == 4, "inspection reads it");
      return ok;
    });
    EXPECT_EQ(Snapshot(folder), before) << "nothing in the save folder changed";
    // Gives the owner write permission again, which deleting the files inside the folder needs.
    chmod(folder.c_str(), 0755);
  }
}

}  // namespace
}  // namespace zr
