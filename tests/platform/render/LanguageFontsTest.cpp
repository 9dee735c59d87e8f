// Finding a family's face through fontconfig, and the game's font of each language with its fallbacks. The
// families used are the ones scripts/install-deps installs (fonts-dejavu-core, fonts-noto-cjk).
#include <gtest/gtest.h>

#include <filesystem>

#include "platform/core/Log.h"
#include "platform/render/FontLocator.h"
#include "platform/render/LanguageFonts.h"
#include "platform/render/RenderTestSupport.h"

namespace zr {
namespace {

using render_test::TempDir;

// Checks how a font family name becomes a font face, and how a language's font choice becomes a
// face or the default. The first test asks FindFontFamily for installed and missing families and
// judges the result by file name, covered characters and the families the face itself reports. The
// second builds a LanguageFonts for one language per case over a temporary game folder, then
// compares the face returned by For and the warnings logged. Its expected paths come from the
// lookups of the first test, so both need the same installed fonts.
std::string Name(const std::string& file) { return std::filesystem::path(file).filename().string(); }

TEST(FontFamilyLookup, AnInstalledFamilyGivesItsFaceAndAMissingOneSaysWhatWasOfferedInstead) {
  auto serif = FindFontFamily("DejaVu Serif");
  EXPECT_TRUE(serif.found);
  EXPECT_EQ(Name(serif.face.file), "DejaVuSerif.ttf");
  EXPECT_TRUE(FaceCovers(serif.face, "Escape"));
  EXPECT_FALSE(FaceCovers(serif.face, "\xE9\x8D\xB5"));  // 鍵

  auto bold = FindFontFamily("DejaVu Serif", "Bold");
  EXPECT_TRUE(bold.found);
  EXPECT_EQ(Name(bold.face.file), "DejaVuSerif-Bold.ttf");

  // Case and spaces aside; a face of a collection comes with its index, and that face carries the family.
  auto mincho = FindFontFamily("notoserif cjk JP");
  ASSERT_TRUE(mincho.found);
  auto families = FaceFamilies(mincho.face);
  // The face is asked for its families because a collection's file name does not tell which of its
  // faces was picked.
  EXPECT_NE(std::find(families.begin(), families.end(), "Noto Serif CJK JP"), families.end()) << mincho.face.file;
  EXPECT_TRUE(FaceCovers(mincho.face, "\xE3\x81\x82\xE9\x8D\xB5"));  // あ鍵
  auto gothicKr = FindFontFamily("Noto Sans CJK KR");
  ASSERT_TRUE(gothicKr.found);
  families = FaceFamilies(gothicKr.face);
  EXPECT_NE(std::find(families.begin(), families.end(), "Noto Sans CJK KR"), families.end())
      << gothicKr.face.file << " #" << gothicKr.face.index;

  auto missing = FindFontFamily("Zuravi Nowhere Grotesk");
  EXPECT_FALSE(missing.found);
  EXPECT_FALSE(missing.families.empty());  // fontconfig's nearest font, named in the warning
  EXPECT_FALSE(FindFontFamily("").found);
}

TEST(LanguageFontsTest, EachLanguageGetsItsFaceOrTheDefaultWithAWarningNamingTheFieldAndTheFamilyOrFile) {
  TempDir dir;
  // A real font under a relative name: the "file" case gives only "own.ttf", which has to be
  // resolved against the folder passed to LanguageFonts.
  std::filesystem::copy_file(FindFontFamily("DejaVu Sans").face.file, dir.File("own.ttf"));
  render_test::WriteText(dir.File("notes.ttf"), "not a font");
  const std::string fallback = DefaultCjkFontFile();
  // An empty default would weaken the last check below, which would then match any warning
  // containing "use the default font ".
  ASSERT_FALSE(fallback.empty());
  struct Case {
    const char* name;
    FontChoice choice;
    SystemLanguage language;
    std::string file;     // the face used
    const char* warning;  // "" = none; else a part of the one warning
  } cases[] = {
      {"family", {"DejaVu Serif", "", "", "fonts.en"}, SystemLanguage::Other,
       FindFontFamily("DejaVu Serif").face.file, ""},
      {"file", {"", "", "own.ttf", "fonts.en"}, SystemLanguage::Other, dir.File("own.ttf"), ""},
      {"missing family", {"Zuravi Nowhere Grotesk", "", "", "fonts.en"}, SystemLanguage::Other, fallback,
       "game.json fonts.en: no installed font of the family \"Zuravi Nowhere Grotesk\""},
      {"missing file", {"", "", "fonts/gone.ttf", "fonts.ja"}, SystemLanguage::Japanese, fallback,
       "game.json fonts.ja: the font file fonts/gone.ttf is not in the game folder"},
      {"not a font", {"", "", "notes.ttf", "fonts.en"}, SystemLanguage::Other, fallback,
       "game.json fonts.en: the file notes.ttf is not a font"},
      {"no kana", {"DejaVu Sans", "", "", "fonts.ja"}, SystemLanguage::Japanese, fallback,
       "game.json fonts.ja: \"DejaVu Sans\" ("},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Made before the fonts and anew for each case, so the count of one warning covers the
    // constructor and both lookups of this case alone.
    ScopedLogCapture log;
    LanguageFonts fonts({{c.language == SystemLanguage::Japanese ? "ja" : "en", c.choice}}, dir.Path().string());
    // Names is true even where the chosen font proves unusable; Korean, absent from the map, gets
    // no face rather than the default.
    EXPECT_TRUE(fonts.Names(c.language));
    EXPECT_FALSE(fonts.Names(SystemLanguage::Korean));
    EXPECT_EQ(fonts.For(SystemLanguage::Korean), nullptr);
    const FontFace* face = fonts.For(c.language);
    ASSERT_NE(face, nullptr);
    EXPECT_EQ(face->file, c.file);
    EXPECT_EQ(fonts.For(c.language), face);  // looked up once
    auto warnings = log->Texts(LogLevel::Warning);
    if (!*c.warning) {
      // GoogleTest evaluates the streamed front() only when the check fails, that is, when the
      // list has an element.
      EXPECT_TRUE(warnings.empty()) << warnings.front();
      continue;
    }
    ASSERT_EQ(warnings.size(), 1u);
    EXPECT_NE(warnings[0].find(c.warning), std::string::npos) << warnings[0];
    EXPECT_NE(warnings[0].find("use the default font " + fallback), std::string::npos) << warnings[0];
  }
}

}  // namespace
}  // namespace zr
