/*
 * Sets up the platform services of an engine from three sources: the "services" object of
 * game.json, environment variables and the save folder. The small readers at the top turn a
 * missing or mistyped entry into null or an empty text, logging only the mistyped one, so a bad
 * entry does not stop the setup. InstallPlayServices passes what they return to the service
 * objects and registers these with the engine. NotificationsCommand needs no engine: it reads the
 * schedule file straight from a save folder and prints it.
 */
#include "app/Services.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "app/Game.h"
#include "platform/core/Log.h"
#include "platform/runtime/Engine.h"
#include "platform/services/AdNetwork.h"
#include "platform/services/Analytics.h"
#include "platform/services/Desktop.h"
#include "platform/services/Notifications.h"
#include "platform/services/RemoteValues.h"

namespace zr {

namespace fs = std::filesystem;

namespace {

// The pointer leads into game.services, so it holds only while that config lives unchanged.
const nlohmann::ordered_json* Section(const GameConfig& game, const char* name) {
  auto it = game.services.find(name);
  if (it == game.services.end()) return nullptr;
  if (!it->is_object()) {
    Log::Error(game.folder + "/game.json: services." + name + ": expected an object");
    return nullptr;
  }
  return &*it;
}

std::string TextOf(const GameConfig& game, const char* section, const char* key) {
  const nlohmann::ordered_json* s = Section(game, section);
  if (!s) return "";
  auto it = s->find(key);
  if (it == s->end()) return "";
  if (!it->is_string()) {
    Log::Error(game.folder + "/game.json: services." + section + "." + key + ": expected a text");
    return "";
  }
  return it->get<std::string>();
}

// A source that is not an address is a file of the game folder.
std::string SourceOf(const GameConfig& game, const char* section) {
  std::string s = TextOf(game, section, "source");
  // Empty stays empty, so an unset source does not turn into the game folder itself. With the
  // folder "games/a", "remote.json" becomes "games/a/remote.json".
  if (s.empty() || s.rfind("http://", 0) == 0 || s.rfind("https://", 0) == 0 || fs::path(s).is_absolute()) return s;
  return (fs::path(game.folder) / s).string();
}

std::string Env(const char* name) {
  const char* v = std::getenv(name);
  return v ? v : "";
}

}  // namespace

void InstallPlayServices(Engine& engine, const GameConfig& game, const std::string& saveDir, bool window) {
  DesktopServices& desktop = Desktop(engine);
  desktop.SetStartPrograms(window);
  desktop.SetSaveFolder(saveDir);
  const std::string offline = Env("ZURAVI_OFFLINE");
  // ZURAVI_OFFLINE set to "0" counts as unset; any other text, even "no", makes the game offline.
  desktop.SetReachable((offline.empty() || offline == "0") && DesktopServices::HasNetworkInterface());

  AnalyticsSettings analytics;
  analytics.folder = saveDir.empty() ? "" : (fs::path(saveDir) / "analytics").string();
  analytics.collector = Env("ZURAVI_ANALYTICS_ADDRESS");
  // The environment variable wins; game.json is asked only when it is unset or empty.
  if (analytics.collector.empty()) analytics.collector = TextOf(game, "analytics", "collector");
  if (const auto* s = Section(game, "analytics"))
    if (auto c = s->find("requiredConsents"); c != s->end() && c->is_array())
      for (auto& id : *c)
        if (id.is_string()) analytics.requiredConsents.push_back(id.get<std::string>());
  engine.SetService(std::make_shared<AnalyticsService>(analytics));

  // Without a save folder the path stays empty; joining would give a bare file name in the working
  // directory.
  auto cache = [&](const char* file) { return saveDir.empty() ? std::string() : (fs::path(saveDir) / file).string(); };
  engine.SetService(std::make_shared<AppRemoteConfig>(
      &engine, RemoteValuesSettings{SourceOf(game, "remoteConfig"), cache("remote_config.json"), 3000}));
  engine.SetService(std::make_shared<GameRemoteSettings>(
      &engine, RemoteValuesSettings{SourceOf(game, "remoteSettings"), cache("remote_settings.json"), 3000}));

  // The local ad network and its consent service ("ads", with its "consent" member).
  AdNetworkSettings ads;
  ConsentSettings consent;
  if (const auto* s = Section(game, "ads")) {
    std::vector<std::string> problems;
    // The section keeps its keys in file order, in a different JSON type from the plain one handed
    // to Apply, so it is converted by way of its text.
    nlohmann::json plain = nlohmann::json::parse(s->dump());
    ads.Apply(plain, &problems);
    if (auto c = plain.find("consent"); c != plain.end()) consent.Apply(*c, &problems);
    for (auto& p : problems) Log::Error(game.folder + "/game.json: services.ads." + p);
  }
  // This runs without an "ads" section too, and the defaults are then what gets set.
  AdNetwork::Of(engine).SetSettings(ads);
  ConsentService::Of(engine).Settings() = consent;

  auto notifications = std::make_shared<LocalNotificationService>(cache("notifications.json"));
  engine.SetService(notifications);
  notifications->Attach(engine);
}

int NotificationsCommand(int argc, char** argv) {
  const char* usage = "usage: zuravi notifications DIR\n  the local notifications scheduled in a save folder, as JSON\n";
  // Help is recognised only as the sole argument; "--help DIR" is a usage error with code 2.
  if (argc == 3 && (std::string(argv[2]) == "--help" || std::string(argv[2]) == "-h")) {
    std::fputs(usage, stdout);
    return 0;
  }
  if (argc != 3 || std::string(argv[2]).rfind("--", 0) == 0) {
    std::fprintf(stderr, "zuravi notifications: takes one save folder\n%s", usage);
    return 2;
  }
  fs::path file = fs::path(argv[2]) / "notifications.json";
  std::error_code ec;
  // No schedule file counts as an empty schedule, with exit code 0. A folder that does not exist
  // gets the same answer.
  if (!fs::is_regular_file(file, ec)) {
    std::printf("{\n  \"permission\": \"notAsked\",\n  \"channels\": [],\n  \"scheduled\": []\n}\n");
    return 0;
  }
  std::ifstream in(file, std::ios::binary);
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  auto read = LocalNotificationService::FromJson(text, file.string());
  if (!read) {
    std::fprintf(stderr, "zuravi notifications: %s\n", read.ErrorMessage().c_str());
    return 2;
  }
  // The output is written anew from the parsed schedule, not copied from the file.
  std::printf("%s\n", read.Value().ToJson().c_str());
  return 0;
}

}  // namespace zr
