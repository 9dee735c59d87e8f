/*
 * Serves files held in memory over HTTP from a thread of its own and picks, for each request, a
 * rule that may spoil the answer. The constructor binds a port, starts the listening thread and
 * waits for it; from then on Handle runs on the HTTP library's threads while the test calls the
 * public methods. Both sides meet in the maps of State under one mutex. Handle copies the rule and
 * the bytes out under that lock and answers without it, so a slow answer blocks neither the test
 * nor other requests.
 */
#include "support/LoopbackServer.h"

#include <httplib.h>

#include <atomic>
#include <chrono>
#include <deque>
#include <map>
#include <mutex>
#include <thread>

namespace zr::test {

struct LoopbackServer::State {
  httplib::Server _server;
  int _port = 0;
  std::thread _thread;
  // Atomic because the wait loop in Handle reads it without taking the mutex.
  std::atomic<bool> _stopping{false};
  mutable std::mutex _mutex;
  std::map<std::string, std::string> _files;
  std::map<std::string, Rule> _rules;
  std::map<std::string, std::deque<Rule>> _queued;
  std::map<std::string, std::vector<std::string>> _requests;
  std::map<std::string, int64_t> _sent;

  void Handle(const httplib::Request& req, httplib::Response& res) {
    const std::string name = req.matches[1];
    Rule rule;
    std::string body;
    bool found = false;
    {
      std::lock_guard lock(_mutex);
      // Noted before a rule is chosen or the file looked up, so refused and unknown names count as
      // requests too.
      _requests[name].push_back(req.has_header("Range") ? req.get_header_value("Range") : "");
      // A queued rule wins and is used up by one request; its own times is not looked at, and the
      // standing rule's count stays as it was.
      if (auto q = _queued.find(name); q != _queued.end() && !q->second.empty()) {
        rule = q->second.front();
        q->second.pop_front();
      } else if (auto r = _rules.find(name); r != _rules.end() && r->second.times != 0) {
        rule = r->second;
        // With times 2 the count goes 2, 1, 0 and the third request gets the default Rule, a plain
        // answer. A negative count is left alone and so never runs out.
        if (r->second.times > 0) --r->second.times;
      }
      if (auto f = _files.find(name); f != _files.end()) {
        found = true;
        body = f->second;
      }
    }
    // Sleeps in short steps so the destructor need not wait out a long delay. A delayMs of 12
    // gives three steps (waited 0, 5, 10).
    for (int waited = 0; waited < rule.delayMs && !_stopping; waited += 5)
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    if (rule.status) {
      res.status = rule.status;
      res.set_content("refused by the test", "text/plain");
      return;
    }
    if (!found) {
      res.status = 404;
      res.set_content("not found", "text/plain");
      return;
    }
    if (!rule.otherBytes.empty()) body = rule.otherBytes;
    // The length announced is that of the shortened body, so the client sees a complete answer,
    // unlike with cutAfter.
    if (rule.truncateTo >= 0) body.resize(static_cast<size_t>(rule.truncateTo));
    if (rule.ignoreRange) {
      // The library would cut the body to the range; a server that ignores ranges does not.
      const_cast<httplib::Request&>(req).ranges.clear();
      // This path returns before the content provider is set up, so cutAfter has no effect
      // together with ignoreRange.
      Count(name, static_cast<int64_t>(body.size()));
      res.status = 200;
      res.body = std::move(body);
      return;
    }
    // The library calls the provider after Handle has returned, so the provider shares ownership
    // of the bytes.
    auto shared = std::make_shared<std::string>(std::move(body));
    const int64_t cut = rule.cutAfter;
    res.set_content_provider(shared->size(), "application/octet-stream",
                             [this, shared, cut, name](size_t offset, size_t length, httplib::DataSink& sink) {
                               size_t end = offset + length;
                               // The cut is a position in the file, not in the requested range.
                               // With cutAfter 1000, a call for offset 600 and length 1000 sends
                               // 400 bytes and then fails; one starting at 1000 or later sends
                               // none.
                               if (cut >= 0 && end > static_cast<size_t>(cut)) {
                                 if (offset < static_cast<size_t>(cut)) {
                                   sink.write(shared->data() + offset, static_cast<size_t>(cut) - offset);
                                   Count(name, static_cast<int64_t>(cut) - static_cast<int64_t>(offset));
                                 }
                                 return false;  // the connection is closed mid-body
                               }
                               sink.write(shared->data() + offset, length);
                               Count(name, static_cast<int64_t>(length));
                               return true;
                             });
  }
  // Takes the mutex itself, and std::mutex is not recursive, so a caller must not hold it; Handle
  // calls this only after its locked block has ended.
  void Count(const std::string& name, int64_t n) {
    std::lock_guard lock(_mutex);
    _sent[name] += n;
  }
};

LoopbackServer::LoopbackServer() : _state(std::make_unique<State>()) {
  State* s = _state.get();
  s->_server.Get(R"(/(.*))", [s](const httplib::Request& req, httplib::Response& res) { s->Handle(req, res); });
  // Binding comes before the thread starts, so the port is known as soon as the constructor
  // returns.
  s->_port = s->_server.bind_to_any_port("127.0.0.1");
  s->_thread = std::thread([s] { s->_server.listen_after_bind(); });
  // Waits at most about a second (500 times 2 ms) for the listener to come up.
  for (int i = 0; i < 500 && !s->_server.is_running(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(2));
}

LoopbackServer::~LoopbackServer() {
  // Raised before stop and join, so that a handler in its delay loop finishes soon and the join
  // does not wait for it.
  _state->_stopping = true;
  _state->_server.stop();
  if (_state->_thread.joinable()) _state->_thread.join();
}

int LoopbackServer::Port() const { return _state->_port; }

void LoopbackServer::Put(const std::string& name, std::string bytes) {
  std::lock_guard lock(_state->_mutex);
  _state->_files[name] = std::move(bytes);
}

void LoopbackServer::SetRule(const std::string& name, Rule rule) {
  std::lock_guard lock(_state->_mutex);
  _state->_rules[name] = std::move(rule);
}

// Adds behind rules still waiting from an earlier call; it does not replace them.
void LoopbackServer::QueueRules(const std::string& name, std::vector<Rule> rules) {
  std::lock_guard lock(_state->_mutex);
  for (auto& r : rules) _state->_queued[name].push_back(std::move(r));
}

int LoopbackServer::Requests(const std::string& name) const {
  std::lock_guard lock(_state->_mutex);
  auto it = _state->_requests.find(name);
  return it == _state->_requests.end() ? 0 : static_cast<int>(it->second.size());
}

std::vector<std::string> LoopbackServer::Ranges(const std::string& name) const {
  std::lock_guard lock(_state->_mutex);
  auto it = _state->_requests.find(name);
  return it == _state->_requests.end() ? std::vector<std::string>() : it->second;
}

int64_t LoopbackServer::BytesSent(const std::string& name) const {
  std::lock_guard lock(_state->_mutex);
  auto it = _state->_sent.find(name);
  return it == _state->_sent.end() ? 0 : it->second;
}

}  // namespace zr::test
