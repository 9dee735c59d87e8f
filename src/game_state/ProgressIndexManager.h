#pragma once
// The per-level progress flags: which steps of the level's solution the player has reached. Flags live in the
// level state store under "<level>HintProgressIndex<i>" with the value i; only set flags have entries.
#include <string>
#include <vector>

#include "game_state/SaveDataInLevel.h"

namespace zr {

class IUnlockData {
 public:
  virtual ~IUnlockData() = default;
  virtual const std::vector<bool>& GetProgressData() const = 0;
  // 1-based: progress id p sets flag p-1; 0 means no progress. Always runs the save cycle.
  virtual void OnUnlock(int progressId) = 0;
  // 0-based: sets or clears flag progressId.
  virtual void OnUnLockDirectly(int progressId, bool isUnlock) = 0;
  // The index of the first cleared flag; 0 when every flag is set or there are none.
  virtual int GetStatus() const = 0;
};

class ProgressIndexManager : public IUnlockData {
 public:
  static constexpr const char* SAVEDATA_PROGRESS_INDEX = "HintProgressIndex";

  // length cleared flags (a negative length gives none), the level number from the SavedLevel key, then the
  // stored flags: the entry of index i sets the flag named by its value.
  explicit ProgressIndexManager(int length);

  const std::vector<bool>& GetProgressData() const override { return _progress; }
  void OnUnlock(int progressId) override;
  void OnUnLockDirectly(int progressId, bool isUnlock) override;
  int GetStatus() const override;

  int CurrentLevelIndex() const { return _currentLevelIndex; }
  // The store id of flag index.
  std::string FlagId(int index) const;

 private:
  std::vector<bool> _progress;
  int _currentLevelIndex = 0;
  SaveDataInLevel _sdil;

  void AddFlagEntry(int index);
};

}  // namespace zr
