#pragma once
// The font of each language a game names in its game.json ("fonts"): a family fontconfig knows, optionally with
// a style, or a font file inside the game folder. Texts that name no font of their own are drawn in the face of
// the current language. Each language's face is looked up once, on the first text drawn in it; a family that
// is not installed, a file that is missing or not a font, or a face without the language's letters falls back
// to the default font (the one covering Japanese, Korean and Chinese) with one warning naming the game.json
// field, the family or file, and the font used instead.
#include <map>
#include <mutex>
#include <optional>
#include <string>

#include "platform/render/FontLocator.h"
#include "platform/services/Device.h"

namespace zr {

// One language's entry: a family (style optional) or a file, and the game.json field it came from ("fonts.en").
struct FontChoice {
  std::string family;
  std::string style;
  std::string file;   // relative to the game folder
  std::string field;
};

class LanguageFonts {
 public:
  // Entries by language code ("ja", "en", ...), as game.json lists them, one for each SystemLanguage at most;
  // files are relative to gameFolder.
  LanguageFonts(std::map<std::string, FontChoice> byCode, std::string gameFolder);

  // The face for texts in this language; null when the game names none for it (the default font is used).
  // Looked up on the first call for each language, remembered after.
  const FontFace* For(SystemLanguage language);
  // Whether the game names a font for this language.
  bool Names(SystemLanguage language) const;

  // What keeps an entry from being used ("" = nothing): a family not installed, a file missing or not a font, a
  // face without the language's letters. `face` gets the face the entry names (the file even when it is missing).
  static std::string Problem(const FontChoice& choice, SystemLanguage language, const std::string& gameFolder,
                             FontFace* face = nullptr);

  // Some letters of each language, which its face must provide.
  static const char* Probe(SystemLanguage language);

 private:
  FontFace Resolve(const FontChoice& choice, SystemLanguage language) const;

  std::map<SystemLanguage, FontChoice> _choices;
  std::string _folder;
  std::mutex _mutex;
  std::map<SystemLanguage, FontFace> _faces;
};

}  // namespace zr
