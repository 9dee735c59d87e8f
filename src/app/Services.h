#pragma once
// Wires the small platform services into an engine for `play` and `run` (see docs/services.md): analytics
// (queued in SAVE/analytics, posted to game.json's services.analytics.collector or ZURAVI_ANALYTICS_ADDRESS),
// the remote configuration and remote settings (services.remoteConfig.source, services.remoteSettings.source:
// a file of the game folder or an address; the activated values kept in SAVE), local notifications
// (SAVE/notifications.json), the URL opener and the share folder (SAVE/share), and the reachability flag
// (false when ZURAVI_OFFLINE is set or no network interface is up). In a window desktop programs (xdg-open,
// notify-send) are started; headless runs only log them.
#include <string>

namespace zr {

class Engine;
struct GameConfig;

void InstallPlayServices(Engine& engine, const GameConfig& game, const std::string& saveDir, bool window);

// `zuravi notifications DIR`: the notification schedule of a save folder as JSON. Returns the exit code.
int NotificationsCommand(int argc, char** argv);

}  // namespace zr
