/*
 * Turns the text of an input script into a list of commands, one for each usable line, and gathers
 * a message with file and line number for each line it cannot use. ParseScript trims a line, drops
 * it if it is blank or a comment, and takes log expectations straight from the raw text. Other
 * lines go through Tokenize and then LineParser, which checks the words against the grammar and
 * fills a ScriptCommand. Values written as JSON are cut from the original line by the offsets kept
 * in the tokens, so the line and its tokens must stay together. The overloads without an error
 * list are wrappers that turn collected messages into one failed Result.
 */
#include "app/Script.h"
#include "platform/core/TextTrim.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <optional>
#include <sstream>

namespace zr {

namespace {

using Json = nlohmann::ordered_json;

// One word of a line. The offsets count characters in the line that was split, and end is one past
// the word, closing quote included, so the text after a word can be found again even when decoding
// has made text shorter than what was written.
struct Token {
  std::string text;
  size_t start = 0;
  size_t end = 0;
  bool quoted = false;
};

// The carriage return counts as a blank, so a line ending in CR LF does not leave a stray
// character on its last word.
bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r'; }

// Splits a line into words; a word starting with '"' is a JSON string. At most maxTokens words are split off;
// what follows them is left for the caller (a JSON value).
Result<std::vector<Token>> Tokenize(const std::string& line, size_t maxTokens = SIZE_MAX) {
  std::vector<Token> out;
  size_t i = 0;
  // The cap is checked before the next word is looked at, so the remainder is not examined and
  // cannot cause an error. With maxTokens 3, the line: set pref name "a b" gives set, pref and
  // name, and the quoted value stays untouched.
  while (out.size() < maxTokens) {
    while (i < line.size() && IsBlank(line[i])) ++i;
    if (i >= line.size()) break;
    Token t;
    t.start = i;
    if (line[i] == '"') {
      size_t j = i + 1;
      while (j < line.size() && line[j] != '"') j += line[j] == '\\' ? 2 : 1;
      if (j >= line.size()) return MakeError("a quoted word has no closing '\"'");
      // The JSON parser decodes the escapes and throws on a bad one; the exception becomes an
      // error here, so a bad word costs one line and not the whole parse.
      try {
        t.text = Json::parse(line.substr(i, j + 1 - i)).get<std::string>();
      } catch (const std::exception&) {
        return MakeError("bad quoted word " + line.substr(i, j + 1 - i));
      }
      t.quoted = true;
      i = j + 1;
      // Refuses a word such as "a"b, which would otherwise split into two words with nothing
      // between them.
      if (i < line.size() && !IsBlank(line[i])) return MakeError("a quoted word must be followed by a blank");
      t.end = i;
    } else {
      size_t j = i;
      while (j < line.size() && !IsBlank(line[j])) ++j;
      t.text = line.substr(i, j - i);
      i = j;
      t.end = i;
    }
    out.push_back(std::move(t));
  }
  return out;
}

// Accepts what strtod reads, such as -2.5 or 1e3, but the whole string must be used up: 12px fails
// because end stops at the p. Infinity and NaN are refused, so the range checks of callers compare
// finite values. The output is written on success and left alone on failure, which keeps a
// caller's default.
bool ParseNumber(const std::string& s, double* out) {
  if (s.empty()) return false;
  char* end = nullptr;
  double v = std::strtod(s.c_str(), &end);
  if (end != s.c_str() + s.size() || !std::isfinite(v)) return false;
  *out = v;
  return true;
}

// Digits alone are accepted, so a sign fails and the result is never negative. The limit of nine
// digits keeps the value at 999999999 or less, which fits a 32-bit int, so atoi cannot overflow.
bool ParseInt(const std::string& s, int* out) {
  if (s.empty() || s.size() > 9) return false;
  for (char c : s)
    if (c < '0' || c > '9') return false;
  *out = std::atoi(s.c_str());
  return true;
}

// Checks the words of one line and builds its command. It keeps a reference to the line, which
// must outlive the parser, and the tokens must come from that same string because their offsets
// index into it. At least one token is required, since Parse reads the first without a test;
// ParseScript meets this by skipping empty lines.
class LineParser {
 public:
  LineParser(const std::string& line, std::vector<Token> tokens) : _line(line), _t(std::move(tokens)) {}

  Result<ScriptCommand> Parse() {
    using K = ScriptCommand::Kind;
    ScriptCommand c;
    const std::string& verb = _t[0].text;
    if (verb == "frames") {
      c.kind = K::Frames;
      // The word count is tested first, so the short-circuit keeps the later indexes inside the
      // token list. Without DT, seconds stays 0, which stands for the run's own step.
      if ((!Count(1) && !Count(2)) || !ParseInt(_t[1].text, &c.count) ||
          (Count(2) && (!ParseNumber(_t[2].text, &c.seconds) || !(c.seconds > 0 && c.seconds <= 1))))
        return Bad("frames N [DT] (a whole number of frames, each DT seconds: above 0 and at most 1)");
    } else if (verb == "accel") {
      c.kind = K::Accel;
      if (!Count(3) || !ParseNumber(_t[1].text, &c.x1) || !ParseNumber(_t[2].text, &c.y1) ||
          !ParseNumber(_t[3].text, &c.z1))
        return Bad("accel X Y Z (the acceleration in g)");
    } else if (verb == "start") {
      c.kind = K::Start;
      if (!Count(1)) return Bad("start SCENE");
      c.target = _t[1].text;
    } else if (verb == "device") {
      c.kind = K::Device;
      const std::string usage = "device language L | device seed N | device screen WxH | device dpi N";
      if (!Count(2)) return Bad(usage);
      c.target = _t[1].text;
      c.state = _t[2].text;
      const std::string& v = c.state;
      if (c.target == "language") {
        if (v.empty()) return Bad(usage);
      } else if (c.target == "seed") {
        // Twenty digits is the length of the largest 64-bit value, but a number of that length can
        // still be too big: 18446744073709551616 passes this test and is caught by the ERANGE test
        // below.
        if (v.empty() || v.size() > 20 || v.find_first_not_of("0123456789") != std::string::npos)
          return Bad("device seed N (a whole number from 0 to 18446744073709551615)");
        // strtoull sets errno on overflow but does not reset it on success, so an old ERANGE would
        // make a good seed fail.
        errno = 0;
        unsigned long long n = std::strtoull(v.c_str(), nullptr, 10);
        if (errno == ERANGE) return Bad("device seed N (a whole number from 0 to 18446744073709551615)");
        c.value = static_cast<uint64_t>(n);
      } else if (c.target == "screen") {
        // Splits at the first x: 1280x720 gives 1280 and 720. In 12x3x4 the second part is 3x4,
        // which ParseInt refuses.
        size_t x = v.find('x');
        int w = 0, h = 0;
        if (x == std::string::npos || !ParseInt(v.substr(0, x), &w) || !ParseInt(v.substr(x + 1), &h) || w < 1 ||
            h < 1 || w > 16384 || h > 16384)
          return Bad("device screen WIDTHxHEIGHT (whole pixels, 1 to 16384)");
        c.x1 = w;
        c.y1 = h;
      } else if (c.target == "dpi") {
        if (!ParseNumber(v, &c.x1) || !(c.x1 > 0 && c.x1 <= 10000))
          return Bad("device dpi N (above 0 and at most 10000)");
      } else {
        return Bad(usage);
      }
    } else if (verb == "wait") {
      c.kind = K::Wait;
      if (!Count(1) || !ParseNumber(_t[1].text, &c.seconds) || c.seconds < 0 || c.seconds > 86400)
        return Bad("wait SECONDS (a number from 0 to 86400)");
    } else if (verb == "tap") {
      // Two unquoted numbers are a screen point. A single word is a target even when it looks like
      // a number, so tap 12 presses the object named 12.
      if (Count(2) && !_t[1].quoted && ParseNumber(_t[1].text, &c.x1) && ParseNumber(_t[2].text, &c.y1)) {
        c.kind = K::TapPoint;
      } else if (Count(1)) {
        c.kind = K::TapTarget;
        c.target = _t[1].text;
        if (c.target.empty() || c.target == "#") return Bad("tap TARGET (\"#id\" or a path of names) or tap X Y");
      } else {
        return Bad("tap TARGET (\"#id\" or a path of names) or tap X Y");
      }
    } else if (verb == "drag") {
      c.kind = K::Drag;
      c.count = 10;
      bool ok = (Count(4) || Count(5)) && ParseNumber(_t[1].text, &c.x1) && ParseNumber(_t[2].text, &c.y1) &&
                ParseNumber(_t[3].text, &c.x2) && ParseNumber(_t[4].text, &c.y2);
      // The step count is read after the four coordinates have passed. When it is absent, the 10
      // set above remains.
      if (ok && Count(5)) ok = ParseInt(_t[5].text, &c.count) && c.count >= 1 && c.count <= 10000;
      if (!ok) return Bad("drag X1 Y1 X2 Y2 [STEPS] (STEPS from 1 to 10000, default 10)");
    } else if (verb == "down" || verb == "move" || verb == "up") {
      c.kind = verb == "down" ? K::Down : verb == "move" ? K::Move : K::Up;
      // ParseInt refuses a sign, so the upper limit is the one bound left to test for the finger.
      if (!Count(3) || !ParseInt(_t[1].text, &c.count) || c.count > 9 || !ParseNumber(_t[2].text, &c.x1) ||
          !ParseNumber(_t[3].text, &c.y1))
        return Bad(verb + " FINGER X Y (FINGER from 0 to 9)");
    } else if (verb == "pause" || verb == "resume" || verb == "quit") {
      c.kind = verb == "pause" ? K::Pause : verb == "resume" ? K::Resume : K::Quit;
      if (!Count(0)) return Bad(verb + " (no arguments)");
    } else if (verb == "focus") {
      c.kind = K::Focus;
      if (!Count(1) || (_t[1].text != "on" && _t[1].text != "off")) return Bad("focus on|off");
      c.flag = _t[1].text == "on";
    } else if (verb == "load") {
      c.kind = K::Load;
      if (!Count(1)) return Bad("load SCENE");
      c.target = _t[1].text;
    } else if (verb == "shake") {
      c.kind = K::Shake;
      c.count = 4;
      if (Count(1)) {
        if (!ParseInt(_t[1].text, &c.count) || c.count < 1 || c.count > 1000)
          return Bad("shake [REVERSALS] (1 to 1000, default 4)");
      } else if (!Count(0)) {
        return Bad("shake [REVERSALS]");
      }
    } else if (verb == "ads") {
      c.kind = K::Ads;
      const std::string usage =
          "ads SETTING JSON (fillRate 0..1, latency S, failLoads|failShows true|false, interstitialSeconds S, "
          "rewardedSeconds S) or ads network on|off";
      if (_t.size() < 3) return Bad(usage);
      c.target = _t[1].text;
      // The network switch takes on or off as a plain word, which is not JSON, so it is handled
      // before the settings that go through JsonAfter.
      if (c.target == "network") {
        if (!Count(2) || (_t[2].text != "on" && _t[2].text != "off")) return Bad(usage);
        c.flag = _t[2].text == "on";
      } else {
        static const char* settings[] = {"fillRate", "latency", "failLoads", "failShows", "interstitialSeconds",
                                         "rewardedSeconds"};
        if (std::find(std::begin(settings), std::end(settings), c.target) == std::end(settings)) return Bad(usage);
        auto v = JsonAfter(1, usage);
        if (!v) return v.GetError();
        c.value = std::move(v.Value());
        // The two fail settings must be true or false and the others a number, so failLoads 1 and
        // latency true are both refused.
        bool flag = c.target == "failLoads" || c.target == "failShows";
        if (flag ? !c.value.is_boolean() : !c.value.is_number()) return Bad(usage);
      }
    } else if (verb == "shot") {
      c.kind = K::Shot;
      if (!Count(1)) return Bad("shot FILE");
      c.target = _t[1].text;
    } else if (verb == "set" || verb == "delete") {
      std::string usage = verb == "set" ? "set pref KEY JSON (an int, a float or a text)" : "delete pref KEY";
      if (_t.size() < 2 || _t[1].text != "pref") return Bad(usage);
      if (verb == "delete") {
        c.kind = K::DeletePref;
        if (!Count(2)) return Bad(usage);
        c.target = _t[2].text;
      } else {
        c.kind = K::SetPref;
        // ParseScript stops splitting this kind of line after KEY, so exactly three words are
        // expected however many blanks the value holds. A missing value is found by JsonAfter, not
        // by this count.
        if (_t.size() != 3) return Bad(usage);
        c.target = _t[2].text;
        auto v = JsonAfter(2, usage);
        if (!v) return v.GetError();
        c.value = std::move(v.Value());
        if (!c.value.is_number() && !c.value.is_string()) return Bad(usage);
        // The JSON parser keeps 3 and 3.0 apart as integer and float, so 3.0 is not subject to
        // this test and stays a float.
        if (c.value.is_number_integer() && (c.value.get<int64_t>() < INT32_MIN || c.value.get<int64_t>() > INT32_MAX))
          return MakeError("a whole number preference is a 32-bit int; usage: " + usage);
      }
    } else if (verb == "expect") {
      return ParseExpect();
    } else {
      return MakeError("unknown command \"" + verb +
                       "\" (commands: frames, wait, tap, drag, down, move, up, pause, resume, focus, quit, load, "
                       "shake, accel, ads, shot, set, delete, device, start, expect)");
    }
    // The line number and source text are still unset here; ParseScript fills them in.
    return c;
  }

 private:
  const std::string& _line;
  std::vector<Token> _t;

  // Counts the arguments without the verb: tap 10 20 has three tokens and satisfies Count(2).
  bool Count(size_t args) const { return _t.size() == args + 1; }
  static Error Bad(const std::string& usage) { return MakeError("usage: " + usage); }
  // The text after the word at index.
  std::string RestAfter(size_t index) const {
    // Cuts from the original line and not from the tokens, so blanks and quotes inside the value
    // survive. The result is empty when nothing follows the word.
    return index < _t.size() ? TrimmedWhiteSpace(_line.substr(_t[index].end)) : "";
  }

  // Parses everything after the word at index as one JSON value. For expect pref coins 3 with
  // index 2 that is the number 3. Text left over after the value, as in 3 4, makes the parser
  // throw and is reported, as is a text written without quotes.
  Result<Json> JsonAfter(size_t index, const std::string& usage) const {
    std::string text = RestAfter(index);
    if (text.empty()) return Bad(usage);
    try {
      return Json::parse(text);
    } catch (const std::exception&) {
      return MakeError("\"" + text + "\" is not a JSON value (texts are written in double quotes); usage: " + usage);
    }
  }

  // Matches the two words exactly, so True or 1 fails. The caller must have checked that index is
  // inside the token list.
  Result<bool> Bool(size_t index, const std::string& usage) const {
    if (_t[index].text == "true") return true;
    if (_t[index].text == "false") return false;
    return Bad(usage);
  }

  // Handles the lines whose first word is expect, with the kind of check in the second word. Word
  // counts here include both, so expect scene NAME has three. Lines starting with the plain words
  // expect log or expect nolog are taken by ParseScript and do not get this far.
  Result<ScriptCommand> ParseExpect() {
    using K = ScriptCommand::Kind;
    ScriptCommand c;
    if (_t.size() < 2)
      return Bad("expect scene|active|exists|field|log|nolog|pref|nopref|state|nostate|sound|nosound|position|worldposition|"
                 "rotation|scale|mixer|language|apart ...");
    const std::string& what = _t[1].text;
    if (what == "scene") {
      c.kind = K::ExpectScene;
      if (_t.size() != 3) return Bad("expect scene NAME");
      c.target = _t[2].text;
    } else if (what == "active" || what == "exists") {
      c.kind = what == "active" ? K::ExpectActive : K::ExpectExists;
      std::string usage = "expect " + what + " TARGET true|false";
      if (_t.size() != 4) return Bad(usage);
      c.target = _t[2].text;
      auto b = Bool(3, usage);
      if (!b) return b.GetError();
      c.flag = b.Value();
    } else if (what == "field") {
      c.kind = K::ExpectField;
      std::string usage = "expect field TARGET Component.field JSON";
      if (_t.size() != 4) return Bad(usage);
      c.target = _t[2].text;
      const std::string& cf = _t[3].text;
      // The first dot separates the two parts: Door.state.open gives component Door and field
      // state.open. The next test refuses an empty part on either side.
      size_t dot = cf.find('.');
      if (dot == std::string::npos || dot == 0 || dot + 1 == cf.size()) return Bad(usage);
      c.component = cf.substr(0, dot);
      c.field = cf.substr(dot + 1);
      auto v = JsonAfter(3, usage);
      if (!v) return v.GetError();
      c.value = std::move(v.Value());
    } else if (what == "worldposition") {
      c.kind = K::ExpectWorldPosition;
      std::string usage = "expect worldposition TARGET [X, Y, Z]";
      // This line is split without a limit, so [1, 2, 3] arrives as three words and [1,2,3] as
      // one; hence a minimum and not an exact count. The value itself is read from the raw text
      // after TARGET, which makes both spellings equal.
      if (_t.size() < 4) return Bad(usage);
      c.target = _t[2].text;
      auto v = JsonAfter(2, usage);
      if (!v) return v.GetError();
      c.value = std::move(v.Value());
      bool ok = c.value.is_array() && c.value.size() == 3;
      // The ok in the loop condition keeps the index away from a value that is not an array of
      // three, and stops at the first element that is not a number.
      for (size_t i = 0; ok && i < 3; ++i) ok = c.value[i].is_number();
      if (!ok) return Bad(usage);
    } else if (what == "pref") {
      c.kind = K::ExpectPref;
      std::string usage = "expect pref KEY JSON (an int, a float or a text)";
      if (_t.size() != 3) return Bad(usage);
      c.target = _t[2].text;
      auto v = JsonAfter(2, usage);
      if (!v) return v.GetError();
      c.value = std::move(v.Value());
      if (!c.value.is_number() && !c.value.is_string()) return Bad(usage);
    } else if (what == "nopref") {
      c.kind = K::ExpectNoPref;
      if (_t.size() != 3) return Bad("expect nopref KEY");
      c.target = _t[2].text;
    } else if (what == "state") {
      c.kind = K::ExpectState;
      // The id must not be empty, but the state may be, written as "".
      if (_t.size() != 4 || _t[2].text.empty()) return Bad("expect state ID STATE");
      c.target = _t[2].text;
      c.state = _t[3].text;
    } else if (what == "nostate") {
      c.kind = K::ExpectNoState;
      if (_t.size() != 3 || _t[2].text.empty()) return Bad("expect nostate ID");
      c.target = _t[2].text;
    } else if (what == "sound") {
      c.kind = K::ExpectSound;
      std::string usage = "expect sound CLIP [from SOURCE] [volume V]";
      if (_t.size() < 3) return Bad(usage);
      c.target = _t[2].text;
      // i walks over the optional pairs. In expect sound Click from Door volume 0.5 it goes from 3
      // to 5 to 7, which equals the word count.
      size_t i = 3;
      // A keyword counts only with a word after it, so a line ending in from leaves i short of the
      // end and fails the last test.
      if (i + 1 < _t.size() && _t[i].text == "from") {
        c.from = _t[i + 1].text;
        i += 2;
      }
      if (i + 1 < _t.size() && _t[i].text == "volume") {
        if (!ParseNumber(_t[i + 1].text, &c.x1) || c.x1 < 0) return Bad(usage + " (V from 0 to 1)");
        c.hasVolume = true;
        i += 2;
      }
      // Leftover words fail here. That includes the pairs in the other order: after volume, a from
      // is not looked for again.
      if (i != _t.size()) return Bad(usage);
    } else if (what == "nosound") {
      c.kind = K::ExpectNoSound;
      if (_t.size() != 3) return Bad("expect nosound CLIP");
      c.target = _t[2].text;
    } else if (what == "position" || what == "rotation" || what == "scale") {
      c.kind = what == "position" ? K::ExpectPosition : what == "rotation" ? K::ExpectRotation : K::ExpectScale;
      std::string usage = "expect " + what + " TARGET X Y Z [TOLERANCE]";
      // The default is set before the optional word is read, which then overwrites it.
      c.tolerance = what == "rotation" ? 0.01 : 0.001;
      // Six words are expect, the kind, TARGET, X, Y and Z; a seventh is the tolerance.
      if (_t.size() != 6 && _t.size() != 7) return Bad(usage);
      c.target = _t[2].text;
      if (!ParseNumber(_t[3].text, &c.x1) || !ParseNumber(_t[4].text, &c.y1) || !ParseNumber(_t[5].text, &c.z1))
        return Bad(usage);
      if (_t.size() == 7 && (!ParseNumber(_t[6].text, &c.tolerance) || c.tolerance < 0))
        return Bad(usage + " (TOLERANCE a number of at least 0)");
    } else if (what == "mixer") {
      c.kind = K::ExpectMixer;
      std::string usage = "expect mixer PARAMETER DB [TOLERANCE]";
      c.tolerance = 0.01;
      if (_t.size() != 4 && _t.size() != 5) return Bad(usage);
      c.target = _t[2].text;
      if (!ParseNumber(_t[3].text, &c.x1)) return Bad(usage);
      if (_t.size() == 5 && (!ParseNumber(_t[4].text, &c.tolerance) || c.tolerance < 0))
        return Bad(usage + " (TOLERANCE a number of at least 0)");
    } else if (what == "apart") {
      // expect apart TARGET OTHER: the two rectangles do not overlap on the screen.
      c.kind = K::ExpectApart;
      if (_t.size() != 4) return Bad("expect apart TARGET OTHER");
      c.target = _t[2].text;
      c.from = _t[3].text;
    } else if (what == "language") {
      // expect language ja|en [WORD ...]: the words are Latin words a Japanese screen may show (OK, ART).
      c.kind = K::ExpectLanguage;
      std::string usage = "expect language ja|en [WORD ...]";
      if (_t.size() < 3 || (_t[2].text != "ja" && _t[2].text != "en")) return Bad(usage);
      c.target = _t[2].text;
      // An array even when no words follow, so the value of this command is never null.
      c.value = Json::array();
      for (size_t i = 3; i < _t.size(); ++i) c.value.push_back(_t[i].text);
    } else {
      return MakeError("unknown expectation \"" + what +
                       "\" (scene, active, exists, field, log, nolog, pref, nopref, state, nostate, sound, nosound, "
                       "position, worldposition, rotation, scale, mixer, language, apart)");
    }
    return c;
  }
};

// "expect log TEXT" / "expect nolog TEXT": (true for log, the text); nothing for other lines.
std::optional<std::pair<bool, std::string>> LogExpectation(const std::string& line) {
  // a is shared with the lambda: each call to word skips blanks, returns one word and leaves a
  // just behind it, so the text begins where the second call stopped. Quotes have no meaning here,
  // which lets a log text hold a lone quote that Tokenize would refuse. With no text after log, a
  // equals the line's length and substr gives an empty string.
  size_t a = 0;
  auto word = [&]() {
    while (a < line.size() && IsBlank(line[a])) ++a;
    size_t b = a;
    while (b < line.size() && !IsBlank(line[b])) ++b;
    std::string w = line.substr(a, b - a);
    a = b;
    return w;
  };
  if (word() != "expect") return std::nullopt;
  std::string what = word();
  if (what != "log" && what != "nolog") return std::nullopt;
  return std::make_pair(what == "log", TrimmedWhiteSpace(line.substr(a)));
}

}  // namespace

// errorsOut must not be null. Messages are appended and earlier entries stay, so a caller that
// tests for emptiness should pass a fresh list.
Script ParseScript(const std::string& text, const std::string& displayPath, std::vector<std::string>* errorsOut) {
  Script script;
  script.file = displayPath;
  std::vector<std::string>& errors = *errorsOut;
  std::stringstream in(text);
  std::string raw;
  int lineNo = 0;
  while (std::getline(in, raw)) {
    // Counted before any line is skipped, so blank and comment lines are included and the numbers
    // match the file.
    ++lineNo;
    std::string line = TrimmedWhiteSpace(raw);
    if (line.empty() || line[0] == '#') continue;
    // expect log|nolog TEXT: the text is taken as written, quotes and all.
    if (auto logText = LogExpectation(line)) {
      ScriptCommand c;
      c.kind = logText->first ? ScriptCommand::Kind::ExpectLog : ScriptCommand::Kind::ExpectNoLog;
      c.target = logText->second;
      c.line = lineNo;
      c.source = line;
      if (c.target.empty())
        errors.push_back(displayPath + ":" + std::to_string(lineNo) + ": usage: expect " +
                         (logText->first ? "log" : "nolog") + " TEXT");
      else
        script.commands.push_back(std::move(c));
      continue;
    }
    // The JSON value at the end of "expect field TARGET Component.field JSON" and "expect pref KEY JSON" is not
    // split into words.
    size_t limit = SIZE_MAX;
    // A first look at two words decides where splitting must stop. Without the limit a value such
    // as ["a", "b c"] would fail, because its last word starts with a quote and is followed by a
    // bracket. If the look itself fails, the limit stays open and the full split below meets the
    // same bad word and reports it.
    if (auto head = Tokenize(line, 2); head && head->size() == 2 && head.Value()[0].text == "expect") {
      if (head.Value()[1].text == "field") limit = 4;
      if (head.Value()[1].text == "pref") limit = 3;
    }
    if (auto head = Tokenize(line, 2); head && head->size() == 2 && head.Value()[0].text == "set" &&
                                        head.Value()[1].text == "pref")
      limit = 3;
    auto tokens = Tokenize(line, limit);
    if (!tokens) {
      errors.push_back(displayPath + ":" + std::to_string(lineNo) + ": " + tokens.ErrorMessage());
      continue;
    }
    // The parser refers to line, which lives until the end of this pass of the loop, longer than
    // the parser does.
    LineParser parser(line, std::move(tokens.Value()));
    auto cmd = parser.Parse();
    if (!cmd) {
      errors.push_back(displayPath + ":" + std::to_string(lineNo) + ": " + cmd.ErrorMessage());
      continue;
    }
    cmd.Value().line = lineNo;
    cmd.Value().source = line;
    script.commands.push_back(std::move(cmd.Value()));
  }
  return script;
}

namespace {
// Makes a parse all or nothing: one bad line discards the commands that were read, and the
// messages are joined with line breaks, without one at the end.
Result<Script> AllOrError(Script script, const std::vector<std::string>& errors) {
  if (errors.empty()) return script;
  std::string all;
  for (auto& e : errors) all += (all.empty() ? "" : "\n") + e;
  return MakeError(all);
}
}  // namespace

Result<Script> ParseScript(const std::string& text, const std::string& displayPath) {
  std::vector<std::string> errors;
  Script script = ParseScript(text, displayPath, &errors);
  return AllOrError(std::move(script), errors);
}

// A failed Result means the file could not be opened. Bad lines leave the Result successful, so a
// caller must look at errors as well. An empty file gives a script without commands.
Result<Script> ReadScriptFile(const std::string& path, std::vector<std::string>* errors) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return MakeError(path + ": the script cannot be read (missing file?)");
  std::stringstream ss;
  ss << in.rdbuf();
  return ParseScript(ss.str(), path, errors);
}

Result<Script> ReadScriptFile(const std::string& path) {
  std::vector<std::string> errors;
  auto script = ReadScriptFile(path, &errors);
  // An unopened file has its own error and no script to take, so it must return before Value is
  // used.
  if (!script) return script;
  return AllOrError(std::move(script.Value()), errors);
}

}  // namespace zr
