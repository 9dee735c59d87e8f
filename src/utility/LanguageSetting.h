#pragma once
// The player's own choice of language, made on a settings screen.
//
// The choice is a language code ("ja", "en", "ko", "zh-Hans", ...) kept under "ZuraviRozorov_Data_Language" in
// the preference store (player-wide, the same for every episode). While it is stored it stands in for the
// device's system language: the program applies it before the first scene loads (ApplyStoredLanguage), and
// Select() applies it at once and loads the active scene again, so every localised text, font and picture of the
// screen shows the new language.
//
// A LanguageSetting sits on a language button: Select() is its click listener, and _selectedMark (optional) is
// active exactly while the device's language is the button's.
#include <string>

#include "platform/core/Object.h"
#include "platform/scene/Registry.h"
#include "platform/services/Device.h"

namespace zr {

class Engine;

class LanguageSetting : public Component {
 public:
  static constexpr const char* LANGUAGE_STR = "ZuraviRozorov_Data_Language";

  // Sets the device's language to the stored choice; false (and the device unchanged) when nothing is stored.
  // A stored entry that is not a text is reported once and left alone.
  static bool ApplyStoredLanguage(Engine& engine);

  // Stores _language, makes it the device's language and loads the active scene again.
  void Select();
  SystemLanguage Language() const { return LanguageFromCode(_language); }

  void OnEnable() override;
  bool WantsUpdate() const override { return false; }
  bool WantsPostUpdate() const override { return false; }
  static void Describe(TypeBuilder<LanguageSetting>& t);

 private:
  std::string _language;
  Ref<SceneObject> _selectedMark;
};

}  // namespace zr
