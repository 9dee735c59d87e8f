// The first level of the sample game played through its passwords in two new processes, each with a save folder
// of its own: both leave the same level store, entry for entry (no id made from a run's own numbers).
#include <gtest/gtest.h>

#include <set>

#include "app/AppTestSupport.h"

namespace zr::test {
namespace {

TEST(SamplePasswords, TwoNewProcessesPlayingTheFirstLevelLeaveTheSameLevelStore) {
  const std::string script = std::string(ZR_TEST_DATA_DIR) + "/scripts/passwords.zrs";
  const std::string game = std::string(ZR_CONTENT_DIR) + "/sample";
  std::vector<std::string> stores;
  for (int run = 0; run < 2; ++run) {
    app_test::TempDir dir;
    auto played = app_test::RunZuravi({"run", game, "--script", script, "--save-dir", dir / "save"});
    ASSERT_EQ(played.code, 0) << app_test::Describe(played);
    auto prefs = app_test::RunZuravi({"prefs", dir / "save"});
    ASSERT_EQ(prefs.code, 0) << app_test::Describe(prefs);
    stores.push_back(prefs.out);
  }
  EXPECT_EQ(stores[0], stores[1]);
  // The store of level 1 holds every lid as open.
  for (const char* entry : {"2safe:Open", "letterLock:Open", "2letters:Open", "sliderLock:Open", "dialLock:Open", "tileLock:Open", "switchLock:Open",
                            "cardLock:Open", "lineLock:Open"})
    EXPECT_NE(stores[0].find(entry), std::string::npos) << entry;
}

}  // namespace
}  // namespace zr::test
