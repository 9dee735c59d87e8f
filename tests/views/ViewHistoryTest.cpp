// Views, the view history, view buttons, the view tracker and the button manager of image levels.
#include "game_state/EscapeEditorUtility.h"
#include "gimmicks/TapEvent.h"
#include "level_flow/LevelStartup.h"
#include "views/ViewWorld.h"

namespace zr::test {
namespace {

// A room of four looping walls; wall 1 has a button to the desk, the desk one to its drawer (three views deep).
std::string DeskRoom(const std::string& stripFields = "") {
  // The second argument of CloseUp is the view the back button leads to: the drawer goes back to
  // the desk, the desk to w1. Only wall 1 gets a child; the other walls get an empty string.
  return RoomScene(Walls(4, stripFields,
                         [](int i) { return i == 1 ? ViewButton("deskButton", "desk") : std::string(); }) +
                   CloseUp("desk", "w1", ViewButton("drawerButton", "drawer")) + CloseUp("drawer", "desk"));
}

TEST_F(ViewTest, LevelStartLaysTheStripOutAroundPictureOneWithNoCurrentViewYet) {
  Load(DeskRoom());
  Step(2);
  EXPECT_FLOAT_EQ(PosX("w0"), -M);
  EXPECT_FLOAT_EQ(PosX("w1"), 0);
  EXPECT_FLOAT_EQ(PosX("w2"), M);
  EXPECT_FLOAT_EQ(PosX("w3"), 2 * M);
  // The tracker has no current view until the first move, so IsStartPos is false too, although w1
  // is on screen and the arrows are already those of a first position.
  EXPECT_EQ(Current(), "none");
  EXPECT_FALSE(Tracker()->IsStartPos());
  EXPECT_EQ(Tracker()->CurrentSlideImage(), Strip());
  EXPECT_EQ(Buttons(), "RL-");
  // Button registration switched the hidden close-ups on and off within the start: they stay hidden.
  EXPECT_FALSE(Shown("desk"));
  EXPECT_FALSE(Shown("drawer"));
  // The button sits inside the hidden desk, so finding its holder must work for inactive parents.
  EXPECT_EQ(Get<LookPosButton>("drawerButton")->Holder(), View("desk"));
}

TEST_F(ViewTest, ForwardTwoViewsDeepAndBackThroughTheHistory) {
  Load(DeskRoom());
  Step(2);
  Press("deskButton");
  EXPECT_EQ(Current(), "desk");
  // The first move of the level deactivates no view: the start wall stays under the close-up.
  EXPECT_TRUE(Shown("w1"));
  EXPECT_EQ(Buttons(), "--B");
  Step();
  Press("drawerButton");
  EXPECT_EQ(Current(), "drawer");
  // From the second move on there is a current view to leave, so the desk is switched off when the
  // drawer opens.
  EXPECT_FALSE(Shown("desk"));
  EXPECT_EQ(Buttons(), "--B");

  Press("back");
  EXPECT_EQ(Current(), "desk");
  EXPECT_TRUE(Shown("desk"));
  EXPECT_FALSE(Shown("drawer"));
  EXPECT_EQ(Buttons(), "--B");

  Press("back");
  EXPECT_EQ(Current(), "w1");
  // At level start this was false on the same wall. Going back has made w1 the current view, so it
  // now counts as a start position.
  EXPECT_TRUE(Tracker()->IsStartPos());
  EXPECT_FALSE(Shown("desk"));
  // The strip is enabled again and laid out with the back view at (0, 0).
  for (const char* w : {"w0", "w1", "w2", "w3"}) EXPECT_TRUE(Shown(w)) << w;
  EXPECT_FLOAT_EQ(PosX("w1"), 0);
  EXPECT_FLOAT_EQ(PosX("w0"), -M);
  EXPECT_EQ(Buttons(), "RL-");
}

TEST_F(ViewTest, MoveToAFirstPositionRaisesMoveThenResumeAndShowsOnlyTheArrows) {
  Load(DeskRoom());
  Step(2);
  // Both events write to one list, so the check covers their order as well as their number. The
  // desk raises no resume, because it is a close-up and not a first position of the strip.
  std::vector<std::string> order;
  Tracker()->OnMove.AddListener([&](SceneObject* o) { order.push_back("move:" + o->StableId()); });
  Tracker()->OnResume.Subscribe(ListenerKey{this, "r"}, [&](ImageLookPosition* v) {
    order.push_back("resume:" + v->Owner()->StableId());
  });
  Press("deskButton");
  MoveToView(View("w3"));
  EXPECT_EQ(order, (std::vector<std::string>{"move:desk", "move:w3", "resume:w3"}));
  EXPECT_FALSE(Shown("desk"));
  // The strip is laid out around the target at once, without a slide: w3 takes the centre and w2
  // the place to its left.
  EXPECT_FLOAT_EQ(PosX("w3"), 0);
  EXPECT_FLOAT_EQ(PosX("w2"), -M);
  EXPECT_EQ(Buttons(), "RL-");
  // Moving to the view that is current leaves it shown.
  MoveToView(View("w3"));
  EXPECT_TRUE(Shown("w3"));
}

TEST_F(ViewTest, ArrowsWrapRoundALoopingStripBothWays) {
  Load(DeskRoom());
  Step(2);
  // Each walk has four steps on four walls and ends on w1, where the level started. The left walk
  // therefore begins from the same wall as the right one.
  const std::vector<std::pair<const char*, std::vector<std::string>>> walks = {
      {"right", {"w2", "w3", "w0", "w1"}},
      {"left", {"w0", "w3", "w2", "w1"}},
  };
  for (auto& [arrow, expected] : walks) {
    std::vector<std::string> seen;
    for (size_t i = 0; i < expected.size(); ++i) {
      // Arrow returns when the slide is over, which is why movement is unlocked on the next check.
      // Press("right") in the tests below returns with the slide still running.
      Arrow(arrow);
      seen.push_back(Current());
      EXPECT_FALSE(Tracker()->IsLockMove());
      EXPECT_EQ(Buttons(), "RL-");
    }
    EXPECT_EQ(seen, expected) << arrow;
  }
}

TEST_F(ViewTest, TheWrappedPictureJumpsInsteadOfCrossingTheScreen) {
  Load(DeskRoom());
  Step(2);
  Press("right");
  // w0 leaves the left edge and is put at the far right at once; during the slide it never shows.
  EXPECT_FLOAT_EQ(PosX("w0"), 2 * M);
  // Checking each frame catches a picture that ends in the right place but crosses the view on its
  // way. The 40 frames outlast the slide, so the positions after the loop are final.
  for (int f = 0; f < 40; ++f) {
    Step();
    EXPECT_GE(PosX("w0"), 2 * M - 0.01f);
  }
  EXPECT_FLOAT_EQ(PosX("w1"), -M);
  EXPECT_FLOAT_EQ(PosX("w2"), 0);
  EXPECT_FLOAT_EQ(PosX("w3"), M);
  // The index counts from 0 in the strip's picture list, so 2 stands for w2.
  EXPECT_EQ(Strip()->CurrentImageIndex(), 2);
}

TEST_F(ViewTest, AStripThatDoesNotLoopStopsAtItsEnds) {
  // With three pictures the strip starts on w1, which has one neighbour on each side. One step
  // right or two steps left from there reach an end.
  Load(RoomScene(Walls(3, R"("_isLoop": false)")));
  Step(2);
  EXPECT_EQ(Buttons(), "RL-");
  Arrow("right");
  EXPECT_EQ(Current(), "w2");
  EXPECT_EQ(Buttons(), "-L-");
  // A step past the last picture changes nothing and leaves movement unlocked.
  Tracker()->OnClickCameraRotateButton_Right();
  StepSeconds(0.6);
  EXPECT_EQ(Current(), "w2");
  EXPECT_FALSE(Tracker()->IsLockMove());
  EXPECT_FLOAT_EQ(PosX("w2"), 0);
  Arrow("left");
  Arrow("left");
  EXPECT_EQ(Current(), "w0");
  EXPECT_EQ(Buttons(), "R--");
  Tracker()->OnClickCameraRotateButton_Left();
  StepSeconds(0.6);
  EXPECT_EQ(Current(), "w0");
  EXPECT_FALSE(Tracker()->IsLockMove());
  EXPECT_FLOAT_EQ(PosX("w0"), 0);
  // Without looping the pictures keep their order in one line: with w0 at the centre, w2 stays two
  // places to the right and is not moved round to the left side.
  EXPECT_FLOAT_EQ(PosX("w2"), 2 * M);
}

TEST_F(ViewTest, AStripOfOnePictureNeverLoopsAndIsADeadEndBothWays) {
  Load(RoomScene(Walls(1, "")));
  Step(2);
  // The strip's fields are left at their defaults, with which four walls do loop. A single picture
  // has nothing to wrap to, so it reports no loop and both arrows stay hidden.
  EXPECT_FALSE(Strip()->IsLoop());
  EXPECT_TRUE(View("w0")->IsRightDeadEnd());
  EXPECT_TRUE(View("w0")->IsLeftDeadEnd());
  EXPECT_FLOAT_EQ(PosX("w0"), 0);
  EXPECT_EQ(Buttons(), "---");
  // Called directly because no arrow is shown. The lock must not be taken here, as no slide would
  // follow to release it.
  Tracker()->OnClickCameraRotateButton_Right();
  EXPECT_FALSE(Tracker()->IsLockMove());
}

TEST_F(ViewTest, NothingMovesWhileASlideOrADoorMovementHoldsTheLock) {
  Load(DeskRoom());
  Step(2);
  Press("right");
  EXPECT_TRUE(Tracker()->IsLockMove());
  Step(5);
  // A second arrow and a view button during the slide are ignored; the lock lasts until the slide completes.
  Tracker()->OnClickCameraRotateButton_Right();
  Get<LookPosButton>("deskButton")->MovePosition();
  // The current view changes when the slide starts, not when it ends, so w2 is already current
  // while the picture is still moving. The ignored second arrow would have made it w3.
  EXPECT_EQ(Current(), "w2");
  EXPECT_FALSE(Shown("desk"));
  // The two waits bracket the end of the slide: it is still running after five frames and 0.2 s,
  // and over 0.4 s later.
  StepSeconds(0.2);
  EXPECT_TRUE(Tracker()->IsLockMove());
  StepSeconds(0.4);
  EXPECT_FALSE(Tracker()->IsLockMove());
  EXPECT_EQ(Current(), "w2");
  EXPECT_FLOAT_EQ(PosX("w2"), 0);

  // A door movement locks without hiding the buttons: arrows and view buttons do nothing until it unlocks.
  Arrow("left");
  Tracker()->OnLockCameraMovement(false);
  EXPECT_EQ(Buttons(), "RL-");
  Press("right");
  Press("deskButton");
  StepSeconds(0.6);
  EXPECT_EQ(Current(), "w1");
  EXPECT_FALSE(Shown("desk"));
  EXPECT_TRUE(Tracker()->IsLockMove());
  Tracker()->OnUnlockCameraMovement();
  Press("deskButton");
  EXPECT_EQ(Current(), "desk");
}

TEST_F(ViewTest, AMoveDuringAButtonLockIsAppliedWhenTheLockEndsOnlyTheLast) {
  Load(DeskRoom());
  Step(2);
  auto* manager = Get<CameraControlButtonManager_SlideImage>("buttons");
  Tracker()->OnLockCameraMovement(true);
  EXPECT_EQ(Buttons(), "---");
  // The lock holds back the buttons, not the views: both moves take effect at once, which is why
  // the step back below lands on the desk. Each move replaces the waiting button update, so one is
  // left at the end.
  MoveToView(View("desk"));
  MoveToView(View("drawer"));
  EXPECT_EQ(Buttons(), "---");
  // A back step under the lock changes no button and queues nothing.
  Tracker()->ResumePos();
  EXPECT_EQ(Current(), "desk");
  EXPECT_EQ(Buttons(), "---");
  EXPECT_TRUE(manager->HasQueuedUpdate());
  Tracker()->OnUnlockCameraMovement();
  EXPECT_FALSE(manager->HasQueuedUpdate());
  // The waiting update came from the drawer and the current view is the desk. Both are close-ups
  // outside strips, so the back button alone suits either.
  EXPECT_EQ(Buttons(), "--B");
}

TEST_F(ViewTest, ButtonsHiddenByALockThatMovedNoViewComeBackWhenItEnds) {
  Load(DeskRoom());
  Step(2);
  // The order matters: the first pass runs on the strip with "RL-", then the desk is opened and
  // the second pass runs with "--B". No view moves during either lock, so no update is waiting and
  // the old buttons must be restored.
  for (const char* view : {"w1", "desk"}) {
    if (std::string(view) == "desk") Press("deskButton");
    const std::string before = Buttons();
    Tracker()->OnLockCameraMovement(true);  // a door animation
    EXPECT_EQ(Buttons(), "---");
    Tracker()->OnUnlockCameraMovement();
    EXPECT_EQ(Buttons(), before) << view;
  }
  EXPECT_EQ(Buttons(), "--B");
}

TEST_F(ViewTest, AViewNotActiveOnStartHidesAfterOneSecondUnlessBroughtOnScreen) {
  // Neither object sets _activeOnStart, so both are due to hide. They differ in one thing: the
  // test brings "kept" to the camera before the second is over.
  const std::string popup = R"(, { "name": "Popup", "id": "popup", "rect": { "size": [100, 100] },
      "components": [ { "type": "ImageLookPosition", "_backTo": "#w1" } ] },
    { "name": "Kept", "id": "kept", "rect": { "size": [100, 100] },
      "components": [ { "type": "ImageLookPosition", "_backTo": "#w1" } ] })";
  Load(RoomScene(Walls(4, "") + popup));
  Step(2);
  EXPECT_FALSE(View("popup")->IsActiveOnStart());
  EXPECT_TRUE(View("w0")->IsActiveOnStart());
  View("kept")->MoveToCamera();
  // The two waits add up to 1.1 s, with a check on each side of the one second limit.
  StepSeconds(0.8);
  EXPECT_TRUE(Shown("popup"));
  StepSeconds(0.3);
  EXPECT_FALSE(Shown("popup"));
  EXPECT_TRUE(Shown("kept"));
  EXPECT_TRUE(Shown("w2"));
}

TEST_F(ViewTest, ASubStripShowsTheBackButtonForPicturesWithABackView) {
  // A close-up of a box that turns round: a sub strip of three sides, each with the wall as back view.
  std::string sides;
  // The sides start inactive although they set _activeOnStart, so it is the move to s1 that has to
  // bring them on screen.
  for (int i = 0; i < 3; ++i)
    sides += R"(, { "name": "Side)" + std::to_string(i) + R"(", "id": "s)" + std::to_string(i) +
             R"(", "active": false, "rect": { "size": [1080, 1920] },
      "components": [ { "type": "Image" }, { "type": "ImageLookPosition", "_backTo": "#w1", "_activeOnStart": true } ] })";
  sides += R"(, { "name": "BoxStrip", "id": "boxStrip", "tag": "SlideImagePosition",
      "components": [ { "type": "SlideImageFirstPositionEasing", "_images": ["#s0", "#s1", "#s2"], "_moveTime": 0.5,
                        "_isSubSlideImage": true } ] })";
  Load(RoomScene(Walls(4, "") + sides));
  Step(2);
  // Both strips carry the tag SlideImagePosition. _isSubSlideImage keeps the box strip from being
  // taken as the room's strip at start.
  EXPECT_EQ(Tracker()->CurrentSlideImage(), Strip());
  MoveToView(View("s1"));
  Step();
  EXPECT_EQ(Buttons(), "RLB");
  EXPECT_FLOAT_EQ(PosX("s1"), 0);
  EXPECT_FALSE(Shown("w0")) << "the room strip was disabled";
  Arrow("right");
  EXPECT_EQ(Current(), "s2");
  EXPECT_EQ(Buttons(), "RLB");
  // One press leads from s2 to the wall, not to s1: turning the box adds no step to go back
  // through, and the back view of the side decides.
  Press("back");
  EXPECT_EQ(Current(), "w1");
  EXPECT_FALSE(Shown("s0"));
  EXPECT_TRUE(Shown("w0"));
  EXPECT_EQ(Buttons(), "RL-");
}

TEST_F(ViewTest, DoorModulesMoveTheViewLiveButNotWhenRestored) {
  const std::string door = R"(, { "name": "Hatch", "id": "hatch", "rect": { "size": [100, 100] },
      "components": [ { "type": "DoorController", "Id": "hatch", "_doorState": "Locked", "Time": 0.1 },
                      { "type": "DoorController_MoveImageLookPos", "_lookPos": "#desk" } ] })";
  // The door text starts with ", " for use in a list. As the first child of wall 1 it needs no
  // separator, so substr(2) cuts those two characters.
  const std::string scene = RoomScene(Walls(4, "", [&](int i) { return i == 1 ? door.substr(2) : std::string(); }) +
                                      CloseUp("desk", "w1"));
  Load(scene);
  Step(2);
  Door("hatch")->UnLock();
  StepSeconds(0.5);
  EXPECT_EQ(Current(), "desk");
  EXPECT_TRUE(Shown("desk"));
  EXPECT_EQ(Buttons(), "--B");
  // Saves the door as open. After the restart it is restored in that state without the unlock, so
  // its module must not move the view a second time.
  EscapeEditorUtility::DataSave(false);

  Restart(scene);
  Step(2);
  EXPECT_EQ(Door("hatch")->DoorState(), StateEnum::Open);
  EXPECT_EQ(Current(), "none");
  EXPECT_FALSE(Shown("desk"));
  EXPECT_FLOAT_EQ(PosX("w1"), 0);
  EXPECT_EQ(Buttons(), "RL-");
}

TEST_F(ViewTest, ARestartStartsAgainOnTheStripsStartViewWithAFreshTracker) {
  Load(DeskRoom());
  Step(2);
  Arrow("right");
  Arrow("right");
  Press("deskButton");
  // The lock is left held on purpose, so the restart has a changed view, history and lock to get
  // rid of.
  Tracker()->OnLockCameraMovement(false);
  SceneObject* oldTracker = Tracker()->Owner();
  level_startup::TearDownForRestart(nullptr);
  Step();
  // The old pointer is compared and not followed, as its object may be gone after the teardown.
  // Having no tracker at all at this point is accepted too.
  EXPECT_TRUE(oldTracker == nullptr || SlideImagePlayer::Instance() == nullptr ||
              SlideImagePlayer::Instance()->Owner() != oldTracker);
  Restart(DeskRoom());
  Step(2);
  EXPECT_EQ(Current(), "none");
  EXPECT_FALSE(Tracker()->IsLockMove());
  EXPECT_FLOAT_EQ(PosX("w1"), 0);
  EXPECT_FALSE(Shown("desk"));
  EXPECT_EQ(Buttons(), "RL-");
  // Reaching w2 with one step shows that the strip starts from w1 again and not from the wall
  // reached before the restart.
  Arrow("right");
  EXPECT_EQ(Current(), "w2");
}

TEST_F(ViewTest, TheNextLevelSceneStartsTheKeptTrackerWithClearedFieldsAndItsOwnSettings) {
  Load(DeskRoom());
  Step(2);
  // These three calls leave a running slide, a set progress flag and a held lock behind, so that
  // the next scene has something to clear in each.
  Press("right");
  Tracker()->OnUnlock(1);
  Tracker()->OnLockCameraMovement(false);
  SlideImagePlayer* kept = Tracker();
  ASSERT_EQ(kept->Progress()->GetProgressData().size(), 3u);

  std::string next = DeskRoom();
  const std::string from = R"("_progressLength": 3)";
  // The searched text must match the scene text exactly: if it is not found, find returns npos and
  // replace throws. The new length of 5 shows that the tracker takes its settings from the new
  // scene.
  next.replace(next.find(from), from.size(), R"("_progressLength": 5)");
  Load(next);
  Step(2);
  EXPECT_EQ(Tracker(), kept) << "one tracker lives across scene loads";
  EXPECT_EQ(Current(), "none");
  EXPECT_FALSE(Tracker()->IsLockMove());
  EXPECT_EQ(Tracker()->CurrentSlideImage(), Strip());
  EXPECT_EQ(Tracker()->Progress()->GetProgressData().size(), 5u);
  Arrow("right");
  EXPECT_EQ(Current(), "w2");
}

TEST_F(ViewTest, ProgressOfDoorsAndTapEventsGoesToTheTrackersFlags) {
  const std::string tap = R"({ "name": "Bell", "id": "bell", "rect": { "size": [100, 100] },
      "components": [ { "type": "TapEvent", "_progressId": 2, "_isSaveCurrentState": false } ] })";
  Load(RoomScene(Walls(4, "", [&](int i) { return i == 1 ? tap : std::string(); })));
  Step(2);
  ASSERT_NE(Tracker()->Progress(), nullptr);
  EXPECT_EQ(Tracker()->Progress()->GetStatus(), 0);
  Get<TapEvent>("bell")->OnClick();
  // Progress ids count from 1, so id 2 sets the second flag, at index 1. Once OnUnlock(1) sets the
  // first as well, the status is 2.
  EXPECT_EQ(Tracker()->Progress()->GetProgressData(), (std::vector<bool>{false, true, false}));
  Tracker()->OnUnlock(1);
  EXPECT_EQ(Tracker()->Progress()->GetStatus(), 2);
}

TEST_F(ViewTest, SuspendAndResumeEventsAreSentOnceEachInARow) {
  std::vector<std::string> sent;
  ViewSeams().sendAnalytics = [&](ViewAnalyticsEvent e, int status) {
    // The event's value is used as the index, so the names must stay in the order of
    // ViewAnalyticsEvent.
    const char* names[] = {"suspend", "resume", "end"};
    sent.push_back(std::string(names[static_cast<int>(e)]) + ":" + std::to_string(status));
  };
  Load(RoomScene(Walls(2, "") + R"(, { "name": "Save", "components": [ { "type": "DataSaveManager" } ] })"));
  Step(2);
  Tracker()->OnUnlock(1);
  // Pause and focus lead to the same pair of events. The pause sends a suspend, the lost focus
  // adds nothing, the regained focus sends a resume, the end of the pause adds nothing, and the
  // next pause suspends again. The end event has no such check and is sent on both calls.
  engine.SendApplicationPause(true);
  engine.SendApplicationFocus(false);
  engine.SendApplicationFocus(true);
  engine.SendApplicationPause(false);
  engine.SendApplicationPause(true);
  Tracker()->SendEndEvent();
  Tracker()->SendEndEvent();
  EXPECT_EQ(sent, (std::vector<std::string>{"suspend:1", "resume:1", "suspend:1", "end:1", "end:1"}));
}

TEST_F(ViewTest, DelayedActionsCountFramesOfGameOrRealTime) {
  Load(RoomScene(Walls(2, "")));
  Step(2);
  std::vector<std::string> ran;
  // A delay of 0 runs the action inside the call, before any frame.
  Tracker()->Pause([&] { ran.push_back("now"); }, 0);
  EXPECT_EQ(ran, std::vector<std::string>{"now"});
  Tracker()->Pause([&] { ran.push_back("game"); }, 0.5f);
  Tracker()->PauseRealize([&] { ran.push_back("real"); }, 0.5f);
  // Game time stands still while real time runs: 25 frames make about 0.42 s, 10 more about 0.58
  // s, which passes the 0.5 s of the real-time action alone. The last 35 frames also advance game
  // time by about 0.58 s.
  world.StepTimes(25, 0, 1.0 / 60);
  EXPECT_EQ(ran, std::vector<std::string>{"now"});
  world.StepTimes(10, 0, 1.0 / 60);
  EXPECT_EQ(ran, (std::vector<std::string>{"now", "real"}));
  world.StepTimes(35, 1.0 / 60, 1.0 / 60);
  EXPECT_EQ(ran, (std::vector<std::string>{"now", "real", "game"}));
}

}  // namespace
}  // namespace zr::test

namespace zr::test {
namespace {

TEST_F(ViewTest, TheSimpleStripSlidesAtItsSpeedAndSnapsFourPicturesAroundTheNewOne) {
  std::string pictures, images;
  for (int i = 0; i < 4; ++i) {
    const std::string id = "p" + std::to_string(i);
    pictures += R"(, { "name": ")" + id + R"(", "id": ")" + id + R"(", "rect": { "size": [1000, 1920] },
        "components": [ { "type": "Image" }, { "type": "ImageLookPosition", "_activeOnStart": true } ] })";
    images += (i ? ", " : "") + std::string("\"#") + id + "\"";
  }
  pictures += R"(, { "name": "Simple", "id": "simple", "components": [ { "type": "SlideImageFirstPosition",
      "_images": [)" + images + R"(], "_moveSpeed": 2000 } ] })";
  Load(RoomScene(pictures));
  Step(2);
  auto* strip = Get<SlideImageFirstPosition>("simple");
  EXPECT_FLOAT_EQ(PosX("p0"), -1000);
  EXPECT_FLOAT_EQ(PosX("p3"), 2000);
  // One move: its direction, the strip's index after it and the picture then at the centre.
  struct Case {
    int dir;
    int index;
    const char* shown;
  };
  // Right: the index grows and picture index + 1 is on screen; left: the index drops, wrapping round.
  for (const Case& c : {Case{1, 1, "p2"}, Case{1, 2, "p3"}, Case{-1, 1, "p2"}, Case{-1, 0, "p1"}, Case{-1, 3, "p0"}}) {
    strip->MoveStart(c.dir);
    strip->MoveStart(-c.dir);  // ignored while sliding
    // A step of 1000 at a speed of 2000 takes 0.5 s, so the strip is still moving after 0.3 s and
    // at rest after 0.6 s.
    StepSeconds(0.3);
    EXPECT_TRUE(strip->IsMoving());
    StepSeconds(0.3);
    EXPECT_FALSE(strip->IsMoving());
    EXPECT_EQ(strip->CurrentImageIndex(), c.index);
    EXPECT_FLOAT_EQ(PosX(c.shown), 0) << c.shown;
    EXPECT_EQ(Current(), c.shown);
  }
}

TEST_F(ViewTest, FindAudioSourceMatchesClipNameAndLengthUnderTheAudioList) {
  Load(RoomScene("", R"(, { "name": "Audio List", "active": false, "components": [
        { "type": "AudioSource", "clip": "sounds/open.ogg" } ],
      "children": [ { "name": "Chime", "id": "chimeSource", "components": [ { "type": "AudioSource", "clip": "sounds/chime.ogg" } ] } ] })"));
  Step();
  // Builds a new clip that shares nothing with the loaded one, so a match can come from name and
  // length alone.
  auto clip = [&](const char* name, float length) {
    auto c = std::make_shared<AudioClip>();
    c->name = name;
    c->length = length;
    return Asset<AudioClip>(c);
  };
  // The list object is inactive here, yet its own source is found. The next two calls change one
  // value each, the length and then the name, and either is enough to miss.
  EXPECT_NE(ImageLookPosition::FindAudioSource(clip("open", 0.5f)), nullptr);
  EXPECT_EQ(ImageLookPosition::FindAudioSource(clip("open", 0.7f)), nullptr);
  EXPECT_EQ(ImageLookPosition::FindAudioSource(clip("bell", 0.5f)), nullptr);
  EXPECT_EQ(ImageLookPosition::FindAudioSource({}), nullptr);
  // Descendants count only when active: the chime sits under an inactive list.
  EXPECT_EQ(ImageLookPosition::FindAudioSource(clip("chime", 0.5f)), nullptr);
}

}  // namespace
}  // namespace zr::test

namespace zr::test {
namespace {

TEST_F(ViewTest, ItemsOfAViewAreInitialisedAtStartEvenInsideAnInactivePartAndLeftAsTheyWere) {
  std::vector<std::string> initialised;
  // Notes the state of the item at the moment of the call, as it has been put back by the time the
  // test can look.
  ViewSeams().initializeItem = [&](SceneObject* item) {
    initialised.push_back(item->StableId() + (item->ActiveInHierarchy() ? ":active" : ":inactive") +
                          (item->Parent() && item->Parent()->StableId() == "canvas" ? ":underCanvas" : ""));
  };
  const std::string wall = R"({ "name": "Shelf", "id": "shelf", "active": false, "rect": { "size": [10, 10] },
      "children": [ { "name": "Before", "id": "before" },
                    { "name": "Key", "id": "key", "active": false, "rect": { "size": [10, 10] } },
                    { "name": "After", "id": "after" } ] },
    { "name": "Coin", "id": "coin", "rect": { "size": [10, 10] } })";
  std::string scene = RoomScene(Walls(2, "", [&](int i) { return i == 1 ? wall : std::string(); }));
  const std::string fields = R"("_activeOnStart": true })";
  // The inner find starts the search at w1, so the fields replaced belong to that view; w0 has the
  // same text earlier in the scene.
  scene.replace(scene.find(fields, scene.find(R"("id": "w1")")), fields.size(),
                R"("_activeOnStart": true, "_items": ["#key", "#coin", "#missing"] })");
  EXPECT_FALSE(LoadErrors(scene).empty()) << "a dangling item reference is a load error";
  scene.replace(scene.find(R"(, "#missing")"), std::string(R"(, "#missing")").size(), "");
  Load(scene);
  Step(2);
  // The key is hidden inside an inactive shelf, so it is put under the canvas and switched on for
  // the call. The coin is already active and stays where it is.
  EXPECT_EQ(initialised, (std::vector<std::string>{"key:active:underCanvas", "coin:active"}));
  SceneObject* key = Obj("key");
  EXPECT_EQ(key->Parent(), Obj("shelf"));
  // Index 1 is the place between "Before" and "After". Putting the key back as the last child
  // would give 2.
  EXPECT_EQ(key->SiblingIndex(), 1u);
  EXPECT_FALSE(key->ActiveSelf());
}

TEST_F(ViewTest, UnlockProgressLockReleasesTheDoorsOfItsList) {
  const std::string doors = R"({ "name": "Safe", "id": "safe", "components": [
        { "type": "DoorController", "Id": "safe", "_doorState": "LockAnotherProgress" } ] },
      { "name": "Chest", "id": "chest", "components": [ { "type": "DoorController", "Id": "chest", "_doorState": "Close" } ] })";
  std::string scene = RoomScene(Walls(2, "", [&](int i) { return i == 0 ? doors : std::string(); }));
  const std::string from = R"("_activeOnStart": true })";
  // Replaces the first match in the scene, which has to be that of w0, the view asked below.
  scene.replace(scene.find(from), from.size(), R"("_activeOnStart": true, "_doorList": ["#safe", "#chest"] })");
  Load(scene);
  Step(2);
  View("w0")->UnlockProgressLock();
  // The safe was waiting for another progress and becomes an ordinary locked door, not an open
  // one. The chest is in the list too but was not waiting, so its state stays.
  EXPECT_EQ(Door("safe")->DoorState(), StateEnum::Locked);
  EXPECT_EQ(Door("chest")->DoorState(), StateEnum::Close);
}

}  // namespace
}  // namespace zr::test
