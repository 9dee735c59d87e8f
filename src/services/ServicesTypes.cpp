/*
 * Makes the service types known to the type registry and plugs the services into hooks that the
 * level flow, the views and the game state call. Calls arrive through those hooks and are passed
 * on to the analytics, platform and link classes, so the callers need not include them.
 * Registration ends by connecting the hooks.
 */
#include "services/ServicesTypes.h"

#include "game_state/Seams.h"
#include "level_flow/LevelFlowSeams.h"
#include "platform/scene/Registry.h"
#include "services/AnalyticsManager.h"
#include "services/ExternalApplicationUtility.h"
#include "services/FirebaseManager.h"
#include "services/LocalPushNotification.h"
#include "services/ServiceSeams.h"
#include "services/TweetSystem.h"
#include "views/ViewSeams.h"

namespace zr {

// Built on the first call, so an owner may connect its hook at any point of start-up; the
// reference stays the same for the whole run.
ServiceHooks& ServiceSeams() {
  static ServiceHooks hooks;
  return hooks;
}

// Plain assignments replace the earlier hooks, so a second call adds nothing twice.
void ConnectServiceSeams() {
  auto& flow = LevelFlowSeams();
  flow.initializeAnalytics = [] { FirebaseManager::Initialize(); };
  flow.analyticsManagerExists = [] { return AnalyticsManager::Instance() != nullptr; };
  ViewSeams().sendAnalytics = [](ViewAnalyticsEvent event, int status) {
    // Looked up per event, not captured, because the manager may come later or be gone; without
    // one the event is dropped.
    AnalyticsManager* m = AnalyticsManager::Instance();
    if (!m) return;
    switch (event) {
      case ViewAnalyticsEvent::SuspendGo: m->SendSuspendGoEvent(status); break;
      case ViewAnalyticsEvent::ResumeFromSuspend: m->SendResumeFromSuspendEvent(status); break;
      case ViewAnalyticsEvent::End: m->SendEndEvent(status); break;
    }
  };
  auto& state = GameStateSeams();
  state.openApplication = [](const std::string& url) { ExternalApplicationUtility::OpenApplication(url); };
  state.openTwitterAccount = [](const std::string& user) { ExternalApplicationUtility::OpenTwitterAccount(user); };
}

void RegisterServicesTypes() {
  auto& r = TypeRegistry::Instance();
  r.Component<AnalyticsManager>("AnalyticsManager");
  r.Record<FirebaseProjectSettings>("FirebaseProjectSettings");
  r.Component<FirebaseProjectSettingManager>("FirebaseProjectSettingManager");
  r.Component<RemoteConfig>("RemoteConfig");
  r.Component<LocalPushNotificationManager>("LocalPushNotificationManager");
  r.Component<StoreReview>("StoreReview");
  r.Record<TweetData>("TweetData");
  r.Component<TweetSystem>("TweetSystem");
  r.Component<ExternalApplicationUtility>("ExternalApplicationUtility");
  r.Component<InternetAccessChecker>("InternetAccessChecker");
  ConnectServiceSeams();
}

}  // namespace zr
