#pragma once
// Points where the services reach pieces that other subsystems own. Each owner connects its piece when it is
// built; while a hook is empty the services act as if that piece did not exist.
#include <functional>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "platform/services/RemoteValues.h"

namespace zr {

struct ServiceHooks {
  // The current hint text of the level's progress hint component (`ProgressHint_SlideImage`), or nullopt when
  // the level has none. Unset: no hint component exists, and the comeback notification keeps its text.
  std::function<std::optional<std::string>()> currentHintText;
  // The ad manager's test switch (`SetAdsTestFlag`): every completed fetch of the remote settings, as it came.
  // Unset: there are no ads to switch.
  std::function<void(RemoteFetchStatus status, const nlohmann::json& body)> applyRemoteSettings;
};

// The process-wide hooks (created on first use).
ServiceHooks& ServiceSeams();

// Connects the services to the seams of the game state, the level flow and the views (idempotent).
void ConnectServiceSeams();

}  // namespace zr
