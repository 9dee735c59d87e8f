/*
 * Downloads an address into a file or a string with libcurl, trying again after failures that may
 * pass. FetchToFile and FetchText own the retry loop; a round fills a Sink, lets Perform drive one
 * transfer and has Judge choose between success, another try and giving up. Received bytes travel
 * from libcurl through WriteBody into the file or string and, when a digest is wanted, on to an
 * AsyncDigest thread. The Sink lives for one attempt, while the file and the digest carry over,
 * which is what makes resuming possible.
 */
#include "platform/services/Fetch.h"

#include <curl/curl.h>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <deque>
#include <filesystem>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/services/Sha256.h"

namespace zr {

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

void GlobalInit() {
  static std::once_flag once;
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

bool StartsWith(const std::string& s, const char* prefix) { return s.rfind(prefix, 0) == 0; }

// Escapes each part between slashes on its own, because curl_easy_escape would turn the slashes
// into %2F as well: "a b/c" becomes "a%20b/c". The loop runs while start <= size so that a
// trailing slash still yields its empty last part.
std::string EscapePath(const std::string& path) {
  GlobalInit();
  std::string out;
  size_t start = 0;
  while (start <= path.size()) {
    size_t slash = path.find('/', start);
    std::string part = path.substr(start, slash == std::string::npos ? std::string::npos : slash - start);
    if (char* e = curl_easy_escape(nullptr, part.c_str(), static_cast<int>(part.size()))) {
      out += e;
      curl_free(e);
    }
    if (slash == std::string::npos) break;
    out += '/';
    start = slash + 1;
  }
  return out;
}

// Feeds a digest on a thread of its own, so that hashing overlaps the transfer. Blocks are copied; the queue
// is bounded so that a slow digest holds the transfer back rather than memory growing.
class AsyncDigest {
 public:
  // The thread starts in the body, not in the initialiser list, because Run uses the mutex and the
  // queue, which are declared after _thread and have to be constructed first.
  explicit AsyncDigest(Sha256* digest) : _digest(digest) {
    if (_digest) _thread = std::thread([this] { Run(); });
  }
  // Blocks still queued are hashed before the thread ends, since Run returns only once the queue
  // is empty. The digest must outlive this object.
  ~AsyncDigest() {
    if (!_digest) return;
    {
      std::lock_guard lock(_mutex);
      _stop = true;
    }
    _wake.notify_all();
    _thread.join();
  }
  explicit operator bool() const { return _digest != nullptr; }
  void Add(const char* data, size_t n) {
    if (!_digest || n == 0) return;
    std::unique_lock lock(_mutex);
    // The limit is tested before the block is added, so the queue can pass 16 MiB by up to one
    // block. A single large block therefore never waits forever.
    _room.wait(lock, [&] { return _queued < LIMIT; });
    _blocks.emplace_back(data, n);
    _queued += n;
    _wake.notify_one();
  }
  // Waits until every block added so far is in the digest.
  void Flush() {
    if (!_digest) return;
    std::unique_lock lock(_mutex);
    _room.wait(lock, [&] { return _blocks.empty() && !_busy; });
  }

 private:
  static constexpr size_t LIMIT = 16 << 20;
  Sha256* _digest;
  std::thread _thread;
  std::mutex _mutex;
  std::condition_variable _wake, _room;
  std::deque<std::string> _blocks;
  // Bytes waiting or being hashed right now; Run subtracts a block only after the digest has taken
  // it.
  size_t _queued = 0;
  bool _busy = false, _stop = false;

  void Run() {
    for (;;) {
      std::string block;
      {
        std::unique_lock lock(_mutex);
        _wake.wait(lock, [&] { return _stop || !_blocks.empty(); });
        if (_blocks.empty()) return;
        block = std::move(_blocks.front());
        _blocks.pop_front();
        // Set under the same lock as the pop. Otherwise Flush could see an empty queue while the
        // last block is still being hashed, and return too early.
        _busy = true;
      }
      // Hashing runs without the lock, so the transfer can queue more blocks meanwhile.
      _digest->Add(block.data(), block.size());
      {
        std::lock_guard lock(_mutex);
        _queued -= block.size();
        _busy = false;
      }
      // Both Add (waiting for room) and Flush (waiting for idle) sleep on _room, so all of them
      // are woken to test their own condition.
      _room.notify_all();
    }
  }
};

// One transfer attempt's outcome.
struct Attempt {
  // Stays CURLE_OK when the attempt was cancelled or stalled, so those two flags have to be looked
  // at first.
  CURLcode code = CURLE_OK;
  long status = 0;
  bool stalled = false;
  bool cancelled = false;
  std::string curlError;
};

// What WriteBody needs during one attempt. When file is null the body goes to text, so one of the
// two must be set. checkedStatus and refused start fresh for every attempt.
struct Sink {
  std::FILE* file = nullptr;        // fetch to a file
  std::string* text = nullptr;      // fetch to memory
  AsyncDigest* digest = nullptr;
  // Starts at the resume offset, not at 0, so progress reports the size of the whole file:
  // resuming at 700 and receiving 100 reports 800.
  int64_t* bytes = nullptr;         // bytes in the file / text
  int64_t resumeFrom = 0;
  bool checkedStatus = false;
  bool refused = false;             // an error status: the body is not content
  CURL* easy = nullptr;
  const FetchProgress* progress = nullptr;
  Clock::time_point lastByte;
};

size_t WriteBody(char* data, size_t size, size_t count, void* user) {
  auto* s = static_cast<Sink*>(user);
  size_t n = size * count;
  // Pushes back the stall limit that Perform checks; dropped error pages count as activity too.
  s->lastByte = Clock::now();
  if (!s->checkedStatus) {
    s->checkedStatus = true;
    long status = 0;
    curl_easy_getinfo(s->easy, CURLINFO_RESPONSE_CODE, &status);
    if (status >= 300) s->refused = true;
  }
  if (s->refused) return n;  // an error page is read and dropped
  if (s->file) {
    // Returning less than n makes libcurl end the transfer with a write error.
    if (std::fwrite(data, 1, n, s->file) != n) return 0;
  } else {
    s->text->append(data, n);
  }
  if (s->digest) s->digest->Add(data, n);
  *s->bytes += static_cast<int64_t>(n);
  if (s->progress && *s->progress) (*s->progress)(*s->bytes);
  return n;
}

// Runs one transfer through the multi interface instead of curl_easy_perform, so that the loop
// regains control between steps and can test for cancelling and stalling. It does not judge the
// result; the Attempt goes to Judge.
Attempt Perform(const std::string& address, Sink& sink, const FetchOptions& o, const std::atomic<bool>* cancel) {
  Attempt a;
  CURL* easy = curl_easy_init();
  CURLM* multi = curl_multi_init();
  char errorText[CURL_ERROR_SIZE] = {};
  sink.easy = easy;
  curl_easy_setopt(easy, CURLOPT_URL, address.c_str());
  curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, WriteBody);
  curl_easy_setopt(easy, CURLOPT_WRITEDATA, &sink);
  curl_easy_setopt(easy, CURLOPT_ERRORBUFFER, errorText);
  curl_easy_setopt(easy, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(o.connectTimeoutMs));
  // Keeps libcurl from using signals for its time-outs, which does not suit a worker thread.
  curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(easy, CURLOPT_FOLLOWLOCATION, 1L);
  curl_easy_setopt(easy, CURLOPT_MAXREDIRS, 5L);
  curl_easy_setopt(easy, CURLOPT_PROTOCOLS_STR, "http,https,file");
  // file is missing here on purpose: a local file can be the starting address but not the target
  // of a redirect.
  curl_easy_setopt(easy, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(easy, CURLOPT_BUFFERSIZE, 512L * 1024L);
  if (sink.resumeFrom > 0) curl_easy_setopt(easy, CURLOPT_RESUME_FROM_LARGE, static_cast<curl_off_t>(sink.resumeFrom));
  curl_multi_add_handle(multi, easy);
  // The stall clock starts before connecting, so connection time counts as silence until the first
  // body bytes arrive.
  sink.lastByte = Clock::now();
  int running = 1;
  while (running) {
    if (curl_multi_perform(multi, &running) != CURLM_OK) break;
    if (!running) break;
    // Waits at most 20 ms for network activity, which bounds how late a cancel or a stall is
    // noticed while nothing arrives.
    curl_multi_poll(multi, nullptr, 0, 20, nullptr);
    if (cancel && cancel->load()) {
      a.cancelled = true;
      break;
    }
    auto quiet = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - sink.lastByte).count();
    if (quiet > o.stallTimeoutMs) {
      a.stalled = true;
      break;
    }
  }
  if (!a.cancelled && !a.stalled) {
    int left = 0;
    // Assumes failure until libcurl reports a finished transfer; leaving the loop because
    // curl_multi_perform failed would otherwise pass as CURLE_OK.
    a.code = CURLE_RECV_ERROR;
    while (CURLMsg* m = curl_multi_info_read(multi, &left))
      if (m->msg == CURLMSG_DONE) a.code = m->data.result;
  }
  curl_easy_getinfo(easy, CURLINFO_RESPONSE_CODE, &a.status);
  a.curlError = errorText[0] ? errorText : curl_easy_strerror(a.code);
  curl_multi_remove_handle(multi, easy);
  curl_easy_cleanup(easy);
  curl_multi_cleanup(multi);
  return a;
}

// Sleeps in slices of at most 10 ms to notice a cancel quickly. Returns false when cancelled, even
// if that happens in the last slice.
bool SleepUnlessCancelled(int ms, const std::atomic<bool>* cancel) {
  auto end = Clock::now() + std::chrono::milliseconds(ms);
  while (Clock::now() < end) {
    if (cancel && cancel->load()) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(std::min(ms, 10)));
  }
  return !(cancel && cancel->load());
}

// 404 is final, while 408, 429 and 5xx answers may change on a later try.
bool PermanentStatus(long status) { return status >= 400 && status < 500 && status != 408 && status != 429; }

// One attempt judged: empty when it succeeded, else the reason; *permanent when retrying is pointless.
std::string Judge(const std::string& address, const Attempt& a, bool isFile, bool* permanent) {
  *permanent = false;
  if (a.cancelled) {
    *permanent = true;
    return address + ": cancelled";
  }
  if (a.stalled) return address + ": timed out (nothing received for a while)";
  // The status is tested before the libcurl code because WriteBody swallows error pages, so a 404
  // normally ends with CURLE_OK.
  if (a.status >= 300) {
    *permanent = PermanentStatus(a.status);
    return address + ": HTTP " + std::to_string(a.status);
  }
  if (a.code != CURLE_OK) {
    if (isFile && (a.code == CURLE_FILE_COULDNT_READ_FILE || a.code == CURLE_READ_ERROR)) *permanent = true;
    if (a.code == CURLE_UNSUPPORTED_PROTOCOL || a.code == CURLE_URL_MALFORMAT) *permanent = true;
    return address + ": " + a.curlError;
  }
  return "";
}

}  // namespace

bool IsRemoteAddress(const std::string& address) {
  return StartsWith(address, "http://") || StartsWith(address, "https://");
}

std::string JoinAddress(const std::string& base, const std::string& name) {
  std::string b = base;
  if (!IsRemoteAddress(b) && !StartsWith(b, "file://")) {
    std::error_code ec;
    b = "file://" + EscapePath(fs::absolute(fs::path(b), ec).lexically_normal().string());
  }
  while (!b.empty() && b.back() == '/') b.pop_back();
  return b + "/" + EscapePath(name);
}

// Each round first settles how many bytes the file holds, brings the digest level with them, and
// then requests only the rest. A digest passed in must be fresh, because an empty or missing file
// starts the transfer without resetting it.
Result<void> FetchToFile(const std::string& address, const std::string& path, int64_t expectedSize,
                         const FetchOptions& options, const FetchProgress& progress, Sha256* digest,
                         const std::atomic<bool>* cancel) {
  GlobalInit();
  const bool isFile = StartsWith(address, "file://");
  std::error_code ec;
  fs::create_directories(fs::path(path).parent_path(), ec);
  int64_t hashed = 0;  // bytes of the file that digest has seen
  std::string last = address + ": not fetched";
  const int attempts = std::max(1, options.attempts);
  for (int attempt = 0; attempt < attempts; ++attempt) {
    // With the defaults the pauses are 250, 500 and 1000 ms. The shift stops at 8, so 250 ms never
    // grows beyond 64 seconds.
    if (attempt > 0 && !SleepUnlessCancelled(options.backoffMs << std::min(attempt - 1, 8), cancel))
      return MakeError(address + ": cancelled");
    int64_t have = fs::exists(path, ec) ? static_cast<int64_t>(fs::file_size(path, ec)) : 0;
    if (ec) have = 0;
    if (expectedSize >= 0 && have > expectedSize) {
      fs::resize_file(path, 0, ec);
      have = 0;
    }
    // A partial file left by an earlier call has hashed at 0 and is read from the start. After a
    // cut transfer both numbers normally agree and nothing is reread.
    if (digest && hashed != have) {  // catch the digest up with what is already in the file
      // Called for its side effect: the code relies on it leaving the digest ready for new data,
      // and ignores the text.
      digest->HexDigest();
      hashed = 0;
      if (have > 0) {
        std::FILE* f = std::fopen(path.c_str(), "rb");
        std::vector<unsigned char> buf(1 << 20);
        int64_t left = have;
        while (f && left > 0) {
          size_t n = std::fread(buf.data(), 1, static_cast<size_t>(std::min<int64_t>(left, buf.size())), f);
          if (n == 0) break;
          digest->Add(buf.data(), n);
          left -= static_cast<int64_t>(n);
        }
        if (f) std::fclose(f);
        hashed = have - left;
        // A file that cannot be read back in full cannot be matched by the digest, so it is
        // emptied and fetched from the first byte.
        if (left != 0) {
          fs::resize_file(path, 0, ec);
          digest->HexDigest();
          hashed = have = 0;
        }
      }
    }
    if (progress) progress(have);
    if (expectedSize >= 0 && have == expectedSize) return {};
    std::FILE* f = std::fopen(path.c_str(), have > 0 ? "ab" : "wb");
    if (!f) return MakeError(path + ": cannot be written");
    int64_t bytes = have;
    Sink sink;
    AsyncDigest hashing(digest);
    sink.file = f;
    sink.digest = digest ? &hashing : nullptr;
    sink.bytes = &bytes;
    sink.resumeFrom = have;
    sink.progress = &progress;
    Attempt a = Perform(address, sink, options, cancel);
    if (sink.file) std::fclose(sink.file);
    // The digest thread must be idle before hashed may claim these bytes. If a failed write left
    // the file at another size, the next round sees the mismatch and rereads it.
    hashing.Flush();
    if (digest) hashed = bytes;
    // Has to come before Judge, which would treat 416 as a final 4xx answer. It also occurs when
    // the size is unknown and the file was already complete.
    if (a.status == 416) {  // the range is past the end: the file held something else; start over
      fs::resize_file(path, 0, ec);
      last = address + ": HTTP 416";
      continue;
    }
    // Emptying the file matters: with the old bytes kept, the next round would ask for the same
    // range and fail again.
    if (a.code == CURLE_RANGE_ERROR) {  // the server answers range requests with the whole file: start over
      fs::resize_file(path, 0, ec);
      last = address + ": the server does not resume transfers";
      continue;
    }
    bool permanent = false;
    std::string why = Judge(address, a, isFile, &permanent);
    if (!why.empty()) {
      last = why;
      if (a.status >= 300) {  // an error page is never kept
        // The file is then just the empty one opened above; a partial file from before is kept for
        // a later resume.
        if (have == 0) fs::remove(path, ec);
      }
      if (permanent) return MakeError(last);
      continue;
    }
    // The short file stays, so after 700 of 1000 bytes the next round asks from byte 700.
    if (expectedSize >= 0 && bytes < expectedSize) {
      last = address + ": the body ended after " + std::to_string(bytes) + " of " + std::to_string(expectedSize) +
             " bytes";
      continue;
    }
    // Too many bytes mean the address holds something other than expected, so there is no further
    // try.
    if (expectedSize >= 0 && bytes > expectedSize) {
      fs::resize_file(path, 0, ec);
      return MakeError(address + ": " + std::to_string(bytes) + " bytes where " + std::to_string(expectedSize) +
                       " were expected");
    }
    return {};
  }
  return MakeError(last + " (gave up after " + std::to_string(attempts) + " attempts)");
}

// Each attempt starts with an empty string, since nothing is resumed here; a partial body from a
// failed attempt is discarded.
Result<std::string> FetchText(const std::string& address, const FetchOptions& options,
                              const std::atomic<bool>* cancel) {
  GlobalInit();
  const bool isFile = StartsWith(address, "file://");
  std::string last;
  const int attempts = std::max(1, options.attempts);
  for (int attempt = 0; attempt < attempts; ++attempt) {
    if (attempt > 0 && !SleepUnlessCancelled(options.backoffMs << std::min(attempt - 1, 8), cancel))
      return MakeError(address + ": cancelled");
    std::string text;
    int64_t bytes = 0;
    Sink sink;
    sink.text = &text;
    sink.bytes = &bytes;
    Attempt a = Perform(address, sink, options, cancel);
    bool permanent = false;
    std::string why = Judge(address, a, isFile, &permanent);
    if (why.empty()) return text;
    last = why;
    if (permanent) return MakeError(last);
  }
  return MakeError(last + " (gave up after " + std::to_string(attempts) + " attempts)");
}

}  // namespace zr
