#pragma once
// Sound effects of the gimmicks through the level's sound player.
#include "platform/scene/Assets.h"

namespace zr {

class GimmickSound {
 public:
  // Plays a clip through the sound player of the object pool (no pool, no player or no clip: nothing).
  static void PlayPooled(const Asset<AudioClip>& clip, float volume);
};

}  // namespace zr
