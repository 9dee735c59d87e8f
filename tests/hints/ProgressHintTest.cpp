// The hint sources: which record is current, the language of the texts, page 0 from the single fields, the answer
// pictures, the missing table and the hint the comeback notification carries.
#include "hints/HintWorld.h"
#include "services/ServiceSeams.h"
#include "views/PlayerController.h"
#include "views/ViewSeams.h"

namespace zr::test {

namespace {

// Most tests here read the image level's source, which picks a record by the reached steps and a
// text by the device language.
class ProgressHintTest : public HintTest {
 protected:
  // The table has to be filled before the scene loads, since the level gets one progress flag for
  // each record.
  void LoadThreeSteps() {
    table->Hints = {EnglishRecord(1, "first"), EnglishRecord(2, "second"), EnglishRecord(3, "third")};
    Load(SceneOf({HintSourceObjects()}));
    Step();
  }
};

TEST_F(ProgressHintTest, TheCurrentHintIsTheFirstStepNotYetReachedAndTheFirstAgainWhenAllAre) {
  LoadThreeSteps();
  ASSERT_NE(Progress(), nullptr);
  EXPECT_EQ(Progress()->GetProgressData().size(), 3u);
  EXPECT_EQ(Source()->GetHint(), "first");
  Reach(1);
  EXPECT_EQ(Source()->GetHint(), "second");
  // Steps reached out of order: the first gap counts.
  Reach(3);
  EXPECT_EQ(Source()->GetHint(), "second");
  // Steps 1, 2 and 3 are now all reached. No gap is left, so the choice falls back to the first
  // record.
  Reach(2);
  EXPECT_EQ(Source()->GetHint(), "first");
}

// The test makes no save call of its own between reaching the step and restarting, so marking a
// step must be enough for it to survive.
TEST_F(ProgressHintTest, TheReachedStepsOfAnEarlierRunPickTheHintAfterARestart) {
  LoadThreeSteps();
  Reach(1);
  Restart(SceneOf({HintSourceObjects()}));
  Step();
  EXPECT_EQ(Source()->GetHint(), "second");
}

struct LanguageCase {
  SystemLanguage language;
  const char* hint;
  const char* page0;
};

// The fixture already derives from a gtest test class, so the parameter comes in through
// WithParamInterface; TestWithParam would bring a second test base.
class HintLanguageTest : public HintTest, public ::testing::WithParamInterface<LanguageCase> {};

// Each field gets a different text, so reading the wrong one shows in the result. Writing slot 0
// relies on a new record's arrays already having slots.
TEST_P(HintLanguageTest, TheDeviceLanguagePicksTheFields) {
  HintAnswerImageItemEntity r;
  r.progress = 1;
  r.hint = "ja";
  r.hint_eng = "en";
  r.hint_kor = "ko";
  r.hint_cht = "zh";
  r.answerArray[0] = "ja0";
  r.answer_engArray[0] = "en0";
  r.answer_korArray[0] = "ko0";
  r.answer_chtArray[0] = "zh0";
  table->Hints = {r};
  Device(engine).SetLanguage(GetParam().language);
  Load(SceneOf({HintSourceObjects()}));
  Step();
  EXPECT_EQ(Source()->GetHint(), GetParam().hint);
  EXPECT_EQ(Source()->GetAnswer(0).value_or("<none>"), GetParam().page0);
}

// Simplified Chinese is served from the _cht fields, and Other stands for the fallback to English.
INSTANTIATE_TEST_SUITE_P(Languages, HintLanguageTest,
                         ::testing::Values(LanguageCase{SystemLanguage::Japanese, "ja", "ja0"},
                                           LanguageCase{SystemLanguage::Korean, "ko", "ko0"},
                                           LanguageCase{SystemLanguage::ChineseSimplified, "zh", "zh0"},
                                           LanguageCase{SystemLanguage::Other, "en", "en0"}));

TEST_F(ProgressHintTest, SingleAnswerFieldsBecomePageZeroAndPagesOutsideTheSixGiveNothing) {
  HintAnswerImageItemEntity r;
  r.progress = 1;
  r.answer_eng = "the single answer";
  r.answerImageName = "solo";
  // An array a file wrote shorter than six slots.
  r.answer_engArray = {};
  r.answerImageNameArray = {};
  table->Hints = {r};
  setA->AnswerImage = {Picture("solo")};
  Load(SceneOf({HintSourceObjects()}));
  Step();
  EXPECT_EQ(Source()->GetAnswer(0).value_or("<none>"), "the single answer");
  EXPECT_EQ(Source()->GetAnswerImage(0), setA->AnswerImage[0].Shared());
  // Page 1 lies within the six pages but the emptied array has no such slot; 6 and -1 lie outside
  // them. A missing text is an empty optional and a missing picture is null.
  EXPECT_FALSE(Source()->GetAnswer(1).has_value()) << "a slot the array does not have";
  EXPECT_FALSE(Source()->GetAnswer(6).has_value());
  EXPECT_FALSE(Source()->GetAnswer(-1).has_value());
  EXPECT_EQ(Source()->GetAnswerImage(6), nullptr);
  EXPECT_EQ(Source()->GetAnswerImage(-1), nullptr);
}

TEST_F(ProgressHintTest, AnswerPicturesComeFromTheSetInUseByName) {
  table->Hints = {EnglishRecord(1, "h", {"p0", "p1", "", "", "", ""}, {"door", "missing", "", "", "", ""})};
  // "door" stands second here although page 0 asks for it, so a lookup by page number instead of
  // by name would return the wrong picture.
  setA->AnswerImage = {Picture("window"), Picture("door")};
  // Built by hand because Picture derives the path from the name, and this "door" needs a path
  // different from the one in set A.
  auto doorB = std::make_shared<Sprite>();
  doorB->name = "door";
  doorB->path = "images/b/door.svg";
  assets.Put(typeid(Sprite), doorB->path, doorB);
  setB->AnswerImage = {doorB};
  Load(SceneOf({HintSourceObjects()}));
  Step();
  EXPECT_EQ(Source()->GetAnswerImage(0), setA->AnswerImage[1].Shared()) << "the first picture of that name in A";
  EXPECT_EQ(Source()->GetAnswerImage(1), nullptr) << "a name without a match";
  EXPECT_EQ(Source()->GetAnswerImage(2), nullptr) << "an empty name";
  // The set is switched while the scene stays loaded, so the source has to read the key at each
  // call and not once at load.
  ProgressHint_SlideImage::_answerImageType = "B";
  EXPECT_EQ(Source()->GetAnswerImage(0), doorB);
  ProgressHint_SlideImage::_answerImageType = "C";
  EXPECT_EQ(Source()->GetAnswerImage(0), nullptr) << "a set that does not exist";
  ProgressHint_SlideImage::_answerImageType = "";
  EXPECT_EQ(Source()->GetAnswerImage(0), setA->AnswerImage[1].Shared()) << "no key: set A";
  setB->AnswerImage.clear();
  ProgressHint_SlideImage::_answerImageType = "B";
  EXPECT_EQ(Source()->GetAnswerImage(0), nullptr) << "an empty set";
}

TEST_F(ProgressHintTest, WithoutATableTheLevelGetsNoProgressFlagsAndTheAuthorIsTold) {
  std::vector<std::string> debug;
  // The callback holds a reference to the local list, so it is removed again below before that
  // list goes out of scope.
  ViewSeams().debugText = [&](const std::string& line) { debug.push_back(line); };
  Load(SceneOf({R"({ "name": "ViewTracker", "components": [ { "type": "SlideImagePlayer" } ] },
                   { "name": "Hints", "id": "hintSource", "components": [ { "type": "ProgressHint_SlideImage" } ] })"}));
  Step();
  ViewSeams().debugText = nullptr;
  ASSERT_EQ(debug.size(), 1u);
  EXPECT_EQ(debug[0], "HintsにHintアセットが刺さっていません リワード広告が表示されなくなります");
  // With no table there are no flags to mark, and the source answers with an empty hint and no
  // page instead of failing.
  EXPECT_EQ(Progress(), nullptr);
  EXPECT_EQ(Source()->GetHint(), "");
  EXPECT_FALSE(Source()->GetAnswer(0).has_value());
}

TEST_F(ProgressHintTest, TheComebackNotificationCarriesTheCurrentHint) {
  // The fixture's constructor connects this function before any scene exists. It looks up the
  // source when called, so the same reference gives nothing now and the current hint once the
  // scene is loaded.
  auto& hint = ServiceSeams().currentHintText;
  ASSERT_TRUE(hint);
  EXPECT_FALSE(hint().has_value()) << "no hint source in the scene";
  LoadThreeSteps();
  EXPECT_EQ(hint().value_or("<none>"), "first");
  Reach(1);
  EXPECT_EQ(hint().value_or("<none>"), "second");
}

// This source ignores the device language, which the fixture sets to "other", and reads the
// Japanese fields. It also shares its progress object with the player controller.
TEST_F(ProgressHintTest, TheThreeDimensionalSourceGivesTheJapaneseTextsOfThePlayersProgress) {
  HintAnswerImageItemEntity a = EnglishRecord(1, "first");
  a.answerArray = {"答え1"};
  HintAnswerImageItemEntity b = EnglishRecord(2, "second");
  table->Hints = {a, b};
  Load(SceneOf({R"({ "name": "Player", "components": [ { "type": "TapItemController" }, { "type": "PlayerController" } ] },
                   { "name": "Hints", "id": "hints3d", "components": [ { "type": "ProgressHint", "_hint": "data/hints.json" } ] })"}));
  Step();
  auto* source = Get<ProgressHint>("hints3d");
  ASSERT_NE(source->Progress(), nullptr);
  EXPECT_EQ(PlayerController::Instance()->Progress, source->Progress());
  EXPECT_EQ(source->GetHint(), "ヒント1");
  EXPECT_EQ(source->GetAnswer(0), "答え1");
  // A page outside the array gives an empty text here, where the image level's source gives an
  // empty optional.
  EXPECT_EQ(source->GetAnswer(3), "") << "beyond the array";
  // Reach works through the view tracker, which this scene does not have, so the step is marked on
  // the source's own progress.
  source->Progress()->OnUnlock(1);
  EXPECT_EQ(source->GetHint(), "ヒント2");
}

}  // namespace

}  // namespace zr::test
