#pragma once
// An erase that a scene change completes: an erasing exit or a restart deletes the level's saved state, fades or
// waits, and only then loads the next scene. Until the active scene is unloaded, a save that happens in between
// (a Save event raised by a door, the pause, focus or quit save) must not write the erased entries back, or the
// erase would be undone. Hold() names the preference keys erased; while they are held the level store and the
// player-position store refuse to write them and drop what they cached for them; the unload of the active scene
// releases the hold and drops the caches once more, so the next scene reads the erased (empty) state.
#include <string>
#include <vector>

namespace zr {

class PendingErase {
 public:
  // Holds `keys` until the active scene of the current engine is unloaded (replacing a hold under way).
  // Without a running engine nothing is held: there is no scene change to wait for.
  static void Hold(std::vector<std::string> keys);
  static bool IsHeld(const std::string& key);
  static bool IsActive();
  // Ends the hold now: drops the cached level store and player positions when they belong to a held key.
  static void Release();
};

}  // namespace zr
