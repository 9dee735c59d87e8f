/*
 * Checks the static Data class against an in-memory preference store: which key a setter writes,
 * how hint allowances are counted and restored, and what Init loads. Data's values live for the
 * whole process, so the fixture resets them around each test, and a test that stands for a new
 * process puts values into prefs first or resets the fields alone. Getter and raw key are often
 * compared side by side, so that a value which reached only the field or only the store is
 * noticed.
 */
#include <gtest/gtest.h>

#include "GameStateFixture.h"

namespace zr::test {
namespace {

using PlayerData = GameStateTest;

TEST_F(PlayerData, EveryPropertyWritesThroughToItsKey) {
  SelectEpisode("ep3");
  Data::SetIsOffSound(true);
  Data::SetVolume(0.25f);
  Data::SetNumberOfHits(4);
  Data::SetIsHintsLimited(true);
  Data::SetLastEndedLevel("Room1");
  Data::SetCurrentLevel(2);
  Data::SetCurrentLevelName("部屋2");
  EXPECT_TRUE(Data::IsOffSound());
  EXPECT_FLOAT_EQ(Data::Volume(), 0.25f);
  EXPECT_EQ(Data::NumberOfHits(), 4);
  EXPECT_TRUE(Data::IsHintsLimited());
  EXPECT_EQ(Data::LastEndedLevel(), "Room1");
  EXPECT_EQ(Data::CurrentLevel(), 2);
  EXPECT_EQ(Data::CurrentLevelName(), "部屋2");
  // Comparing the whole dump also shows that no further key was written. Volume and the sound flag
  // have no _ep3 suffix because they belong to the player, not to an episode.
  EXPECT_EQ(DumpPreferencesJson(prefs, -1),
            "{\"ZuraviRozorov_Data_CurrentLevelName_ep3\":{\"string\":\"部屋2\"},"
            "\"ZuraviRozorov_Data_CurrentLevel_ep3\":{\"int\":2},"
            "\"ZuraviRozorov_Data_IsHintsLimited_ep3\":{\"int\":1},"
            "\"ZuraviRozorov_Data_IsOffSound\":{\"int\":1},"
            "\"ZuraviRozorov_Data_LastEndedScene_ep3\":{\"string\":\"Room1\"},"
            "\"ZuraviRozorov_Data_NumberOfHits_ep3\":{\"int\":4},"
            "\"ZuraviRozorov_Data_Volume\":{\"float\":0.25}}");
}

TEST_F(PlayerData, HintKeysCarryTheLevelsSceneNameWhenTheAllowanceIsPerLevel) {
  struct Case {
    const char* name;
    bool episode;
    bool perLevel;
    const char* countKey;
  };
  const Case cases[] = {
      {"shared, stand-alone", false, false, "ZuraviRozorov_Data_NumberOfHits"},
      {"shared, in episode", true, false, "ZuraviRozorov_Data_NumberOfHits_ep3"},
      {"per level, stand-alone", false, true, "ZuraviRozorov_Data_NumberOfHitsRoom2"},
      {"per level, in episode", true, true, "ZuraviRozorov_Data_NumberOfHits_ep3Room2"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The cases share one store and one hook, so both are cleared here; otherwise the episode or
    // keys of the case before would leak into this one.
    for (const auto& key : prefs.Keys()) prefs.DeleteKey(key);
    GameStateSeams().selectedEpisodeId = nullptr;
    if (c.episode) SelectEpisode("ep3");
    Data::IsHintsForCurrentLevel = c.perLevel;
    // The name must be set before the count, because the per-level key is built from it: ep3 and
    // Room2 give the ending NumberOfHits_ep3Room2.
    Data::SetCurrentLevelName("Room2");
    Data::SetNumberOfHits(0);
    Data::DecrementHints();  // at 0: stores -1, no bounds
    // 99 is the fallback for an absent key, so a write that went to another key shows up as 99.
    EXPECT_EQ(prefs.GetInt(c.countKey, 99), -1);
    EXPECT_EQ(Data::NumberOfHits(), -1);
    std::string limitedKey = std::string(c.countKey);
    // 12 is the length of "NumberOfHits". The swap turns NumberOfHits_ep3Room2 into
    // IsHintsLimited_ep3Room2, which checks that both keys take the same suffix.
    limitedKey.replace(limitedKey.find("NumberOfHits"), 12, "IsHintsLimited");
    Data::SetIsHintsLimited(true);
    EXPECT_EQ(prefs.GetInt(limitedKey, 99), 1);
  }
}

TEST_F(PlayerData, IncrementAndDecrementAreUnbounded) {
  Data::SetNumberOfHits(2);
  Data::IncrementHints();
  EXPECT_EQ(prefs.GetInt("ZuraviRozorov_Data_NumberOfHits"), 3);
  Data::IncrementHints(10);
  EXPECT_EQ(Data::NumberOfHits(), 13);
  Data::DecrementHints(20);
  EXPECT_EQ(prefs.GetInt("ZuraviRozorov_Data_NumberOfHits"), -7);
  Data::DecrementHints();
  EXPECT_EQ(Data::NumberOfHits(), -8);
  // Extreme amounts stay inside the stored range instead of overflowing.
  Data::IncrementHints(std::numeric_limits<int>::max());
  // The count is -8 before the first of these calls and max - 8 after it, so the second sum would
  // pass the int range and must stop at max.
  Data::IncrementHints(std::numeric_limits<int>::max());
  EXPECT_EQ(Data::NumberOfHits(), std::numeric_limits<int>::max());
  // Taking away min means adding 2^31, an amount that int itself cannot hold, so a plain negation
  // would overflow before the sum is even made.
  Data::DecrementHints(std::numeric_limits<int>::min());
  EXPECT_EQ(Data::NumberOfHits(), std::numeric_limits<int>::max());
}

TEST_F(PlayerData, SharedAllowanceIsWrittenOnceOnAFreshInstallation) {
  Data::SetHints(true, 3);
  EXPECT_EQ(prefs.GetInt("ZuraviRozorov_Data_IsHintsLimited", 99), 1);
  EXPECT_EQ(prefs.GetInt("ZuraviRozorov_Data_NumberOfHits", 99), 3);
  EXPECT_TRUE(Data::IsHintsLimited());
  EXPECT_EQ(Data::NumberOfHits(), 3);

  // Lowers the stored count to 2, so that the kept allowance can be told from both the first 3 and
  // the 8 offered next. SetHints finds the stored keys and leaves them as they are.
  Data::DecrementHints();
  Data::SetHints(false, 8);
  EXPECT_EQ(prefs.GetInt("ZuraviRozorov_Data_IsHintsLimited"), 1);
  EXPECT_EQ(prefs.GetInt("ZuraviRozorov_Data_NumberOfHits"), 2);

  // A new process whose level-select screen was skipped: the stored allowance reaches the fields.
  Data::ResetToStartValues();
  // Only the fields are reset, not prefs, so the limited flag and the count of 2 checked below can
  // come from nowhere but the store.
  Data::SetHints(false, 8);
  EXPECT_TRUE(Data::IsHintsLimited());
  EXPECT_EQ(Data::NumberOfHits(), 2);
}

TEST_F(PlayerData, PerLevelAllowanceRestoresTheConfiguredCountAtEveryStart) {
  Data::IsHintsForCurrentLevel = true;
  Data::SetCurrentLevelName("Room1");
  // The second pass begins with 1 left in the store and must give 3 again: unlike the shared
  // allowance, a per-level count is refilled by SetHints.
  for (int start = 0; start < 2; ++start) {
    SCOPED_TRACE(start);
    Data::SetHints(true, 3);
    EXPECT_EQ(prefs.GetInt("ZuraviRozorov_Data_NumberOfHitsRoom1"), 3);
    EXPECT_EQ(prefs.GetInt("ZuraviRozorov_Data_IsHintsLimitedRoom1"), 1);
    EXPECT_EQ(Data::NumberOfHits(), 3);
    Data::DecrementHints();
    Data::DecrementHints();
    EXPECT_EQ(prefs.GetInt("ZuraviRozorov_Data_NumberOfHitsRoom1"), 1);
  }
  EXPECT_FALSE(prefs.HasKey("ZuraviRozorov_Data_NumberOfHits"));
}

TEST_F(PlayerData, InitWithoutStoredValuesGivesVolumeOneSoundOnNoFinishedLevel) {
  Data::Init();
  EXPECT_FLOAT_EQ(Data::Volume(), 1.0f);
  EXPECT_FALSE(Data::IsOffSound());
  EXPECT_EQ(Data::LastEndedLevel(), "");
  EXPECT_EQ(Data::NumberOfHits(), 0);
  EXPECT_FALSE(Data::IsHintsLimited());
  EXPECT_EQ(prefs.Size(), 0u);  // loading writes nothing
}

TEST_F(PlayerData, InitLoadsTheStoredValuesButNotTheSoundFlagOrTheCurrentLevel) {
  SelectEpisode("ep3");
  prefs.SetInt("ZuraviRozorov_Data_NumberOfHits_ep3", 5);
  prefs.SetInt("ZuraviRozorov_Data_IsHintsLimited_ep3", 1);
  // The sound flag and, below, the current level are stored on purpose: the start values expected
  // after Init show that it does not read them.
  prefs.SetInt("ZuraviRozorov_Data_IsOffSound", 1);
  prefs.SetFloat("ZuraviRozorov_Data_Volume", 0.5f);
  prefs.SetString("ZuraviRozorov_Data_LastEndedScene_ep3", "Room3");
  prefs.SetInt("ZuraviRozorov_Data_CurrentLevel_ep3", 3);
  Data::Init();
  // The count is the stored count, not the limited flag read from the other key.
  EXPECT_EQ(Data::NumberOfHits(), 5);
  EXPECT_TRUE(Data::IsHintsLimited());
  EXPECT_FALSE(Data::IsOffSound());
  EXPECT_FLOAT_EQ(Data::Volume(), 0.5f);
  EXPECT_EQ(Data::LastEndedLevel(), "Room3");
  EXPECT_EQ(Data::CurrentLevel(), 0);
  EXPECT_EQ(Data::CurrentLevelName(), "");
}

TEST_F(PlayerData, EndCurrentLevelRecordsTheCurrentLevelsSceneName) {
  Data::SetCurrentLevelName("Room2");
  Data::EndCurrentLevel();
  EXPECT_EQ(Data::LastEndedLevel(), "Room2");
  EXPECT_EQ(prefs.GetString("ZuraviRozorov_Data_LastEndedScene"), "Room2");
}

TEST_F(PlayerData, WritesWithoutAPreferenceStoreAreReported) {
  // Without a store the setter still changes the field, so the running game keeps its volume; only
  // saving is lost, and the error names the key concerned.
  engine.SetPrefs(nullptr);
  Data::SetVolume(0.5f);
  EXPECT_FLOAT_EQ(Data::Volume(), 0.5f);
  EXPECT_EQ(Errors(), std::vector<std::string>{"Data : no preference store; \"ZuraviRozorov_Data_Volume\" was not saved."});
}

}  // namespace
}  // namespace zr::test
