// The device service's language and platform, as the localisation components read them.
#include <gtest/gtest.h>

#include <cstdlib>

#include "platform/services/Device.h"
#include "support/TestWorld.h"

namespace zr::test {
namespace {

// Checks how language codes, locale variables and platform names become enum values, and that each
// engine keeps its own device settings. The first three tests call free functions without an
// engine; the last goes through Device(), whose answer depends on which engine is current. The
// table covers the edges of code matching: case is ignored ("JA-jp"), a longer word with the same
// start does not match ("jav"), and Chinese is split by script or region, so "zh_TW" and "zh-Hant"
// give Other.
TEST(DeviceLanguage, CodesAndLocalesMapToTheFourLanguages) {
  struct Case {
    const char* code;
    SystemLanguage expected;
  };
  const Case cases[] = {
      {"ja", SystemLanguage::Japanese},         {"ja_JP.UTF-8", SystemLanguage::Japanese},
      {"JA-jp", SystemLanguage::Japanese},      {"ko", SystemLanguage::Korean},
      {"ko_KR.UTF-8", SystemLanguage::Korean},  {"zh", SystemLanguage::ChineseSimplified},
      {"zh_CN.UTF-8", SystemLanguage::ChineseSimplified}, {"zh-Hans", SystemLanguage::ChineseSimplified},
      {"zh-Hans-CN", SystemLanguage::ChineseSimplified},  {"zh_SG", SystemLanguage::ChineseSimplified},
      {"zh_TW.UTF-8", SystemLanguage::Other},   {"zh-Hant", SystemLanguage::Other},
      {"zh_HK", SystemLanguage::Other},         {"en_US.UTF-8", SystemLanguage::Other},
      {"de", SystemLanguage::Other},            {"", SystemLanguage::Other},
      {"jav", SystemLanguage::Other},           {"Japanese", SystemLanguage::Japanese},
      {"Korean", SystemLanguage::Korean},       {"ChineseSimplified", SystemLanguage::ChineseSimplified},
      {"Other", SystemLanguage::Other},
  };
  for (const auto& c : cases) EXPECT_EQ(LanguageFromCode(c.code), c.expected) << "\"" << c.code << "\"";
}

TEST(DeviceLanguage, EnvironmentIsReadInTheUsualOrder) {
  struct Saved {
    const char* name;
    std::string value;
    bool set;
  };
  // The environment belongs to the whole process, so the values are copied before being cleared.
  // `set` keeps an unset variable apart from one set to the empty string.
  std::vector<Saved> saved;
  for (const char* n : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
    const char* v = std::getenv(n);
    saved.push_back({n, v ? v : "", v != nullptr});
    unsetenv(n);
  }
  EXPECT_EQ(LanguageFromEnvironment(), SystemLanguage::Other);
  setenv("LANG", "ko_KR.UTF-8", 1);
  EXPECT_EQ(LanguageFromEnvironment(), SystemLanguage::Korean);
  setenv("LC_MESSAGES", "C", 1);  // "C" says nothing about the language
  EXPECT_EQ(LanguageFromEnvironment(), SystemLanguage::Korean);
  // LANG still says Korean here, so a Japanese result shows that LC_ALL outranks it.
  setenv("LC_ALL", "ja_JP.UTF-8", 1);
  EXPECT_EQ(LanguageFromEnvironment(), SystemLanguage::Japanese);
  // The checks above are EXPECT, not ASSERT: a failed one does not return early, so this restore
  // still runs.
  for (auto& s : saved) {
    if (s.set) setenv(s.name, s.value.c_str(), 1);
    else unsetenv(s.name);
  }
}

TEST(DeviceLanguage, PlatformNames) {
  DevicePlatform p = DevicePlatform::Android;
  EXPECT_TRUE(PlatformFromName("iOS", &p));
  EXPECT_EQ(p, DevicePlatform::IOS);
  EXPECT_TRUE(PlatformFromName("ANDROID", &p));
  EXPECT_EQ(p, DevicePlatform::Android);
  EXPECT_FALSE(PlatformFromName("Windows", &p));
  EXPECT_EQ(p, DevicePlatform::Android);
  EXPECT_STREQ(DevicePlatformName(DevicePlatform::IOS), "IOS");
}

TEST(DeviceLanguage, EachEngineHasItsOwnDeviceDefaultingToOtherOnAndroid) {
  TestWorld a;
  EXPECT_EQ(Device().Language(), SystemLanguage::Other);
  EXPECT_EQ(Device().Platform(), DevicePlatform::Android);
  Device().SetLanguage(SystemLanguage::Korean);
  EXPECT_EQ(Device(a.engine).Language(), SystemLanguage::Korean);
  {
    // While b lives, Device() answers for b; once b is gone it answers for a again, with the
    // Korean setting intact.
    TestWorld b;
    EXPECT_EQ(Device().Language(), SystemLanguage::Other);
  }
  EXPECT_EQ(Device().Language(), SystemLanguage::Korean);
}

}  // namespace
}  // namespace zr::test
