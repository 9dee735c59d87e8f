#pragma once
// The hint sources of a level: the current hint is the record of the first progress step the player has yet to
// reach (`GetStatus()` of the level's progress flags; with every step reached, the first record again).
//
//  - ProgressHint_SlideImage (image levels): on its first frame makes the level's progress flags, one per record,
//    and hands them to the view tracker; gives the hint and answer pages in the device's language and the answer
//    pictures from one of two picture sets.
//  - ProgressHint (3D levels): the same flags, handed to the player controller; Japanese texts only.
#include <map>
#include <memory>
#include <optional>
#include <string>

#include "hints/HintRecords.h"
#include "platform/core/Object.h"

namespace zr {

template <class T>
class TypeBuilder;
class IUnlockData;

class ProgressHint_SlideImage : public Component {
 public:
  // The line written to the debug window when the scene forgot the hint table (after the object's name).
  static constexpr const char* MISSING_HINT_MESSAGE = "にHintアセットが刺さっていません リワード広告が表示されなくなります";

  // The key of the picture set in use ("A" at start; class-wide).
  static inline std::string _answerImageType = "A";

  // The hint text of the current record in the device's language; empty when there is no record.
  std::string GetHint() const;
  // Answer page pageNum of the current record in the device's language; nullopt outside 0..5 or without a record.
  std::optional<std::string> GetAnswer(int pageNum) const;
  // The picture of answer page pageNum, or null.
  std::shared_ptr<Sprite> GetAnswerImage(int pageNum) const;

  const std::shared_ptr<EscapeGame_Hint>& Hint() const { return _hint.Shared(); }
  // Replaces the table in one assignment (a downloaded sheet).
  void ChangeHint(std::shared_ptr<EscapeGame_Hint> newHint) { _hint = Asset<EscapeGame_Hint>(std::move(newHint)); }
  // The index of the current record (the progress status; 0 without progress flags).
  int CurrentIndex() const;

  void OnStart() override;
  bool WantsUpdate() const override { return false; }
  bool WantsPostUpdate() const override { return false; }

  static void Describe(TypeBuilder<ProgressHint_SlideImage>& t);

 private:
  Asset<EscapeGame_Hint> _hint;
  Asset<AnswerImageList> _answerImageList_A;
  Asset<AnswerImageList> _answerImageList_B;
  std::map<std::string, std::shared_ptr<AnswerImageList>> _answerImageLists;

  const HintAnswerImageItemEntity* Current() const;
};

class ProgressHint : public Component {
 public:
  // The `hint` field of the current record; empty without a record.
  std::string GetHint() const;
  // Slot pageNum of the current record's `answerArray`; empty outside the array or without a record.
  std::string GetAnswer(int pageNum) const;

  const std::shared_ptr<EscapeGame_Hint>& Hint() const { return _hint.Shared(); }
  IUnlockData* Progress() const { return _progress.get(); }

  void OnStart() override;
  // The player controller lets go of the flags before they go.
  void OnDestroy() override;
  bool WantsUpdate() const override { return false; }
  bool WantsPostUpdate() const override { return false; }

  static void Describe(TypeBuilder<ProgressHint>& t);

 private:
  Asset<EscapeGame_Hint> _hint;
  // Owned here: the player controller holds a plain pointer to it.
  std::shared_ptr<IUnlockData> _progress;

  const HintAnswerImageItemEntity* Current() const;
};

// The record at `index` of a table, or null.
const HintAnswerImageItemEntity* HintRecordAt(const EscapeGame_Hint* table, int index);

}  // namespace zr
