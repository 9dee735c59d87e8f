/*
 * Schedules one repeating local notification carrying the level's hint whenever the application
 * loses focus, and clears it at the next start. Losing focus leads to RegisterNotification, which
 * cancels first, refreshes the description through IsHintDescription, works out the time and then
 * schedules through the static controller. The description doubles as state: while it equals
 * DEFAULT_DESCRIPTION there is no hint, and nothing is scheduled. The controller keeps nothing
 * itself and looks the engine's service up on each call.
 */
#include "services/LocalPushNotification.h"

#include "game_state/ProgressIndexManager.h"
#include "gimmicks/GimmickSeams.h"
#include "platform/runtime/Engine.h"
#include "platform/scene/Registry.h"
#include "platform/services/Notifications.h"
#include "services/ServiceSeams.h"

namespace zr {

namespace {

// Null while no engine is current, so each caller tests it: requests are then dropped, and the
// bool methods answer false.
LocalNotificationService* Service() {
  Engine* engine = Engine::Current();
  return engine ? &Notifications(*engine) : nullptr;
}

}  // namespace

void LocalPushNotificationController::RegisterNotificationChannel(const std::string& id, const std::string& name,
                                                                  const std::string& description) {
  if (auto* s = Service()) s->RegisterChannel({id, name, description, 4});
}

bool LocalPushNotificationController::CheckNotificationPermitted() {
  auto* s = Service();
  return s && s->Permission() == NotificationPermission::Granted;
}

void LocalPushNotificationController::RequestPermission() {
  if (auto* s = Service()) s->RequestPermission();
}

bool LocalPushNotificationController::AddNotification(const std::string& title, const std::string& description,
                                                      int64_t fireTime, int64_t repeatInterval,
                                                      const std::string& channelId) {
  auto* s = Service();
  if (!s) return false;
  ScheduledNotification n;
  n.channel = channelId;
  n.title = title;
  n.text = description;
  n.fireTime = fireTime;
  n.repeatSeconds = repeatInterval;
  n.smallIcon = SMALL_NOTIFICATION_ICON_ID;
  n.largeIcon = LARGE_NOTIFICATION_ICON_ID;
  // The service answers 0 when it scheduled nothing, which becomes false here.
  return s->Schedule(std::move(n)) != 0;
}

void LocalPushNotificationController::ClearScheduledNotification() {
  if (auto* s = Service()) s->CancelAll();
}

// ---------------------------------------------------------------- manager

void LocalPushNotificationManager::OnAwake() {
  if (Engine* engine = Engine::Current()) engine->StartRoutine(this, InitializeNotification(this));
}

// Uses no object state, hence the unnamed parameter. Without permission it asks for it and cancels
// nothing in that run; the cancel happens on a start where permission is already granted.
Routine LocalPushNotificationManager::InitializeNotification(LocalPushNotificationManager*) {
  co_await WaitRealSeconds(0.2f);
  if (!LocalPushNotificationController::CheckNotificationPermitted()) LocalPushNotificationController::RequestPermission();
  else LocalPushNotificationController::ClearScheduledNotification();
}

// Changes _description as well as testing it. If the progress data or the hint is missing, the
// earlier description stays and decides the result.
bool LocalPushNotificationManager::IsHintDescription() {
  auto& progress = GimmickSeams().progress;
  auto& hint = ServiceSeams().currentHintText;
  IUnlockData* data = progress ? progress() : nullptr;
  std::optional<std::string> text = hint ? hint() : std::nullopt;
  if (data && text) {
    const std::vector<bool>& flags = data->GetProgressData();
    // The last progress flag being set puts the default text back, so no hint is brought back from
    // then on.
    if (!flags.empty() && flags.back()) _description = DEFAULT_DESCRIPTION;
    else _description = *text;
  }
  return _description != DEFAULT_DESCRIPTION;
}

LocalPushNotificationManager::NotifyTimes LocalPushNotificationManager::GetNotifyTimesAt(std::time_t now) const {
  if (_debugMode) return {static_cast<int64_t>(now) + 60, 60};
  std::tm local{};
  localtime_r(&now, &local);
  // The hour of day 32 hours from now. From 20 on, that day's 20:00 is no longer ahead, so the
  // base moves to 44, which is 20:00 one day later.
  const int c = (local.tm_hour + ELAPSED_HOUR) % 24;
  const int base = c < 20 ? 20 : 44;
  // The 31 whole hours and the minutes left in the current hour make up the 32. At 10:15, c is 18
  // and the delay is 33 h 45 min, giving 20:00 tomorrow; at 12:00, c is 20 and the delay is 56 h,
  // giving 20:00 in two days. Seconds are not taken off, so the fire time keeps those of now.
  const int64_t delay = static_cast<int64_t>(base - c + 31) * 3600 + static_cast<int64_t>(60 - local.tm_min) * 60;
  return {static_cast<int64_t>(now) + delay, static_cast<int64_t>(ANDROID_REPEAT_INTERVAL_DAY) * 24 * 3600};
}

void LocalPushNotificationManager::RegisterNotification() {
  // Cancelling comes before the hint test, so a level without a hint also loses the notification
  // scheduled earlier, and repeated focus losses do not pile up.
  LocalPushNotificationController::ClearScheduledNotification();
  // A hint that is an empty text is not scheduled either (the service refuses it).
  if (!IsHintDescription() || _description.empty()) return;
  auto [fireTime, repeat] = GetNotifyTimes();
  // The channel has to be known before AddNotification names it, or nothing is scheduled.
  LocalPushNotificationController::RegisterNotificationChannel(ChannelInformation::ID, ChannelInformation::NAME,
                                                               ChannelInformation::DESCRIPTION);
  LocalPushNotificationController::AddNotification(_title, _description, fireTime, repeat, ChannelInformation::ID);
}

void LocalPushNotificationManager::OnFocusChanged(bool focused) {
  if (!focused) RegisterNotification();
}

void LocalPushNotificationManager::Describe(TypeBuilder<LocalPushNotificationManager>& t) {
  t.Doc("Kept across scenes: on leaving the application schedules a weekly notification with the level's current "
        "hint (the first 20:00 more than 32 hours ahead); at start cancels what was scheduled.");
  t.Field("_title", &LocalPushNotificationManager::_title);
  t.Field("_debugMode", &LocalPushNotificationManager::_debugMode);
  t.Field("_icons", &LocalPushNotificationManager::_icons);
  t.Method("OnMenuOpened", &LocalPushNotificationManager::OnMenuOpened);
  t.Method("OnMenuRestart", &LocalPushNotificationManager::OnMenuRestart);
  t.Method("RegisterNotification", &LocalPushNotificationManager::RegisterNotification);
}

}  // namespace zr
