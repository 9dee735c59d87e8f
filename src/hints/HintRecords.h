#pragma once
// The hint records of a level: the hint table (a data asset with one record per progress step, in progress order:
// the record at index i is the hint of step i + 1), its records with a hint text and up to six answer pages in
// Japanese, English, Korean and Chinese, and the picture sets of the answer pages.
#include <memory>
#include <string>
#include <vector>

#include "game_state/EscapeEditorUtility.h"
#include "platform/scene/Assets.h"
#include "platform/scene/FieldCodec.h"

namespace zr {

template <class T>
class TypeBuilder;

// Six empty answer slots, the shape every answer and picture array has before a file fills it. A file may write
// an array of another length; readers treat a missing slot as empty.
std::vector<std::string> EmptyAnswerPages();

// The text of slot `page` of `pages`, or nullptr when the slot is missing.
const std::string* AnswerSlot(const std::vector<std::string>& pages, int page);

struct HintAnswerImageItemEntity : RecordBase {
  int progress = 0;
  std::string hint;
  std::string answer;
  std::vector<std::string> answerArray = EmptyAnswerPages();
  std::string answerImageName;
  std::vector<std::string> answerImageNameArray = EmptyAnswerPages();
  std::string hint_eng;
  std::string answer_eng;
  std::vector<std::string> answer_engArray = EmptyAnswerPages();
  std::string hint_kor;
  std::string answer_kor;
  std::vector<std::string> answer_korArray = EmptyAnswerPages();
  std::string hint_cht;
  std::string answer_cht;
  std::vector<std::string> answer_chtArray = EmptyAnswerPages();

  static void Describe(TypeBuilder<HintAnswerImageItemEntity>& t);
};

// A reduced record (progress, hint, answer) kept for old tables; nothing reads it.
struct HintItemEntity : RecordBase {
  int progress = 0;
  std::string hint;
  std::string answer;

  static void Describe(TypeBuilder<HintItemEntity>& t);
};

struct EscapeGame_Hint : RecordBase {
  std::vector<HintAnswerImageItemEntity> Hints;

  static void Describe(TypeBuilder<EscapeGame_Hint>& t);
};

struct AnswerImageList : RecordBase {
  std::vector<Asset<Sprite>> AnswerImage;

  // The first picture whose asset name is `name`, or null.
  std::shared_ptr<Sprite> Find(const std::string& name) const;

  static void Describe(TypeBuilder<AnswerImageList>& t);
};

}  // namespace zr
