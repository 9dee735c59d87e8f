/*
 * Carries a language code between the preference store and the device. ApplyStoredLanguage goes
 * from store to device, while Select writes the store, sets the device and then reloads the active
 * scene. OnEnable compares the device's language with the button's own to show or hide the mark.
 */
#include "utility/LanguageSetting.h"

#include "platform/core/Log.h"
#include "platform/prefs/PreferenceStore.h"
#include "platform/runtime/Engine.h"
#include "platform/scene/Scene.h"

namespace zr {

bool LanguageSetting::ApplyStoredLanguage(Engine& engine) {
  PreferenceStore* prefs = engine.Prefs();
  if (!prefs) return false;
  for (const PreferenceEntry& e : prefs->Entries()) {
    // Walking the entries keeps a missing key, which returns false silently, apart from an entry
    // of the wrong kind or an empty one, which also logs a warning.
    if (e.key != LANGUAGE_STR) continue;
    if (e.kind != PreferenceEntry::Kind::String || e.text.empty()) {
      Log::Warning(std::string("LanguageSetting: the stored language \"") + LANGUAGE_STR +
                   "\" is not a language code; the device's language stays in force");
      return false;
    }
    SystemLanguage language = LanguageFromCode(e.text);
    Device(engine).SetLanguage(language);
    Log::Info("LanguageSetting: the player's language \"" + e.text + "\" (" + SystemLanguageName(language) +
              ") stands in for the device's");
    return true;
  }
  return false;
}

void LanguageSetting::Select() {
  Engine* engine = Engine::Current();
  if (!engine) return;
  if (_language.empty()) {
    Log::Error("ZuraviRozorov: LanguageSetting has no language " + Owner()->Name());
    return;
  }
  if (PreferenceStore* prefs = engine->Prefs()) prefs->SetString(LANGUAGE_STR, _language);
  // The device must change before the reload, because the localised components read its language
  // in OnStart.
  Device(*engine).SetLanguage(Language());
  if (Scene* active = engine->ActiveScene()) engine->Scenes().LoadScene(active->Name());
}

void LanguageSetting::OnEnable() {
  // The mark is set only here, so after a Select it depends on the reload to enable the buttons
  // anew.
  if (SceneObject* mark = _selectedMark.Get()) mark->SetActive(Device().Language() == Language());
}

void LanguageSetting::Describe(TypeBuilder<LanguageSetting>& t) {
  t.Doc("A language button of a settings screen: Select stores _language (a code such as \"ja\" or \"en\") as the "
        "player's language, which stands in for the device's, and reloads the screen; _selectedMark shows the "
        "language in force.");
  t.Field("_language", &LanguageSetting::_language);
  t.Field("_selectedMark", &LanguageSetting::_selectedMark);
  t.Method("Select", &LanguageSetting::Select);
}

}  // namespace zr
