// The check of hint texts for kanji outside the accepted part of JIS X 0208, and `zuravi check-text`.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>

#include "app/CheckText.h"
#include "hints/HintJisChecker.h"
#include "hints/HintRecords.h"
#include "support/TempDir.h"
#include "support/TestWorld.h"

namespace zr::test {

namespace {

// Pairs an input text with the string of characters the checker should hand back; an empty
// expectation means that everything in the text passes.
struct JisCase {
  const char* text;
  const char* rejected;
};

class HintJisCase : public ::testing::TestWithParam<JisCase> {};

// The whole returned string is compared, so order and repeats count as well as which characters
// fail: "丗を佞で丗" must give back three characters, not the two distinct ones.
TEST_P(HintJisCase, RejectsExactlyTheKanjiBeyondTheFirstRowOfTheSecondLevel) {
  EXPECT_EQ(HintJisChecker::TextCheckJIS(GetParam().text), GetParam().rejected) << GetParam().text;
}

INSTANTIATE_TEST_SUITE_P(
    Texts, HintJisCase,
    ::testing::Values(
        // First-level kanji (rows 0x30-0x4F, row 0x4F up to cell 0x53) pass: 亜 0x3021, 鍵 0x3830, 腕 0x4F53.
        JisCase{"亜鍵腕", ""},
        // Row 0x50, the first row of the second level, passes: 弌 0x5021, 丐 0x5022.
        JisCase{"弌丐", ""},
        // Later rows of the second level fail: 丗 0x5242, 佞 0x5524; a repeat is reported again, in order.
        JisCase{"丗を佞で丗", "丗佞丗"},
        // A kanji the converter cannot encode at all (not in JIS X 0208) fails: 鷗 U+9DD7.
        JisCase{"森鷗外", "鷗"},
        // Kana, Latin letters, digits, punctuation, full-width forms and characters outside the kanji block pass,
        // even those ISO-2022-JP lacks.
        JisCase{"ひらがなカタカナ ABC 123 、。「」！？ ＡＢＣ ♪ 𠮷 한글 ✓", ""},
        // Malformed UTF-8 is not a kanji.
        JisCase{"\xff\xfe箱", ""}));

TEST(HintJisChecker, TheRowAndCellTableFollowsTheAcceptedRanges) {
  struct Cell {
    unsigned char row, cell;
    bool accepted;
  };
  // The entries sit around the range edges. Row 0x22 shows that one row can hold several ranges:
  // 0x2E passes, 0x2F fails, 0x3A passes again, and 0x7E passes although 0x7D fails.
  const Cell cells[] = {{0x21, 0x21, true}, {0x21, 0x7E, true}, {0x22, 0x2E, true}, {0x22, 0x2F, false},
                        {0x22, 0x3A, true}, {0x22, 0x7E, true}, {0x22, 0x7D, false}, {0x23, 0x2F, false},
                        {0x23, 0x30, true}, {0x23, 0x7A, true}, {0x24, 0x73, true}, {0x24, 0x74, false},
                        {0x25, 0x76, true}, {0x25, 0x77, false}, {0x26, 0x39, false}, {0x26, 0x58, true},
                        {0x27, 0x42, false}, {0x27, 0x71, true}, {0x28, 0x40, true}, {0x28, 0x41, false},
                        {0x29, 0x21, false}, {0x2F, 0x7E, false}, {0x30, 0x21, true}, {0x4E, 0x7E, true},
                        {0x4F, 0x53, true}, {0x4F, 0x54, false}, {0x50, 0x7E, true}, {0x51, 0x21, false},
                        {0x74, 0x26, false}};
  // The casts to int matter for the failure message: an unsigned char would be streamed as a
  // character, not as a hexadecimal number.
  for (const Cell& c : cells)
    EXPECT_EQ(HintJisChecker::IsAcceptedRowCell(c.row, c.cell), c.accepted)
        << std::hex << "row 0x" << int(c.row) << " cell 0x" << int(c.cell);
}

TEST(HintJisChecker, ATableCheckReportsHintsThenAnswerPagesWithoutLineBreaks) {
  ScopedLogCapture log;
  EscapeGame_Hint table;
  HintAnswerImageItemEntity a;
  a.progress = 4;
  a.hint = "引き出しの\n丗";
  // Pages 1 and 5 hold failing kanji; the other slots are empty and must add no entries.
  a.answerArray = {"", "佞\n佞", "", "", "", "鷗"};
  a.hint_eng = "丗 in English is not examined";
  HintAnswerImageItemEntity b;
  b.progress = 5;
  b.hint = "箱";
  table.Hints = {a, b};
  // The result list is static and can hold entries of an earlier check. This one must be gone
  // afterwards: the size of 3 below counts the hint, page 1 and page 5.
  HintJisChecker::unavailabels.emplace_back("left from before", "x", 1);

  HintJisChecker::CheckAllHintAndAnswer(table);

  ASSERT_EQ(HintJisChecker::unavailabels.size(), 3u);
  EXPECT_EQ(HintJisChecker::unavailabels[0].GetUnavailabelCharacterProperties(),
            std::make_tuple(std::string("引き出しの丗"), std::string("丗"), 4));
  EXPECT_EQ(HintJisChecker::unavailabels[1].Text, "佞佞");
  EXPECT_EQ(HintJisChecker::unavailabels[1].UnavailabelCharacters, "佞佞");
  EXPECT_EQ(HintJisChecker::unavailabels[2].UnavailabelCharacters, "鷗");
  EXPECT_TRUE(log->Contains(LogLevel::Error, "Hintに使用不可能な漢字「丗」が使用されています。ProgressId:4"));
  EXPECT_TRUE(log->Contains(LogLevel::Error, "Answerに使用不可能な漢字「佞佞」が使用されています。 ProgressId:4"));
  // One error for each failing text, not for each character: page 1 has two failing kanji but logs
  // once.
  EXPECT_EQ(log->Texts(LogLevel::Error).size(), 3u);
  // The list outlives the test, so it is emptied for whatever runs next in the process.
  HintJisChecker::unavailabels.clear();
}

// ---------------------------------------------------------------- zuravi check-text

struct Captured {
  int code = 0;
  std::string out, err;
};

// Runs the command in-process with two temporary files in place of stdout and stderr, then copies
// what was written into strings.
Captured RunCheck(const std::string& folder) {
  Captured c;
  std::FILE* out = std::tmpfile();
  std::FILE* err = std::tmpfile();
  c.code = RunCheckText(folder, out, err);
  for (auto [file, text] : {std::pair{out, &c.out}, std::pair{err, &c.err}}) {
    // Besides going back to the start, this is needed because C requires a repositioning call
    // between writing to a stream and reading from it.
    std::rewind(file);
    char buffer[4096];
    size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, file)) > 0) text->append(buffer, n);
    std::fclose(file);
  }
  return c;
}

TEST(CheckText, ListsFileRecordFieldAndCharacterAndExitsOneWhenAnyTextFails) {
  TempDir game;
  game.Write("game.json", R"({ "title": "T", "scenes": [], "startScene": "" })");
  // Record 1 passes. Record 2 fails in its hint and in answerArray[2], while the same kanji in
  // hint_eng must go unnoticed.
  game.Write("data/hints.json", R"({ "type": "EscapeGame_Hint", "Hints": [
      { "progress": 1, "hint": "机を見る" },
      { "progress": 2, "hint": "丗の\n箱", "answerArray": ["", "", "鷗外"], "hint_eng": "丗" } ] })");
  game.Write("data/items.json", R"({ "type": "ItemPropertyList", "Items": [] })");
  game.Write("episodes/Ep1/data/more.json", R"({ "type": "EscapeGame_Hint", "Hints": [ { "progress": 3, "answer": "佞" } ] })");

  Captured c = RunCheck(game.Root());
  EXPECT_EQ(c.code, 1) << c.out << c.err;
  // Hints[1] is the zero-based position and progress 2 the record's own number; the quoted text
  // has lost its line break.
  EXPECT_NE(c.out.find("data/hints.json: Hints[1] (progress 2).hint: 丗 (U+4E17) in \"丗の箱\""), std::string::npos) << c.out;
  EXPECT_NE(c.out.find("data/hints.json: Hints[1] (progress 2).answerArray[2]: 鷗 (U+9DD7)"), std::string::npos) << c.out;
  EXPECT_NE(c.out.find("episodes/Ep1/data/more.json: Hints[0] (progress 3).answer: 佞 (U+4F5E)"), std::string::npos) << c.out;
  EXPECT_EQ(c.out.find("Hints[0] (progress 1)"), std::string::npos) << "a clean text is not listed";
  EXPECT_EQ(c.out.find("hint_eng"), std::string::npos) << "only the Japanese texts are examined";
  // The 4 texts are the hints of records 1 and 2, answerArray[2] and the answer in the episode's
  // table; empty slots, hint_eng and the item list are not counted. All but the first fail, which
  // gives 3.
  EXPECT_NE(c.out.find("check-text: 2 hint tables, 4 texts, 3 with characters outside the set"), std::string::npos) << c.out;
}

TEST(CheckText, ACleanGameExitsZeroAndABrokenTableOrFolderExitsTwo) {
  TempDir game;
  game.Write("game.json", R"({ "title": "T", "scenes": [], "startScene": "" })");
  game.Write("data/hints.json", R"({ "type": "EscapeGame_Hint", "Hints": [ { "progress": 1, "hint": "机の引き出し" } ] })");
  Captured clean = RunCheck(game.Root());
  EXPECT_EQ(clean.code, 0) << clean.out << clean.err;

  // A string where progress needs a number breaks this table. The valid hints.json is still in the
  // folder, yet the exit code becomes 2.
  game.Write("data/broken.json", R"({ "type": "EscapeGame_Hint", "Hints": [ { "progress": "one" } ] })");
  Captured broken = RunCheck(game.Root());
  EXPECT_EQ(broken.code, 2);
  EXPECT_NE(broken.err.find("data/broken.json"), std::string::npos) << broken.err;
  EXPECT_NE(broken.err.find("progress"), std::string::npos) << broken.err;

  Captured none = RunCheck(game.File("nowhere"));
  EXPECT_EQ(none.code, 2);
  EXPECT_NE(none.err.find("not a game folder"), std::string::npos);
}

TEST(CheckText, TheSampleGameIsClean) {
  Captured c = RunCheck(std::string(ZR_CONTENT_DIR) + "/sample");
  EXPECT_EQ(c.code, 0) << c.out << c.err;
  // Without this line the test could pass with no hint text examined.
  EXPECT_EQ(c.out.find("check-text: 0 hint tables"), std::string::npos) << "the sample has hint tables: " << c.out;
}

}  // namespace

}  // namespace zr::test
