#pragma once
// The preference store held in memory: used by tests and as the read cache of the file store.
#include <map>
#include <string>
#include <variant>

#include "platform/prefs/PreferenceStore.h"

namespace zr {

// One stored value; the alternative is the key's type (int, float, string).
using PreferenceValue = std::variant<int, float, std::string>;

PreferenceEntry::Kind PreferenceValueKind(const PreferenceValue& value);

class MemoryPreferenceStore : public PreferenceStore {
 public:
  bool HasKey(const std::string& key) const override;
  int GetInt(const std::string& key, int def = 0) const override;
  float GetFloat(const std::string& key, float def = 0) const override;
  std::string GetString(const std::string& key, const std::string& def = "") const override;

  void SetInt(const std::string& key, int value) override;
  void SetFloat(const std::string& key, float value) override;
  void SetString(const std::string& key, const std::string& value) override;
  void DeleteKey(const std::string& key) override;

  std::vector<PreferenceEntry> Entries() const override;
  std::vector<std::string> Keys() const override;

  // The stored value, or null when the key is absent. The pointer is valid until the next change.
  const PreferenceValue* Find(const std::string& key) const;
  void Put(const std::string& key, PreferenceValue value);
  // True when the key was present.
  bool Erase(const std::string& key);
  size_t Size() const { return _values.size(); }

 private:
  std::map<std::string, PreferenceValue, std::less<>> _values;
};

}  // namespace zr
