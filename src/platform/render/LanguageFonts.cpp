/*
 * Maps each language to the font face its texts are drawn in, checking the game's choice before it
 * is used. For looks the language up and, on the first request, has Resolve call Problem, which
 * finds the face and tests it against the Probe letters. The outcome, chosen face or fallback, is
 * kept in _faces, so a bad entry is logged once and not tried again.
 */
#include "platform/render/LanguageFonts.h"

#include <filesystem>

#include "platform/core/Log.h"

namespace zr {

namespace {

std::string Joined(const std::vector<std::string>& names) {
  std::string out;
  for (auto& n : names) out += (out.empty() ? "\"" : ", \"") + n + "\"";
  return out.empty() ? "nothing" : out;
}

// The family in quotes, or the file.
std::string Named(const FontChoice& choice) { return choice.file.empty() ? "\"" + choice.family + "\"" : choice.file; }

}  // namespace

// emplace keeps the entry already there, so if two codes give the same language, the one that
// sorts first in byCode wins.
LanguageFonts::LanguageFonts(std::map<std::string, FontChoice> byCode, std::string gameFolder)
    : _folder(std::move(gameFolder)) {
  // game.json names at most one font for each language the game tells apart.
  for (auto& [code, choice] : byCode) _choices.emplace(LanguageFromCode(code), std::move(choice));
}

const char* LanguageFonts::Probe(SystemLanguage language) {
  switch (language) {
    case SystemLanguage::Japanese: return "\xE3\x81\x82\xE3\x82\xA2\xE9\x8D\xB5";  // あア鍵
    case SystemLanguage::Korean: return "\xED\x95\x9C\xEA\xB8\x80";                // 한글
    case SystemLanguage::ChineseSimplified: return "\xE8\xBF\x99\xE4\xB8\xAA";     // 这个
    case SystemLanguage::Other: break;
  }
  return "Aaz";
}

bool LanguageFonts::Names(SystemLanguage language) const { return _choices.count(language) != 0; }

// _choices is read without the lock because nothing changes it after construction; the lock covers
// _faces. Resolve runs while it is held, so threads asking at the same time share one lookup and
// one log line. The returned pointer stays good as long as this object, since map nodes don't move
// and none are erased.
const FontFace* LanguageFonts::For(SystemLanguage language) {
  auto c = _choices.find(language);
  if (c == _choices.end()) return nullptr;
  std::lock_guard<std::mutex> lock(_mutex);
  auto it = _faces.find(language);
  if (it == _faces.end()) it = _faces.emplace(language, Resolve(c->second, language)).first;
  return &it->second;
}

std::string LanguageFonts::Problem(const FontChoice& choice, SystemLanguage language, const std::string& gameFolder,
                                   FontFace* face) {
  FontFace found;
  std::string problem;
  // A file takes precedence: family and style are then ignored, and face index 0 is used.
  if (!choice.file.empty()) {
    found.file = (std::filesystem::path(gameFolder) / choice.file).lexically_normal().string();
    std::error_code ec;
    if (!std::filesystem::is_regular_file(found.file, ec)) problem = "the font file " + choice.file + " is not in the game folder";
    else if (FaceFamilies(found).empty()) problem = "the file " + choice.file + " is not a font";
  } else {
    FamilyMatch m = FindFontFamily(choice.family, choice.style);
    found = m.face;
    if (!m.found)
      problem = "no installed font of the family \"" + choice.family + "\" (fontconfig offers " + Joined(m.families) + ")";
  }
  // Letters are tested only on a face that was found, so the first problem is the one reported.
  if (problem.empty() && !FaceCovers(found, Probe(language)))
    problem = Named(choice) + " (" + found.file + ") has no letters of " + SystemLanguageName(language);
  if (face) *face = found;
  return problem;
}

FontFace LanguageFonts::Resolve(const FontChoice& choice, SystemLanguage language) const {
  FontFace face;
  const std::string problem = Problem(choice, language, _folder, &face);
  // The language as game.json names it ("en" of "fonts.en").
  const std::string code = choice.field.rfind("fonts.", 0) == 0 ? choice.field.substr(6) : SystemLanguageName(language);
  if (problem.empty()) {
    Log::Info("render: " + choice.field + ": texts in \"" + code + "\" use " + Named(choice) + " from " + face.file);
    return face;
  }
  const std::string& fallback = DefaultCjkFontFile();
  Log::Warning("render: game.json " + choice.field + ": " + problem + "; texts in \"" + code +
               "\" use the default font " + (fallback.empty() ? "(none found)" : fallback) + " instead");
  // The file is empty when no default font was found either, so For still returns a face, not
  // null.
  return FontFace{fallback, 0};
}

}  // namespace zr
