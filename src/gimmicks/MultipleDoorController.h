#pragma once
// A thing that opens only when several locks are undone: a chest with three padlocks, a gate with two keyholes.
// It watches its part doors (each a DoorController with a lock of its own) and, once every part is unlocked, it
// records itself as Open, reports its progress id, runs the door modules of its scene object and saves. A part's
// unlock callback runs when the part opens or is unlocked by a solved puzzle, so a part unlocked by an item that
// does not open by itself counts once it is opened. Saved under the id of its UniqueId; restored Open, it runs
// its modules from saved data and no longer watches its parts; a stored text that is not a state name is
// reported once and counts as no saved state. It is not tapped itself.
#include <optional>
#include <string>
#include <vector>

#include "game_state/GameInterfaces.h"
#include "game_state/SaveDataInLevel.h"
#include "game_state/StateEnum.h"
#include "gimmicks/IDoorControllerModule.h"
#include "platform/core/Object.h"

namespace zr {

template <class T>
class TypeBuilder;
class Button;
class DoorController;

class MultipleDoorController : public Component, public IData {
 public:
  void Unlock(bool bySaveData);
  // A part door opened, or was unlocked by a solved puzzle.
  void OnUnlockDoorPart();

  std::string GetId() override { return {}; }
  void OnClick() override {}
  void UnLock() override {}
  void ActionElement(StateCallback) override {}
  int GetProgress() override { return _isOpen ? _progressId : 0; }

  StateEnum State() const { return _doorState; }

  void OnCreate() override;
  void OnEnable() override;
  void OnDisable() override;
  void OnDestroy() override;
  bool WantsUpdate() const override { return false; }
  bool WantsPostUpdate() const override { return false; }

  static void Describe(TypeBuilder<MultipleDoorController>& t);

 private:
  std::vector<Ref<DoorController>> _doorPartList;
  Ref<Button> _useButton;  // kept for scenes that set it; not used
  int _progressId = 0;
  StateEnum _doorState = StateEnum::Locked;

  // Run-time.
  std::optional<SaveDataInLevel> _sdil;
  std::vector<Ref<IDoorControllerModule>> _modules;
  std::string _id;
  bool _isOpen = false;
  bool _watching = false;

  void OnSave();
  void WriteOwnEntry();
  void StopWatching();
};

}  // namespace zr
