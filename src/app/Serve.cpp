// `zuravi serve DIR [--port N]`: a packed folder over HTTP on 127.0.0.1, with range requests, for authors.
#include <signal.h>

#include <httplib.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <thread>

#include "app/Pack.h"
#include "platform/services/BundleArchive.h"

namespace zr {

namespace {

namespace fs = std::filesystem;

const char* SERVE_USAGE =
    "usage: zuravi serve DIR [--port N]\n"
    "  serves a folder made by `zuravi pack` on http://127.0.0.1:N/ (default 8765; 0 picks a free port) until\n"
    "  interrupted\n";

const char* ContentType(const fs::path& p) {
  std::string ext = p.extension().string();
  if (ext == ".json") return "application/json";
  if (ext == ".zip") return "application/zip";
  return "application/octet-stream";
}

// The digit and length checks keep std::stoi from throwing: "99999" is the largest text that
// reaches it, and it then fails the range test. By that point *port has been overwritten, so its
// value counts only when the result is true.
bool ParsePort(const std::string& s, int* port) {
  if (s.empty() || s.size() > 5 || s.find_first_not_of("0123456789") != std::string::npos) return false;
  *port = std::stoi(s);
  return *port <= 65535;
}

}  // namespace

// Returns -1 when the caller should go on, or an exit code: 0 after printing the help, 2 after a
// usage error. Words are read from argv[2] on, and *dir must come in empty, since its being empty
// is how a first folder is told from a second.
int ParseFolderAndPort(int argc, char** argv, const char* verb, const char* defaultPort, const char* usage,
                       std::string* dir, int* port) {
  std::string portText = defaultPort, error;
  const std::string oneFolder = std::string(verb) + " takes one folder";
  for (int i = 2; i < argc && error.empty(); ++i) {
    std::string w = argv[i];
    if (w == "--help" || w == "-h") {
      std::fputs(usage, stdout);
      return 0;
    }
    // The word after --port is taken whatever it looks like, so "--port --help" fails as a bad
    // port instead of printing the help. As the last word, --port falls through to the "--"
    // branch, which reports the missing value.
    if (w == "--port" && i + 1 < argc) portText = argv[++i];
    else if (w.rfind("--port=", 0) == 0) portText = w.substr(7);
    else if (w.rfind("--", 0) == 0) error = w == "--port" ? "--port needs a value" : "unknown option " + w;
    else if (dir->empty()) *dir = w;
    else error = oneFolder;
  }
  if (error.empty() && dir->empty()) error = oneFolder;
  if (error.empty() && !ParsePort(portText, port)) error = "--port takes a port number (0 to 65535)";
  if (!error.empty()) {
    std::fprintf(stderr, "zuravi %s: %s\n%s", verb, error.c_str(), usage);
    return 2;
  }
  return -1;
}

int ServeCommand(int argc, char** argv) {
  std::string dir;
  int port = 0;
  if (int code = ParseFolderAndPort(argc, argv, "serve", "8765", SERVE_USAGE, &dir, &port); code >= 0) return code;
  std::error_code ec;
  // The path is resolved once, with links followed, so later requests do not depend on the working
  // directory. A missing folder sets ec instead of throwing.
  const fs::path root = fs::canonical(dir, ec);
  if (ec || !fs::is_directory(root, ec)) {
    std::fprintf(stderr, "zuravi serve: %s is not a folder\n", dir.c_str());
    return 2;
  }
  if (!fs::is_regular_file(root / "catalog.json", ec))
    std::fprintf(stderr, "zuravi serve: %s has no catalog.json (made by `zuravi pack`); serving it anyway\n", dir.c_str());

  // SIGINT and SIGTERM end the server from a thread of their own (blocked here, before any thread starts).
  sigset_t stopSignals;
  sigemptyset(&stopSignals);
  sigaddset(&stopSignals, SIGINT);
  sigaddset(&stopSignals, SIGTERM);
  // Threads inherit this mask, so a stop signal stays pending until sigwait takes it; unblocked,
  // its default action would end the process without the orderly stop below.
  pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);

  httplib::Server server;
  server.Get(R"(/(.*))", [root](const httplib::Request& req, httplib::Response& res) {
    const std::string name = req.matches[1];
    std::error_code e;
    fs::path file = root / name;
    // The name from the URL is checked before the disk is looked at. A folder is not a regular
    // file, so it gets the same 404 as a missing name; there are no listings.
    if (!IsSafeEntryName(name) || !fs::is_regular_file(file, e)) {
      res.status = 404;
      res.set_content("not found\n", "text/plain");
      return;
    }
    // The provider below runs after this handler has returned, so the stream is shared with it to
    // stay open until the response is done.
    auto in = std::make_shared<std::ifstream>(file, std::ios::binary);
    const size_t size = static_cast<size_t>(fs::file_size(file, e));
    // The library calls this again with a new offset until the requested span is sent. Each call
    // sends at most 1 MiB, so a file of 2.5 MiB takes three: 1, 1 and 0.5. The buffer belongs to
    // the thread and is reused between requests.
    res.set_content_provider(size, ContentType(file), [in](size_t offset, size_t length, httplib::DataSink& sink) {
      static thread_local std::vector<char> buffer(1 << 20);
      in->seekg(static_cast<std::streamoff>(offset));
      size_t n = std::min(length, buffer.size());
      in->read(buffer.data(), static_cast<std::streamsize>(n));
      // Returning false ends the transfer, for instance when the file has become shorter since its
      // size was taken.
      if (in->gcount() <= 0) return false;
      return sink.write(buffer.data(), static_cast<size_t>(in->gcount()));
    });
  });
  server.set_logger([](const httplib::Request& req, const httplib::Response& res) {
    std::string range = req.has_header("Range") ? req.get_header_value("Range") : std::string();
    std::printf("serve: %s %s %d%s%s\n", req.method.c_str(), req.path.c_str(), res.status, range.empty() ? "" : " ",
                range.c_str());
    std::fflush(stdout);
  });
  int bound = port == 0 ? server.bind_to_any_port("127.0.0.1") : (server.bind_to_port("127.0.0.1", port) ? port : -1);
  if (bound <= 0) {
    std::fprintf(stderr, "zuravi serve: cannot listen on 127.0.0.1:%d\n", port);
    return 2;
  }
  std::printf("serve: %s on http://127.0.0.1:%d/ (interrupt to stop)\n", dir.c_str(), bound);
  std::fflush(stdout);
  std::thread stopper([&server, stopSignals] {
    int signal = 0;
    sigwait(&stopSignals, &signal);
    server.stop();
  });
  server.listen_after_bind();
  if (stopper.joinable()) {
    pthread_kill(stopper.native_handle(), SIGTERM);  // wakes the waiter when the server ended by itself
    stopper.join();
  }
  std::printf("serve: stopped\n");
  return 0;
}

}  // namespace zr
