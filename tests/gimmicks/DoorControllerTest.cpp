/*
 * Loads small JSON scenes into a simulated world and drives doors mainly by taps (OnClick), items
 * (UnLock) and solved puzzles (EventAction::SetEvent with the door's id). Time passes through Step
 * and StepSeconds, so a test sends a request, steps beyond the door's Time and then reads state
 * and pose. States set through SaveDataInLevel live in the shared level map and reach the text
 * read by SavedText with the next save. Restart loads a scene again against that text to check
 * what is restored.
 */
#include <gtest/gtest.h>

#include "GimmickWorld.h"
#include "game_state/EscapeEditorUtility.h"
#include "gimmicks/DoorModules.h"
#include "gimmicks/TapEvent.h"

namespace zr::test {
namespace {

// Of the three, the item runs the save at once; after a tap or a solved puzzle the state stays
// unsaved until the next save cycle.
enum class Request { Tap, Item, Puzzle };
const char* RequestName(Request r) { return r == Request::Tap ? "Tap" : r == Request::Item ? "Item" : "Puzzle"; }

struct StateRow {
  const char* configured;
  Request request;
  bool panel;          // ShowPswPanel raised for the door's id
  const char* after;   // state once the movement has ended
  bool open;           // the door stands turned by its offset
  bool callback;       // the solved puzzle's callback ran
  // "<absent>" means that nothing was written. The text is read before time passes, so a state set
  // at the end of the movement cannot show up in it.
  const char* saved;   // the preference text right after the request
};

class DoorStateTable : public GimmickTest, public ::testing::WithParamInterface<StateRow> {};

TEST_P(DoorStateTable, RequestGivesStatePoseAndSave) {
  const StateRow& row = GetParam();
  // The raw string ends with the opening quote of the state's value; the configured name and the
  // closing quote complete it.
  Load(SceneOf({DoorObject("door", std::string(R"("Id": "door", "Offset": [0, 90, 0], "Time": 0.5, "_doorState": ")") +
                                       row.configured + "\"")}));
  std::vector<std::string> panels;
  EventAction::ShowPswPanel.Subscribe({nullptr, "panel"}, [&](const std::string& id) { panels.push_back(id); });
  bool called = false;
  DoorController* door = Door("door");
  switch (row.request) {
    case Request::Tap: door->OnClick(); break;
    case Request::Item: door->UnLock(); break;
    case Request::Puzzle: EventAction::SetEvent("door", [&] { called = true; }); break;
  }
  EXPECT_EQ(SavedText(), row.saved);
  StepSeconds(1);
  EXPECT_EQ(panels, row.panel ? std::vector<std::string>{"door"} : std::vector<std::string>{});
  EXPECT_STREQ(StateEnumName(door->DoorState()), row.after);
  EXPECT_NEAR(Y(Obj("door")), row.open ? 90 : 0, 0.01);
  EXPECT_EQ(called, row.callback);
  // DoorState moves on while StateValue keeps the scene's value; the dereference needs a
  // configured name that parses.
  EXPECT_EQ(door->StateValue(), *TryParseStateEnum(row.configured)) << "the configured state is kept";
}

// State, pose and save do not follow from one another: an Unlocked door turns by a tap yet stays
// Unlocked, while a Close door given an item is saved as Open before it has moved. The callback
// runs in one row, the puzzle that finds the door Locked. Under LockAnotherProgress an item
// changes nothing but still saves.
INSTANTIATE_TEST_SUITE_P(
    EveryState, DoorStateTable,
    ::testing::Values(StateRow{"Locked", Request::Tap, true, "Locked", false, false, "<absent>"},
                      StateRow{"Locked", Request::Item, false, "Open", true, false, "door:Open"},
                      StateRow{"Locked", Request::Puzzle, false, "Open", true, true, "<absent>"},
                      StateRow{"Close", Request::Tap, false, "Open", true, false, "<absent>"},
                      StateRow{"Close", Request::Item, false, "Open", true, false, "door:Open"},
                      StateRow{"Close", Request::Puzzle, false, "Open", true, false, "<absent>"},
                      // A door configured open turns by its offset and is Close afterwards.
                      StateRow{"Open", Request::Tap, false, "Close", true, false, "<absent>"},
                      StateRow{"Unlocked", Request::Tap, false, "Unlocked", true, false, "<absent>"},
                      StateRow{"Unlocked", Request::Item, false, "Open", true, false, "door:Open"},
                      StateRow{"Unlocked", Request::Puzzle, false, "Unlocked", true, false, "<absent>"},
                      StateRow{"LockAnotherProgress", Request::Tap, false, "LockAnotherProgress", false, false,
                               "<absent>"},
                      StateRow{"LockAnotherProgress", Request::Item, false, "LockAnotherProgress", false, false,
                               "door:LockAnotherProgress"},
                      StateRow{"LockAnotherProgress", Request::Puzzle, false, "LockAnotherProgress", false, false,
                               "<absent>"}),
    [](const ::testing::TestParamInfo<StateRow>& info) {
      // Gives names such as Locked_Tap. Test names must be unique, so a pair of state and request
      // can have one row.
      return std::string(info.param.configured) + "_" + RequestName(info.param.request);
    });

class DoorTest : public GimmickTest {};

TEST_F(DoorTest, LockedDoorUnlockedByItemPlaysUnlockSoundOpensOverTimeAndIsRestoredOpen) {
  // No _doorState is given, so the door starts Locked by default.
  const std::string scene = SceneOf(
      {SoundPlayerObjects(),
       DoorObject("door", R"("Id": "door", "Offset": [0, 90, 0], "Time": 1, "_UnlockDoorClip": "sounds/unlock.ogg",
                             "_openDoorClip": "sounds/open.ogg", "_progressId": 3)")});
  Load(scene);
  // The recorder has to be in place before the unlock reports progress id 3.
  ProgressRecorder* progress = InstallProgress();
  DoorController* door = Door("door");
  door->UnLock();
  // An item sets Open before the door has moved, which is why the save within UnLock already
  // stores it.
  EXPECT_EQ(door->DoorState(), StateEnum::Open);
  EXPECT_EQ(SavedText(), "door:Open");
  EXPECT_EQ(progress->unlocked, std::vector<int>{3});
  Step();
  auto plays = Sounds().EventsOf(RecordingAudioBackend::EventKind::Play);
  ASSERT_EQ(plays.size(), 1u);
  EXPECT_EQ(plays[0].clip, "unlock");
  EXPECT_FLOAT_EQ(plays[0].volume, 0.3f);
  StepSeconds(0.5);
  // About half of the one second has passed. A linear turn would stand near 45 degrees, and the
  // wide bounds also admit an eased one.
  float half = Y(Obj("door"));
  EXPECT_GT(half, 20);
  EXPECT_LT(half, 70);
  StepSeconds(0.55);
  EXPECT_NEAR(Y(Obj("door")), 90, 0.01);
  EXPECT_EQ(door->GetProgress(), 3);
  // Compared again after the restart: a door restored open must not add a play.
  size_t playsBefore = Sounds().Count(RecordingAudioBackend::EventKind::Play);

  Restart(scene);
  door = Door("door");
  EXPECT_NEAR(Y(Obj("door")), 90, 0.01) << "shown open at once";
  EXPECT_EQ(door->DoorState(), StateEnum::Open);
  EXPECT_TRUE(door->IsOpened());
  door->OnClick();
  StepSeconds(1.5);
  EXPECT_NEAR(Y(Obj("door")), 90, 0.01) << "taps are ignored";
  EXPECT_EQ(Sounds().Count(RecordingAudioBackend::EventKind::Play), playsBefore) << "no sound is replayed";
}

TEST_F(DoorTest, ClosedDoorOpensOnceOnFirstTapWithItsOpenSound) {
  Load(SceneOf({SoundPlayerObjects(), DoorObject("door", R"("Id": "door", "_doorState": "Close", "Mode": "Move",
                                                             "Offset": [100, 0, 0], "Time": 0.5,
                                                             "_openDoorClip": "sounds/open.ogg")")}));
  DoorController* door = Door("door");
  std::vector<int> reported;
  door->ActionElement([&](const std::string& id, int state) {
    EXPECT_EQ(id, "door");
    reported.push_back(state);
  });
  door->OnClick();
  // The lock spans the movement: taken by the tap and found released once the state is Open.
  EXPECT_TRUE(door->IsActionLock());
  StepSeconds(0.25);
  EXPECT_EQ(door->DoorState(), StateEnum::Close) << "the state changes when the movement ends";
  StepSeconds(0.5);
  EXPECT_EQ(door->DoorState(), StateEnum::Open);
  EXPECT_FALSE(door->IsActionLock());
  EXPECT_NEAR(X(Obj("door")), 100, 0.01);
  EXPECT_EQ(reported, std::vector<int>{1});
  EXPECT_EQ(Played("open"), 1u);
  door->OnClick();
  StepSeconds(1);
  // A second tap that slid the door again would give 200, and one that slid it back 0.
  EXPECT_NEAR(X(Obj("door")), 100, 0.01);
  EXPECT_EQ(Played("open"), 1u);
}

TEST_F(DoorTest, RotationWithTimeZeroReachesItsTargetOnTheNextFrame) {
  Load(SceneOf({DoorObject("door", R"("Id": "door", "_doorState": "Close", "Offset": [0, 0, 45], "Time": 0)")}));
  Door("door")->OnClick();
  // The tap itself does not turn the door, even with a Time of zero; the next frame does, and sets
  // the state as well.
  EXPECT_NEAR(Obj("door")->GetTransform().LocalEulerAngles().z, 0, 0.01);
  Step();
  EXPECT_NEAR(Obj("door")->GetTransform().LocalEulerAngles().z, 45, 0.01);
  EXPECT_EQ(Door("door")->DoorState(), StateEnum::Open);
}

TEST_F(DoorTest, DoorsSharingAnIdOpenAndUnlockTogether) {
  // The first pair starts Close and is opened by a tap, the second starts Locked and is released
  // by an item; "other" shows that the id decides who follows.
  Load(SceneOf({DoorObject("left", R"("Id": "cabinet", "_doorState": "Close", "Offset": [0, 90, 0], "Time": 0.2)"),
                DoorObject("right", R"("Id": "cabinet", "_doorState": "Close", "Offset": [0, -90, 0], "Time": 0.2)"),
                DoorObject("other", R"("Id": "other", "_doorState": "Close", "Offset": [0, 90, 0], "Time": 0.2)"),
                DoorObject("safeA", R"("Id": "safe", "Offset": [0, 90, 0], "Time": 0.2)"),
                DoorObject("safeB", R"("Id": "safe", "Offset": [0, 90, 0], "Time": 0.2)")}));
  Door("left")->OnClick();
  StepSeconds(0.5);
  EXPECT_NEAR(Y(Obj("left")), 90, 0.01);
  // Euler angles are read in the range 0 to 360, so a turn by -90 comes back as 270.
  EXPECT_NEAR(Y(Obj("right")), 270, 0.01);
  EXPECT_NEAR(Y(Obj("other")), 0, 0.01);
  EXPECT_TRUE(Door("right")->IsOpened());

  Door("safeB")->UnLock();
  EXPECT_EQ(Door("safeA")->DoorState(), StateEnum::Open);
  EXPECT_EQ(Door("safeB")->DoorState(), StateEnum::Open);
  StepSeconds(0.5);
  EXPECT_NEAR(Y(Obj("safeA")), 90, 0.01);
  EXPECT_NEAR(Y(Obj("safeB")), 90, 0.01);
}

TEST_F(DoorTest, DoorWithoutIdActsOnlyOnItselfAndSavesUnderItsUniqueId) {
  // a and b are closed and have no id, c is locked and has only a UniqueId, d is locked and has
  // neither.
  const std::string scene =
      SceneOf({DoorObject("a", R"("_doorState": "Close", "Offset": [0, 90, 0], "Time": 0.1)"),
               DoorObject("b", R"("_doorState": "Close", "Offset": [0, 90, 0], "Time": 0.1)"),
               DoorObject("c", R"("Offset": [0, 90, 0], "Time": 0.1)", R"({ "type": "UniqueId", "uniqueId": "lid" })"),
               DoorObject("d", R"("Offset": [0, 90, 0], "Time": 0.1)")});
  Load(scene);
  Door("a")->OnClick();
  StepSeconds(0.3);
  EXPECT_NEAR(Y(Obj("a")), 90, 0.01);
  EXPECT_NEAR(Y(Obj("b")), 0, 0.01) << "a tap on a door without id opens no other door";
  EXPECT_FALSE(Door("b")->IsOpened());

  Door("c")->UnLock();
  EXPECT_EQ(Door("c")->DoorState(), StateEnum::Open);
  EXPECT_EQ(Door("d")->DoorState(), StateEnum::Locked) << "an item on a door without id unlocks no other door";
  EXPECT_EQ(SavedText(), "lid:Open");
  // The UniqueId serves as the key of the saved state and does not become the door's id.
  EXPECT_EQ(Door("c")->GetId(), "");

  std::vector<std::string> panels;
  EventAction::ShowPswPanel.Subscribe({nullptr, "panel"}, [&](const std::string& id) { panels.push_back(id); });
  Door("d")->OnClick();
  EXPECT_TRUE(panels.empty()) << "a locked door without id opens no password panel (the empty id is no one's)";
  // A tap that opens no panel must still leave the door free for the next one.
  EXPECT_FALSE(Door("d")->IsActionLock());

  Restart(scene);
  EXPECT_EQ(Door("c")->DoorState(), StateEnum::Open);
  EXPECT_EQ(Door("d")->DoorState(), StateEnum::Locked);
  EXPECT_EQ(Door("a")->DoorState(), StateEnum::Close) << "a door without any id neither saves nor loads";
}

TEST_F(DoorTest, ProgressLockMasksTheIdUntilUnlockAnswerReleasesIt) {
  const std::string scene =
      SceneOf({DoorObject("safe", R"("Id": "safe", "_doorState": "LockAnotherProgress", "Offset": [0, 90, 0],
                                     "Time": 0.1)"),
               DoorObject("key", R"("Id": "key", "_doorState": "Close", "Offset": [0, 90, 0], "Time": 0.1)",
                          R"({ "type": "DoorController_Unlock", "_door": "#safe" })")});
  Load(scene);
  DoorController* safe = Door("safe");
  // While the lock lasts, GetId gives this constant in place of "safe", so requests addressed to
  // "safe" do not reach the door.
  EXPECT_EQ(safe->GetId(), EscapeEditorUtility::DOOR_LOCK_ANOTHER_PROGRESS);
  std::vector<std::string> panels;
  EventAction::ShowPswPanel.Subscribe({nullptr, "panel"}, [&](const std::string& id) { panels.push_back(id); });
  safe->OnClick();
  EventAction::SetEvent("safe", EventAction::Callback{});
  StepSeconds(0.3);
  EXPECT_EQ(safe->DoorState(), StateEnum::LockAnotherProgress);
  EXPECT_TRUE(panels.empty());

  // The module on another door releases the lock when that door is unlocked; the release is saved.
  Door("key")->UnLock();
  // Released means Locked, not open: the door now needs its own password. The configured state
  // changes with it.
  EXPECT_EQ(safe->DoorState(), StateEnum::Locked);
  EXPECT_EQ(safe->StateValue(), StateEnum::Locked);
  EXPECT_EQ(safe->GetId(), "safe");
  EXPECT_EQ(Stored("safe"), "Locked");
  // Searched for rather than compared, since the same save also writes the other door's entry.
  EXPECT_NE(SavedText().find("safe:Locked"), std::string::npos);

  // Tapped before the release, the door still reacts now: it asks for its password, then opens when solved.
  safe->OnClick();
  EXPECT_EQ(panels, std::vector<std::string>{"safe"});
  EventAction::SetEvent("safe", EventAction::Callback{});
  StepSeconds(0.3);
  EXPECT_EQ(safe->DoorState(), StateEnum::Open);
  EXPECT_NEAR(Y(Obj("safe")), 90, 0.01);
}

TEST_F(DoorTest, UnlockAnswerFromSavedDataLeavesADoorSavedOpenAlone) {
  const std::string door = DoorObject("safe", R"("Id": "safe", "_doorState": "LockAnotherProgress")");
  Load(SceneOf({door}));
  // Changes the map in memory alone, so the preference text stays absent until a save.
  SaveDataInLevel().AddData("safe", "Open");
  // With true the map's entry decides: Open skips both the release and the save, while Locked
  // further down lets both happen.
  Door("safe")->UnlockAnswer(true);
  EXPECT_EQ(Door("safe")->DoorState(), StateEnum::LockAnotherProgress);
  EXPECT_EQ(SavedText(), "<absent>") << "nothing saved";

  SaveDataInLevel().AddData("safe", "Locked");
  Door("safe")->UnlockAnswer(true);
  EXPECT_EQ(Door("safe")->DoorState(), StateEnum::Locked);
  EXPECT_EQ(SavedText(), "safe:Locked");
}

TEST_F(DoorTest, LockedDoorReleasedFromProgressLockCanBeUnlockedByItem) {
  Load(SceneOf({DoorObject("safe", R"("Id": "safe", "_doorState": "LockAnotherProgress", "Offset": [0, 90, 0],
                                      "Time": 0.1)")}));
  DoorController* safe = Door("safe");
  safe->OnClick();
  // Raised with the real id, which the masked door does not answer to.
  DoorController::UnlockSeconDoor.Raise("safe");
  EXPECT_EQ(safe->DoorState(), StateEnum::LockAnotherProgress);
  // Moves the current state alone, unlike the release by DoorController_Unlock, which replaces the
  // configured state as well.
  safe->UnLockAnotherProgress();
  EXPECT_EQ(safe->DoorState(), StateEnum::Locked);
  EXPECT_EQ(safe->StateValue(), StateEnum::LockAnotherProgress) << "UnLockAnotherProgress keeps the configured state";
  safe->UnLock();
  StepSeconds(0.3);
  EXPECT_EQ(safe->DoorState(), StateEnum::Open);
  EXPECT_NEAR(Y(Obj("safe")), 90, 0.01);
}

TEST_F(DoorTest, DisabledAndEnabledAgainReactsOnceToOneUnlock) {
  Load(SceneOf({DoorObject("door", R"("Id": "door", "Offset": [0, 90, 0], "Time": 0.1)",
                           R"({ "type": "TestModule", "label": "M" })")}));
  SceneObject* o = Obj("door");
  // Both ways of switching off and on are used, since a subscription left behind by either would
  // run the module twice for one unlock.
  o->SetActive(false);
  o->SetActive(true);
  Door("door")->SetEnabled(false);
  Door("door")->SetEnabled(true);
  DoorController::UnlockSeconDoor.Raise("door");
  EXPECT_EQ(Calls("M:"), std::vector<std::string>{"M:OnUnlock(false)"});
}

// A twin in a hidden view is unlocked with the shown one and stands open when its view is shown, whether it
// slides or turns.
TEST_F(DoorTest, DisabledDoorStillUnlocksWithItsIdAndLandsOpen) {
  struct Row {
    const char* mode;
    const char* offset;
    // Chooses what is measured: the Y angle for Rotate, the X position for Move.
    bool rotation;
  };
  for (const Row& row : {Row{"Move", "[50, 0, 0]", false}, Row{"Rotate", "[0, 50, 0]", true}}) {
    // Both rows share one world. Without the cleared text the second row would load box:Open from
    // the first and start open.
    ResetGimmickState();
    journal.Clear();
    world.prefs.DeleteKey("0");
    const std::string fields =
        std::string(R"("Id": "box", "Mode": ")") + row.mode + R"(", "Offset": )" + row.offset + R"(, "Time": 0.5)";
    Load(SceneOf({DoorObject("shown", fields), DoorObject("hidden", fields, R"({ "type": "TestModule", "label": "H" })")}));
    auto pose = [&](const char* id) { return row.rotation ? Y(Obj(id)) : X(Obj(id)); };
    // Hidden before the unlock, so the door cannot rely on frames of its own to carry out the
    // movement.
    Obj("hidden")->SetActive(false);
    Door("shown")->UnLock();
    EXPECT_EQ(Door("hidden")->DoorState(), StateEnum::Open) << row.mode;
    EXPECT_EQ(Calls("H:"), std::vector<std::string>{"H:OnUnlock(false)"}) << row.mode;
    EXPECT_NEAR(pose("hidden"), 50, 0.01) << row.mode << " of an inactive door lands at once";
    // An item used again unlocks again, the inactive twin included, and leaves it open.
    Door("shown")->UnLock();
    EXPECT_EQ(Calls("H:").size(), 2u) << row.mode;
    Obj("hidden")->SetActive(true);
    // A movement caught up after showing would carry the door past 50, towards 100.
    StepSeconds(1);
    EXPECT_NEAR(pose("hidden"), 50, 0.01) << row.mode << ": shown open";
    EXPECT_NEAR(pose("shown"), 50, 0.01) << row.mode;
  }
}

TEST_F(DoorTest, DeactivatedDuringItsMovementTheDoorLandsOpenAndIsFree) {
  Load(SceneOf({DoorObject("door", R"("Id": "door", "_doorState": "Close", "Offset": [0, 90, 0], "Time": 1)")}));
  Door("door")->OnClick();
  StepSeconds(0.3);
  // Ends the movement 0.3 seconds into its one second: the door jumps to its target, takes its
  // final state and drops its lock instead of staying half turned.
  Obj("door")->SetActive(false);
  EXPECT_NEAR(Y(Obj("door")), 90, 0.01);
  EXPECT_EQ(Door("door")->DoorState(), StateEnum::Open);
  EXPECT_FALSE(Door("door")->IsActionLock());
}

enum class Repeat { PuzzleSolved, ActionOpenValue, ItemAgain, TwinTapped };

std::string RepeatName(const ::testing::TestParamInfo<Repeat>& info) {
  switch (info.param) {
    case Repeat::PuzzleSolved: return "PuzzleSolved";
    case Repeat::ActionOpenValue: return "ActionOpenValue";
    case Repeat::ItemAgain: return "ItemAgain";
    case Repeat::TwinTapped: return "TwinTapped";
  }
  return "Unknown";
}

class RepeatedOpenRequest : public GimmickTest, public ::testing::WithParamInterface<Repeat> {};

TEST_P(RepeatedOpenRequest, NeverMovesAnUnlockedDoorBackShut) {
  Load(SceneOf({DoorObject("door", R"("Id": "door", "Offset": [0, 90, 0], "Time": 0.2)"),
                DoorObject("twin", R"("Id": "door", "Offset": [0, 90, 0], "Time": 0.2)")}));
  Door("door")->UnLock();
  StepSeconds(0.5);
  // The requests below prove nothing unless the door stands open first.
  ASSERT_NEAR(Y(Obj("door")), 90, 0.01);
  // Checked after each of two requests: a toggle would shut the door with the first, and a state
  // altered by the first could let the second move it.
  for (int i = 0; i < 2; ++i) {
    switch (GetParam()) {
      case Repeat::PuzzleSolved: EventAction::SetEvent("door", EventAction::Callback{}); break;
      case Repeat::ActionOpenValue: EventAction::SetEvent("door", std::string("open"), std::nullopt); break;
      case Repeat::ItemAgain: Door("door")->UnLock(); break;
      // Raises the shared event directly with the id that the door and its twin both carry.
      case Repeat::TwinTapped: DoorController::OpenSeconDoor.Raise("door"); break;
    }
    StepSeconds(0.5);
    EXPECT_NEAR(Y(Obj("door")), 90, 0.01) << "request " << i + 1;
    EXPECT_NEAR(Y(Obj("twin")), 90, 0.01) << "request " << i + 1;
  }
  EXPECT_EQ(Door("door")->DoorState(), StateEnum::Open);
  EXPECT_FALSE(Door("door")->IsActionLock());
}

INSTANTIATE_TEST_SUITE_P(EveryRequest, RepeatedOpenRequest,
                         ::testing::Values(Repeat::PuzzleSolved, Repeat::ActionOpenValue, Repeat::ItemAgain,
                                           Repeat::TwinTapped),
                         RepeatName);

TEST_F(DoorTest, PuzzleRunsTheCallbackModulesAndUnlockCallbacksOnceWithoutSaving) {
  Load(SceneOf({DoorObject("door", R"("Id": "door", "Offset": [0, 90, 0], "Time": 0.2)",
                           R"({ "type": "TestModule", "label": "M" })")}));
  DoorController* door = Door("door");
  int unlockCallbacks = 0;
  // The key identifies the callback; DisableUnlockEvent takes the same key to remove it.
  door->SetUnlockEvent({nullptr, "count"}, [&] { ++unlockCallbacks; });
  int callbacks = 0;
  // No door has this id, so the callback is not run.
  EventAction::SetEvent("other", [&] { ++callbacks; });
  EXPECT_EQ(callbacks, 0);
  EventAction::SetEvent("door", [&] { ++callbacks; });
  EXPECT_EQ(callbacks, 1);
  EXPECT_EQ(unlockCallbacks, 1);
  EXPECT_EQ(Calls("M:"), std::vector<std::string>{"M:OnUnlock(false)"});
  // The unlock has happened, but it is not written until the explicit save at the end.
  EXPECT_EQ(SavedText(), "<absent>");
  // A second solution for the unlocked door only asks it to open: no callback, no modules.
  EventAction::SetEvent("door", [&] { ++callbacks; });
  EXPECT_EQ(Calls("M:").size(), 1u);
  EXPECT_EQ(callbacks, 1);
  door->DisableUnlockEvent({nullptr, "count"});
  StepSeconds(0.5);
  EscapeEditorUtility::DataSave(false);
  EXPECT_EQ(SavedText(), "door:Open");
}

TEST_F(DoorTest, ManualDoorUnlockedByPuzzleRunsUnlockCallbacksWithoutOpening) {
  Load(SceneOf({DoorObject("door", R"("Id": "door", "_isAutoOpening": false, "Offset": [0, 90, 0], "Time": 0.2)")}));
  int unlockCallbacks = 0;
  Door("door")->SetUnlockEvent({nullptr, "count"}, [&] { ++unlockCallbacks; });
  EventAction::SetEvent("door", EventAction::Callback{});
  StepSeconds(0.5);
  EXPECT_EQ(unlockCallbacks, 1);
  // Open here means unlocked: without auto opening the door keeps its pose, and IsOpened is what
  // tells the two apart.
  EXPECT_EQ(Door("door")->DoorState(), StateEnum::Open);
  EXPECT_NEAR(Y(Obj("door")), 0, 0.01);
  EXPECT_FALSE(Door("door")->IsOpened());
}

TEST_F(DoorTest, LockedTapPlaysTheLockedClipAndWrongItemRunsTheTapEvent) {
  Load(SceneOf({R"({ "name": "Knock", "id": "knock", "components": [ { "type": "TapEvent", "_isSaveCurrentState": false },
                                                                  { "type": "TestModule", "label": "K" } ] })",
                R"({ "name": "Sfx", "id": "sfx", "components": [ { "type": "SoundController" } ] })",
                DoorObject("door", R"("Id": "door", "_LookedDoorClip": "sounds/locked.ogg", "_soundController": "#sfx",
                                      "_tapEvent": "#knock")")}));
  Door("door")->OnClick();
  Step();
  EXPECT_EQ(Played("locked"), 1u);
  EXPECT_FALSE(Door("door")->IsActionLock());
  Door("door")->TapEventOnNoUnlock();
  // One call in total: the tap on the locked door did not run the tap event, TapEventOnNoUnlock
  // did.
  EXPECT_EQ(Calls("K:"), std::vector<std::string>{"K:OnUnlock(false)"});
}

TEST_F(DoorTest, UnlockSendsTheTapHintMarkerItsUnlock) {
  // The component's id "TapHint" marks the receiver of the unlock; the labels merely tell the two
  // components apart in the journal.
  Load(SceneOf({DoorObject("door", R"("Id": "door")",
                           R"({ "type": "TestTappable", "label": "hint", "id": "TapHint" },
                              { "type": "TestTappable", "label": "plain", "id": "x" })")}));
  Door("door")->UnLock();
  EXPECT_EQ(Calls("hint:"), std::vector<std::string>{"hint:UnLock"});
  EXPECT_TRUE(Calls("plain:").empty());
}

TEST_F(DoorTest, ModuleThatDestroysTheDoorEndsTheUnlockBeforeTheHintMarker) {
  // The module destroys the door in the middle of UnLock. The step after the modules has to notice
  // this, so the hint marker gets no call, while the save still takes place.
  Load(SceneOf({DoorObject("door", R"("Id": "door")",
                           R"({ "type": "DoorController_Destroy", "_object": "#door" },
                              { "type": "TestTappable", "label": "hint", "id": "TapHint" })")}));
  Door("door")->UnLock();
  EXPECT_TRUE(Calls("hint:").empty());
  EXPECT_EQ(SavedText(), "door:Open") << "the door's own state is still saved";
}

TEST_F(DoorTest, SavedStatesThatDoNotParseAreIgnored) {
  // Put into the map before Load, because the doors take their saved state from it when the scene
  // loads.
  SaveDataInLevel().AddData("door", "Ajar");
  SaveDataInLevel().AddData("box", "3");
  Load(SceneOf({DoorObject("door", R"("Id": "door", "_doorState": "Close")"), DoorObject("box", R"("Id": "box")")}));
  // "Ajar" is no state name, so the configured Close stays.
  EXPECT_EQ(Door("door")->DoorState(), StateEnum::Close);
  EXPECT_EQ(Door("box")->DoorState(), StateEnum::Unlocked) << "the decimal value of a state parses";
}

TEST_F(DoorTest, SaveListenerWritesOnlyWhileEnabledAndDisableWritesOnce) {
  Load(SceneOf({DoorObject("door", R"("Id": "door", "_doorState": "Close")")}));
  EscapeEditorUtility::DataSave(false);
  EXPECT_EQ(SavedText(), "door:Close");
  // A foreign value in the door's entry makes the door's next write visible.
  SaveDataInLevel().AddData("door", "Locked");
  Door("door")->SetEnabled(false);
  EXPECT_EQ(Stored("door"), "Close") << "disable writes the own entry";
  // Altered once more: had the disabled door answered the save, Close would replace this value.
  SaveDataInLevel().AddData("door", "Locked");
  EscapeEditorUtility::DataSave(false);
  EXPECT_EQ(SavedText(), "door:Locked") << "a disabled door does not answer the save event";
}

TEST_F(DoorTest, BadSceneValuesAreErrorsNamingFileObjectAndField) {
  auto errors = LoadErrors(SceneOf({DoorObject("door", R"("Id": "door", "_doorState": "Ajar")")}));
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_NE(errors[0].find("level.json"), std::string::npos);
  EXPECT_NE(errors[0].find("door"), std::string::npos);
  EXPECT_NE(errors[0].find("_doorState"), std::string::npos);
  EXPECT_NE(errors[0].find("Ajar"), std::string::npos);
}

TEST_F(DoorTest, ModuleOrderPutsTheLastSelfDeactivatingModuleSecondToLast) {
  struct Case {
    std::string modules;  // letters: A, B plain modules; S hides the own object; T hides another object
    std::string expected;
  };
  // A self-hiding module at the very end changes places with the one before it: ABCS becomes ABSC,
  // and in ASBS the last two letters swap to give ASSB. In SAB it is not at the end and stays
  // where it is, and a lone S has nothing to change places with.
  const std::vector<Case> cases = {{"ABS", "ASB"}, {"SAB", "SAB"}, {"AS", "SA"},   {"S", "S"},
                                   {"AB", "AB"},   {"ASBS", "ASSB"}, {"ATB", "ATB"}, {"ABCS", "ABSC"}};
  for (const Case& c : cases) {
    ResetGimmickState();
    std::string components;
    for (char m : c.modules) {
      if (!components.empty()) components += ", ";
      // S targets the door that carries it and switches it off; T targets another object and
      // leaves _isActive out.
      if (m == 'S') components += R"({ "type": "DoorController_ActiveObject", "_target": "#door", "_isActive": false })";
      else if (m == 'T') components += R"({ "type": "DoorController_ActiveObject", "_target": "#other" })";
      else components += std::string(R"({ "type": "TestModule", "label": ")") + m + "\" }";
    }
    Load(SceneOf({R"({ "name": "Other", "id": "other" })", DoorObject("door", R"("Id": "door")", components)}));
    std::string order;
    for (auto& m : Door("door")->Modules()) {
      // A failed cast means a plain module, whose label is its letter; C is built this way too.
      auto* active = dynamic_cast<DoorController_ActiveObject*>(m.Get());
      if (active) order += active->Target() == Obj("door") ? 'S' : 'T';
      else order += dynamic_cast<RecordingModule*>(m.Get())->label;
    }
    EXPECT_EQ(order, c.expected) << c.modules;
  }
}

}  // namespace
}  // namespace zr::test
