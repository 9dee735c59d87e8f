#include "app/Lint.h"

#include <algorithm>
#include <filesystem>
#include <memory>

#include "app/Game.h"
#include "game_registry.h"
#include "platform/core/Log.h"
#include "platform/runtime/Engine.h"
#include "platform/scene/Assets.h"
#include "platform/scene/SceneFile.h"

namespace zr {

namespace {

namespace fs = std::filesystem;

// JSON files below folder/sub, as paths relative to folder, sorted.
std::vector<std::string> JsonFilesUnder(const std::string& folder, const std::string& sub) {
  std::vector<std::string> out;
  std::error_code ec;
  fs::path root = fs::path(folder) / sub;
  if (!fs::is_directory(root, ec)) return out;
  for (auto it = fs::recursive_directory_iterator(root, ec); !ec && it != fs::recursive_directory_iterator();
       it.increment(ec)) {
    if (it->is_regular_file(ec) && it->path().extension() == ".json")
      out.push_back(fs::relative(it->path(), folder, ec).generic_string());
  }
  std::sort(out.begin(), out.end());
  return out;
}

}  // namespace

LintReport LintGame(const std::string& folder) {
  RegisterAllTypes();
  LintReport report;
  std::error_code ec;
  if (!fs::is_directory(folder, ec)) {
    report.unreadable = folder + ": not a game folder (no such folder)";
    return report;
  }
  if (!fs::exists(fs::path(folder) / "game.json", ec)) {
    report.unreadable = folder + ": not a game folder (no game.json)";
    return report;
  }
  // Copies of objects and data assets look for the store on the current engine.
  Engine engine;
  auto assets = std::make_shared<AssetStore>(folder);
  engine.SetService(assets);

  GameConfig game;
  report.files = 1;
  for (auto& e : CheckGameConfig(folder, &game)) report.findings.push_back(e);
  auto add = [&](std::vector<std::string> lines) {
    ++report.files;
    for (auto& l : lines) report.findings.push_back(std::move(l));
  };
  for (auto& s : game.scenes) add(LintFile(*assets, s.path, ContentKind::Scene));
  for (auto& p : JsonFilesUnder(folder, "prefabs")) add(LintFile(*assets, p, ContentKind::Prefab));
  for (auto& d : JsonFilesUnder(folder, "data")) add(LintFile(*assets, d, ContentKind::Data));
  // Episodes (delivered as bundles): their paths are relative to the episode folder.
  fs::path episodes = fs::path(folder) / "episodes";
  std::vector<std::string> ids;
  if (fs::is_directory(episodes, ec))
    for (auto& e : fs::directory_iterator(episodes, ec))
      if (e.is_directory()) ids.push_back(e.path().filename().string());
  std::sort(ids.begin(), ids.end());
  for (auto& id : ids) {
    const std::string root = (episodes / id).string(), prefix = "episodes/" + id + "/";
    auto store = std::make_shared<AssetStore>(root);
    engine.SetService(store);
    auto addEpisode = [&](std::vector<std::string> lines) {
      for (auto& l : lines) l = prefix + l;
      add(std::move(lines));
    };
    for (auto& p : JsonFilesUnder(root, "prefabs")) addEpisode(LintFile(*store, p, ContentKind::Prefab));
    for (auto& d : JsonFilesUnder(root, "data")) addEpisode(LintFile(*store, d, ContentKind::Data));
  }
  engine.SetService(assets);
  return report;
}

int RunLint(const std::string& folder, std::FILE* out, std::FILE* err) {
  auto sink = std::make_shared<StreamSink>(err, LogLevel::Warning);
  Log::AddSink(sink);
  LintReport r = LintGame(folder);
  Log::RemoveSink(sink);
  if (!r.unreadable.empty()) {
    std::fprintf(err, "zuravi lint: %s\n", r.unreadable.c_str());
    return 2;
  }
  for (auto& f : r.findings) std::fprintf(out, "%s\n", f.c_str());
  if (r.findings.empty()) {
    std::fprintf(out, "lint: %d files, no findings\n", r.files);
    return 0;
  }
  std::fprintf(out, "lint: %d files, %zu finding%s\n", r.files, r.findings.size(), r.findings.size() == 1 ? "" : "s");
  return 1;
}

}  // namespace zr
