#include "platform/render/FontLocator.h"

#include <SDL_ttf.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <mutex>

namespace zr {

namespace {

// Asks fontconfig for the file that serves a pattern; "" when fc-match is missing or fails.
std::string FcMatch(const char* pattern) {
  std::string cmd = std::string("fc-match -f '%{file}' '") + pattern + "' 2>/dev/null";
  std::FILE* p = popen(cmd.c_str(), "r");
  if (!p) return "";
  std::string out;
  char buf[512];
  size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
  pclose(p);
  while (!out.empty() && (out.back() == '\n' || out.back() == '\r')) out.pop_back();
  return out;
}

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

}  // namespace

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
  for (const char* pattern : {"Noto Sans CJK JP:style=Regular", "Noto Sans CJK SC:style=Regular",
                              "Source Han Sans:style=Regular", ":lang=ja", ":lang=ko", ":lang=zh-cn"})
    raw.push_back(FcMatch(pattern));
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
    for (auto& f : CjkFontCandidates())
      if (Covers(f, probe)) {
        file = f;
        break;
      }
  });
  return file;
}

}  // namespace zr
