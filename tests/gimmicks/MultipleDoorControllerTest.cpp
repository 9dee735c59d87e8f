/*
 * Checks a door that opens once its listed part doors are open. Parts are opened by UnLock, by an
 * event raised on their id, or by a tap; the chest then changes state, calls its module, reports
 * progress and saves. The tests also cover restoring from the preferences, unusable stored text,
 * an empty part list and a destroyed chest.
 */
#include <gtest/gtest.h>

#include "GimmickWorld.h"
#include "game_state/EscapeEditorUtility.h"
#include "gimmicks/MultipleDoorController.h"

namespace zr::test {
namespace {

// One id names both the scene object, for "#id" references, and the door, for events raised
// through EventAction.
std::string Part(const std::string& id) {
  return DoorObject(id, R"("Id": ")" + id + R"(", "Mode": "Move", "Offset": [0, -1, 0], "Time": 0.2)");
}

// A chest with three padlocks; its module journals as "chest".
std::string Chest(const std::string& parts = R"(["#lockA", "#lockB", "#lockC"])") {
  return R"({ "name": "Chest", "id": "chest", "components": [ { "type": "UniqueId", "uniqueId": "chest" },
    { "type": "MultipleDoorController", "_progressId": 5, "_doorPartList": )" + parts + R"( },
    { "type": "TestModule", "label": "chest" } ] })";
}

class MultipleDoorTest : public GimmickTest {
 protected:
  MultipleDoorController* ChestOf() { return Get<MultipleDoorController>("chest"); }
};

TEST_F(MultipleDoorTest, TheLastPartCompletesTheDoorRunsItsModulesAndSaves) {
  const std::string scene = SceneOf({Part("lockA"), Part("lockB"), Part("lockC"), Chest()});
  Load(scene);
  ProgressRecorder* progress = InstallProgress();
  Door("lockA")->UnLock();
  // Raising the event with an empty callback opens the part just as UnLock does, so two of three
  // parts are now open.
  EventAction::SetEvent("lockB", EventAction::Callback{});
  StepSeconds(0.3);
  EXPECT_EQ(ChestOf()->State(), StateEnum::Locked);
  EXPECT_TRUE(Calls("chest:").empty());
  EXPECT_EQ(Stored("chest"), "Locked");

  Door("lockC")->UnLock();
  // The chest opens inside the UnLock call, without waiting for the part's 0.2 s move.
  EXPECT_EQ(ChestOf()->State(), StateEnum::Open);
  EXPECT_EQ(Calls("chest:"), std::vector<std::string>{"chest:OnUnlock(false)"});
  EXPECT_NE(SavedText().find("chest:Open"), std::string::npos) << SavedText();
  // The three parts, which set no progress id, report 0 each; the chest's own 5 comes last.
  EXPECT_EQ(progress->unlocked, (std::vector<int>{0, 0, 0, 5}));

  // A part opened again later runs the unlock again, modules included.
  StepSeconds(0.3);
  EventAction::SetEvent("lockA", EventAction::Callback{});
  EXPECT_EQ(Calls("chest:").size(), 2u);

  // The journal survives the restart, so the restored call is read from its end; true marks an
  // unlock that comes from saved data.
  Restart(scene);
  EXPECT_EQ(ChestOf()->State(), StateEnum::Open);
  EXPECT_EQ(Calls("chest:").back(), "chest:OnUnlock(true)");
  EXPECT_EQ(ChestOf()->GetProgress(), 5);
  // Restored open, it no longer watches its parts.
  size_t before = Calls("chest:").size();
  EventAction::SetEvent("lockA", EventAction::Callback{});
  StepSeconds(0.3);
  EXPECT_EQ(Calls("chest:").size(), before);
}

TEST_F(MultipleDoorTest, APartUnlockedButNotOpenedDoesNotCount) {
  Load(SceneOf({Part("lockA"),
                DoorObject("lockB", R"("Id": "lockB", "_isAutoOpening": false, "Mode": "Move", "Offset": [0, -1, 0])"),
                Chest(R"(["#lockA", "#lockB"])")}));
  Door("lockA")->UnLock();
  // With auto opening off, UnLock only unlocks this part, so one of two counts.
  Door("lockB")->UnLock();
  EXPECT_EQ(ChestOf()->State(), StateEnum::Locked);
  // Opening it (a tap on the unlocked part) completes the door.
  Door("lockB")->OnClick();
  EXPECT_EQ(ChestOf()->State(), StateEnum::Open);
}

TEST_F(MultipleDoorTest, AStoredTextThatIsNoStateIsReportedAndThePartsAreWatched) {
  // Must be written before Load, which reads the stored state; "opened" is not the saved word
  // "Open", so the chest logs one error and starts Locked.
  world.prefs.SetString("0", "chest:opened");
  Load(SceneOf({Part("lockA"), Chest(R"(["#lockA"])")}));
  EXPECT_EQ(world.log->Texts(LogLevel::Error).size(), 1u);
  EXPECT_EQ(ChestOf()->State(), StateEnum::Locked);
  Door("lockA")->UnLock();
  EXPECT_EQ(ChestOf()->State(), StateEnum::Open);
}

TEST_F(MultipleDoorTest, WithoutPartsItNeverOpens) {
  Load(SceneOf({Part("lockA"), Chest("[]")}));
  Door("lockA")->UnLock();
  // Calling the part handler directly shows that an empty list does not count as all parts open.
  ChestOf()->OnUnlockDoorPart();
  EXPECT_EQ(ChestOf()->State(), StateEnum::Locked);
  EXPECT_TRUE(Calls("chest:").empty());
}

TEST_F(MultipleDoorTest, DestroyedChestLeavesItsPartsUsable) {
  Load(SceneOf({Part("lockA"), Chest(R"(["#lockA"])")}));
  engine.Destroy(Obj("chest"));
  // A frame passes after Destroy, and the part must then open without reaching the chest that
  // watched it.
  Step();
  Door("lockA")->UnLock();
  EXPECT_EQ(Door("lockA")->DoorState(), StateEnum::Open);
  EXPECT_TRUE(Calls("chest:").empty());
}

}  // namespace
}  // namespace zr::test
