#pragma once
// The device the game runs on: its system language and its platform. One instance per engine
// (engine.Service<DeviceInfo>()); the program sets it from the command line (--lang) or the desktop's locale,
// tests set it directly. Game code reads it through Device().
#include <string>
#include <string_view>

namespace zr {

class Engine;

// The languages the game tells apart; every other language is Other (and gets English).
enum class SystemLanguage { Japanese, Korean, ChineseSimplified, Other };
enum class DevicePlatform { Android, IOS };

const char* SystemLanguageName(SystemLanguage language);
const char* DevicePlatformName(DevicePlatform platform);

// A language from a locale or language code: "ja", "ja_JP.UTF-8", "ko-KR", "zh-Hans", "zh_CN", "zh-SG" and
// plain "zh" are recognised; Traditional Chinese ("zh-TW", "zh-Hant", "zh_HK") and anything else is Other.
// The names "Japanese", "Korean", "ChineseSimplified" and "Other" are accepted too.
SystemLanguage LanguageFromCode(std::string_view code);
// The desktop's language from LC_ALL, LC_MESSAGES or LANG (the first that is set and not "C"/"POSIX").
SystemLanguage LanguageFromEnvironment();
// A platform by name ("Android", "IOS"/"iOS"/"iPhone", case ignored); false when the name is unknown.
bool PlatformFromName(std::string_view name, DevicePlatform* out);

class DeviceInfo {
 public:
  SystemLanguage Language() const { return _language; }
  void SetLanguage(SystemLanguage language) { _language = language; }
  DevicePlatform Platform() const { return _platform; }
  void SetPlatform(DevicePlatform platform) { _platform = platform; }

 private:
  SystemLanguage _language = SystemLanguage::Other;
  DevicePlatform _platform = DevicePlatform::Android;
};

// The device service of the current engine (a default one, language Other on Android, when none was set up).
// Without a running engine it returns a process-wide default.
DeviceInfo& Device();
DeviceInfo& Device(Engine& engine);

}  // namespace zr
