/*
 * Turns the text of a content catalogue into checked records, finds bundles and entries in them,
 * and writes them back as JSON. Parse reads the bundles before the entries, because an entry is
 * checked against the bundles accepted so far. Faults in single fields are gathered in one Reader,
 * so a single pass can report many of them, and a catalogue comes back only when that list is
 * empty. The pointers from FindBundle and Lookup lead into the catalogue's own vectors, so they
 * last only while it lives and its vectors stay unchanged.
 */
#include "platform/services/AssetCatalog.h"

#include <algorithm>
#include <set>

#include <nlohmann/json.hpp>

#include "platform/services/BundleArchive.h"
#include "platform/services/Sha256.h"

namespace zr {

namespace {

using nlohmann::json;

// Gives the wording for messages such as "expected a list, got null"; a field that is absent
// altogether is reported as "missing" instead.
std::string Kind(const json& j) {
  if (j.is_null()) return "null";
  if (j.is_boolean()) return "a truth value";
  if (j.is_number()) return "a number";
  if (j.is_string()) return "a text";
  if (j.is_array()) return "a list";
  return "an object";
}

// Collects problems instead of stopping at the first, so that the author of a catalogue can
// correct them together.
struct Reader {
  std::string address;
  std::vector<std::string> problems;
  void Fail(const std::string& field, const std::string& what) { problems.push_back(address + ": " + field + ": " + what); }

  // Returns whether the caller may go on with the field. An absent optional field counts as fine
  // and leaves *out alone, but a present one must be a non-empty text even when it is optional.
  bool Text(const json& o, const std::string& at, const char* name, std::string* out, bool required = true) {
    auto it = o.find(name);
    std::string field = at + "." + name;
    if (it == o.end()) {
      if (required) Fail(field, "missing");
      return !required;
    }
    if (!it->is_string() || it->get<std::string>().empty()) {
      Fail(field, "expected a non-empty text, got " + (it->is_string() ? std::string("an empty text") : Kind(*it)));
      return false;
    }
    *out = it->get<std::string>();
    return true;
  }
  // An absent list is allowed and leaves *out empty. A bad item is reported with its index and
  // skipped, and the rest of the list is still checked.
  void Texts(const json& o, const std::string& at, const char* name, std::vector<std::string>* out) {
    auto it = o.find(name);
    if (it == o.end()) return;
    std::string field = at + "." + name;
    if (!it->is_array()) return Fail(field, "expected a list of texts, got " + Kind(*it));
    for (size_t i = 0; i < it->size(); ++i) {
      const json& v = (*it)[i];
      if (!v.is_string() || v.get<std::string>().empty())
        Fail(field + "[" + std::to_string(i) + "]", "expected a non-empty text, got " + Kind(v));
      else out->push_back(v.get<std::string>());
    }
  }
};

}  // namespace

const CatalogBundle* AssetCatalog::FindBundle(const std::string& name) const {
  for (auto& b : bundles)
    if (b.name == name) return &b;
  return nullptr;
}

// Keys win: labels are searched only when no key matches. Parse does not refuse a repeated key, so
// one key can yield several entries.
std::vector<const CatalogEntry*> AssetCatalog::Lookup(const std::string& keyOrLabel) const {
  std::vector<const CatalogEntry*> out;
  if (keyOrLabel.empty()) return out;
  for (auto& e : entries)
    if (e.key == keyOrLabel) out.push_back(&e);
  if (!out.empty()) return out;
  for (auto& e : entries)
    if (std::find(e.labels.begin(), e.labels.end(), keyOrLabel) != e.labels.end()) out.push_back(&e);
  return out;
}

Result<AssetCatalog> AssetCatalog::Parse(const std::string& text, const std::string& address) {
  json root;
  try {
    root = json::parse(text);
  } catch (const json::parse_error& e) {
    // The library's message starts with its own exception tag; the cut keeps only the part from
    // "parse error" on, which holds the position and the reason.
    std::string what = e.what();
    if (auto p = what.find("parse error"); p != std::string::npos) what = what.substr(p);
    return MakeError(address + ": not a JSON catalogue (" + what + ")");
  }
  Reader r{address, {}};
  AssetCatalog c;
  c.address = address;
  // Taken over the raw text, so a change of spacing alone also gives another digest.
  c.digest = Sha256::OfText(text);
  if (!root.is_object()) return MakeError(address + ": expected a catalogue object, got " + Kind(root));
  for (auto it = root.begin(); it != root.end(); ++it)
    if (it.key() != "format" && it.key() != "bundles" && it.key() != "entries")
      r.Fail(it.key(), "unknown field (fields: format, bundles, entries)");
  // The value must be a JSON integer: 1.0 and "1" are both refused although they look equal to 1.
  if (auto f = root.find("format"); f == root.end()) r.Fail("format", "missing");
  else if (!f->is_number_integer() || f->get<int64_t>() != FORMAT)
    r.Fail("format", "expected " + std::to_string(FORMAT) + ", got " + f->dump());
  auto bundles = root.find("bundles");
  if (bundles == root.end()) r.Fail("bundles", "missing");
  else if (!bundles->is_array()) r.Fail("bundles", "expected a list, got " + Kind(*bundles));
  else {
    for (size_t i = 0; i < bundles->size(); ++i) {
      const json& b = (*bundles)[i];
      std::string at = "bundles[" + std::to_string(i) + "]";
      if (!b.is_object()) {
        r.Fail(at, "expected an object, got " + Kind(b));
        continue;
      }
      CatalogBundle bundle;
      // A failed check only clears ok, so the bundle's other fields are still examined and
      // reported; a bundle is added only when all of them passed.
      bool ok = r.Text(b, at, "name", &bundle.name);
      // The name becomes both a file name in the cache and the last part of an address. A slash
      // would lead into another folder, and "%" and "?" have a meaning of their own in an address.
      if (ok && (!IsSafeEntryName(bundle.name) || bundle.name.find('/') != std::string::npos ||
                 bundle.name.find('%') != std::string::npos || bundle.name.find('?') != std::string::npos)) {
        r.Fail(at + ".name", "\"" + bundle.name + "\" is not a plain file name");
        ok = false;
      }
      if (ok && c.FindBundle(bundle.name)) {
        r.Fail(at + ".name", "\"" + bundle.name + "\" is listed twice");
        ok = false;
      }
      auto size = b.find("size");
      // Zero is accepted; -1, 12.5 and "12" are refused.
      if (size == b.end()) r.Fail(at + ".size", "missing"), ok = false;
      else if (!size->is_number_integer() || size->get<int64_t>() < 0)
        r.Fail(at + ".size", "expected a whole number of bytes, got " + size->dump()), ok = false;
      else bundle.size = size->get<int64_t>();
      if (r.Text(b, at, "sha256", &bundle.sha256)) {
        if (!IsSha256Hex(bundle.sha256)) r.Fail(at + ".sha256", "expected 64 hex digits"), ok = false;
        // Hashes are later compared as plain text, so the case is settled here once.
        std::transform(bundle.sha256.begin(), bundle.sha256.end(), bundle.sha256.begin(),
                       [](unsigned char ch) { return static_cast<char>(std::tolower(ch)); });
      } else {
        ok = false;
      }
      if (ok) c.bundles.push_back(bundle);
    }
  }
  auto entries = root.find("entries");
  if (entries == root.end()) r.Fail("entries", "missing");
  else if (!entries->is_array()) r.Fail("entries", "expected a list, got " + Kind(*entries));
  else {
    for (size_t i = 0; i < entries->size(); ++i) {
      const json& e = (*entries)[i];
      std::string at = "entries[" + std::to_string(i) + "]";
      if (!e.is_object()) {
        r.Fail(at, "expected an object, got " + Kind(e));
        continue;
      }
      CatalogEntry entry;
      r.Text(e, at, "key", &entry.key);
      // When the bundle list itself is missing or is no list, that is already reported, and the
      // same complaint for each entry's bundle would only hide it.
      if (r.Text(e, at, "bundle", &entry.bundle) && bundles != root.end() && bundles->is_array() &&
          !c.FindBundle(entry.bundle))
        r.Fail(at + ".bundle", "no bundle \"" + entry.bundle + "\" in bundles");
      if (r.Text(e, at, "path", &entry.path) && !IsSafeEntryName(entry.path))
        r.Fail(at + ".path", "\"" + entry.path + "\" is not a path inside the bundle");
      r.Texts(e, at, "labels", &entry.labels);
      r.Texts(e, at, "dependencies", &entry.dependencies);
      for (size_t d = 0; d < entry.dependencies.size(); ++d)
        if (!c.FindBundle(entry.dependencies[d]))
          r.Fail(at + ".dependencies[" + std::to_string(d) + "]", "no bundle \"" + entry.dependencies[d] + "\" in bundles");
      c.entries.push_back(entry);
    }
  }
  // One problem is enough to refuse the whole catalogue; the message holds one problem per line,
  // in the order found.
  if (!r.problems.empty()) {
    std::string all;
    for (auto& p : r.problems) all += (all.empty() ? "" : "\n") + p;
    return MakeError(all);
  }
  return c;
}

// Uses the ordered JSON type so that fields come out in the order they are set here. An empty
// dependency list is left out, which Parse reads back as empty; address and digest are not
// written, as Parse sets them itself.
std::string AssetCatalog::ToJson() const {
  nlohmann::ordered_json j;
  j["format"] = FORMAT;
  j["bundles"] = nlohmann::ordered_json::array();
  for (auto& b : bundles) j["bundles"].push_back({{"name", b.name}, {"size", b.size}, {"sha256", b.sha256}});
  j["entries"] = nlohmann::ordered_json::array();
  for (auto& e : entries) {
    nlohmann::ordered_json o{{"key", e.key}, {"bundle", e.bundle}, {"path", e.path}, {"labels", e.labels}};
    if (!e.dependencies.empty()) o["dependencies"] = e.dependencies;
    j["entries"].push_back(o);
  }
  return j.dump(1) + "\n";
}

}  // namespace zr
