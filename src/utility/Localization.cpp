/*
 * Picks a font, text or picture by the device's language, with the English member as the answer
 * for any language that has no case of its own. The components do this once, in OnStart, so a
 * later language change shows only on components created after it. Fonts take a longer path:
 * LanguageFontToSet checks the language, finds the manager and asks it for an entry of the font
 * table. A miss at any of these steps leaves the text with the font it already had.
 */
#include "utility/Localization.h"

#include "platform/scene/Registry.h"

namespace zr {

const Asset<FontAsset>& LanguageFont::For(SystemLanguage language) const {
  // With no default label, compilers that check enum switches can point out a language added later
  // without a case here.
  switch (language) {
    case SystemLanguage::Japanese: return JpFont;
    case SystemLanguage::Korean: return KrFont;
    case SystemLanguage::ChineseSimplified: return ChFont;
    case SystemLanguage::Other: break;
  }
  return EnFont;
}

void LanguageFont::Describe(TypeBuilder<LanguageFont>& t) {
  t.Doc("The font of each language.");
  t.Field("JpFont", &LanguageFont::JpFont);
  t.Field("EnFont", &LanguageFont::EnFont);
  t.Field("ChFont", &LanguageFont::ChFont);
  t.Field("KrFont", &LanguageFont::KrFont);
}

// The components here therefore never apply JpFont or EnFont; those entries are reached through
// GetLanguageFont or For.
bool LanguageChangesFont(SystemLanguage language) {
  return language == SystemLanguage::Korean || language == SystemLanguage::ChineseSimplified;
}

Asset<FontAsset> LocalizationFontManager::GetLanguageFont() const {
  const LanguageFont* fonts = _languageFont.Get();
  // The empty asset makes LanguageFontToSet return false, so the caller leaves the text's font
  // alone.
  if (!fonts) return {};
  return fonts->For(Device().Language());
}

void LocalizationFontManager::Describe(TypeBuilder<LocalizationFontManager>& t) {
  t.Doc("Holds the font table and answers the font of the device's language; kept across scene loads.");
  t.Field("_languageFont", &LocalizationFontManager::_languageFont);
}

namespace {

// The language font, when this language switches fonts and a manager with a font exists.
bool LanguageFontToSet(Asset<FontAsset>* out) {
  // The language is tested first, so the others skip Instance(), which may have to search the
  // loaded scenes.
  if (!LanguageChangesFont(Device().Language())) return false;
  LocalizationFontManager* manager = LocalizationFontManager::Instance();
  if (!manager) return false;
  *out = manager->GetLanguageFont();
  // *out has been written even when this is false, so callers must go by the result.
  return static_cast<bool>(*out);
}

}  // namespace

void LocalizationFont::OnStart() {
  // Once WasSet is true the reference alone decides: if Get then gives null, nothing is changed
  // and a Text on the own object is not tried.
  Text* text = _text.WasSet() ? _text.Get() : GetComponent<Text>();
  Asset<FontAsset> font;
  if (text && LanguageFontToSet(&font)) text->SetFont(font);
}

void LocalizationFont::Describe(TypeBuilder<LocalizationFont>& t) {
  t.Doc("Sets the language font on a text for Korean and Chinese (Simplified).");
  t.Field("_text", &LocalizationFont::_text);
}

// An empty translation is returned as it is, with no fallback to _enText.
const std::string& LocalizationText::TextFor(SystemLanguage language) const {
  switch (language) {
    case SystemLanguage::Japanese: return _jpText;
    case SystemLanguage::Korean: return _krText;
    case SystemLanguage::ChineseSimplified: return _chText;
    case SystemLanguage::Other: break;
  }
  return _enText;
}

void LocalizationText::OnStart() {
  Text* text = _text.WasSet() ? _text.Get() : GetComponent<Text>();
  if (!text) return;
  text->SetText(TextFor(Device().Language()));
  Asset<FontAsset> font;
  // A Korean device gets _krText and KrFont, while a Japanese one gets _jpText and keeps the font
  // from the scene.
  if (LanguageFontToSet(&font)) text->SetFont(font);
}

void LocalizationText::Describe(TypeBuilder<LocalizationText>& t) {
  t.Doc("Sets the text of the device's language on its first frame.");
  t.Field("_text", &LocalizationText::_text);
  t.Field("_jpText", &LocalizationText::_jpText);
  t.Field("_enText", &LocalizationText::_enText);
  t.Field("_krText", &LocalizationText::_krText);
  t.Field("_chText", &LocalizationText::_chText);
}

const Asset<Sprite>& LocalizeTexture::SpriteFor(SystemLanguage language) const {
  switch (language) {
    case SystemLanguage::Japanese: return _jpSprite;
    case SystemLanguage::Korean: return _krSprite;
    case SystemLanguage::ChineseSimplified: return _chSprite;
    case SystemLanguage::Other: break;
  }
  return _enSprite;
}

void LocalizeTexture::OnStart() {
  Image* image = _image.WasSet() ? _image.Get() : GetComponent<Image>();
  if (image) image->SetSprite(SpriteFor(Device().Language()));
}

void LocalizeTexture::Describe(TypeBuilder<LocalizeTexture>& t) {
  t.Doc("Sets the picture of the device's language on its first frame.");
  t.Field("_image", &LocalizeTexture::_image);
  t.Field("_jpSprite", &LocalizeTexture::_jpSprite);
  t.Field("_enSprite", &LocalizeTexture::_enSprite);
  t.Field("_krSprite", &LocalizeTexture::_krSprite);
  t.Field("_chSprite", &LocalizeTexture::_chSprite);
}

}  // namespace zr
