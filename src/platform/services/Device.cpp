/*
 * Turns names, locale codes and environment variables into language and platform values, and finds
 * the DeviceInfo that holds them. LanguageFromEnvironment only picks a variable and leaves its
 * reading to LanguageFromCode. The parsers store nothing in a DeviceInfo, so the caller has to set
 * the result there itself.
 */
#include "platform/services/Device.h"

#include <cctype>
#include <cstdlib>
#include <string>

#include "platform/runtime/Engine.h"

namespace zr {

const char* SystemLanguageName(SystemLanguage language) {
  switch (language) {
    case SystemLanguage::Japanese: return "Japanese";
    case SystemLanguage::Korean: return "Korean";
    case SystemLanguage::ChineseSimplified: return "ChineseSimplified";
    case SystemLanguage::Other: return "Other";
  }
  return "Other";
}

const char* DevicePlatformName(DevicePlatform platform) {
  return platform == DevicePlatform::IOS ? "IOS" : "Android";
}

namespace {

std::string Lower(std::string_view s) {
  std::string out(s);
  for (auto& ch : out) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
  return out;
}

}  // namespace

// The full names are matched with exact case before lowering, so "japanese" ends as Other. A code
// such as "zh_Hans_CN.UTF-8" becomes "zh-hans-cn" and splits into "zh" and "hans-cn", which gives
// ChineseSimplified; "zh_TW" leaves "tw" and gives Other.
SystemLanguage LanguageFromCode(std::string_view code) {
  if (code == "Japanese") return SystemLanguage::Japanese;
  if (code == "Korean") return SystemLanguage::Korean;
  if (code == "ChineseSimplified") return SystemLanguage::ChineseSimplified;
  std::string c = Lower(code);
  // Drop the encoding and modifier ("ja_JP.UTF-8@euro") and unify the separators.
  if (auto cut = c.find_first_of(".@"); cut != std::string::npos) c.resize(cut);
  for (auto& ch : c)
    if (ch == '_') ch = '-';
  auto primary = c.substr(0, c.find('-'));
  std::string rest = c.size() > primary.size() ? c.substr(primary.size() + 1) : std::string();
  if (primary == "ja") return SystemLanguage::Japanese;
  if (primary == "ko") return SystemLanguage::Korean;
  if (primary == "zh") {
    if (rest.empty() || rest == "cn" || rest == "sg" || rest.rfind("hans", 0) == 0) return SystemLanguage::ChineseSimplified;
    return SystemLanguage::Other;
  }
  return SystemLanguage::Other;
}

SystemLanguage LanguageFromEnvironment() {
  for (const char* name : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
    const char* v = std::getenv(name);
    if (!v || !*v) continue;
    std::string s(v);
    // "C.UTF-8" names no language either. The first variable that passes decides alone:
    // LC_ALL=en_US gives Other even when LANG is ja_JP.
    if (s == "C" || s == "POSIX" || s.rfind("C.", 0) == 0) continue;
    return LanguageFromCode(s);
  }
  return SystemLanguage::Other;
}

// *out is written only on a match, so a caller's default survives an unknown name.
bool PlatformFromName(std::string_view name, DevicePlatform* out) {
  std::string n = Lower(name);
  if (n == "android") {
    *out = DevicePlatform::Android;
    return true;
  }
  if (n == "ios" || n == "iphone") {
    *out = DevicePlatform::IOS;
    return true;
  }
  return false;
}

DeviceInfo& Device(Engine& engine) { return engine.Service<DeviceInfo>(); }

DeviceInfo& Device() {
  if (Engine* e = Engine::Current()) return Device(*e);
  // Shared by all callers without an engine; what is set on it does not carry over to an engine's
  // own DeviceInfo.
  static DeviceInfo fallback;
  return fallback;
}

}  // namespace zr
