#pragma once
// A virtual X display (Xvfb) for tests of the window front end, and the environment a played game gets in it.
#include <poll.h>

#include <chrono>
#include <map>
#include <memory>
#include <string>

#include "app/window/ProcessSupport.h"

namespace zr::window_test {

// A virtual X display on a free display number (Xvfb picks it and reports it through -displayfd).
class VirtualDisplay {
 public:
  explicit VirtualDisplay(const TempDir& dir) {
    std::string xvfb = FindProgram("Xvfb");
    if (xvfb.empty()) return;
    int fds[2];
    if (pipe(fds) != 0) return;
    _server = std::make_unique<Child>(
        std::vector<std::string>{xvfb, "-displayfd", "3", "-screen", "0", "1280x1024x24", "-nolisten", "tcp", "-noreset"},
        std::map<std::string, std::string>{}, dir.File("xvfb.out"), dir.File("xvfb.err"), fds[1]);
    close(fds[1]);
    std::string number;
    auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (std::chrono::steady_clock::now() < end) {
      pollfd p{fds[0], POLLIN, 0};
      if (poll(&p, 1, 100) > 0) {
        char buf[32];
        ssize_t n = read(fds[0], buf, sizeof buf);
        if (n <= 0) break;
        number.append(buf, static_cast<size_t>(n));
        if (number.find('\n') != std::string::npos) break;
      }
      if (!_server->Running()) break;
    }
    close(fds[0]);
    while (!number.empty() && (number.back() == '\n' || number.back() == ' ')) number.pop_back();
    if (!number.empty()) _display = ":" + number;
    else _error = ReadFile(dir.File("xvfb.err"));
  }
  static bool Installed() { return !FindProgram("Xvfb").empty(); }
  const std::string& Display() const { return _display; }
  const std::string& Error() const { return _error; }

 private:
  std::unique_ptr<Child> _server;
  std::string _display, _error;
};


// The environment of `zuravi play` on the display: no Wayland, no forced video driver, a silent audio driver,
// and, for the sanitizer build, the leak checker told about SDL's one D-Bus buffer (suppressions written into
// dir) and the address sanitizer told not to follow the dynamic thread-local blocks of the libraries the window
// system loads: its record of them can go stale, and the leak check at exit then crashes reading it.
inline std::map<std::string, std::string> PlayEnvironment(const VirtualDisplay& display, const TempDir& dir) {
  WriteFile(dir.File("lsan.supp"), "leak:libdbus-1.so\n");
  return {{"DISPLAY", display.Display()},
          {"WAYLAND_DISPLAY", ""},
          {"SDL_VIDEODRIVER", ""},
          {"SDL_AUDIODRIVER", "dummy"},
          {"ASAN_OPTIONS", "intercept_tls_get_addr=0"},
          {"LSAN_OPTIONS", "suppressions=" + dir.File("lsan.supp")}};
}

}  // namespace zr::window_test
