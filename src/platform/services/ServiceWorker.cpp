/*
 * Run queues a job and wakes Loop, which executes it on the worker thread and stores the function
 * it returns; Deliver later runs those functions on its caller's thread. One mutex guards the
 * queue, the results and both flags.
 */
#include "platform/services/ServiceWorker.h"

#include <chrono>

#include "platform/runtime/Engine.h"

namespace zr {

ServiceWorker::ServiceWorker(Engine* engine) : _engine(engine) {
  if (_engine) _hook = _engine->AddFrameHook(FramePhase::Callbacks, [this] { Deliver(); });
  // Started last, when the members Loop uses are already constructed.
  _thread = std::thread([this] { Loop(); });
}

ServiceWorker::~ServiceWorker() {
  {
    std::lock_guard<std::mutex> lock(_mutex);
    _stop = true;
    _jobs.clear();
  }
  _wake.notify_all();
  if (_thread.joinable()) _thread.join();
  if (_engine && _hook) _engine->RemoveFrameHook(_hook);
}

void ServiceWorker::Run(Job job) {
  {
    std::lock_guard<std::mutex> lock(_mutex);
    _jobs.push_back(std::move(job));
  }
  _wake.notify_one();
}

void ServiceWorker::Deliver() {
  // Called every frame: nothing is allocated while there is nothing to deliver.
  std::vector<std::function<void()>> ready;
  {
    std::lock_guard<std::mutex> lock(_mutex);
    if (_results.empty()) return;
    // Swapped out so the functions run without the lock; one of them may call Run, which takes it.
    ready.swap(_results);
  }
  for (auto& fn : ready)
    if (fn) fn();
}

bool ServiceWorker::WaitIdle(int timeoutMs) {
  std::unique_lock<std::mutex> lock(_mutex);
  return _idle.wait_for(lock, std::chrono::milliseconds(timeoutMs), [this] { return _jobs.empty() && !_busy; });
}

void ServiceWorker::Loop() {
  std::unique_lock<std::mutex> lock(_mutex);
  for (;;) {
    _wake.wait(lock, [this] { return _stop || !_jobs.empty(); });
    if (_stop) break;
    Job job = std::move(_jobs.front());
    _jobs.pop_front();
    _busy = true;
    // The job runs unlocked so Run and Deliver are not held up. _busy tells WaitIdle that work
    // continues although the queue may be empty.
    lock.unlock();
    std::function<void()> result = job ? job() : nullptr;
    lock.lock();
    _busy = false;
    if (result && !_stop) _results.push_back(std::move(result));
    if (_jobs.empty()) _idle.notify_all();
  }
  _busy = false;
  _idle.notify_all();
}

}  // namespace zr
