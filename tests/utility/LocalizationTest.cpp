// Texts, fonts and pictures by the device's system language.
#include <gtest/gtest.h>

#include "UtilityWorld.h"
#include "platform/services/Device.h"
#include "utility/Localization.h"

namespace zr::test {
namespace {

// Runs its checks once for each entry of CASES, in a fresh fixture whose device language is set
// before any scene is loaded. The constructor writes fonts, pictures and a LanguageFont record to
// a temporary folder and hands the engine an asset store over it, so the relative paths in the
// scenes resolve. A test then loads a scene, steps one frame where the component acts on its first
// frame, and compares the result with GetParam().
struct LanguageCase {
  SystemLanguage language;
  const char* text;    // what LocalizationText shows
  const char* font;    // GetLanguageFont()
  bool fontChanged;    // whether texts and font components switch to it
  const char* sprite;  // what LocalizeTexture shows
};

// gtest prints a parameter with this operator when a case fails; it has to stay in the namespace
// of LanguageCase to be found.
std::ostream& operator<<(std::ostream& os, const LanguageCase& c) { return os << SystemLanguageName(c.language); }

// The first bytes of a 4 x 4 PNG file: enough for the picture loader, which reads the size from the header.
std::string PngHeader() {
  const unsigned char bytes[] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n', 0, 0, 0, 13, 'I', 'H', 'D', 'R',
                                 0,    0,   0,   4,   0,    0,    0,    4,    8, 6, 0, 0,  0};
  // The length is passed because the array contains zero bytes, at which the pointer-only
  // constructor would end the string.
  return std::string(reinterpret_cast<const char*>(bytes), sizeof bytes);
}

class LocalizationTest : public UtilityTest, public ::testing::WithParamInterface<LanguageCase> {
 protected:
  LocalizationTest() {
    Device(engine).SetLanguage(GetParam().language);
    // "original" belongs to no language, so a font or picture that was never switched cannot be
    // mistaken for the English one.
    for (const char* name : {"jp", "en", "ch", "kr", "original"}) {
      folder.Write(std::string("fonts/") + name + ".ttf", "font");
      folder.Write(std::string("images/") + name + ".png", PngHeader());
    }
    folder.Write("data/fonts.json", R"({ "type": "LanguageFont", "JpFont": "fonts/jp.ttf", "EnFont": "fonts/en.ttf",
                                         "ChFont": "fonts/ch.ttf", "KrFont": "fonts/kr.ttf" })");
    assets = std::make_shared<AssetStore>(folder.Root());
    engine.SetService(assets);
  }
  // Loads the manager and the given objects as one scene.
  void Load(const std::string& objects) {
    // The objects are spliced in after the manager's comma, so at least one is needed; hence the
    // "Empty" object in the first test.
    auto errors = LoadSceneText(R"({ "objects": [
        { "name": "Fonts", "components": [ { "type": "LocalizationFontManager", "_languageFont": "data/fonts.json" } ] },
        )" + objects + "] }",
                                assets.get());
    ASSERT_TRUE(errors.empty()) << errors.front();
  }
  Text* TextOf(const std::string& name) { return engine.Find(name)->GetComponent<Text>(); }

  TempFolder folder;
  std::shared_ptr<AssetStore> assets;
};

TEST_P(LocalizationTest, ManagerAnswersTheFontOfTheLanguage) {
  Load(R"({ "name": "Empty" })");
  // No frame is stepped: the manager has to answer as soon as the scene is loaded.
  LocalizationFontManager* manager = LocalizationFontManager::Instance();
  ASSERT_NE(manager, nullptr);
  ASSERT_TRUE(manager->GetLanguageFont());
  EXPECT_EQ(manager->GetLanguageFont()->name, GetParam().font);
}

TEST_P(LocalizationTest, LocalizationTextSetsTextAndFontOnItsFirstFrame) {
  // _text is left out, so the component has to use the Text beside it on the same object.
  Load(R"({ "name": "Label", "rect": {}, "components": [
      { "type": "Text", "text": "unchanged", "font": "fonts/original.ttf" },
      { "type": "LocalizationText", "_jpText": "こんにちは", "_enText": "Hello", "_krText": "안녕하세요", "_chText": "你好" } ] })");
  Text* text = TextOf("Label");
  EXPECT_EQ(text->GetText(), "unchanged");  // not at creation
  Step();
  EXPECT_EQ(text->GetText(), GetParam().text);
  // Korean expects "kr". Japanese expects "original", although the manager does answer "jp" for
  // it.
  EXPECT_EQ(text->GetFont()->name, GetParam().fontChanged ? GetParam().font : "original");
}

TEST_P(LocalizationTest, LocalizationFontChangesOnlyTheFont) {
  Load(R"({ "name": "Label", "rect": {}, "components": [ { "type": "Text", "text": "unchanged", "font": "fonts/original.ttf" } ] },
          { "name": "Switcher", "components": [ { "type": "LocalizationFont", "_text": "Label" } ] })");
  Step();
  Text* text = TextOf("Label");
  EXPECT_EQ(text->GetText(), "unchanged");
  EXPECT_EQ(text->GetFont()->name, GetParam().fontChanged ? GetParam().font : "original");
}

TEST_P(LocalizationTest, LocalizeTextureSetsThePictureOfTheLanguage) {
  Load(R"({ "name": "Sign", "rect": {}, "components": [ { "type": "Image", "sprite": "images/original.png" } ] },
          { "name": "Localizer", "components": [ { "type": "LocalizeTexture", "_image": "Sign",
              "_jpSprite": "images/jp.png", "_enSprite": "images/en.png", "_krSprite": "images/kr.png",
              "_chSprite": "images/ch.png" } ] })");
  Image* sign = engine.Find("Sign")->GetComponent<Image>();
  EXPECT_EQ(sign->GetSprite()->name, "original");
  Step();
  ASSERT_TRUE(sign->HasPicture());
  EXPECT_EQ(sign->GetSprite()->name, GetParam().sprite);
}

TEST_P(LocalizationTest, WithoutAManagerTextsStillChangeAndFontsStay) {
  // Load() would add the font manager, so this scene is loaded directly.
  auto errors = LoadSceneText(R"({ "objects": [ { "name": "Label", "rect": {}, "components": [
      { "type": "Text", "text": "unchanged", "font": "fonts/original.ttf" },
      { "type": "LocalizationText", "_jpText": "こんにちは", "_enText": "Hello", "_krText": "안녕하세요", "_chText": "你好" } ] } ] })",
                              assets.get());
  ASSERT_TRUE(errors.empty()) << errors.front();
  Step();
  EXPECT_EQ(TextOf("Label")->GetText(), GetParam().text);
  EXPECT_EQ(TextOf("Label")->GetFont()->name, "original");
}

// Other expects the English results.
const LanguageCase CASES[] = {
    {SystemLanguage::Japanese, "こんにちは", "jp", false, "jp"},
    {SystemLanguage::Korean, "안녕하세요", "kr", true, "kr"},
    {SystemLanguage::ChineseSimplified, "你好", "ch", true, "ch"},
    {SystemLanguage::Other, "Hello", "en", false, "en"},
};

// gtest needs test names that are unique and made of letters, digits or underscores, so a language
// can appear in CASES only once.
INSTANTIATE_TEST_SUITE_P(Languages, LocalizationTest, ::testing::ValuesIn(CASES),
                         [](const auto& info) { return std::string(SystemLanguageName(info.param.language)); });

}  // namespace
}  // namespace zr::test
