#include "platform/render/FontLocator.h"

#include "platform/render/ThirdPartyCaches.h"

#include <SDL_ttf.h>
#include <fontconfig/fontconfig.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <mutex>

namespace zr {

namespace {

// fontconfig's configuration, loaded once for the process and freed when it ends (fontconfig itself stays
// up: see ThirdPartyCaches.h).
FcConfig* FontConfig() {
  struct Holder {
    FcConfig* config = (NoteThirdPartyCaches(), FcInitLoadConfigAndFonts());
    ~Holder() {
      if (config) FcConfigDestroy(config);
    }
  };
  static Holder holder;
  return holder.config;
}

// Asks fontconfig for the file that serves a pattern; "" when it has none. With `covers`, also whether
// the matched font provides every code point of `probe`, from fontconfig's own character sets (no font
// file is opened for that).
std::string FcMatch(const char* pattern, const std::vector<char32_t>* probe = nullptr, bool* covers = nullptr) {
  FcConfig* config = FontConfig();
  if (covers) *covers = false;
  if (!config) return "";
  FcPattern* pat = FcNameParse(reinterpret_cast<const FcChar8*>(pattern));
  if (!pat) return "";
  FcConfigSubstitute(config, pat, FcMatchPattern);
  FcDefaultSubstitute(pat);
  FcResult result = FcResultNoMatch;
  std::string out;
  if (FcPattern* match = FcFontMatch(config, pat, &result)) {
    FcChar8* file = nullptr;
    if (FcPatternGetString(match, FC_FILE, 0, &file) == FcResultMatch && file) out = reinterpret_cast<const char*>(file);
    FcCharSet* charset = nullptr;
    if (covers && probe && FcPatternGetCharSet(match, FC_CHARSET, 0, &charset) == FcResultMatch && charset)
      *covers = std::all_of(probe->begin(), probe->end(), [&](char32_t c) { return FcCharSetHasChar(charset, c); });
    FcPatternDestroy(match);
  }
  FcPatternDestroy(pat);
  return out;
}

const char* const FC_PATTERNS[] = {"Noto Sans CJK JP:style=Regular", "Noto Sans CJK SC:style=Regular",
                                   "Source Han Sans:style=Regular", ":lang=ja", ":lang=ko", ":lang=zh-cn"};

// Text that needs Japanese kana and kanji, Korean hangul and Simplified Chinese hanzi.
const char* const CJK_PROBE = "\xE3\x81\x82\xE6\xBC\xA2\xED\x95\x9C\xEA\xB8\x80\xE8\xBF\x99\xE4\xB8\xAA";  // あ漢한글这个

bool Covers(const std::string& file, const std::vector<char32_t>& cps) {
  if (TTF_Init() != 0) return false;
  bool ok = false;
  if (TTF_Font* f = TTF_OpenFont(file.c_str(), 16)) {
    ok = std::all_of(cps.begin(), cps.end(), [&](char32_t c) { return TTF_GlyphIsProvided32(f, c) != 0; });
    TTF_CloseFont(f);
  }
  TTF_Quit();
  return ok;
}

// The strings of a pattern's element (every family name of a face, say).
std::vector<std::string> Strings(FcPattern* pattern, const char* object) {
  std::vector<std::string> out;
  FcChar8* value = nullptr;
  for (int n = 0; FcPatternGetString(pattern, object, n, &value) == FcResultMatch; ++n)
    if (value) out.push_back(reinterpret_cast<const char*>(value));
  return out;
}

// A family name with case and spaces taken out: "Noto Serif CJK JP" and "notoserif cjk jp" are one family.
std::string Folded(const std::string& name) {
  std::string out;
  for (char c : name)
    if (c != ' ') out += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

// A face's own description, read from its file by fontconfig (null when it is not a font). Freed by the caller.
FcPattern* QueryFace(const FontFace& face) {
  if (face.file.empty() || !FontConfig()) return nullptr;
  int count = 0;
  return FcFreeTypeQuery(reinterpret_cast<const FcChar8*>(face.file.c_str()), static_cast<unsigned>(face.index),
                         nullptr, &count);
}

}  // namespace

FamilyMatch FindFontFamily(const std::string& family, const std::string& style) {
  FamilyMatch out;
  FcConfig* config = FontConfig();
  if (!config || family.empty()) return out;
  FcPattern* pat = FcPatternCreate();
  if (!pat) return out;
  FcPatternAddString(pat, FC_FAMILY, reinterpret_cast<const FcChar8*>(family.c_str()));
  if (!style.empty()) FcPatternAddString(pat, FC_STYLE, reinterpret_cast<const FcChar8*>(style.c_str()));
  FcConfigSubstitute(config, pat, FcMatchPattern);
  FcDefaultSubstitute(pat);
  FcResult result = FcResultNoMatch;
  if (FcPattern* match = FcFontMatch(config, pat, &result)) {
    FcChar8* file = nullptr;
    if (FcPatternGetString(match, FC_FILE, 0, &file) == FcResultMatch && file) out.face.file = reinterpret_cast<const char*>(file);
    int index = 0;
    if (FcPatternGetInteger(match, FC_INDEX, 0, &index) == FcResultMatch) out.face.index = index;
    out.families = Strings(match, FC_FAMILY);
    // fontconfig always offers its nearest font; the family is there only when the face carries its name.
    for (auto& f : out.families)
      if (Folded(f) == Folded(family)) out.found = true;
    FcPatternDestroy(match);
  }
  FcPatternDestroy(pat);
  std::error_code ec;
  if (out.found && !std::filesystem::is_regular_file(out.face.file, ec)) out.found = false;
  return out;
}

bool FaceCovers(const FontFace& face, const std::string& text) {
  FcPattern* p = QueryFace(face);
  if (!p) return false;
  bool ok = false;
  FcCharSet* charset = nullptr;
  if (FcPatternGetCharSet(p, FC_CHARSET, 0, &charset) == FcResultMatch && charset) {
    auto cps = DecodeUtf8(text);
    ok = std::all_of(cps.begin(), cps.end(), [&](char32_t c) { return FcCharSetHasChar(charset, c); });
  }
  FcPatternDestroy(p);
  return ok;
}

std::vector<std::string> FaceFamilies(const FontFace& face) {
  FcPattern* p = QueryFace(face);
  if (!p) return {};
  auto out = Strings(p, FC_FAMILY);
  FcPatternDestroy(p);
  return out;
}

std::vector<char32_t> DecodeUtf8(const std::string& text) {
  std::vector<char32_t> out;
  const auto* s = reinterpret_cast<const unsigned char*>(text.data());
  size_t n = text.size(), i = 0;
  while (i < n) {
    unsigned char c = s[i];
    int len = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 0;
    if (len == 0 || i + len > n) {
      out.push_back(0xFFFD);
      ++i;
      continue;
    }
    char32_t cp = len == 1 ? c : len == 2 ? (c & 0x1F) : len == 3 ? (c & 0x0F) : (c & 0x07);
    bool bad = false;
    for (int k = 1; k < len; ++k) {
      if ((s[i + k] & 0xC0) != 0x80) bad = true;
      cp = (cp << 6) | (s[i + k] & 0x3F);
    }
    if (bad) {
      out.push_back(0xFFFD);
      ++i;
      continue;
    }
    out.push_back(cp);
    i += len;
  }
  return out;
}

std::vector<std::string> CjkFontCandidates() {
  std::vector<std::string> raw;
  for (const char* pattern : FC_PATTERNS) raw.push_back(FcMatch(pattern));
  // Where distributions put the Noto CJK collection when fontconfig is not there to ask.
  for (const char* known : {"/usr/share/fonts/opentype/noto/NotoSansCJK-Regular.ttc",
                            "/usr/share/fonts/noto-cjk/NotoSansCJK-Regular.ttc",
                            "/usr/share/fonts/google-noto-cjk/NotoSansCJK-Regular.ttc",
                            "/usr/share/fonts/opentype/noto-cjk/NotoSansCJK-Regular.ttc",
                            "/usr/share/fonts/truetype/noto/NotoSansCJK-Regular.ttc",
                            "/System/Library/Fonts/PingFang.ttc"})
    raw.push_back(known);
  std::vector<std::string> out;
  std::error_code ec;
  for (auto& f : raw) {
    if (f.empty() || !std::filesystem::is_regular_file(f, ec)) continue;
    if (std::find(out.begin(), out.end(), f) == out.end()) out.push_back(f);
  }
  return out;
}

const std::string& DefaultCjkFontFile() {
  static std::once_flag once;
  static std::string file;
  std::call_once(once, [] {
    auto probe = DecodeUtf8(CJK_PROBE);
    // fontconfig knows each font's characters: the first match that covers the probe is taken as it is.
    std::error_code ec;
    for (const char* pattern : FC_PATTERNS) {
      bool covers = false;
      std::string f = FcMatch(pattern, &probe, &covers);
      if (covers && std::filesystem::is_regular_file(f, ec)) {
        file = f;
        return;
      }
    }
    for (auto& f : CjkFontCandidates())
      if (Covers(f, probe)) {
        file = f;
        break;
      }
  });
  return file;
}

}  // namespace zr
