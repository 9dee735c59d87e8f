#pragma once
// Points where the game state reaches pieces that other subsystems own. Each owner connects its piece when it
// is built; while a hook is empty the game state acts as if that piece did not exist (no episode selected, no
// inventory canvas to destroy, no cached player positions, no page opener).
#include <functional>
#include <optional>
#include <string>

namespace zr {

struct GameStateHooks {
  // The `id` of the catalogue record selected in the lobby, or nullopt when no episode is selected
  // (the container manager). Every per-episode preference key is made from it.
  std::function<std::optional<std::string>()> selectedEpisodeId;
  // Destroys every inventory canvas kept across scene loads (the inventory's canvas registry, `DestroyAll`).
  std::function<void()> destroyAllInventories;
  // Drops the cached player-position store of the active scene (3D player movement).
  std::function<void()> dropPlayerPositionCache;
  // The external-application utility: opens an address, and the social network profile of a user name.
  std::function<void(const std::string& url)> openApplication;
  std::function<void(const std::string& userName)> openTwitterAccount;
};

// The process-wide hooks (created on first use).
GameStateHooks& GameStateSeams();

// The view tracker's analytics events around the save cycle. The level's data-save component looks for a live
// component implementing this (the view tracker of image levels) and calls it after saving.
class ISuspendEventSender {
 public:
  virtual ~ISuspendEventSender() = default;
  virtual void SendSuspendGoEvent() = 0;
  virtual void SendResumeFromSuspendEvent() = 0;
  virtual void SendEndEvent() = 0;
};

}  // namespace zr
