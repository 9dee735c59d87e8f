/*
 * Takes the player out of a scene through steps linked by callbacks. OnClick saves or erases at
 * once; AfterFade follows when the fade ends, and Leave when the wait ends. A missing fade or a
 * wait of zero turns the link into a direct call. Saving has to come first, because Leave destroys
 * objects and loads another scene. The callbacks hold only a Ref to the component, so the chain
 * ends if it is destroyed on the way.
 */
#include "level_flow/ExitFromScene.h"

#include "game_state/Data.h"
#include "game_state/EventAction.h"
#include "game_state/PendingErase.h"
#include "game_state/SaveDataInLevel.h"
#include "level_flow/LevelFlowSeams.h"
#include "level_flow/LoadSceneManager.h"
#include "platform/core/Log.h"
#include "platform/runtime/Engine.h"
#include "platform/scene/Scene.h"
#include "platform/tween/TweenEngine.h"
#include "utility/FadeInOut.h"
#include "views/SavePlayerPosition.h"

namespace zr {

namespace {

// Gives -1 when there is no engine or active scene, so SaveOrErase can still build its position
// record.
int ActiveBuildIndex() {
  Engine* engine = Engine::Current();
  Scene* active = engine ? engine->ActiveScene() : nullptr;
  return active ? active->BuildIndex() : -1;
}

}  // namespace

void ExitFromScene::Describe(TypeBuilder<ExitFromScene>& t) {
  t.Doc("Leaves the scene: saves the level (or erases it with `_isEraseData`), fades in over 0.5 s, waits "
        "`_waitTime` s, destroys `_deleteOnExitList`, records the level as finished with `_isEndOfLevel` and "
        "loads `_nextScene`. `_id` becomes the active scene's name on the first frame.");
  t.Field("_id", &ExitFromScene::_id);
  t.Field("_nextScene", &ExitFromScene::_nextScene);
  t.Field("_isEraseData", &ExitFromScene::_isEraseData);
  t.Field("_isEndOfLevel", &ExitFromScene::_isEndOfLevel);
  t.Field("_progressId", &ExitFromScene::_progressId);
  t.Field("_fade", &ExitFromScene::_fade);
  t.Field("_waitTime", &ExitFromScene::_waitTime);
  t.Field("_deleteOnExitList", &ExitFromScene::_deleteOnExitList);
  t.Method("OnClick", &ExitFromScene::OnClick);
}

void ExitFromScene::SetFade(FadeInOut* fade) { _fade.Reset(fade); }

void ExitFromScene::OnStart() {
  // The active scene's name replaces any id from the scene data; without an engine or active scene
  // that id stays.
  if (Engine* engine = Engine::Current())
    if (Scene* active = engine->ActiveScene()) _id = active->Name();
}

void ExitFromScene::OnClick() {
  // The flag is never set back, so a second tap during the fade or the wait neither saves again
  // nor starts a second scene change.
  if (_inExiting) return;
  SaveOrErase();

  _inExiting = true;
  if (FadeInOut* fade = _fade.Get()) {
    Ref<ExitFromScene> self(this);
    fade->StartFadeIn(1.0f / FADE_TIME, [self] {
      if (ExitFromScene* e = self.Get()) e->AfterFade();
    });
  } else {
    AfterFade();
  }
}

void ExitFromScene::SaveOrErase() {
  SaveDataInLevel level;
  SavePlayerPosition positions(ActiveBuildIndex());
  if (_isEraseData) {
    // Hold first: nothing that runs from here to the scene change may store the level again.
    PendingErase::Hold({level.GetDataKey(), positions.DataKey()});
    level.Delete();
    positions.Delete();
    return;
  }
  EventAction::OnSave();
  level.Save();
  positions.Save();
}

void ExitFromScene::AfterFade() {
  Engine* engine = Engine::Current();
  // Zero and negative waits leave at once, as does a missing engine, which has no tweens to time
  // the delay.
  if (!engine || _waitTime <= 0) {
    Leave();
    return;
  }
  std::weak_ptr<const EngineObject> life = weak_from_this();
  Ref<ExitFromScene> self(this);
  DelayedCallOptions options;
  options.time = TimeMode::Unscaled;
  options.alive = [life] { return !life.expired(); };
  engine->Tweens().DelayedCall(
      _waitTime,
      [self] {
        if (ExitFromScene* e = self.Get()) e->Leave();
      },
      options);
}

// The deletions, the end-of-level record and the background colour come before the check of
// _nextScene, so they take effect even when the scene stays.
void ExitFromScene::Leave() {
  Engine* engine = Engine::Current();
  if (engine)
    for (Ref<SceneObject>& object : _deleteOnExitList)
      if (SceneObject* o = object.Get()) engine->Destroy(o);

  if (_isEndOfLevel) Data::EndCurrentLevel();

  // The colour is taken before the load, while this scene's fade image still exists. A missing
  // fade, image or hook just skips the step.
  if (FadeInOut* fade = _fade.Get())
    if (Image* image = fade->Fade())
      if (auto& hook = LevelFlowSeams().setPlayBackgroundColor) {
        Color c = image->GetColor();
        hook(c.r, c.g, c.b, c.a);
      }

  if (_nextScene.empty()) {
    Log::Error("ZuraviRozorov: ExitFromScene on " + Owner()->Name() + " has no _nextScene; the scene stays");
    // No scene change will complete an erase: the level goes on and saves as before.
    PendingErase::Release();
    return;
  }
  LoadSceneManager::LoadEscapeGameScene(_nextScene);
}

}  // namespace zr
