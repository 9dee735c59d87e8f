#include "game_state/EscapeEditorUtility.h"

#include "game_state/Data.h"
#include "game_state/EventAction.h"
#include "game_state/PendingErase.h"
#include "game_state/SaveDataInLevel.h"
#include "game_state/Seams.h"
#include "platform/core/Log.h"
#include "platform/runtime/Engine.h"
#include "platform/services/ServiceSettings.h"

namespace zr {

std::string EscapeEditorUtility::DataKey::CurrentLevel() { return SelectDataKey(std::to_string(Data::CurrentLevel())); }
std::string EscapeEditorUtility::DataKey::SavedLevel() { return SelectDataKey("SavedLevel"); }
std::string EscapeEditorUtility::DataKey::KeyClearCount() { return SelectDataKey("key_clear_count"); }
std::string EscapeEditorUtility::DataKey::SaveKeyOpenedTitleLineWindow() {
  return SelectDataKey("save_key_opened_title_line_window");
}

std::string EscapeEditorUtility::SelectDataKey(const std::string& key) {
  auto& hook = GameStateSeams().selectedEpisodeId;
  if (!hook) return key;
  std::optional<std::string> id = hook();
  if (!id) return key;
  return key + "_" + *id;
}

std::string EscapeEditorUtility::ConnectId(const std::string& id) {
  int buildIndex = -1;
  if (Engine* engine = Engine::Current())
    if (Scene* scene = engine->Scenes().ActiveScene()) buildIndex = scene->BuildIndex();
  return std::to_string(buildIndex) + id;
}

Result<std::string> EscapeEditorUtility::ToStringFromStateEnum(StateEnum value) {
  if (const char* name = StateEnumName(value)) return std::string(name);
  return MakeError("ToStringFromStateEnum : " + std::to_string(static_cast<int32_t>(value)) +
                   " is not a StateEnum value (invalid operation)");
}

namespace {
bool g_raisingSave = false;
}  // namespace

void EscapeEditorUtility::DataSave(bool isDetaErase) {
  if (!isDetaErase) {
    // A save cycle started by a listener of the cycle's own Save event would raise it again without end; the
    // cycle under way writes the map once its raise is over, so the nested one has nothing to add.
    if (g_raisingSave) return;
    // The level's erase waits for its scene change: objects must not write their states into a fresh map.
    if (PendingErase::IsHeld(DataKey::CurrentLevel())) return;
    SaveDataInLevel handle;
    g_raisingSave = true;
    struct Reset {
      ~Reset() { g_raisingSave = false; }
    } reset;
    EventAction::OnSave();
    handle.Save();
    return;
  }
  SaveDataInLevel handle;
  handle.Delete();
  Data::EndCurrentLevel();
  if (auto& destroyAll = GameStateSeams().destroyAllInventories) destroyAll();
}

void EscapeEditorUtility::DeleteCacheDatas(bool includeSpPoosition) {
  if (includeSpPoosition)
    if (auto& drop = GameStateSeams().dropPlayerPositionCache) drop();
  SaveDataInLevel::DeleteCachedSaveData();
}

std::string EscapeEditorUtility::LineFriendUrl() { return CurrentServiceSettings().Text(LINE_FRIEND_URL); }

void EscapeEditorUtility::OpenSubscribeLINEAccount() {
  std::string url = LineFriendUrl();
  if (url.empty()) {
    Log::Info(std::string("OpenSubscribeLINEAccount: no messenger page is set (service setting ") + LINE_FRIEND_URL +
              " of game.json); nothing is opened");
    return;
  }
  if (auto& open = GameStateSeams().openApplication) open(url);
}

void EscapeEditorUtility::OpenTwitterAccountHome() {
  if (auto& open = GameStateSeams().openTwitterAccount) open(TWITTER_ACCOUNT_USER_NAME);
}

}  // namespace zr
