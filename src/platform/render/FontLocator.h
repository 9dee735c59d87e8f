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

// The code points of a UTF-8 text (invalid bytes become U+FFFD).
std::vector<char32_t> DecodeUtf8(const std::string& text);

}  // namespace zr
