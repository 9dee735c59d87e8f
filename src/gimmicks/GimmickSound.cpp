/*
 * Looks the SoundController up in the object pool on each call, and returns quietly when a piece
 * is absent.
 */
#include "gimmicks/GimmickSound.h"

#include "sound/SoundController.h"
#include "utility/ObjectPool.h"

namespace zr {

void GimmickSound::PlayPooled(const Asset<AudioClip>& clip, float volume) {
  if (!clip) return;
  ObjectPool* pool = ObjectPool::Instance();
  if (!pool) return;
  if (SoundController* player = pool->GetSpecificObject<SoundController>()) player->PlaySound(clip, volume);
}

}  // namespace zr
