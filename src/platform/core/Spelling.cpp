/*
 * Decides whether two names are one typing slip apart and turns the matching known names into a
 * question for an error message. DidYouMean filters the list through NearNames, which puts each
 * known name to OneEditApart; no state is kept between calls.
 */
#include "platform/core/Spelling.h"

#include <cctype>

namespace zr {

namespace {

bool SameIgnoringCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i]))) return false;
  return true;
}

}  // namespace

bool OneEditApart(std::string_view a, std::string_view b) {
  if (a == b) return false;
  if (SameIgnoringCase(a, b)) return true;
  if (a.size() > b.size()) std::swap(a, b);
  if (b.size() - a.size() > 1) return false;
  size_t i = 0;
  while (i < a.size() && a[i] == b[i]) ++i;  // the first difference
  if (a.size() == b.size()) {
    if (a.substr(i + 1) == b.substr(i + 1)) return true;  // one character changed
    // Two neighbours swapped: for "form" and "from", i stops at 1, a[1] equals b[2], a[2] equals
    // b[1], and the remaining "m" matches. The bound on i + 1 keeps both lookups inside the texts.
    return i + 1 < a.size() && a[i] == b[i + 1] && a[i + 1] == b[i] && a.substr(i + 2) == b.substr(i + 2);
  }
  return a.substr(i) == b.substr(i + 1);  // one character inserted in b
}

std::vector<std::string> NearNames(std::string_view name, const std::vector<std::string>& known) {
  std::vector<std::string> out;
  for (auto& k : known)
    if (OneEditApart(name, k)) out.push_back(k);
  return out;
}

std::string DidYouMean(std::string_view name, const std::vector<std::string>& known) {
  auto near = NearNames(name, known);
  if (near.empty()) return {};
  std::string s = "did you mean ";
  for (size_t i = 0; i < near.size(); ++i) {
    if (i > 0) s += i + 1 == near.size() ? " or " : ", ";
    s += "\"" + near[i] + "\"";
  }
  return s + "?";
}

}  // namespace zr
