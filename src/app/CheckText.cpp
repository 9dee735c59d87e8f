/*
 * Reads the hint tables of one game folder and collects the texts holding characters that
 * HintJisChecker objects to. CheckGameTexts visits the game's own data/ first and then each
 * episode folder, CheckFolder picks out and loads the hint tables there, and CheckTable tests
 * their texts. One CheckTextReport is passed down by reference and gathers counts, findings and
 * errors from every folder. RunCheckText prints it and turns it into the exit code.
 */
#include "app/CheckText.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>

#include "game_registry.h"
#include "hints/HintJisChecker.h"
#include "hints/HintRecords.h"
#include "platform/runtime/Engine.h"
#include "platform/scene/Assets.h"
#include "platform/scene/SceneFile.h"

namespace zr {

namespace {

namespace fs = std::filesystem;

// Paths come back relative to root with forward slashes, and a missing data/ folder gives an empty
// list.
std::vector<std::string> DataFiles(const fs::path& root) {
  std::vector<std::string> out;
  std::error_code ec;
  fs::path data = root / "data";
  if (!fs::is_directory(data, ec)) return out;
  for (auto it = fs::recursive_directory_iterator(data, ec); !ec && it != fs::recursive_directory_iterator();
       it.increment(ec))
    if (it->is_regular_file(ec) && it->path().extension() == ".json")
      out.push_back(fs::relative(it->path(), root, ec).generic_string());
  // Directory iteration has no fixed order, so sorting keeps the report the same from run to run.
  std::sort(out.begin(), out.end());
  return out;
}

// "鷗 (U+9DD7)" for each character of a UTF-8 text.
std::string DescribeCharacters(const std::string& characters) {
  std::string out;
  for (size_t i = 0; i < characters.size();) {
    const auto b = static_cast<unsigned char>(characters[i]);
    // The lead byte's high bits give the sequence length, and 0x7F >> length masks them off. 鷗 is
    // E9 B7 97: length 3, E9 & 0x0F = 9, then six bits from each later byte give 0x9DD7.
    const size_t length = b < 0x80 ? 1 : (b >> 5) == 0x6 ? 2 : (b >> 4) == 0xE ? 3 : 4;
    const std::string ch = characters.substr(i, length);
    char32_t c = length == 1 ? b : b & (0x7F >> length);
    for (size_t k = 1; k < length && i + k < characters.size(); ++k)
      c = (c << 6) | (static_cast<unsigned char>(characters[i + k]) & 0x3F);
    char code[16];
    std::snprintf(code, sizeof code, "U+%04X", static_cast<unsigned>(c));
    out += (out.empty() ? "" : ", ") + ch + " (" + code + ")";
    i += length;
  }
  return out;
}

void CheckTable(const std::string& display, const EscapeGame_Hint& table, CheckTextReport& report) {
  ++report.tables;
  for (size_t i = 0; i < table.Hints.size(); ++i) {
    const HintAnswerImageItemEntity& r = table.Hints[i];
    auto check = [&](const std::string& field, const std::string& text) {
      if (text.empty()) return;
      // Counted before the test, so the total includes texts that pass, while empty fields are
      // left out.
      ++report.texts;
      // Line breaks are removed so that the quoted text stays on one output line.
      const std::string flat = WithoutLineBreaks(text);
      const std::string bad = HintJisChecker::TextCheckJIS(flat);
      if (bad.empty()) return;
      report.findings.push_back(display + ": Hints[" + std::to_string(i) + "] (progress " + std::to_string(r.progress) +
                                ")." + field + ": " + DescribeCharacters(bad) + " in \"" + flat + "\"");
    };
    check("hint", r.hint);
    check("answer", r.answer);
    for (size_t p = 0; p < r.answerArray.size(); ++p) check("answerArray[" + std::to_string(p) + "]", r.answerArray[p]);
  }
}

void CheckFolder(const fs::path& root, const std::string& prefix, CheckTextReport& report) {
  // Each folder gets its own engine and asset store, because file names are resolved against that
  // root. The prefix only makes the reported names relative to the game folder, as in
  // episodes/e1/data/hints.json.
  Engine engine;
  auto assets = std::make_shared<AssetStore>(root.string());
  engine.SetService(assets);
  for (const std::string& file : DataFiles(root)) {
    // Files of other types, and broken files, are lint's business; a hint table that cannot be read is reported.
    auto json = ReadJsonFile(assets->FullPath(file), file);
    // The type is read from the plain JSON first, so a record of another type is skipped without
    // being loaded.
    if (!json || !json.Value().is_object() || json.Value().value("type", std::string()) != "EscapeGame_Hint") continue;
    void* self = nullptr;
    std::string type;
    auto record = LoadDataFile(*assets, file, &self, &type);
    if (!record) {
      report.errors.push_back(prefix + record.ErrorMessage());
      continue;
    }
    if (auto* table = dynamic_cast<EscapeGame_Hint*>(record.Value().get())) CheckTable(prefix + file, *table, report);
  }
}

}  // namespace

CheckTextReport CheckGameTexts(const std::string& folder) {
  RegisterAllTypes();
  CheckTextReport report;
  std::error_code ec;
  if (!fs::exists(fs::path(folder) / "game.json", ec)) {
    report.unreadable = folder + ": not a game folder (no game.json)";
    return report;
  }
  CheckFolder(folder, "", report);
  fs::path episodes = fs::path(folder) / "episodes";
  std::vector<std::string> ids;
  if (fs::is_directory(episodes, ec))
    for (auto& e : fs::directory_iterator(episodes, ec))
      if (e.is_directory()) ids.push_back(e.path().filename().string());
  // Episodes are checked in name order, again for a repeatable report.
  std::sort(ids.begin(), ids.end());
  for (const std::string& id : ids) CheckFolder(episodes / id, "episodes/" + id + "/", report);
  return report;
}

int RunCheckText(const std::string& folder, std::FILE* out, std::FILE* err) {
  CheckTextReport report = CheckGameTexts(folder);
  if (!report.unreadable.empty()) {
    std::fprintf(err, "%s\n", report.unreadable.c_str());
    return 2;
  }
  for (const std::string& e : report.errors) std::fprintf(err, "%s\n", e.c_str());
  for (const std::string& f : report.findings) std::fprintf(out, "%s\n", f.c_str());
  std::fprintf(out, "check-text: %d hint table%s, %d text%s, %zu with characters outside the set\n", report.tables,
               report.tables == 1 ? "" : "s", report.texts, report.texts == 1 ? "" : "s", report.findings.size());
  // An unreadable table outranks findings: with one of each the code is 2, though both have been
  // printed.
  if (!report.errors.empty()) return 2;
  return report.findings.empty() ? 0 : 1;
}

}  // namespace zr
