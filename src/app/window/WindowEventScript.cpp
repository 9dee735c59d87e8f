/*
 * Turns the text of an event script into a list of commands, line by line, and stops at the first
 * error. The table of verbs decides how many arguments are read, so code that runs a command can
 * index its numbers without checking their count.
 */
#include "app/window/WindowEventScript.h"

#include <map>
#include <sstream>

namespace zr {

Result<std::vector<WindowEventCommand>> ParseWindowEventScript(const std::string& text, const std::string& file) {
  // verb -> count of numbers it takes (-1: one text argument).
  static const std::map<std::string, int> ARITY = {
      {"wait", 1},      {"click", 2},    {"press", 2},   {"move", 2},     {"release", 2}, {"touch", 3},
      {"touchmove", 3}, {"untouch", 3},  {"resize", 2},  {"minimize", 0}, {"restore", 0}, {"blur", 0},
      {"focus", 0},     {"shot", -1},    {"close", 0},   {"waitfor", -1}};
  std::vector<WindowEventCommand> out;
  std::istringstream in(text);
  std::string raw;
  int lineNo = 0;
  while (std::getline(in, raw)) {
    ++lineNo;
    // Cut before the words are split, so a '#' inside a file name also starts a comment.
    if (auto hash = raw.find('#'); hash != std::string::npos) raw.erase(hash);
    std::istringstream words(raw);
    WindowEventCommand cmd;
    cmd.line = lineNo;
    // Blank and comment-only lines give no command but have been counted, so error messages keep
    // the file's own numbering.
    if (!(words >> cmd.verb)) continue;
    std::string where = file + ":" + std::to_string(lineNo) + ": ";
    auto it = ARITY.find(cmd.verb);
    if (it == ARITY.end()) return MakeError(where + "unknown command \"" + cmd.verb + "\"");
    if (it->second < 0) {
      if (!(words >> cmd.text)) return MakeError(where + cmd.verb + " needs a file name");
    } else {
      for (int i = 0; i < it->second; ++i) {
        std::string w;
        if (!(words >> w)) return MakeError(where + cmd.verb + " needs " + std::to_string(it->second) + " numbers");
        try {
          size_t used = 0;
          float v = std::stof(w, &used);
          // std::stof stops at the first character it cannot use: "12px" yields 12 with 2 of 4
          // characters used, and is refused here. Numbers out of range throw and reach the same
          // message.
          if (used != w.size()) throw std::invalid_argument(w);
          cmd.numbers.push_back(v);
        } catch (const std::exception&) {
          return MakeError(where + "\"" + w + "\" is not a number");
        }
      }
    }
    std::string extra;
    if (words >> extra) return MakeError(where + "unexpected \"" + extra + "\" after " + cmd.verb);
    if (cmd.verb == "wait" && cmd.numbers[0] < 0) return MakeError(where + "wait needs a frame count of 0 or more");
    if (cmd.verb == "resize" && (cmd.numbers[0] < 1 || cmd.numbers[1] < 1))
      return MakeError(where + "resize needs a positive width and height");
    out.push_back(std::move(cmd));
  }
  return out;
}

}  // namespace zr
