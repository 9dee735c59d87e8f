// The 3D player: quarter turns, look positions with their history and back steps, eased moves, the camera
// buttons, the door modules' look positions and the restore of the last look position.
#include <locale>

#include "game_state/EscapeEditorUtility.h"
#include "gimmicks/DoorModules.h"
#include "gimmicks/TapEvent.h"
#include "views/CameraButtons3D.h"
#include "views/PlayerWorld.h"

namespace zr::test {
namespace {

// The desk look position shows the drawer's; the shelf stands alone; "hidden" is locked and off.
// With drawerHidden the drawer's look position starts switched off (it is shown from the desk only).
std::string Room(const std::string& playerFields = "", const std::vector<std::string>& extra = {},
                 bool drawerHidden = false) {
  std::string drawer = PlayerTest::LookObject("drawer", "[0, 0.5, 3.5]", "[60, 0, 0]", "[]");
  // The text is inserted before the "transform" key, so it relies on LookObject writing that key.
  // Without it, find would give npos and insert would throw.
  if (drawerHidden) drawer.insert(drawer.find("\"transform\""), "\"active\": false, ");
  // A look object takes its position, its rotation and the ids shown while the player stands
  // there. The desk therefore reveals the drawer, while the drawer and shelf reveal nothing.
  std::vector<std::string> objects = {
      PlayerTest::CameraObject(playerFields), PlayerTest::CollectorObject(),
      PlayerTest::LookObject("desk", "[0, 1, 3]", "[30, 0, 0]", R"(["#drawer"])"), drawer,
      PlayerTest::LookObject("shelf", "[3, 1, 0]", "[0, 90, 0]", "[]"),
      R"({ "name": "hidden", "id": "hidden", "active": false, "transform": { "position": [-3, 1, 0] },
           "components": [ { "type": "SphereCollider" },
                           { "type": "PositionRotationController", "_isLock": true } ] })"};
  objects.insert(objects.end(), extra.begin(), extra.end());
  return SceneOf(objects);
}

class PlayerMovementTest : public PlayerTest {
 protected:
  // Calls the click handler directly, without a pointer or a ray, so an object's collider plays no
  // part.
  void Tap(const std::string& lookId) { Get<PositionRotationController>(lookId)->OnClick(); }
  // Walks a fixed list of ids, so the result has the same order whatever the scene holds. With
  // only desk and shelf on, it gives "desk,shelf".
  std::string ShownSet() const {
    std::string s;
    for (const char* id : {"desk", "drawer", "shelf", "hidden"})
      if (Shown(id)) s += std::string(s.empty() ? "" : ",") + id;
    return s;
  }
  void ExpectPlacement(const std::string& lookId) {
    ExpectNear(CameraTransform().Position(), Obj(lookId)->GetTransform().Position());
    // Compares the angle between the two rotations, because different Euler angles can describe
    // the same one.
    EXPECT_NEAR(Quat::Angle(CameraTransform().Rotation(), Obj(lookId)->GetTransform().Rotation()), 0, 0.05f);
  }
  // The free view is the camera's starting place, one unit up and without rotation.
  void ExpectFreeView() {
    ExpectNear(CameraTransform().Position(), {0, 1, 0});
    EXPECT_NEAR(Quat::Angle(CameraTransform().Rotation(), Quat::Identity()), 0, 0.05f);
  }
};

TEST_F(PlayerMovementTest, LookPositionsNestAndBackStepsReturnThroughEveryPlacement) {
  Load(Room());
  Step();
  std::vector<int> resumed;
  Player()->OnResumeBeforeLookPos.AddListener([&](int depth) { resumed.push_back(depth); });
  EXPECT_EQ(ShownSet(), "desk,drawer,shelf");

  Tap("desk");
  EXPECT_EQ(Player()->LookPosIndex(), 1);
  ExpectPlacement("desk");
  // Taking a look position hides the others, including the desk itself, and shows just the ones it
  // lists.
  EXPECT_EQ(ShownSet(), "drawer");
  Tap("drawer");
  EXPECT_EQ(Player()->LookPosIndex(), 2);
  ExpectPlacement("drawer");
  EXPECT_EQ(ShownSet(), "");

  Player()->ResumePosAndRotate();
  ExpectPlacement("desk");
  EXPECT_EQ(ShownSet(), "drawer");
  StepSeconds(0.7);
  Player()->ResumePosAndRotate();
  ExpectFreeView();
  EXPECT_EQ(ShownSet(), "desk,drawer,shelf");
  // A back step in the free view changes nothing and still reports depth 0.
  StepSeconds(0.7);
  Player()->ResumePosAndRotate();
  ExpectFreeView();
  EXPECT_EQ(ShownSet(), "desk,drawer,shelf");
  // The depth reported is the one reached by the step: 1 on returning to the desk, 0 in the free
  // view, and 0 again when there was nothing to go back to.
  EXPECT_EQ(resumed, (std::vector<int>{1, 0, 0}));
}

TEST_F(PlayerMovementTest, LookPositionTapsAreIgnoredForAWhileAfterEveryBackStep) {
  Load(Room());
  Step();
  // The second round proves that each back step starts the block again, not only the first.
  for (int round = 0; round < 2; ++round) {
    SCOPED_TRACE(round);
    Tap("desk");
    ASSERT_EQ(Player()->LookPosIndex(), 1);
    Player()->ResumePosAndRotate();
    Step(30);  // 0.5 s: still blocked
    Tap("desk");
    EXPECT_EQ(Player()->LookPosIndex(), 0);
    ExpectFreeView();
    // 30 + 6 frames are 0.6 s, the point from which taps count again.
    Step(6);  // past 0.6 s
    Tap("shelf");
    EXPECT_EQ(Player()->LookPosIndex(), 1);
    ExpectPlacement("shelf");
    Player()->ResumePosAndRotate();
    // Waits out the block left by this back step, or the next round's first tap would be ignored.
    StepSeconds(0.7);
  }
}

TEST_F(PlayerMovementTest, LockedLookPositionStaysHiddenUntilUnlockedByADoorModule) {
  Load(Room("", {R"({ "name": "door", "id": "door", "components": [
                      { "type": "DoorController_ActiveObject", "_target": "#hidden", "_isActive": false } ] })"}));
  Step();
  Tap("desk");
  Player()->ResumePosAndRotate();
  // Returning to the free view shows the other look positions again, but the lock keeps this one
  // off.
  EXPECT_FALSE(Shown("hidden"));
  // Whatever the module asks, a look position target is unlocked and shown.
  Get<DoorController_ActiveObject>("door")->OnUnlock(false);
  EXPECT_TRUE(Shown("hidden"));
  EXPECT_FALSE(Get<PositionRotationController>("hidden")->IsLocked());
  StepSeconds(0.7);
  Tap("desk");
  // Once unlocked, it follows the ordinary rules: hidden at the desk, which does not list it, and
  // shown again after the back step.
  EXPECT_FALSE(Shown("hidden"));
  Player()->ResumePosAndRotate();
  EXPECT_TRUE(Shown("hidden"));
}

TEST_F(PlayerMovementTest, QuarterTurnsEachTakeTheirFullTime) {
  struct Case {
    float rotateTime;
    int framesToHalf;  // frames after the request to the turn's middle
  };
  // A turn of 0.5 s is 30 frames, so its middle comes after 15. The second case has no duration,
  // so its frame count is not used.
  for (Case c : {Case{0.5f, 15}, Case{0.0f, 0}}) {
    SCOPED_TRACE(c.rotateTime);
    Load(Room("\"_rotateTime\": " + std::to_string(c.rotateTime)));
    Step();
    PlayerController* player = Player();
    auto yaw = [&] { return CameraTransform().EulerAngles().y; };
    if (c.rotateTime <= 0) {
      // With no duration the turn is complete when the call returns. The opposite turn right after
      // it is therefore accepted and leads back to 0.
      player->RotateTween({0, 90, 0});
      EXPECT_NEAR(yaw(), 90, 0.01);
      player->RotateTween({0, -90, 0});
      EXPECT_NEAR(yaw(), 0, 0.01);
      continue;
    }
    player->RotateTween({0, 90, 0});
    Step(c.framesToHalf);
    EXPECT_NEAR(yaw(), 45, 0.5);
    player->RotateTween({0, 90, 0});  // ignored: a turn is running
    // 15 + 16 frames are one more than the turn needs. The yaw of 90 checked below shows that the
    // second request was dropped and not queued.
    Step(c.framesToHalf + 1);
    EXPECT_FALSE(player->IsRotating());
    EXPECT_NEAR(yaw(), 90, 0.01);
    // The next turn right away runs its whole time again.
    player->RotateTween({0, 90, 0});
    Step(c.framesToHalf);
    EXPECT_TRUE(player->IsRotating());
    // Half of the new turn on top of the finished one: 90 + 45.
    EXPECT_NEAR(yaw(), 135, 0.5);
    Step(c.framesToHalf + 1);
    EXPECT_FALSE(player->IsRotating());
    EXPECT_NEAR(yaw(), 180, 0.01);
  }
}

TEST_F(PlayerMovementTest, MovesToLookPositionsAndBackTravelOverTheSceneTime) {
  Load(Room(R"("_moveTime": 0.5, "_moveEase": "Linear")"));
  Step();
  Tap("desk");
  EXPECT_EQ(Player()->LookPosIndex(), 1);
  Step(15);
  EXPECT_TRUE(Player()->IsTravelling());
  // Half of the 30 frames at linear speed puts the camera midway between (0, 1, 0) and (0, 1, 3),
  // with half of the desk's 30 degree pitch.
  ExpectNear(CameraTransform().Position(), {0, 1, 1.5f}, 0.01f);
  EXPECT_NEAR(CameraTransform().EulerAngles().x, 15, 0.5);
  Step(15);
  EXPECT_FALSE(Player()->IsTravelling());
  ExpectPlacement("desk");
  // A tap on the next look position while travelling keeps the destination as the placement to go back to.
  Tap("drawer");
  // Five frames leave the camera on its way to the drawer, so the back step starts from a point
  // between the two.
  Step(5);
  Player()->ResumePosAndRotate();
  // The way back takes its full 30 frames, plus one to spare. It must end at the desk and not
  // where the camera was when the tap came.
  Step(31);
  ExpectPlacement("desk");
  StepSeconds(0.7);
  Player()->ResumePosAndRotate();
  Step(8);
  // After 8 of 30 frames the camera is still near z = 3 * 22 / 30 = 2.2, so the back step travels
  // instead of jumping.
  EXPECT_GT(CameraTransform().Position().z, 0.5f);
  Step(23);
  ExpectFreeView();
}

TEST_F(PlayerMovementTest, CameraButtonsSwapArrowsForTheBackButtonAtLookPositions) {
  auto button = [](const std::string& id) {
    return R"({ "name": ")" + id + R"(", "id": ")" + id + R"(", "components": [ { "type": "Button" } ] })";
  };
  Load(Room("", {button("right"), button("left"), button("back"),
                 R"({ "name": "buttons", "id": "buttons", "components": [ { "type": "CameraControlButtonManager",
                      "_rightRotate": "#right", "_leftRotate": "#left", "_resumePos": "#back" } ] })"}));
  Step();
  auto* buttons = Get<CameraControlButtonManager>("buttons");
  // Gives one letter per visible button in a fixed order, so "RL" means both arrows and no back
  // button.
  auto shown = [&] {
    return std::string(Shown("right") ? "R" : "") + (Shown("left") ? "L" : "") + (Shown("back") ? "B" : "");
  };
  Tap("desk");
  EXPECT_EQ(shown(), "B");
  Tap("drawer");
  EXPECT_EQ(shown(), "B");
  buttons->OnBackButton();
  // One look position is still left to leave after this step, so the arrows stay hidden.
  EXPECT_EQ(shown(), "B");
  ExpectPlacement("desk");
  StepSeconds(0.7);
  buttons->OnBackButton();
  EXPECT_EQ(shown(), "RL");
  ExpectFreeView();
  buttons->OnRightClick();
  // Checked without a step, as the turn in this room is finished within the click.
  EXPECT_NEAR(CameraTransform().EulerAngles().y, 90, 0.01);
  buttons->OnLeftClick();
  EXPECT_NEAR(CameraTransform().EulerAngles().y, 0, 0.01);
}

TEST_F(PlayerMovementTest, TheLastLookPositionIsTakenAgainWithItsBackSteps) {
  // The second pass covers a saved look position that is switched off when the scene starts and
  // must be restored all the same.
  for (bool drawerHidden : {false, true}) {
    SCOPED_TRACE(drawerHidden ? "the drawer's look position starts hidden" : "every look position starts shown");
    Load(Room("", {}, drawerHidden));
    Step();
    Tap("desk");
    Tap("drawer");
    EscapeEditorUtility::DataSave(false);
    // Drops the map held in memory, so the restart has to read the stored text.
    SavePlayerPosition::DeleteCachedSaveData();
    Restart(Room("", {}, drawerHidden));
    Step();
    // A depth of 2 shows that the whole path was restored. The back steps below rely on it to pass
    // through the desk.
    EXPECT_EQ(Player()->LookPosIndex(), 2);
    ExpectPlacement("drawer");
    EXPECT_EQ(ShownSet(), "");
    Player()->ResumePosAndRotate();
    ExpectPlacement("desk");
    EXPECT_EQ(ShownSet(), "drawer");
    StepSeconds(0.7);
    Player()->ResumePosAndRotate();
    ExpectFreeView();

    // Saved in the free view: the next start is in the free view too.
    EscapeEditorUtility::DataSave(false);
    SavePlayerPosition::DeleteCachedSaveData();
    Restart(Room("", {}, drawerHidden));
    Step();
    EXPECT_EQ(Player()->LookPosIndex(), 0);
    ExpectFreeView();
    // With nothing to restore, the objects keep their starting state, so a drawer that began
    // hidden stays hidden.
    EXPECT_EQ(ShownSet(), drawerHidden ? "desk,shelf" : "desk,drawer,shelf");
    // Removes the saved data so that the next pass begins without it.
    SavePlayerPosition(1).Delete();
  }
}

TEST_F(PlayerMovementTest, WalkingPositionsChangeWhatIsShownButNotTheCamera) {
  std::string walk = R"({ "name": "walk", "id": "walk", "transform": { "position": [0, 1, 2] },
                          "components": [ { "type": "SphereCollider" },
                                          { "type": "PositionController", "_visibleAnotherPositions": ["#shelf"] } ] })";
  // The start position lists only the shelf, so the desk and drawer are hidden although no look
  // position was taken.
  Load(Room(R"("_startPos": "#walk")", {walk}));
  Step(2);
  // The start position applies on the first frame.
  EXPECT_EQ(ShownSet(), "shelf");
  // The walking position lies at z = 2, but the camera stays at its own starting place.
  ExpectFreeView();
  Player()->ResumePosAndRotate();
  StepSeconds(0.7);
  // With no look position to leave, the back step keeps the walking position's set and does not
  // show everything.
  EXPECT_EQ(ShownSet(), "shelf");
  Get<PositionController>("walk")->OnClick();
  ExpectFreeView();
  EXPECT_EQ(Player()->LookPosIndex(), 0);

  // While the player may not move (a finger on the inventory bar), look positions do nothing.
  Player()->CanMovePosition = false;
  Tap("shelf");
  EXPECT_EQ(Player()->LookPosIndex(), 0);
  ExpectFreeView();
  Player()->CanMovePosition = true;
  Tap("shelf");
  ExpectPlacement("shelf");
}

TEST_F(PlayerMovementTest, TheProgressOfTappedObjectsAndGimmicksReachesThePlayersFlags) {
  Load(Room());
  Step();
  ProgressRecorder progress;
  Player()->InitalizeProgress(&progress);
  // A second call with the same receiver must not add another listener, or each number would be
  // recorded twice below.
  Player()->InitalizeProgress(&progress);  // listens once
  // The number 5 travels through the tapped object's own event, unlike the 6 that follows.
  Get<TapItemController>("camera")->OnUnlockIData.Invoke(5);
  // Doors, tap events and feed puzzles report through the gimmicks' progress seam.
  ReportProgress(6);
  EXPECT_EQ(progress.unlocked, (std::vector<int>{5, 6}));
}

TEST_F(PlayerMovementTest, DelayedActionsRunAfterTheirTime) {
  Load(Room());
  Step();
  std::vector<std::string> ran;
  Player()->Pause([&] { ran.push_back("pause"); }, 0.5f);
  // A time of 0 runs the action inside the call, so it comes before the one requested earlier with
  // a delay.
  Player()->PauseRealize([&] { ran.push_back("now"); }, 0);
  EXPECT_EQ(ran, (std::vector<std::string>{"now"}));
  // 0.5 s is 30 frames, so after 29 the delayed action is still waiting. The two further steps
  // pass the limit.
  Step(29);
  EXPECT_EQ(ran.size(), 1u);
  Step(2);
  EXPECT_EQ(ran, (std::vector<std::string>{"now", "pause"}));
}

// ---------------------------------------------------------------- the player-position store

using PositionStoreTest = PlayerTest;

// A locale that writes "1,5" and groups thousands, as many device languages do.
struct CommaDecimals : std::numpunct<char> {
  char do_decimal_point() const override { return ','; }
  char do_thousands_sep() const override { return '.'; }
  // The escape is the character with value 3, not the digit, and means groups of three digits.
  std::string do_grouping() const override { return "\3"; }
};

TEST_F(PositionStoreTest, StoresOneJsonTextWithLocaleFreeNumbers) {
  Load(SceneOf({}));
  // This changes the locale of the whole process. The new locale takes ownership of the facet, so
  // nothing here deletes it.
  std::locale before = std::locale::global(std::locale(std::locale::classic(), new CommaDecimals));
  // Puts the old locale back on every way out of the test, including an early return, so that
  // later tests do not inherit the commas.
  struct Restore {
    std::locale l;
    ~Restore() { std::locale::global(l); }
  } restore{before};
  {
    SavePlayerPosition store(3);
    store.Add({1.5f, -2, 0.25f});
    store.Save();
    SavePlayerPosition other(4);
    // Numbers chosen for their spelling: 1e-3f must be written as 0.001 and 100 without a decimal
    // part.
    other.Add({0, 1e-3f, 100});
    other.Save();
  }
  SavePlayerPosition store(3);
  std::string key = store.DataKey();
  EXPECT_EQ(key, EscapeEditorUtility::DataKey::CurrentLevel() + "Player");
  // Both keys share one preference entry. Its numbers use points although the global locale writes
  // commas, so the text can be read back under a different language setting.
  EXPECT_EQ(world.prefs.GetString(key),
            R"({"items":[{"key":3,"value":"1.5;-2;0.25"},{"key":4,"value":"0;0.001;100"}]})");
  // Read back from the preferences by a fresh map.
  SavePlayerPosition::DeleteCachedSaveData();
  ExpectNear(SavePlayerPosition(3).GetPosition(), {1.5f, -2, 0.25f}, 0);
  ExpectNear(SavePlayerPosition(4).GetPosition(), {0, 1e-3f, 100}, 0);
  // The cache clean-up of the level store drops the loaded map too.
  EXPECT_TRUE(SavePlayerPosition::IsLoaded());
  EscapeEditorUtility::DeleteCacheDatas(true);
  EXPECT_FALSE(SavePlayerPosition::IsLoaded());
  SavePlayerPosition(3).Delete();
  // Key 4 was stored as well, yet the whole preference entry is gone at this point, not just the
  // part for key 3.
  EXPECT_FALSE(world.prefs.HasKey(key));
}

TEST_F(PositionStoreTest, ATextThatIsNotThreeNumbersGivesTheOrigin) {
  // Among these are too few and too many parts, a decimal comma, letters, a missing middle number,
  // a leading plus, a NaN and a stray space. One bad part rejects the whole text.
  for (const char* text : {"", "1;2", "1;2;3;4", "1,5;2;3", "a;b;c", "1;;3", "+1;2;3", "1;2;nan", "1 ;2;3"}) {
    SCOPED_TRACE(text);
    EXPECT_FALSE(SavePlayerPosition::Parse(text).has_value());
  }
  // A leading minus and an exponent are accepted, so 3e2 reads as 300.
  ASSERT_TRUE(SavePlayerPosition::Parse("-1.25;0;3e2").has_value());
  ExpectNear(*SavePlayerPosition::Parse("-1.25;0;3e2"), {-1.25f, 0, 300}, 0);

  Load(SceneOf({}));
  SavePlayerPosition probe(1);
  // The entry for key 1 has two numbers and the one for key 2 is valid. The bad entry is dropped
  // alone and does not spoil its neighbour.
  world.prefs.SetString(probe.DataKey(), R"({"items":[{"key":1,"value":"1;2"},{"key":2,"value":"4;5;6"}]})");
  SavePlayerPosition::DeleteCachedSaveData();
  // Distinguishes no position from a position at the origin, which GetPosition alone cannot do as
  // it gives the origin in both cases.
  EXPECT_FALSE(SavePlayerPosition(1).HasPosition());
  ExpectNear(SavePlayerPosition(1).GetPosition(), {}, 0);
  ExpectNear(SavePlayerPosition(2).GetPosition(), {4, 5, 6}, 0);
  ExpectNear(SavePlayerPosition(7).GetPosition(), {}, 0);
}

TEST_F(PositionStoreTest, AnUnreadableStoreIsReportedAndStartsEmpty) {
  Load(SceneOf({}));
  std::string key = SavePlayerPosition(1).DataKey();
  // Three ways to be unreadable: text that is not JSON, JSON without the items list, and an item
  // whose key is a string instead of a number.
  for (const char* text : {"{not json", R"({"rows":[]})", R"({"items":[{"key":"1","value":"1;2;3"}]})"}) {
    SCOPED_TRACE(text);
    // Otherwise an error line from the previous text could satisfy the check for this one.
    world.log->Clear();
    world.prefs.SetString(key, text);
    // Must come after the new text is stored and before the next use, so that the map is loaded
    // from that text.
    SavePlayerPosition::DeleteCachedSaveData();
    SavePlayerPosition store(1);
    EXPECT_FALSE(store.HasPosition());
    bool reported = false;
    // The error has to quote the preference key, so that a reader of the log knows which entry
    // failed. The remaining words are left open.
    for (auto& line : world.log->Texts(LogLevel::Error))
      reported = reported || line.find("\"" + key + "\"") != std::string::npos;
    EXPECT_TRUE(reported);
  }
}

}  // namespace
}  // namespace zr::test
