/*
 * Implements the non-template helpers: volume and decibel conversion, picture alpha, walks up the
 * parent chain, prefab loading and tag lookup. They keep no state between calls. Missing objects
 * or a missing engine give a null, false or inactive result, so callers check what they get back.
 */
#include "utility/UUtility.h"

#include <algorithm>
#include <cmath>

#include "platform/ui/Canvas.h"
#include "platform/ui/Graphics.h"
#include "platform/ui/UiTweens.h"

namespace zr {

float UUtility::ConvertVolumeToDb(float volume) {
  // NaN has to go first, because its comparisons are all false and clamp would pass it through.
  if (std::isnan(volume)) volume = 0;
  volume = std::clamp(volume, 0.0f, 1.0f);
  // Returns before log10, which is minus infinity at 0. A volume of 0.5 gives about -6 dB; 0.00001
  // gives -100, raised to -80 below.
  if (volume <= 0) return MIN_DB;
  float db = 20.0f * std::log10(volume);
  return std::clamp(db, MIN_DB, 0.0f);
}

float UUtility::ConvertDbToVolume(float db) {
  if (std::isnan(db)) db = MIN_DB;
  db = std::clamp(db, MIN_DB, 0.0f);
  // -20 dB gives 0.1. MIN_DB gives 0.0001 rather than 0, so a muted volume doesn't survive the
  // round trip exactly.
  return std::clamp(std::pow(10.0f, db / 20.0f), 0.0f, 1.0f);
}

void UUtility::ChangeColorAlpha(Graphic* image, float alpha) {
  if (!image) return;
  Color c = image->GetColor();
  c.a = alpha;
  image->SetColor(c);
}

TweenHandle UUtility::TweenColorAlpha(Graphic* image, float from, float to, float duration,
                                      std::function<void()> onComplete) {
  Engine* engine = Engine::Current();
  // onComplete is not called on this path, so callers must not wait for it.
  if (!image || !engine) return {};
  return TweenImageAlpha(engine->Tweens(), image, from, to, duration, std::move(onComplete));
}

bool UUtility::IsThisMyParent(const SceneObject* self, const SceneObject* suspect) {
  if (!self || !suspect) return false;
  for (const SceneObject* o = self; o; o = o->Parent())
    if (o == suspect) return true;
  return false;
}

SceneObject* UUtility::SearchTopCanvas(SceneObject* transform) {
  // Stops at the nearest canvas; with nested canvases the outer one isn't reached.
  for (SceneObject* o = transform; o; o = o->Parent())
    if (o->GetComponent<Canvas>()) return o;
  return nullptr;
}

int UUtility::GetRightOrLeftVector(MoveDirection dir) {
  switch (dir) {
    case MoveDirection::Right: return -1;
    case MoveDirection::Left: return 1;
  }
  return 0;
}

// Both parameters are taken by value because the routine outlives the call that starts it, and
// references could dangle after the wait. With no engine at the start it ends without calling
// onLoaded.
Routine UUtility::LoadResourcesAsyncWaitOneFrame(std::string path, std::function<void(SceneObject*)> onLoaded) {
  Engine* engine = Engine::Current();
  if (!engine) co_return;
  // Prefab templates are read synchronously; the load is handed over on the next frame, as an asynchronous
  // load that finishes within one frame would be.
  auto prefab = Resources::Of(*engine).LoadPrefab(path);
  co_await NextFrame{};
  // Fetched again because the engine may have changed or gone during the wait; if gone, onLoaded
  // gets null.
  engine = Engine::Current();
  SceneObject* copy = (engine && prefab) ? Resources::Of(*engine).Instantiate(path) : nullptr;
  if (onLoaded) onLoaded(copy);
}

SceneObject* UUtility::FindObjectWithTagError(const std::string& tag, const std::string& outputNullRef) {
  (void)outputNullRef;
  if (tag.empty()) return nullptr;
  Engine* engine = Engine::Current();
  return engine ? engine->FindWithTag(tag) : nullptr;
}

void UUtility::ActionTaggedObject(const std::string& tag, const std::function<void(SceneObject*)>& action,
                                  const std::string& outputNullRef) {
  if (!action) return;
  if (SceneObject* o = FindObjectWithTagError(tag, outputNullRef)) action(o);
}

}  // namespace zr
