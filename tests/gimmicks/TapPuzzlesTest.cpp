// The puzzles driven by world taps: the feed puzzle, the putting place and the swap puzzle of world pieces.
#include "game_state/EscapeEditorUtility.h"
#include "gimmicks/TapPuzzles.h"
#include "platform/core/Log.h"
#include "platform/ui/Widgets.h"
#include "views/PlayerWorld.h"

namespace zr::test {
namespace {

// A hidden-or-shown step object, and a tap event that runs one recording module.
std::string StepObject(const std::string& id, bool active) {
  return R"({ "name": ")" + id + R"(", "id": ")" + id + R"(", "active": )" + (active ? "true" : "false") + " }";
}
std::string TapEventObject(const std::string& id, const std::string& label) {
  return R"({ "name": ")" + id + R"(", "id": ")" + id + R"(", "components": [
              { "type": "TapEvent", "_isSaveCurrentState": false }, { "type": "TestModule", "label": ")" +
         label + R"(" } ] })";
}

// Steps: A (open id a, moves on by itself), B (open id b), C (no open id).
std::string FeedScene() {
  return SceneOf({StepObject("stepA", true), StepObject("stepB", false), StepObject("stepC", false),
                  TapEventObject("tapA", "A"), TapEventObject("tapB", "B"), TapEventObject("tapC", "C"),
                  R"({ "name": "Feed", "id": "feed", "components": [ { "type": "TapFeedObjectController",
                       "Id": "feed", "_progressId": 4, "_objList": [
                         { "_obj": "#stepA", "_openId": "a", "_isAutoFeeding": true, "_progressId": 11, "_tapEvent": "#tapA" },
                         { "_obj": "#stepB", "_openId": "b", "_progressId": 12, "_tapEvent": "#tapB" },
                         { "_obj": "#stepC", "_tapEvent": "#tapC" } ] } ] })"});
}

class FeedPuzzleTest : public PlayerTest {
 protected:
  TapFeedObjectController* Feed() const { return Get<TapFeedObjectController>("feed"); }
  std::string ShownSteps() const {
    std::string s;
    for (const char* id : {"stepA", "stepB", "stepC"})
      if (SceneObject* o = world.scene->FindByStableId(id); o && o->ActiveSelf()) s += id;
    return s;
  }
};

TEST_F(FeedPuzzleTest, StepsOpenInOrderByItemPuzzleAndTap) {
  Load(FeedScene());
  ProgressRecorder* progress = InstallProgress();
  Step();
  std::vector<std::string> panels;
  EventAction::ShowPswPanel.Subscribe(ListenerKey{this, "panel"}, [&](const std::string& id) { panels.push_back(id); });

  // A locked step: a tap only asks for the puzzle's panel (ids carry the level's build index, 1).
  Feed()->OnClick();
  EXPECT_EQ(panels, (std::vector<std::string>{"1feed"}));
  EXPECT_EQ(Feed()->CurrentIndex(), 0);
  EXPECT_EQ(Feed()->GetId(), "1a");

  // The item for a: A opens, moves on to B, runs its tap event and reports its progress.
  Feed()->UnLock();
  EXPECT_EQ(Feed()->CurrentIndex(), 1);
  EXPECT_EQ(ShownSteps(), "stepB");
  EXPECT_EQ(Calls("A:"), (std::vector<std::string>{"A:OnUnlock(false)"}));
  EXPECT_EQ(progress->unlocked, (std::vector<int>{11}));

  // A solved puzzle of another id leaves the feed puzzle as it is, callback and all.
  bool called = false;
  EventAction::SetEvent("1other", [&] { called = true; });
  EXPECT_FALSE(called);
  EXPECT_FALSE(Feed()->Steps()[1]._unlocked);

  // The puzzle for b: B opens where it stands; the next tap moves on.
  EventAction::SetEvent("1b", [&] { called = true; });
  EXPECT_TRUE(called);
  EXPECT_TRUE(Feed()->Steps()[1]._unlocked);
  EXPECT_EQ(Calls("B:"), (std::vector<std::string>{"B:OnUnlock(false)"}));
  EXPECT_EQ(Feed()->CurrentIndex(), 1);
  Feed()->OnClick();
  EXPECT_EQ(ShownSteps(), "stepC");
  // The last step has no open id: taps go on but there is nowhere further to go.
  Feed()->OnClick();
  EXPECT_EQ(Feed()->CurrentIndex(), 2);
  EXPECT_EQ(Feed()->GetId(), "");
  EXPECT_TRUE(Calls("C:").empty());
  EventAction::ShowPswPanel.Unsubscribe(ListenerKey{this, "panel"});
}

TEST_F(FeedPuzzleTest, UnlockingALaterStepPastAStepWithoutAnObjectReturns) {
  // B has no object; C moves on by itself. Unlocking C cannot walk through B, and must not wait for it.
  Load(SceneOf({StepObject("stepA", true), StepObject("stepC", false), TapEventObject("tapC", "C"),
                R"({ "name": "Feed", "id": "feed", "components": [ { "type": "TapFeedObjectController",
                     "Id": "feed", "_objList": [
                       { "_obj": "#stepA", "_openId": "a" }, { "_openId": "b" },
                       { "_obj": "#stepC", "_openId": "c", "_isAutoFeeding": true, "_tapEvent": "#tapC" } ] } ] })"}));
  Step();
  EventAction::SetEvent("1c", EventAction::OptionalText("open"), std::nullopt);
  EXPECT_TRUE(Feed()->Steps()[2]._unlocked);
  EXPECT_EQ(Calls("C:"), (std::vector<std::string>{"C:OnUnlock(false)"}));
  EXPECT_EQ(Feed()->CurrentIndex(), 0);
  EXPECT_EQ(ShownSteps(), "stepA");
  // Without an object in the way, the same unlock walks up to the step.
  Load(FeedScene());
  Step();
  EventAction::SetEvent("1b", EventAction::OptionalText("open"), std::nullopt);
  EXPECT_EQ(Feed()->CurrentIndex(), 0);  // B does not move on by itself
  EventAction::SetEvent("1a", EventAction::OptionalText("open"), std::nullopt);
  EXPECT_EQ(Feed()->CurrentIndex(), 0);  // A is the current step already
  Feed()->OnClick();
  Feed()->OnClick();
  EXPECT_EQ(ShownSteps(), "stepC");
}

TEST_F(FeedPuzzleTest, UnlockedStepsAreSavedAndRestored) {
  Load(FeedScene());
  Step();
  Feed()->UnLock();
  EventAction::SetEvent("1b", EventAction::Callback{});
  EscapeEditorUtility::DataSave(false);
  std::string saved = SavedText();
  EXPECT_NE(saved.find("1feed1a:Open"), std::string::npos) << saved;
  EXPECT_NE(saved.find("1feed1b:Open"), std::string::npos) << saved;
  journal.Clear();

  Restart(FeedScene());
  Step();
  EXPECT_TRUE(Feed()->Steps()[0]._unlocked);
  EXPECT_TRUE(Feed()->Steps()[1]._unlocked);
  EXPECT_FALSE(Feed()->Steps()[2]._unlocked);
  EXPECT_EQ(Calls("A:"), (std::vector<std::string>{"A:OnUnlock(true)"}));
  EXPECT_EQ(Calls("B:"), (std::vector<std::string>{"B:OnUnlock(true)"}));
  // The puzzle shows the step it had reached; B waits for its tap.
  EXPECT_EQ(Feed()->CurrentIndex(), 1);
  EXPECT_EQ(ShownSteps(), "stepB");
  Feed()->OnClick();
  EXPECT_EQ(ShownSteps(), "stepC");
  EscapeEditorUtility::DataSave(false);
  Restart(FeedScene());
  Step();
  EXPECT_EQ(Feed()->CurrentIndex(), 2);
  EXPECT_EQ(ShownSteps(), "stepC");

  // A saved step that is none of the puzzle's is reported, and the puzzle starts at its first step.
  for (const char* bad : {"7", "-1", "x", "1.5"}) {
    SCOPED_TRACE(bad);
    world.log->Clear();
    Restart(FeedScene());
    SaveDataInLevel().AddData("1feed_index", bad);
    Step();
    EXPECT_EQ(Feed()->CurrentIndex(), 0);
    EXPECT_EQ(ShownSteps(), "stepA");
    bool reported = false;
    for (auto& line : world.log->Texts(LogLevel::Error)) reported = reported || line.find(bad) != std::string::npos;
    EXPECT_TRUE(reported);
  }
}

// ---------------------------------------------------------------- putting place

std::string PlaceScene(const std::string& doorState = "Locked") {
  return SceneOf({R"({ "name": "Camera", "id": "camera", "tag": "MainCamera",
                       "components": [ { "type": "Camera" }, { "type": "PhysicsRaycaster" },
                                       { "type": "TapItemController" } ] })",
                  R"({ "name": "Place", "id": "place", "transform": { "position": [0, 0, 5] },
                       "components": [ { "type": "PuttingPlaceController", "_puttingPlaceId": "place" } ],
                       "children": [ { "name": "Pad", "id": "pad", "components": [ { "type": "BoxCollider" } ] } ] })",
                  DoorObject("box", R"("Id": "1place", "_doorState": ")" + doorState + R"(", "Mode": "Move", "Offset": [0, 1, 0], "Time": 0.2)")});
}

TEST_F(PlayerTest, APuttingPlaceFiresOnceAndIsRestoredPlaced) {
  Load(PlaceScene());
  Step();
  int opens = 0;
  EventAction::ActionOpen.Subscribe(ListenerKey{this, "open"}, [&](const std::string&, const EventAction::Callback&) { ++opens; });
  Touch(CENTRE, CENTRE);
  EXPECT_EQ(opens, 1);
  EXPECT_EQ(Get<PuttingPlaceController>("place")->State(), StateEnum::Open);
  EXPECT_FALSE(Get<BoxCollider>("pad")->Enabled());
  EXPECT_TRUE(Door("box")->IsUnlock());
  // Its collider is off: a second tap reaches nothing.
  Touch(CENTRE, CENTRE);
  EXPECT_EQ(opens, 1);
  EventAction::ActionOpen.Unsubscribe(ListenerKey{this, "open"});
  StepSeconds(0.5);
  EscapeEditorUtility::DataSave(false);

  // The door wrote Open under the place's id: the place starts placed.
  Restart(PlaceScene());
  Step();
  EXPECT_EQ(Get<PuttingPlaceController>("place")->State(), StateEnum::Open);
  EXPECT_FALSE(Get<BoxCollider>("pad")->Enabled());
  EXPECT_EQ(Door("box")->DoorState(), StateEnum::Open);
}

TEST_F(PlayerTest, APuttingPlaceWithAnUnreadableSavedStateSaysSoAndKeepsItsOwn) {
  // The store is read on the first frame.
  Load(PlaceScene());
  SaveDataInLevel().AddData("1place", "Bogus");
  Step();
  EXPECT_EQ(Get<PuttingPlaceController>("place")->State(), StateEnum::Close);
  EXPECT_TRUE(Get<BoxCollider>("pad")->Enabled());
  bool reported = false;
  for (auto& line : world.log->Texts(LogLevel::Error))
    reported = reported || (line.find("Place") != std::string::npos && line.find("Bogus") != std::string::npos);
  EXPECT_TRUE(reported);
}

// ---------------------------------------------------------------- swap puzzle of world pieces

std::string SwapScene() {
  auto piece = [](const std::string& id, const std::string& key, float x) {
    return R"({ "name": ")" + id + R"(", "id": ")" + id + R"(", "transform": { "position": [)" + std::to_string(x) +
           R"(, 0, 5] }, "components": [ { "type": "BoxCollider" }, { "type": "TapSwapObject", "_key": ")" + key +
           R"(", "_offset": [0, 0.25, 0] } ] })";
  };
  return SceneOf({piece("p0", "A", -1), piece("p1", "B", 0), piece("p2", "C", 1),
                  R"({ "name": "Swap", "id": "swap", "components": [ { "type": "UniqueId", "uniqueId": "swap" },
                       { "type": "TapSwapObjectGroup", "_openId": "safe", "_answer": "CAB",
                         "_objects": ["#p0", "#p1", "#p2"] } ] })",
                  DoorObject("safe", R"("Id": "safe", "_doorState": "Locked", "Mode": "Move", "Offset": [0, 1, 0], "Time": 0.2)")});
}

class SwapPuzzleTest : public PlayerTest {
 protected:
  TapSwapObjectGroup* Group() const { return Get<TapSwapObjectGroup>("swap"); }
  void TapPiece(const std::string& id) { Get<TapSwapObject>(id)->OnClick(); }
  float X(const std::string& id) const { return Obj(id)->GetTransform().Position().x; }
  float Y(const std::string& id) const { return Obj(id)->GetTransform().Position().y; }
};

TEST_F(SwapPuzzleTest, TwoSwapsSolveTheRotatedOrderAndTheSolvedPuzzleIsRestored) {
  Load(SwapScene());
  Step();
  TapPiece("p0");
  EXPECT_NEAR(Y("p0"), 0.25f, 1e-5);
  TapPiece("p2");
  EXPECT_EQ(Group()->CurrentAnswer(), "CBA");
  EXPECT_NEAR(X("p2"), -1, 1e-5);
  EXPECT_NEAR(X("p0"), 1, 1e-5);
  EXPECT_NEAR(Y("p0"), 0, 1e-5);
  EXPECT_FALSE(Door("safe")->IsUnlock());
  TapPiece("p1");
  TapPiece("p0");
  EXPECT_EQ(Group()->CurrentAnswer(), "CAB");
  EXPECT_TRUE(Door("safe")->IsUnlock());
  EXPECT_TRUE(Group()->IsSolved());
  // Solved: the pieces take no more taps.
  TapPiece("p1");
  EXPECT_NEAR(Y("p1"), 0, 1e-5);
  StepSeconds(0.5);
  EscapeEditorUtility::DataSave(false);

  Restart(SwapScene());
  Step();
  EXPECT_TRUE(Group()->IsSolved());
  EXPECT_EQ(Group()->CurrentAnswer(), "CAB");
  EXPECT_NEAR(X("p2"), -1, 1e-5);
  EXPECT_NEAR(X("p0"), 0, 1e-5);
  EXPECT_NEAR(X("p1"), 1, 1e-5);
  TapPiece("p2");
  EXPECT_NEAR(Y("p2"), 0, 1e-5);
}

TEST_F(SwapPuzzleTest, ASecondTapPutsThePieceBackAndAHalfDoneOrderIsRestored) {
  Load(SwapScene());
  Step();
  TapPiece("p1");
  TapPiece("p1");
  EXPECT_NEAR(Y("p1"), 0, 1e-5);
  EXPECT_EQ(Group()->CurrentAnswer(), "ABC");
  TapPiece("p0");
  TapPiece("p1");
  EXPECT_EQ(Group()->CurrentAnswer(), "BAC");
  EscapeEditorUtility::DataSave(false);
  EXPECT_NE(SavedText().find("swap_order:1,0,2"), std::string::npos) << SavedText();

  Restart(SwapScene());
  Step();
  EXPECT_EQ(Group()->CurrentAnswer(), "BAC");
  EXPECT_FALSE(Group()->IsSolved());
  EXPECT_NEAR(X("p1"), -1, 1e-5);

  // A saved order that is not an order of the pieces is reported; the scene's order stands.
  for (const char* bad : {"1,1,2", "0,1", "0,1,x", "0,1,2,3"}) {
    SCOPED_TRACE(bad);
    SaveDataInLevel().AddData("swap_order", bad);
    EscapeEditorUtility::DataSave(false);
    world.log->Clear();
    Restart(SwapScene());
    // Saving on the way out of the scene writes the order it had: put the bad text back before the start.
    SaveDataInLevel().AddData("swap_order", bad);
    Step();
    EXPECT_EQ(Group()->CurrentAnswer(), "ABC");
    bool reported = false;
    for (auto& line : world.log->Texts(LogLevel::Error)) reported = reported || line.find(bad) != std::string::npos;
    EXPECT_TRUE(reported);
  }
}

}  // namespace
}  // namespace zr::test

namespace zr::test {
namespace {

TEST_F(PlayerTest, ASwapButtonLiftsAndPutsBackAndIgnoresTapsOnceBlocked) {
  Load(SceneOf({R"({ "name": "Canvas", "rect": {}, "components": [ { "type": "Canvas" } ],
                     "children": [ { "name": "Piece", "id": "piece", "rect": { "position": [100, 50], "size": [80, 80] },
                                     "components": [ { "type": "Image" }, { "type": "Button" },
                                                     { "type": "TapSwapButton", "_key": "K", "_offset": [0, 30],
                                                       "_scaleSelected": 1.2 } ] } ] })"}));
  Step();
  auto* piece = Get<TapSwapButton>("piece");
  std::vector<int> taps;
  piece->Setup(4, [&](TapSwapButton* b) { taps.push_back(b->GetSwapId()); });
  EXPECT_EQ(piece->GetKey(), "K");
  // The button's click reaches the piece's callback.
  Get<Button>("piece")->OnClickEvent().Invoke();
  EXPECT_EQ(taps, (std::vector<int>{4}));
  Transform& t = Obj("piece")->GetTransform();
  piece->Float();
  EXPECT_EQ(t.AnchoredPosition(), (Vec2{100, 80}));
  EXPECT_NEAR(t.LocalScale().x, 1.2f, 1e-6);
  piece->ResumeScale();
  EXPECT_EQ(t.AnchoredPosition(), (Vec2{100, 50}));
  EXPECT_NEAR(t.LocalScale().x, 1, 1e-6);
  piece->EnableBlocker();
  piece->OnClick();
  Get<Button>("piece")->OnClickEvent().Invoke();
  EXPECT_EQ(taps, (std::vector<int>{4}));
}

}  // namespace
}  // namespace zr::test
