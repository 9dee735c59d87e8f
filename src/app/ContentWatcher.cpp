/*
 * Polls the files of a game folder and reloads the active scene when they change and lint finds
 * nothing new. The constructor keeps two references: the file stamps from Look and the lint
 * findings of that moment. Poll compares a fresh Look with the stamps, and NewFindings leaves out
 * the findings known at the start; what remains is kept in _findings, which DrawFindings shows.
 * The stamps are replaced on every change, also a refused one, so one edit is linted and logged
 * once and the next edit gets a new try.
 */
#include "app/ContentWatcher.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "app/Lint.h"
#include "game_state/EscapeEditorUtility.h"
#include "platform/core/Log.h"
#include "platform/render/DrawList.h"
#include "platform/runtime/Engine.h"
#include "platform/scene/Assets.h"
#include "platform/ui/Input.h"

namespace zr {

namespace fs = std::filesystem;

ContentWatcher::ContentWatcher(Engine& engine, const GameConfig& game) : _engine(engine), _game(game) {
  // Taken before the lint run, so a file edited while lint is reading differs from its stamp and
  // is noticed by the next Poll.
  _stamps = Look();
  for (auto& f : LintGame(_game.folder).findings) _baseline.insert(f);
  _lastLook = std::chrono::steady_clock::now();
  Log::Info("zuravi play: watching " + std::to_string(_stamps.size()) + " files of " + _game.folder +
            " (the scene files, prefabs/, data/, images/, models/)");
}

std::map<std::string, ContentWatcher::Stamp> ContentWatcher::Look() const {
  std::map<std::string, Stamp> out;
  std::error_code ec;
  // Uses an error code of its own: the folder walk below stops when ec is set, and one unreadable
  // file must not end it.
  auto add = [&](const fs::path& p) {
    std::error_code e;
    if (!fs::is_regular_file(p, e)) return;
    Stamp s;
    s.time = fs::last_write_time(p, e);
    s.size = fs::file_size(p, e);
    out[p.lexically_normal().string()] = s;
  };
  // Every scene file of the build list: a scene that is not active yet reads its file when it loads anyway, and a
  // finding in it is worth showing at once.
  for (auto& entry : _game.scenes)
    if (!entry.path.empty()) add(fs::path(_game.folder) / entry.path);
  for (const char* dir : {"prefabs", "data", "images", "models"}) {
    fs::path root = fs::path(_game.folder) / dir;
    if (!fs::is_directory(root, ec)) continue;
    for (auto it = fs::recursive_directory_iterator(root, ec); !ec && it != fs::recursive_directory_iterator();
         it.increment(ec))
      add(it->path());
  }
  return out;
}

// Findings are compared as whole texts, so an old problem whose text changes counts as new, for
// example when "scenes[1]" becomes "scenes[2]".
std::vector<std::string> ContentWatcher::NewFindings() const {
  std::vector<std::string> out;
  for (auto& f : LintGame(_game.folder).findings)
    if (!_baseline.count(f)) out.push_back(f);
  return out;
}

ContentWatcher::Outcome ContentWatcher::Poll(bool force) {
  auto now = std::chrono::steady_clock::now();
  // force skips only the waiting time; with equal stamps the result is still Unchanged.
  if (!force && now - _lastLook < interval) return Outcome::Unchanged;
  _lastLook = now;
  auto stamps = Look();
  if (stamps == _stamps) return Outcome::Unchanged;
  std::vector<std::string> changed;
  for (auto& [file, stamp] : stamps) {
    auto it = _stamps.find(file);
    if (it == _stamps.end() || !(it->second == stamp)) changed.push_back(file);
  }
  // Files that are gone appear only in the old stamps, so the loop above cannot see them.
  for (auto& [file, stamp] : _stamps)
    if (!stamps.count(file)) changed.push_back(file);
  _stamps = std::move(stamps);
  std::string names;
  for (auto& f : changed) names += (names.empty() ? "" : ", ") + fs::path(f).lexically_relative(_game.folder).string();

  Scene* active = _engine.ActiveScene();
  auto findings = NewFindings();
  if (!findings.empty()) {
    _findings = std::move(findings);
    Log::Warning("zuravi play: " + names + " changed; not reloaded, lint found " + std::to_string(_findings.size()) +
                 (_findings.size() == 1 ? " problem:" : " problems:"));
    for (auto& f : _findings) Log::Warning("  " + f);
    return Outcome::Refused;
  }
  _findings.clear();
  if (!active) return Outcome::Unchanged;
  // The objects write their states first (the save cycle), so the reloaded scene starts from where the player is.
  EscapeEditorUtility::DataSave(false);
  if (auto* assets = _engine.FindService<AssetStore>()) assets->Clear();  // pictures and data are read again
  _engine.Scenes().LoadScene(active->Name());
  ++_reloads;
  Log::Info("zuravi play: " + names + " changed; scene " + active->Name() + " reloaded");
  return Outcome::Reloaded;
}

void ContentWatcher::DrawFindings(DrawList& list) const {
  if (_findings.empty()) return;
  float w = static_cast<float>(list.width), h = static_cast<float>(list.height);
  float size = std::max(14.0f, w / 36);
  std::string text = "Not reloaded: lint found a problem";
  if (_findings.size() > 1) text = "Not reloaded: lint found " + std::to_string(_findings.size()) + " problems";
  size_t shown = 0;
  for (auto& f : _findings) {
    // Six findings at most are drawn; the heading still gives the full number.
    if (++shown > 6) break;
    text += "\n" + f;
  }
  // Lines as the text wraps them, roughly: half the font size per character.
  float perLine = std::max(8.0f, (w - size * 1.2f) / (size * 0.5f));
  float lines = 0;
  size_t start = 0;
  // With <= the text after the last line break is counted too; the loop ends once start is one
  // past the size.
  while (start <= text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    // Counts bytes, not characters. At width 1080 the size is 30 and perLine is (1080 - 36) / 15 =
    // 69.6, so a line of 150 bytes takes 3 rows.
    lines += std::max(1.0f, std::ceil(static_cast<float>(end - start) / perLine));
    start = end + 1;
  }
  // Three rows at size 30 give 1.3 * 30 * 3 + 30 = 147 pixels; a long list is held to 60 % of the
  // screen height.
  float boxH = std::min(h * 0.6f, size * 1.3f * lines + size);
  list.Fill({0, h - boxH, w, boxH}, {0.45f, 0.05f, 0.05f, 0.92f});
  list.Text({size * 0.6f, h - boxH + size * 0.5f, w - size * 1.2f, boxH - size}, text, size, Color::White());
}

}  // namespace zr
