/*
 * Backs the hint records with their slot helpers, the picture lookup by name and the descriptions
 * that tie field names to members. Records start out with the slots of EmptyAnswerPages, but a
 * loaded array may have another length, so AnswerSlot checks the index against the real size.
 */
#include "hints/HintRecords.h"

#include "platform/scene/Registry.h"

namespace zr {

std::vector<std::string> EmptyAnswerPages() {
  return std::vector<std::string>(EscapeEditorUtility::ANSWER_PAGE_MAXNUM);
}

// The pointer refers into pages, so it holds until that vector is changed or destroyed. A missing
// slot and a blank one differ: for an array of four texts page 4 gives nullptr, while a blank page
// 3 gives a pointer to an empty string.
const std::string* AnswerSlot(const std::vector<std::string>& pages, int page) {
  if (page < 0 || page >= static_cast<int>(pages.size())) return nullptr;
  return &pages[static_cast<size_t>(page)];
}

// ParseHintSheet matches the same names through lists of its own, so a field added here is not
// read from a downloaded sheet until it is added there too.
void HintAnswerImageItemEntity::Describe(TypeBuilder<HintAnswerImageItemEntity>& t) {
  t.Doc("One hint record: the progress id it belongs to, the hint text and the answer (a single text, or up to six "
        "pages with the names of their pictures) in Japanese (no suffix), English (_eng), Korean (_kor) and "
        "Chinese (_cht). Answer arrays have six slots.");
  t.Field("progress", &HintAnswerImageItemEntity::progress);
  t.Field("hint", &HintAnswerImageItemEntity::hint);
  t.Field("answer", &HintAnswerImageItemEntity::answer);
  t.Field("answerArray", &HintAnswerImageItemEntity::answerArray);
  t.Field("answerImageName", &HintAnswerImageItemEntity::answerImageName);
  t.Field("answerImageNameArray", &HintAnswerImageItemEntity::answerImageNameArray);
  t.Field("hint_eng", &HintAnswerImageItemEntity::hint_eng);
  t.Field("answer_eng", &HintAnswerImageItemEntity::answer_eng);
  t.Field("answer_engArray", &HintAnswerImageItemEntity::answer_engArray);
  t.Field("hint_kor", &HintAnswerImageItemEntity::hint_kor);
  t.Field("answer_kor", &HintAnswerImageItemEntity::answer_kor);
  t.Field("answer_korArray", &HintAnswerImageItemEntity::answer_korArray);
  t.Field("hint_cht", &HintAnswerImageItemEntity::hint_cht);
  t.Field("answer_cht", &HintAnswerImageItemEntity::answer_cht);
  t.Field("answer_chtArray", &HintAnswerImageItemEntity::answer_chtArray);
}

void HintItemEntity::Describe(TypeBuilder<HintItemEntity>& t) {
  t.Doc("A reduced hint record (progress, hint, answer); no component reads it.");
  t.Field("progress", &HintItemEntity::progress);
  t.Field("hint", &HintItemEntity::hint);
  t.Field("answer", &HintItemEntity::answer);
}

void EscapeGame_Hint::Describe(TypeBuilder<EscapeGame_Hint>& t) {
  t.Doc("Data asset of a level: the hint table, one `HintAnswerImageItemEntity` per progress step in progress "
        "order (the record at index i is the hint of step i + 1).");
  t.Field("Hints", &EscapeGame_Hint::Hints);
}

std::shared_ptr<Sprite> AnswerImageList::Find(const std::string& name) const {
  // Null entries are skipped and the comparison is exact, including case. Among duplicate names
  // the earlier entry wins.
  for (const auto& picture : AnswerImage)
    if (picture && picture->name == name) return picture.Shared();
  return nullptr;
}

void AnswerImageList::Describe(TypeBuilder<AnswerImageList>& t) {
  t.Doc("Data asset: a set of answer pictures, found by their asset name (the file name without extension).");
  t.Field("AnswerImage", &AnswerImageList::AnswerImage);
}

}  // namespace zr
