// The message hint, the map hint with its counted uses, and the message dialog.
#include "game_state/Data.h"
#include "hints/HintDevices.h"
#include "hints/HintWorld.h"
#include "platform/ui/PointerEvents.h"
#include "platform/ui/Widgets.h"

namespace zr::test {

namespace {

// The dialog with its text, message object and continue button.
std::string DialogObjects() {
  // The text is two sibling objects with a comma between them and no brackets round them, so it
  // goes into the SceneOf list as one entry. The references that begin with # must match the ids
  // given here.
  return R"({ "name": "Canvas", "rect": {}, "components": [ { "type": "Canvas" } ], "children": [
      { "name": "Message", "id": "message", "rect": {}, "children": [
        { "name": "Text", "id": "dialogText", "rect": {}, "components": [ { "type": "Text" } ] },
        { "name": "Continue", "id": "continue", "rect": {}, "components": [ { "type": "Image" }, { "type": "Button" } ] } ] } ] },
    { "name": "Dialog", "id": "dialog",
      "components": [ { "type": "Dialog", "_text": "#dialogText", "_messageObject": "#message",
                        "_continueButton": "#continue" } ] })";
}

// Tests read the message through the scene objects, so they check what a player would see. The
// continue button is a child of the message object but has its own active flag, which is why tests
// on closing look at both.
class HintDevicesTest : public HintTest {
 protected:
  std::string DialogText() { return Get<Text>("dialogText")->GetText(); }
  bool MessageShown() { return Obj("message")->ActiveSelf(); }
  bool ContinueShown() { return Obj("continue")->ActiveSelf(); }
  // The fields are spliced in straight after the _text array, so a text that isn't empty has to
  // begin with a comma. An empty one leaves a hint with three messages and no other setting. The
  // single step is the hint's first frame.
  void LoadTapHint(const std::string& fields) {
    Load(SceneOf({DialogObjects(), R"({ "name": "Painting", "id": "painting",
        "components": [ { "type": "TapHint", "_text": ["one", "two", "three"] )" + fields + " } ] }"}));
    Step();
  }
  TapHint* Hint() { return Get<TapHint>("painting"); }
};

// One cycle over three messages allows three clicks that show something; the fourth finds the
// cycle spent.
TEST_F(HintDevicesTest, AMessageHintWithOneCycleShowsEachMessageOnceAndThenNothing) {
  LoadTapHint(R"(, "_numberOfShowCycles": 1, "_progressId": 4)");
  EXPECT_FALSE(MessageShown());
  EXPECT_EQ(Hint()->GetProgress(), 4);
  EXPECT_EQ(Hint()->GetId(), "TapHint");
  for (const char* expected : {"one", "two", "three"}) {
    Hint()->OnClick();
    EXPECT_TRUE(MessageShown());
    EXPECT_EQ(DialogText(), expected);
  }
  // The last click left "three" in the field. Clearing it first makes any text written by the
  // fourth click visible, even the same message again.
  Get<Text>("dialogText")->SetText("");
  Hint()->OnClick();
  EXPECT_EQ(DialogText(), "") << "the one cycle is used up";
}

// Nine clicks over three messages make three rounds, so the step from the last message back to the
// first is seen twice, at the fourth and the seventh click.
TEST_F(HintDevicesTest, AMessageHintWithoutALimitStartsOverForEver) {
  LoadTapHint("");
  std::vector<std::string> seen;
  for (int i = 0; i < 9; ++i) {
    Hint()->OnClick();
    seen.push_back(DialogText());
  }
  EXPECT_EQ(seen, (std::vector<std::string>{"one", "two", "three", "one", "two", "three", "one", "two", "three"}));
}

// This hint has no cycle limit, so the silence of the later OnClick can only come from the pointer
// click before it.
TEST_F(HintDevicesTest, ADirectPointerClickSilencesTheMessageHintForGood) {
  LoadTapHint("");
  Hint()->OnPointerClick(PointerEventData{});
  Hint()->OnClick();
  EXPECT_FALSE(MessageShown());
}

// No click is made here: the step inside LoadTapHint is the frame that shows the message.
TEST_F(HintDevicesTest, AMessageHintPlayedOnStartShowsItsFirstMessageOnTheFirstFrame) {
  LoadTapHint(R"(, "_playOnStart": true)");
  EXPECT_TRUE(MessageShown());
  EXPECT_EQ(DialogText(), "one");
}

TEST_F(HintDevicesTest, ASelfClosingMessageStaysUpAtLeastItsTimeAndANewOneRestartsIt) {
  Load(SceneOf({DialogObjects()}));
  Step();
  Dialog* dialog = Dialog::Instance();
  ASSERT_NE(dialog, nullptr);
  EXPECT_FALSE(MessageShown());
  EXPECT_FALSE(ContinueShown());
  dialog->ShowWaitingMessage("first");
  StepSeconds(0.9);
  EXPECT_TRUE(MessageShown());
  dialog->ShowWaitingMessage("second");
  // This is 1.8 seconds after the first message but only 0.9 after the second. A time still
  // counted from the first would have hidden the message by now.
  StepSeconds(0.9);
  EXPECT_TRUE(MessageShown()) << "the time starts again with the new message";
  EXPECT_EQ(DialogText(), "second");
  // Now 1.1 seconds have passed since the second message, so the closing time is pinned between
  // 0.9 and 1.1 seconds.
  StepSeconds(0.2);
  EXPECT_FALSE(MessageShown());
  EXPECT_FALSE(ContinueShown());
}

TEST_F(HintDevicesTest, APagedSequenceBlocksWorldTapsUntilItsLastMessageIsAcknowledged) {
  LoadTapHint(R"(, "_isMultiMessages": true)");
  Hint()->OnClick();
  EXPECT_TRUE(MessageShown());
  EXPECT_TRUE(ContinueShown());
  EXPECT_EQ(DialogText(), "one");
  EXPECT_TRUE(TapItemController::IsLock);
  // Two seconds is well past the time after which a waiting message closes in the test above.
  StepSeconds(2);
  EXPECT_TRUE(MessageShown()) << "a sequence does not close by itself";
  Get<Button>("continue")->Press();
  EXPECT_EQ(DialogText(), "two");
  Get<Button>("continue")->Press();
  EXPECT_EQ(DialogText(), "three");
  EXPECT_TRUE(TapItemController::IsLock);
  // The third press acknowledges the last page. It must hide both objects, release the world lock
  // and set the index back to 0, where a new sequence starts.
  Get<Button>("continue")->Press();
  EXPECT_FALSE(MessageShown());
  EXPECT_FALSE(ContinueShown());
  EXPECT_FALSE(TapItemController::IsLock);
  EXPECT_EQ(Dialog::Instance()->MessageIndex(), 0);
}

// ---------------------------------------------------------------- the map hint

class MapHintTest : public HintTest {
 protected:
  // The panel is declared without a Button, because the controller has to add one. The count field
  // starts as "?", so a test can tell a text the controller wrote from one it never touched.
  void LoadMap(bool limited, int count) {
    Load(SceneOf({R"({ "name": "Canvas", "rect": {}, "components": [ { "type": "Canvas" } ], "children": [
        { "name": "MapButton", "id": "mapButton", "rect": {}, "components": [ { "type": "Image" }, { "type": "Button" } ] },
        { "name": "Count", "id": "count", "rect": {}, "components": [ { "type": "Text", "text": "?" } ] },
        { "name": "Panel", "id": "panel", "rect": {}, "children": [
          { "name": "Map", "id": "map", "rect": {}, "components": [ { "type": "Image" } ] } ] } ] },
      { "name": "MapHint", "id": "mapHint",
        "components": [ { "type": "HintsController", "_AreHintsForCurrentLevel": true, "_AreHintsLimited": )" +
                      std::string(limited ? "true" : "false") + R"(, "_numberOfHints": )" + std::to_string(count) +
                      R"(, "_buttonShowHint": "#mapButton", "_hintParent": "#panel",
                          "_numberOfHintsTextField": "#count", "_hintImage": "#map" } ] })"}));
    Step();
  }
  bool PanelShown() { return Obj("panel")->ActiveSelf(); }
  std::string CountText() { return Get<Text>("count")->GetText(); }
  void PressShow() { Get<Button>("mapButton")->Press(); }
  // The button exists only once LoadMap has stepped the scene; before that the lookup would give
  // null and the press would crash.
  void PressPanel() { Obj("panel")->GetComponent<Button>()->Press(); }
};

TEST_F(MapHintTest, CountedUsesAreSpentWhenTheMapClosesAndAtZeroItDoesNotOpen) {
  LoadMap(true, 1);
  EXPECT_FALSE(PanelShown());
  EXPECT_EQ(CountText(), "1");
  // This has to be an ASSERT, as PressPanel below dereferences the same button.
  ASSERT_NE(Obj("panel")->GetComponent<Button>(), nullptr) << "the panel got a button to close it";
  PressShow();
  EXPECT_TRUE(PanelShown());
  EXPECT_TRUE(TapItemController::IsLock);
  EXPECT_EQ(Data::NumberOfHits(), 1) << "opening spends nothing";
  PressPanel();
  EXPECT_FALSE(PanelShown());
  EXPECT_FALSE(TapItemController::IsLock);
  EXPECT_EQ(Data::NumberOfHits(), 0);
  EXPECT_EQ(CountText(), "0");
  PressShow();
  EXPECT_FALSE(PanelShown()) << "no use left";
  // The count goes from 0 to 1, which opens the map once more; closing it brings the count back to
  // 0.
  Get<HintsController>("mapHint")->AddShowHitsCounter();
  PressShow();
  EXPECT_TRUE(PanelShown()) << "a use was added";
  PressPanel();
  EXPECT_EQ(Data::NumberOfHits(), 0);
}

TEST_F(MapHintTest, UncountedTheMapOpensAlwaysAndShowsNoCountAndNotWhileWorldTapsAreLocked) {
  // A count of 0 would keep a limited map shut, so opening here shows that the count is ignored.
  LoadMap(false, 0);
  EXPECT_EQ(CountText(), "");
  PressShow();
  EXPECT_TRUE(PanelShown());
  PressPanel();
  // The lock is set by hand after the map has closed, since closing releases it.
  TapItemController::IsLock = true;
  PressShow();
  EXPECT_FALSE(PanelShown());
}

}  // namespace

}  // namespace zr::test
