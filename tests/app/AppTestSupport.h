#pragma once
// Helpers for tests of the program: scratch folders with small game folders written into them, and runs of
// the built `zuravi` binary with its exit code and both output streams.
#include "support/TempDir.h"
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace app_test {

namespace fs = std::filesystem;

inline std::string ReadText(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

inline void WriteText(const fs::path& p, const std::string& text) {
  fs::create_directories(p.parent_path());
  std::ofstream out(p, std::ios::binary);
  out << text;
}

inline std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> out;
  std::stringstream ss(text);
  std::string line;
  while (std::getline(ss, line))
    if (!line.empty()) out.push_back(line);
  return out;
}

using TempDir = zr::test::TempDir;

// A game folder with one scene "Room" (scenes/room.json) unless other files replace it.
inline void WriteGame(const TempDir& dir, const std::string& sceneJson,
                      const std::map<std::string, std::string>& extra = {}) {
  dir.Write("game/game.json", R"({
    "title": "Test",
    "scenes": [ { "name": "Room", "file": "scenes/room.json" } ],
    "referenceResolution": [1080, 1920],
    "languages": ["en", "ja"]
  })");
  if (!sceneJson.empty()) dir.Write("game/scenes/room.json", sceneJson);
  for (auto& [rel, text] : extra) dir.Write("game/" + rel, text);
}

struct Output {
  int code = -1;        // exit code; -1 when the process did not exit normally (a crash)
  int signal = 0;
  std::string out, err;
};

inline std::string ShellQuote(const std::string& s) {
  std::string q = "'";
  for (char c : s) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return q + "'";
}

// Runs the zuravi binary with the arguments (env: extra "NAME=value" words put before it; cwd: the folder it
// runs in, else this process's).
inline Output RunZuravi(const std::vector<std::string>& args, const std::vector<std::string>& env = {},
                        const std::string& cwd = {}) {
  TempDir io;
  std::string cmd;
  if (!cwd.empty()) cmd += "cd " + ShellQuote(cwd) + " && ";
  for (auto& e : env) cmd += e + " ";
  cmd += ShellQuote(ZURAVI_EXE);
  for (auto& a : args) cmd += " " + ShellQuote(a);
  cmd += " </dev/null >" + ShellQuote(io / "out") + " 2>" + ShellQuote(io / "err");
  int status = std::system(cmd.c_str());
  Output o;
  if (status != -1 && WIFEXITED(status)) o.code = WEXITSTATUS(status);
  else if (status != -1 && WIFSIGNALED(status)) o.signal = WTERMSIG(status);
  o.out = ReadText(io / "out");
  o.err = ReadText(io / "err");
  return o;
}

inline std::string Describe(const Output& o) {
  return "exit " + std::to_string(o.code) + "\n--- stdout\n" + o.out + "--- stderr\n" + o.err;
}

// A loopback verb of the program (`zuravi serve DIR --port N`, `zuravi collect DIR --port N`) as a child
// process; its standard output is read through a pipe, and the port comes from its first line.
class LoopbackVerbProcess {
 public:
  LoopbackVerbProcess(const char* verb, const std::string& dir, int port = 0) {
    const std::string portText = std::to_string(port);
    int fds[2];
    if (pipe(fds) != 0) return;
    _pid = fork();
    if (_pid == 0) {
      dup2(fds[1], 1);
      close(fds[0]);
      close(fds[1]);
      execl(ZURAVI_EXE, "zuravi", verb, dir.c_str(), "--port", portText.c_str(), static_cast<char*>(nullptr));
      _exit(127);
    }
    close(fds[1]);
    _out = fdopen(fds[0], "r");
    char line[512];
    if (_out && std::fgets(line, sizeof line, _out)) {
      _first = line;
      auto at = _first.find("127.0.0.1:");
      if (at != std::string::npos) _port = std::atoi(_first.c_str() + at + 10);
    }
  }
  LoopbackVerbProcess(const LoopbackVerbProcess&) = delete;
  LoopbackVerbProcess& operator=(const LoopbackVerbProcess&) = delete;
  ~LoopbackVerbProcess() { Stop(); }
  int Port() const { return _port; }
  std::string Url() const { return "http://127.0.0.1:" + std::to_string(_port); }
  const std::string& FirstLine() const { return _first; }
  // Stops the process; returns its exit code (-1 when it was not running or did not exit) and, in `rest`,
  // everything else it printed.
  int Stop(std::string* rest = nullptr) {
    if (_pid <= 0) return -1;
    kill(_pid, SIGTERM);
    std::string text;
    char line[512];
    while (_out && std::fgets(line, sizeof line, _out)) text += line;
    int status = 0;
    waitpid(_pid, &status, 0);
    _pid = -1;
    if (_out) std::fclose(_out);
    _out = nullptr;
    if (rest) *rest = text;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }

 private:
  pid_t _pid = -1;
  std::FILE* _out = nullptr;
  std::string _first;
  int _port = 0;
};

}  // namespace app_test
