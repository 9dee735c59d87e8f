#pragma once
// Preference keys of the level, the save cycle, cache clean-up, state texts and shared constants.
#include <string>

#include "game_state/StateEnum.h"
#include "platform/core/Result.h"

namespace zr {

class EscapeEditorUtility {
 public:
  // Default delay between a correct password and the unlock, in seconds.
  static constexpr float UNLOCK_CORRECT_WAIT_TIME = 0.3f;
  // The id a door reports while its state is LockAnotherProgress.
  static constexpr const char* DOOR_LOCK_ANOTHER_PROGRESS = "fake_open_id_because_locked";
  // The number of answer pages a hint record holds.
  static constexpr int ANSWER_PAGE_MAXNUM = 6;
  // The studio's social network account.
  static constexpr const char* TWITTER_ACCOUNT_USER_NAME = "Quillmoor_Co";
  // The service setting (game.json "services") that holds the address of the studio's messenger page. It is the
  // game's own to set; without it (the default) the page is not opened.
  static constexpr const char* LINE_FRIEND_URL = "LINE_FRIEND_URL";
  // The address set under LINE_FRIEND_URL; "" when none is set.
  static std::string LineFriendUrl();

  // Per-episode preference keys, all through SelectDataKey.
  struct DataKey {
    // The current level number of Data as decimal text: where the level state store lives.
    static std::string CurrentLevel();
    static std::string SavedLevel();                    // "SavedLevel"
    static std::string KeyClearCount();                 // "key_clear_count"
    static std::string SaveKeyOpenedTitleLineWindow();  // "save_key_opened_title_line_window"
  };

  // key, "_" and the selected episode's id while an episode is selected in the lobby; else key unchanged.
  static std::string SelectDataKey(const std::string& key);
  // The active scene's decimal build index immediately followed by id (-1 when there is no active scene
  // or it is not in the build list).
  static std::string ConnectId(const std::string& id);
  // The stored name of a state; a value outside -1..6 is an invalid operation and gives an error value.
  static Result<std::string> ToStringFromStateEnum(StateEnum value);

  // The save cycle. false: raise EventAction's Save so every enabled object writes its state, then write the
  // level store. true: delete the level store, record the level as ended, destroy the kept inventory canvases.
  static void DataSave(bool isDetaErase);
  // Drops the cached level store (and first, with the flag, the active scene's cached player positions).
  static void DeleteCacheDatas(bool includeSpPoosition);

  // Open the studio's messenger page and social network account through the external-application utility. An
  // empty messenger address opens nothing.
  static void OpenSubscribeLINEAccount();
  static void OpenTwitterAccountHome();
};

}  // namespace zr
