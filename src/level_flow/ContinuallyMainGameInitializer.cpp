/*
 * Starts a scene that continues a level, taking over the shared canvas if there is one instead of
 * building another. OnCreate begins the fade without waiting for its end, then finds or creates
 * the canvas and keeps a reference to it. Restart hands that reference to the common teardown, so
 * it depends on OnCreate having run.
 */
#include "level_flow/ContinuallyMainGameInitializer.h"

#include "level_flow/LevelStartup.h"
#include "platform/runtime/Engine.h"
#include "platform/scene/Resources.h"
#include "utility/FadeInOut.h"

namespace zr {

void ContinuallyMainGameInitializer::Describe(TypeBuilder<ContinuallyMainGameInitializer>& t) {
  t.Doc("Start-up of the scenes that continue a level: analytics, fade-out, the shared canvas kept across scene "
        "loads, SavedLevel recorded. Restart() tears down what outlives scene loads.");
  t.Field("_levelIndex", &ContinuallyMainGameInitializer::_levelIndex);
  t.Field("_fade", &ContinuallyMainGameInitializer::_fade);
  t.Field("_canvasDontDestroy", &ContinuallyMainGameInitializer::_canvasDontDestroy);
  t.Field("_inventory", &ContinuallyMainGameInitializer::_inventory);
  t.Method("Restart", &ContinuallyMainGameInitializer::Restart);
}

void ContinuallyMainGameInitializer::OnCreate() {
  level_startup::InitializeAnalytics();

  if (FadeInOut* fade = _fade.Get()) {
    Ref<FadeInOut> ref(fade);
    fade->StartFadeOut(1.0f / FADE_OUT_TIME, [ref] {
      if (FadeInOut* f = ref.Get()) f->Owner()->SetActive(false);
    });
  }

  if (Engine* engine = Engine::Current()) {
    SceneObject* shared = nullptr;
    // The tagged object serves as proof that a canvas already exists; creating one regardless
    // would leave two of them.
    if (SceneObject* detail = engine->FindWithTag(ITEM_DETAIL_IMAGE_TAG)) {
      // A detail image at the root of its scene is taken itself: it has no parent canvas to keep.
      shared = detail->Parent() ? detail->Parent() : detail;
    } else {
      shared = Resources::Of(*engine).Instantiate(level_startup::CANVAS_DONT_DESTROY_RESOURCE);
    }
    // This replaces any canvas set in the scene data. Without an engine the block is skipped and
    // the field keeps its earlier value.
    _canvasDontDestroy.Reset(shared);
  }

  level_startup::CreateAnalyticsManagerIfMissing();
  level_startup::WriteSavedLevel(_levelIndex);
}

void ContinuallyMainGameInitializer::Restart() {
  if (Engine* engine = Engine::Current())
    if (SceneObject* inventory = engine->FindWithTag(INVENTORY_TAG)) inventory->SetActive(false);
  level_startup::TearDownForRestart(_canvasDontDestroy.Get());
}

}  // namespace zr
