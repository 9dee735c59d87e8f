/*
 * Reads and writes the player-wide settings behind the static fields. Each setter stores the value
 * first and then sets its field, so with no preference store the field still changes and only the
 * saving is lost. Init fills fields from the store, SetHints then settles the hint allowance, and
 * the increment and decrement calls go through SetNumberOfHits so that their results are stored
 * too.
 */
#include "game_state/Data.h"

#include <cstdint>
#include <limits>

#include "game_state/EscapeEditorUtility.h"
#include "game_state/GameStatePrefs.h"
#include "platform/core/Log.h"
#include "platform/prefs/PreferenceStore.h"

namespace zr {

namespace {

using U = EscapeEditorUtility;

// Logs the key and returns null when there is no store; the Store helpers then skip the write.
PreferenceStore* PrefsForWrite(const std::string& key) {
  PreferenceStore* prefs = CurrentPrefs();
  if (!prefs) Log::Error("Data : no preference store; \"" + key + "\" was not saved.");
  return prefs;
}

void StoreInt(const std::string& key, int value) {
  if (PreferenceStore* prefs = PrefsForWrite(key)) prefs->SetInt(key, value);
}
void StoreFloat(const std::string& key, float value) {
  if (PreferenceStore* prefs = PrefsForWrite(key)) prefs->SetFloat(key, value);
}
void StoreString(const std::string& key, const std::string& value) {
  if (PreferenceStore* prefs = PrefsForWrite(key)) prefs->SetString(key, value);
}

}  // namespace

// The keys are built on each call because the selected episode can change: with id "Ep3" selected,
// this one ends in "NumberOfHits_Ep3".
std::string Data::DataKey::NumberOfHitsStr() { return U::SelectDataKey("ZuraviRozorov_Data_NumberOfHits"); }
std::string Data::DataKey::IsHintsLimitedStr() { return U::SelectDataKey("ZuraviRozorov_Data_IsHintsLimited"); }
std::string Data::DataKey::LastEndedLevelStr() { return U::SelectDataKey("ZuraviRozorov_Data_LastEndedScene"); }
std::string Data::DataKey::CurrentLevelStr() { return U::SelectDataKey("ZuraviRozorov_Data_CurrentLevel"); }
std::string Data::DataKey::CurrentLevelNameStr() { return U::SelectDataKey("ZuraviRozorov_Data_CurrentLevelName"); }

// The level name follows with no separator, so "Stage2" turns a key ending in "_Ep3" into one
// ending in "_Ep3Stage2". The name must be set before a per-level write; while it is empty the
// shared key is used.
std::string Data::HintWriteKey(const std::string& key) {
  return IsHintsForCurrentLevel ? key + _currentLevelName : key;
}

void Data::SetIsOffSound(bool value) {
  StoreInt(DataKey::IS_OFF_SOUND_STR, value ? 1 : 0);
  _isOffSound = value;
}

void Data::SetVolume(float value) {
  StoreFloat(DataKey::VOLUME_STR, value);
  _volume = value;
}

void Data::SetNumberOfHits(int value) {
  StoreInt(HintWriteKey(DataKey::NumberOfHitsStr()), value);
  _numberOfHints = value;
}

void Data::SetIsHintsLimited(bool value) {
  StoreInt(HintWriteKey(DataKey::IsHintsLimitedStr()), value ? 1 : 0);
  _isHintsLimited = value;
}

void Data::SetLastEndedLevel(const std::string& value) {
  StoreString(DataKey::LastEndedLevelStr(), value);
  _lastEndedLevel = value;
}

void Data::SetCurrentLevel(int value) {
  StoreInt(DataKey::CurrentLevelStr(), value);
  _currentLevel = value;
}

void Data::SetCurrentLevelName(const std::string& value) {
  StoreString(DataKey::CurrentLevelNameStr(), value);
  _currentLevelName = value;
}

void Data::Init() {
  PreferenceStore* prefs = CurrentPrefs();
  // True implies a non-null prefs, which is why the reads below use the pointer without another
  // check.
  auto has = [&](const std::string& key) { return prefs && prefs->HasKey(key); };
  const std::string countKey = DataKey::NumberOfHitsStr();
  const std::string limitedKey = DataKey::IsHintsLimitedStr();
  // The count is the stored count (0 when absent); it is not set a second time from another key.
  _numberOfHints = has(countKey) ? prefs->GetInt(countKey, 0) : 0;
  _isHintsLimited = has(limitedKey) && prefs->GetInt(limitedKey, 0) == 1;
  _isOffSound = false;
  _volume = has(DataKey::VOLUME_STR) ? prefs->GetFloat(DataKey::VOLUME_STR, 1) : 1;
  const std::string lastKey = DataKey::LastEndedLevelStr();
  _lastEndedLevel = has(lastKey) ? prefs->GetString(lastKey) : std::string();
}

// In shared mode the two keys are checked separately. If 3 hints are configured and nothing is
// stored, 3 is written; after one is spent, the next call finds 2 and keeps it. In per-level mode
// the configured values overwrite both.
void Data::SetHints(bool isHintsLimited, int numberOfHints) {
  if (IsHintsForCurrentLevel) {
    SetIsHintsLimited(isHintsLimited);
    SetNumberOfHits(numberOfHints);
    return;
  }
  PreferenceStore* prefs = CurrentPrefs();
  const std::string limitedKey = DataKey::IsHintsLimitedStr();
  const std::string countKey = DataKey::NumberOfHitsStr();
  // A stored value is kept, and read into its field so that the hint button shows what is stored.
  if (prefs && prefs->HasKey(limitedKey)) _isHintsLimited = prefs->GetInt(limitedKey, 0) == 1;
  else SetIsHintsLimited(isHintsLimited);
  if (prefs && prefs->HasKey(countKey)) _numberOfHints = prefs->GetInt(countKey, 0);
  else SetNumberOfHits(numberOfHints);
}

namespace {
// No bounds are applied, but the sum is kept inside the stored 32-bit range instead of overflowing.
int AddClamped(int a, int64_t b) {
  // The sum is taken in 64 bits, so 2147483647 + 1 is seen as too large and held at 2147483647.
  int64_t sum = static_cast<int64_t>(a) + b;
  if (sum > std::numeric_limits<int>::max()) return std::numeric_limits<int>::max();
  if (sum < std::numeric_limits<int>::min()) return std::numeric_limits<int>::min();
  return static_cast<int>(sum);
}
}  // namespace

void Data::IncrementHints(int count) { SetNumberOfHits(AddClamped(_numberOfHints, count)); }
// Widening before the negation matters for the lowest int, whose negative does not fit in an int.
// Taking 1 from 0 stores -1.
void Data::DecrementHints(int decr) { SetNumberOfHits(AddClamped(_numberOfHints, -static_cast<int64_t>(decr))); }

void Data::EndCurrentLevel() { SetLastEndedLevel(_currentLevelName); }

// Clears only the fields; stored values stay and can be loaded again by Init.
void Data::ResetToStartValues() {
  IsHintsForCurrentLevel = false;
  _isOffSound = false;
  _volume = 0;
  _numberOfHints = 0;
  _isHintsLimited = false;
  _lastEndedLevel.clear();
  _currentLevel = 0;
  _currentLevelName.clear();
}

}  // namespace zr
