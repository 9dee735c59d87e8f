#pragma once
// The app platform's side: the switch that turns it on (FirebaseProjectSettingManager with its data asset
// FirebaseProjectSettings), its readiness and remote configuration (FirebaseManager, static), and the game
// services' remote settings fetched once by RemoteConfig. On the desktop the remote configuration is the
// engine's AppRemoteConfig service and the remote settings its GameRemoteSettings service (a JSON file or an
// address each, see docs/services.md); the platform is "available" when the program set the service up.
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "platform/runtime/Routine.h"
#include "platform/scene/Assets.h"
#include "platform/scene/FieldCodec.h"
#include "platform/services/RemoteValues.h"
#include "utility/PersistentSingleton.h"

namespace zr {

template <class T>
class TypeBuilder;

struct FirebaseProjectSettings : RecordBase {
  std::string _android, _ios;  // the platform's configuration files (not read on the desktop)
  bool _isEnableFirebaseProject = false;
  const std::string& AndroidSettingFile() const { return _android; }
  const std::string& IosSettingFile() const { return _ios; }
  static void Describe(TypeBuilder<FirebaseProjectSettings>& t);
};

class FirebaseProjectSettingManager : public PersistentSingleton<FirebaseProjectSettingManager> {
 public:
  static bool IsEnableFirebaseProject() { return s_isEnableFirebaseProject; }
  static bool ForceUseLoaclAdDataBase() { return s_forceUseLoaclAdDataBase; }
  // Tests: forget the copy taken by the first instance of the process.
  static void ResetForTests();
  void SetSettings(Asset<FirebaseProjectSettings> settings, bool forceUseLoaclAdDataBase);
  static void Describe(TypeBuilder<FirebaseProjectSettingManager>& t);

 protected:
  void OnAwake() override;

 private:
  Asset<FirebaseProjectSettings> _firebaseProjectSettings;
  bool _forceUseLoaclAdDataBase = false;
  static inline bool s_isEnableFirebaseProject = false, s_forceUseLoaclAdDataBase = false, _isInitialized = false;
};

enum class SetupStateEnum { None = 0, Success = 1, Failed = 2 };

class FirebaseManager {
 public:
  static SetupStateEnum SetupState() { return s_setupState; }
  static void SetSetupStateForTests(SetupStateEnum s) { s_setupState = s; }
  // Checks the platform (the answer comes on a later frame), then gives the offline defaults and fetches.
  static void Initialize(std::function<void()> onCompleted = nullptr);
  static void SetDefaultValuesForOffline();
  // The default a key gets from its name: int 0, float 0, "" or false by the first type word it contains;
  // null (no default) when it contains none.
  static nlohmann::json DefaultForKey(const std::string& key);
  // Fetches with no cache and activates what a successful fetch brought. The operation is done when the
  // continuation has run.
  static std::shared_ptr<PendingOperation> FetchDataAsync();
  // The app platform's analytics event with text parameters (the menu's house-ad tap: "ad_click_in_menu" with
  // "adName" and "platform"). On the desktop it joins the play events' queue.
  static void LogEvent(const std::string& name, const std::vector<std::pair<std::string, std::string>>& parameters);
  // The remote configuration's string value of key ("" when it has none).
  static std::string GetString(const std::string& key);

 private:
  static inline SetupStateEnum s_setupState = SetupStateEnum::None;
};

// Fetches the game services' remote settings once at creation and applies them: "AdsTest" true (in "settings"
// of "configs") turns the ads' test switch on for the rest of the process.
class RemoteConfig : public Component {
 public:
  static constexpr const char* JSON_ADS_TEST_KEY = "AdsTest";
  static constexpr const char* SHOW_ADS_ERROR_KEY = "ShowRewardAdsError";

  void ApplyRemoteSettings(RemoteFetchStatus status, const nlohmann::json& configResponse);
  // The test switch the ad manager reads.
  static bool AdsTestFlag() { return s_adsTest; }
  static void ResetForTests() { s_adsTest = false; }
  static nlohmann::json AppAttributes() { return {{JSON_ADS_TEST_KEY, false}, {SHOW_ADS_ERROR_KEY, false}}; }

  void OnCreate() override;
  static void Describe(TypeBuilder<RemoteConfig>& t);

 private:
  static Routine Fetch(RemoteConfig* self);
  static inline bool s_adsTest = false;
};

}  // namespace zr
