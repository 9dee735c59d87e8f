#include "game_state/SaveDataInLevel.h"

#include "game_state/EscapeEditorUtility.h"
#include "game_state/GameStatePrefs.h"
#include "game_state/LevelStateMap.h"
#include "platform/core/Log.h"
#include "platform/prefs/PreferenceStore.h"

namespace zr {

std::unique_ptr<LevelStateMap> SaveDataInLevel::_data;
std::string SaveDataInLevel::_dataLoadedKey;

namespace {

bool HoldsSeparator(const std::string& text) { return text.find_first_of(":\t") != std::string::npos; }

std::string Quoted(const std::string& label, const std::string& text) { return label + "\"" + text + "\""; }

// Pieces between TABs that split at ":" into exactly two parts with a non-empty id (AddData never writes an
// empty id); a repeated id keeps its last state.
void DeserializeInto(LevelStateMap& map, const std::string& value) {
  if (value.empty()) return;
  size_t start = 0;
  while (start <= value.size()) {
    size_t end = value.find('\t', start);
    if (end == std::string::npos) end = value.size();
    std::string_view piece(value.data() + start, end - start);
    size_t colon = piece.find(':');
    if (colon != std::string_view::npos && colon > 0 && piece.find(':', colon + 1) == std::string_view::npos)
      map.Set(std::string(piece.substr(0, colon)), std::string(piece.substr(colon + 1)));
    start = end + 1;
  }
}

// The text form: id:state entries joined by TAB, in the map's order.
std::string SerializeMap(const LevelStateMap& map) {
  std::string out;
  size_t length = 0;
  map.ForEach([&](const std::string& id, const std::string& state) { length += id.size() + state.size() + 2; });
  out.reserve(length);
  bool first = true;
  map.ForEach([&](const std::string& id, const std::string& state) {
    if (!first) out += '\t';
    first = false;
    out += id;
    out += ':';
    out += state;
  });
  return out;
}

}  // namespace

SaveDataInLevel::SaveDataInLevel() : SaveDataInLevel(EscapeEditorUtility::DataKey::CurrentLevel()) {}

SaveDataInLevel::SaveDataInLevel(std::string key) : _dataKey(std::move(key)) { LoadDataSet(_dataKey); }

void SaveDataInLevel::LoadDataSet(const std::string& key) {
  if (_data && _dataLoadedKey == key) return;
  PreferenceStore* prefs = CurrentPrefs();
  // A map cached for another level's key is written under its own key first (changes made since the last save
  // cycle stay), then replaced: this level reads and writes its own state only. A map that is empty and was
  // never stored leaves no entry behind.
  if (_data && prefs && (_data->Size() > 0 || prefs->HasKey(_dataLoadedKey)))
    prefs->SetString(_dataLoadedKey, SerializeMap(*_data));
  _data = std::make_unique<LevelStateMap>();
  _dataLoadedKey = key;
  if (prefs && prefs->HasKey(key)) DeserializeInto(*_data, prefs->GetString(key));
}

void SaveDataInLevel::Deserialized(const std::string& value) {
  if (LevelStateMap* map = Map()) DeserializeInto(*map, value);
}

LevelStateMap* SaveDataInLevel::Map() const {
  if (!_data || _dataLoadedKey != _dataKey) return nullptr;
  return _data.get();
}

LevelStateMap* SaveDataInLevel::MapForWrite(const char* operation, const std::string& id) const {
  if (!_data) return nullptr;
  if (_dataLoadedKey != _dataKey) {
    std::string line = "SaveDataInLevel : the loaded level state belongs to key " + Quoted("", _dataLoadedKey) +
                       ", not to " + Quoted("", _dataKey) + "; " + operation;
    if (!id.empty()) line += " of " + Quoted("data", id);
    Log::Error(line + " refused.");
    return nullptr;
  }
  return _data.get();
}

void SaveDataInLevel::AddData(const std::string& id, const std::string& state) {
  if (!_data || id.empty()) return;
  if (HoldsSeparator(id)) {
    Log::Error("SaveDataInLevel : " + Quoted("data", id) +
               " contains \":\" or TAB, which the saved text cannot hold; AddData refused.");
    return;
  }
  if (HoldsSeparator(state)) {
    Log::Error("SaveDataInLevel : state " + Quoted("", state) + " of " + Quoted("data", id) +
               " contains \":\" or TAB, which the saved text cannot hold; AddData refused.");
    return;
  }
  if (LevelStateMap* map = MapForWrite("AddData", id)) map->Set(id, state);
}

void SaveDataInLevel::AddData(const std::string& id, StateEnum state) {
  if (!_data || id.empty()) return;
  Result<std::string> text = EscapeEditorUtility::ToStringFromStateEnum(state);
  if (!text) {
    Log::Error("SaveDataInLevel : " + Quoted("data", id) + ": " + text.ErrorMessage() + "; AddData refused.");
    return;
  }
  AddData(id, text.Value());
}

void SaveDataInLevel::RemoveData(const std::string& id) {
  if (!_data || id.empty()) return;
  LevelStateMap* map = MapForWrite("RemoveData", id);
  if (!map) return;
  if (!map->Remove(id)) Log::Error("SaveDataInLevel : data\"" + id + "\"は存在しないため、Removeに失敗しました。");
}

std::optional<std::string> SaveDataInLevel::GetState(const std::string& id) const {
  const LevelStateMap* map = Map();
  if (!map) return std::nullopt;
  const std::string* state = map->Find(id);
  if (!state) return std::nullopt;
  return *state;
}

std::string SaveDataInLevel::Serialized() const {
  const LevelStateMap* map = Map();
  return map ? SerializeMap(*map) : std::string();
}

void SaveDataInLevel::Save() {
  // Without a map (dropped by Delete or the cache clean-up) there is nothing of this level to write.
  if (!MapForWrite("Save", {})) return;
  PreferenceStore* prefs = CurrentPrefs();
  if (!prefs) {
    Log::Error("SaveDataInLevel : no preference store; the level state of key " + Quoted("", _dataKey) +
               " was not saved.");
    return;
  }
  prefs->SetString(_dataKey, Serialized());
}

void SaveDataInLevel::Delete() {
  if (PreferenceStore* prefs = CurrentPrefs()) prefs->DeleteKey(_dataKey);
  DeleteCachedSaveData();
}

void SaveDataInLevel::DeleteCachedSaveData() {
  _data.reset();
  _dataLoadedKey.clear();
}

bool SaveDataInLevel::HasCachedData() { return _data != nullptr; }

std::optional<std::string> SaveDataInLevel::CachedDataKey() {
  if (!_data) return std::nullopt;
  return _dataLoadedKey;
}

size_t SaveDataInLevel::CachedEntryCount() { return _data ? _data->Size() : 0; }

}  // namespace zr
