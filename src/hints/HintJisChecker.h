#pragma once
// The check of hint texts for kanji the game's fonts cannot show: a kanji (U+4E00 to U+9FFF) passes only when it
// is a first-level kanji of JIS X 0208 or one of the first row of the second level; kana, Latin letters,
// punctuation and everything outside that range always pass. Characters are told apart through the C library's
// ISO-2022-JP converter and a table of accepted rows and cells.
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

namespace zr {

struct EscapeGame_Hint;

// One finding: the examined text (line breaks removed), its rejected characters in order (repeats included) and
// the record's progress id.
class UnavailabelCharacterCheck {
 public:
  UnavailabelCharacterCheck(std::string text, std::string characters, int id)
      : Text(std::move(text)), UnavailabelCharacters(std::move(characters)), Id(id) {}
  const std::string Text;
  const std::string UnavailabelCharacters;
  const int Id;
  std::tuple<std::string, std::string, int> GetUnavailabelCharacterProperties() const {
    return {Text, UnavailabelCharacters, Id};
  }
};

class HintJisChecker {
 public:
  // The findings of the last CheckAllHintAndAnswer.
  static inline std::vector<UnavailabelCharacterCheck> unavailabels;

  // Examines the Japanese hint and answer pages of every record; each finding goes into `unavailabels` and to the
  // error log.
  static void CheckAllHintAndAnswer(const EscapeGame_Hint& hintobj);
  // The characters of text that fail, concatenated in order (UTF-8).
  static std::string TextCheckJIS(std::string_view text);
  // Whether one code point passes.
  static bool IsAvailable(char32_t c);
  // The row and cell of JIS X 0208 that accepted pairs lie in (exposed for tests of the table).
  static bool IsAcceptedRowCell(unsigned char row, unsigned char cell);
};

// The UTF-8 text without its "\n" characters.
std::string WithoutLineBreaks(std::string_view text);

}  // namespace zr
