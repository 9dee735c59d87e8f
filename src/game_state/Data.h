#pragma once
// Player-wide settings and counters: held in static fields for fast reads and written through to the
// preference store on every change. Level-related keys go through SelectDataKey, so each episode keeps its
// own values.
#include <string>

namespace zr {

class Data {
 public:
  struct DataKey {
    static std::string NumberOfHitsStr();      // "ZuraviRozorov_Data_NumberOfHits" (per episode)
    static std::string IsHintsLimitedStr();    // "ZuraviRozorov_Data_IsHintsLimited" (per episode)
    static std::string LastEndedLevelStr();    // "ZuraviRozorov_Data_LastEndedScene" (per episode)
    static std::string CurrentLevelStr();      // "ZuraviRozorov_Data_CurrentLevel" (per episode)
    static std::string CurrentLevelNameStr();  // "ZuraviRozorov_Data_CurrentLevelName" (per episode)
    static constexpr const char* IS_OFF_SOUND_STR = "ZuraviRozorov_Data_IsOffSound";
    static constexpr const char* VOLUME_STR = "ZuraviRozorov_Data_Volume";
  };

  // The hint allowance is per level: the two hint keys are written with the current level's scene name
  // (CurrentLevelName) appended.
  static inline bool IsHintsForCurrentLevel = false;

  // Reading returns the field; writing stores the value under its key, then sets the field.
  static bool IsOffSound() { return _isOffSound; }
  static void SetIsOffSound(bool value);
  static float Volume() { return _volume; }
  static void SetVolume(float value);
  static int NumberOfHits() { return _numberOfHints; }
  static void SetNumberOfHits(int value);
  static bool IsHintsLimited() { return _isHintsLimited; }
  static void SetIsHintsLimited(bool value);
  static const std::string& LastEndedLevel() { return _lastEndedLevel; }
  static void SetLastEndedLevel(const std::string& value);
  static int CurrentLevel() { return _currentLevel; }
  static void SetCurrentLevel(int value);
  // Empty until a level-select button sets it.
  static const std::string& CurrentLevelName() { return _currentLevelName; }
  static void SetCurrentLevelName(const std::string& value);

  // Loads the hint count and flag, the volume (1 when absent) and the last ended level; sound is on.
  static void Init();
  // Applies the hint component's configuration: per level, always; shared, only what is not stored yet
  // (stored values are read into the fields).
  static void SetHints(bool isHintsLimited, int numberOfHints);
  static void IncrementHints() { IncrementHints(1); }
  static void IncrementHints(int count);
  static void DecrementHints() { DecrementHints(1); }
  static void DecrementHints(int decr);
  // The last ended level becomes the current level's scene name.
  static void EndCurrentLevel();

  // The key a hint value is written under: the per-episode key, plus the level's scene name when per level.
  static std::string HintWriteKey(const std::string& key);
  // Restores the values the fields have at process start (a fresh process; tests).
  static void ResetToStartValues();

 private:
  static inline bool _isOffSound = false;
  static inline float _volume = 0;
  static inline int _numberOfHints = 0;
  static inline bool _isHintsLimited = false;
  static inline std::string _lastEndedLevel;
  static inline int _currentLevel = 0;
  static inline std::string _currentLevelName;
};

}  // namespace zr
