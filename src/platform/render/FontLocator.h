#pragma once
// Finds, at run time, a font file whose glyphs cover Japanese, Korean and Chinese. The fontconfig library is
// asked first; well-known install locations of the Noto CJK fonts are the fallback.
#include <string>
#include <vector>

namespace zr {

// Candidate font files in the order they are tried (existing files only, duplicates removed).
std::vector<std::string> CjkFontCandidates();

// The first candidate that opens and provides a glyph for every code point of `probe`; "" when none does.
// The result is remembered for the process.
const std::string& DefaultCjkFontFile();

// One face of a font file: collections (.ttc) hold several, told apart by their index.
struct FontFace {
  std::string file;
  int index = 0;
  bool operator==(const FontFace& o) const { return file == o.file && index == o.index; }
};

// What fontconfig answers for a family (and, optionally, a style such as "Bold"): the face it matched, the
// family names of that face, and whether one of them is the family asked for (case and spacing aside).
// Without fontconfig, or for an empty family, the face is empty and found is false.
struct FamilyMatch {
  FontFace face;
  std::vector<std::string> families;
  bool found = false;
};
FamilyMatch FindFontFamily(const std::string& family, const std::string& style = "");

// Whether the face provides every code point of `text`, from fontconfig's character set of the face; false when
// the file is not a font fontconfig can read.
bool FaceCovers(const FontFace& face, const std::string& text);

// The family names of a font file's face (empty when it is not a font).
std::vector<std::string> FaceFamilies(const FontFace& face);

// The code points of a UTF-8 text (invalid bytes become U+FFFD).
std::vector<char32_t> DecodeUtf8(const std::string& text);

}  // namespace zr
