/*
 * The positions live in one static map from build index to text, shared by all instances. The
 * first constructor that finds the map unset reads it from the preference store, and later ones
 * reuse it. Add changes the map in memory only; Save writes the whole map out. The map does not
 * record which data key it came from, so it has to be dropped before an instance for another key
 * is made.
 */
#include "views/SavePlayerPosition.h"

#include <charconv>
#include <cmath>
#include <nlohmann/json.hpp>

#include "game_state/EscapeEditorUtility.h"
#include "game_state/GameStatePrefs.h"
#include "game_state/PendingErase.h"
#include "platform/core/Log.h"
#include "platform/prefs/PreferenceStore.h"

namespace zr {

SavePlayerPosition::SavePlayerPosition(int buildIndex)
    : _buildIndex(buildIndex), _dataKey(EscapeEditorUtility::DataKey::CurrentLevel() + _player) {
  // A loaded map counts as loaded even when it is empty, so a missing key is not looked up again.
  if (_data) return;
  // The map exists before any read can fail, so every early return below leaves an empty map that
  // Add can fill.
  _data.emplace();
  PreferenceStore* prefs = CurrentPrefs();
  if (!prefs || !prefs->HasKey(_dataKey)) return;
  std::string text = prefs->GetString(_dataKey);
  auto fail = [&](const std::string& why) {
    Log::Error("ZuraviRozorov: the player positions under the preference key \"" + _dataKey + "\" cannot be read (" +
               why + "); they start empty");
    // Entries read before the bad one go too: the text is taken whole or not at all.
    _data->clear();
  };
  // With exceptions turned off, malformed text comes back as a discarded value.
  nlohmann::json j = nlohmann::json::parse(text, nullptr, false);
  if (j.is_discarded()) {
    fail("not JSON");
    return;
  }
  if (!j.is_object() || !j.contains("items") || !j["items"].is_array()) {
    fail("no \"items\" array");
    return;
  }
  for (const auto& item : j["items"]) {
    if (!item.is_object() || !item.contains("key") || !item["key"].is_number_integer() || !item.contains("value") ||
        !item["value"].is_string()) {
      fail("an item without an integer \"key\" and a text \"value\"");
      return;
    }
    (*_data)[item["key"].get<int>()] = item["value"].get<std::string>();
  }
}

// Writes the shortest digits that read back to the same float: (1.5, 0, -2) becomes "1.5;0;-2". A
// non-finite component is written as 0, because Parse would reject the whole text otherwise.
std::string SavePlayerPosition::Format(Vec3 position) {
  std::string out;
  for (float v : {position.x, position.y, position.z}) {
    char buf[32];
    auto [end, ec] = std::to_chars(buf, buf + sizeof buf, std::isfinite(v) ? v : 0.0f);
    if (!out.empty()) out += ';';
    out.append(buf, ec == std::errc() ? end : buf);
  }
  return out;
}

std::optional<Vec3> SavePlayerPosition::Parse(const std::string& text) {
  float values[3];
  size_t pos = 0;
  for (int i = 0; i < 3; ++i) {
    size_t end = text.find(';', pos);
    // The first two numbers must be followed by a separator and the third must not, so "1;2" and
    // "1;2;3;4" both fail.
    if ((i < 2) != (end != std::string::npos)) return std::nullopt;
    if (end == std::string::npos) end = text.size();
    const char* first = text.data() + pos;
    const char* last = text.data() + end;
    if (first != last && *first == '+') return std::nullopt;
    auto [p, ec] = std::from_chars(first, last, values[i]);
    // Requiring the parse to stop exactly at `last` rejects trailing characters, as in "1.5x", and
    // empty parts.
    if (ec != std::errc() || p != last || !std::isfinite(values[i])) return std::nullopt;
    pos = end + 1;
  }
  return Vec3{values[0], values[1], values[2]};
}

void SavePlayerPosition::Add(Vec3 position) {
  if (!_data) return;
  (*_data)[_buildIndex] = Format(position);
}

bool SavePlayerPosition::HasPosition() const {
  if (!_data) return false;
  auto it = _data->find(_buildIndex);
  return it != _data->end() && Parse(it->second).has_value();
}

Vec3 SavePlayerPosition::GetPosition() const {
  if (!_data) return {};
  auto it = _data->find(_buildIndex);
  if (it == _data->end()) return {};
  return Parse(it->second).value_or(Vec3{});
}

void SavePlayerPosition::Save() {
  // The positions of a level whose erase waits for its scene change stay deleted.
  if (PendingErase::IsHeld(_dataKey)) {
    // Dropping the map as well keeps the next instance from finding the deleted positions in
    // memory.
    _data.reset();
    return;
  }
  PreferenceStore* prefs = CurrentPrefs();
  if (!prefs || !_data) return;
  nlohmann::json items = nlohmann::json::array();
  for (auto& [key, value] : *_data) items.push_back({{"key", key}, {"value", value}});
  prefs->SetString(_dataKey, nlohmann::json{{"items", items}}.dump());
}

void SavePlayerPosition::Delete() {
  if (PreferenceStore* prefs = CurrentPrefs()) prefs->DeleteKey(_dataKey);
  _data.reset();
}

void SavePlayerPosition::DeleteCachedSaveData() { _data.reset(); }

}  // namespace zr
