/*
 * Keeps the highest finished level id in the preference store and switches one button's marks from
 * it. OnStart raises SceneProperty::GetLastSceneId, and the answer, which can come more than once,
 * lands in OnLastSceneId. That method updates the stored id first and then reads it back through
 * IsCleared, so the marks share one number instead of each holding its own.
 */
#include "level_flow/LevelClearMark.h"

#include "game_state/EscapeEditorUtility.h"
#include "game_state/GameStatePrefs.h"
#include "level_flow/LevelsController.h"
#include "platform/core/Log.h"
#include "platform/prefs/PreferenceStore.h"

namespace zr {

std::string LevelClearMark::ClearedLevelStr() {
  return EscapeEditorUtility::SelectDataKey("ZuraviRozorov_Data_ClearedLevel");
}

int LevelClearMark::ClearedLevel() {
  PreferenceStore* prefs = CurrentPrefs();
  return prefs ? prefs->GetInt(ClearedLevelStr(), 0) : 0;
}

bool LevelClearMark::IsCleared() const {
  const SceneProperty* level = _sceneProperty.Get();
  return level && level->Id() <= ClearedLevel();
}

void LevelClearMark::OnLastSceneId(int lastId) {
  // With 3 stored, an answer of 5 stores 5, and a later answer of 2 leaves it alone. The answer -1
  // (no finished level known yet) is never above the default 0, so it writes nothing.
  if (lastId > ClearedLevel()) {
    if (PreferenceStore* prefs = CurrentPrefs()) prefs->SetInt(ClearedLevelStr(), lastId);
  }
  if (SceneObject* mark = _mark.Get()) mark->SetActive(IsCleared());
  const SceneProperty* level = _sceneProperty.Get();
  if (SceneObject* lock = _lockMark.Get()) lock->SetActive(level && level->IsLocked());
}

void LevelClearMark::OnStart() {
  if (!_sceneProperty.Get()) {
    Log::Error("ZuraviRozorov: LevelClearMark has no level button (_sceneProperty) " + Owner()->Name());
    return;
  }
  // The controller may keep this callback and call it later, so it holds a Ref and checks it
  // instead of using a bare this.
  Ref<LevelClearMark> self(this);
  SceneProperty::GetLastSceneId.Raise([self](int lastId) {
    if (LevelClearMark* m = self.Get()) m->OnLastSceneId(lastId);
  });
}

void LevelClearMark::Describe(TypeBuilder<LevelClearMark>& t) {
  t.Doc("Shows _mark when the level of _sceneProperty (a level button) has been finished; the highest finished "
        "level id is stored, so marks stay when an earlier level is played again. _lockMark (optional) shows while "
        "the level is locked.");
  t.Field("_sceneProperty", &LevelClearMark::_sceneProperty);
  t.Field("_mark", &LevelClearMark::_mark);
  t.Field("_lockMark", &LevelClearMark::_lockMark);
}

}  // namespace zr
