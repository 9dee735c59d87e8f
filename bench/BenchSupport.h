#pragma once
// Shared pieces of the benchmarks.
#include <stdlib.h>

#include <filesystem>
#include <string>

namespace zr::bench {

// A scratch folder under the system's temporary folder, removed at the end; Ok() is false when none could be made.
class BenchDir {
 public:
  explicit BenchDir(const std::string& prefix = "zr-bench") {
    std::string pattern = (std::filesystem::temp_directory_path() / (prefix + "-XXXXXX")).string();
    if (mkdtemp(pattern.data()) != nullptr) _path = pattern;
  }
  ~BenchDir() {
    std::error_code ec;
    if (!_path.empty()) std::filesystem::remove_all(_path, ec);
  }
  BenchDir(const BenchDir&) = delete;
  BenchDir& operator=(const BenchDir&) = delete;
  bool Ok() const { return !_path.empty(); }
  std::string Root() const { return _path.string(); }
  std::string File(const std::string& name) const { return (_path / name).string(); }

 private:
  std::filesystem::path _path;
};

}  // namespace zr::bench
