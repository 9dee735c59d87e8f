#pragma once
// Language-dependent fonts, texts and pictures, chosen by the device's system language:
//
//   language              font          text       picture     font changed by texts / font components
//   Japanese              JpFont        _jpText    _jpSprite   no
//   Korean                KrFont        _krText    _krSprite   yes
//   Chinese (Simplified)  ChFont        _chText    _chSprite   yes
//   any other             EnFont        _enText    _enSprite   no
#include <memory>
#include <string>

#include "platform/scene/Assets.h"
#include "platform/scene/FieldCodec.h"
#include "platform/services/Device.h"
#include "platform/ui/Graphics.h"
#include "utility/PersistentSingleton.h"

namespace zr {

template <class T>
class TypeBuilder;

// The fonts of each language (a data asset: { "type": "LanguageFont", "JpFont": "fonts/...", ... }).
struct LanguageFont : RecordBase {
  Asset<FontAsset> JpFont;
  Asset<FontAsset> EnFont;
  Asset<FontAsset> ChFont;
  Asset<FontAsset> KrFont;
  const Asset<FontAsset>& For(SystemLanguage language) const;
  static void Describe(TypeBuilder<LanguageFont>& t);
};

// Whether texts and font components switch their font for this language (Korean and Chinese only).
bool LanguageChangesFont(SystemLanguage language);

class LocalizationFontManager : public PersistentSingleton<LocalizationFontManager> {
 public:
  // The font for the device's system language (empty without a font table).
  Asset<FontAsset> GetLanguageFont() const;
  void SetLanguageFont(Asset<LanguageFont> fonts) { _languageFont = std::move(fonts); }
  bool WantsUpdate() const override { return false; }
  bool WantsPostUpdate() const override { return false; }
  static void Describe(TypeBuilder<LocalizationFontManager>& t);

 private:
  Asset<LanguageFont> _languageFont;
};

// On its first frame, for Korean and Chinese, sets the text field's font to the manager's language font.
class LocalizationFont : public Component {
 public:
  void OnStart() override;
  bool WantsUpdate() const override { return false; }
  bool WantsPostUpdate() const override { return false; }
  static void Describe(TypeBuilder<LocalizationFont>& t);

 private:
  Ref<Text> _text;
};

// On its first frame sets the text of the language (and, for Korean and Chinese, the language font).
class LocalizationText : public Component {
 public:
  void OnStart() override;
  // The text for a language.
  const std::string& TextFor(SystemLanguage language) const;
  bool WantsUpdate() const override { return false; }
  bool WantsPostUpdate() const override { return false; }
  static void Describe(TypeBuilder<LocalizationText>& t);

 private:
  Ref<Text> _text;
  std::string _jpText;
  std::string _enText;
  std::string _krText;
  std::string _chText;
};

// On its first frame sets the picture of the language.
class LocalizeTexture : public Component {
 public:
  void OnStart() override;
  const Asset<Sprite>& SpriteFor(SystemLanguage language) const;
  bool WantsUpdate() const override { return false; }
  bool WantsPostUpdate() const override { return false; }
  static void Describe(TypeBuilder<LocalizeTexture>& t);

 private:
  Ref<Image> _image;
  Asset<Sprite> _jpSprite;
  Asset<Sprite> _enSprite;
  Asset<Sprite> _krSprite;
  Asset<Sprite> _chSprite;
};

}  // namespace zr
