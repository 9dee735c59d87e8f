#pragma once
// The preference store of the running engine, or null when there is no engine or no store.
namespace zr {
class PreferenceStore;
PreferenceStore* CurrentPrefs();
}  // namespace zr
