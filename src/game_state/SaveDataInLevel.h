#pragma once
// The level state store: one process-wide map from object id to state text, loaded lazily from one preference
// entry per level and written back as one line of text ("id:state" entries joined by TAB).
//
// A SaveDataInLevel object is a cheap handle. Its key is the current level key at construction; all handles
// share the one map. The map remembers the key it was loaded from: a handle made for another key first writes the
// cached map under the key it was loaded from (so no change is lost), then loads its own level; a handle whose
// key is not the map's (a handle kept from the previous level) neither reads nor writes it, so one level's state
// is never stored under another level's key.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "game_state/StateEnum.h"

namespace zr {

class LevelStateMap;

class SaveDataInLevel {
 public:
  // Key = EscapeEditorUtility::DataKey::CurrentLevel() now; then LoadDataSet(key).
  SaveDataInLevel();
  // A handle for an explicit key (tools and tests).
  explicit SaveDataInLevel(std::string key);

  // Loads the map from the preference entry `key` unless a map loaded from `key` is cached already; a cached map
  // of another key is written under that key first (unless it is empty and was never stored).
  void LoadDataSet(const std::string& key);
  // Adds the entries of a stored text to the loaded map: pieces between TABs that split at ":" into exactly
  // two parts, with a non-empty id, valid UTF-8 without control characters and at most 1024 bytes each. A
  // repeated id keeps its last state. Every other non-empty piece is logged once (a warning with the key and a
  // short quote) and kept verbatim: Serialized() writes such pieces first, so a save made by a newer program or
  // edited by hand is not destroyed. A state that is neither a state name nor a number is loaded and logged.
  void Deserialized(const std::string& value);

  // Sets the state of id. Nothing happens without a map or with an empty id. An id or state holding ":" or
  // TAB cannot be written in the text form and is refused with an error line.
  void AddData(const std::string& id, const std::string& state);
  // Writes the name of a state; a value outside the declared ones is refused with an error line.
  void AddData(const std::string& id, StateEnum state);
  // Removes id; an absent id writes an error line and changes nothing.
  void RemoveData(const std::string& id);
  // The stored text of id, or nothing (also when no map of this handle's key is loaded).
  std::optional<std::string> GetState(const std::string& id) const;

  // The text form of the map (kept unreadable pieces first); the empty text when the map is empty or not
  // this handle's.
  std::string Serialized() const;
  std::string GetString() const { return Serialized(); }

  // Writes Serialized() under this handle's key.
  void Save();
  // Deletes this handle's key from the preference store, then drops the cached map.
  void Delete();
  // Drops the shared map; the next handle reloads it from the preference store.
  static void DeleteCachedSaveData();

  const std::string& GetDataKey() const { return _dataKey; }
  // Whether a map is cached, and the key it was loaded from.
  static bool HasCachedData();
  static std::optional<std::string> CachedDataKey();
  // Number of entries in the cached map (0 when none).
  static size_t CachedEntryCount();

 private:
  std::string _dataKey;
  // The generation of the shared map last seen to belong to this handle's key (0: not yet).
  mutable uint64_t _matchedGeneration = 0;

  static std::unique_ptr<LevelStateMap> _data;
  static std::string _dataLoadedKey;
  // Changes whenever the shared map is replaced or dropped, so a handle compares keys once per map.
  static uint64_t _dataGeneration;

  // The shared map when it belongs to this handle's key, else null.
  LevelStateMap* Map() const;
  // For writes: like Map(), but a map of another key is reported with an error line naming the operation.
  // The common case (the map already matched to this handle) is answered inline.
  LevelStateMap* MapForWrite(const char* operation, const std::string& id) const {
    if (_data && _matchedGeneration == _dataGeneration) return _data.get();
    return MatchMapForWrite(operation, id);
  }
  LevelStateMap* MatchMapForWrite(const char* operation, const std::string& id) const;
};

}  // namespace zr
