/*
 * Brings volumes back in line after each scene load. OnStart subscribes to SceneLoaded,
 * OnSceneLoaded starts a routine, and ApplyWhenReady waits for the scene's first root before it
 * updates the mixer and then the sources without a group. _scaled carries each such source's base
 * and last applied volume from one load to the next.
 */
#include "sound/SoundVolumeKeeper.h"

#include <algorithm>

#include "platform/audio/AudioSource.h"
#include "platform/runtime/Engine.h"
#include "platform/scene/Scene.h"
#include "sound/AudioMixerController.h"

namespace zr {

namespace {

// Whether the scene is still loaded (it may have been replaced while a routine waited for it).
bool IsLoaded(Engine& engine, const Scene* scene) {
  // Compares addresses only, so scene may already point to a destroyed object.
  for (Scene* s : engine.Scenes().LoadedScenes())
    if (s == scene) return true;
  return false;
}

}  // namespace

void SoundVolumeKeeper::Describe(TypeBuilder<SoundVolumeKeeper>& t) {
  t.Doc("Kept across scene loads: re-applies the volume sliders' values to the mixer after every scene load.");
  t.Field("_isUseSceneRootObjectName", &SoundVolumeKeeper::_isUseSceneRootObjectName);
  t.Method("SetIsUseRootObjectName", &SoundVolumeKeeper::SetIsUseRootObjectName);
  t.Method("SetCurrentVolumesForAudioMixer", &SoundVolumeKeeper::SetCurrentVolumesForAudioMixer);
}

void SoundVolumeKeeper::OnStart() {
  Engine* engine = Engine::Current();
  if (!engine || _subscribed) return;
  engine->Scenes().SceneLoaded.Subscribe(
      MemberKey(this, &SoundVolumeKeeper::OnSceneLoaded), [this](Scene* scene) { OnSceneLoaded(scene); },
      weak_from_this());
  _subscribed = true;
}

void SoundVolumeKeeper::OnDestroy() {
  if (!_subscribed) return;
  if (Engine* engine = Engine::Current())
    engine->Scenes().SceneLoaded.Unsubscribe(MemberKey(this, &SoundVolumeKeeper::OnSceneLoaded));
  _subscribed = false;
}

void SoundVolumeKeeper::OnSceneLoaded(Scene* scene) {
  Engine* engine = Engine::Current();
  if (!engine || !scene) return;
  engine->StartRoutine(this, ApplyWhenReady(scene));
}

Routine SoundVolumeKeeper::ApplyWhenReady(Scene* scene) {
  Engine* engine = Engine::Current();
  if (!engine) co_return;
  while (true) {
    // Checked again after every wait and before RootCount(), because the scene may have gone in
    // the meantime and reading it would then be invalid.
    if (!IsLoaded(*engine, scene)) co_return;
    if (scene->RootCount() >= 1) break;
    co_await NextFrame{};
  }
  SetCurrentVolumesForAudioMixer();
  SetCurrentVolumeForNotEscapeGame(scene);
}

void SoundVolumeKeeper::SetCurrentVolumesForAudioMixer() {
  Engine* engine = Engine::Current();
  if (!engine) return;
  if (AudioMixerController* controller = engine->FindFirstLive<AudioMixerController>())
    controller->SetCurrentVolumes();
}

void SoundVolumeKeeper::SetCurrentVolumeForNotEscapeGame(Scene* scene) {
  Engine* engine = Engine::Current();
  if (!engine || !scene) return;
  std::string name = scene->Name();
  if (_isUseSceneRootObjectName) {
    // The first root that is not gone supplies the name; the scene's own name is no longer
    // considered.
    name.clear();
    for (auto& root : scene->Roots())
      if (root && !root->IsGone()) {
        name = root->Name();
        break;
      }
  }
  if (!IsContainsStrings(name, NotEscapeGameSceneNames)) return;
  // Slider 5 gives 5 / 10 * 2 = 1 and keeps the base volumes, 10 asks for double and 0 silences
  // them.
  float factor = AudioMixerController::BgmSliderValue() / AudioMixerController::MAX_VOLUME_SLIDER_VALUE * 2.0f;
  // Sources that survive loads (kept across them) are scaled from their own volume each time, not from the
  // last scaled one: scaling never compounds, and a slider at 0 silences a source only until the next load.
  std::erase_if(_scaled, [](const ScaledSource& s) { return !s.source; });
  for (AudioSource* source : engine->FindAllLive<AudioSource>()) {
    if (source->HasOutputGroup()) continue;
    auto it = std::find_if(_scaled.begin(), _scaled.end(), [&](const ScaledSource& s) { return s.source.Get() == source; });
    if (it == _scaled.end()) {
      _scaled.push_back(ScaledSource{Ref<AudioSource>(source), source->Volume(), 0});
      // push_back may move the vector's storage, so the iterator is taken anew.
      it = std::prev(_scaled.end());
    } else if (source->Volume() != it->applied) {
      // Changed since it was scaled (a fade, a script): that is its volume now.
      it->base = source->Volume();
    }
    source->SetVolume(it->base * factor);
    // Read back rather than computed, so that any adjustment made by SetVolume is not mistaken for
    // an outside change at the next load. With base 0.4, slider 8 applies 0.64, and slider 5 at
    // the next load gives 0.4 again.
    it->applied = source->Volume();
  }
}

// The search is a case-sensitive substring match: "TitleMenu" matches "Title", "title" does not;
// an empty list gives false.
bool SoundVolumeKeeper::IsContainsStrings(const std::string& str, const std::vector<std::string>& list) {
  for (const std::string& entry : list)
    if (str.find(entry) != std::string::npos) return true;
  return false;
}

}  // namespace zr
