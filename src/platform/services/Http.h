#pragma once
// Plain HTTP requests with libcurl for the small services (analytics batches, remote settings, the
// connectivity probe): one request, a whole-request time-out, no retries. Runs on the calling thread (a
// worker); never call it on the main thread.
#include <cstddef>
#include <string>

namespace zr {

struct HttpResponse {
  bool ok = false;   // the request completed with a 2xx status
  long status = 0;   // 0 when no answer came (refused, unreachable, timed out)
  std::string body;
  std::string error;  // why it failed, for logs
};

// GET of an http:// or https:// address; other schemes are refused without a request.
HttpResponse HttpGet(const std::string& address, int timeoutMs);
// The same, refusing a body longer than maxBodyBytes: the transfer stops there and the request fails.
HttpResponse HttpGet(const std::string& address, int timeoutMs, size_t maxBodyBytes);
// POST of a JSON body to an http:// or https:// address.
HttpResponse HttpPostJson(const std::string& address, const std::string& json, int timeoutMs);

}  // namespace zr
