#pragma once
// A fresh folder under the system's temporary folder, removed with its contents when the object goes.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <string>

namespace zr::test {

class TempDir {
 public:
  explicit TempDir(const std::string& prefix = "zr-test") {
    std::string pattern = (std::filesystem::temp_directory_path() / (prefix + "-XXXXXX")).string();
    if (mkdtemp(pattern.data()) == nullptr) ADD_FAILURE() << "cannot create a temporary folder";
    _path = pattern;
  }
  ~TempDir() {
    std::error_code ec;
    std::filesystem::remove_all(_path, ec);
  }
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  const std::filesystem::path& Path() const { return _path; }
  std::string Root() const { return _path.string(); }
  // Full path of a file inside the folder (nothing is created).
  std::string File(const std::string& relative) const { return (_path / relative).string(); }
  // Full path of a file inside the folder, with its parent folders created.
  std::string NewFile(const std::string& relative) const {
    auto p = _path / relative;
    std::error_code ec;
    std::filesystem::create_directories(p.parent_path(), ec);
    return p.string();
  }
  std::string operator/(const std::string& relative) const { return (_path / relative).string(); }
  // Writes a text file below the folder (sub-folders made as needed) and returns its relative path.
  std::string Write(const std::string& relative, const std::string& text) const {
    std::ofstream out(NewFile(relative), std::ios::binary);
    out << text;
    return relative;
  }

 private:
  std::filesystem::path _path;
};

}  // namespace zr::test
