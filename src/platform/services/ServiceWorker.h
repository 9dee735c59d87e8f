#pragma once
// A worker thread for a small platform service, with a queue of results for the main thread. Jobs run one at
// a time in the order given; a job returns what the main thread does with its result, and that runs in the
// frame loop's callbacks step (never inside the call that queued the job). Destroying the worker waits for the
// running job, drops the queued ones and the results not yet delivered.
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace zr {

class Engine;

class ServiceWorker {
 public:
  using Job = std::function<std::function<void()>()>;

  // Hooks the delivery of results into engine's frame loop (no engine: results wait for Deliver()).
  explicit ServiceWorker(Engine* engine);
  ~ServiceWorker();
  ServiceWorker(const ServiceWorker&) = delete;
  ServiceWorker& operator=(const ServiceWorker&) = delete;

  void Run(Job job);
  // Runs the results that are ready (the frame hook calls it).
  void Deliver();
  // Blocks until no job is queued or running; false after timeoutMs.
  bool WaitIdle(int timeoutMs);

 private:
  void Loop();

  Engine* _engine;
  int _hook = 0;
  std::mutex _mutex;
  std::condition_variable _wake, _idle;
  std::deque<Job> _jobs;
  std::vector<std::function<void()>> _results;
  bool _busy = false, _stop = false;
  std::thread _thread;
};

}  // namespace zr
