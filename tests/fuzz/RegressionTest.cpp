// Every input kept in tests/fuzz/regressions/<target>/ (crashes and faults found by fuzzing, and the inputs
// of faults mended by hand) and every seed of tests/fuzz/seeds/<target>/ goes through the same entry point as
// the fuzz target, in the normal test run.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "FuzzEntries.h"

namespace {

namespace fs = std::filesystem;

std::vector<fs::path> FilesUnder(const fs::path& dir) {
  std::vector<fs::path> out;
  std::error_code ec;
  if (!fs::is_directory(dir, ec)) return out;
  for (auto& e : fs::directory_iterator(dir, ec))
    if (e.is_regular_file() && e.path().filename().string()[0] != '.') out.push_back(e.path());
  std::sort(out.begin(), out.end());
  return out;
}

class FuzzInputs : public ::testing::TestWithParam<const char*> {};

TEST_P(FuzzInputs, KeptInputsRunCleanThroughTheirEntryPoint) {
  const std::string target = GetParam();
  auto entry = zr::fuzz::EntryByName(target);
  ASSERT_NE(entry, nullptr);
  const fs::path root = fs::path(ZR_FUZZ_DIR);
  std::vector<fs::path> files = FilesUnder(root / "regressions" / target);
  ASSERT_FALSE(files.empty()) << "no kept inputs for " << target;
  for (auto& f : FilesUnder(root / "seeds" / target)) files.push_back(f);
  // The sample game's files are the seeds of the fuzz runs (scripts/fuzz) and must pass as well.
  const fs::path sample = fs::path(ZR_CONTENT_DIR) / "sample";
  std::vector<fs::path> seedDirs;
  if (target == "content") seedDirs = {sample / "scenes", sample / "data"};
  if (target == "script") seedDirs = {root.parent_path() / "scripts"};
  if (target == "game") files.push_back(sample / "game.json");
  for (auto& d : seedDirs)
    for (auto& f : FilesUnder(d)) files.push_back(f);
  for (const fs::path& file : files) {
    std::ifstream in(file, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    const std::string bytes = ss.str();
    EXPECT_TRUE(entry(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size())) << file;
  }
}

INSTANTIATE_TEST_SUITE_P(Targets, FuzzInputs, ::testing::Values("content", "game", "level_store", "script"),
                         [](const auto& info) { return std::string(info.param); });

}  // namespace
