#include "app/Cli.h"

#include "app/TypesDoc.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "app/Game.h"
#include "app/Lint.h"
#include "app/Pack.h"
#include "app/Runner.h"
#include "app/window/PlayCommand.h"
#include "platform/core/Log.h"
#include "platform/prefs/SqlitePreferenceStore.h"

namespace zr {

namespace {

namespace fs = std::filesystem;

const char* USAGE =
    "usage: zuravi <verb> ...\n"
    "  zuravi play [GAME] [--scene S] [--save-dir DIR] [--lang L] [--events FILE]\n"
    "      the game in a window (GAME defaults to the bundled sample); without a display it says so and exits 2\n"
    "      (run headless with `zuravi run`, or under a virtual display with `xvfb-run zuravi play`);\n"
    "      --events injects window events from a file (a test hook)\n"
    "  zuravi run GAME [--scene S] [--script FILE] [--save-dir DIR] [--dt SECONDS] [--lang L] [--frames N]\n"
    "      headless and deterministic (fixed step, default 1/60 s); the engine log goes to standard output;\n"
    "      without --save-dir a new temporary save folder is made; --frames N runs N frames after the script\n"
    "      (default 0; without a script, default 1); --lang L is the device's system language (default: the\n"
    "      game's first language); the quit notification is always sent at the end\n"
    "  zuravi shot GAME --scene S --out FILE.png\n"
    "      one rendered frame at the reference resolution, drawn without any display\n"
    "  zuravi lint GAME\n"
    "      game.json, every scene, prefab and data file checked against the registry\n"
    "  zuravi prefs DIR\n"
    "      the preference store of a save folder as JSON\n"
    "  zuravi pack GAME --out DIR\n"
    "      the content catalogue and one bundle per episode (GAME/episodes/<id>/) for asset delivery\n"
    "  zuravi serve DIR [--port N]\n"
    "      a packed folder over HTTP on 127.0.0.1 (default port 8765; 0 picks a free one), with range requests\n"
    "  zuravi types\n"
    "      every registered component and record type with its scene fields and methods, as Markdown\n"
    "exit codes: 0 success, 1 a failed expectation or lint finding, 2 bad usage or unreadable input\n";

struct Args {
  std::vector<std::string> positional;
  std::map<std::string, std::string> options;
  bool help = false;
};

// Splits "--name value" / "--name=value" options from positional words; error text on failure.
bool ParseArgs(int argc, char** argv, int first, const std::vector<std::string>& known, Args* out, std::string* error) {
  for (int i = first; i < argc; ++i) {
    std::string a = argv[i];
    if (a == "--help" || a == "-h") {
      out->help = true;
      continue;
    }
    if (a.rfind("--", 0) != 0) {
      out->positional.push_back(a);
      continue;
    }
    std::string name = a.substr(2), value;
    bool inlineValue = false;
    if (auto eq = name.find('='); eq != std::string::npos) {
      value = name.substr(eq + 1);
      name = name.substr(0, eq);
      inlineValue = true;
    }
    if (std::find(known.begin(), known.end(), name) == known.end()) {
      *error = "unknown option --" + name;
      return false;
    }
    if (!inlineValue) {
      if (i + 1 >= argc) {
        *error = "--" + name + " needs a value";
        return false;
      }
      value = argv[++i];
    }
    if (out->options.count(name)) {
      *error = "--" + name + " is given twice";
      return false;
    }
    out->options[name] = value;
  }
  return true;
}

int Usage(std::FILE* f, const std::string& error) {
  if (!error.empty()) std::fprintf(f, "zuravi: %s\n", error.c_str());
  std::fputs(USAGE, f);
  return 2;
}

std::string Opt(const Args& a, const std::string& name) {
  auto it = a.options.find(name);
  return it == a.options.end() ? std::string() : it->second;
}

bool ParseDouble(const std::string& s, double* out) {
  char* end = nullptr;
  double v = std::strtod(s.c_str(), &end);
  if (s.empty() || end != s.c_str() + s.size()) return false;
  *out = v;
  return true;
}

bool ParseCount(const std::string& s, int* out) {
  if (s.empty() || s.size() > 9 || s.find_first_not_of("0123456789") != std::string::npos) return false;
  *out = std::atoi(s.c_str());
  return true;
}

// Parses a verb's arguments. False when the verb ends at once: bad usage (code 2, usage on stderr) or --help
// (code 0, usage on stdout).
bool ParseVerb(int argc, char** argv, const std::vector<std::string>& known, Args* a, int* code) {
  std::string error;
  if (!ParseArgs(argc, argv, 2, known, a, &error)) {
    *code = Usage(stderr, error);
    return false;
  }
  if (a->help) {
    std::fputs(USAGE, stdout);
    *code = 0;
    return false;
  }
  return true;
}

int CmdRun(int argc, char** argv) {
  Args a;
  int code = 0;
  if (!ParseVerb(argc, argv, {"scene", "script", "save-dir", "dt", "lang", "frames"}, &a, &code)) return code;
  if (a.positional.size() != 1) return Usage(stderr, "run takes one game folder");
  RunOptions o;
  o.game = a.positional[0];
  o.scene = Opt(a, "scene");
  o.scriptPath = Opt(a, "script");
  o.saveDir = Opt(a, "save-dir");
  o.language = Opt(a, "lang");
  if (a.options.count("dt") && !ParseDouble(Opt(a, "dt"), &o.dt)) return Usage(stderr, "--dt takes a number of seconds");
  if (a.options.count("frames") && !ParseCount(Opt(a, "frames"), &o.frames))
    return Usage(stderr, "--frames takes a whole number");
  o.screenshot = SaveScreenPicture;
  return RunHeadless(o);
}

// The player's save folder for a game played with `play`: $XDG_DATA_HOME (or ~/.local/share) /zuravi/<game>.
std::string PlayerSaveDir(const std::string& game) {
  std::string name = fs::absolute(fs::path(game)).lexically_normal().filename().string();
  if (name.empty()) name = "game";
  const char* xdg = std::getenv("XDG_DATA_HOME");
  const char* home = std::getenv("HOME");
  if (xdg && *xdg) return (fs::path(xdg) / "zuravi" / name).string();
  if (home && *home) return (fs::path(home) / ".local" / "share" / "zuravi" / name).string();
  return "";
}

int CmdPlay(int argc, char** argv) {
  Args a;
  int code = 0;
  if (!ParseVerb(argc, argv, {"scene", "save-dir", "lang", "events"}, &a, &code)) return code;
  if (a.positional.size() > 1) return Usage(stderr, "play takes at most one game folder");
  PlayOptions o;
  o.game = a.positional.empty() ? DefaultGameFolder() : a.positional[0];
  o.saveDir = a.options.count("save-dir") ? Opt(a, "save-dir") : PlayerSaveDir(o.game);
  o.language = Opt(a, "lang");
  o.scene = Opt(a, "scene");
  o.eventScript = Opt(a, "events");
  return PlayGame(o);
}

int CmdLint(int argc, char** argv) {
  Args a;
  int code = 0;
  if (!ParseVerb(argc, argv, {}, &a, &code)) return code;
  if (a.positional.size() != 1) return Usage(stderr, "lint takes one game folder");
  return RunLint(a.positional[0]);
}

int CmdPrefs(int argc, char** argv) {
  Args a;
  int code = 0;
  if (!ParseVerb(argc, argv, {}, &a, &code)) return code;
  if (a.positional.size() != 1) return Usage(stderr, "prefs takes one save folder");
  std::string path = (fs::path(a.positional[0]) / PREFS_FILE_NAME).string();
  std::error_code ec;
  if (!fs::is_regular_file(path, ec)) {
    std::fprintf(stderr, "zuravi prefs: %s has no preference store (%s is missing)\n", a.positional[0].c_str(),
                 path.c_str());
    return 2;
  }
  // A file that is not a database at all is reported and left as it is (opening it would set it aside).
  {
    std::ifstream in(path, std::ios::binary);
    char head[16] = {};
    in.read(head, sizeof head);
    if (in.gcount() != static_cast<std::streamsize>(sizeof head) || std::memcmp(head, "SQLite format 3", 16) != 0) {
      std::fprintf(stderr, "zuravi prefs: %s is not a preference database (left untouched)\n", path.c_str());
      return 2;
    }
  }
  auto sink = std::make_shared<StreamSink>(stderr, LogLevel::Warning);
  Log::AddSink(sink);
  auto store = SqlitePreferenceStore::Open(path);
  Log::RemoveSink(sink);
  if (!store) {
    std::fprintf(stderr, "zuravi prefs: %s\n", store.ErrorMessage().c_str());
    return 2;
  }
  if (auto& d = store.Value()->DamagedFile()) {
    std::fprintf(stderr, "zuravi prefs: %s was damaged (%s); it was set aside as %s\n", d->path.c_str(),
                 d->reason.c_str(), d->asidePath.c_str());
    return 2;
  }
  std::printf("%s\n", DumpPreferencesJson(*store.Value()).c_str());
  return 0;
}

int CmdShot(int argc, char** argv) {
  Args a;
  int code = 0;
  if (!ParseVerb(argc, argv, {"scene", "out"}, &a, &code)) return code;
  if (a.positional.size() != 1) return Usage(stderr, "shot takes one game folder");
  if (!a.options.count("out")) return Usage(stderr, "shot needs --out FILE.png");
  ShotOptions o;
  o.game = a.positional[0];
  o.scene = Opt(a, "scene");
  o.out = Opt(a, "out");
  return ShotGame(o);
}

}  // namespace

int RunCli(int argc, char** argv) {
  if (argc < 2) return Usage(stderr, "no verb given");
  std::string verb = argv[1];
  if (verb == "--help" || verb == "-h" || verb == "help") {
    std::fputs(USAGE, stdout);
    return 0;
  }
  if (verb == "run") return CmdRun(argc, argv);
  if (verb == "play") return CmdPlay(argc, argv);
  if (verb == "lint") return CmdLint(argc, argv);
  if (verb == "prefs") return CmdPrefs(argc, argv);
  if (verb == "shot") return CmdShot(argc, argv);
  if (verb == "pack") return PackCommand(argc, argv);
  if (verb == "serve") return ServeCommand(argc, argv);
  if (verb == "types") {
    if (argc != 2) return Usage(stderr, "types takes no arguments");
    std::fputs(TypeReferenceMarkdown().c_str(), stdout);
    return 0;
  }
  return Usage(stderr, "unknown verb \"" + verb + "\"");
}

}  // namespace zr
