#include "game_state/SaveDataInLevel.h"

#include <cstring>
#include <vector>

#include "game_state/EscapeEditorUtility.h"
#include "game_state/GameStatePrefs.h"
#include "game_state/LevelStateMap.h"
#include "platform/core/Log.h"
#include "platform/prefs/PreferenceStore.h"

namespace zr {

std::unique_ptr<LevelStateMap> SaveDataInLevel::_data;
std::string SaveDataInLevel::_dataLoadedKey;
uint64_t SaveDataInLevel::_dataGeneration = 1;

namespace {

bool HoldsSeparator(const std::string& text) {
  for (char c : text)
    if (c == ':' || c == '\t') return true;
  return false;
}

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

}  // namespace

SaveDataInLevel::SaveDataInLevel() : SaveDataInLevel(EscapeEditorUtility::DataKey::CurrentLevel()) {}

SaveDataInLevel::SaveDataInLevel(std::string key) : _dataKey(std::move(key)) { LoadDataSet(_dataKey); }

void SaveDataInLevel::LoadDataSet(const std::string& key) {
  if (_data && _dataLoadedKey == key) return;
  // A map cached for another level's key is dropped: this level reads and writes its own state only.
  _data = std::make_unique<LevelStateMap>();
  _dataLoadedKey = key;
  ++_dataGeneration;
  PreferenceStore* prefs = CurrentPrefs();
  if (prefs && prefs->HasKey(key)) DeserializeInto(*_data, prefs->GetString(key));
}

void SaveDataInLevel::Deserialized(const std::string& value) {
  if (LevelStateMap* map = Map()) DeserializeInto(*map, value);
}

LevelStateMap* SaveDataInLevel::Map() const {
  if (!_data) return nullptr;
  if (_matchedGeneration == _dataGeneration) return _data.get();
  if (_dataLoadedKey != _dataKey) return nullptr;
  _matchedGeneration = _dataGeneration;
  return _data.get();
}

LevelStateMap* SaveDataInLevel::MapForWrite(const char* operation, const std::string& id) const {
  if (!_data) return nullptr;
  if (_matchedGeneration == _dataGeneration) return _data.get();
  if (_dataLoadedKey != _dataKey) {
    std::string line = "SaveDataInLevel : the loaded level state belongs to key " + Quoted("", _dataLoadedKey) +
                       ", not to " + Quoted("", _dataKey) + "; " + operation;
    if (!id.empty()) line += " of " + Quoted("data", id);
    Log::Error(line + " refused.");
    return nullptr;
  }
  _matchedGeneration = _dataGeneration;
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
  // The state names, made once; none of them holds a separator.
  static const std::vector<std::pair<StateEnum, std::string>> names = [] {
    std::vector<std::pair<StateEnum, std::string>> out;
    for (const auto& n : DescribeEnum(StateEnum{})) out.emplace_back(n.value, n.name);
    return out;
  }();
  const std::string* name = nullptr;
  for (const auto& [value, text] : names)
    if (value == state) name = &text;
  if (!name) {
    Result<std::string> text = EscapeEditorUtility::ToStringFromStateEnum(state);
    Log::Error("SaveDataInLevel : " + Quoted("data", id) + ": " + text.ErrorMessage() + "; AddData refused.");
    return;
  }
  LevelStateMap* map = MapForWrite("AddData", id);
  if (!map || map->Update(id, *name)) return;  // an id already in the map was checked when it came in
  if (HoldsSeparator(id)) {
    Log::Error("SaveDataInLevel : " + Quoted("data", id) +
               " contains \":\" or TAB, which the saved text cannot hold; AddData refused.");
    return;
  }
  map->Set(id, *name);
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
  std::string out;
  if (!map || map->Empty()) return out;
  // "id:state" pieces joined by TABs, written straight into a text of the final length.
  size_t length = 0;
  map->ForEach([&](const std::string& id, const std::string& state) { length += id.size() + state.size() + 2; });
  out.resize(length - 1);
  char* p = out.data();
  bool first = true;
  map->ForEach([&](const std::string& id, const std::string& state) {
    if (!first) *p++ = '\t';
    first = false;
    std::memcpy(p, id.data(), id.size());
    p += id.size();
    *p++ = ':';
    std::memcpy(p, state.data(), state.size());
    p += state.size();
  });
  return out;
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
  ++_dataGeneration;
}

bool SaveDataInLevel::HasCachedData() { return _data != nullptr; }

std::optional<std::string> SaveDataInLevel::CachedDataKey() {
  if (!_data) return std::nullopt;
  return _dataLoadedKey;
}

size_t SaveDataInLevel::CachedEntryCount() { return _data ? _data->Size() : 0; }

}  // namespace zr
