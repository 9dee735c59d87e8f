#pragma once
// Add-on effects of doors, tap events and feed puzzles. A module is called live when the player unlocks its owner
// (bySaveData false) and again at every later scene load when the owner is restored unlocked (bySaveData true);
// it re-applies only its lasting effects from saved data.
#include <vector>

namespace zr {

class SceneObject;

class IDoorControllerModule {
 public:
  virtual ~IDoorControllerModule() = default;
  virtual void OnUnlock(bool bySaveData) = 0;
};

// The show/hide modules: the objects they switch and the priority of their switch in the ordered restore.
class IDoorControllerModule_ActiveObject : public IDoorControllerModule {
 public:
  virtual std::vector<SceneObject*> Targets() const = 0;
  virtual int Priority() const = 0;
  virtual void ChangePriority(int newPriority) = 0;
};

}  // namespace zr
