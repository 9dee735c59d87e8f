/*
 * Connects the game to remote configuration and analytics, and reads a remote test switch for ads.
 * FirebaseProjectSettingManager first copies its settings into shared flags;
 * FirebaseManager::Initialize does nothing unless they enable the project, so it must run after
 * that. It then posts a step that sets defaults and starts a fetch, whose values are activated on
 * success. RemoteConfig works apart from this: it fetches from GameRemoteSettings at creation and
 * passes the answer to ApplyRemoteSettings.
 */
#include "services/FirebaseManager.h"

#include "platform/runtime/Engine.h"
#include "platform/scene/Registry.h"
#include "platform/services/Analytics.h"
#include "platform/services/Desktop.h"
#include "services/ServiceSeams.h"

namespace zr {

// ---------------------------------------------------------------- project settings

void FirebaseProjectSettings::Describe(TypeBuilder<FirebaseProjectSettings>& t) {
  t.Doc("Whether the app platform (remote configuration) is used, with its configuration files.");
  t.Field("_android", &FirebaseProjectSettings::_android);
  t.Field("_ios", &FirebaseProjectSettings::_ios);
  t.Field("_isEnableFirebaseProject", &FirebaseProjectSettings::_isEnableFirebaseProject);
}

// Clearing _isInitialized lets the next OnAwake copy the settings again.
void FirebaseProjectSettingManager::ResetForTests() {
  _isInitialized = false;
  s_isEnableFirebaseProject = false;
  s_forceUseLoaclAdDataBase = false;
}

// The shared flags are copied in OnAwake, so a call after the first OnAwake does not change them.
void FirebaseProjectSettingManager::SetSettings(Asset<FirebaseProjectSettings> settings, bool force) {
  _firebaseProjectSettings = std::move(settings);
  _forceUseLoaclAdDataBase = force;
}

void FirebaseProjectSettingManager::OnAwake() {
  if (_isInitialized) return;
  _isInitialized = true;
  // A missing settings asset counts as disabled.
  s_isEnableFirebaseProject = _firebaseProjectSettings && _firebaseProjectSettings->_isEnableFirebaseProject;
  s_forceUseLoaclAdDataBase = _forceUseLoaclAdDataBase;
}

void FirebaseProjectSettingManager::Describe(TypeBuilder<FirebaseProjectSettingManager>& t) {
  t.Doc("Kept across scenes; the first instance of the process copies whether the app platform is used and "
        "whether the local ad database is forced.");
  t.Field("_firebaseProjectSettings", &FirebaseProjectSettingManager::_firebaseProjectSettings);
  t.Field("_forceUseLoaclAdDataBase", &FirebaseProjectSettingManager::_forceUseLoaclAdDataBase);
}

// ---------------------------------------------------------------- app platform

namespace {

// Looked up on each use, so callbacks that run later see null if the engine or the service has
// gone.
AppRemoteConfig* Config() {
  Engine* engine = Engine::Current();
  return engine ? engine->FindService<AppRemoteConfig>() : nullptr;
}

}  // namespace

void FirebaseManager::Initialize(std::function<void()> onCompleted) {
  // When the project is disabled or there is no engine, the call returns without running
  // onCompleted.
  if (!FirebaseProjectSettingManager::IsEnableFirebaseProject()) return;
  s_setupState = SetupStateEnum::None;
  Engine* engine = Engine::Current();
  if (!engine) return;
  // The dependency check answers on the main thread in a later frame.
  engine->Post([onCompleted] {
    if (Config()) {
      s_setupState = SetupStateEnum::Success;
      // Defaults go in before the fetch starts, because its answer may come later or not at all.
      SetDefaultValuesForOffline();
      FetchDataAsync();
    } else {
      s_setupState = SetupStateEnum::Failed;
    }
    // Runs after success and failure alike, and does not wait for the fetch; callers learn the
    // outcome from s_setupState.
    if (onCompleted) onCompleted();
  });
}

// Picks a default by a case-sensitive search for a type word anywhere in the key. The first match
// wins, so the order of the tests matters: "stage_bool" gives false, while "int_string" gives 0.
// Null means no type word was found.
nlohmann::json FirebaseManager::DefaultForKey(const std::string& key) {
  if (key.find("int") != std::string::npos) return 0;
  if (key.find("float") != std::string::npos) return 0.0;
  if (key.find("string") != std::string::npos) return "";
  if (key.find("bool") != std::string::npos) return false;
  return nullptr;
}

void FirebaseManager::SetDefaultValuesForOffline() {
  AppRemoteConfig* config = Config();
  if (!config) return;
  nlohmann::json defaults = nlohmann::json::object();
  for (const std::string& key : config->Keys()) {
    nlohmann::json d = DefaultForKey(key);
    // Keys without a recognised type word get no default.
    if (!d.is_null()) defaults[key] = d;
  }
  config->SetDefaults(std::move(defaults));
}

// The returned operation finishes on failure too, so a finished operation does not mean new values
// arrived. Without the service it is already finished on return.
std::shared_ptr<PendingOperation> FirebaseManager::FetchDataAsync() {
  auto op = std::make_shared<PendingOperation>();
  AppRemoteConfig* config = Config();
  if (!config) {
    op->Finish();
    return op;
  }
  config->Fetch([op](RemoteFetchStatus status, const nlohmann::json&) {
    // Only a successful fetch is activated. The service is looked up again because the callback
    // may run after it has gone.
    if (status == RemoteFetchStatus::Success)
      if (AppRemoteConfig* c = Config()) c->Activate();
    op->Finish();
  });
  return op;
}

void FirebaseManager::LogEvent(const std::string& name,
                               const std::vector<std::pair<std::string, std::string>>& parameters) {
  Engine* engine = Engine::Current();
  AnalyticsService* analytics = engine ? engine->FindService<AnalyticsService>() : nullptr;
  if (!analytics) return;
  // Starting from an empty object means an event without parameters sends an object rather than
  // null. If a key occurs twice, the later value replaces the earlier one. Unlike
  // AnalyticsManager, no flush follows.
  nlohmann::json params = nlohmann::json::object();
  for (auto& [key, value] : parameters) params[key] = value;
  analytics->CustomData(name, params);
}

std::string FirebaseManager::GetString(const std::string& key) {
  AppRemoteConfig* config = Config();
  return config ? config->StringValue(key) : "";
}

// ---------------------------------------------------------------- game-services remote settings

void RemoteConfig::OnCreate() {
  if (Engine* engine = Engine::Current()) engine->StartRoutine(this, Fetch(this));
}

Routine RemoteConfig::Fetch(RemoteConfig* self) {
  Engine* engine = Engine::Current();
  GameRemoteSettings* settings = engine ? engine->FindService<GameRemoteSettings>() : nullptr;
  if (!settings) co_return;
  // With a connection the desktop's game services are ready at once (nothing to sign in to).
  if (Desktop(*engine).Reachable()) co_await NextFrame{};
  // The answer may arrive after the component is destroyed; it is then dropped.
  Ref<RemoteConfig> keep(self);
  settings->Fetch(
      [keep](RemoteFetchStatus status, const nlohmann::json& body) {
        if (RemoteConfig* c = keep.Get()) c->ApplyRemoteSettings(status, body);
      },
      nlohmann::json{{"userAttributes", nlohmann::json::object()}, {"appAttributes", AppAttributes()}});
}

void RemoteConfig::ApplyRemoteSettings(RemoteFetchStatus status, const nlohmann::json& response) {
  // The ads hook, when set, comes before the checks below, so it also sees failed fetches and
  // malformed bodies.
  if (auto& ads = ServiceSeams().applyRemoteSettings) ads(status, response);
  if (status != RemoteFetchStatus::Success || !response.is_object()) return;
  auto configs = response.find("configs");
  if (configs == response.end() || !configs->is_object()) return;
  auto settings = configs->find("settings");
  if (settings == configs->end() || !settings->is_object()) return;
  auto flag = settings->find(JSON_ADS_TEST_KEY);
  // The type is tested first because get<bool> throws on any other JSON type. A false or absent
  // flag changes nothing, so a later answer cannot switch the test mode off.
  if (flag != settings->end() && flag->is_boolean() && flag->get<bool>()) s_adsTest = true;
}

void RemoteConfig::Describe(TypeBuilder<RemoteConfig>& t) {
  t.Doc("Fetches the game services' remote settings once at creation; \"AdsTest\" true turns the ads' test "
        "switch on for the rest of the process.");
}

}  // namespace zr
