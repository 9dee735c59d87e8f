#pragma once
// The fixture of the password tests: the gimmick test world (level scene "Level", build index 1) with a recorder of
// every door request raised on the bus and helpers that build the passwords' scene objects.
#include <string>
#include <vector>

#include "game_state/EventAction.h"
#include "gimmicks/GimmickWorld.h"
#include "game_state/EscapeEditorUtility.h"
#include "game_state/StateEnum.h"
#include "passwords/PasswordFramework.h"
#include "platform/ui/Widgets.h"

namespace zr::test {

class PasswordTest : public GimmickTest {
 protected:
  std::vector<std::string> requests;  // ids of every ActionOpen raised, in order
  std::shared_ptr<int> life = std::make_shared<int>(0);

  PasswordTest() { PasswordSeams() = PasswordHooks{}; }
  ~PasswordTest() override { PasswordSeams() = PasswordHooks{}; }

  void LoadRecorded(const std::string& sceneText) {
    Load(sceneText);
    RecordRequests();
  }
  void RecordRequests() {
    requests.clear();
    EventAction::ActionOpen.Subscribe(ListenerKey{this, "record"},
                                      [this](const std::string& id, const EventAction::Callback&) {
                                        requests.push_back(id);
                                      });
  }
  // Presses the button of the object with that id as a click would.
  void Press(const std::string& id) {
    if (Button* b = Get<Button>(id)) b->Press();
  }
  bool Active(const std::string& id) { return Obj(id)->ActiveInHierarchy(); }
  StateEnum DoorState(const std::string& id) {
    Step();
    EscapeEditorUtility::DataSave(false);
    return TryParseStateEnum(Stored(id)).value_or(StateEnum::Close);
  }
};

// A locked door with the id, opening by a move.
inline std::string LockedDoor(const std::string& objectId, const std::string& doorId) {
  return DoorObject(objectId, R"("Id": ")" + doorId + R"(", "_doorState": "Locked", "Mode": "Move", "Offset": [0, 10, 0], "Time": 0.1)");
}

}  // namespace zr::test
