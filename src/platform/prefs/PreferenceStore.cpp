/*
 * Renders any preference store as JSON text and supplies a default Keys() built from Entries().
 * The dump walks Entries(), turns each value into JSON by its kind, and wraps it in a one-member
 * object named after the type.
 */
#include "platform/prefs/PreferenceStore.h"

#include <charconv>
#include <cmath>
#include <cstdlib>
#include <nlohmann/json.hpp>

namespace zr {

const char* PreferenceKindName(PreferenceEntry::Kind kind) {
  switch (kind) {
    case PreferenceEntry::Kind::Int: return "int";
    case PreferenceEntry::Kind::Float: return "float";
    case PreferenceEntry::Kind::String: return "string";
  }
  return "?";
}

std::vector<std::string> PreferenceStore::Keys() const {
  std::vector<std::string> keys;
  for (auto& entry : Entries()) keys.push_back(std::move(entry.key));
  return keys;
}

namespace {

// The float as a JSON number in its shortest round-tripping decimal form, or a string for NaN and infinities.
nlohmann::json FloatJson(double stored) {
  if (std::isnan(stored)) return "nan";
  if (std::isinf(stored)) return stored > 0 ? "inf" : "-inf";
  const float value = static_cast<float>(stored);
  char buffer[64];
  // Formatting the value as a float is what makes it short: 0.1f widened to double would print as
  // 0.10000000149011612, while its text "0.1" parsed back as a double prints as 0.1.
  auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer - 1, value);
  if (ec != std::errc()) return stored;
  *end = '\0';
  return std::strtod(buffer, nullptr);
}

}  // namespace

std::string DumpPreferencesJson(const PreferenceStore& store, int indent) {
  nlohmann::json root = nlohmann::json::object();
  for (const auto& entry : store.Entries()) {
    nlohmann::json value;
    switch (entry.kind) {
      case PreferenceEntry::Kind::Int: value = entry.intValue; break;
      case PreferenceEntry::Kind::Float: value = FloatJson(entry.floatValue); break;
      case PreferenceEntry::Kind::String: value = entry.text; break;
    }
    root[entry.key] = nlohmann::json{{PreferenceKindName(entry.kind), std::move(value)}};
  }
  // The replace handler substitutes invalid UTF-8; the library's default handler would throw here.
  return root.dump(indent, ' ', false, nlohmann::json::error_handler_t::replace);
}

}  // namespace zr
