/*
 * Layers three JSON objects: defaults, values in force and values fetched but not yet in force.
 * Fetch reads the source on the worker and returns a closure that stores the result on the
 * delivering thread. Activate then moves the fetched object into force and writes the cache, which
 * the constructor loads on the next start. Lookups consult the values in force first and the
 * defaults second, so a fetch alone changes no value that Value returns.
 */
#include "platform/services/RemoteValues.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>

#include "platform/core/Log.h"
#include "platform/runtime/Engine.h"
#include "platform/services/Http.h"
#include "platform/services/ServiceWorker.h"

namespace zr {

namespace fs = std::filesystem;

namespace {

// Returns null and fills *error on failure, so callers need only test is_object().
nlohmann::json ReadObjectFile(const std::string& path, std::string* error) {
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    *error = path + ": cannot be read";
    return nullptr;
  }
  std::stringstream s;
  s << in.rdbuf();
  // The flags turn exceptions off and let the file contain comments; the parse of an HTTP answer
  // in Fetch does not accept comments.
  auto j = nlohmann::json::parse(s.str(), nullptr, false, true);
  if (!j.is_object()) {
    *error = path + ": expected a JSON object";
    return nullptr;
  }
  return j;
}

}  // namespace

RemoteValues::RemoteValues() = default;

RemoteValues::RemoteValues(Engine* engine, RemoteValuesSettings settings)
    : _settings(std::move(settings)), _worker(std::make_unique<ServiceWorker>(engine)) {
  std::error_code ec;
  if (!_settings.cachePath.empty() && fs::exists(_settings.cachePath, ec)) {
    std::string error;
    auto j = ReadObjectFile(_settings.cachePath, &error);
    if (j.is_object()) _active = std::move(j);
    else Log::Warning("remote values: " + error + "; starting from the defaults");
  }
}

// Defined here because destroying the unique_ptr needs the complete ServiceWorker type, which the
// header only declares.
RemoteValues::~RemoteValues() = default;

void RemoteValues::SetDefaults(nlohmann::json defaults) {
  if (defaults.is_object()) _defaults = std::move(defaults);
}

std::vector<std::string> RemoteValues::Keys() const {
  std::set<std::string> keys;
  // _fetched is null before the first successful fetch and after Activate, hence the type test.
  // The set merges keys found in several layers and sorts them.
  for (auto* j : {&_defaults, &_active, &_fetched})
    if (j->is_object())
      for (auto& [k, v] : j->items()) keys.insert(k);
  return {keys.begin(), keys.end()};
}

void RemoteValues::Fetch(std::function<void(RemoteFetchStatus, const nlohmann::json&)> done,
                         const nlohmann::json& postBody) {
  _status = RemoteFetchStatus::Pending;
  // A default-constructed object has no worker until its first fetch, which binds it to the engine
  // current at that moment.
  if (!_worker) _worker = std::make_unique<ServiceWorker>(Engine::Current());
  std::weak_ptr<int> alive = _alive;
  // The job gets copies, so the worker thread reads no members; they are touched only in the
  // closure it returns.
  const std::string source = _settings.source;
  const int timeout = _settings.timeoutMs;
  const std::string post = postBody.is_null() ? std::string() : postBody.dump();
  _worker->Run([this, alive, source, timeout, post, done]() -> std::function<void()> {
    // A body that stays null is the sign of failure for the closure below.
    nlohmann::json body;
    std::string error;
    if (source.empty()) {
      error = "no address is set";
    } else if (source.rfind("http://", 0) == 0 || source.rfind("https://", 0) == 0) {
      HttpResponse r = post.empty() ? HttpGet(source, timeout) : HttpPostJson(source, post, timeout);
      if (r.ok) {
        body = nlohmann::json::parse(r.body, nullptr, false);
        if (!body.is_object()) {
          body = nullptr;
          error = source + ": the answer is not a JSON object";
        }
      } else {
        error = r.error;
      }
    } else {
      body = ReadObjectFile(source, &error);
    }
    const bool remote = source.rfind("http://", 0) == 0 || source.rfind("https://", 0) == 0;
    return [this, alive, body, error, done, remote] {
      // _alive dies with this object, so a closure that runs later leaves before touching a member
      // or calling done.
      if (alive.expired()) return;
      // A failed fetch leaves _fetched alone, so an earlier result can still be activated.
      _status = body.is_object() ? RemoteFetchStatus::Success : RemoteFetchStatus::Failure;
      if (_status == RemoteFetchStatus::Success) _fetched = body;
      // A missing connection is normal play; a broken file of the game is the author's to mend.
      else if (remote || error == "no address is set") Log::Debug("remote values: fetch failed: " + error);
      else Log::Warning("remote values: " + error);
      if (done) done(_status, body);
    };
  });
}

bool RemoteValues::Activate() {
  if (!_fetched.is_object()) return false;
  _active = std::move(_fetched);
  // Back to null, so a second Activate returns false until another fetch succeeds.
  _fetched = nullptr;
  if (!_settings.cachePath.empty()) {
    std::string tmp = _settings.cachePath + ".tmp";
    {
      std::ofstream out(tmp, std::ios::binary | std::ios::trunc);
      out << _active.dump(2) << '\n';
    }
    std::error_code ec;
    fs::rename(tmp, _settings.cachePath, ec);
  }
  return true;
}

nlohmann::json RemoteValues::Value(const std::string& key) const {
  // A key activated with the value null still counts as found and hides its default.
  if (auto it = _active.find(key); it != _active.end()) return *it;
  if (auto it = _defaults.find(key); it != _defaults.end()) return *it;
  return nullptr;
}

std::string RemoteValues::StringValue(const std::string& key) const {
  nlohmann::json v = Value(key);
  if (v.is_string()) return v.get<std::string>();
  if (v.is_null()) return "";
  // Other types come back as JSON text: the number 3 gives "3" and true gives "true".
  return v.dump();
}

// Without a worker no fetch was ever started, so there is nothing to wait for.
bool RemoteValues::WaitForFetch(int timeoutMs) { return !_worker || _worker->WaitIdle(timeoutMs); }

}  // namespace zr
