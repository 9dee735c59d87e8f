/*
 * Looks up named settings in one JSON object and finds the instance belonging to the current
 * engine.
 */
#include "platform/services/ServiceSettings.h"

#include "platform/runtime/Engine.h"

namespace zr {

ServiceSettings::ServiceSettings(nlohmann::ordered_json settings) {
  // Other JSON types are dropped, leaving the empty object from the member initializer.
  if (settings.is_object()) _settings = std::move(settings);
}

std::string ServiceSettings::Text(const std::string& key, const std::string& def) const {
  auto it = _settings.find(key);
  if (it == _settings.end() || !it->is_string()) return def;
  return it->get<std::string>();
}

bool ServiceSettings::Has(const std::string& key) const { return _settings.contains(key); }

const ServiceSettings& CurrentServiceSettings() {
  // Static, so the reference returned without an engine or service stays valid.
  static const ServiceSettings none;
  if (Engine* e = Engine::Current())
    if (const ServiceSettings* s = e->FindService<ServiceSettings>()) return *s;
  return none;
}

}  // namespace zr
