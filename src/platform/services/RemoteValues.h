#pragma once
// Remote values on the desktop, for the app platform's remote configuration and the game services' remote
// settings: a JSON object read from a file or fetched from an http(s) address on a worker thread, then, when
// activated, in force until the next activation. Defaults answer keys the activated values lack. The activated
// values are kept in the save folder, so a run without a connection starts from the last ones.
//
// Fetch results arrive in the frame loop's callbacks step; nothing waits for them.
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace zr {

class Engine;
class ServiceWorker;

enum class RemoteFetchStatus { None, Pending, Success, Failure };

struct RemoteValuesSettings {
  std::string source;     // an http(s) address or a file path; "" fetches nothing (every fetch fails)
  std::string cachePath;  // where activated values are kept ("" keeps them in memory)
  int timeoutMs = 3000;
};

class RemoteValues {
 public:
  RemoteValues();
  RemoteValues(Engine* engine, RemoteValuesSettings settings);
  virtual ~RemoteValues();

  void SetDefaults(nlohmann::json defaults);
  // Every key known: activated, fetched and default ones, sorted.
  std::vector<std::string> Keys() const;
  // Fetches the source (postBody: posted to an http(s) source instead of a plain GET). done gets the status
  // and the whole body read (null on failure), in the callbacks step of a later frame.
  void Fetch(std::function<void(RemoteFetchStatus, const nlohmann::json&)> done = nullptr,
             const nlohmann::json& postBody = nullptr);
  RemoteFetchStatus LastFetchStatus() const { return _status; }
  // Puts the last fetched values in force; false when nothing new was fetched.
  bool Activate();

  // The value in force for key: activated, else the default, else null.
  nlohmann::json Value(const std::string& key) const;
  std::string StringValue(const std::string& key) const;
  const RemoteValuesSettings& Settings() const { return _settings; }
  // Blocks until a fetch in flight has finished on the worker (its result still waits for the frame loop).
  bool WaitForFetch(int timeoutMs);

 private:
  RemoteValuesSettings _settings;
  std::unique_ptr<ServiceWorker> _worker;
  nlohmann::json _defaults = nlohmann::json::object(), _fetched, _active = nlohmann::json::object();
  RemoteFetchStatus _status = RemoteFetchStatus::None;
  std::shared_ptr<int> _alive = std::make_shared<int>(0);
};

// The two services the game reads (one of each per engine).
class AppRemoteConfig : public RemoteValues {
 public:
  using RemoteValues::RemoteValues;
};
class GameRemoteSettings : public RemoteValues {
 public:
  using RemoteValues::RemoteValues;
};

}  // namespace zr
