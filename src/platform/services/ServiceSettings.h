#pragma once
// The game's service settings: the "services" object of game.json, kept as written, read by the services and
// game code by name (addresses, keys, identifiers). One instance per engine (engine.Service<ServiceSettings>());
// the program installs it from game.json, tests set it directly. Without one every setting is absent.
#include <string>

#include <nlohmann/json.hpp>

namespace zr {

class Engine;

class ServiceSettings {
 public:
  ServiceSettings() = default;
  explicit ServiceSettings(nlohmann::ordered_json settings);

  // The text setting `key`; def when it is absent or not a text.
  std::string Text(const std::string& key, const std::string& def = "") const;
  bool Has(const std::string& key) const;
  const nlohmann::ordered_json& All() const { return _settings; }

 private:
  nlohmann::ordered_json _settings = nlohmann::ordered_json::object();
};

// The settings of the current engine; an empty set without an engine.
const ServiceSettings& CurrentServiceSettings();

}  // namespace zr
