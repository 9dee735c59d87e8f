#pragma once
// Trimming of ASCII white space (space, tab, carriage return, line feed) from both ends of a text.
#include <string>
#include <string_view>

namespace zr {

inline bool IsAsciiWhiteSpace(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

inline std::string TrimmedWhiteSpace(std::string_view s) {
  size_t b = 0, e = s.size();
  while (b < e && IsAsciiWhiteSpace(s[b])) ++b;
  while (e > b && IsAsciiWhiteSpace(s[e - 1])) --e;
  return std::string(s.substr(b, e - b));
}

}  // namespace zr
