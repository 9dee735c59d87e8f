/*
 * Both hint sources follow the same path. At start they make one progress flag per table record
 * and hand the flags to the view tracker or the player controller; each later query reads the
 * status back from there and uses it as the record index. The current record is not cached, so the
 * texts change as soon as the progress does. Queries tolerate a missing table, tracker or
 * controller and then give an empty result or fall back to record 0.
 */
#include "hints/ProgressHint.h"

#include "game_state/ProgressIndexManager.h"
#include "platform/core/Log.h"
#include "platform/runtime/Engine.h"
#include "platform/scene/Registry.h"
#include "platform/scene/Scene.h"
#include "platform/services/Device.h"
#include "views/PlayerController.h"
#include "views/SlideImagePlayer.h"
#include "views/ViewSeams.h"

namespace zr {

const HintAnswerImageItemEntity* HintRecordAt(const EscapeGame_Hint* table, int index) {
  // The valid range is 0 to size - 1: with 3 records index 2 gives the last one, while 3 and -1
  // give null.
  if (!table || index < 0 || index >= static_cast<int>(table->Hints.size())) return nullptr;
  return &table->Hints[static_cast<size_t>(index)];
}

// ---------------------------------------------------------------- ProgressHint_SlideImage

int ProgressHint_SlideImage::CurrentIndex() const {
  SlideImagePlayer* tracker = SlideImagePlayer::Instance();
  IUnlockData* progress = tracker ? tracker->Progress() : nullptr;
  // Without a tracker or its flags the first record is used, so a hint can be given before any
  // progress exists.
  return progress ? progress->GetStatus() : 0;
}

// Points into the table held by `_hint`, so use it at once and don't keep it across ChangeHint.
const HintAnswerImageItemEntity* ProgressHint_SlideImage::Current() const {
  return HintRecordAt(_hint.Get(), CurrentIndex());
}

std::string ProgressHint_SlideImage::GetHint() const {
  const HintAnswerImageItemEntity* r = Current();
  if (!r) return {};
  switch (Device().Language()) {
    case SystemLanguage::Japanese: return r->hint;
    case SystemLanguage::Korean: return r->hint_kor;
    case SystemLanguage::ChineseSimplified: return r->hint_cht;
    case SystemLanguage::Other: break;
  }
  return r->hint_eng;
}

// nullopt means that there is no such page or record, which lets a caller tell it apart from a
// page whose text is empty.
std::optional<std::string> ProgressHint_SlideImage::GetAnswer(int pageNum) const {
  if (pageNum < 0 || pageNum >= EscapeEditorUtility::ANSWER_PAGE_MAXNUM) return std::nullopt;
  const HintAnswerImageItemEntity* r = Current();
  if (!r) return std::nullopt;
  // A pointer, so that the switch can choose another array without copying the pages; English
  // stays chosen for other languages.
  const std::vector<std::string>* pages = &r->answer_engArray;
  switch (Device().Language()) {
    case SystemLanguage::Japanese: pages = &r->answerArray; break;
    case SystemLanguage::Korean: pages = &r->answer_korArray; break;
    case SystemLanguage::ChineseSimplified: pages = &r->answer_chtArray; break;
    case SystemLanguage::Other: break;
  }
  const std::string* slot = AnswerSlot(*pages, pageNum);
  if (!slot) return std::nullopt;
  return *slot;
}

std::shared_ptr<Sprite> ProgressHint_SlideImage::GetAnswerImage(int pageNum) const {
  if (pageNum < 0 || pageNum >= EscapeEditorUtility::ANSWER_PAGE_MAXNUM) return nullptr;
  const HintAnswerImageItemEntity* r = Current();
  const std::string* name = r ? AnswerSlot(r->answerImageNameArray, pageNum) : nullptr;
  if (!name || name->empty()) return nullptr;
  // An empty type reads set A straight from its field. A non-empty one goes through the map, which
  // is filled in OnStart, so before that it finds no picture.
  if (_answerImageType.empty()) {
    const AnswerImageList* a = _answerImageList_A.Get();
    return a ? a->Find(*name) : nullptr;
  }
  auto it = _answerImageLists.find(_answerImageType);
  if (it == _answerImageLists.end() || !it->second || it->second->AnswerImage.empty()) return nullptr;
  return it->second->Find(*name);
}

void ProgressHint_SlideImage::OnStart() {
  // Registered before the table check, so the pictures can be looked up by set even when the hint
  // table is missing.
  _answerImageLists["A"] = _answerImageList_A.Shared();
  _answerImageLists["B"] = _answerImageList_B.Shared();
  EscapeGame_Hint* table = _hint.Get();
  if (!table) {
    const std::string line = Name() + MISSING_HINT_MESSAGE;
    // The debug text hook is optional; the log gets the line either way.
    if (auto& debug = ViewSeams().debugText) debug(line);
    Log::Warning(line);
    return;
  }
  // The number of flags is fixed here from the table present at start; ChangeHint replaces the
  // table alone.
  auto progress = std::make_shared<ProgressIndexManager>(static_cast<int>(table->Hints.size()));
  // The tracker receives the shared pointer. Without a tracker the local one is the last owner and
  // the flags end with this method.
  if (SlideImagePlayer* tracker = SlideImagePlayer::Instance()) tracker->InitalizeProgress(progress);
  // A single-page table needs only the single fields: each one that is set fills slot 0 of its array.
  auto fill = [](const std::string& single, std::vector<std::string>& pages) {
    if (single.empty()) return;
    if (pages.empty()) pages.resize(1);
    pages[0] = single;
  };
  // Writes into the table itself. A set single field wins over slot 0: answer "x" with pages {"a",
  // "b"} gives {"x", "b"}, and with no pages gives {"x"}. An empty single field leaves its array
  // alone, and a second run changes nothing.
  for (HintAnswerImageItemEntity& r : table->Hints) {
    fill(r.answer, r.answerArray);
    fill(r.answer_eng, r.answer_engArray);
    fill(r.answer_kor, r.answer_korArray);
    fill(r.answer_cht, r.answer_chtArray);
    fill(r.answerImageName, r.answerImageNameArray);
  }
}

void ProgressHint_SlideImage::Describe(TypeBuilder<ProgressHint_SlideImage>& t) {
  t.Doc("The hint source of an image level. On its first frame it makes the level's progress flags (one per record "
        "of `_hint`) for the view tracker and copies each record's single answer fields into page 0. The current "
        "hint is the record of the first step not yet reached, in the device's language (Japanese, Korean, "
        "Chinese (Simplified) or English). Answer pictures come from set A or B by their names.");
  t.Field("_hint", &ProgressHint_SlideImage::_hint);
  t.Field("_answerImageList_A", &ProgressHint_SlideImage::_answerImageList_A);
  t.Field("_answerImageList_B", &ProgressHint_SlideImage::_answerImageList_B);
}

// ---------------------------------------------------------------- ProgressHint

const HintAnswerImageItemEntity* ProgressHint::Current() const {
  PlayerController* player = PlayerController::Instance();
  IUnlockData* progress = player ? player->Progress : nullptr;
  return HintRecordAt(_hint.Get(), progress ? progress->GetStatus() : 0);
}

std::string ProgressHint::GetHint() const {
  const HintAnswerImageItemEntity* r = Current();
  return r ? r->hint : std::string();
}

std::string ProgressHint::GetAnswer(int pageNum) const {
  const HintAnswerImageItemEntity* r = Current();
  const std::string* slot = r ? AnswerSlot(r->answerArray, pageNum) : nullptr;
  return slot ? *slot : std::string();
}

void ProgressHint::OnStart() {
  const EscapeGame_Hint* table = _hint.Get();
  // A missing table still gives a flags object, with zero steps, so the controller is not left
  // without one.
  _progress = std::make_shared<ProgressIndexManager>(table ? static_cast<int>(table->Hints.size()) : 0);
  if (PlayerController* player = PlayerController::Instance()) player->InitalizeProgress(_progress.get());
}

void ProgressHint::OnDestroy() {
  Engine* engine = Engine::Current();
  PlayerController* player = engine ? engine->FindFirstLive<PlayerController>(true) : nullptr;
  // Clears the controller's plain pointer only while it still points to these flags; flags that
  // another source has handed over since then stay in place.
  if (player && _progress && player->Progress == _progress.get()) player->Progress = nullptr;
}

void ProgressHint::Describe(TypeBuilder<ProgressHint>& t) {
  t.Doc("The hint source of a 3D level: on its first frame it makes the level's progress flags (one per record of "
        "`_hint`) for the player controller, which also routes the progress ids of tapped objects into them. "
        "Gives the Japanese hint and answer pages of the current record.");
  t.Field("_hint", &ProgressHint::_hint);
}

}  // namespace zr
