// The multi-gimmick passwords: slide bars, dials, memory cards and line matching.
#include <gtest/gtest.h>

#include "passwords/CardLinePasswords.h"
#include "passwords/SlideDialPasswords.h"
#include "PasswordWorld.h"

namespace zr::test {
namespace {

// ---------------------------------------------------------------- slide bars

std::string Sliders(int count, const std::string& answer, const std::string& extra = "") {
  // Returns the controller followed by its sliders as sibling objects. `answer` is pasted in as a
  // JSON array, and `extra` must begin with its own comma because it continues the controller's
  // fields.
  std::string list, objects;
  for (int i = 0; i < count; ++i) {
    std::string id = "slider" + std::to_string(i);
    list += std::string(i ? ", " : "") + "\"#" + id + "\"";
    objects += std::string(",") + R"({ "name": ")" + id + R"(", "id": ")" + id + R"(", "rect": { "size": [300, 40] },
        "components": [ { "type": "Slider" }, { "type": "SlideBarSlider" } ] })";
  }
  return R"({ "name": "Bars", "id": "bars", "components": [ { "type": "SlideBarPasswordController", "_openId": "lock",
      "_maxSliderValue": 3, "_answer": )" + answer + R"(, "_gimmicks": [)" + list + "]" + extra + " } ] }" + objects;
}

class SlideBarTest : public PasswordTest {
 protected:
  // Moves the slider through its own SetValue, so the change reaches the controller by the
  // slider's report and not by a direct call.
  void Set(int i, float v) { Get<SlideBarSlider>("slider" + std::to_string(i))->GetSlider()->SetValue(v); }
  const std::vector<int>& Answer() { return Get<SlideBarPasswordController>("bars")->Answer(); }
};

TEST_F(SlideBarTest, SlidersAtTheirValuesOpenTheDoorAndAnUntouchedZeroCounts) {
  LoadRecorded(SceneOf({Sliders(3, "[1, 3, 0]", R"(, "_pauseWhenOpen": 0.5)"), LockedDoor("door", "lock")}));
  Step(2);
  EXPECT_TRUE(Get<SlideBarSlider>("slider0")->GetSlider()->WholeNumbers());
  Set(0, 1);
  Set(1, 2);
  // At 1 2 0 the second slider is still wrong. The wait is twice the 0.5 s pause, so a request for
  // this state would have gone out by now.
  StepSeconds(1);
  EXPECT_TRUE(requests.empty());
  // This completes 1 3 0. Slider 2 was never moved, so its starting 0 has to count as an answer
  // without any report from it.
  Set(1, 3);
  Step(Frames(0.5) - 2);
  EXPECT_TRUE(requests.empty()) << "the pause runs first";
  Step(3);
  EXPECT_EQ(requests, (std::vector<std::string>{"lock"}));
  EXPECT_EQ(DoorState("lock"), StateEnum::Open);
  EXPECT_FALSE(Get<SlideBarSlider>("slider0")->GetSlider()->Interactable()) << "blocked by the door's callback";
}

TEST_F(SlideBarTest, TheAnswerIsClampedAndFittedToTheSliders) {
  struct Case {
    int sliders;
    std::string answer;
    std::vector<int> fitted;
  };
  // With a largest value of 3, [5, -1, 2] is limited to 3 0 2. An answer that is too long loses
  // its surplus entries, and one that is too short is filled up with zeros, so there is exactly
  // one value for each slider.
  const Case cases[] = {
      {3, "[5, -1, 2]", {3, 0, 2}},
      {3, "[1, 2, 3, 1, 1]", {1, 2, 3}},
      {3, "[2]", {2, 0, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.answer);
    Restart(SceneOf({Sliders(c.sliders, c.answer)}));
    Step(2);
    EXPECT_EQ(Answer(), c.fitted);
  }
}

TEST_F(SlideBarTest, AContinuousSliderReportsOnlyANewWholePart) {
  std::vector<std::pair<int, int>> reports;
  Load(SceneOf({Sliders(1, "[3]", R"(, "_sliderComplementType": "Continuous")")}));
  Step(2);
  auto* slider = Get<SlideBarSlider>("slider0");
  EXPECT_FALSE(slider->GetSlider()->WholeNumbers());
  // A second Setup replaces the controller's callback with one that records the order number and
  // value. The slider then reports to the test, with the range 0 to 3 and the continuous type
  // given here.
  slider->Setup(0, [&](int o, int v) { reports.emplace_back(o, v); }, nullptr,
                {0, 3, SliderComplementType::Continuous, std::array<bool, 3>{true, true, true}});
  // 1.2 reports 1, and 1.9 stays silent because its whole part is still 1. 2.0 reports 2, and 2.5
  // is silent again: four moves, two reports.
  for (float v : {1.2f, 1.9f, 2.0f, 2.5f}) Set(0, v);
  EXPECT_EQ(reports, (std::vector<std::pair<int, int>>{{0, 1}, {0, 2}}));
}

// ---------------------------------------------------------------- dials

std::string Dials(const std::string& ranges, float startAngle = 0, bool blockWhenOpen = false) {
  // `ranges` and `startAngle` apply to dial 0 alone. Dial 1 has the fixed range 80 to 100 and
  // starts at 0, outside it, so a fresh scene can't be solved before dial 1 is turned.
  return R"({ "name": "Dials", "id": "dials", "components": [ { "type": "DialPasswordController", "_openId": "lock",
      "_blockInputAlreadyUnlocked": )" + std::string(blockWhenOpen ? "true" : "false") + R"(, "_gimmicks": ["#dial0", "#dial1"] } ] },
    { "name": "Dial0", "id": "dial0", "rect": { "position": [300, 300], "size": [200, 200], "rotation": [0, 0, )" +
         std::to_string(startAngle) + R"(] }, "components": [ { "type": "Image" }, { "type": "DialHandle", "_allowableAngle": )" +
         ranges + R"( } ] },
    { "name": "Dial1", "id": "dial1", "rect": { "position": [600, 300], "size": [200, 200] },
      "components": [ { "type": "Image" }, { "type": "DialHandle", "_allowableAngle": [80, 100] } ] })";
}

class DialTest : public PasswordTest {
 protected:
  // Sets the angle directly and then lets go, because the controller judges a dial when it is
  // released and not while it turns.
  void Turn(const std::string& id, float degrees) {
    Obj(id)->GetTransform().SetLocalEulerAngles({0, 0, degrees});
    Release(id);
  }
  void Release(const std::string& id) {
    PointerEventData data;
    Get<DialHandle>(id)->OnPointerUp(data);
  }
};

TEST_F(DialTest, ARangeAcrossZeroCountsOnBothSides) {
  Load(SceneOf({Dials("[330, 30]")}));
  Step(2);
  auto* dial = Get<DialHandle>("dial0");
  // A range whose first angle is larger than its second runs through zero: [330, 30] covers 330 up
  // to 360 and 0 up to 30. Both ends belong to it, so 330 is right while 329 and 31 are wrong. A
  // negative angle is brought into the circle first, so -20 counts as 340.
  const std::pair<float, DialHandle::AllowableState> cases[] = {
      {350, DialHandle::AllowableState::Correct}, {10, DialHandle::AllowableState::Correct},
      {0, DialHandle::AllowableState::Correct},   {330, DialHandle::AllowableState::Correct},
      {-20, DialHandle::AllowableState::Correct}, {180, DialHandle::AllowableState::Wrong},
      {31, DialHandle::AllowableState::Wrong},    {329, DialHandle::AllowableState::Wrong}};
  for (auto [angle, state] : cases) {
    Obj("dial0")->GetTransform().SetLocalEulerAngles({0, 0, angle});
    EXPECT_EQ(dial->StateOf(dial->Angle()), state) << angle;
  }
}

TEST_F(DialTest, EveryDialMustBeReleasedInsideItsRangeAndTheLastReleaseCounts) {
  LoadRecorded(SceneOf({Dials("[0, 90]", 45), LockedDoor("door", "lock")}));
  Step(2);
  Turn("dial1", 90);
  StepSeconds(0.5);
  EXPECT_TRUE(requests.empty()) << "dial 0 starts inside its range but has not been released";
  // Dial 0 is now released at its correct 45, but dial 1 has moved out of its range. Its earlier
  // correct release at 90 must no longer count.
  Turn("dial1", 200);  // wrong again
  Release("dial0");
  StepSeconds(0.5);
  EXPECT_TRUE(requests.empty());
  // Dial 0 keeps its correct release, so this one completes the set. No pause is configured, and
  // two frames are enough for the request.
  Turn("dial1", 85);
  Step(2);
  EXPECT_EQ(requests, (std::vector<std::string>{"lock"}));
  EXPECT_EQ(DoorState("lock"), StateEnum::Open);
  EXPECT_FALSE(Get<Image>("dial0")->RaycastTarget()) << "blocked by the door's callback";
}

TEST_F(DialTest, DraggingRoundTheCentreTurnsTheHandleFromWhereItWasGrabbed) {
  Load(SceneOf({Dials("[0, 90]", 30)}));
  Step(2);
  auto* dial = Get<DialHandle>("dial0");
  Vec3 c3 = Obj("dial0")->GetTransform().Position();
  Vec2 c{c3.x, c3.y};
  PointerEventData data;
  // The grab to the right of the centre fixes the reference direction while the handle stands at
  // 30. Moving to the top adds 90 and gives 120. Moving to the bottom is measured from the grab
  // again, not from the top: 30 - 90 is -60, read as 300.
  data.position = c + Vec2{100, 0};
  dial->OnPointerDown(data);
  data.position = c + Vec2{0, 100};  // a quarter turn anticlockwise
  dial->OnDrag(data);
  EXPECT_EQ(dial->Angle(), 120);
  data.position = c + Vec2{0, -100};  // a quarter turn clockwise from the grab
  dial->OnDrag(data);
  EXPECT_EQ(dial->Angle(), 300);
  // A zero vector has no direction, and an exactly opposite one has no turning side. Both give 0,
  // so a pointer on the centre does not make the handle jump.
  EXPECT_FLOAT_EQ(DialHandleSystem::SignedAngle({1, 0}, {0, 0}), 0.0f);
  EXPECT_FLOAT_EQ(DialHandleSystem::SignedAngle({1, 0}, {-1, 0}), 0.0f) << "parallel: no sign";
}

// ---------------------------------------------------------------- memory cards

// Pairs "pair0..2", each with cards "c<i>a", "c<i>b"; a card has a back "c<i>xBack" (button) and a front.
std::string Memory(int allowance) {
  // Cards are named by pair and side, so "c1b" is the second card of pair 1 and "c1bBack" its
  // button. Cards with the same number match. The back's click is wired to the card in the scene
  // text, which lets the tests turn a card by pressing its back.
  std::string pairs, list;
  for (int i = 0; i < 3; ++i) {
    std::string p = "pair" + std::to_string(i);
    list += std::string(i ? ", " : "") + "\"#" + p + "\"";
    std::string cards;
    for (const char* s : {"a", "b"}) {
      std::string c = "c" + std::to_string(i) + s;
      cards += std::string(*s == 'a' ? "" : ",") + R"({ "name": ")" + c + R"(", "id": ")" + c + R"(", "rect": {},
          "components": [ { "type": "MemoryCard", "_images": ["#)" + c + "Back\", \"#" + c + R"(Front"] } ],
          "children": [
            { "name": "Back", "id": ")" + c + R"(Back", "rect": {}, "components": [ { "type": "Image" },
                { "type": "Button", "onClick": [ { "target": "#)" + c + R"(", "component": "MemoryCard", "method": "FaceUpButton" } ] } ] },
            { "name": "Front", "id": ")" + c + R"(Front", "rect": {}, "components": [ { "type": "Image", "raycastTarget": false } ] } ] })";
    }
    pairs += std::string(",") + R"({ "name": ")" + p + R"(", "id": ")" + p + R"(", "rect": {},
        "components": [ { "type": "MemoryCardPair", "_memoryCards": ["#c)" + std::to_string(i) + "a\", \"#c" +
             std::to_string(i) + R"(b"] } ], "children": [ )" + cards + " ] }";
  }
  return R"({ "name": "Memory", "id": "memory", "rect": {}, "components": [ { "type": "MemoryGamePasswordController",
      "_openId": "lock", "_allowableMistakeCount": )" + std::to_string(allowance) + R"(, "_gimmicks": [)" + list + "] } ], \"children\": [ " +
         pairs.substr(1) + " ] }";
}

class MemoryTest : public PasswordTest {
 protected:
  // Presses the button on the back, so a blocked card gets the same tap as a free one and has to
  // ignore it.
  void Turn(const std::string& card) { Press(card + "Back"); }
  bool Up(const std::string& card) { return Get<MemoryCard>(card)->IsFaceUp(); }
  int Mistakes() { return Get<MemoryGamePasswordController>("memory")->MistakeCount(); }
};

TEST_F(MemoryTest, AWrongPairTurnsBackAfterTheWaitAndTapsMeanwhileAreIgnored) {
  LoadRecorded(SceneOf({Memory(-1), LockedDoor("door", "lock")}));
  Step(2);
  EXPECT_FALSE(Up("c0a"));
  EXPECT_TRUE(Active("c0aBack"));
  EXPECT_FALSE(Active("c0aFront"));
  // These cards belong to pairs 0 and 1, so the second turn makes a mismatch that stays visible
  // for 0.75 s.
  Turn("c0a");
  Turn("c1a");
  EXPECT_TRUE(Up("c0a"));
  EXPECT_TRUE(Up("c1a"));
  EXPECT_FALSE(Get<Image>("c2aBack")->RaycastTarget()) << "every card is blocked while the wrong pair shows";
  // Two frames before the end of the wait both cards must still be up; three more frames take the
  // test past it.
  Step(Frames(0.75) - 2);
  EXPECT_TRUE(Up("c1a"));
  Step(3);
  EXPECT_FALSE(Up("c0a"));
  EXPECT_FALSE(Up("c1a"));
  EXPECT_TRUE(Get<Image>("c2aBack")->RaycastTarget());
  // Every pair found opens the door.
  for (int i = 0; i < 3; ++i) {
    Turn("c" + std::to_string(i) + "a");
    Turn("c" + std::to_string(i) + "b");
  }
  Step(2);
  EXPECT_EQ(requests, (std::vector<std::string>{"lock"}));
  EXPECT_EQ(DoorState("lock"), StateEnum::Open);
}

TEST_F(MemoryTest, MistakesAfterTheFirstFoundPairRestartTheGameBeyondTheAllowance) {
  struct Case {
    int allowance;
    int wrongPairs;  // after the first pair is found
    bool restarted;
  };
  // The allowance is the number of mistakes that are forgiven: with 2, two wrong pairs are
  // harmless and the third restarts the game, while 0 restarts at the first. With -1 there is no
  // limit, so four wrong pairs change nothing.
  const Case cases[] = {{-1, 4, false}, {0, 1, true}, {2, 2, false}, {2, 3, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << "allowance " << c.allowance << ", wrong pairs " << c.wrongPairs);
    Restart(SceneOf({Memory(c.allowance)}));
    Step(2);
    // A wrong pair before any is found is free.
    Turn("c1a");
    Turn("c2a");
    StepSeconds(1);
    Turn("c0a");
    Turn("c0b");
    // The mismatches use pairs 1 and 2, so pair 0 stays the one that was found. A full second
    // follows each of them because taps are ignored while a wrong pair shows, and a shorter wait
    // would lose the next mistake.
    for (int w = 0; w < c.wrongPairs; ++w) {
      Turn("c1a");
      Turn("c2b");
      StepSeconds(1);
    }
    // A restart turns the found pair face down again, so its cards show whether one took place.
    EXPECT_EQ(Up("c0a"), !c.restarted);
    EXPECT_EQ(Up("c0b"), !c.restarted);
  }
}

TEST_F(MemoryTest, ASolvedGameEnabledAgainStaysBlockedAndAsksNoMore) {
  LoadRecorded(SceneOf({Memory(-1), LockedDoor("door", "lock")}));
  Step(2);
  for (int i = 0; i < 3; ++i) {
    Turn("c" + std::to_string(i) + "a");
    Turn("c" + std::to_string(i) + "b");
  }
  Step(2);
  ASSERT_EQ(requests.size(), 1u);
  Obj("memory")->SetActive(false);
  Step();
  Obj("memory")->SetActive(true);
  Step(2);
  // Enabling the object again must not free the cards. The turns below go through all three pairs,
  // which would solve an unblocked game a second time.
  EXPECT_FALSE(Get<Image>("c0aBack")->RaycastTarget());
  for (int i = 0; i < 3; ++i) {
    Turn("c" + std::to_string(i) + "a");
    Turn("c" + std::to_string(i) + "b");
  }
  Step(2);
  EXPECT_EQ(requests.size(), 1u);
  EXPECT_EQ(DoorState("lock"), StateEnum::Open);
}

// ---------------------------------------------------------------- line matching

// Start points A, B, C ("startA"...) with lines, end points 1, 2, 3 ("end1"...), partners A-1, B-2, C-3.
std::string Matching(bool oneToOne = true) {
  // Row i joins start letter i to end number i + 1 through a "match" object. The line's pivot lies
  // at its left edge, so widening it stretches it away from the start point. The rows are 300
  // apart, at heights 300, 0 and -300.
  std::string objects, list;
  const char* starts[] = {"A", "B", "C"};
  for (int i = 0; i < 3; ++i) {
    std::string s = std::string("start") + starts[i];
    std::string e = "end" + std::to_string(i + 1);
    std::string p = "match" + std::to_string(i);
    list += std::string(i ? ", " : "") + "\"#" + p + "\"";
    objects += R"(, { "name": ")" + s + R"(", "id": ")" + s + R"(", "rect": { "position": [-300, )" + std::to_string(300 - 300 * i) +
               R"(], "size": [80, 80] }, "components": [ { "type": "Image" }, { "type": "DrawLinePoint", "_drawLineImage": "#)" + s +
               R"(Line" } ], "children": [ { "name": "Line", "id": ")" + s + R"(Line", "active": false,
                   "rect": { "pivot": [0, 0.5], "size": [0, 10] }, "components": [ { "type": "Image", "raycastTarget": false },
                   { "type": "DrawLineImage" } ] } ] },
        { "name": ")" + e + R"(", "id": ")" + e + R"(", "rect": { "position": [300, )" + std::to_string(300 - 300 * i) +
               R"(], "size": [80, 80] }, "components": [ { "type": "Image" }, { "type": "MatchingEndPoint",
                   "_partnerDrawLinePoint": "#)" + s + R"(", "_isOneToOne": )" + (oneToOne ? "true" : "false") + R"( } ] },
        { "name": ")" + p + R"(", "id": ")" + p + R"(", "components": [ { "type": "MatchingPair", "_drawLinePointImage": "#)" + s +
               R"(", "_matchingEndPoint": "#)" + e + R"(" } ] })";
  }
  return R"({ "name": "Matching", "id": "matching", "components": [ { "type": "MatchingPasswordController", "_openId": "lock",
      "_gimmicks": [)" + list + "] } ] }" + objects;
}

class MatchingTest : public PasswordTest {
 protected:
  // Goes through a whole drag: press on the start, move, one frame, release. An empty `end` moves
  // to the origin and releases over nothing.
  void Line(const std::string& start, const std::string& end) {
    auto* point = Get<DrawLinePoint>("start" + start);
    PointerEventData data;
    Vec3 p = Obj("start" + start)->GetTransform().Position();
    data.position = {p.x, p.y};
    point->OnPointerDown(data);
    Vec3 q = end.empty() ? Vec3{0, 0, 0} : Obj("end" + end)->GetTransform().Position();
    data.position = {q.x, q.y};
    point->OnDrag(data);
    Step();
    // The end point is taken from the object under the pointer and not from the position, so this
    // has to be set before the release; moving to the right place alone would tie nothing.
    data.pointerCurrentRaycast.Reset(end.empty() ? nullptr : Obj("end" + end));
    point->OnPointerUp(data);
  }
  bool Shown(const std::string& start) { return Active("start" + start + "Line"); }
  DrawLinePoint* Tied(const std::string& end) { return Get<MatchingEndPoint>("end" + end)->Tied(); }
};

TEST_F(MatchingTest, AFullSetOfLinesWithWrongTiesRemovesEveryLine) {
  LoadRecorded(SceneOf({Matching(), LockedDoor("door", "lock")}));
  Step(2);
  Line("A", "1");
  Line("B", "3");
  EXPECT_TRUE(Shown("A"));
  EXPECT_TRUE(Shown("B"));
  // The third line makes the set complete, and that is when it is judged. A-1 is right but B-3 and
  // C-2 are wrong, and all three lines go, the right one included.
  Line("C", "2");
  EXPECT_FALSE(Shown("A"));
  EXPECT_FALSE(Shown("B"));
  EXPECT_FALSE(Shown("C"));
  // The end points must be free again as well, since a tied one would refuse the lines drawn next.
  for (const char* e : {"1", "2", "3"}) EXPECT_EQ(Tied(e), nullptr);
  StepSeconds(0.5);
  EXPECT_TRUE(requests.empty());
  // Drawn right, the door opens.
  Line("A", "1");
  Line("B", "2");
  Line("C", "3");
  Step(2);
  EXPECT_EQ(requests, (std::vector<std::string>{"lock"}));
  EXPECT_EQ(DoorState("lock"), StateEnum::Open);
}

TEST_F(MatchingTest, ALineDroppedOnABusyEndPointOrOnNothingVanishes) {
  Load(SceneOf({Matching()}));
  Step(2);
  Line("A", "1");
  // End point 1 is already tied to A, and one-to-one is the default here, so B's line is refused
  // and the older tie stays.
  Line("B", "1");
  EXPECT_TRUE(Shown("A"));
  EXPECT_FALSE(Shown("B"));
  EXPECT_EQ(Tied("1"), Get<DrawLinePoint>("startA"));
  Line("C", "");
  EXPECT_FALSE(Shown("C"));
  // A tied start point takes no new line.
  Line("A", "2");
  EXPECT_EQ(Tied("2"), nullptr);
  EXPECT_EQ(Tied("1"), Get<DrawLinePoint>("startA"));
}

TEST_F(MatchingTest, TheLineFollowsThePointerFromItsStart) {
  Load(SceneOf({Matching()}));
  Step(2);
  auto* point = Get<DrawLinePoint>("startA");
  Vec3 s = Obj("startA")->GetTransform().Position();
  PointerEventData data;
  data.position = {s.x, s.y};
  point->OnPointerDown(data);
  // The pointer is 200 straight above the start, so the line should point at 90 degrees and be 200
  // long.
  data.position = {s.x, s.y + 200};
  point->OnDrag(data);
  Step();
  Transform& line = Obj("startALine")->GetTransform();
  EXPECT_NEAR(line.LocalEulerAngles().z, 90, 0.01);
  // The line's size is in local units while the pointer moved in world units. Multiplying by the
  // overall scale makes the two comparable at any canvas scale.
  float scale = Obj("startA")->GetTransform().LossyScale().x;
  EXPECT_NEAR(line.SizeDelta().x * scale, 200, 0.5);
  data.pointerCurrentRaycast.Reset(nullptr);
  point->OnPointerUp(data);
  EXPECT_FALSE(Shown("A"));
}

// ---------------------------------------------------------------- the already-open check

TEST_F(PasswordTest, AMultiGimmickPasswordWhoseDoorIsSavedOpenStartsBlockedOnlyWhenAsked) {
  for (bool block : {true, false}) {
    SCOPED_TRACE(block ? "blocking" : "not blocking");
    world.prefs.SetString("0", "lock:Open");
    // The scene has no door object, so the open state can come from the stored data alone. Dial 1
    // stands at 0, outside its range, so the solved state checked below can't come from the
    // arrangement either.
    Restart(SceneOf({Dials("[0, 90]", 45, block)}));
    auto* dials = Get<DialPasswordController>("dials");
    Step(2);
    EXPECT_EQ(Get<Image>("dial0")->RaycastTarget(), !block);
    EXPECT_EQ(dials->IsSolved(), block);
  }
}

}  // namespace
}  // namespace zr::test
