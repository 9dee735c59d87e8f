/*
 * Mutes or restores all sound through the static listener volume, and lets SoundActive look up a
 * listener once at start. The mute does not use that reference, so it works while listener is
 * empty.
 */
#include "sound/SoundVolumeManager.h"

#include "platform/runtime/Engine.h"
#include "utility/ObjectPool.h"

namespace zr {

void SoundVolumeManager::Describe(TypeBuilder<SoundVolumeManager>& t) {
  t.Doc("Global mute: SoundActive(true) lets every source be heard, SoundActive(false) silences them all.");
  t.Field("listener", &SoundVolumeManager::listener);
  t.Method("SoundActive", &SoundVolumeManager::SoundActive);
}

void SoundVolumeManager::SoundActive(bool enable) { AudioListener::SetVolume(enable ? 1.0f : 0.0f); }

void SoundActive::Describe(TypeBuilder<zr::SoundActive>& t) {
  t.Doc("Global mute of 3D levels; takes the listener of the player controller's object on its first frame.");
  t.Base<SoundVolumeManager>();
}

void SoundActive::OnStart() {
  Engine* engine = Engine::Current();
  if (!engine) return;
  engine->VisitObjects(false, [this](SceneObject* o) {
    // Matched by registered type name, so the player controller's class need not be included here.
    if (!FindRegisteredComponent(o, PLAYER_CONTROLLER_TYPE)) return true;
    listener.Reset(o->GetComponent<AudioListener>());
    return false;
  });
}

}  // namespace zr
