// The hint sheet: what a body must be to replace a level's table, and the import and address check against a
// server of the test's own on loopback (a good sheet, a bad one, a slow one, a closed port).
#include <chrono>
#include <thread>

#include "hints/HintSpreadsheetImporter.h"
#include "hints/HintWorld.h"
#include "support/LoopbackServer.h"

namespace zr::test {

namespace {

// ---------------------------------------------------------------- the body

TEST(HintSheetParse, ARowCopiesEveryMemberAndLeavesOutMembersAtTheirDefaults) {
  // The first row mixes full, short and absent arrays with a column the table doesn't know, which
  // is ignored. The second gives only its progress, so its other members must come out at their
  // defaults.
  auto table = ParseHintSheet(R"([
      { "progress": 1, "hint": "箱を見る", "hint_eng": "Look at the box",
        "answerArray": ["上", "下"], "answer_engArray": ["up", "down", "", "", "", "left"],
        "answerImageNameArray": ["box"], "note": "the sheet's own column" },
      { "progress": 2 } ])",
                              "http://sheet");
  ASSERT_TRUE(table) << table.ErrorMessage();
  ASSERT_EQ(table.Value()->Hints.size(), 2u);
  const HintAnswerImageItemEntity& a = table.Value()->Hints[0];
  EXPECT_EQ(a.progress, 1);
  EXPECT_EQ(a.hint, "箱を見る");
  EXPECT_EQ(a.hint_eng, "Look at the box");
  // An array that is present keeps its own length, here 2, and isn't filled up to six; only an
  // array left out gets the six empty slots.
  EXPECT_EQ(a.answerArray, (std::vector<std::string>{"上", "下"})) << "copied as the sheet has it";
  EXPECT_EQ(a.answer_engArray[5], "left");
  EXPECT_EQ(a.answerImageNameArray, (std::vector<std::string>{"box"}));
  EXPECT_EQ(a.answer_korArray.size(), 6u) << "left out: six empty slots";
  const HintAnswerImageItemEntity& b = table.Value()->Hints[1];
  EXPECT_EQ(b.progress, 2);
  EXPECT_EQ(b.hint, "");
  EXPECT_EQ(b.answerArray.size(), 6u);
}

// Blanks round and inside the brackets are allowed. A table without rows is a success, unlike a
// body with no text at all, which is refused below.
TEST(HintSheetParse, AnEmptyArrayIsAnEmptyTable) {
  auto table = ParseHintSheet("  [ ]\n", "http://sheet");
  ASSERT_TRUE(table) << table.ErrorMessage();
  EXPECT_TRUE(table.Value()->Hints.empty());
}

struct BadBody {
  const char* what;
  std::string body;
  const char* named;  // a part of the message: where the fault is
};

class HintSheetRefusal : public ::testing::TestWithParam<BadBody> {};

// No server runs for this address: ParseHintSheet gets the body ready made and uses the address in
// its message.
TEST_P(HintSheetRefusal, IsRefusedWithAMessageNamingTheAddressAndThePlace) {
  auto table = ParseHintSheet(GetParam().body, "http://127.0.0.1/sheet");
  ASSERT_FALSE(table) << GetParam().what;
  EXPECT_NE(table.ErrorMessage().find("http://127.0.0.1/sheet"), std::string::npos) << table.ErrorMessage();
  EXPECT_NE(table.ErrorMessage().find(GetParam().named), std::string::npos) << table.ErrorMessage();
}

// Rows and pages are counted from 0 in the messages, so the 7 in the second place is "row 1" and
// the null in the second page is [1]. The last body would be a valid empty array but for its
// length: the blanks alone fill the limit and the two brackets take it 2 bytes over.
INSTANTIATE_TEST_SUITE_P(
    Bodies, HintSheetRefusal,
    ::testing::Values(
        // Text put after the array to add or override members of an object wrapped round it.
        BadBody{"members after the array", R"([{"progress":1,"hint":"a"}],"rows":[{"progress":9,"hint":"b"}])",
                "not one JSON value"},
        BadBody{"an object closed early", R"([{"progress":1}]}, {"rows":[]})", "not one JSON value"},
        BadBody{"an object in place of the array", R"({"rows":[{"progress":1}]})", "not an array of rows"},
        BadBody{"not JSON", "<html>sign in</html>", "not one JSON value"},
        BadBody{"empty", "", "not one JSON value"},
        BadBody{"a row that is not an object", R"([{"progress":1}, 7])", "row 1 is an integer"},
        BadBody{"progress as text", R"([{"progress":"1"}])", "row 0: progress is a text, not an integer"},
        BadBody{"progress with a fraction", R"([{"progress":1.5}])", "progress is a number with a fraction"},
        BadBody{"progress out of range", R"([{"progress":99999999999}])", "beyond the range"},
        BadBody{"a hint that is a number", R"([{"hint_eng":3}])", "hint_eng is an integer, not a text"},
        BadBody{"pages that are a text", R"([{"answerArray":"one"}])", "answerArray is a text, not an array"},
        BadBody{"a page that is not a text", R"([{"answer_engArray":["a",null]}])", "answer_engArray[1] is null"},
        BadBody{"seven pages", R"([{"answerImageNameArray":["1","2","3","4","5","6","7"]}])", "7 pages, more than 6"},
        BadBody{"nested too deep", R"([{"answerArray":[["a"]]}])", "nests deeper"},
        BadBody{"too long", "[" + std::string(HintSpreadsheetImporter::SHEET_MAX_BYTES, ' ') + "]", "bytes, more than"}));

// ---------------------------------------------------------------- the component

// A rule that answers after three seconds.
LoopbackServer::Rule Slow() {
  // The delay must stay above the time-outs of 0.3 and 0.4 seconds used with it, and above the 2.5
  // second bound in the slow server test, or a late answer could pass for a time-out.
  LoopbackServer::Rule rule;
  rule.delayMs = 3000;
  return rule;
}

// Each test gets a fixture of its own, and with it a new server, so request counts start at zero.
class HintImportTest : public HintTest {
 protected:
  LoopbackServer server;

  // The table is filled before a scene is loaded, so the hint source has two shipped steps from
  // its first frame.
  HintImportTest() { table->Hints = {EnglishRecord(1, "shipped one"), EnglishRecord(2, "shipped two")}; }

  // The address is put between quotes as it is, so it must hold no quote or backslash. No frame is
  // stepped here; the caller decides when the import starts.
  void LoadImporter(const std::string& url, float timeOut = 5) {
    Load(SceneOf({HintSourceObjects(), R"({ "name": "Sheet", "id": "sheet",
        "components": [ { "type": "HintSpreadsheetImporter", "_spreadsheetUrl": ")" + url +
                                           R"(", "_progressHintController": "#hintSource", "_timeOut": )" +
                                           std::to_string(timeOut) + " } ] }"}));
  }
  HintSpreadsheetImporter* Importer() { return Get<HintSpreadsheetImporter>("sheet"); }

  // Steps frames until done() or the wall-clock limit; returns the frames stepped.
  int StepUntil(const std::function<bool()>& done, double seconds = 10) {
    // The limit is in real time because the server answers in real time, however many frames are
    // stepped meanwhile.
    const auto until = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    int frames = 0;
    // The condition is asked before the first step, so one that already holds costs no frame and
    // gives 0.
    while (!done() && std::chrono::steady_clock::now() < until) {
      Step();
      ++frames;
      // The pause gives the download time to move on between frames.
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return frames;
  }
  // The import starts on the first frame and ends frames after the answer has come.
  void FinishImport() {
    // Without this step the wait below could end at once, before the import had begun.
    Step();
    StepUntil([this] { return !Importer()->IsImporting(); });
    // A failed ASSERT leaves only this helper; the calling test runs on and reports its own
    // failures too.
    ASSERT_FALSE(Importer()->IsImporting()) << "the import never ended";
  }
  // A part of a line is enough, but only lines logged as warnings count.
  bool Warned(const std::string& part) {
    for (const std::string& line : world.log->Texts(LogLevel::Warning))
      if (line.find(part) != std::string::npos) return true;
    return false;
  }
};

TEST_F(HintImportTest, AGoodSheetReplacesTheTableWhileTheProgressKeepsTheShippedSteps) {
  server.Put("sheet", R"([{"progress":1,"hint_eng":"fixed one","answer_engArray":["page zero"]},
                          {"progress":2,"hint_eng":"fixed two","answer_eng":"single"}])");
  LoadImporter(server.Base() + "/sheet");
  Step();
  // One frame has started the import, yet the shipped hint is still shown until the answer is in.
  EXPECT_EQ(Source()->GetHint(), "shipped one") << "the download takes frames";
  FinishImport();
  EXPECT_EQ(Source()->Hint()->Hints.size(), 2u);
  EXPECT_EQ(Source()->GetHint(), "fixed one");
  EXPECT_EQ(Source()->GetAnswer(0).value_or("<none>"), "page zero");
  Reach(1);
  EXPECT_EQ(Source()->GetHint(), "fixed two");
  EXPECT_EQ(Source()->GetAnswer(0).value_or("<none>"), "") << "imported rows give page 0 from the array only";
  // The import gives the source another table and leaves the shipped one as it was.
  EXPECT_EQ(table->Hints[0].hint_eng, "shipped one") << "the shipped asset itself is not changed";
  // The import asks once, not again on each frame.
  EXPECT_EQ(server.Requests("sheet"), 1);
}

TEST_F(HintImportTest, AnEmptySheetLeavesNoRecordToFind) {
  server.Put("sheet", "[]");
  LoadImporter(server.Base() + "/sheet");
  // The empty table is accepted and replaces the shipped one. With no record for the step,
  // GetAnswer gives no value at all, unlike the empty text of a blank page.
  FinishImport();
  EXPECT_EQ(Source()->GetHint(), "");
  EXPECT_FALSE(Source()->GetAnswer(0).has_value());
}

// A status of 0 sets no rule, so the body is served normally and the refusal has to come from its
// content.
struct ServedBadly {
  const char* what;
  std::string body;
  int status;
  const char* logged;
};

// The base is already a gtest fixture, so the parameter comes in through WithParamInterface;
// TestWithParam would add a second Test base.
class HintImportRefusal : public HintImportTest, public ::testing::WithParamInterface<ServedBadly> {};

TEST_P(HintImportRefusal, KeepsTheShippedTableAndLogsWhy) {
  server.Put("sheet", GetParam().body);
  if (GetParam().status) {
    LoopbackServer::Rule refuse;
    refuse.status = GetParam().status;
    server.SetRule("sheet", refuse);
  }
  LoadImporter(server.Base() + "/sheet");
  FinishImport();
  // This compares the table object itself, so even a copy with equal rows would fail.
  EXPECT_EQ(Source()->Hint(), table) << GetParam().what;
  EXPECT_EQ(Source()->GetHint(), "shipped one");
  EXPECT_TRUE(Warned(GetParam().logged)) << GetParam().what;
  EXPECT_TRUE(Warned("the level keeps its hint table"));
}

// The last body is 10 bytes over the cap and all blanks. Read as a sheet it would be "not one JSON
// value", so the expected message shows that its length was the reason.
INSTANTIATE_TEST_SUITE_P(
    Served, HintImportRefusal,
    ::testing::Values(
        ServedBadly{"an override after the array", R"([{"progress":1,"hint_eng":"x"}],"rows":[{"hint_eng":"y"}])", 0,
                    "not one JSON value"},
        ServedBadly{"a wrong type", R"([{"progress":1,"hint_eng":["x"]}])", 0, "row 0: hint_eng is an array"},
        ServedBadly{"a page too many", R"([{"answer_engArray":["1","2","3","4","5","6","7"]}])", 0, "more than 6"},
        ServedBadly{"an error page", "<html>not here</html>", 500, "HTTP status 500"},
        ServedBadly{"a body over the cap", std::string(HintSpreadsheetImporter::SHEET_MAX_BYTES + 10, ' '), 0,
                    "longer than"}));

TEST_F(HintImportTest, ASlowServerTimesOutWithoutHoldingUpFrames) {
  server.Put("sheet", R"([{"progress":1,"hint_eng":"late"}])");
  server.SetRule("sheet", Slow());
  LoadImporter(server.Base() + "/sheet", 0.3f);
  const auto start = std::chrono::steady_clock::now();
  Step(3);
  // The bound of 250 ms lies under the 300 ms time-out, so the import must still be running on the
  // next line.
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(250)) << "frames wait for nobody";
  EXPECT_TRUE(Importer()->IsImporting());
  FinishImport();
  // The answer would come after 3 seconds, so an end before 2.5 can only be the time-out.
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(2500)) << "the time-out ends it";
  EXPECT_EQ(Source()->GetHint(), "shipped one");
  EXPECT_TRUE(Warned("the level keeps its hint table"));
}

TEST_F(HintImportTest, AClosedPortKeepsTheShippedTable) {
  int port = 0;
  {
    // A server is started only to learn a port number. It is destroyed at the closing brace,
    // before the importer asks that port.
    LoopbackServer gone;
    port = gone.Port();
  }
  LoadImporter("http://127.0.0.1:" + std::to_string(port) + "/sheet");
  FinishImport();
  EXPECT_EQ(Source()->GetHint(), "shipped one");
  EXPECT_TRUE(Warned("the level keeps its hint table"));
}

TEST_F(HintImportTest, WithoutAnAddressNothingIsAskedAndTheCheckSaysWrongAtOnce) {
  LoadImporter("");
  Step(2);
  EXPECT_FALSE(Importer()->IsImporting());
  std::optional<bool> answer;
  // The callback has to run inside this call, as no frame is stepped before the result is read.
  // The optional tells a callback that never ran from one that answered false.
  Importer()->CheckCorrectURL([&](bool ok) { answer = ok; });
  ASSERT_TRUE(answer.has_value());
  EXPECT_FALSE(*answer);
}

TEST_F(HintImportTest, TheAddressCheckAnswersOnlyOnceTheRequestHasEnded) {
  server.Put("sheet", "[]");
  int closedPort = 0;
  {
    LoopbackServer gone;
    closedPort = gone.Port();
  }
  struct Case {
    std::string url;
    int delayMs;
    bool correct;
  };
  // Four ways a request can end: an answer, a name the server doesn't have, a delay past the 0.4
  // second time-out, and a port without a server. Only the first counts as correct.
  const Case cases[] = {{server.Base() + "/sheet", 0, true},
                        {server.Base() + "/missing", 0, false},
                        {server.Base() + "/slow", 3000, false},
                        {"http://127.0.0.1:" + std::to_string(closedPort) + "/sheet", 0, false}};
  server.Put("slow", "[]");
  server.SetRule("slow", Slow());
  for (const Case& c : cases) {
    SCOPED_TRACE(c.url);
    LoadImporter(c.url, 0.4f);
    // The import of the same address is brought to its end first, so the check below runs on its
    // own.
    FinishImport();
    Importer()->CheckCorrectURL();
    // No frame has passed since the call, so even the good address must still be pending.
    EXPECT_EQ(Importer()->UrlCheckState(), HintSpreadsheetImporter::UrlCheck::Pending) << "never an answer before it knows";
    // The wait also ends at its 10 second limit; the state is then still Pending and the
    // comparison below fails.
    StepUntil([this] { return Importer()->UrlCheckState() != HintSpreadsheetImporter::UrlCheck::Pending; });
    EXPECT_EQ(Importer()->UrlCheckState(),
              c.correct ? HintSpreadsheetImporter::UrlCheck::Correct : HintSpreadsheetImporter::UrlCheck::Wrong);
  }
}

}  // namespace

}  // namespace zr::test
