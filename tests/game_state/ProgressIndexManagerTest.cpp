/*
 * Tests hint progress flags, which ProgressIndexManager loads from the level store when it is
 * built and writes back through a save cycle. OnUnlock counts its ids from 1 and OnUnLockDirectly
 * from 0, so the same number means different flags in the two methods. The fixture counts raises
 * of Save, which tells a call that saved from one that did nothing. Where a test stands for a new
 * process, it drops the cached store and builds a second manager.
 */
#include <gtest/gtest.h>

#include "GameStateFixture.h"
#include "game_state/ProgressIndexManager.h"

namespace zr::test {
namespace {

class Progress : public GameStateTest {
 protected:
  int saves = 0;
  void SetUp() override {
    GameStateTest::SetUp();
    // This value supplies the number at the front of a flag id. The store's key comes from the
    // current level instead, which is 0 here, so ids starting with 1 are found under the key "0".
    prefs.SetInt("SavedLevel", 1);
    // Each save cycle raises Save exactly once.
    EventAction::Save.Subscribe({nullptr, "count"}, [this] { ++saves; });
  }
  static std::vector<bool> Flags(std::initializer_list<int> bits) {
    std::vector<bool> v;
    for (int b : bits) v.push_back(b != 0);
    return v;
  }
};

TEST_F(Progress, FlagIdsCarryTheLevelNumberAndOnlySetFlagsAreStored) {
  ProgressIndexManager progress(5);
  EXPECT_EQ(progress.CurrentLevelIndex(), 1);
  EXPECT_EQ(progress.FlagId(3), "1HintProgressIndex3");
  EXPECT_EQ(progress.GetProgressData(), Flags({0, 0, 0, 0, 0}));
  progress.OnUnlock(4);
  progress.OnUnlock(1);
  // Entries stand in the order of unlocking, not of index: OnUnlock(4) sets flag 3 first, then
  // OnUnlock(1) sets flag 0. Each value repeats the flag's index.
  EXPECT_EQ(prefs.GetString("0"), "1HintProgressIndex3:3\t1HintProgressIndex0:0");
  EXPECT_EQ(saves, 2);

  // The next process reads the flags back from the store.
  SaveDataInLevel::DeleteCachedSaveData();
  ProgressIndexManager again(5);
  EXPECT_EQ(again.GetProgressData(), Flags({1, 0, 0, 1, 0}));
}

TEST_F(Progress, LevelNumberIsZeroWithoutSavedLevelAndPerEpisodeWithOne) {
  prefs.DeleteKey("SavedLevel");
  EXPECT_EQ(ProgressIndexManager(2).FlagId(1), "0HintProgressIndex1");
  SelectEpisode("ep3");
  prefs.SetInt("SavedLevel_ep3", 7);
  ProgressIndexManager inEpisode(2);
  EXPECT_EQ(inEpisode.FlagId(0), "7HintProgressIndex0");
  inEpisode.OnUnlock(1);
  EXPECT_EQ(prefs.GetString("0_ep3"), "7HintProgressIndex0:0");
}

TEST_F(Progress, OnUnlockSetsFlagIdMinusOneAndAlwaysSaves) {
  struct Case {
    int progressId;
    std::vector<bool> flags;
  };
  // With five flags, ids 1 and 5 are the outermost valid ones and set flags 0 and 4. The ids 0, -1
  // and 6 change no flag but still save.
  const Case cases[] = {
      {0, Flags({0, 0, 0, 0, 0})},  {-1, Flags({0, 0, 0, 0, 0})}, {1, Flags({1, 0, 0, 0, 0})},
      {5, Flags({0, 0, 0, 0, 1})},  {6, Flags({0, 0, 0, 0, 0})},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.progressId);
    // The cache and the key both have to go, or the new manager would load the flags of the case
    // before.
    SaveDataInLevel::DeleteCachedSaveData();
    prefs.DeleteKey("0");
    saves = 0;
    ProgressIndexManager progress(5);
    progress.OnUnlock(c.progressId);
    EXPECT_EQ(progress.GetProgressData(), c.flags);
    EXPECT_EQ(saves, 1);
    EXPECT_TRUE(prefs.HasKey("0"));
  }
}

TEST_F(Progress, OnUnlockTwiceWritesTheSameEntryAndSavesTwice) {
  ProgressIndexManager progress(5);
  progress.OnUnlock(2);
  progress.OnUnlock(2);
  EXPECT_EQ(saves, 2);
  EXPECT_EQ(prefs.GetString("0"), "1HintProgressIndex1:1");
}

TEST_F(Progress, OnUnLockDirectlySetsOnceAndSavesOnlyOnChange) {
  ProgressIndexManager progress(5);
  // Here 3 is the index itself, so flag 3 is set, where OnUnlock(3) would set flag 2.
  progress.OnUnLockDirectly(3, true);
  EXPECT_EQ(progress.GetProgressData(), Flags({0, 0, 0, 1, 0}));
  EXPECT_EQ(prefs.GetString("0"), "1HintProgressIndex3:3");
  EXPECT_EQ(saves, 1);
  progress.OnUnLockDirectly(3, true);
  EXPECT_EQ(saves, 1);

  progress.OnUnLockDirectly(3, false);
  EXPECT_EQ(progress.GetProgressData(), Flags({0, 0, 0, 0, 0}));
  // The fallback "<absent>" does not appear, so clearing the last flag leaves the key in place
  // with an empty text.
  EXPECT_EQ(prefs.GetString("0", "<absent>"), "");
  EXPECT_EQ(saves, 2);
  EXPECT_TRUE(Errors().empty());
}

TEST_F(Progress, OnUnLockDirectlyOutsideTheArray) {
  struct Case {
    int progressId;
    int saves;
  };
  // Negative, or more than one past the end: saves and stops. The end itself or one past it: nothing.
  const Case cases[] = {{-1, 1}, {-5, 1}, {5, 0}, {6, 0}, {7, 1}, {100, 1}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.progressId);
    saves = 0;
    ProgressIndexManager progress(5);
    progress.OnUnLockDirectly(c.progressId, true);
    EXPECT_EQ(progress.GetProgressData(), Flags({0, 0, 0, 0, 0}));
    EXPECT_EQ(saves, c.saves);
  }
}

TEST_F(Progress, ClearingAFlagWhoseEntryIsMissingOnlyLogsTheRemoveError) {
  prefs.SetString("0", "1HintProgressIndex2:2");
  ProgressIndexManager progress(5);
  ASSERT_TRUE(progress.GetProgressData()[2]);
  // A second handle works on the same cached data, so the entry vanishes while the manager's own
  // flag stays set.
  SaveDataInLevel().RemoveData("1HintProgressIndex2");  // entry gone, flag still set
  progress.OnUnLockDirectly(2, false);
  EXPECT_FALSE(progress.GetProgressData()[2]);
  EXPECT_EQ(Errors(),
            std::vector<std::string>{"SaveDataInLevel : data\"1HintProgressIndex2\"は存在しないため、Removeに失敗しました。"});
  // The flag did change, so the cycle is still saved once despite the failed removal.
  EXPECT_EQ(saves, 1);
}

TEST_F(Progress, GetStatusIsTheFirstClearedFlag) {
  struct Case {
    std::vector<int> set;
    int length;
    int status;
  };
  // The listed ids count from 1: {1, 2, 4} sets flags 0, 1 and 3, so the first cleared flag is 2.
  // A full set gives 0, just as an empty one does, so 0 alone does not tell the two apart.
  const Case cases[] = {
      {{1, 2, 4}, 4, 2},  // set, set, cleared, set
      {{1, 2, 3, 4}, 4, 0},
      {{}, 4, 0},
      {{1, 3}, 4, 1},
      {{}, 0, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.set));
    SaveDataInLevel::DeleteCachedSaveData();
    prefs.DeleteKey("0");
    ProgressIndexManager progress(c.length);
    for (int p : c.set) progress.OnUnlock(p);
    EXPECT_EQ(progress.GetStatus(), c.status);
  }
}

TEST_F(Progress, StoredValueNamesTheFlagAndBadValuesAreIgnoredWithALine) {
  // The value decides, not the number in the id: the first entry sets flag 4 although its id ends
  // in 1. "x" and "9" are refused with an error each, while the empty value at the end is skipped
  // silently.
  prefs.SetString("0", "1HintProgressIndex1:4\t1HintProgressIndex0:x\t1HintProgressIndex2:9\t1HintProgressIndex3:");
  ProgressIndexManager progress(5);
  EXPECT_EQ(progress.GetProgressData(), Flags({0, 0, 0, 0, 1}));
  EXPECT_EQ(Errors(), (std::vector<std::string>{
                          "ProgressIndexManager : data\"1HintProgressIndex0\" holds \"x\", which is not a flag index "
                          "below 5; ignored.",
                          "ProgressIndexManager : data\"1HintProgressIndex2\" holds \"9\", which is not a flag index "
                          "below 5; ignored.",
                      }));
}

TEST_F(Progress, NegativeLengthGivesNoFlags) {
  // A negative length counts as 0, so OnUnlock(1) finds no flag to set and, as with other ids out
  // of range, still saves.
  ProgressIndexManager progress(-3);
  EXPECT_TRUE(progress.GetProgressData().empty());
  EXPECT_EQ(progress.GetStatus(), 0);
  progress.OnUnlock(1);
  EXPECT_EQ(saves, 1);
}

}  // namespace
}  // namespace zr::test
