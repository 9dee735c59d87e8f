/*
 * Packs the episode folders of a game into one zip each and writes a catalogue that describes
 * them. PackCommand reads the arguments and calls PackGame, which goes through the episodes in
 * sorted order, writes an archive, hashes the finished file and only then adds the bundle and its
 * entries to the catalogue in memory. EntryOf turns the place of a file in its episode folder into
 * its key and labels. The catalogue is written last and renamed into place, so a run that fails
 * earlier leaves a previous catalog.json alone.
 */
#include "app/Pack.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <vector>

#include "platform/services/AssetCatalog.h"
#include "platform/services/BundleArchive.h"
#include "platform/services/Sha256.h"

namespace zr {

namespace {

namespace fs = std::filesystem;

constexpr int64_t LARGE_BUNDLE = 8 * 1000 * 1000;  // bundles at least this large get progress lines

// Decimal megabytes of 1e6 bytes, the same unit as LARGE_BUNDLE: 8000000 gives "8.0 MB".
std::string Megabytes(int64_t bytes) {
  char text[32];
  std::snprintf(text, sizeof text, "%.1f MB", static_cast<double>(bytes) / 1e6);
  return text;
}

// An episode id becomes a file name ("<id>.zip") and the first part of its keys, so it may not
// hold a '/'. The signs '%', '?' and '#' have a meaning of their own in URLs.
bool IsPlainName(const std::string& name) {
  return IsSafeEntryName(name) && name.find('/') == std::string::npos && name.find('%') == std::string::npos &&
         name.find('?') == std::string::npos && name.find('#') == std::string::npos;
}

// The catalogue entry of one file of an episode, by where it lies in the episode folder.
CatalogEntry EntryOf(const std::string& episode, const std::string& bundle, const std::string& path) {
  // For episode "ep1": "prefabs/ui/Door.json" gets the key "ep1/ui/Door.prefab",
  // "data/Items/sword.json" gets "ep1/sword" and the extra label "Items", and "art/a.png" keeps
  // its path as "ep1/art/a.png".
  CatalogEntry e;
  e.bundle = bundle;
  e.path = path;
  e.labels.push_back(episode);
  fs::path p(path);
  auto first = p.begin()->string();
  if (first == "prefabs" && p.extension() == ".json") {
    std::string inner = fs::path(path.substr(std::string("prefabs/").size())).replace_extension().generic_string();
    e.key = episode + "/" + inner + ".prefab";
  } else if (first == "data" && p.extension() == ".json") {
    // The key holds the bare file name whatever subfolder the file lies in, so the data files of
    // an episode share one set of names.
    e.key = episode + "/" + p.stem().string();
    auto parts = std::distance(p.begin(), p.end());
    if (parts == 3) e.labels.push_back(std::next(p.begin())->string());  // data/<Label>/<name>.json
  } else {
    e.key = episode + "/" + path;
  }
  return e;
}

// The parsed words of a command line. A non-empty error means that parsing stopped there and the
// other fields may be incomplete.
struct Args {
  std::vector<std::string> positional;
  std::string out, port;
  bool help = false;
  std::string error;
};

// Starts at 2 because argv[1] is the verb. An option's value may follow an '=' or be the next
// word; that word is taken even when it starts with "--".
Args ParseCommandArgs(int argc, char** argv, const std::vector<std::string>& options) {
  Args a;
  for (int i = 2; i < argc; ++i) {
    std::string w = argv[i];
    if (w == "--help" || w == "-h") {
      a.help = true;
      continue;
    }
    if (w.rfind("--", 0) != 0) {
      a.positional.push_back(w);
      continue;
    }
    std::string name = w.substr(2), value;
    if (auto eq = name.find('='); eq != std::string::npos) {
      value = name.substr(eq + 1);
      name = name.substr(0, eq);
    } else if (i + 1 < argc) {
      value = argv[++i];
    } else {
      a.error = "--" + name + " needs a value";
      return a;
    }
    // Only names in options get past this point, and the assignment below puts all but "out" into
    // port, so a further option needs a case there too.
    if (std::find(options.begin(), options.end(), name) == options.end()) {
      a.error = "unknown option --" + name;
      return a;
    }
    (name == "out" ? a.out : a.port) = value;
  }
  return a;
}

const char* PACK_USAGE =
    "usage: zuravi pack GAME --out DIR\n"
    "  the catalogue (DIR/catalog.json) and one bundle per episode folder GAME/episodes/<id>/\n";

}  // namespace

Result<PackSummary> PackGame(const std::string& game, const std::string& outDir, std::FILE* out) {
  std::error_code ec;
  fs::path episodes = fs::path(game) / "episodes";
  if (!fs::is_directory(episodes, ec))
    return MakeError(episodes.string() + ": no episodes folder (an episode is a folder episodes/<id>/ of the game)");
  std::vector<std::string> ids;
  for (auto& d : fs::directory_iterator(episodes, ec))
    if (d.is_directory()) ids.push_back(d.path().filename().string());
  // Directory iteration has no fixed order; sorting gives the same catalogue for the same folders
  // on every machine.
  std::sort(ids.begin(), ids.end());
  if (ids.empty()) return MakeError(episodes.string() + ": no episode folders");
  fs::create_directories(outDir, ec);
  if (!fs::is_directory(outDir, ec)) return MakeError(outDir + ": the output folder cannot be made");

  AssetCatalog catalog;
  PackSummary summary;
  for (auto& id : ids) {
    if (!IsPlainName(id)) return MakeError((episodes / id).string() + ": \"" + id + "\" cannot be an episode id");
    const std::string bundle = id + ".zip";
    std::vector<BundleFile> files;
    int64_t bytes = 0;
    fs::path root = episodes / id;
    // Links to folders are followed, so what they point to is packed as if it lay in the episode.
    for (auto& f : fs::recursive_directory_iterator(root, fs::directory_options::follow_directory_symlink, ec)) {
      if (!f.is_regular_file()) continue;
      // The path inside the episode, with '/' on every platform. It is the name in the archive and
      // the path in the catalogue.
      std::string rel = f.path().lexically_relative(root).generic_string();
      if (!IsSafeEntryName(rel)) return MakeError(f.path().string() + ": not a file name a bundle may hold");
      files.push_back({f.path().string(), rel});
      bytes += static_cast<int64_t>(f.file_size());
    }
    // Sorted for the same reason as the ids: the order of files in archive and catalogue must not
    // depend on the disk.
    std::sort(files.begin(), files.end(), [](const BundleFile& a, const BundleFile& b) { return a.entry < b.entry; });
    if (files.empty()) return MakeError(root.string() + ": the episode has no files");
    std::fprintf(out, "pack: %s: %zu files, %s\n", id.c_str(), files.size(), Megabytes(bytes).c_str());
    std::fflush(out);
    int lastTenth = 0;
    // Stays empty for small bundles. For large ones it captures locals of this loop pass by
    // reference, so it may only be called while WriteBundle runs.
    std::function<void(int64_t)> progress;
    if (bytes >= LARGE_BUNDLE)
      progress = [&](int64_t done) {
        // With 9 of 30 MB done this is 3, printed as 30%. Each tenth is printed at most once, and
        // 100% is left to the "written" line.
        int tenth = static_cast<int>(done * 10 / std::max<int64_t>(bytes, 1));
        if (tenth <= lastTenth || tenth >= 10) return;
        lastTenth = tenth;
        std::fprintf(out, "pack: %s %d%% (%s of %s)\n", bundle.c_str(), tenth * 10, Megabytes(done).c_str(),
                     Megabytes(bytes).c_str());
        std::fflush(out);
      };
    fs::path archive = fs::path(outDir) / bundle;
    auto written = WriteBundle(archive.string(), files, progress);
    if (!written) return written.GetError();
    // Digest and size are taken from the closed archive on disk, so the catalogue describes the
    // very bytes that get delivered.
    auto digest = Sha256::OfFile(archive.string());
    if (!digest) return digest.GetError();
    CatalogBundle b{bundle, static_cast<int64_t>(fs::file_size(archive, ec)), digest.Value()};
    catalog.bundles.push_back(b);
    for (auto& f : files) catalog.entries.push_back(EntryOf(id, bundle, f.entry));
    summary.episodes++;
    summary.files += static_cast<int>(files.size());
    summary.bytes += b.size;
    std::fprintf(out, "pack: %s written (%s, sha256 %s)\n", bundle.c_str(), Megabytes(b.size).c_str(),
                 b.sha256.substr(0, 12).c_str());
    std::fflush(out);
  }
  fs::path catalogPath = fs::path(outDir) / "catalog.json";
  {
    // Written under another name first; the block closes the stream before the rename, and the
    // tested flush keeps an incomplete file from replacing the catalogue.
    std::ofstream o(catalogPath.string() + ".writing", std::ios::binary | std::ios::trunc);
    o << catalog.ToJson();
    if (!o.flush()) return MakeError(catalogPath.string() + ": cannot be written");
  }
  fs::rename(catalogPath.string() + ".writing", catalogPath, ec);
  if (ec) return MakeError(catalogPath.string() + ": cannot be written (" + ec.message() + ")");
  std::fprintf(out, "pack: %d episodes, %d files, %s in %s\n", summary.episodes, summary.files,
               Megabytes(summary.bytes).c_str(), outDir.c_str());
  return summary;
}

// Help is answered before errors, and the later checks run only while no error is set, so one
// problem is reported at a time.
int PackCommand(int argc, char** argv) {
  Args a = ParseCommandArgs(argc, argv, {"out"});
  if (a.help) {
    std::fputs(PACK_USAGE, stdout);
    return 0;
  }
  if (a.error.empty() && a.positional.size() != 1) a.error = "pack takes one game folder";
  if (a.error.empty() && a.out.empty()) a.error = "pack needs --out DIR";
  if (!a.error.empty()) {
    std::fprintf(stderr, "zuravi: %s\n%s", a.error.c_str(), PACK_USAGE);
    return 2;
  }
  auto r = PackGame(a.positional[0], a.out, stdout);
  if (!r) {
    std::fprintf(stderr, "zuravi pack: %s\n", r.ErrorMessage().c_str());
    return 2;
  }
  return 0;
}

}  // namespace zr
