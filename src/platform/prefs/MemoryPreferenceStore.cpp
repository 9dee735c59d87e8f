/*
 * Keeps preferences in one sorted map from key to a variant, and answers every typed call from it.
 * Reads go through Find and yield the default when the key is absent or holds another type. SetInt
 * and SetFloat write through Put, which replaces value and type together; SetString first tries to
 * overwrite a stored text in place. Because the map is ordered by key, Entries and Keys come out
 * sorted without a separate sort.
 */
#include "platform/prefs/MemoryPreferenceStore.h"

namespace zr {

PreferenceEntry::Kind PreferenceValueKind(const PreferenceValue& value) {
  // The index follows the order of the alternatives in PreferenceValue, so reordering that variant
  // means changing these cases too.
  switch (value.index()) {
    case 0: return PreferenceEntry::Kind::Int;
    case 1: return PreferenceEntry::Kind::Float;
    default: return PreferenceEntry::Kind::String;
  }
}

const PreferenceValue* MemoryPreferenceStore::Find(const std::string& key) const {
  auto it = _values.find(key);
  return it == _values.end() ? nullptr : &it->second;
}

void MemoryPreferenceStore::Put(const std::string& key, PreferenceValue value) {
  auto it = _values.find(key);
  if (it == _values.end())
    _values.emplace(key, std::move(value));
  else
    it->second = std::move(value);
}

bool MemoryPreferenceStore::Erase(const std::string& key) {
  auto it = _values.find(key);
  if (it == _values.end()) return false;
  _values.erase(it);
  return true;
}

bool MemoryPreferenceStore::HasKey(const std::string& key) const { return Find(key) != nullptr; }

int MemoryPreferenceStore::GetInt(const std::string& key, int def) const {
  const PreferenceValue* value = Find(key);
  // get_if gives null when the variant holds another type, so a key set with SetFloat reads here
  // as the default instead of being converted.
  const int* stored = value ? std::get_if<int>(value) : nullptr;
  return stored ? *stored : def;
}

float MemoryPreferenceStore::GetFloat(const std::string& key, float def) const {
  const PreferenceValue* value = Find(key);
  const float* stored = value ? std::get_if<float>(value) : nullptr;
  return stored ? *stored : def;
}

std::string MemoryPreferenceStore::GetString(const std::string& key, const std::string& def) const {
  const PreferenceValue* value = Find(key);
  const std::string* stored = value ? std::get_if<std::string>(value) : nullptr;
  return stored ? *stored : def;
}

void MemoryPreferenceStore::SetInt(const std::string& key, int value) { Put(key, value); }
void MemoryPreferenceStore::SetFloat(const std::string& key, float value) { Put(key, value); }
void MemoryPreferenceStore::SetString(const std::string& key, const std::string& value) {
  // Rewriting a text reuses the stored one's storage.
  auto it = _values.find(key);
  // Only a key that already holds a text takes this path; an absent key or one holding a number
  // goes on to Put.
  if (it != _values.end())
    if (auto* text = std::get_if<std::string>(&it->second)) {
      *text = value;
      return;
    }
  Put(key, value);
}
void MemoryPreferenceStore::DeleteKey(const std::string& key) { Erase(key); }

std::vector<PreferenceEntry> MemoryPreferenceStore::Entries() const {
  std::vector<PreferenceEntry> entries;
  entries.reserve(_values.size());
  for (const auto& [key, value] : _values) {
    PreferenceEntry entry;
    entry.key = key;
    entry.kind = PreferenceValueKind(value);
    // Exactly one of the three get_if calls matches; the other two fields keep their defaults.
    if (const int* i = std::get_if<int>(&value)) entry.intValue = *i;
    if (const float* f = std::get_if<float>(&value)) entry.floatValue = *f;
    if (const std::string* s = std::get_if<std::string>(&value)) entry.text = *s;
    entries.push_back(std::move(entry));
  }
  return entries;
}

std::vector<std::string> MemoryPreferenceStore::Keys() const {
  std::vector<std::string> keys;
  keys.reserve(_values.size());
  for (const auto& [key, value] : _values) keys.push_back(key);
  return keys;
}

}  // namespace zr
