#pragma once
// Content for tests of asset delivery: bundles written from files given in memory, and the catalogue naming
// them, ready to be served by a LoopbackServer or from a folder.
#include <filesystem>
#include <fstream>
#include <map>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "platform/services/AssetCatalog.h"
#include "platform/services/BundleArchive.h"
#include "platform/services/Sha256.h"
#include "support/TempDir.h"

namespace zr::test {

inline std::string ReadBytes(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

// Bytes that do not compress, so a bundle is about as large as its files.
inline std::string NoiseBytes(size_t size, unsigned seed = 7) {
  std::mt19937 rng(seed);
  std::string s(size, '\0');
  for (auto& c : s) c = static_cast<char>(rng() & 0xff);
  return s;
}

// A prefab file with one object carrying a TestProbe labelled label.
inline std::string ProbePrefab(const std::string& name, const std::string& label) {
  return R"({ "objects": [ { "name": ")" + name + R"(", "components": [ { "type": "TestProbe", "label": ")" + label +
         R"(" } ] } ] })";
}

class DeliveryContent {
 public:
  explicit DeliveryContent(const TempDir& dir) : _dir(dir) {}

  // A bundle holding files (path in the bundle -> bytes); entries are added with AddEntry.
  void AddBundle(const std::string& name, const std::map<std::string, std::string>& files) {
    std::vector<BundleFile> list;
    for (auto& [path, bytes] : files) {
      std::string source = _dir.Write("sources/" + name + "/" + path, bytes);
      list.push_back({_dir / source, path});
    }
    std::string archive = _dir / ("served/" + name);
    auto r = WriteBundle(archive, list);
    EXPECT_TRUE(r.Ok()) << (r ? "" : r.ErrorMessage());
    CatalogBundle b;
    b.name = name;
    b.sha256 = Sha256::OfFile(archive).Value();
    b.size = static_cast<int64_t>(std::filesystem::file_size(archive));
    _catalog.bundles.push_back(b);
  }
  void AddEntry(const std::string& key, const std::string& bundle, const std::string& path,
                std::vector<std::string> labels = {}, std::vector<std::string> dependencies = {}) {
    _catalog.entries.push_back({key, bundle, path, std::move(labels), std::move(dependencies)});
  }
  // The bundle's bytes as written.
  std::string Bytes(const std::string& name) const { return ReadBytes(_dir / ("served/" + name)); }
  int64_t Size(const std::string& name) const { return static_cast<int64_t>(Bytes(name).size()); }
  std::string CatalogText() const { return _catalog.ToJson(); }
  // The folder with the catalogue and the bundles (for a folder base address).
  std::string Folder() const {
    _dir.Write("served/catalog.json", CatalogText());
    return _dir / "served";
  }
  const AssetCatalog& Catalog() const { return _catalog; }

 private:
  const TempDir& _dir;
  AssetCatalog _catalog;
};

}  // namespace zr::test
