// The window test hook's scripts: what parses, and errors that name the file and line.
#include <gtest/gtest.h>

#include "app/window/WindowEventScript.h"

namespace zr {
namespace {

// The script mixes a full-line comment, a blank line and a trailing comment in with ten commands,
// so a count of 10 shows that none of the three becomes a command of its own.
TEST(WindowEventScriptTest, CommandsParseWithTheirArguments) {
  auto r = ParseWindowEventScript(
      "# comment line\n"
      "wait 3\n"
      "\n"
      "click 540 960   # the button\n"
      "touch 4 10.5 20\n"
      "resize 800 600\n"
      "shot out.png\n"
      "minimize\nrestore\nblur\nfocus\nclose\n",
      "s.txt");
  ASSERT_TRUE(r.Ok()) << r.ErrorMessage();
  const auto& c = r.Value();
  ASSERT_EQ(c.size(), 10u);
  EXPECT_EQ(c[0].verb, "wait");
  EXPECT_EQ(c[0].numbers, std::vector<float>{3});
  EXPECT_EQ(c[1].verb, "click");
  EXPECT_EQ(c[1].numbers, (std::vector<float>{540, 960}));
  // Lines are counted from 1 with comments and blank lines included: the comment is 1, wait is 2,
  // the blank line is 3, so click is 4.
  EXPECT_EQ(c[1].line, 4);
  EXPECT_EQ(c[2].numbers, (std::vector<float>{4, 10.5f, 20}));
  EXPECT_EQ(c[4].text, "out.png");
  EXPECT_EQ(c[9].verb, "close");
}

TEST(WindowEventScriptTest, BadLinesAreErrorsNamingFileAndLine) {
  struct Case {
    const char* text;
    const char* message;
  } cases[] = {
      {"jump 1", "s.txt:1: unknown command \"jump\""},
      {"\nclick 10", "s.txt:2: click needs 2 numbers"},
      {"click 10 ten", "s.txt:1: \"ten\" is not a number"},
      {"wait 2 3", "s.txt:1: unexpected \"3\" after wait"},
      {"wait -1", "s.txt:1: wait needs a frame count of 0 or more"},
      {"resize 0 10", "s.txt:1: resize needs a positive width and height"},
      {"shot", "s.txt:1: shot needs a file name"},
      {"move 1x 2", "s.txt:1: \"1x\" is not a number"},
  };
  for (const auto& c : cases) {
    auto r = ParseWindowEventScript(c.text, "s.txt");
    // ASSERT stops here if a bad script parses, since there would be no error message to compare.
    ASSERT_FALSE(r.Ok()) << c.text;
    EXPECT_EQ(r.ErrorMessage(), c.message);
  }
}

}  // namespace
}  // namespace zr
