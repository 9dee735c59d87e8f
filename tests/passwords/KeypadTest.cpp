// The answer checker and the keypad panel.
#include <gtest/gtest.h>

#include "passwords/CheckPassword.h"
#include "passwords/PasswordPanel.h"
#include "PasswordWorld.h"
#include "views/SlideImagePlayer.h"

namespace zr::test {
namespace {

// ---------------------------------------------------------------- the answer checker

struct CheckStep {
  // The kind decides which other field is read: Answer uses text, Tick uses seconds, and Force
  // uses neither.
  enum Kind { Answer, Tick, Force } kind;
  std::string text;
  float seconds = 0;
};
// One row of the table: the checker's settings, the calls made on it in order, and the callback
// count expected afterwards. A waitTime of -1 selects the checker's default delay, which the rows
// pin at 0.3 s. PrintTo makes GoogleTest show the row's name when a case fails.
struct CheckCase {
  friend void PrintTo(const CheckCase& c, std::ostream* os) { *os << c.name; }
  const char* name;
  std::string answer;
  float waitTime;
  std::vector<CheckStep> steps;
  int fired;  // times the callback ran at the end
};

class CheckPasswordCases : public ::testing::TestWithParam<CheckCase> {};

// Each case gets a fresh checker. The callback adds to a counter instead of setting a flag, so a
// second firing fails the case just as a missing one does.
TEST_P(CheckPasswordCases, FiresOnlyAfterTheDelayOfAnExactAnswer) {
  const CheckCase& c = GetParam();
  int fired = 0;
  CheckPassword checker(c.answer, [&] { ++fired; }, c.waitTime);
  for (const CheckStep& s : c.steps) {
    if (s.kind == CheckStep::Answer) checker.CheckAnswer(s.text);
    else if (s.kind == CheckStep::Force) checker.ForceUnlock();
    else checker.Tick(s.seconds);
  }
  EXPECT_EQ(fired, c.fired) << c.name;
  // Unlocked() has to agree with the callback: while the delay of a right answer is still running,
  // the checker does not count as unlocked.
  EXPECT_EQ(checker.Unlocked(), c.fired > 0) << c.name;
}

using S = CheckStep;
// In the repeated-answer row 0.2 + 0.2 = 0.4 s pass in total, but only 0.2 s follow the second
// answer, so nothing fires. In the cancelling row the wrong text drops the pending unlock, and a
// further full second does not bring it back. Test names come from the index because GoogleTest
// allows only letters, digits and underscores there, while the row names contain spaces.
INSTANTIATE_TEST_SUITE_P(
    Table, CheckPasswordCases,
    ::testing::Values(
        CheckCase{"exact answer, default delay", "1234", -1, {{S::Answer, "1234"}, {S::Tick, "", 0.3f}}, 1},
        CheckCase{"default delay not yet over", "1234", -1, {{S::Answer, "1234"}, {S::Tick, "", 0.29f}}, 0},
        CheckCase{"delay reached in frame steps", "1234", -1,
                  {{S::Answer, "1234"}, {S::Tick, "", 0.1f}, {S::Tick, "", 0.1f}, {S::Tick, "", 0.1f}}, 1},
        CheckCase{"case counts", "Abc", -1, {{S::Answer, "abc"}, {S::Tick, "", 1}}, 0},
        CheckCase{"shorter text fails", "1234", -1, {{S::Answer, "123"}, {S::Tick, "", 1}}, 0},
        CheckCase{"longer text fails", "1234", -1, {{S::Answer, "12345"}, {S::Tick, "", 1}}, 0},
        CheckCase{"wrong answer inside the delay cancels", "1234", -1,
                  {{S::Answer, "1234"}, {S::Tick, "", 0.2f}, {S::Answer, "9999"}, {S::Tick, "", 1}}, 0},
        CheckCase{"a repeated right answer restarts the delay", "1234", -1,
                  {{S::Answer, "1234"}, {S::Tick, "", 0.2f}, {S::Answer, "1234"}, {S::Tick, "", 0.2f}}, 0},
        CheckCase{"fires once however often answered after", "1234", -1,
                  {{S::Answer, "1234"}, {S::Tick, "", 0.3f}, {S::Answer, "1234"}, {S::Tick, "", 1},
                   {S::Answer, "0000"}, {S::Tick, "", 1}}, 1},
        CheckCase{"own delay", "7", 1.0f, {{S::Answer, "7"}, {S::Tick, "", 0.5f}}, 0},
        CheckCase{"own delay reached", "7", 1.0f, {{S::Answer, "7"}, {S::Tick, "", 1.0f}}, 1},
        CheckCase{"zero delay fires on the next tick", "7", 0.0f, {{S::Answer, "7"}, {S::Tick, "", 0}}, 1},
        CheckCase{"forced unlock waits the delay too", "1234", -1, {{S::Force, "", 0}, {S::Tick, "", 0.3f}}, 1},
        CheckCase{"no tick, no fire", "1234", -1, {{S::Answer, "1234"}}, 0},
        CheckCase{"empty answer matches empty text only", "", -1,
                  {{S::Answer, "x"}, {S::Tick, "", 1}, {S::Answer, ""}, {S::Tick, "", 0.3f}}, 1}),
    [](const ::testing::TestParamInfo<CheckCase>& info) { return "case" + std::to_string(info.index); });

// ---------------------------------------------------------------- the keypad panel

// A keypad for door id "safe" (the door carries the build index in front: "1safe"), keys 1..4, Delete, Enter and
// a key with two characters; answer `password`.
std::string Keypad(const std::string& password, float pause, const std::string& openId = "safe") {
  // Each number key's text starts with a comma because it is appended after keyTwo in the same
  // children array. The ids key1 to key4 are the ones Type() builds from characters.
  std::string keys;
  for (const char* k : {"1", "2", "3", "4"})
    keys += std::string(R"(, { "name": "K", "id": "key)") + k +
            R"(", "rect": {}, "components": [ { "type": "Image" }, { "type": "Button" },
                { "type": "PswKeyButtonController", "_value": ")" + k + R"(" } ] })";
  // The PasswordPanel component sits on the outer keypad object, while the panel it shows is a
  // child that starts inactive. Values beginning with # refer to objects by id, so an id and its
  // references must change together. The password is inserted unescaped: a quote or backslash in
  // it would break the JSON.
  return R"({ "name": "Keypad", "id": "keypad", "rect": {}, "components": [
      { "type": "PasswordPanel", "_openItemId": ")" + openId + R"(", "_password": ")" + password + R"(",
        "_inputFieldPswController": "#fields", "_keyBoardParent": "#keys", "_panelObject": "#panel",
        "_pauseWhenOpen": )" + std::to_string(pause) + R"(, "_closeButton": "#close" } ],
    "children": [ { "name": "Panel", "id": "panel", "active": false, "rect": {}, "children": [
      { "name": "Fields", "id": "fields", "rect": {}, "components": [ { "type": "InputFieldPswController", "_inputFieldTemplate": "#tpl" } ],
        "children": [ { "name": "Field", "id": "tpl", "rect": {}, "components": [ { "type": "InputField" } ] } ] },
      { "name": "Close", "id": "close", "rect": {}, "components": [ { "type": "Image" }, { "type": "Button" } ] },
      { "name": "Keys", "id": "keys", "rect": {}, "children": [
        { "name": "Del", "id": "keyDel", "rect": {}, "components": [ { "type": "Image" }, { "type": "Button" },
            { "type": "PswKeyButtonController", "_buttonCode": "Delete" } ] },
        { "name": "Ent", "id": "keyEnter", "rect": {}, "components": [ { "type": "Image" }, { "type": "Button" },
            { "type": "PswKeyButtonController", "_buttonCode": "Enter" } ] },
        { "name": "Two", "id": "keyTwo", "rect": {}, "components": [ { "type": "Image" }, { "type": "Button" },
            { "type": "PswKeyButtonController", "_value": "12" } ] } )" + keys + R"( ] } ] } ] })";
}

// Needs no id, since the tests reach it through SlideImagePlayer::Instance().
std::string Tracker() {
  return R"({ "name": "Tracker", "components": [ { "type": "SlideImagePlayer" } ] })";
}

class KeypadTest : public PasswordTest {
 protected:
  // Turns "12" into presses of key1 and key2. Press() does nothing when it finds no button, so it
  // takes a check of Entered() to show that the keys landed.
  void Type(const std::string& keys) {
    for (char k : keys) Press(std::string("key") + k);
  }
  std::string Entered() { return Get<InputFieldPswController>("fields")->GetPSW(); }
};

// Walks one keypad through filling, overfilling, deleting, a refused key, a short answer and
// closing. The steps build on each other, so each expected text depends on the one before.
TEST_F(KeypadTest, FieldsTakeOneCharacterEachAndDeleteReplacesTheLast) {
  ScopedLogCapture log;
  LoadRecorded(SceneOf({Keypad("1234", 0), LockedDoor("door", "1safe")}));
  Step(2);
  auto* fields = Get<InputFieldPswController>("fields");
  EXPECT_EQ(fields->TotalCount(), 4);
  EventAction::ShowPasswordPanel("1safe");
  ASSERT_TRUE(Active("panel"));
  Step();
  EXPECT_FALSE(Obj("tpl")->ActiveSelf()) << "the template hides on the field row's first frame";
  // Four fields, one for each character of "1234", plus the hidden template, which stays a child
  // of the row.
  EXPECT_EQ(Obj("fields")->ChildCount(), 5u);
  Type("12341");
  EXPECT_EQ(Entered(), "1234") << "a fifth key is ignored";
  // Removes the 4, leaving "123", so the 3 typed next gives "1233".
  Press("keyDel");
  Type("3");
  EXPECT_EQ(Entered(), "1233");
  Press("keyTwo");
  EXPECT_EQ(Entered(), "1233") << "a two-character key adds nothing";
  EXPECT_TRUE(log->Contains(LogLevel::Error, "ZuraviRozorov: Input one symbol Two"));
  // Delete with nothing entered empties the first field and stays there.
  for (int i = 0; i < 6; ++i) Press("keyDel");
  EXPECT_EQ(Entered(), "");
  // Six deletes against four characters must not push the position below the first field, or the
  // next typing would start in the wrong place.
  EXPECT_EQ(fields->CurrentItem(), 0);
  Type("12");
  Press("keyEnter");
  // One second is well past the 0.3 s delay with a pause of 0, so an empty list means the answer
  // was refused, not that it is still waiting.
  StepSeconds(1);
  EXPECT_TRUE(requests.empty()) << "a short text fails";
  // Closing hides the panel; hiding empties the fields.
  Press("close");
  EXPECT_FALSE(Active("panel"));
  EXPECT_EQ(Entered(), "");
}

TEST_F(KeypadTest, ShowsOnlyForItsOwnDoorAndLocksRoomTapsWhileOpen) {
  std::vector<bool> locks;
  // Records every lock call in order. The PasswordTest constructor and destructor reset the hooks,
  // so this one does not carry over into other tests.
  PasswordSeams().setTapLock = [&](bool lock) { locks.push_back(lock); };
  LoadRecorded(SceneOf({Keypad("1234", 0), LockedDoor("door", "1safe")}));
  Step(2);
  EventAction::ShowPasswordPanel("safe");  // without the build index: another door
  EventAction::ShowPasswordPanel("1other");
  EXPECT_FALSE(Active("panel"));
  EXPECT_TRUE(locks.empty());
  Door("door")->OnClick();  // a locked door announces its id
  EXPECT_TRUE(Active("panel"));
  Press("close");
  EXPECT_FALSE(Active("panel"));
  // Comparing the whole list also catches a repeated lock or unlock, which a check of the last
  // value would miss.
  EXPECT_EQ(locks, (std::vector<bool>{true, false}));
}

// The right answer opens the door 0.3 s plus the panel's pause later, in an image level (view tracker, no player
// controller) and in a level with neither.
TEST_F(KeypadTest, OpensTheDoorTheDelayPlusThePauseAfterTheRightAnswer) {
  for (bool withTracker : {true, false}) {
    SCOPED_TRACE(withTracker ? "view tracker" : "no view tracker, no player controller");
    std::vector<std::string> objects{Keypad("1234", 0.5f), LockedDoor("door", "1safe")};
    if (withTracker) objects.push_back(Tracker());
    world.prefs.DeleteKey("0");  // each case starts from a new level
    Restart(SceneOf(objects));
    // Empties the list as well as subscribing, so the request made in the first case is not
    // counted in the second.
    RecordRequests();
    Step(2);
    // Confirms the setup: in the second case no instance may be left from the first.
    EXPECT_EQ(SlideImagePlayer::Instance() != nullptr, withTracker);
    Door("door")->OnClick();
    ASSERT_TRUE(Active("panel"));
    Type("1234");
    ASSERT_EQ(Entered(), "1234");
    Press("keyEnter");
    // Brackets the expected moment: the first check comes two frames before 0.8 s, and the three
    // further frames end one frame after it.
    Step(Frames(0.8) - 2);
    EXPECT_TRUE(requests.empty()) << "still inside 0.3 s + 0.5 s";
    EXPECT_EQ(Door("door")->GetId(), "1safe");
    Step(3);
    ASSERT_EQ(requests, (std::vector<std::string>{"1safe"}));
    // DoorState() steps one more frame, saves and then reads the stored entry. A missing entry
    // reads as Close, so Open proves that the state was written.
    EXPECT_EQ(DoorState("1safe"), StateEnum::Open);
    EXPECT_FALSE(Active("panel")) << "the door's callback closes the panel";
  }
}

TEST_F(KeypadTest, SolvingDisablingEnablingAndAnsweringAgainMakesOneRequest) {
  LoadRecorded(SceneOf({Keypad("1234", 0.2f), LockedDoor("door", "1safe"), Tracker()}));
  Step(2);
  Door("door")->OnClick();
  Type("1234");
  Press("keyEnter");
  StepSeconds(1);
  // Pins the first request before the second round. Without this, a final count of one could come
  // from the later answer alone.
  ASSERT_EQ(requests.size(), 1u);
  Obj("keypad")->SetActive(false);
  Step();
  Obj("keypad")->SetActive(true);
  EventAction::ShowPasswordPanel("1safe");
  Type("1234");
  Press("keyEnter");
  // Sends the right text over the event bus as well, without going through the keys.
  EventAction::EnterPassword("1234");
  StepSeconds(1);
  // Calls the opening step directly, so even skipping the answer and its delay must not raise a
  // second request.
  Get<PasswordPanel>("keypad")->PauseOpen();
  EXPECT_EQ(requests.size(), 1u);
  EXPECT_EQ(DoorState("1safe"), StateEnum::Open) << "the door stays open";
}

}  // namespace
}  // namespace zr::test
