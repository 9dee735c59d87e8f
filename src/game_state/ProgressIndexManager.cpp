/*
 * Mirrors the level's progress flags between memory and the level state store. The constructor
 * rebuilds them from stored entries; later changes update the vector and its entry together, then
 * run the save cycle. Entries are built from the level number read at construction, so an instance
 * stays with that level.
 */
#include "game_state/ProgressIndexManager.h"

#include <charconv>

#include "game_state/EscapeEditorUtility.h"
#include "game_state/GameStatePrefs.h"
#include "platform/core/Log.h"
#include "platform/prefs/PreferenceStore.h"

namespace zr {

namespace {
int ReadSavedLevel() {
  PreferenceStore* prefs = CurrentPrefs();
  return prefs ? prefs->GetInt(EscapeEditorUtility::DataKey::SavedLevel(), 0) : 0;
}
}  // namespace

ProgressIndexManager::ProgressIndexManager(int length)
    : _progress(static_cast<size_t>(length > 0 ? length : 0), false), _currentLevelIndex(ReadSavedLevel()) {
  const int count = static_cast<int>(_progress.size());
  for (int i = 0; i < count; ++i) {
    std::string id = FlagId(i);
    std::optional<std::string> entry = _sdil.GetState(id);
    if (!entry || entry->empty()) continue;
    // The flag named by the stored value is set, not necessarily flag i.
    int flag = -1;
    const char* first = entry->data();
    const char* last = first + entry->size();
    // The whole text must be a number in range: with five flags "4" sets flag 4, while "4a" and
    // "5" are logged and skipped.
    auto [ptr, ec] = std::from_chars(first, last, flag);
    if (ec != std::errc() || ptr != last || flag < 0 || flag >= count) {
      Log::Error("ProgressIndexManager : data\"" + id + "\" holds \"" + *entry + "\", which is not a flag index below " +
                 std::to_string(count) + "; ignored.");
      continue;
    }
    _progress[static_cast<size_t>(flag)] = true;
  }
}

// Level 3 and index 2 give "3HintProgressIndex2".
std::string ProgressIndexManager::FlagId(int index) const {
  return std::to_string(_currentLevelIndex) + SAVEDATA_PROGRESS_INDEX + std::to_string(index);
}

void ProgressIndexManager::AddFlagEntry(int index) { _sdil.AddData(FlagId(index), std::to_string(index)); }

void ProgressIndexManager::OnUnlock(int progressId) {
  const int length = static_cast<int>(_progress.size());
  // With five flags, id 5 sets flag 4; ids 0 and 6 change no flag but still reach the save.
  if (progressId >= 1 && length >= progressId) {
    _progress[static_cast<size_t>(progressId - 1)] = true;
    AddFlagEntry(progressId - 1);
  }
  EscapeEditorUtility::DataSave(false);
}

void ProgressIndexManager::OnUnLockDirectly(int progressId, bool isUnlock) {
  const int length = static_cast<int>(_progress.size());
  if (progressId < 0 || progressId - 1 > length) {
    EscapeEditorUtility::DataSave(false);
    return;
  }
  if (progressId >= length) return;
  const auto index = static_cast<size_t>(progressId);
  // Stops a repeated clear from reaching RemoveData, which logs an error for an absent id.
  if (_progress[index] == isUnlock) return;
  _progress[index] = isUnlock;
  if (isUnlock) AddFlagEntry(progressId);
  else _sdil.RemoveData(FlagId(progressId));
  EscapeEditorUtility::DataSave(false);
}

// Flags true, true, false give 2; a result of 0 alone cannot tell an untouched first flag from a
// finished level.
int ProgressIndexManager::GetStatus() const {
  for (size_t i = 0; i < _progress.size(); ++i)
    if (!_progress[i]) return static_cast<int>(i);
  return 0;
}

}  // namespace zr
