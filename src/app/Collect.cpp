// `zuravi collect DIR [--port N]`: takes the analytics batches the game posts ({"events":[...]}) and appends
// each event as one JSON line to DIR/events.jsonl. An event already stored (the same "install" and "seq", as
// when a batch is posted again after a crash) is stored once.
#include <signal.h>

#include <httplib.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <utility>

#include <nlohmann/json.hpp>

#include "app/Collect.h"
#include "app/Pack.h"

namespace zr {

namespace {

namespace fs = std::filesystem;

const char* COLLECT_USAGE =
    "usage: zuravi collect DIR [--port N]\n"
    "  stores the analytics events posted to http://127.0.0.1:N/ (default 8766; 0 picks a free port) as JSON\n"
    "  lines in DIR/events.jsonl, each event once, until interrupted\n";


using EventKey = std::pair<std::string, int64_t>;

// Makes the pair an event is recognised by and returns false, leaving *key as it was, when the
// value is not an object or a field is missing or of the wrong type. "name" is required too but is
// no part of the key, so two events differing only in name count as one.
bool KeyOf(const nlohmann::json& e, EventKey* key) {
  if (!e.is_object()) return false;
  auto i = e.find("install");
  auto s = e.find("seq");
  auto n = e.find("name");
  if (i == e.end() || !i->is_string() || s == e.end() || !s->is_number_integer() || n == e.end() || !n->is_string())
    return false;
  *key = {i->get<std::string>(), s->get<int64_t>()};
  return true;
}

}  // namespace

int CollectCommand(int argc, char** argv) {
  std::string dir;
  int port = 0;
  // A result of 0 or more is an exit code and ends the command; a negative one means dir and port
  // are filled in. The default port text must agree with COLLECT_USAGE.
  if (int code = ParseFolderAndPort(argc, argv, "collect", "8766", COLLECT_USAGE, &dir, &port); code >= 0) return code;
  std::error_code ec;
  fs::create_directories(dir, ec);
  // create_directories also returns false for a folder that exists already, so the folder itself
  // is tested instead of that result.
  if (!fs::is_directory(dir, ec)) {
    std::fprintf(stderr, "zuravi collect: %s: the folder cannot be made\n", dir.c_str());
    return 2;
  }
  const fs::path file = fs::path(dir) / "events.jsonl";

  // The events stored by earlier runs are not stored again.
  std::set<EventKey> seen;
  {
    std::ifstream in(file);
    std::string line;
    // On a first run there is no file, the loop never starts and seen stays empty. A line that
    // does not parse becomes a discarded value, which KeyOf turns down, so it is skipped without
    // an exception.
    while (std::getline(in, line)) {
      EventKey key;
      if (KeyOf(nlohmann::json::parse(line, nullptr, false), &key)) seen.insert(key);
    }
  }
  std::ofstream out(file, std::ios::binary | std::ios::app);
  if (!out) {
    std::fprintf(stderr, "zuravi collect: %s cannot be written\n", file.string().c_str());
    return 2;
  }

  sigset_t stopSignals;
  sigemptyset(&stopSignals);
  sigaddset(&stopSignals, SIGINT);
  sigaddset(&stopSignals, SIGTERM);
  // Blocked before any other thread starts, because new threads inherit the mask. A thread without
  // it could take the signal with its default action, ending the process before sigwait sees it.
  pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);

  // The server runs handlers on several threads; this guards seen and out, which they share.
  std::mutex mutex;
  httplib::Server server;
  server.set_payload_max_length(16 * 1024 * 1024);
  server.Post(R"(/.*)", [&](const httplib::Request& req, httplib::Response& res) {
    auto body = nlohmann::json::parse(req.body, nullptr, false);
    auto events = body.is_object() ? body.find("events") : body.end();
    // A malformed body is refused whole, before anything is stored. Single bad events further down
    // are only counted, and the rest of their batch is kept.
    if (!body.is_object() || events == body.end() || !events->is_array()) {
      res.status = 400;
      res.set_content("expected {\"events\":[...]}\n", "text/plain");
      return;
    }
    int stored = 0, repeated = 0, bad = 0;
    std::lock_guard<std::mutex> lock(mutex);
    for (auto& e : *events) {
      EventKey key;
      if (!KeyOf(e, &key)) {
        ++bad;
        continue;
      }
      // This catches repeats inside one batch as well: with seq 1 stored earlier, a batch of seq
      // 1, 2, 2 from one install gives 1 stored and 2 repeated.
      if (!seen.insert(key).second) {
        ++repeated;
        continue;
      }
      // dump() without an indent escapes line breaks inside texts, so an event stays on one line
      // and the next run can read it back with getline.
      out << e.dump() << '\n';
      ++stored;
    }
    out.flush();
    std::printf("collect: %d stored, %d already stored, %d unreadable\n", stored, repeated, bad);
    std::fflush(stdout);
    res.set_content(nlohmann::json{{"stored", stored}, {"repeated", repeated}, {"unreadable", bad}}.dump(),
                    "application/json");
  });
  // Binding is separate from listening so that the port really taken can be printed before the
  // blocking call below.
  int bound = port == 0 ? server.bind_to_any_port("127.0.0.1") : (server.bind_to_port("127.0.0.1", port) ? port : -1);
  if (bound <= 0) {
    std::fprintf(stderr, "zuravi collect: cannot listen on 127.0.0.1:%d\n", port);
    return 2;
  }
  std::printf("collect: %s on http://127.0.0.1:%d/ (interrupt to stop)\n", file.string().c_str(), bound);
  std::fflush(stdout);
  // Waits for a signal and makes listen_after_bind return. It uses server by reference, so it must
  // be joined before server is destroyed.
  std::thread stopper([&server, stopSignals] {
    int signal = 0;
    sigwait(&stopSignals, &signal);
    server.stop();
  });
  server.listen_after_bind();
  // If listening ended without a signal, the thread still sits in sigwait; the SIGTERM sent to it
  // wakes it so that join can return.
  if (stopper.joinable()) {
    pthread_kill(stopper.native_handle(), SIGTERM);
    stopper.join();
  }
  std::printf("collect: stopped\n");
  return 0;
}

}  // namespace zr
