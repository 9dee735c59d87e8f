/*
 * Loads small JSON scenes, taps objects in them and checks what ran, what was stored and what
 * comes back after a restart. Taps go in through OnClick or a Button press; results are read from
 * a journal of module calls, from the in-level store (Stored) and from the saved text (SavedText).
 * An event with an id writes its state to the in-level store at once, and DataSave carries it into
 * the saved text, which Restart and Load restore from. Tests that check a restore therefore save
 * or preset the text first, and clear the journal so that only the restoring calls remain. The
 * later tests replace the inventory hooks and subscribe to the panel event to see where a click
 * ends up.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "GimmickWorld.h"
#include "game_state/EscapeEditorUtility.h"
#include "gimmicks/TapControls.h"
#include "gimmicks/TapEvent.h"
#include "platform/ui/Widgets.h"

namespace zr::test {
namespace {

// Tests of single and paired TapEvent objects. State names read differently by kind: a one-shot
// event that has fired is Open, while a switch event is Open when armed and Close when used.
class TapEventTest : public GimmickTest {
 protected:
  // Builds one scene object whose name and id are the same text. The fields argument is pasted
  // into the TapEvent component as it stands, so it must be valid JSON members without a leading
  // comma. Nothing is escaped, so a quote in an id or label would break the scene text.
  static std::string Event(const std::string& id, const std::string& fields, const std::string& uniqueId,
                           const std::string& label, bool active = true) {
    std::string components = R"({ "type": "TapEvent")" + (fields.empty() ? "" : ", " + fields) + " }";
    // An empty uniqueId leaves the component out altogether, which is how a test gets an event
    // that has no id to save under.
    if (!uniqueId.empty()) components += R"(, { "type": "UniqueId", "uniqueId": ")" + uniqueId + "\" }";
    // The label becomes the prefix of the module's journal entries: label N gives
    // "N:OnUnlock(false)", which Calls("N:") picks out.
    components += R"(, { "type": "TestModule", "label": ")" + label + "\" }";
    return R"({ "name": ")" + id + R"(", "id": ")" + id + R"(", "active": )" + (active ? "true" : "false") +
           R"(, "components": [ )" + components + " ] }";
  }
  // Looks the component up by id on each call, so the same expression works after a Restart, when
  // a pointer kept from the earlier load would be stale.
  TapEvent* Tap(const std::string& id) { return Get<TapEvent>(id); }
};

// Follows one tap through three places in turn: the component's state, the in-level store, and the
// saved text, which changes only at the save point.
TEST_F(TapEventTest, OneShotEventWithSelfDeactivationIsDoneAgainAfterAReload) {
  const std::string scene = SceneOf({Event("note", R"("_isDisableSelfIfTapped": true)", "note", "N")});
  Load(scene);
  Tap("note")->OnClick();
  EXPECT_EQ(Calls("N:"), std::vector<std::string>{"N:OnUnlock(false)"});
  EXPECT_EQ(Tap("note")->State(), StateEnum::Open);
  EXPECT_EQ(Stored("note"), "Open");
  EXPECT_EQ(SavedText(), "<absent>") << "an event with an id waits for the next save point";
  EXPECT_FALSE(Obj("note")->ActiveSelf());
  EscapeEditorUtility::DataSave(false);
  EXPECT_EQ(SavedText(), "note:Open");

  journal.Clear();
  Restart(scene);
  // The argument tells the two ways in apart: false for a live tap, true for modules rebuilt from
  // a saved state.
  EXPECT_EQ(Calls("N:"), std::vector<std::string>{"N:OnUnlock(true)"});
  EXPECT_FALSE(Obj("note")->ActiveSelf()) << "deactivated again";
}

TEST_F(TapEventTest, OneShotEventRunsItsModulesOnEveryTapAndReportsPositiveProgress) {
  Load(SceneOf({Event("bell", R"("_progressId": 4)", "bell", "B"), Event("mute", R"("_progressId": 0)", "mute", "M")}));
  ProgressRecorder* progress = InstallProgress();
  Tap("bell")->OnClick();
  Tap("bell")->OnClick();
  // The third tap is on the event with progress id 0. It must add nothing, so the recorder ends
  // with two entries, both from bell.
  Tap("mute")->OnClick();
  EXPECT_EQ(Calls("B:").size(), 2u);
  EXPECT_EQ(progress->unlocked, (std::vector<int>{4, 4}));
  // GetId stays empty although the object has a UniqueId; that id is only the key under which the
  // state is stored.
  EXPECT_EQ(Tap("bell")->GetId(), "");
  EXPECT_EQ(Tap("bell")->GetProgress(), 4);
}

// Tapping an armed (Open) switch runs its modules, makes it Close and leaves its partner armed.
// Tapping a used (Close) one only arms it again. The steps below go from a Open, b Close to a
// Close, b Open, then a Open, then b Close with a still Open.
TEST_F(TapEventTest, SwitchPairRearmsItsPartnerWithoutRunningItsModules) {
  Load(SceneOf({Event("a", R"("_isSwitchState": true, "_state": "Open", "_pairObject": "#b")", "a", "A"),
                Event("b", R"("_isSwitchState": true, "_state": "Close", "_pairObject": "#a")", "b", "B")}));
  Tap("a")->OnClick();
  EXPECT_EQ(Calls("A:"), std::vector<std::string>{"A:OnUnlock(false)"});
  EXPECT_TRUE(Calls("B:").empty());
  EXPECT_EQ(Tap("a")->State(), StateEnum::Close);
  EXPECT_EQ(Tap("b")->State(), StateEnum::Open) << "set used, then tapped: armed again";

  Tap("a")->OnClick();
  EXPECT_EQ(Calls("A:").size(), 1u) << "a used event only re-arms";
  EXPECT_EQ(Tap("a")->State(), StateEnum::Open);

  // Here the partner a is already Open. It is set used before it is tapped, so the tap only arms
  // it again; tapped while Open, it would run its modules and the A count would rise to 2. That b
  // ends Close also shows that re-arming a does not tap b in return.
  Tap("b")->OnClick();
  EXPECT_EQ(Calls("B:"), std::vector<std::string>{"B:OnUnlock(false)"});
  EXPECT_EQ(Tap("b")->State(), StateEnum::Close);
  EXPECT_EQ(Tap("a")->State(), StateEnum::Open);
  EXPECT_EQ(Calls("A:").size(), 1u);
}

// The counterpart of the switch pair: b has no _isSwitchState, so the tap passed on by a is an
// ordinary one-shot tap, which runs b's modules and leaves it Open.
TEST_F(TapEventTest, OneShotPairRunsItsModules) {
  Load(SceneOf({Event("a", R"("_isSwitchState": true, "_state": "Open", "_pairObject": "#b")", "a", "A"),
                Event("b", R"("_pairObject": "#a")", "b", "B")}));
  Tap("a")->OnClick();
  EXPECT_EQ(Calls("B:"), std::vector<std::string>{"B:OnUnlock(false)"});
  EXPECT_EQ(Tap("b")->State(), StateEnum::Open);
}

TEST_F(TapEventTest, SwitchEventRestoresItsModulesWhenSavedUsed) {
  // The save lives under the key "0" as id:state entries separated by tabs. It must be set before
  // Load, which restores from it.
  world.prefs.SetString("0", "used:Close\tarmed:Open");
  Load(SceneOf({Event("used", R"("_isSwitchState": true, "_isDisableSelfIfTapped": true)", "used", "U"),
                Event("armed", R"("_isSwitchState": true)", "armed", "R")}));
  // For a switch event the used state is Close, so Close is what brings the modules back and
  // deactivates the object again. The armed event, saved Open, runs nothing.
  EXPECT_EQ(Calls("U:"), std::vector<std::string>{"U:OnUnlock(true)"});
  EXPECT_FALSE(Obj("used")->ActiveSelf());
  EXPECT_TRUE(Calls("R:").empty());
  EXPECT_EQ(Tap("armed")->State(), StateEnum::Open);
}

// With _isSaveCurrentState off, a tap saves the whole level at once instead of waiting for a save
// point. The door is there as a witness: its entry in the saved text proves that the cycle ran,
// while the event adds no entry of its own.
TEST_F(TapEventTest, EventWithoutSavingRunsTheWholeSaveCycleOnEveryTapAndRestoresNothing) {
  const std::string scene = SceneOf({Event("knock", R"("_isSaveCurrentState": false)", "knock", "K"),
                                     DoorObject("door", R"("Id": "door", "_doorState": "Close")")});
  Load(scene);
  Tap("knock")->OnClick();
  EXPECT_EQ(SavedText(), "door:Close");
  // Removing the text makes the second tap prove itself; otherwise the door entry left by the
  // first tap would satisfy the check.
  world.prefs.DeleteKey("0");
  Tap("knock")->OnClick();
  EXPECT_EQ(SavedText(), "door:Close");
  // The UniqueId component is present, yet the store id is empty because this event does not save
  // its state.
  EXPECT_EQ(Tap("knock")->StoreId(), "");
  journal.Clear();
  Restart(scene);
  EXPECT_TRUE(Calls("K:").empty());
  EXPECT_EQ(Tap("knock")->State(), StateEnum::Close);
}

// An event that wants to save but has no id is reported while the scene loads. A tap on it then
// acts like one with saving turned off, and the door's entry again shows that the save ran.
TEST_F(TapEventTest, SavingEventWithoutUniqueIdWarnsAndRunsTheSaveCycle) {
  Load(SceneOf({Event("stray", "", "", "S"), DoorObject("door", R"("Id": "door", "_doorState": "Close")")}));
  EXPECT_TRUE(world.log->Contains(LogLevel::Warning,
                                  "ZuraviRozorov: stray TapEvent needs a UniqueId component to save its state"));
  Tap("stray")->OnClick();
  EXPECT_EQ(SavedText(), "door:Close") << "an empty id triggers the full save cycle instead";
}

// "Locked" serves as a marker, since this event writes Open. Disabling the event replaces the
// first marker with Open, which shows the write on disable. The second marker survives DataSave,
// which shows that a disabled event no longer writes.
TEST_F(TapEventTest, DisabledEventWritesItsEntryOnceAndStopsAnsweringTheSaveEvent) {
  Load(SceneOf({Event("bell", "", "bell", "B")}));
  Tap("bell")->OnClick();
  SaveDataInLevel().AddData("bell", "Locked");
  Tap("bell")->SetEnabled(false);
  EXPECT_EQ(Stored("bell"), "Open");
  SaveDataInLevel().AddData("bell", "Locked");
  EscapeEditorUtility::DataSave(false);
  EXPECT_EQ(SavedText(), "bell:Locked");
}

// ---------------------------------------------------------------- TapEvent_Switch

class SwitchTest : public GimmickTest {
 protected:
  // The parent holds the switch and each child is the button for one state: "off" is shown while
  // it is Close, "on" while it is Open. The children's active flags are fixed to the Close picture
  // whatever the arguments are. Neither Button lists an onClick, so presses reach the switch only
  // through listeners it adds itself.
  static std::string SwitchScene(bool openDefault, const std::string& state) {
    return SceneOf({std::string(R"({ "name": "Light", "id": "light", "rect": {}, "components": [
                       { "type": "TapEvent_Switch", "_closeObject": "#off", "_openObject": "#on", "_isOpenDefault": )") +
                    (openDefault ? "true" : "false") + R"(, "_state": ")" + state + R"(", "_progressId": 2 },
                       { "type": "UniqueId", "uniqueId": "light" }, { "type": "TestModule", "label": "L" } ],
                     "children": [
                       { "name": "On", "id": "on", "active": false, "rect": {}, "components": [ { "type": "Image" }, { "type": "Button" } ] },
                       { "name": "Off", "id": "off", "rect": {}, "components": [ { "type": "Image" }, { "type": "Button" } ] } ] })"});
  }
  // Reads the object's own active flag, which is what the switch flips on its two children.
  bool Shown(const std::string& id) { return Obj(id)->ActiveSelf(); }
  TapEvent_Switch* Switch() { return Get<TapEvent_Switch>("light"); }
};

// The button to press is the one shown for the current state: "off" opens the switch and "on"
// closes it. Modules run and progress is reported in both directions, hence two entries of each,
// and nothing reaches the saved text before a save point.
TEST_F(SwitchTest, EveryClickTogglesTheButtonsAndRunsTheModules) {
  Load(SwitchScene(false, "Close"));
  ProgressRecorder* progress = InstallProgress();
  Get<Button>("off")->Press();
  EXPECT_TRUE(Shown("on"));
  EXPECT_FALSE(Shown("off"));
  EXPECT_EQ(Switch()->State(), StateEnum::Open);
  EXPECT_EQ(Stored("light"), "Open");
  Get<Button>("on")->Press();
  EXPECT_FALSE(Shown("on"));
  EXPECT_TRUE(Shown("off"));
  EXPECT_EQ(Switch()->State(), StateEnum::Close);
  EXPECT_EQ(Calls("L:"), (std::vector<std::string>{"L:OnUnlock(false)", "L:OnUnlock(false)"}));
  EXPECT_EQ(progress->unlocked, (std::vector<int>{2, 2}));
  EXPECT_EQ(SavedText(), "<absent>");
}

// A restored switch comes back as it was left, whatever its default: the button of its saved state is shown,
// the state is kept (so the next save writes it again) and its modules are rebuilt when it was left on.
TEST_F(SwitchTest, RestoredSwitchShowsAndKeepsItsSavedState) {
  // One saved text and what must come of it. Rows that differ only in openDefault expect the same
  // result, which is how the table shows that the default has no say once a state is saved.
  struct Row {
    bool openDefault;
    const char* saved;
    bool modulesRun;
    bool onShown;
    StateEnum state;
  };
  for (const Row& row : {Row{false, "Open", true, true, StateEnum::Open}, Row{true, "Open", true, true, StateEnum::Open},
                         Row{false, "Close", false, false, StateEnum::Close},
                         Row{true, "Close", false, false, StateEnum::Close}}) {
    // The rows share one fixture, so what the previous row left in the game state and journal has
    // to go before the next save is set up and loaded.
    ResetGimmickState();
    journal.Clear();
    world.prefs.SetString("0", std::string("light:") + row.saved);
    // The scene itself always says Close, so the Open rows can pass only if the state was really
    // taken from the save.
    Load(SwitchScene(row.openDefault, "Close"));
    std::string what = std::string("default ") + (row.openDefault ? "open" : "close") + ", saved " + row.saved;
    EXPECT_EQ(Calls("L:"), row.modulesRun ? std::vector<std::string>{"L:OnUnlock(true)"} : std::vector<std::string>{})
        << what;
    EXPECT_EQ(Shown("on"), row.onShown) << what;
    EXPECT_EQ(Shown("off"), !row.onShown) << what;
    EXPECT_EQ(Switch()->State(), row.state) << what;
    // Saves without any tap in between, so the text written here comes from the restored state.
    EscapeEditorUtility::DataSave(false);
    EXPECT_EQ(SavedText(), std::string("light:") + row.saved) << what << ": the next save keeps it";
  }
}

TEST_F(SwitchTest, SwitchLeftOnIsStillOnAfterTwoRestarts) {
  const std::string scene = SwitchScene(false, "Close");
  Load(scene);
  Get<Button>("off")->Press();
  EscapeEditorUtility::DataSave(false);
  // The second round loads what the first round saved. A restore that showed the right button but
  // lost the state would pass the first start and fail the second.
  for (int start = 1; start <= 2; ++start) {
    journal.Clear();
    Restart(scene);
    EscapeEditorUtility::DataSave(false);
    EXPECT_EQ(Calls("L:"), std::vector<std::string>{"L:OnUnlock(true)"}) << "start " << start;
    EXPECT_TRUE(Shown("on")) << "start " << start;
    EXPECT_EQ(SavedText(), "light:Open") << "start " << start;
  }
  Get<Button>("on")->Press();
  EXPECT_EQ(Switch()->State(), StateEnum::Close) << "a restored switch toggles from its saved state";
  EXPECT_TRUE(Shown("off"));
}

// _isOpenDefault is true here and still changes nothing: with no saved entry, the scene's Close
// state and its shown button stand, and no module runs.
TEST_F(SwitchTest, NothingSavedKeepsTheSceneAsItIs) {
  Load(SwitchScene(true, "Close"));
  EXPECT_FALSE(Shown("on"));
  EXPECT_TRUE(Shown("off"));
  EXPECT_EQ(Switch()->State(), StateEnum::Close);
  EXPECT_TRUE(Calls("L:").empty());
}

// ---------------------------------------------------------------- EventButton, ActionController, UnlockObject, ButtonClick

class TapControlsTest : public GimmickTest {};

// Covers three ways to reach a target. The vase has an unwired Button, so EventButton passes the
// click on. The wired object already calls OnClick from its Button, so EventButton must not add a
// second call. The remote one names the vase in _event and clicks that instead of itself.
TEST_F(TapControlsTest, EventButtonForwardsClicksToTheObjectOnce) {
  Load(SceneOf({R"({ "name": "Vase", "id": "vase", "rect": {}, "components": [ { "type": "Image" }, { "type": "Button" },
                   { "type": "EventButton" }, { "type": "TestTappable", "label": "vase", "id": "vase" } ] })",
                R"({ "name": "Wired", "id": "wired", "rect": {}, "components": [ { "type": "Image" },
                   { "type": "Button", "onClick": [ { "target": "#wired", "component": "TestTappable", "method": "OnClick" } ] },
                   { "type": "EventButton" }, { "type": "TestTappable", "label": "wired", "id": "wired" } ] })",
                R"({ "name": "Remote", "id": "remote", "rect": {}, "components": [ { "type": "Image" }, { "type": "Button" },
                   { "type": "EventButton", "_event": "#vase" } ] })"}));
  Get<Button>("vase")->Press();
  EXPECT_EQ(Calls("vase:"), std::vector<std::string>{"vase:OnClick"});
  Get<Button>("wired")->Press();
  EXPECT_EQ(Calls("wired:"), std::vector<std::string>{"wired:OnClick"}) << "no second listener";
  Get<Button>("remote")->Press();
  // One call came from the vase's own press and one from the remote button.
  EXPECT_EQ(Calls("vase:").size(), 2u);
  EXPECT_EQ(Get<EventButton>("remote")->Data(), static_cast<IData*>(Get<TappableProbe>("vase")));
}

// The door of docs/authoring.md, written as it is shown there (a Button, a DoorController and an EventButton,
// nothing wired): a tap opens it; when locked, a tap opens its password panel once and the selected item is tried.
TEST_F(TapControlsTest, DoorWithAnEventButtonAsTheAuthoringGuideShowsItOpensOnATap) {
  // Reads the guide when the test runs. If the file cannot be opened, the text stays empty and the
  // first assertion below stops the test.
  std::ifstream in(std::string(ZR_TEST_DATA_DIR) + "/../docs/authoring.md");
  std::stringstream text;
  text << in.rdbuf();
  std::string doc = text.str();
  size_t at = doc.find("\"EventButton\"");
  ASSERT_NE(at, std::string::npos) << "docs/authoring.md shows no EventButton";
  // Takes the fenced block around the first quoted mention of EventButton: the last opening fence
  // before it and the first closing fence after it. The 8 skipped below is the length of the
  // opening fence, three backticks plus "jsonc". A mention added earlier in the guide would change
  // which block is tested.
  size_t open = doc.rfind("```jsonc", at), close = doc.find("```", at);
  ASSERT_TRUE(open != std::string::npos && close != std::string::npos);
  std::string drawer = doc.substr(open + 8, close - open - 8);
  // A Button component that closes right after its type has no onClick member, so the tap can only
  // work through EventButton.
  ASSERT_NE(drawer.find("\"Button\" }"), std::string::npos) << "the example wires nothing:\n" << drawer;

  Load(SceneOf({drawer}));
  SceneObject* o = world.scene->FindByStableId("drawer");
  ASSERT_NE(o, nullptr) << drawer;
  // Read before the press, because the check below is relative: the example door must end 100
  // lower within one second. Changing its id, offset or time in the guide means changing this test
  // too.
  float closedY = o->GetTransform().LocalPosition().y;
  o->GetComponent<Button>()->Press();
  StepSeconds(1);
  EXPECT_EQ(Door("drawer")->DoorState(), StateEnum::Open);
  EXPECT_NEAR(o->GetTransform().LocalPosition().y, closedY - 100, 0.01);

  // The same door locked, in a fresh level.
  std::string locked = drawer;
  // The 7 is the length of Close with its two quotes. The example has to contain that text, since
  // replace throws when find returns npos.
  locked.replace(locked.find("\"Close\""), 7, "\"Locked\"");
  // The drawer opened above shares its id with the locked one, so the old scene and its state are
  // cleared first, or the opened state could carry over.
  engine.Scenes().UnloadAll();
  ResetGimmickState();
  Load(SceneOf({locked}));
  std::vector<std::string> panels, tried;
  EventAction::ShowPswPanel.Subscribe({nullptr, "panel"}, [&](const std::string& id) { panels.push_back(id); });
  // Stands in for the inventory and only records which object it was asked about. It unlocks
  // nothing, so the door must still be Locked at the end.
  GimmickSeams().tryUseItem = [&](SceneObject*, IData* data, ITapEventOnNoUnlock*) {
    tried.push_back(data ? data->GetId() : "null");
  };
  Get<Button>("drawer")->Press();
  EXPECT_EQ(panels, std::vector<std::string>{"drawer"});
  EXPECT_EQ(tried, std::vector<std::string>{"drawer"});
  EXPECT_EQ(Door("drawer")->DoorState(), StateEnum::Locked);
}

TEST_F(TapControlsTest, EventButtonReportsTheObjectsProgress) {
  Load(SceneOf({R"({ "name": "Vase", "id": "vase", "components": [ { "type": "EventButton" },
                   { "type": "TestTappable", "label": "vase", "id": "vase" } ] })"}));
  ProgressRecorder* progress = InstallProgress();
  // The object has no Button, so the report is triggered directly. The scene gives no progress
  // number; the expected 7 comes from the TestTappable beside the EventButton.
  Get<EventButton>("vase")->OnUnlock();
  EXPECT_EQ(progress->unlocked, std::vector<int>{7});
}

TEST_F(TapControlsTest, EventButtonOnADoorLetsTheInventoryTryTheSelectedItem) {
  Load(SceneOf({R"({ "name": "Knock", "id": "knock", "components": [ { "type": "TapEvent", "_isSaveCurrentState": false },
                   { "type": "TestModule", "label": "K" } ] })",
                R"({ "name": "Door", "id": "door", "rect": {}, "components": [ { "type": "Image" },
                   { "type": "Button", "onClick": [ { "target": "#door", "component": "DoorController", "method": "OnClick" } ] },
                   { "type": "DoorController", "Id": "door", "_tapEvent": "#knock" }, { "type": "EventButton" } ] })"}));
  std::vector<std::string> panels;
  EventAction::ShowPswPanel.Subscribe({nullptr, "panel"}, [&](const std::string& id) { panels.push_back(id); });
  IData* tried = nullptr;
  bool wrongItem = true;
  // Plays the inventory's two answers. A wrong item calls back into the door, which runs its
  // _tapEvent, seen as the K entry; a right item unlocks the door. The inventory argument is null
  // because the EventButton names none.
  GimmickSeams().tryUseItem = [&](SceneObject* inventory, IData* data, ITapEventOnNoUnlock* tapEvent) {
    EXPECT_EQ(inventory, nullptr);
    tried = data;
    if (wrongItem) tapEvent->TapEventOnNoUnlock();
    else data->UnLock();
  };
  Get<Button>("door")->Press();
  EXPECT_EQ(tried, static_cast<IData*>(Door("door")));
  EXPECT_EQ(panels, std::vector<std::string>{"door"}) << "the door's own tap handling is wired in the scene";
  EXPECT_EQ(Calls("K:"), std::vector<std::string>{"K:OnUnlock(false)"});
  // The hook captured wrongItem by reference, so this alone changes its answer for the second
  // press.
  wrongItem = false;
  Get<Button>("door")->Press();
  EXPECT_EQ(Door("door")->DoorState(), StateEnum::Open);
}

TEST_F(TapControlsTest, ConditionWatcherUnlocksItsTargetOnceAllDoorsHaveOpened) {
  Load(SceneOf({DoorObject("left", R"("Id": "left", "_doorState": "Close", "Offset": [0, 90, 0], "Time": 0.1)"),
                DoorObject("right", R"("Id": "right", "_doorState": "Close", "Offset": [0, 90, 0], "Time": 0.1)"),
                R"({ "name": "Safe", "id": "safe", "components": [ { "type": "TestTappable", "label": "safe", "id": "safe" } ] })",
                R"({ "name": "Watch", "id": "watch", "components": [ { "type": "ActionController",
                     "_ConditionElementsObjects": [ { "_conditionObject": "#left" }, { "_conditionObject": "#right" } ],
                     "_nextObjectChangeState": "#safe" } ] })"}));
  Step();
  Door("left")->OnClick();
  // Longer than the doors' Time of 0.1, so the door has finished opening and the watcher has had
  // its chance to react before the journal is read.
  StepSeconds(0.3);
  EXPECT_TRUE(Calls("safe:").empty());
  Door("right")->OnClick();
  StepSeconds(0.3);
  EXPECT_EQ(Calls("safe:"), std::vector<std::string>{"safe:UnLock"});
  EXPECT_TRUE(Get<ActionController>("watch")->WasPlayed());
}

// Doors without an id all report the empty id: each report meets only its own door's condition.
TEST_F(TapControlsTest, ConditionWatcherOverDoorsWithoutIdWaitsForEachOfThem) {
  Load(SceneOf({DoorObject("left", R"("_doorState": "Close", "Offset": [0, 90, 0], "Time": 0.1)"),
                DoorObject("right", R"("_doorState": "Close", "Offset": [0, 90, 0], "Time": 0.1)"),
                R"({ "name": "Safe", "id": "safe", "components": [ { "type": "TestTappable", "label": "safe", "id": "safe" } ] })",
                R"({ "name": "Watch", "id": "watch", "components": [ { "type": "ActionController",
                     "_ConditionElementsObjects": [ { "_conditionObject": "#left" }, { "_conditionObject": "#right" } ],
                     "_nextObjectChangeState": "#safe" } ] })"}));
  Step();
  Door("left")->OnClick();
  StepSeconds(0.3);
  EXPECT_EQ(Door("left")->DoorState(), StateEnum::Open);
  EXPECT_TRUE(Calls("safe:").empty()) << "the right door is still shut";
  // If reports were matched by id, the left door's empty id would meet both conditions and unlock
  // the safe too early. The second element staying unused shows that it was not counted.
  EXPECT_FALSE(Get<ActionController>("watch")->Elements()[1].isUsed);
  Door("right")->OnClick();
  StepSeconds(0.3);
  EXPECT_EQ(Calls("safe:"), std::vector<std::string>{"safe:UnLock"});
}

// The target unlocks on each report after which all conditions hold, not just the first time. Here
// a waits for 1, the value used when none is given, and b waits for 0.
TEST_F(TapControlsTest, ConditionWatcherThatIsNotOneTimeUnlocksOnEveryReportThatKeepsAllConditionsMet) {
  Load(SceneOf({R"({ "name": "Plain", "id": "plain" })",
                R"({ "name": "A", "id": "a", "components": [ { "type": "TestTappable", "label": "a", "id": "a" } ] })",
                R"({ "name": "B", "id": "b", "components": [ { "type": "TestTappable", "label": "b", "id": "b" } ] })",
                R"({ "name": "T", "id": "t", "components": [ { "type": "TestTappable", "label": "t", "id": "t" } ] })",
                R"({ "name": "Watch", "id": "watch", "components": [ { "type": "ActionController", "_isOneTime": false,
                     "_ConditionElementsObjects": [ { "_conditionObject": "#plain", "_stateNumber": 9 },
                                                    { "_conditionObject": "#a" },
                                                    { "_conditionObject": "#b", "_stateNumber": 0 } ],
                     "_nextObjectChangeState": "#t" } ] })"}));
  Step();
  const auto& elements = Get<ActionController>("watch")->Elements();
  ASSERT_EQ(elements.size(), 2u) << "the element without IData is skipped";
  // Skipping the first element must not shift the numbers: a pairing by position would hand its 9
  // to a.
  EXPECT_EQ(elements[0].stateNumber, 1);
  EXPECT_EQ(elements[1].stateNumber, 0) << "later elements keep their own state numbers";
  auto* a = Get<TappableProbe>("a");
  auto* b = Get<TappableProbe>("b");
  a->Report(1);
  // b already waits for 0 but has reported nothing yet, so its condition does not count as met.
  EXPECT_TRUE(Calls("t:").empty());
  b->Report(0);
  EXPECT_EQ(Calls("t:").size(), 1u);
  // Nothing changes for a, yet the repeated report unlocks again because both conditions still
  // hold. Reporting 0 then breaks a's condition without unlocking, and the next 1 brings the count
  // to 3.
  a->Report(1);
  EXPECT_EQ(Calls("t:").size(), 2u);
  a->Report(0);
  EXPECT_EQ(Calls("t:").size(), 2u) << "a condition lost";
  a->Report(1);
  EXPECT_EQ(Calls("t:").size(), 3u);
}

// With no _nextObjectChangeState the watcher still counts as played once its condition is met, and
// it does not fall back on unlocking the watched object.
TEST_F(TapControlsTest, ConditionWatcherWithoutTargetUnlocksNothing) {
  Load(SceneOf({R"({ "name": "A", "id": "a", "components": [ { "type": "TestTappable", "label": "a", "id": "a" } ] })",
                R"({ "name": "Watch", "id": "watch", "components": [ { "type": "ActionController",
                     "_ConditionElementsObjects": [ { "_conditionObject": "#a" } ] } ] })"}));
  Step();
  Get<TappableProbe>("a")->Report(1);
  EXPECT_TRUE(Get<ActionController>("watch")->WasPlayed());
  EXPECT_TRUE(Calls("a:").empty());
}

TEST_F(TapControlsTest, UnlockObjectHandsItsObjectToTheInventory) {
  Load(SceneOf({R"({ "name": "Bag", "id": "bag" })",
                R"({ "name": "Lock", "id": "lock", "components": [ { "type": "UnlockObject", "_inventory": "#bag" } ] })"}));
  std::vector<std::string> clicks;
  // The inventory comes first and the clicked object second; joining the names in that order makes
  // a swap of the two visible.
  GimmickSeams().pointerClickWithItem = [&](SceneObject* inventory, SceneObject* clicked) {
    clicks.push_back(inventory->Name() + ">" + clicked->Name());
  };
  Get<UnlockObject>("lock")->OnPointerClick(PointerEventData{});
  EXPECT_EQ(clicks, std::vector<std::string>{"Bag>Lock"});
}

// ButtonClick adds its listener at run time, next to the one listed in the scene. Disabling it
// must remove its own and leave the scene's, so the second press raises the Ping count to 2 while
// "Base Click" stays at 1.
TEST_F(TapControlsTest, ButtonClickLogsBaseClickAndDropsOnlyItsRunTimeListenersWhenDisabled) {
  Load(SceneOf({R"({ "name": "Btn", "id": "btn", "rect": {}, "components": [ { "type": "Image" },
                   { "type": "Button", "onClick": [ { "target": "#probe", "component": "TestProbe", "method": "Ping" } ] },
                   { "type": "ButtonClick" } ] })",
                R"({ "name": "Probe", "id": "probe", "components": [ { "type": "TestProbe", "label": "probe" } ] })"}));
  Get<Button>("btn")->Press();
  EXPECT_EQ(world.log->Count("Base Click"), 1u);
  Get<ButtonClick>("btn")->SetEnabled(false);
  EXPECT_EQ(Get<Button>("btn")->OnClickEvent().RuntimeCount(), 0u);
  Get<Button>("btn")->Press();
  EXPECT_EQ(world.log->Count("Base Click"), 1u);
  EXPECT_EQ(journal.Count("probe:Ping"), 2u) << "the scene's listener stays";
  Get<ButtonClick>("btn")->SetEnabled(true);
  Get<Button>("btn")->Press();
  // Exactly 2 rather than 3: enabling again puts back a single listener, not a further one on top
  // of an old one.
  EXPECT_EQ(world.log->Count("Base Click"), 2u);
}

}  // namespace
}  // namespace zr::test
