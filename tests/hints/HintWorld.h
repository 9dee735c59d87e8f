#pragma once
// The fixture of the hint tests: the gimmick test world with a level that has a view tracker and an image hint
// source reading a hint table made in code, helpers for hint records and pictures, and the hint seams connected.
#include <memory>
#include <string>
#include <vector>

#include "gimmicks/GimmickWorld.h"
#include "gimmicks/TapItemController.h"
#include "hints/HintRecords.h"
#include "hints/HintTypes.h"
#include "hints/ProgressHint.h"
#include "platform/services/Device.h"
#include "views/SlideImagePlayer.h"

namespace zr::test {

// A record with the English hint and pages (the device's language in these tests is "other").
inline HintAnswerImageItemEntity EnglishRecord(int progress, const std::string& hint,
                                               std::vector<std::string> pages = {},
                                               std::vector<std::string> pictures = {}) {
  HintAnswerImageItemEntity r;
  r.progress = progress;
  r.hint_eng = hint;
  r.hint = "ヒント" + std::to_string(progress);
  if (!pages.empty()) r.answer_engArray = std::move(pages);
  if (!pictures.empty()) r.answerImageNameArray = std::move(pictures);
  return r;
}

class HintTest : public GimmickTest {
 protected:
  std::shared_ptr<EscapeGame_Hint> table = std::make_shared<EscapeGame_Hint>();
  std::shared_ptr<AnswerImageList> setA = std::make_shared<AnswerImageList>();
  std::shared_ptr<AnswerImageList> setB = std::make_shared<AnswerImageList>();

  HintTest() {
    ConnectHintSeams();
    ProgressHint_SlideImage::_answerImageType = "A";
    TapItemController::IsLock = false;
    TapItemController::IsDrag = false;
    Device(engine).SetLanguage(SystemLanguage::Other);
    assets.Put(typeid(EscapeGame_Hint), "data/hints.json", table);
    assets.Put(typeid(AnswerImageList), "data/pictures_a.json", setA);
    assets.Put(typeid(AnswerImageList), "data/pictures_b.json", setB);
  }
  ~HintTest() override {
    ProgressHint_SlideImage::_answerImageType = "A";
    TapItemController::IsLock = false;
    TapItemController::IsDrag = false;
  }

  // A picture asset named after its file.
  std::shared_ptr<Sprite> Picture(const std::string& name) {
    auto s = std::make_shared<Sprite>();
    s->name = name;
    s->path = "images/" + name + ".svg";
    assets.Put(typeid(Sprite), s->path, s);
    return s;
  }

  // The view tracker and the hint source of an image level, as scene object texts.
  static std::string HintSourceObjects(const std::string& sourceFields = "") {
    return R"({ "name": "ViewTracker", "id": "viewTracker", "components": [ { "type": "SlideImagePlayer" } ] },
              { "name": "HintSource", "id": "hintSource",
                "components": [ { "type": "ProgressHint_SlideImage", "_hint": "data/hints.json",
                                  "_answerImageList_A": "data/pictures_a.json",
                                  "_answerImageList_B": "data/pictures_b.json" )" +
           sourceFields + R"( } ] })";
  }

  ProgressHint_SlideImage* Source() { return Get<ProgressHint_SlideImage>("hintSource"); }
  IUnlockData* Progress() {
    SlideImagePlayer* tracker = SlideImagePlayer::Instance();
    return tracker ? tracker->Progress() : nullptr;
  }
  // Marks progress step (1-based) as reached.
  void Reach(int step) {
    ASSERT_NE(Progress(), nullptr);
    Progress()->OnUnlock(step);
  }
};

}  // namespace zr::test
