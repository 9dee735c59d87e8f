#pragma once
// The player-position store: one camera position per level, kept in the preference store as a JSON text under
// the current level's data key followed by "Player":
//   {"items": [{"key": <build index>, "value": "x;y;z"}, ...]}
// The numbers are written and read in one fixed form (a dot for decimals), whatever the device's locale.
// The loaded map is shared by every instance and read once, until it is dropped.
#include <map>
#include <optional>
#include <string>

#include "platform/core/Math.h"

namespace zr {

class SavePlayerPosition {
 public:
  explicit SavePlayerPosition(int buildIndex);

  void Add(Vec3 position);
  // The stored position of this level; (0, 0, 0) when there is none or it is not three numbers.
  Vec3 GetPosition() const;
  // Whether this level has a stored text that reads as three numbers.
  bool HasPosition() const;
  void Save();
  void Delete();
  static void DeleteCachedSaveData();

  const std::string& DataKey() const { return _dataKey; }
  static bool IsLoaded() { return _data.has_value(); }

  // The text of a position ("x;y;z") and back; nothing when the text is not exactly three numbers.
  static std::string Format(Vec3 position);
  static std::optional<Vec3> Parse(const std::string& text);

 private:
  static inline std::optional<std::map<int, std::string>> _data;
  static constexpr const char* _player = "Player";
  int _buildIndex = 0;
  std::string _dataKey;
};

}  // namespace zr
