// The fonts of game.json, and `zuravi shot` drawing texts in the font game.json names for the language of the run: a Latin serif for English,
// a Japanese serif (mincho) for Japanese; letters the language's face lacks come from the default font.
#include <SDL.h>
#include <SDL_image.h>
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>

#include "app/AppTestSupport.h"
#include "app/Game.h"
#include "platform/render/FontLocator.h"

namespace {

using namespace app_test;

// A Latin line in the upper half of the screen and a Japanese one in the lower half, white on black.
std::string Scene(const std::string& latinFont) {
  std::string font = latinFont.empty() ? "" : R"(, "font": ")" + latinFont + R"(")";
  return R"({ "objects": [ { "name": "Canvas", "rect": {},
      "components": [ { "type": "Canvas", "referenceResolution": [400, 400] } ],
      "children": [
        { "name": "Latin", "rect": { "anchors": [0, 0.5, 1, 1], "size": [0, 0] },
          "components": [ { "type": "Text", "text": "Keys & Doors", "fontSize": 48, "alignment": "MiddleCenter")" +
         font + R"(, "raycastTarget": false } ] },
        { "name": "Japanese", "rect": { "anchors": [0, 0, 1, 0.5], "size": [0, 0] },
          "components": [ { "type": "Text", "text": "扉の鍵", "fontSize": 48, "alignment": "MiddleCenter",
                            "raycastTarget": false } ] } ] } ] })";
}

void Game(const TempDir& dir, const std::string& name, const std::string& fonts, const std::string& latinFont = "") {
  std::string fontsKey = fonts.empty() ? "" : R"(, "fonts": )" + fonts;
  dir.Write(name + "/game.json", R"({ "title": "Fonts", "scenes": [ { "name": "Room", "file": "scenes/room.json" } ],
      "referenceResolution": [400, 400], "languages": ["en", "ja"])" + fontsKey + " }");
  dir.Write(name + "/scenes/room.json", Scene(latinFont));
  fs::create_directories(dir / (name + "/fonts"));
  fs::copy_file(zr::FindFontFamily("DejaVu Serif").face.file, dir / (name + "/fonts/serif.ttf"));
}

struct Shot {
  SDL_Surface* s = nullptr;
  ~Shot() {
    if (s) SDL_FreeSurface(s);
  }
};

// Pixels that differ between two pictures of one size, in the upper or the lower half.
int Differing(SDL_Surface* a, SDL_Surface* b, bool upper) {
  int n = 0;
  for (int y = upper ? 0 : a->h / 2; y < (upper ? a->h / 2 : a->h); ++y)
    for (int x = 0; x < a->w; ++x) {
      Uint32 pa = 0, pb = 0;
      std::memcpy(&pa, static_cast<Uint8*>(a->pixels) + y * a->pitch + x * 4, 4);
      std::memcpy(&pb, static_cast<Uint8*>(b->pixels) + y * b->pitch + x * 4, 4);
      n += pa != pb;
    }
  return n;
}

// Lit pixels of the upper or the lower half.
int Ink(SDL_Surface* a, bool upper) {
  int n = 0;
  for (int y = upper ? 0 : a->h / 2; y < (upper ? a->h / 2 : a->h); ++y)
    for (int x = 0; x < a->w; ++x) n += static_cast<Uint8*>(a->pixels)[y * a->pitch + x * 4] > 128;
  return n;
}

TEST(GameConfigFonts, FamiliesAndFilesAreReadAndEveryMistakeNamesItsField) {
  struct Case {
    const char* fonts;
    std::vector<std::string> errors;
  } cases[] = {
      {R"({ "ja": "Noto Serif CJK JP", "en": { "family": "DejaVu Serif", "style": "Bold" } })", {}},
      {R"({ "en": { "file": "fonts/serif.ttf" } })", {}},
      // A family that is not installed is no mistake of the file: it falls back when drawn.
      {R"({ "en": "Zuravi Nowhere Grotesk" })", {}},
      {R"([])", {"game.json: fonts: expected an object of fonts by language code ({\"ja\": \"Noto Sans CJK JP\"}), got a list"}},
      {R"({ "fr": "DejaVu Serif" })", {"game.json: fonts.fr: the game has no language \"fr\" (languages: ja, en, de)"}},
      {R"({ "en": "" })", {"game.json: fonts.en: the family name must not be empty"}},
      {R"({ "en": 3 })",
       {"game.json: fonts.en: expected a family name, {\"family\", \"style\"} or {\"file\"}, got a whole number"}},
      {R"({ "en": { "family": "A", "file": "fonts/a.ttf" } })",
       {"game.json: fonts.en: name either a \"family\" (with an optional \"style\") or a \"file\""}},
      {R"({ "en": { "style": "Bold", "file": "fonts/a.ttf" } })",
       {"game.json: fonts.en.style: a style goes with a \"family\", not with a file"}},
      {R"({ "en": { "file": "../../etc/fonts/a.ttf" } })",
       {"game.json: fonts.en.file: \"../../etc/fonts/a.ttf\" must be a path inside the game folder"}},
      {R"({ "en": { "file": "/usr/share/fonts/a.ttf" } })",
       {"game.json: fonts.en.file: \"/usr/share/fonts/a.ttf\" must be a path inside the game folder"}},
      {R"({ "en": { "family": "A", "size": 3 } })", {"game.json: fonts.en.size: unknown key (keys: family, style, file)"}},
      {R"({ "en": { "family": 7 } })", {"game.json: fonts.en.family: expected a non-empty text, got a whole number"}},
      // English and German are one language to the game: it could not tell which font to use.
      {R"({ "en": "DejaVu Serif", "de": "DejaVu Sans" })",
       {"game.json: fonts.de: \"de\" and \"en\" are shown as one language (Other): name a font for one of them"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.fonts);
    TempDir dir;
    dir.Write("g/game.json", std::string(R"({ "title": "T", "scenes": [ { "name": "A", "file": "scenes/a.json" } ],
                                              "languages": ["ja", "en", "de"], "fonts": )") + c.fonts + " }");
    zr::GameConfig game;
    auto errors = zr::CheckGameConfig(dir / "g", &game);
    EXPECT_EQ(errors, c.errors);
    if (c.errors.empty()) {
      EXPECT_FALSE(game.fonts.empty());
    }
  }
  TempDir dir;
  dir.Write("g/game.json", R"({ "title": "T", "scenes": [ { "name": "A", "file": "scenes/a.json" } ], "languages": ["ja", "en"],
      "fonts": { "ja": "Noto Serif CJK JP", "en": { "family": "DejaVu Serif", "style": "Bold" } } })");
  auto game = zr::LoadGameConfig(dir / "g");
  ASSERT_TRUE(game) << game.ErrorMessage();
  ASSERT_EQ(game->fonts.size(), 2u);
  EXPECT_EQ(game->fonts["ja"].family, "Noto Serif CJK JP");
  EXPECT_EQ(game->fonts["en"].style, "Bold");
  EXPECT_EQ(game->fonts["en"].field, "fonts.en");
}

class LanguageFontShot : public ::testing::Test {
 protected:
  TempDir dir;
  std::string err;
  // Takes the shot and reads it back as 32-bit RGBA.
  void Take(const std::string& game, const std::string& lang, Shot& out) {
    std::string png = dir / (game + "-" + lang + ".png");
    Output o = RunZuravi({"shot", dir / game, "--out", png, "--lang", lang});
    ASSERT_EQ(o.code, 0) << Describe(o);
    err = o.out + o.err;  // warnings go to the terminal's output
    SDL_Surface* raw = IMG_Load(png.c_str());
    ASSERT_NE(raw, nullptr) << IMG_GetError();
    out.s = SDL_ConvertSurfaceFormat(raw, SDL_PIXELFORMAT_RGBA32, 0);
    SDL_FreeSurface(raw);
    ASSERT_NE(out.s, nullptr);
  }
};

TEST_F(LanguageFontShot, EnglishAndJapaneseTextsAreDrawnInTheFacesGameJsonNames) {
  Game(dir, "named", R"({ "en": "DejaVu Serif", "ja": { "family": "Noto Serif CJK JP" } })");
  Game(dir, "plain", "");                                   // no fonts: the default font for every text
  Game(dir, "explicit", "", "fonts/serif.ttf");              // the Latin text names the serif file itself
  Shot en, ja, plainEn, plainJa, explicitEn;
  Take("named", "en", en);
  EXPECT_EQ(err.find("fonts."), std::string::npos) << err;  // every face was found
  Take("named", "ja", ja);
  EXPECT_EQ(err.find("fonts."), std::string::npos) << err;
  Take("plain", "en", plainEn);
  Take("plain", "ja", plainJa);
  Take("explicit", "en", explicitEn);
  ASSERT_TRUE(en.s && ja.s && plainEn.s && plainJa.s && explicitEn.s);
  for (SDL_Surface* s : {en.s, ja.s, plainEn.s})
    for (bool upper : {true, false}) EXPECT_GT(Ink(s, upper), 300) << (upper ? "upper" : "lower");

  // The plain game draws alike in both languages: only the named fonts make the difference.
  EXPECT_EQ(Differing(plainEn.s, plainJa.s, true), 0);
  // English: the Latin line is exactly the serif file's drawing, not the default font's.
  EXPECT_EQ(Differing(en.s, explicitEn.s, true), 0);
  EXPECT_GT(Differing(en.s, plainEn.s, true), 300);
  // The serif has no kanji: the Japanese line of the English run comes from the default font, not as empty boxes.
  EXPECT_EQ(Differing(en.s, plainEn.s, false), 0);
  // Japanese: both lines in the mincho face, unlike the English run and unlike the default gothic face.
  EXPECT_GT(Differing(ja.s, en.s, true), 300);
  EXPECT_GT(Differing(ja.s, plainJa.s, true), 300);
  EXPECT_GT(Differing(ja.s, plainJa.s, false), 300);
}

TEST_F(LanguageFontShot, AMissingFamilyIsNamedOnceAndTheDefaultFontDrawsTheTexts) {
  Game(dir, "missing", R"({ "en": { "family": "Zuravi Nowhere Grotesk", "style": "Bold" } })");
  Game(dir, "plain", "");
  Shot missing, plain;
  Take("missing", "en", missing);
  const std::string warning = "game.json fonts.en: no installed font of the family \"Zuravi Nowhere Grotesk\"";
  ASSERT_NE(err.find(warning), std::string::npos) << err;
  EXPECT_EQ(err.find(warning), err.rfind(warning)) << err;
  EXPECT_NE(err.find("use the default font " + zr::DefaultCjkFontFile()), std::string::npos) << err;
  Take("plain", "en", plain);
  ASSERT_TRUE(missing.s && plain.s);
  EXPECT_GT(Ink(missing.s, true), 300);
  EXPECT_EQ(Differing(missing.s, plain.s, true), 0);
  EXPECT_EQ(Differing(missing.s, plain.s, false), 0);
  // lint says so beforehand, as a warning: the game still plays.
  Output lint = RunZuravi({"lint", dir / "missing"});
  EXPECT_EQ(lint.code, 0) << Describe(lint);
  EXPECT_NE(lint.out.find("game.json: fonts.en: warning: no installed font of the family \"Zuravi Nowhere Grotesk\""),
            std::string::npos)
      << Describe(lint);
}

}  // namespace
