#pragma once
// Near misses of names written by hand (component types, fields, enum values, keys): one typing slip away
// from a known name, so that an error can say which name was probably meant.
#include <string>
#include <string_view>
#include <vector>

namespace zr {

// True when a and b differ by one inserted, removed or changed character, by two neighbouring characters
// swapped, or only in upper and lower case. Equal texts are not near misses.
bool OneEditApart(std::string_view a, std::string_view b);

// The known names one edit away from name, in the order given.
std::vector<std::string> NearNames(std::string_view name, const std::vector<std::string>& known);

// "did you mean \"X\"?" (or "did you mean \"X\" or \"Y\"?") for the near names of name; empty when there is none.
std::string DidYouMean(std::string_view name, const std::vector<std::string>& known);

}  // namespace zr
