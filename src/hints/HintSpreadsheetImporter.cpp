/*
 * Fetches a JSON hint sheet in the background and swaps it in for the level's hint table once it
 * has passed every check. OnStart begins the import; ImportRoutine starts a GET on a detached
 * thread, polls its done flag every 100 ms, then parses the body with ParseHintSheet and hands the
 * finished table to the hint controller. A failure at one of these steps logs a warning and leaves
 * the current table alone. CheckCorrectURL uses the same request and polling but looks at nothing
 * beyond whether the request succeeded.
 */
#include "hints/HintSpreadsheetImporter.h"

#include <nlohmann/json.hpp>

#include <atomic>
#include <limits>
#include <thread>

#include "hints/ProgressHint.h"
#include "platform/core/Log.h"
#include "platform/runtime/Engine.h"
#include "platform/scene/Registry.h"
#include "platform/services/Http.h"

namespace zr {

namespace {

using nlohmann::json;

// The wording fits into error sentences such as "row 3 is a text, not an object".
const char* TypeName(const json& v) {
  switch (v.type()) {
    case json::value_t::null: return "null";
    case json::value_t::object: return "an object";
    case json::value_t::array: return "an array";
    case json::value_t::string: return "a text";
    case json::value_t::boolean: return "a truth value";
    case json::value_t::number_integer:
    case json::value_t::number_unsigned: return "an integer";
    case json::value_t::number_float: return "a number with a fraction";
    default: return "something else";
  }
}


// Maps a JSON key to the record member it fills. On a miss, member is left untouched, so the
// caller can go on to try the next kind of field.
bool IsTextMember(const std::string& name, std::string HintAnswerImageItemEntity::** member) {
  static const std::pair<const char*, std::string HintAnswerImageItemEntity::*> texts[] = {
      {"hint", &HintAnswerImageItemEntity::hint},
      {"answer", &HintAnswerImageItemEntity::answer},
      {"answerImageName", &HintAnswerImageItemEntity::answerImageName},
      {"hint_eng", &HintAnswerImageItemEntity::hint_eng},
      {"answer_eng", &HintAnswerImageItemEntity::answer_eng},
      {"hint_kor", &HintAnswerImageItemEntity::hint_kor},
      {"answer_kor", &HintAnswerImageItemEntity::answer_kor},
      {"hint_cht", &HintAnswerImageItemEntity::hint_cht},
      {"answer_cht", &HintAnswerImageItemEntity::answer_cht},
  };
  for (auto& [n, m] : texts)
    if (name == n) {
      *member = m;
      return true;
    }
  return false;
}

// The array counterpart of IsTextMember. A key that is in neither list and is not progress falls
// through in ParseHintSheet and is ignored.
bool IsPagesMember(const std::string& name, std::vector<std::string> HintAnswerImageItemEntity::** member) {
  static const std::pair<const char*, std::vector<std::string> HintAnswerImageItemEntity::*> arrays[] = {
      {"answerArray", &HintAnswerImageItemEntity::answerArray},
      {"answerImageNameArray", &HintAnswerImageItemEntity::answerImageNameArray},
      {"answer_engArray", &HintAnswerImageItemEntity::answer_engArray},
      {"answer_korArray", &HintAnswerImageItemEntity::answer_korArray},
      {"answer_chtArray", &HintAnswerImageItemEntity::answer_chtArray},
  };
  for (auto& [n, m] : arrays)
    if (name == n) {
      *member = m;
      return true;
    }
  return false;
}

}  // namespace

// All or nothing: the first fault returns an error, and the rows read up to then are dropped with
// the local table.
Result<std::shared_ptr<EscapeGame_Hint>> ParseHintSheet(std::string_view body, const std::string& source) {
  // Measured before parsing, so an oversized body costs no parse.
  if (body.size() > HintSpreadsheetImporter::SHEET_MAX_BYTES)
    return MakeError(source + ": the sheet is " + std::to_string(body.size()) + " bytes, more than the " +
                     std::to_string(HintSpreadsheetImporter::SHEET_MAX_BYTES) + " a sheet may have");
  bool tooDeep = false;
  // The parser reports the depth before entering a value: the outer array starts at 0, a row at 1,
  // an answer array at 2. With SHEET_MAX_DEPTH at 3, an array or object inside an answer array
  // starts at 3 and trips the guard. From then on every callback refuses, so no further values are
  // kept.
  json::parser_callback_t depthGuard = [&tooDeep](int depth, json::parse_event_t event, json&) {
    if ((event == json::parse_event_t::object_start || event == json::parse_event_t::array_start) &&
        depth >= HintSpreadsheetImporter::SHEET_MAX_DEPTH)
      tooDeep = true;
    return !tooDeep;
  };
  json doc = json::parse(body.begin(), body.end(), depthGuard, /*allow_exceptions=*/false);
  // Tested before the other outcomes, because the guard's refusals change what the parser returns
  // and the later messages would name the wrong cause.
  if (tooDeep)
    return MakeError(source + ": the sheet nests deeper than an array of rows with arrays of answer pages");
  if (doc.is_discarded()) return MakeError(source + ": the sheet is not one JSON value (a syntax error or text after it)");
  if (!doc.is_array()) return MakeError(source + ": the sheet is " + std::string(TypeName(doc)) + ", not an array of rows");
  auto table = std::make_shared<EscapeGame_Hint>();
  table->Hints.reserve(doc.size());
  for (size_t i = 0; i < doc.size(); ++i) {
    const json& row = doc[i];
    const std::string where = source + ": row " + std::to_string(i);
    if (!row.is_object()) return MakeError(where + " is " + std::string(TypeName(row)) + ", not an object");
    HintAnswerImageItemEntity record;
    for (auto it = row.begin(); it != row.end(); ++it) {
      const std::string& name = it.key();
      const json& value = it.value();
      const std::string member = where + ": " + name;
      std::string HintAnswerImageItemEntity::*text = nullptr;
      std::vector<std::string> HintAnswerImageItemEntity::*pages = nullptr;
      if (name == "progress") {
        // True for signed and unsigned integers alike; 1.0 is stored as a float and is refused.
        if (!value.is_number_integer())
          return MakeError(member + " is " + std::string(TypeName(value)) + ", not an integer");
        // The parser stores non-negative integers as unsigned and negative ones as signed, so each
        // kind is compared in its own type. 3000000000 is refused by the first half, being above
        // 2147483647. Reading a huge unsigned value as int64_t first could turn it negative and
        // let it slip through.
        if ((value.is_number_unsigned() && value.get<uint64_t>() > static_cast<uint64_t>(std::numeric_limits<int>::max())) ||
            (!value.is_number_unsigned() && (value.get<int64_t>() < std::numeric_limits<int>::min() ||
                                             value.get<int64_t>() > std::numeric_limits<int>::max())))
          return MakeError(member + " is beyond the range of a progress id");
        record.progress = static_cast<int>(value.get<int64_t>());
      } else if (IsTextMember(name, &text)) {
        if (!value.is_string()) return MakeError(member + " is " + std::string(TypeName(value)) + ", not a text");
        record.*text = value.get<std::string>();
      } else if (IsPagesMember(name, &pages)) {
        if (!value.is_array())
          return MakeError(member + " is " + std::string(TypeName(value)) + ", not an array of texts");
        // Fewer pages than the maximum are fine, down to an empty array.
        if (value.size() > static_cast<size_t>(EscapeEditorUtility::ANSWER_PAGE_MAXNUM))
          return MakeError(member + " has " + std::to_string(value.size()) + " pages, more than " +
                           std::to_string(EscapeEditorUtility::ANSWER_PAGE_MAXNUM));
        std::vector<std::string> read;
        for (size_t p = 0; p < value.size(); ++p) {
          if (!value[p].is_string())
            return MakeError(member + "[" + std::to_string(p) + "] is " + std::string(TypeName(value[p])) +
                             ", not a text");
          read.push_back(value[p].get<std::string>());
        }
        // Replaces the six default slots as a whole: a row with two texts leaves an array of size
        // 2, and AnswerSlot then gives nullptr for page 2.
        record.*pages = std::move(read);
      }
      // Other members belong to the sheet's own bookkeeping and are ignored.
    }
    // A record's place comes from the order of the rows; its progress value does not move it. An
    // empty row object still takes a place, with default values.
    table->Hints.push_back(std::move(record));
  }
  return table;
}

// ---------------------------------------------------------------- the component

namespace {

// One GET on a thread of its own; the main thread looks for the answer.
struct PendingRequest {
  // Set after response is complete. A thread that reads true here may read response; before that,
  // response belongs to the worker.
  std::atomic<bool> done{false};
  HttpResponse response;
};

// The worker and the caller share ownership of the request, so the detached thread still has a
// valid place to write when the waiting routine is gone.
std::shared_ptr<PendingRequest> StartGet(const std::string& url, int timeoutMs) {
  auto pending = std::make_shared<PendingRequest>();
  std::thread([pending, url, timeoutMs] {
    pending->response = HttpGet(url, timeoutMs, HintSpreadsheetImporter::SHEET_MAX_BYTES);
    // This has to stay the last write, since it hands response over to the polling thread.
    pending->done = true;
  }).detach();
  return pending;
}

}  // namespace

int HintSpreadsheetImporter::TimeOutMs() const {
  // Zero, a negative number or NaN falls back to 10 seconds. The lower bound of 1 below catches
  // tiny settings: 0.0005 s would otherwise be cut to 0 ms.
  const float seconds = _timeOut > 0 ? _timeOut : 10.f;
  return std::max(1, static_cast<int>(seconds * 1000.f));
}

void HintSpreadsheetImporter::OnStart() { ImportSpreadsheetAsync(); }

void HintSpreadsheetImporter::ImportSpreadsheetAsync() {
  if (_spreadsheetUrl.empty()) return;
  if (Engine* engine = Engine::Current()) {
    // Raised before the routine starts, because the routine is what lowers it again.
    _importing = true;
    engine->StartRoutine(this, ImportRoutine(_spreadsheetUrl));
  }
}

// The address is taken by value so that the coroutine keeps its own copy across the waits,
// whatever happens to _spreadsheetUrl meanwhile.
Routine HintSpreadsheetImporter::ImportRoutine(std::string url) {
  std::shared_ptr<PendingRequest> pending = StartGet(url, TimeOutMs());
  while (!pending->done.load()) co_await DelayMs{100};
  // Lowered before the outcome is examined, so the early exits below need not do it.
  _importing = false;
  const HttpResponse& r = pending->response;
  if (!r.ok) {
    Log::Warning("HintSpreadsheetImporter: " + r.error + "; the level keeps its hint table");
    co_return;
  }
  auto table = ParseHintSheet(r.body, url);
  if (!table) {
    Log::Warning("HintSpreadsheetImporter: " + table.ErrorMessage() + "; the level keeps its hint table");
    co_return;
  }
  // Fetched after the wait rather than before it, so no raw pointer is held across a suspension.
  ProgressHint_SlideImage* target = _progressHintController.Get();
  if (!target) {
    Log::Warning("HintSpreadsheetImporter: " + Name() + ": no _progressHintController; the sheet of " + url +
                 " is not used");
    co_return;
  }
  // Counted first, because the table is moved away on the next line and the log still needs the
  // number.
  const size_t rows = table.Value()->Hints.size();
  target->ChangeHint(std::move(table.Value()));
  Log::Info("HintSpreadsheetImporter: " + std::to_string(rows) + " hint rows from " + url);
}

void HintSpreadsheetImporter::CheckCorrectURL(std::function<void(bool)> callback) {
  Engine* engine = Engine::Current();
  if (_spreadsheetUrl.empty() || !engine) {
    if (callback) callback(false);
    return;
  }
  engine->StartRoutine(this, CheckRoutine(_spreadsheetUrl, std::move(callback)));
}

void HintSpreadsheetImporter::CheckCorrectURL() {
  // Must precede the call below: without an address or engine the callback runs inside that call,
  // and setting Pending afterwards would overwrite Wrong.
  _urlCheck = UrlCheck::Pending;
  // The callback may come many frames later, so it goes through a Ref and does nothing when that
  // yields null.
  Ref<HintSpreadsheetImporter> self(this);
  CheckCorrectURL([self](bool correct) {
    if (HintSpreadsheetImporter* i = self.Get()) i->_urlCheck = correct ? UrlCheck::Correct : UrlCheck::Wrong;
  });
}

Routine HintSpreadsheetImporter::CheckRoutine(std::string url, std::function<void(bool)> callback) {
  std::shared_ptr<PendingRequest> pending = StartGet(url, TimeOutMs());
  while (!pending->done.load()) co_await DelayMs{100};
  // The body is not parsed here, so true does not mean that ParseHintSheet would accept the sheet.
  if (callback) callback(pending->response.ok);
}

void HintSpreadsheetImporter::Describe(TypeBuilder<HintSpreadsheetImporter>& t) {
  t.Doc("Downloads the hint sheet at `_spreadsheetUrl` (empty: none) on its first frame, with a time-out of "
        "`_timeOut` seconds, and makes it the table of `_progressHintController`. The body must be a JSON array of "
        "row objects named like the hint record's fields (at most six answer pages, at most 1 MiB); anything else "
        "keeps the level's own table and logs why. CheckCorrectURL asks the address and answers once the request "
        "has completed or failed.");
  t.Field("_spreadsheetUrl", &HintSpreadsheetImporter::_spreadsheetUrl);
  t.Field("_progressHintController", &HintSpreadsheetImporter::_progressHintController);
  t.Field("_timeOut", &HintSpreadsheetImporter::_timeOut);
  t.Method("ImportSpreadsheetAsync", &HintSpreadsheetImporter::ImportSpreadsheetAsync);
  // The cast selects the overload without arguments; the bare name would be ambiguous.
  t.Method("CheckCorrectURL", static_cast<void (HintSpreadsheetImporter::*)()>(&HintSpreadsheetImporter::CheckCorrectURL));
}

}  // namespace zr
