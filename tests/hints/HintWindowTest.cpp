// The hint window: the one-time ad confirmation kept in the level store, texts put on screen in the late step,
// answer paging with pictures and page buttons, and the rewarded-ad stand-in between the buttons and the window.
#include "game_state/EscapeEditorUtility.h"
#include "hints/HintWindowController.h"
#include "hints/RewardedAdStandIn.h"
#include "hints/HintWorld.h"
#include "platform/ui/Graphics.h"
#include "platform/ui/Widgets.h"

namespace zr::test {

namespace {

// The window with its fields, the confirmation window, two probes for its events, and (optionally) the stand-in
// wired as in the sample: its earn events load the hint or the answer.
std::string WindowObjects(bool withStandIn = false) {
  // The probes report as "shown:Ping" and "complete:Ping", label and method, which is what the
  // tests look up with Calls. The hint field starts with "old hint" so that a test can tell an
  // untouched text from a written one, and the confirmation starts inactive so that its opening is
  // visible.
  std::string objects = R"(
    { "name": "Shown", "id": "shown", "components": [ { "type": "TestProbe", "label": "shown" } ] },
    { "name": "Complete", "id": "complete", "components": [ { "type": "TestProbe", "label": "complete" } ] },
    { "name": "Canvas", "rect": {}, "components": [ { "type": "Canvas" } ], "children": [
      { "name": "Hint", "id": "hintText", "rect": {}, "components": [ { "type": "Text", "text": "old hint" } ] },
      { "name": "Answer", "id": "answerText", "rect": {}, "components": [ { "type": "Text" } ] },
      { "name": "Picture", "id": "answerImage", "rect": {}, "components": [ { "type": "Image" } ] },
      { "name": "Next", "id": "next", "rect": {}, "components": [ { "type": "Image" }, { "type": "Button" } ] },
      { "name": "Back", "id": "back", "rect": {}, "components": [ { "type": "Image" }, { "type": "Button" } ] },
      { "name": "Confirm", "id": "confirm", "active": false, "rect": {} } ] },
    { "name": "Window", "id": "window",
      "components": [ { "type": "HintWindowController", "_hint": "#hintText", "_answer": "#answerText",
                        "_answerImage": "#answerImage", "_answerNextButton": "#next", "_answerBackButton": "#back",
                        "_adConfirmWindow": "#confirm",
                        "_onShowHintCallback": [ { "target": "#shown", "component": "TestProbe", "method": "Ping" } ],
                        "_onCompleteAd": [ { "target": "#complete", "component": "TestProbe", "method": "Ping" } ] } ] })";
  if (withStandIn)
    objects += R"(,
    { "name": "Ads", "id": "ads",
      "components": [ { "type": "RewardedAdStandIn",
                        "_onEarnHintRewardAd": [ { "target": "#window", "component": "HintWindowController", "method": "StartHintOpen" } ],
                        "_onEarnAnswerRewardAd": [ { "target": "#window", "component": "HintWindowController", "method": "StartAnswerOpen" } ] } ] })";
  return objects;
}

class HintWindowTest : public HintTest {
 protected:
  // Kept apart from LoadWindow because a restart needs the same scene text again.
  std::string Scene(bool withStandIn = false) { return SceneOf({HintSourceObjects(), WindowObjects(withStandIn)}); }
  // Tests fill the hint table before calling this, and the step lets the scene run once before
  // they act.
  void LoadWindow(bool withStandIn = false) {
    Load(Scene(withStandIn));
    Step();
  }
  HintWindowController* Window() { return Get<HintWindowController>("window"); }
  std::string TextOf(const std::string& id) { return Get<Text>(id)->GetText(); }
  bool Shown(const std::string& id) { return Obj(id)->ActiveSelf(); }
  Image* AnswerImage() { return Get<Image>("answerImage"); }
};

// ShowConfirmAdDialog takes one of two paths: the first request opens the confirmation and records
// it without raising the callback, and a later one raises the callback without opening the
// confirmation.
TEST_F(HintWindowTest, TheFirstRequestShowsTheConfirmationAndSavesTheLevelAndLaterOnesRaiseTheCallback) {
  table->Hints = {EnglishRecord(1, "first")};
  LoadWindow();
  // Loading alone writes no save, so the one found below comes from the request.
  EXPECT_EQ(SavedText(), "<absent>");
  Window()->ShowConfirmAdDialog();
  EXPECT_TRUE(Shown("confirm"));
  EXPECT_EQ(Stored(HintWindowController::ALREADY_CONFIRM_AD_HINT).value_or(""), "Open");
  EXPECT_NE(SavedText().find("alreadyConfirmAdHint:Open"), std::string::npos) << SavedText();
  EXPECT_TRUE(Calls("shown:Ping").empty());

  // Closed by hand, so that a second opening would show up in the check below.
  Obj("confirm")->SetActive(false);
  Window()->ShowConfirmAdDialog();
  EXPECT_FALSE(Shown("confirm"));
  EXPECT_EQ(Calls("shown:Ping").size(), 1u);
}

TEST_F(HintWindowTest, AConfirmationGivenInAnEarlierRunSurvivesASaveBeforeTheWindowIsUsed) {
  table->Hints = {EnglishRecord(1, "first")};
  LoadWindow();
  Window()->ShowConfirmAdDialog();
  ASSERT_NE(SavedText().find("alreadyConfirmAdHint:Open"), std::string::npos);

  // The next run: the window is enabled and listening to saves; a save comes before the player asks.
  Restart(Scene());
  Step();
  // The window's own state is still Close here although the store already holds Open from the
  // earlier run. The save that follows must not write this state over the stored one, or the
  // player would be asked again.
  EXPECT_EQ(Window()->State(), StateEnum::Close);
  EscapeEditorUtility::DataSave(false);
  EXPECT_NE(SavedText().find("alreadyConfirmAdHint:Open"), std::string::npos) << SavedText();

  Window()->ShowConfirmAdDialog();
  EXPECT_FALSE(Shown("confirm")) << "asked once, remembered across runs";
  EXPECT_EQ(Calls("shown:Ping").size(), 1u);
}

// With nothing stored yet, a save writes Close. That value has to count as not confirmed, so the
// request afterwards still opens the confirmation.
TEST_F(HintWindowTest, ASaveBeforeAnyConfirmationStoresClose) {
  table->Hints = {EnglishRecord(1, "first")};
  LoadWindow();
  EscapeEditorUtility::DataSave(false);
  EXPECT_EQ(Stored(HintWindowController::ALREADY_CONFIRM_AD_HINT).value_or(""), "Close");
  Window()->ShowConfirmAdDialog();
  EXPECT_TRUE(Shown("confirm"));
}

TEST_F(HintWindowTest, TextsAreWrittenInTheLateStepAndEachRaisesTheCompletionEvent) {
  table->Hints = {EnglishRecord(1, "look under the lid", {"open the box", "", "", "", "", ""})};
  LoadWindow();
  // Both calls only leave their texts pending, and one late step then writes the two of them,
  // raising the completion event once for each, hence 2 calls.
  Window()->StartHintOpen();
  Window()->StartAnswerOpen();
  EXPECT_EQ(TextOf("hintText"), "old hint") << "nothing is written before the late step";
  Step();
  EXPECT_EQ(TextOf("hintText"), "look under the lid");
  EXPECT_EQ(TextOf("answerText"), "open the box");
  EXPECT_EQ(Calls("complete:Ping").size(), 2u);
  Step();
  EXPECT_EQ(Calls("complete:Ping").size(), 2u) << "each text once";
}

TEST_F(HintWindowTest, AnEmptyTextStaysPendingAndLeavesTheScreenAsItWas) {
  // The Japanese hint of this record is not empty, but the device language is "other", so the
  // empty English one is used and no other language fills in.
  table->Hints = {EnglishRecord(1, "")};
  LoadWindow();
  Window()->StartHintOpen();
  Step(2);
  EXPECT_EQ(TextOf("hintText"), "old hint");
  EXPECT_TRUE(Calls("complete:Ping").empty());
}

TEST_F(HintWindowTest, PagingShowsEachPagesTextAndPictureAndStopsAtTheLastPage) {
  // Page 1 is a picture without text; pages 2 to 5 have texts; page 5 has a picture too.
  table->Hints = {EnglishRecord(1, "h", {"A0", "", "A2", "A3", "A4", "A5"}, {"", "pic1", "", "", "", "pic5"})};
  // The pictures go into set A, the set the fixture selects, and are matched to the record by the
  // sprite names "pic1" and "pic5".
  setA->AnswerImage = {Picture("pic1"), Picture("pic5")};
  LoadWindow();
  Window()->StartAnswerOpen();
  Step();
  EXPECT_EQ(TextOf("answerText"), "A0");
  EXPECT_TRUE(Shown("answerImage")) << "some page has a picture";
  // On opening, a page without a picture keeps the image object active and makes it transparent,
  // because a later page has one. Turning to such a page, as with page 2 below, switches the
  // object off instead.
  EXPECT_FLOAT_EQ(AnswerImage()->Alpha(), 0.f) << "page 0 has none";
  EXPECT_TRUE(Shown("next"));
  EXPECT_FALSE(Shown("back"));

  Get<Button>("next")->Press();
  Step();
  EXPECT_EQ(Window()->PageNum(), 1);
  EXPECT_EQ(TextOf("answerText"), "A0") << "a page without text keeps the text on screen";
  EXPECT_TRUE(Shown("answerImage"));
  EXPECT_EQ(AnswerImage()->GetSprite(), setA->AnswerImage[0].Get());
  EXPECT_FLOAT_EQ(AnswerImage()->Alpha(), 1.f);
  EXPECT_TRUE(Shown("back"));

  Get<Button>("next")->Press();
  Step();
  EXPECT_EQ(TextOf("answerText"), "A2");
  EXPECT_FALSE(Shown("answerImage")) << "page 2 has no picture";
  // Three presses without a step between them go from page 2 to page 5, so each press moves the
  // page at once. The single late step then writes the text of the page reached last.
  for (int i = 0; i < 3; ++i) Get<Button>("next")->Press();
  Step();
  EXPECT_EQ(Window()->PageNum(), 5);
  EXPECT_EQ(TextOf("answerText"), "A5");
  EXPECT_EQ(AnswerImage()->GetSprite(), setA->AnswerImage[1].Get());
  EXPECT_FALSE(Shown("next")) << "never beyond page 5";
  // Called directly, past the hidden button, to show that the method itself holds the page at 5.
  Window()->GoNextAnswerPage();
  EXPECT_EQ(Window()->PageNum(), 5);

  for (int i = 0; i < 5; ++i) Get<Button>("back")->Press();
  Step();
  EXPECT_EQ(Window()->PageNum(), 0);
  EXPECT_EQ(TextOf("answerText"), "A0");
  EXPECT_FALSE(Shown("back"));
  EXPECT_TRUE(Shown("next"));
}

TEST_F(HintWindowTest, TheNextButtonHidesBeforeAPageWithNeitherTextNorPicture) {
  // Page 2 is empty, so the answer ends at page 1 even though page 3 has text: the next button
  // looks one page ahead and does not skip gaps.
  table->Hints = {EnglishRecord(1, "h", {"A0", "A1", "", "A3", "", ""})};
  LoadWindow();
  Window()->StartAnswerOpen();
  // Checked without a step: unlike the texts, the buttons are set during the call itself.
  EXPECT_TRUE(Shown("next"));
  EXPECT_FALSE(Shown("answerImage")) << "no page has a picture: the picture is hidden entirely";
  Window()->GoNextAnswerPage();
  EXPECT_FALSE(Shown("next"));
}

// Page 0 has nothing before it and an empty page after it, so both buttons are hidden.
TEST_F(HintWindowTest, ASinglePageAnswerShowsNoPageButtons) {
  table->Hints = {EnglishRecord(1, "h", {"only", "", "", "", "", ""})};
  LoadWindow();
  Window()->StartAnswerOpen();
  EXPECT_FALSE(Shown("next"));
  EXPECT_FALSE(Shown("back"));
}

TEST_F(HintWindowTest, TheStandInGrantsAtOnceAndSaysSoThroughTheSameEventsAsTheAdComponent) {
  table->Hints = {EnglishRecord(1, "first", {"answer one", "", "", "", "", ""}),
                  EnglishRecord(2, "second", {"answer two", "", "", "", "", ""})};
  LoadWindow(true);
  auto* ads = Get<RewardedAdStandIn>("ads");
  ads->ShowHintWithRewardAd();
  Step();
  EXPECT_EQ(TextOf("hintText"), "first");
  EXPECT_TRUE(world.log->Contains(LogLevel::Info, "RewardedAdStandIn: hint granted without an ad"));
  // With step 1 reached, record 2 becomes the current one, so the hint and the answer requested
  // next both come from it.
  Reach(1);
  ads->ShowHintWithRewardAd();
  ads->ShowAnswerWithRewardAd();
  Step();
  EXPECT_EQ(TextOf("hintText"), "second") << "the hint follows the progress";
  EXPECT_EQ(TextOf("answerText"), "answer two");
  EXPECT_TRUE(world.log->Contains(LogLevel::Info, "RewardedAdStandIn: answer granted without an ad"));
}

}  // namespace

}  // namespace zr::test
