#pragma once
// The preference store: 32-bit integers, floats and texts under string keys, with has-key and delete.
//
// Semantics shared by every implementation:
// - An absent key reads as the caller's default (0, 0.0f, "" unless another default is passed).
// - A key holds exactly one type. Reading it as another type gives the default; setting it with another type
//   replaces both its value and its type.
// - Texts are byte strings kept exactly as given: TAB, ":", JSON, Japanese (UTF-8), anything but NUL bytes.
// - Keys() and Entries() are sorted by key in byte order.
// - No call throws. Implementations that can fail to write (the SQLite file store) log an error naming the
//   file and the key and keep the value readable in memory; see SqlitePreferenceStore.h.
//
// DumpPreferencesJson() renders every entry as one JSON object keyed by preference key; each value is an
// object with exactly one member whose name is the type and whose value is the stored value:
//
//   {
//     "1": {"string": "door1:Open\tdoor2:Close"},
//     "SavedLevel": {"int": 1},
//     "ZuraviRozorov_Data_Volume": {"float": 0.5}
//   }
//
// Floats are written in the shortest decimal form that reads back as the same float (0.1f prints as 0.1).
// JSON has no NaN or infinity, so those floats are written as the strings "nan", "inf" and "-inf". Bytes of a
// key or text that are not valid UTF-8 are replaced by U+FFFD in the dump (the store itself keeps them).
#include <cstdint>
#include <string>
#include <vector>

namespace zr {

struct PreferenceEntry {
  enum class Kind { Int, Float, String };

  std::string key;
  Kind kind = Kind::Int;
  int64_t intValue = 0;     // set when kind == Int (always within the 32-bit range)
  double floatValue = 0.0;  // set when kind == Float (exactly the stored float)
  std::string text;         // set when kind == String
};

const char* PreferenceKindName(PreferenceEntry::Kind kind);  // "int", "float", "string"

class PreferenceStore {
 public:
  virtual ~PreferenceStore() = default;

  virtual bool HasKey(const std::string& key) const = 0;
  virtual int GetInt(const std::string& key, int def = 0) const = 0;
  virtual float GetFloat(const std::string& key, float def = 0) const = 0;
  virtual std::string GetString(const std::string& key, const std::string& def = "") const = 0;

  virtual void SetInt(const std::string& key, int value) = 0;
  virtual void SetFloat(const std::string& key, float value) = 0;
  virtual void SetString(const std::string& key, const std::string& value) = 0;
  // Removing an absent key does nothing.
  virtual void DeleteKey(const std::string& key) = 0;

  virtual std::vector<PreferenceEntry> Entries() const = 0;
  virtual std::vector<std::string> Keys() const;
};

// The whole store as JSON text (shape above), indented by `indent` spaces (-1: one line).
std::string DumpPreferencesJson(const PreferenceStore& store, int indent = 2);

}  // namespace zr
