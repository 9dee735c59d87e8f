#pragma once
// Starting the program (and a virtual display) from tests: child processes with their output in files,
// waits with time-outs, and a temporary folder.
#include "support/TempDir.h"
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace zr::window_test {

using TempDir = zr::test::TempDir;

inline std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

inline void WriteFile(const std::string& path, const std::string& text) {
  std::ofstream out(path, std::ios::binary);
  out << text;
}

// A child process; its standard output and error go to files. Killed (SIGKILL) if still running at the end.
class Child {
 public:
  // env: variables to set ("" as value removes the variable).
  Child(const std::vector<std::string>& argv, const std::map<std::string, std::string>& env, const std::string& out,
        const std::string& err, int extraFd = -1)
      : _out(out), _err(err) {
    _pid = fork();
    if (_pid == 0) {
      int o = open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
      int e = open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
      int devnull = open("/dev/null", O_RDONLY);
      dup2(devnull, 0);
      dup2(o, 1);
      dup2(e, 2);
      if (extraFd >= 0 && extraFd != 3) dup2(extraFd, 3);
      for (auto& [k, v] : env) {
        if (v.empty()) unsetenv(k.c_str());
        else setenv(k.c_str(), v.c_str(), 1);
      }
      std::vector<char*> args;
      for (auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
      args.push_back(nullptr);
      execvp(args[0], args.data());
      _exit(127);
    }
  }
  ~Child() {
    if (_pid > 0 && !_exited) {
      kill(_pid, SIGKILL);
      waitpid(_pid, nullptr, 0);
    }
  }
  Child(const Child&) = delete;
  Child& operator=(const Child&) = delete;

  pid_t Pid() const { return _pid; }
  // The exit code, or nullopt when it did not end in time (or ended by a signal: -signal).
  std::optional<int> Wait(std::chrono::seconds timeout) {
    auto end = std::chrono::steady_clock::now() + timeout;
    while (std::chrono::steady_clock::now() < end) {
      int status = 0;
      pid_t r = waitpid(_pid, &status, WNOHANG);
      if (r == _pid) {
        _exited = true;
        if (WIFEXITED(status)) return WEXITSTATUS(status);
        if (WIFSIGNALED(status)) return -WTERMSIG(status);
        return std::nullopt;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return std::nullopt;
  }
  bool Running() {
    if (_exited) return false;
    int status = 0;
    if (waitpid(_pid, &status, WNOHANG) == _pid) _exited = true;
    return !_exited;
  }
  void Kill(int sig = SIGKILL) {
    if (_pid > 0 && !_exited) kill(_pid, sig);
  }
  // Waits until the standard output holds `text`; false on time-out or when the child ended without it.
  bool WaitForOutput(const std::string& text, std::chrono::seconds timeout) {
    auto end = std::chrono::steady_clock::now() + timeout;
    while (std::chrono::steady_clock::now() < end) {
      if (ReadFile(_out).find(text) != std::string::npos) return true;
      if (!Running()) return ReadFile(_out).find(text) != std::string::npos;
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return false;
  }
  std::string Out() const { return ReadFile(_out); }
  std::string Err() const { return ReadFile(_err); }

 private:
  pid_t _pid = -1;
  bool _exited = false;
  std::string _out, _err;
};

// Runs a program to its end (at most `timeout`) and returns its exit code (-1 on time-out).
inline int RunToEnd(const std::vector<std::string>& argv, const std::map<std::string, std::string>& env,
                    const std::string& out, const std::string& err, std::chrono::seconds timeout = std::chrono::seconds(120)) {
  Child c(argv, env, out, err);
  auto code = c.Wait(timeout);
  return code ? *code : -1;
}

// The full path of a program found on PATH, or "".
inline std::string FindProgram(const std::string& name) {
  const char* path = std::getenv("PATH");
  std::string p = path ? path : "/usr/bin:/bin";
  size_t start = 0;
  while (start <= p.size()) {
    size_t end = p.find(':', start);
    std::string dir = p.substr(start, end == std::string::npos ? std::string::npos : end - start);
    if (!dir.empty()) {
      std::string full = dir + "/" + name;
      if (access(full.c_str(), X_OK) == 0) return full;
    }
    if (end == std::string::npos) break;
    start = end + 1;
  }
  return "";
}

}  // namespace zr::window_test
