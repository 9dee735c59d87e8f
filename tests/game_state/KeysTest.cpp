/*
 * Pins the exact spelling of preference keys and object ids, because a value saved under one key
 * is not found under another. The key functions ask the GameStateSeams hook for the selected
 * episode whenever they are called, whereas a SaveDataInLevel handle keeps the key it was built
 * with. Further tests cover ids prefixed with the scene's build index, constants that other code
 * relies on, and the hooks through which outside pages are opened.
 */
#include <gtest/gtest.h>

#include "GameStateFixture.h"
#include "platform/services/ServiceSettings.h"

namespace zr::test {
namespace {

using Keys = GameStateTest;

struct KeyCase {
  const char* name;
  // Held as a function and not as a finished string, so that the same key can be worked out again
  // after the episode hook has changed.
  std::string (*key)();
  const char* standAlone;
  const char* inEpisode;  // with episode ep3 selected
};

const KeyCase kKeys[] = {
    {"level store", &EscapeEditorUtility::DataKey::CurrentLevel, "0", "0_ep3"},
    {"saved level", &EscapeEditorUtility::DataKey::SavedLevel, "SavedLevel", "SavedLevel_ep3"},
    {"clear count", &EscapeEditorUtility::DataKey::KeyClearCount, "key_clear_count", "key_clear_count_ep3"},
    {"title line window", &EscapeEditorUtility::DataKey::SaveKeyOpenedTitleLineWindow,
     "save_key_opened_title_line_window", "save_key_opened_title_line_window_ep3"},
    {"hint count", &Data::DataKey::NumberOfHitsStr, "ZuraviRozorov_Data_NumberOfHits",
     "ZuraviRozorov_Data_NumberOfHits_ep3"},
    {"hints limited", &Data::DataKey::IsHintsLimitedStr, "ZuraviRozorov_Data_IsHintsLimited",
     "ZuraviRozorov_Data_IsHintsLimited_ep3"},
    {"last ended level", &Data::DataKey::LastEndedLevelStr, "ZuraviRozorov_Data_LastEndedScene",
     "ZuraviRozorov_Data_LastEndedScene_ep3"},
    {"current level", &Data::DataKey::CurrentLevelStr, "ZuraviRozorov_Data_CurrentLevel",
     "ZuraviRozorov_Data_CurrentLevel_ep3"},
    {"current level name", &Data::DataKey::CurrentLevelNameStr, "ZuraviRozorov_Data_CurrentLevelName",
     "ZuraviRozorov_Data_CurrentLevelName_ep3"},
};

TEST_F(Keys, EveryPerEpisodeKeyCarriesTheSelectedEpisodeId) {
  for (const auto& k : kKeys) {
    SCOPED_TRACE(k.name);
    // Has to be cleared on each pass, since the pass before ended with ep3 selected.
    GameStateSeams().selectedEpisodeId = nullptr;
    EXPECT_EQ(k.key(), k.standAlone);
    // A connected container manager with nothing selected is the same as the stand-alone build.
    GameStateSeams().selectedEpisodeId = []() -> std::optional<std::string> { return std::nullopt; };
    EXPECT_EQ(k.key(), k.standAlone);
    SelectEpisode("ep3");
    EXPECT_EQ(k.key(), k.inEpisode);
  }
  // The player-wide keys never do.
  EXPECT_STREQ(Data::DataKey::IS_OFF_SOUND_STR, "ZuraviRozorov_Data_IsOffSound");
  EXPECT_STREQ(Data::DataKey::VOLUME_STR, "ZuraviRozorov_Data_Volume");
}

TEST_F(Keys, LevelStoreKeyFollowsTheCurrentLevelAndIsFixedPerHandle) {
  SelectEpisode("第2話");
  Data::SetCurrentLevel(12);
  // The key is fixed here, from level 12 and the selected episode. If it followed the later change
  // to level 13, a handle would save one level's data under another level's key.
  SaveDataInLevel store;
  EXPECT_EQ(store.GetDataKey(), "12_第2話");
  store.AddData("door01", "Open");
  store.Save();
  EXPECT_EQ(prefs.GetString("12_第2話"), "door01:Open");
  EXPECT_TRUE(prefs.HasKey("ZuraviRozorov_Data_CurrentLevel_第2話"));
  Data::SetCurrentLevel(13);
  EXPECT_EQ(store.GetDataKey(), "12_第2話");
}

TEST_F(Keys, SaveCycleInAnEpisodeWritesUnderTheEpisodeKey) {
  SelectEpisode("ep3");
  // The probe stores itself when DataSave raises Save. The current level starts at 0, which with
  // ep3 gives the key "0_ep3".
  AddProbe("door01", StateEnum::Open);
  EscapeEditorUtility::DataSave(false);
  EXPECT_EQ(prefs.GetString("0_ep3", "<absent>"), "door01:Open");
  EXPECT_FALSE(prefs.HasKey("0"));
}

TEST_F(Keys, ConnectIdPrefixesTheActiveScenesBuildIndex) {
  // The prefix is the position in the build list, not the scene's name: the fixture's scene is the
  // second entry and so has index 1, and Room4 below is the fifth and has index 4.
  EXPECT_EQ(EscapeEditorUtility::ConnectId("lamp"), "1lamp");
  engine.Scenes().SetBuildList({{"Title", ""}, {"1", ""}, {"2", ""}, {"3", ""}, {"Room4", ""}});
  engine.Scenes().CreateEmptySceneNow("Room4");
  EXPECT_EQ(EscapeEditorUtility::ConnectId("lamp"), "4lamp");
  EXPECT_EQ(EscapeEditorUtility::ConnectId("lamp_a"), "4lamp_a");
  // An empty id is not rejected; the prefix is returned alone.
  EXPECT_EQ(EscapeEditorUtility::ConnectId(""), "4");
  // A scene outside the build list has the index -1.
  engine.Scenes().CreateEmptySceneNow("Scratch");
  EXPECT_EQ(EscapeEditorUtility::ConnectId("lamp"), "-1lamp");
}

TEST(KeysWithoutEngine, ConnectIdWithoutAnEngineUsesMinusOne) {
  // This test does without the fixture because the fixture creates an engine. The assertion stops
  // it early if one is still current, as the -1 would then prove nothing about the missing engine.
  ASSERT_EQ(Engine::Current(), nullptr);
  EXPECT_EQ(EscapeEditorUtility::ConnectId("lamp"), "-1lamp");
}

TEST(EscapeEditorConstants, ValuesUsedByOtherSubsystems) {
  EXPECT_FLOAT_EQ(EscapeEditorUtility::UNLOCK_CORRECT_WAIT_TIME, 0.3f);
  EXPECT_STREQ(EscapeEditorUtility::DOOR_LOCK_ANOTHER_PROGRESS, "fake_open_id_because_locked");
  EXPECT_STREQ(EscapeEditorUtility::TWITTER_ACCOUNT_USER_NAME, "Quillmoor_Co");
  // This constant is the name of a setting, not an address: the test of the studio pages stores
  // the address under this very name.
  EXPECT_STREQ(EscapeEditorUtility::LINE_FRIEND_URL, "LINE_FRIEND_URL");
}

TEST_F(Keys, StudioPagesOpenThroughTheExternalApplicationHooks) {
  std::vector<std::string> opened;
  // Without the hooks nothing happens.
  EscapeEditorUtility::OpenSubscribeLINEAccount();
  EscapeEditorUtility::OpenTwitterAccountHome();
  GameStateSeams().openApplication = [&](const std::string& url) { opened.push_back("app " + url); };
  GameStateSeams().openTwitterAccount = [&](const std::string& user) { opened.push_back("twitter " + user); };
  // No messenger address is set by default, and an empty one opens nothing.
  EscapeEditorUtility::OpenSubscribeLINEAccount();
  EscapeEditorUtility::OpenTwitterAccountHome();
  // The application hook was set as well, so its absence from the list shows that the missing
  // address held the call back.
  EXPECT_EQ(opened, (std::vector<std::string>{"twitter Quillmoor_Co"}));
  EXPECT_EQ(EscapeEditorUtility::LineFriendUrl(), "");
  // A setting that is present but empty must act like a missing one, so the list stays at one
  // entry.
  engine.SetService(std::make_shared<ServiceSettings>(nlohmann::ordered_json{{"LINE_FRIEND_URL", ""}}));
  EscapeEditorUtility::OpenSubscribeLINEAccount();
  EXPECT_EQ(opened.size(), 1u);
  // The game's own address, from its service settings.
  engine.SetService(std::make_shared<ServiceSettings>(
      nlohmann::ordered_json{{"LINE_FRIEND_URL", "https://messenger.example.org/studio"}}));
  // The address is looked up at the time of the call, so the settings just put in place of the
  // empty ones take effect without a restart.
  EscapeEditorUtility::OpenSubscribeLINEAccount();
  EXPECT_EQ(opened, (std::vector<std::string>{"twitter Quillmoor_Co", "app https://messenger.example.org/studio"}));
}

}  // namespace
}  // namespace zr::test
