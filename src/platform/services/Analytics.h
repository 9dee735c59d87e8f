#pragma once
// Play analytics kept on the desktop: every event goes into a queue in the save folder at once (so a crash or
// an offline run loses nothing), and a worker thread posts the queue in batches, in order, as JSON to the
// collector address when one is set, pausing longer after each failed post (1 s, 2 s, 4 s ... at most 60 s).
//
// Folder layout (the "analytics" folder of the save folder):
//   install   a random id of this installation
//   queue     one event per line: {"install":ID,"seq":N,"name":NAME,"params":{...},"time":MS}
//   sent      the highest seq the collector has accepted; lines up to it are not posted again
// A post the collector accepted just before a crash may be posted again on the next run; its events carry the
// same install id and seq, so a collector keeps each once (`zuravi collect` does).
//
// Consent: the settings may name the legislations that need consent ("requiredConsents"); while opt-in
// consent for one of them is refused, events are neither kept nor posted.
//
// Posted body: {"events":[event, ...]} to the collector address; any 2xx answer accepts the whole batch.
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

namespace zr {

struct AnalyticsSettings {
  std::string folder;     // where the queue lives ("" keeps it in memory only)
  std::string collector;  // http(s) address events are posted to ("" posts nothing; the queue is kept)
  std::vector<std::string> requiredConsents;
  int batchSize = 50;
  int timeoutMs = 3000;
  int backoffMs = 1000;
  int maxBackoffMs = 60000;
  int flushOnExitMs = 2000;  // how long the end of the program waits for the queue to go out
  size_t maxQueued = 10000;  // the oldest events beyond this are dropped
};

class AnalyticsService {
 public:
  explicit AnalyticsService(AnalyticsSettings settings);
  ~AnalyticsService();
  AnalyticsService(const AnalyticsService&) = delete;
  AnalyticsService& operator=(const AnalyticsService&) = delete;

  // Queues one event with its parameters (an object) and wakes the sender. Returns at once.
  void CustomData(const std::string& name, const nlohmann::json& parameters);
  // Asks the sender to post what is queued now (after a failed post it waits for the end of its pause).
  void Flush();

  std::vector<std::string> CheckForRequiredConsents() const { return _settings.requiredConsents; }
  void ProvideOptInConsent(const std::string& identifier, bool consent);
  bool ConsentRefused() const;

  size_t QueuedCount() const;
  int64_t SentCount() const;
  const std::string& InstallId() const { return _install; }
  const AnalyticsSettings& Settings() const { return _settings; }
  // Blocks until the queue is empty; false after timeoutMs (tests and the end of the program).
  bool WaitUntilSent(int timeoutMs);

 private:
  struct Entry {
    int64_t seq;
    std::string line;
  };
  void Load();
  void Loop();
  void WriteSent(int64_t seq);
  void RewriteQueueLocked();

  AnalyticsSettings _settings;
  std::string _install;
  mutable std::mutex _mutex;
  std::condition_variable _wake, _drained;
  std::deque<Entry> _queue;
  std::vector<std::string> _refused;
  int64_t _nextSeq = 1, _sentSeq = 0, _sentCount = 0;
  bool _stop = false, _flushing = false, _kick = false, _installNew = false;
  std::thread _thread;
};

}  // namespace zr
