/*
 * Sends one blocking HTTP request per call and returns its status, body and error text in an
 * HttpResponse. The public functions differ only in the arguments they give Perform, which sets up
 * a libcurl handle, lets Collect gather the body and releases the handle before returning. Nothing
 * is retried.
 */
#include "platform/services/Http.h"

#include <curl/curl.h>

#include <mutex>

namespace zr {

namespace {

struct Sink {
  std::string* body;
  size_t maxBytes;  // 0: no limit
  bool overLimit = false;
};

size_t Collect(char* data, size_t size, size_t count, void* user) {
  auto* sink = static_cast<Sink*>(user);
  // Tested before appending, so the body never exceeds the limit: with a limit of 100 and 80 bytes
  // held, 20 more fit and 30 end the transfer.
  if (sink->maxBytes && sink->body->size() + size * count > sink->maxBytes) {
    sink->overLimit = true;
    return 0;  // ends the transfer with a write error
  }
  sink->body->append(data, size * count);
  return size * count;
}

bool IsHttpAddress(const std::string& a) {
  return a.rfind("http://", 0) == 0 || a.rfind("https://", 0) == 0;
}

HttpResponse Perform(const std::string& address, const std::string* postBody, int timeoutMs, size_t maxBodyBytes = 0) {
  HttpResponse r;
  if (!IsHttpAddress(address)) {
    r.error = "not an http or https address: " + address;
    return r;
  }
  static std::once_flag init;
  std::call_once(init, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
  CURL* easy = curl_easy_init();
  if (!easy) {
    r.error = "libcurl could not start a request";
    return r;
  }
  char errorText[CURL_ERROR_SIZE] = {};
  curl_slist* headers = nullptr;
  curl_easy_setopt(easy, CURLOPT_URL, address.c_str());
  curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, Collect);
  Sink sink{&r.body, maxBodyBytes};
  curl_easy_setopt(easy, CURLOPT_WRITEDATA, &sink);
  curl_easy_setopt(easy, CURLOPT_ERRORBUFFER, errorText);
  // Limits the whole request including the body, unlike a stall limit: a slow but steady download
  // is cut too.
  curl_easy_setopt(easy, CURLOPT_TIMEOUT_MS, static_cast<long>(timeoutMs));
  curl_easy_setopt(easy, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(timeoutMs));
  curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(easy, CURLOPT_FOLLOWLOCATION, 1L);
  curl_easy_setopt(easy, CURLOPT_MAXREDIRS, 5L);
  curl_easy_setopt(easy, CURLOPT_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(easy, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
  if (postBody) {
    headers = curl_slist_append(headers, "Content-Type: application/json");
    // libcurl keeps only the pointer to the list, so it is freed after the transfer.
    curl_easy_setopt(easy, CURLOPT_HTTPHEADER, headers);
    curl_easy_setopt(easy, CURLOPT_POSTFIELDS, postBody->c_str());
    // The explicit size lets a body with zero bytes go out whole. The text itself is not copied,
    // so postBody must live until the transfer ends.
    curl_easy_setopt(easy, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(postBody->size()));
  }
  CURLcode code = curl_easy_perform(easy);
  if (code == CURLE_OK) {
    curl_easy_getinfo(easy, CURLINFO_RESPONSE_CODE, &r.status);
    // Any other status sets an error but keeps the body, so a caller can still read the server's
    // answer.
    r.ok = r.status >= 200 && r.status < 300;
    if (!r.ok) r.error = address + ": HTTP status " + std::to_string(r.status);
  } else if (sink.overLimit) {
    r.error = address + ": the body is longer than " + std::to_string(maxBodyBytes) + " bytes";
    r.body.clear();
  } else {
    r.error = address + ": " + (errorText[0] ? errorText : curl_easy_strerror(code));
  }
  if (headers) curl_slist_free_all(headers);
  curl_easy_cleanup(easy);
  return r;
}

}  // namespace

HttpResponse HttpGet(const std::string& address, int timeoutMs) { return Perform(address, nullptr, timeoutMs); }

// A maxBodyBytes of 0 means no limit, the same as the overload without it.
HttpResponse HttpGet(const std::string& address, int timeoutMs, size_t maxBodyBytes) {
  return Perform(address, nullptr, timeoutMs, maxBodyBytes);
}

HttpResponse HttpPostJson(const std::string& address, const std::string& json, int timeoutMs) {
  return Perform(address, &json, timeoutMs);
}

}  // namespace zr
