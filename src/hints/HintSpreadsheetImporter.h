#pragma once
// Replaces an image level's hint table with a sheet downloaded at start, so hint texts can be corrected without a
// new build of the level.
//
// The body must be, exactly as it stands, a JSON array of row objects (at most SHEET_MAX_BYTES): each row's
// members are named like the fields of a hint record, `progress` an integer, the texts strings and the answer
// arrays arrays of at most six strings; members a row leaves out keep their defaults and other members are
// ignored. Anything else (not JSON, trailing text after the array, a wrong type, too many pages, too deep, too
// long) keeps the table the level shipped with and logs why, naming the address, the row and the member. The
// request runs on a thread of its own with a time-out and never blocks a frame; the table is swapped in one
// assignment.
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "hints/HintRecords.h"
#include "platform/core/Object.h"
#include "platform/core/Result.h"
#include "platform/runtime/Routine.h"

namespace zr {

template <class T>
class TypeBuilder;
class ProgressHint_SlideImage;

// A row of the sheet: the members of a hint record.
using SpreadsheetRow = HintAnswerImageItemEntity;

// The hint table a sheet body describes; the error names `source`, the row and the member.
Result<std::shared_ptr<EscapeGame_Hint>> ParseHintSheet(std::string_view body, const std::string& source);

class HintSpreadsheetImporter : public Component {
 public:
  static constexpr size_t SHEET_MAX_BYTES = 1024 * 1024;
  // How deep arrays and objects may nest in a sheet (the array, a row, an answer array).
  static constexpr int SHEET_MAX_DEPTH = 3;

  enum class UrlCheck { None, Pending, Correct, Wrong };

  // Starts the import (on the first frame); the table changes frames later, when the answer has come.
  void ImportSpreadsheetAsync();
  // Asks the address and calls back once the request has completed (true: an answer with a success status) or
  // failed or timed out (false); without an address, false at once. The callback runs on the main thread.
  void CheckCorrectURL(std::function<void(bool)> callback);
  // The same for scene events: the state goes Pending, then Correct or Wrong.
  void CheckCorrectURL();
  UrlCheck UrlCheckState() const { return _urlCheck; }
  bool IsImporting() const { return _importing; }

  void OnStart() override;
  bool WantsUpdate() const override { return false; }
  bool WantsPostUpdate() const override { return false; }

  static void Describe(TypeBuilder<HintSpreadsheetImporter>& t);

 private:
  std::string _spreadsheetUrl;
  Ref<ProgressHint_SlideImage> _progressHintController;
  float _timeOut = 10;
  UrlCheck _urlCheck = UrlCheck::None;
  bool _importing = false;

  int TimeOutMs() const;
  Routine ImportRoutine(std::string url);
  Routine CheckRoutine(std::string url, std::function<void(bool)> callback);
};

}  // namespace zr
