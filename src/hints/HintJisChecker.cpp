/*
 * Decides which characters of a level's Japanese hint texts get reported as undisplayable.
 * CheckAllHintAndAnswer walks the records and hands each non-empty text, stripped of line breaks,
 * to TextCheckJIS, which decodes it one code point at a time and asks IsAvailable. A code point in
 * the kanji range is encoded through iconv, and the two JIS bytes in the result are looked up in
 * IsAcceptedRowCell. The findings collect in a static list that a new check empties first.
 */
#include "hints/HintJisChecker.h"

#include <iconv.h>

#include <cerrno>
#include <mutex>

#include "hints/HintRecords.h"
#include "platform/core/Log.h"

namespace zr {

namespace {

// Appends the UTF-8 form of c.
void AppendUtf8(std::string& out, char32_t c) {
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    out += static_cast<char>(0xC0 | (c >> 6));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    out += static_cast<char>(0xE0 | (c >> 12));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (c >> 18));
    out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
}

// The next code point of text from i (a malformed byte counts as itself, as U+FFFD, and is one byte long).
char32_t NextCodePoint(std::string_view text, size_t& i, size_t& length) {
  const auto b = static_cast<unsigned char>(text[i]);
  // The high bits of the lead byte give the number of continuation bytes: 0xE4 is 1110 0100, so
  // extra is 2. A stray continuation byte gives -1.
  int extra = b < 0x80 ? 0 : (b >> 5) == 0x6 ? 1 : (b >> 4) == 0xE ? 2 : (b >> 3) == 0x1E ? 3 : -1;
  if (extra < 0 || i + static_cast<size_t>(extra) >= text.size()) {
    length = 1;
    return 0xFFFD;
  }
  // Drops the length bits of the lead byte. For E4 BA 9C the start value is 0xE4 & 0x0F = 4, then
  // (4 << 6) | 0x3A = 0x13A, then (0x13A << 6) | 0x1C = 0x4E9C.
  char32_t c = extra == 0 ? b : b & (0x3F >> extra);
  for (int k = 1; k <= extra; ++k) {
    const auto n = static_cast<unsigned char>(text[i + static_cast<size_t>(k)]);
    if ((n & 0xC0) != 0x80) {
      length = 1;
      return 0xFFFD;
    }
    c = (c << 6) | (n & 0x3F);
  }
  length = static_cast<size_t>(extra) + 1;
  return c;
}

// The ISO-2022-JP bytes of one character, with the closing escape; empty when the converter refuses it.
std::string EncodeIso2022Jp(char32_t c) {
  // One converter serves all calls and carries a shift state from one to the next, so the lock is
  // held for the whole conversion.
  static std::mutex lock;
  static iconv_t cd = iconv_open("ISO-2022-JP", "UTF-8");
  std::lock_guard guard(lock);
  if (cd == reinterpret_cast<iconv_t>(-1)) return {};
  std::string in;
  AppendUtf8(in, c);
  char buffer[16];
  char* inPtr = in.data();
  size_t inLeft = in.size();
  char* outPtr = buffer;
  size_t outLeft = sizeof buffer;
  iconv(cd, nullptr, nullptr, nullptr, nullptr);  // a fresh shift state
  if (iconv(cd, &inPtr, &inLeft, &outPtr, &outLeft) == static_cast<size_t>(-1)) {
    iconv(cd, nullptr, nullptr, nullptr, nullptr);
    return {};
  }
  // Flushes the converter, which appends the three-byte escape back to ASCII. Without it a kanji
  // would give 5 bytes and fail the length test in IsAvailable.
  if (iconv(cd, nullptr, nullptr, &outPtr, &outLeft) == static_cast<size_t>(-1)) return {};
  return std::string(buffer, static_cast<size_t>(outPtr - buffer));
}

}  // namespace

std::string WithoutLineBreaks(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (char ch : text)
    if (ch != '\n') out += ch;
  return out;
}

bool HintJisChecker::IsAcceptedRowCell(unsigned char row, unsigned char cell) {
  auto in = [cell](int lo, int hi) { return cell >= lo && cell <= hi; };
  switch (row) {
    case 0x21: return in(0x21, 0x7E);
    case 0x22: return in(0x21, 0x2E) || in(0x3A, 0x41) || in(0x4A, 0x50) || in(0x5C, 0x6A) || in(0x72, 0x79) || cell == 0x7E;
    case 0x23: return in(0x30, 0x39) || in(0x41, 0x5A) || in(0x61, 0x7A);
    case 0x24: return in(0x21, 0x73);
    case 0x25: return in(0x21, 0x76);
    case 0x26: return in(0x21, 0x38) || in(0x41, 0x58);
    case 0x27: return in(0x21, 0x41) || in(0x51, 0x71);
    case 0x28: return in(0x21, 0x40);
    case 0x4F: return in(0x21, 0x53);
    case 0x50: return in(0x21, 0x7E);
    default: return row >= 0x30 && row <= 0x4E && in(0x21, 0x7E);
  }
}

bool HintJisChecker::IsAvailable(char32_t c) {
  if (c < 0x4E00 || c > 0x9FFF) return true;
  const std::string bytes = EncodeIso2022Jp(c);
  // A two-byte character comes out as ESC $ B, row, cell, ESC ( B: 3 + 2 + 3 = 8 bytes, with the
  // row at index 3 and the cell at 4. U+4E9C gives 0x30 0x21 and passes. An empty result, from a
  // refused character or a converter that did not open, counts as unavailable.
  if (bytes.size() != 8) return false;
  return IsAcceptedRowCell(static_cast<unsigned char>(bytes[3]), static_cast<unsigned char>(bytes[4]));
}

std::string HintJisChecker::TextCheckJIS(std::string_view text) {
  std::string failed;
  for (size_t i = 0; i < text.size();) {
    size_t length = 1;
    const char32_t c = NextCodePoint(text, i, length);
    // A malformed byte arrives as U+FFFD, which lies outside the kanji range, so it is not
    // reported.
    if (!IsAvailable(c)) failed.append(text.substr(i, length));
    i += length;
  }
  return failed;
}

void HintJisChecker::CheckAllHintAndAnswer(const EscapeGame_Hint& hintobj) {
  unavailabels.clear();
  for (const HintAnswerImageItemEntity& r : hintobj.Hints) {
    if (r.hint.empty()) continue;
    std::string text = WithoutLineBreaks(r.hint);
    std::string bad = TextCheckJIS(text);
    if (bad.empty()) continue;
    Log::Error("Hintに使用不可能な漢字「" + bad + "」が使用されています。ProgressId:" + std::to_string(r.progress));
    unavailabels.emplace_back(std::move(text), std::move(bad), r.progress);
  }
  // A second pass, so that findings for hints come before findings for answers, whichever record
  // they belong to.
  for (const HintAnswerImageItemEntity& r : hintobj.Hints) {
    for (int page = 0; page < EscapeEditorUtility::ANSWER_PAGE_MAXNUM; ++page) {
      const std::string* slot = AnswerSlot(r.answerArray, page);
      if (!slot || slot->empty()) continue;
      std::string text = WithoutLineBreaks(*slot);
      std::string bad = TextCheckJIS(text);
      if (bad.empty()) continue;
      Log::Error("Answerに使用不可能な漢字「" + bad + "」が使用されています。 ProgressId:" + std::to_string(r.progress));
      unavailabels.emplace_back(std::move(text), std::move(bad), r.progress);
    }
  }
}

}  // namespace zr
