#pragma once
// An HTTP server on 127.0.0.1 (a free port) for tests of downloads: it serves named files from memory, honours
// range requests, counts what it is asked, and misbehaves on request (a status, a delay, a body cut short, a
// connection cut mid-way, other bytes in place of the file).
// The HTTP library stays in LoopbackServer.cpp: its header is large, and every test file including it built slowly.
#include <cstdint>
#include <memory>
#include <string>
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

  LoopbackServer();
  ~LoopbackServer();
  LoopbackServer(const LoopbackServer&) = delete;
  LoopbackServer& operator=(const LoopbackServer&) = delete;

  int Port() const;
  std::string Base() const { return "http://127.0.0.1:" + std::to_string(Port()); }

  void Put(const std::string& name, std::string bytes);
  void SetRule(const std::string& name, Rule rule);
  // Rules for the next requests of a file, one each, before the standing rule applies again.
  void QueueRules(const std::string& name, std::vector<Rule> rules);
  int Requests(const std::string& name) const;
  // The Range header of each request of a file ("" when there was none).
  std::vector<std::string> Ranges(const std::string& name) const;
  int64_t BytesSent(const std::string& name) const;

 private:
  struct State;
  std::unique_ptr<State> _state;
};

}  // namespace zr::test
