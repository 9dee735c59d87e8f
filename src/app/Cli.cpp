/*
 * Turns the command line into a call of one command and returns its exit code. RunCli picks the
 * command from the first word; most commands then pass the remaining words through ParseVerb,
 * which splits them into an Args and deals with bad usage and --help. The small Parse functions
 * check single values, and the Cmd functions copy the results into an options struct for the
 * runner, the window or the picture writer. CmdPrefs is the exception that does its work here, on
 * a save folder's preference store. The VERBS table supplies the help texts only and does not
 * steer the dispatch.
 */
#include "app/Cli.h"

#include "app/TypesDoc.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cctype>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "app/Collect.h"
#include "app/Game.h"
#include "app/CheckText.h"
#include "app/Lint.h"
#include "app/NewGame.h"
#include "app/Pack.h"
#include "app/Runner.h"
#include "app/Services.h"
#include "app/window/PlayCommand.h"
#include "platform/core/Log.h"
#include "platform/prefs/SqlitePreferenceStore.h"

namespace zr {

namespace {

namespace fs = std::filesystem;

// Help text of one verb. An empty synopsis is allowed and adds no trailing space in VerbUsage.
struct Verb {
  const char* name;
  const char* synopsis;     // after "zuravi NAME"
  const char* description;  // indented lines
};

// A new verb needs an entry here and a branch in RunCli. ParseVerb looks its verb up in this table
// for --help and dereferences the result, so a verb that uses ParseVerb must be listed. The
// options named in a synopsis are not read by the parser: each command passes its own list of
// known names, and the two have to be kept in step by hand.
const Verb VERBS[] = {
    {"play", "[GAME] [--scene S] [--save-dir DIR] [--lang L] [--dpi N] [--size WxH] [--seed N] [--record FILE] [--watch] "
             "[--events FILE]",
     "the game in a window (GAME defaults to the bundled sample); without a display it says so and exits 2\n"
     "(run headless with `zuravi run`, or under a virtual display with `xvfb-run zuravi play`);\n"
     "--lang L is the device's system language (default: the locale of LC_ALL, LC_MESSAGES or LANG, else the\n"
     "game's first language); --dpi and --size set the screen's pixel density and size in pixels (default: 326\n"
     "and the game's reference resolution); saves go to --save-dir, else $XDG_DATA_HOME/zuravi/<game id>;\n"
     "--seed N seeds the game's random source (default: from the clock); --record FILE writes every input the game\n"
     "receives as a recording that `run GAME --replay FILE` plays again; --watch reloads the scene, keeping the\n"
     "level store, when a scene file or a file in prefabs/, data/, images/ or models/ changes on disk (a new lint\n"
     "finding is shown instead); --events injects window events from a file (a test hook)"},
    {"run", "GAME [--scene S] [--script FILE | --replay FILE] [--save-dir DIR] [--dt SECONDS] [--lang L] [--frames N] "
            "[--dpi N] [--size WxH] [--seed N] [--record FILE]",
     "headless and deterministic (fixed step, default 1/60 s); the engine log goes to standard output;\n"
     "without --save-dir a temporary save folder is made and removed at the end; --frames N runs N frames\n"
     "after the script (default 0; without a script, default 1); --lang L is the device's system language\n"
     "(default: the game's first language); --dpi and --size set the screen's pixel density and size in\n"
     "pixels (default: 326 and the game's reference resolution); the quit notification is always sent at the end;\n"
     "--replay FILE plays a recording made with `play --record` (its device lines set the scene, language, seed\n"
     "and screen); --seed N seeds the random source (default 0); --record FILE writes the run as a recording"},
    {"shot", "GAME [--scene S] --out FILE.png [--lang L] [--save-dir DIR]",
     "one rendered frame of the scene (default: the start scene) at the reference resolution, drawn without\n"
     "any display (3D rooms too); with --save-dir, of the game saved in that folder (only read)"},
    {"lint", "GAME", "game.json, every scene, prefab and data file checked against the registry"},
    {"check-text", "GAME",
     "every Japanese hint and answer text of the game's hint tables checked for kanji the game's fonts cannot\n"
     "show (outside the first level of JIS X 0208 and the first row of the second); lists file, record, field and\n"
     "characters, and exits 1 when it finds any"},
    {"prefs", "DIR [--set KEY=JSON]... [--delete KEY]...",
     "the preference store of a save folder as JSON; --set writes an entry (3 an int, 3.0 a float, \"3\" a text),\n"
     "--delete removes one, before the store is shown (a missing store is made for --set); without them it only\n"
     "looks: nothing is created, moved or changed, and a damaged store exits 2"},
    {"pack", "GAME --out DIR",
     "the content catalogue and one bundle per episode (GAME/episodes/<id>/) for asset delivery"},
    {"serve", "DIR [--port N]",
     "a packed folder over HTTP on 127.0.0.1 (default port 8765; 0 picks a free one), with range requests"},
    {"collect", "DIR [--port N]",
     "an analytics collector on 127.0.0.1 (default port 8766; 0 picks a free one) storing posted events in\n"
     "DIR/events.jsonl, each once"},
    {"notifications", "DIR", "the local notifications scheduled in a save folder, as JSON"},
    {"types", "", "every registered component and record type with its scene fields and methods, as Markdown"},
    {"new", "FOLDER [--title T]",
     "a starter game in a new (or empty) folder: game.json, one room with a door, and a script that plays it\n"
     "through (scripts/clear.zrs); it passes lint and its script"},
};

const char* EXIT_CODES =
    "exit codes: 0 success, 1 a failed expectation or lint finding, 2 bad usage, unreadable input or changes\n"
    "  that could not be saved\n";

// Returns a pointer into VERBS, or null for a name that is not listed.
const Verb* FindVerb(const std::string& name) {
  for (auto& v : VERBS)
    if (name == v.name) return &v;
  return nullptr;
}

std::string VerbUsage(const Verb& v, const std::string& indent) {
  std::string text = indent + "zuravi " + v.name + (*v.synopsis ? std::string(" ") + v.synopsis : "") + "\n";
  std::string d = v.description;
  // Each description line is indented four spaces beyond the synopsis. The last line has no
  // newline of its own, so the end of the text stands in for one, and at = nl + 1 then ends the
  // loop.
  size_t at = 0;
  while (at < d.size()) {
    size_t nl = d.find('\n', at);
    if (nl == std::string::npos) nl = d.size();
    text += indent + "    " + d.substr(at, nl - at) + "\n";
    at = nl + 1;
  }
  return text;
}

std::string FullUsage() {
  std::string text = "usage: zuravi <verb> ...   (zuravi VERB --help: one verb; zuravi --version)\n";
  for (auto& v : VERBS) text += VerbUsage(v, "  ");
  return text + EXIT_CODES;
}

// The parsed words after the verb. A name lands in options, repeated or flags according to the
// lists the command gave to ParseArgs.
struct Args {
  std::vector<std::string> positional;
  std::map<std::string, std::string> options;
  std::vector<std::pair<std::string, std::string>> repeated;  // options that may be given more than once, in order
  std::set<std::string> flags;  // options without a value that were given
  bool help = false;
};

// Splits "--name value" / "--name=value" options from positional words; error text on failure.
bool ParseArgs(int argc, char** argv, int first, const std::vector<std::string>& known,
               const std::vector<std::string>& repeatable, const std::vector<std::string>& flags, Args* out,
               std::string* error) {
  for (int i = first; i < argc; ++i) {
    std::string a = argv[i];
    if (a == "--help" || a == "-h") {
      // Parsing goes on after --help, so a bad option elsewhere on the line is still reported as
      // an error instead of the help being shown.
      out->help = true;
      continue;
    }
    // A single dash does not make an option: apart from -h, a word such as -x is kept as a
    // positional word.
    if (a.rfind("--", 0) != 0) {
      out->positional.push_back(a);
      continue;
    }
    std::string name = a.substr(2), value;
    bool inlineValue = false;
    // The split is at the first equals sign, so the value may contain more of them: --set=volume=3
    // gives the name set and the value volume=3.
    if (auto eq = name.find('='); eq != std::string::npos) {
      value = name.substr(eq + 1);
      name = name.substr(0, eq);
      inlineValue = true;
    }
    if (std::find(flags.begin(), flags.end(), name) != flags.end()) {
      if (inlineValue) {
        *error = "--" + name + " takes no value";
        return false;
      }
      out->flags.insert(name);
      continue;
    }
    bool many = std::find(repeatable.begin(), repeatable.end(), name) != repeatable.end();
    if (!many && std::find(known.begin(), known.end(), name) == known.end()) {
      *error = "unknown option --" + name;
      return false;
    }
    if (!inlineValue) {
      if (i + 1 >= argc) {
        *error = "--" + name + " needs a value";
        return false;
      }
      // The next word is taken as the value whatever it looks like, so --dt -1 works and --scene
      // --lang makes "--lang" the scene. Advancing i keeps that word from being parsed again.
      value = argv[++i];
    }
    if (many) {
      out->repeated.emplace_back(name, value);
      continue;
    }
    // A second value is refused rather than silently replacing the first. Repeatable options have
    // already left the loop body above.
    if (out->options.count(name)) {
      *error = "--" + name + " is given twice";
      return false;
    }
    out->options[name] = value;
  }
  return true;
}

// A usage error: one line naming the verb and the problem, with where to find the usage. Exit code 2.
int UsageError(const std::string& verb, const std::string& error) {
  if (verb.empty()) std::fprintf(stderr, "zuravi: %s (zuravi --help lists the verbs)\n", error.c_str());
  else std::fprintf(stderr, "zuravi %s: %s (see zuravi %s --help)\n", verb.c_str(), error.c_str(), verb.c_str());
  return 2;
}

// Gives "" both for an option that is absent and for one given an empty value. Callers that must
// tell these apart ask options.count first.
std::string Opt(const Args& a, const std::string& name) {
  auto it = a.options.find(name);
  return it == a.options.end() ? std::string() : it->second;
}

bool ParseDouble(const std::string& s, double* out) {
  char* end = nullptr;
  double v = std::strtod(s.c_str(), &end);
  // The whole text has to be consumed, so "1.5x" and "" fail. On failure *out keeps its former
  // value.
  if (s.empty() || end != s.c_str() + s.size()) return false;
  *out = v;
  return true;
}

bool ParseSeed(const std::string& s, uint64_t* out) {
  // The digits-only test comes first because strtoull would also accept spaces and a sign, and
  // would wrap "-1" round to a huge number. The largest seed, 18446744073709551615, has 20 digits.
  if (s.empty() || s.size() > 20 || s.find_first_not_of("0123456789") != std::string::npos) return false;
  // A successful strtoull leaves errno alone, so an old ERANGE must be cleared first. The length
  // test alone is not enough: 99999999999999999999 also has 20 digits and is caught only by
  // ERANGE.
  errno = 0;
  unsigned long long v = std::strtoull(s.c_str(), nullptr, 10);
  if (errno == ERANGE) return false;
  *out = v;
  return true;
}

bool ParseCount(const std::string& s, int* out) {
  // Nine digits at most means 999999999 at most, which fits an int, so atoi cannot overflow.
  if (s.empty() || s.size() > 9 || s.find_first_not_of("0123456789") != std::string::npos) return false;
  *out = std::atoi(s.c_str());
  return true;
}

// Parses a verb's arguments. False when the verb ends at once: bad usage (code 2, one line on stderr) or --help
// (code 0, the verb's usage on stdout).
bool ParseVerb(int argc, char** argv, const std::vector<std::string>& known, Args* a, int* code,
               const std::vector<std::string>& repeatable = {}, const std::vector<std::string>& flags = {}) {
  // Needs argc of at least 2, which RunCli has checked. The verb is argv[1], so its arguments
  // start at index 2.
  std::string verb = argv[1];
  std::string error;
  if (!ParseArgs(argc, argv, 2, known, repeatable, flags, a, &error)) {
    *code = UsageError(verb, error);
    return false;
  }
  if (a->help) {
    std::printf("usage: %s%s", VerbUsage(*FindVerb(verb), "").c_str(), EXIT_CODES);
    *code = 0;
    return false;
  }
  return true;
}

// --dpi N and --size WxH: the screen of the device played on. False (with the usage error printed) when bad.
bool ParseScreen(const std::string& verb, const Args& a, ScreenOverride* screen, int* code) {
  if (a.options.count("dpi")) {
    double dpi = 0;
    // The range test is written as a negated "inside" test so that NaN, which strtod accepts and
    // for which every comparison is false, is refused as well.
    if (!ParseDouble(Opt(a, "dpi"), &dpi) || !(dpi > 0 && dpi <= 10000)) {
      *code = UsageError(verb, "--dpi takes a pixel density above 0 and at most 10000");
      return false;
    }
    screen->dpi = static_cast<float>(dpi);
  }
  if (a.options.count("size")) {
    std::string s = Opt(a, "size");
    size_t x = s.find('x');
    int w = 0, h = 0;
    // "1080x1920" splits at the first x into 1080 and 1920. "1080x" leaves an empty height and
    // "1x2x3" leaves "2x3", and ParseCount refuses both.
    if (x == std::string::npos || !ParseCount(s.substr(0, x), &w) || !ParseCount(s.substr(x + 1), &h) || w < 1 ||
        h < 1 || w > 16384 || h > 16384) {
      *code = UsageError(verb, "--size takes WIDTHxHEIGHT in whole pixels (1 to 16384), as 1080x1920");
      return false;
    }
    // Width and height are written only after both have passed; without --size the fields keep the
    // values of ScreenOverride.
    screen->width = w;
    screen->height = h;
  }
  return true;
}

// Checks usage before anything is run. An option that was not given leaves the matching RunOptions
// number at its default, while the text fields become "".
int CmdRun(int argc, char** argv) {
  Args a;
  int code = 0;
  if (!ParseVerb(argc, argv, {"scene", "script", "replay", "save-dir", "dt", "lang", "frames", "dpi", "size", "seed", "record"},
                 &a, &code))
    return code;
  if (a.positional.size() != 1) return UsageError("run", "run takes one game folder");
  RunOptions o;
  o.game = a.positional[0];
  o.scene = Opt(a, "scene");
  o.scriptPath = Opt(a, "script");
  o.replayPath = Opt(a, "replay");
  // Both would supply the input of the run, so only one source is accepted.
  if (!o.scriptPath.empty() && !o.replayPath.empty()) return UsageError("run", "give --script or --replay, not both");
  o.recordPath = Opt(a, "record");
  if (a.options.count("seed")) {
    uint64_t seed = 0;
    if (!ParseSeed(Opt(a, "seed"), &seed)) return UsageError("run", "--seed takes a whole number from 0 to 2^64-1");
    o.seed = seed;
  }
  o.saveDir = Opt(a, "save-dir");
  o.language = Opt(a, "lang");
  // ParseDouble and ParseCount write straight into the options, so dt and frames change only when
  // their option is present and valid.
  if (a.options.count("dt") && !ParseDouble(Opt(a, "dt"), &o.dt)) return UsageError("run", "--dt takes a number of seconds");
  if (a.options.count("frames") && !ParseCount(Opt(a, "frames"), &o.frames))
    return UsageError("run", "--frames takes a whole number");
  if (!ParseScreen("run", a, &o.screen, &code)) return code;
  o.screenshot = SaveScreenPicture;
  return RunHeadless(o);
}

// The device language of a desktop session: the locale's language ("ja_JP.UTF-8" -> "ja", "pt_BR" -> "pt-BR"),
// from LC_ALL, then LC_MESSAGES, then LANG; "" for the C/POSIX locale or none.
std::string LocaleLanguage() {
  for (const char* name : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
    const char* v = std::getenv(name);
    // A variable set to an empty text counts as not set, and the next one is tried.
    if (!v || !*v) continue;
    std::string s = v;
    // Cuts off the character set and the modifier but keeps the region: de_DE@euro becomes de_DE
    // here and de-DE below.
    s = s.substr(0, s.find_first_of(".@"));
    // Tested after the cut so that C.UTF-8 counts as C too. It returns at once instead of trying
    // the next name, so LC_ALL=C hides a LANG of ja_JP.
    if (s == "C" || s == "POSIX" || s.empty()) return "";
    std::replace(s.begin(), s.end(), '_', '-');
    return s;
  }
  return "";
}

int CmdPlay(int argc, char** argv) {
  Args a;
  int code = 0;
  if (!ParseVerb(argc, argv, {"scene", "save-dir", "lang", "events", "dpi", "size", "seed", "record"}, &a, &code,
                 {}, {"watch"}))
    return code;
  if (a.positional.size() > 1) return UsageError("play", "play takes at most one game folder");
  PlayOptions o;
  // Unlike run, play works without a folder and then opens the default game.
  o.game = a.positional.empty() ? DefaultGameFolder() : a.positional[0];
  o.saveDir = Opt(a, "save-dir");
  // Presence decides, not content: a given --lang replaces the locale even when its value is
  // empty. The flag on the next line tells PlayGame which of the two sources was used.
  o.language = a.options.count("lang") ? Opt(a, "lang") : LocaleLanguage();
  o.languageFromLocale = !a.options.count("lang");
  o.scene = Opt(a, "scene");
  o.eventScript = Opt(a, "events");
  o.recordPath = Opt(a, "record");
  o.watch = a.flags.count("watch") > 0;
  if (a.options.count("seed")) {
    uint64_t seed = 0;
    if (!ParseSeed(Opt(a, "seed"), &seed)) return UsageError("play", "--seed takes a whole number from 0 to 2^64-1");
    o.seed = seed;
  }
  if (!ParseScreen("play", a, &o.screen, &code)) return code;
  return PlayGame(o);
}

int CmdLint(int argc, char** argv) {
  Args a;
  int code = 0;
  if (!ParseVerb(argc, argv, {}, &a, &code)) return code;
  if (a.positional.size() != 1) return UsageError("lint", "lint takes one game folder");
  return RunLint(a.positional[0]);
}

// "KEY=JSON" of --set: an int, a float or a text.
bool ParseSetting(const std::string& text, std::string* key, nlohmann::json* value) {
  size_t eq = text.find('=');
  // An empty key is refused along with a missing equals sign. The parse below runs with exceptions
  // off, so text that is not JSON, such as name=abc without quotes, yields a discarded value that
  // fails the type tests at the end. JSON null fails them too, which matters because CmdPrefs uses
  // null to mean delete.
  if (eq == std::string::npos || eq == 0) return false;
  *key = text.substr(0, eq);
  *value = nlohmann::json::parse(text.substr(eq + 1), nullptr, false);
  if (value->is_number_integer())
    return value->get<int64_t>() >= INT32_MIN && value->get<int64_t>() <= INT32_MAX;
  return value->is_number() || value->is_string();
}

int CmdPrefs(int argc, char** argv) {
  Args a;
  int code = 0;
  if (!ParseVerb(argc, argv, {}, &a, &code, {"set", "delete"})) return code;
  if (a.positional.size() != 1) return UsageError("prefs", "prefs takes one save folder");
  // One edit in command-line order. The null marker is unambiguous because ParseSetting accepts
  // numbers and texts only.
  struct Change {
    std::string key;
    nlohmann::json value;  // null: delete
  };
  // Every change is parsed before the store is looked at, so a mistake in a later option leaves
  // the store without the earlier ones applied.
  std::vector<Change> changes;
  bool sets = false;
  // The order given is kept: --set a=1 --delete a ends without a, and the reverse order ends with
  // a at 1.
  for (auto& [name, text] : a.repeated) {
    Change c;
    if (name == "delete") {
      if (text.empty()) return UsageError("prefs", "--delete takes a preference key");
      c.key = text;
    } else if (!ParseSetting(text, &c.key, &c.value)) {
      return UsageError("prefs", "--set takes KEY=JSON with an int (3), a float (3.0) or a text (\"3\"), got \"" +
                                     text + "\"");
    } else {
      sets = true;
    }
    changes.push_back(std::move(c));
  }
  std::string path = (fs::path(a.positional[0]) / PREFS_FILE_NAME).string();
  std::error_code ec;
  if (fs::is_directory(path, ec)) {
    std::fprintf(stderr, "zuravi prefs: %s is a folder, not a preference database (left untouched)\n", path.c_str());
    return 2;
  }
  if (!fs::is_regular_file(path, ec)) {
    // Only --set may start a new store. Looking at a missing one, or deleting from it, ends with
    // code 2 and creates nothing.
    if (!sets) {
      std::fprintf(stderr, "zuravi prefs: %s has no preference store (%s is missing)\n", a.positional[0].c_str(),
                   path.c_str());
      return 2;
    }
    // The error code of the creation is not examined; the folder test that follows decides, and it
    // also covers a folder that existed already.
    fs::create_directories(a.positional[0], ec);
    if (!fs::is_directory(a.positional[0], ec)) {
      std::fprintf(stderr, "zuravi prefs: %s: the save folder cannot be made\n", a.positional[0].c_str());
      return 2;
    }
  } else if (fs::file_size(path, ec) > 0) {
    // A file that is not a database at all is reported and left as it is (an empty one is a new store).
    std::ifstream in(path, std::ios::binary);
    char head[16] = {};
    in.read(head, sizeof head);
    // The header of an SQLite file is 16 bytes: the 15 visible characters and a zero byte. The
    // literal's own terminator supplies that zero, so comparing 16 bytes is within its bounds. A
    // file shorter than 16 bytes fails on the read count.
    if (in.gcount() != static_cast<std::streamsize>(sizeof head) || std::memcmp(head, "SQLite format 3", 16) != 0) {
      std::fprintf(stderr, "zuravi prefs: %s is not a preference database (left untouched)\n", path.c_str());
      return 2;
    }
  }
  // Without changes it only looks: nothing is created, moved or changed, even for a damaged or read-only store.
  // With changes the store is opened to write, and a damaged one is reported (and set aside) before anything else.
  auto sink = std::make_shared<StreamSink>(stderr, LogLevel::Warning);
  // The sink is attached just for the opening, so that warnings logged meanwhile reach standard
  // error and not the JSON on standard output.
  Log::AddSink(sink);
  SqlitePreferenceStore::Options options;
  options.inspectOnly = changes.empty();
  auto store = SqlitePreferenceStore::Open(path, options);
  Log::RemoveSink(sink);
  if (!store) {
    std::fprintf(stderr, "zuravi prefs: %s%s\n", store.ErrorMessage().c_str(), changes.empty() ? " (left untouched)" : "");
    return 2;
  }
  // Returns before the changes are applied, so none of them is written after a damaged store has
  // been set aside. The user has to run the command again.
  if (auto& d = store.Value()->DamagedFile()) {
    std::fprintf(stderr, "zuravi prefs: %s was damaged (%s); it was set aside as %s\n", d->path.c_str(),
                 d->reason.c_str(), d->asidePath.c_str());
    return 2;
  }
  PreferenceStore& prefs = *store.Value();
  for (auto& c : changes) {
    // The order of the tests matters: a JSON integer is also a number, so the integer test must
    // come before the general one. 3 is stored through SetInt and 3.0 through SetFloat.
    if (c.value.is_null()) prefs.DeleteKey(c.key);
    else if (c.value.is_number_integer()) prefs.SetInt(c.key, c.value.get<int32_t>());
    else if (c.value.is_number()) prefs.SetFloat(c.key, c.value.get<float>());
    else prefs.SetString(c.key, c.value.get<std::string>());
  }
  if (!changes.empty())
    if (const size_t unsaved = store.Value()->Flush()) {
      std::fprintf(stderr, "zuravi prefs: %zu change%s could not be saved to %s\n", unsaved, unsaved == 1 ? "" : "s",
                   path.c_str());
      return 2;
    }
  // Printed after the changes, so the output shows the store as it now stands.
  std::printf("%s\n", DumpPreferencesJson(prefs).c_str());
  return 0;
}

bool EndsWithPng(const std::string& file) {
  std::string ext = fs::path(file).extension().string();
  // The extension is lowered, so "A.PNG" passes. The lambda takes an unsigned char because tolower
  // is undefined for negative values, which a plain char can hold. A file named just ".png" has no
  // extension for std::filesystem and is refused.
  std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return ext == ".png";
}

int CmdShot(int argc, char** argv) {
  Args a;
  int code = 0;
  if (!ParseVerb(argc, argv, {"scene", "out", "lang", "save-dir"}, &a, &code)) return code;
  if (a.positional.size() != 1) return UsageError("shot", "shot takes one game folder");
  // The output name is checked before the game is opened, so a wrong one costs no rendering.
  if (!a.options.count("out")) return UsageError("shot", "shot needs --out FILE.png");
  if (!EndsWithPng(Opt(a, "out")))
    return UsageError("shot", "--out " + Opt(a, "out") + ": the picture is written as PNG; give a name ending in .png");
  ShotOptions o;
  o.game = a.positional[0];
  o.scene = Opt(a, "scene");
  o.out = Opt(a, "out");
  o.language = Opt(a, "lang");
  o.saveDir = Opt(a, "save-dir");
  return ShotGame(o);
}

}  // namespace

int RunCli(int argc, char** argv) {
  if (argc < 2) return UsageError("", "no verb given");
  std::string verb = argv[1];
  // Handles help only as the first word; "zuravi run --help" goes on to CmdRun and is answered by
  // ParseVerb.
  if (verb == "--help" || verb == "-h" || verb == "help") {
    std::fputs(FullUsage().c_str(), stdout);
    return 0;
  }
  if (verb == "--version") {
    std::printf("zuravi %s\n", ZR_VERSION);
    return 0;
  }
  if (verb == "run") return CmdRun(argc, argv);
  if (verb == "play") return CmdPlay(argc, argv);
  if (verb == "lint") return CmdLint(argc, argv);
  if (verb == "check-text") {
    Args a;
    int code = 0;
    // The empty list of known options means that any option other than --help is a usage error.
    if (!ParseVerb(argc, argv, {}, &a, &code)) return code;
    if (a.positional.size() != 1) return UsageError("check-text", "check-text takes one game folder");
    return RunCheckText(a.positional[0]);
  }
  if (verb == "prefs") return CmdPrefs(argc, argv);
  if (verb == "shot") return CmdShot(argc, argv);
  if (verb == "new") {
    Args a;
    int code = 0;
    if (!ParseVerb(argc, argv, {"title"}, &a, &code)) return code;
    if (a.positional.size() != 1) return UsageError("new", "new takes one folder");
    // Without --title the second argument is an empty text.
    return NewGame(a.positional[0], Opt(a, "title"));
  }
  // This command and the three after it receive the raw arguments and do their own parsing.
  if (verb == "pack") return PackCommand(argc, argv);
  if (verb == "serve") return ServeCommand(argc, argv);
  if (verb == "collect") return CollectCommand(argc, argv);
  if (verb == "notifications") return NotificationsCommand(argc, argv);
  if (verb == "types") {
    Args a;
    int code = 0;
    if (!ParseVerb(argc, argv, {}, &a, &code)) return code;
    if (!a.positional.empty()) return UsageError("types", "types takes no arguments");
    std::fputs(TypeReferenceMarkdown().c_str(), stdout);
    return 0;
  }
  // The empty first argument selects the message that points to the list of verbs, since an
  // unknown verb has no help of its own.
  return UsageError("", "unknown verb \"" + verb + "\"");
}

}  // namespace zr
