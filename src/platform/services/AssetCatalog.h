#pragma once
// The content catalogue: a JSON file at a base address that names the bundles (file name, size in bytes,
// SHA-256) and the entries they hold (key, labels, bundle, path inside the bundle, further bundles needed):
//
//   { "format": 1,
//     "bundles": [ { "name": "Ep1.zip", "size": 48213, "sha256": "9f86d0..." } ],
//     "entries": [ { "key": "Ep1/Level1.prefab", "bundle": "Ep1.zip", "path": "prefabs/Level1.json",
//                    "labels": ["Ep1"], "dependencies": [] } ] }
//
// Every problem is reported with the catalogue's address and the field ("…/catalog.json: bundles[0].sha256:
// expected 64 hex digits").
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "platform/core/Result.h"

namespace zr {

struct CatalogBundle {
  std::string name;
  int64_t size = 0;
  std::string sha256;  // lower case
};

struct CatalogEntry {
  std::string key;
  std::string bundle;
  std::string path;
  std::vector<std::string> labels;
  std::vector<std::string> dependencies;  // bundles needed besides its own
};

struct AssetCatalog {
  static constexpr int FORMAT = 1;
  std::string address;  // where it was read from
  std::string digest;   // SHA-256 of its text: a changed catalogue has another digest
  std::vector<CatalogBundle> bundles;
  std::vector<CatalogEntry> entries;

  const CatalogBundle* FindBundle(const std::string& name) const;
  // The entries of a key, or else of a label (in catalogue order); empty when neither is known.
  std::vector<const CatalogEntry*> Lookup(const std::string& keyOrLabel) const;

  static Result<AssetCatalog> Parse(const std::string& text, const std::string& address);
  std::string ToJson() const;
};

}  // namespace zr
