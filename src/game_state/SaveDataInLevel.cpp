#include "game_state/SaveDataInLevel.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "game_state/EscapeEditorUtility.h"
#include "game_state/GameStatePrefs.h"
#include "game_state/LevelStateMap.h"
#include "game_state/PendingErase.h"
#include "platform/core/HotPath.h"
#include "platform/core/Log.h"
#include "platform/prefs/PreferenceStore.h"

#include <cstdint>
#include <set>
#include <string_view>

namespace zr {

std::unique_ptr<LevelStateMap> SaveDataInLevel::_data;
std::string SaveDataInLevel::_dataLoadedKey;
uint64_t SaveDataInLevel::_dataGeneration = 1;

namespace {

// Longest id or state text read from a stored text (ids and state names are short).
constexpr size_t MAX_PIECE_PART = 1024;

bool HoldsSeparator(const std::string& text) {
  for (char c : text)
    if (c == ':' || c == '\t') return true;
  return false;
}

std::string Quoted(const std::string& label, const std::string& text) { return label + "\"" + text + "\""; }

bool ValidUtf8WithoutControls(std::string_view text) {
  size_t i = 0;
  while (i < text.size()) {
    const auto c = static_cast<unsigned char>(text[i]);
    if (c < 0x80) {
      if (c < 0x20 || c == 0x7f) return false;
      ++i;
      continue;
    }
    size_t length = c >= 0xf0 ? 4 : c >= 0xe0 ? 3 : c >= 0xc2 ? 2 : 0;
    if (length == 0 || c > 0xf4 || i + length > text.size()) return false;
    uint32_t code = c & (0x7f >> length);
    for (size_t k = 1; k < length; ++k) {
      const auto d = static_cast<unsigned char>(text[i + k]);
      if ((d & 0xc0) != 0x80) return false;
      code = (code << 6) | (d & 0x3f);
    }
    // Overlong forms, surrogates and code points past U+10FFFF.
    if ((length == 3 && code < 0x800) || (length == 4 && (code < 0x10000 || code > 0x10ffff)) ||
        (code >= 0xd800 && code <= 0xdfff))
      return false;
    i += length;
  }
  return true;
}

bool IsDecimal(std::string_view text) {
  size_t i = !text.empty() && text[0] == '-' ? 1 : 0;
  if (i == text.size() || text.size() - i > 10) return false;
  for (; i < text.size(); ++i)
    if (text[i] < '0' || text[i] > '9') return false;
  return true;
}

// Whole numbers joined by commas ("1,2,0"): the order a swap puzzle keeps of its pieces.
bool IsDecimalList(std::string_view text) {
  if (text.find(',') == std::string_view::npos) return false;
  size_t start = 0;
  while (start <= text.size()) {
    size_t end = text.find(',', start);
    if (end == std::string_view::npos) end = text.size();
    if (!IsDecimal(text.substr(start, end - start))) return false;
    start = end + 1;
  }
  return true;
}

// Up to 40 bytes of a piece for a log line, with bytes that are not printable ASCII written as \xNN.
std::string ShortQuote(std::string_view piece) {
  constexpr size_t SHOWN = 40;
  std::string out = "\"";
  for (size_t i = 0; i < piece.size() && i < SHOWN; ++i) {
    const auto c = static_cast<unsigned char>(piece[i]);
    if (c >= 0x20 && c < 0x7f && c != '"' && c != '\\') {
      out += static_cast<char>(c);
    } else {
      static const char HEX[] = "0123456789ABCDEF";
      out += "\\x";
      out += HEX[c >> 4];
      out += HEX[c & 15];
    }
  }
  out += "\"";
  if (piece.size() > SHOWN) out += "... (" + std::to_string(piece.size()) + " bytes)";
  return out;
}

// Why a piece of stored text is not an entry this program can read, or null when it is one.
const char* Unreadable(std::string_view piece) {
  const size_t colon = piece.find(':');
  if (colon == std::string_view::npos || piece.find(':', colon + 1) != std::string_view::npos)
    return "not one id and one state joined by \":\"";
  if (colon == 0) return "the id is empty";
  if (colon > MAX_PIECE_PART || piece.size() - colon - 1 > MAX_PIECE_PART) return "longer than an id or state can be";
  if (!ValidUtf8WithoutControls(piece)) return "not UTF-8 text without control characters";
  return nullptr;
}

// Pieces between TABs that split at ":" into exactly two parts with a non-empty id (AddData never writes an
// empty id) become entries; a repeated id keeps its last state. Empty pieces hold nothing and are skipped.
// Every other piece is logged once and kept
// verbatim, so that the text written back still holds it. A state that is neither a state name nor a number
// is loaded as it is (readers count it as no saved state) and logged.
void DeserializeInto(LevelStateMap& map, const std::string& value, const std::string& key) {
  if (value.empty()) return;
  std::set<std::string_view> reported;
  auto report = [&](std::string_view piece, const std::string& why) {
    if (!reported.insert(piece).second) return;
    Log::Warning("SaveDataInLevel : level state " + Quoted("", key) + ": the entry " + ShortQuote(piece) + " " + why);
  };
  map.Reserve(map.Size() + 1 + static_cast<size_t>(std::count(value.begin(), value.end(), '\t')));
  const char* const end = value.data() + value.size();
  const char* p = value.data();
  for (;;) {
    // One pass over the piece finds its end (the next TAB), its colon and whether it is plain printable ASCII,
    // as what AddData writes is; any other piece takes the full check.
    const char* const first = p;
    const char* colonAt = nullptr;
    bool plain = true;
    for (; p != end; ++p) {
      const auto c = static_cast<unsigned char>(*p);
      if (c - 0x20u < 0x5fu) {  // printable ASCII
        if (c == ':') {
          plain = plain && !colonAt;
          colonAt = p;
        }
        continue;
      }
      if (c == '\t') break;
      plain = false;
    }
    const std::string_view piece(first, static_cast<size_t>(p - first));
    const bool last = p == end;
    if (!last) ++p;  // past the TAB
    if (!piece.empty()) {  // an empty piece holds nothing to read or keep (a TAB too many)
      size_t colon = colonAt ? static_cast<size_t>(colonAt - first) : std::string_view::npos;
      bool readable = true;
      if (!plain || piece.size() > MAX_PIECE_PART || colon == std::string_view::npos || colon == 0) {
        if (const char* why = Unreadable(piece)) {
          report(piece, std::string("cannot be read (") + why + "); it is kept as it is.");
          map.KeepUnreadable(std::string(piece));
          readable = false;
        } else {
          colon = piece.find(':');
        }
      }
      if (readable) {
        std::string_view state = piece.substr(colon + 1);
        if (!state.empty() && !IsDecimal(state) && !TryParseStateEnum(state) && !IsDecimalList(state))
          report(piece, "holds no state name or number; objects reading it start from their configured state.");
        map.Set(piece.substr(0, colon), state);
      }
    }
    if (last) break;
  }
}

// The text form: id:state entries joined by TAB, in the map's order, written over `out`.
void SerializeMapInto(const LevelStateMap& map, std::string& out) {
  out.clear();
  size_t length = 0;
  for (const std::string& piece : map.Unreadable()) length += piece.size() + 1;
  map.ForEach([&](const std::string& id, const std::string& state) { length += id.size() + state.size() + 2; });
  if (length == 0) return;
  // Pieces this program cannot read come first, so that for any reader the entries written now win; the text
  // is written straight at its final length.
  out.resize(length - 1);
  char* p = out.data();
  bool first = true;
  auto put = [&p](const std::string& text) {
    std::memcpy(p, text.data(), text.size());
    p += text.size();
  };
  for (const std::string& piece : map.Unreadable()) {
    if (!first) *p++ = '\t';
    first = false;
    put(piece);
  }
  map.ForEach([&](const std::string& id, const std::string& state) {
    if (!first) *p++ = '\t';
    first = false;
    put(id);
    *p++ = ':';
    put(state);
  });
}

std::string SerializeMap(const LevelStateMap& map) {
  std::string out;
  SerializeMapInto(map, out);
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
  ++_dataGeneration;
  if (prefs && prefs->HasKey(key)) DeserializeInto(*_data, prefs->GetString(key), key);
}

void SaveDataInLevel::Deserialized(const std::string& value) {
  if (LevelStateMap* map = Map()) DeserializeInto(*map, value, _dataKey);
}

LevelStateMap* SaveDataInLevel::Map() const {
  if (!_data) return nullptr;
  if (_matchedGeneration == _dataGeneration) return _data.get();
  if (_dataLoadedKey != _dataKey) return nullptr;
  _matchedGeneration = _dataGeneration;
  return _data.get();
}

LevelStateMap* SaveDataInLevel::MatchMapForWrite(const char* operation, const std::string& id) const {
  if (!_data) return nullptr;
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
  // The state names by value (Locked = -1 first), made once; none of them holds a separator. A value outside
  // the declared ones has an empty name.
  static const std::vector<std::string> names = [] {
    std::vector<std::string> out;
    for (const auto& n : DescribeEnum(StateEnum{})) {
      const auto at = static_cast<size_t>(static_cast<int64_t>(n.value) + 1);
      if (at >= out.size()) out.resize(at + 1);
      out[at] = n.name;
    }
    return out;
  }();
  const auto at = static_cast<size_t>(static_cast<int64_t>(state) + 1);
  const std::string* name = at < names.size() && !names[at].empty() ? &names[at] : nullptr;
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

ZR_LOAD_PATH std::optional<std::string> SaveDataInLevel::GetState(const std::string& id) const {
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
  // An erase under way (an exit or restart waiting for its scene change) keeps its key deleted: what objects
  // wrote into a map loaded since is dropped, not stored.
  if (PendingErase::IsHeld(_dataKey)) {
    if (_dataLoadedKey == _dataKey) DeleteCachedSaveData();
    return;
  }
  // Without a map (dropped by Delete or the cache clean-up) there is nothing of this level to write.
  if (!MapForWrite("Save", {})) return;
  PreferenceStore* prefs = CurrentPrefs();
  if (!prefs) {
    Log::Error("SaveDataInLevel : no preference store; the level state of key " + Quoted("", _dataKey) +
               " was not saved.");
    return;
  }
  // The text is built in storage kept from cycle to cycle: a save cycle allocates nothing once the level's text
  // has reached its size.
  static std::string text;
  if (const LevelStateMap* map = Map()) SerializeMapInto(*map, text);
  else text.clear();
  prefs->SetString(_dataKey, text);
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
