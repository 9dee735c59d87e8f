/*
 * Numbers named events, keeps them as JSON lines and posts them in batches to a collector from a
 * background thread. An event joins the queue in memory and, when a folder is set, the end of the
 * queue file; the thread posts from the front and notes the last accepted number in the sent file.
 * The next run compares both files to find what is still owed. Callers and the thread share the
 * queue and flags under _mutex; _wake rouses the thread, and _drained tells a waiter that the
 * queue is empty or the thread has ended.
 */
#include "platform/services/Analytics.h"

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>

#include "platform/core/Log.h"
#include "platform/services/Http.h"

namespace zr {

namespace fs = std::filesystem;

namespace {

// Two 64-bit draws, each padded to 16 hex digits, give 32 characters; the buffer's 33rd holds the
// terminator.
std::string RandomId() {
  std::random_device device;
  std::mt19937_64 gen((static_cast<uint64_t>(device()) << 32) ^ device() ^
                      static_cast<uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count()));
  char text[33];
  std::snprintf(text, sizeof text, "%016llx%016llx", static_cast<unsigned long long>(gen()),
                static_cast<unsigned long long>(gen()));
  return text;
}

std::string ReadAll(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// Writes a small file whole: a temporary beside it, then a rename, so a crash leaves the old or the new text.
bool WriteWhole(const fs::path& p, const std::string& text) {
  fs::path tmp = p;
  tmp += ".tmp";
  {
    std::ofstream out(tmp, std::ios::binary | std::ios::trunc);
    out << text;
    // A failed write returns before the rename, so the old file stays as it was.
    if (!out.flush()) return false;
  }
  std::error_code ec;
  fs::rename(tmp, p, ec);
  return !ec;
}

int64_t NowMs() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch())
      .count();
}

}  // namespace

AnalyticsService::AnalyticsService(AnalyticsSettings settings) : _settings(std::move(settings)) {
  Load();
  // Started last, so the thread finds the queue and numbers already loaded.
  _thread = std::thread([this] { Loop(); });
}

AnalyticsService::~AnalyticsService() {
  {
    std::lock_guard<std::mutex> lock(_mutex);
    _flushing = true;
  }
  _wake.notify_all();
  // _flushing is set before this wait so that a pause after a failed post is cut short. Without a
  // collector nothing would drain the queue, so the wait is skipped.
  if (!_settings.collector.empty()) WaitUntilSent(_settings.flushOnExitMs);
  {
    std::lock_guard<std::mutex> lock(_mutex);
    _stop = true;
  }
  _wake.notify_all();
  if (_thread.joinable()) _thread.join();
}

void AnalyticsService::Load() {
  // Only reads: the folder and its files are made when the first event is kept (a read-only save folder stays
  // untouched by a run that records nothing).
  if (_settings.folder.empty()) {
    _install = RandomId();
    return;
  }
  const fs::path dir = _settings.folder;
  _install = ReadAll(dir / "install");
  // Keeps hex digits only, which also strips the newline written after the id; a missing or empty
  // file leaves nothing and gets a new id.
  _install.erase(std::remove_if(_install.begin(), _install.end(), [](char c) { return !std::isxdigit(static_cast<unsigned char>(c)); }),
                 _install.end());
  if (_install.empty()) {
    _install = RandomId();
    _installNew = true;
  }
  std::string sent = ReadAll(dir / "sent");
  _sentSeq = std::atoll(sent.c_str());
  _nextSeq = _sentSeq + 1;
  std::istringstream lines(ReadAll(dir / "queue"));
  std::string line;
  bool rewrite = false, damaged = false;
  while (std::getline(lines, line)) {
    auto j = nlohmann::json::parse(line, nullptr, false);
    // A line cut short by a crash, or anything else unreadable, is dropped (the rewrite below removes it).
    if (!j.is_object() || !j.contains("seq") || !j["seq"].is_number_integer()) {
      if (!line.empty()) rewrite = damaged = true;
      continue;
    }
    int64_t seq = j["seq"].get<int64_t>();
    _nextSeq = std::max(_nextSeq, seq + 1);
    if (seq <= _sentSeq) {
      rewrite = true;
      continue;
    }
    _queue.push_back({seq, line});
  }
  while (_queue.size() > _settings.maxQueued) {
    _queue.pop_front();
    rewrite = true;
  }
  if (damaged) Log::Warning("analytics: " + (dir / "queue").string() + ": unreadable lines dropped");
  if (rewrite) {
    std::lock_guard<std::mutex> lock(_mutex);
    RewriteQueueLocked();
  }
}

void AnalyticsService::RewriteQueueLocked() {
  if (_settings.folder.empty()) return;
  std::string text;
  for (auto& e : _queue) text += e.line + "\n";
  WriteWhole(fs::path(_settings.folder) / "queue", text);
}

void AnalyticsService::CustomData(const std::string& name, const nlohmann::json& parameters) {
  std::unique_lock<std::mutex> lock(_mutex);
  // One refused identifier is enough to drop the event, before it uses up a sequence number.
  if (!_refused.empty()) return;
  nlohmann::json event = {{"install", _install}, {"seq", _nextSeq++}, {"name", name},
                          {"params", parameters.is_object() ? parameters : nlohmann::json::object()},
                          {"time", NowMs()}};
  std::string line = event.dump();
  _queue.push_back({event["seq"].get<int64_t>(), line});
  if (!_settings.folder.empty()) {
    if (_installNew) {
      std::error_code ec;
      fs::create_directories(_settings.folder, ec);
      WriteWhole(fs::path(_settings.folder) / "install", _install + "\n");
      _installNew = false;
    }
    // Appended at once; the operating system keeps it when the program is killed right after.
    std::ofstream out(fs::path(_settings.folder) / "queue", std::ios::binary | std::ios::app);
    out << line << '\n';
  }
  // Over the limit the oldest event goes; appending cannot remove its line, so the whole file is
  // rewritten.
  if (_queue.size() > _settings.maxQueued) {
    _queue.pop_front();
    RewriteQueueLocked();
  }
  lock.unlock();
  _wake.notify_all();
}

void AnalyticsService::Flush() {
  {
    std::lock_guard<std::mutex> lock(_mutex);
    _kick = true;
  }
  _wake.notify_all();
}

void AnalyticsService::ProvideOptInConsent(const std::string& identifier, bool consent) {
  std::lock_guard<std::mutex> lock(_mutex);
  // Erasing first keeps an identifier in the list at most once, however often it is refused.
  std::erase(_refused, identifier);
  if (!consent) _refused.push_back(identifier);
}

bool AnalyticsService::ConsentRefused() const {
  std::lock_guard<std::mutex> lock(_mutex);
  return !_refused.empty();
}

size_t AnalyticsService::QueuedCount() const {
  std::lock_guard<std::mutex> lock(_mutex);
  return _queue.size();
}

int64_t AnalyticsService::SentCount() const {
  std::lock_guard<std::mutex> lock(_mutex);
  return _sentCount;
}

bool AnalyticsService::WaitUntilSent(int timeoutMs) {
  std::unique_lock<std::mutex> lock(_mutex);
  // _stop ends the wait early when the thread gives up; the result is still true only if the queue
  // is empty.
  return _drained.wait_for(lock, std::chrono::milliseconds(timeoutMs), [this] { return _queue.empty() || _stop; }) &&
         _queue.empty();
}

void AnalyticsService::WriteSent(int64_t seq) {
  if (!_settings.folder.empty()) WriteWhole(fs::path(_settings.folder) / "sent", std::to_string(seq) + "\n");
}

void AnalyticsService::Loop() {
  using Clock = std::chrono::steady_clock;
  int pause = 0;
  Clock::time_point nextTry = Clock::now();
  std::unique_lock<std::mutex> lock(_mutex);
  while (!_stop) {
    if (_settings.collector.empty() || _queue.empty()) {
      _drained.notify_all();
      _wake.wait(lock, [this] { return _stop || (!_settings.collector.empty() && !_queue.empty()); });
      continue;
    }
    // A pause after a failed post is kept whatever is queued or flushed meanwhile; only the end of the program
    // cuts it short.
    if (!_flushing && Clock::now() < nextTry) {
      _wake.wait_until(lock, nextTry, [this] { return _stop || _flushing; });
      continue;
    }
    _kick = false;
    // A batch size of zero or less counts as 1, and the queue is not empty here, so n is at least
    // 1 and _queue[n - 1] exists.
    const size_t n = std::min(_queue.size(), static_cast<size_t>(std::max(1, _settings.batchSize)));
    std::string body = "{\"events\":[";
    for (size_t i = 0; i < n; ++i) body += (i ? "," : "") + _queue[i].line;
    body += "]}";
    const int64_t lastSeq = _queue[n - 1].seq;
    // The lock is released for the post, so CustomData can go on queueing during a slow request.
    lock.unlock();
    HttpResponse r = HttpPostJson(_settings.collector, body, _settings.timeoutMs);
    if (r.ok) WriteSent(lastSeq);
    lock.lock();
    if (r.ok) {
      pause = 0;
      // Removes by number, not by count: CustomData may have dropped events from the front during
      // the post, and counting off n would then discard unsent ones.
      while (!_queue.empty() && _queue.front().seq <= lastSeq) {
        _queue.pop_front();
        ++_sentCount;
      }
      _sentSeq = lastSeq;
      // Until the queue is empty, sent lines stay in the file; Load skips them by the number in
      // the sent file.
      if (_queue.empty()) RewriteQueueLocked();
      continue;
    }
    if (_flushing) break;  // the program is ending: what is left goes out on the next run
    // The pause doubles up to the maximum: with backoffMs 1000 and maxBackoffMs 5000 it runs 1000,
    // 2000, 4000, 5000. A successful post resets it.
    pause = pause == 0 ? _settings.backoffMs : std::min(_settings.maxBackoffMs, pause * 2);
    nextTry = Clock::now() + std::chrono::milliseconds(pause);
  }
  // Also reached by the break above, where _stop is not yet set; setting it lets WaitUntilSent
  // return at once instead of using up its timeout.
  _stop = true;
  _drained.notify_all();
}

}  // namespace zr
