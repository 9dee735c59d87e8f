#pragma once
// An HTTP server on 127.0.0.1 (a free port) for tests of downloads: it serves named files from memory, honours
// range requests, counts what it is asked, and misbehaves on request (a status, a delay, a body cut short, a
// connection cut mid-way, other bytes in place of the file).
#include <httplib.h>

#include <atomic>
#include <chrono>
#include <deque>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace zr::test {

class LoopbackServer {
 public:
  struct Rule {
    int status = 0;              // answer this status instead of the file
    int delayMs = 0;             // wait before answering
    int64_t truncateTo = -1;     // send only this many bytes, as a complete (shorter) body
    int64_t cutAfter = -1;       // announce the whole file but close the connection after this many bytes
    std::string otherBytes;      // send these in place of the file
    bool ignoreRange = false;    // answer a range request with the whole file (200)
    int times = -1;              // how many requests the rule applies to (-1: all)
  };

  LoopbackServer() {
    _server.Get(R"(/(.*))", [this](const httplib::Request& req, httplib::Response& res) { Handle(req, res); });
    _port = _server.bind_to_any_port("127.0.0.1");
    _thread = std::thread([this] { _server.listen_after_bind(); });
    for (int i = 0; i < 500 && !_server.is_running(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  ~LoopbackServer() {
    _stopping = true;
    _server.stop();
    if (_thread.joinable()) _thread.join();
  }
  LoopbackServer(const LoopbackServer&) = delete;
  LoopbackServer& operator=(const LoopbackServer&) = delete;

  int Port() const { return _port; }
  std::string Base() const { return "http://127.0.0.1:" + std::to_string(_port); }

  void Put(const std::string& name, std::string bytes) {
    std::lock_guard lock(_mutex);
    _files[name] = std::move(bytes);
  }
  void SetRule(const std::string& name, Rule rule) {
    std::lock_guard lock(_mutex);
    _rules[name] = std::move(rule);
  }
  // Rules for the next requests of a file, one each, before the standing rule applies again.
  void QueueRules(const std::string& name, std::vector<Rule> rules) {
    std::lock_guard lock(_mutex);
    for (auto& r : rules) _queued[name].push_back(std::move(r));
  }
  int Requests(const std::string& name) const {
    std::lock_guard lock(_mutex);
    auto it = _requests.find(name);
    return it == _requests.end() ? 0 : static_cast<int>(it->second.size());
  }
  // The Range header of each request of a file ("" when there was none).
  std::vector<std::string> Ranges(const std::string& name) const {
    std::lock_guard lock(_mutex);
    auto it = _requests.find(name);
    return it == _requests.end() ? std::vector<std::string>() : it->second;
  }
  int64_t BytesSent(const std::string& name) const {
    std::lock_guard lock(_mutex);
    auto it = _sent.find(name);
    return it == _sent.end() ? 0 : it->second;
  }

 private:
  httplib::Server _server;
  int _port = 0;
  std::thread _thread;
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
      _requests[name].push_back(req.has_header("Range") ? req.get_header_value("Range") : "");
      if (auto q = _queued.find(name); q != _queued.end() && !q->second.empty()) {
        rule = q->second.front();
        q->second.pop_front();
      } else if (auto r = _rules.find(name); r != _rules.end() && r->second.times != 0) {
        rule = r->second;
        if (r->second.times > 0) --r->second.times;
      }
      if (auto f = _files.find(name); f != _files.end()) {
        found = true;
        body = f->second;
      }
    }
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
    if (rule.truncateTo >= 0) body.resize(static_cast<size_t>(rule.truncateTo));
    if (rule.ignoreRange) {
      // The library would cut the body to the range; a server that ignores ranges does not.
      const_cast<httplib::Request&>(req).ranges.clear();
      Count(name, static_cast<int64_t>(body.size()));
      res.status = 200;
      res.body = std::move(body);
      return;
    }
    auto shared = std::make_shared<std::string>(std::move(body));
    const int64_t cut = rule.cutAfter;
    res.set_content_provider(shared->size(), "application/octet-stream",
                             [this, shared, cut, name](size_t offset, size_t length, httplib::DataSink& sink) {
                               size_t end = offset + length;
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
  void Count(const std::string& name, int64_t n) {
    std::lock_guard lock(_mutex);
    _sent[name] += n;
  }
};

}  // namespace zr::test
