#pragma once
// The comeback notification: when the player leaves the application, a weekly local notification that brings
// back the level's current hint is scheduled; it is cancelled when the application starts again (once
// permission is granted). LocalPushNotificationController is the static face of the engine's
// LocalNotificationService.
#include <vector>
#include <cstdint>
#include <ctime>
#include <string>
#include <utility>

#include "platform/runtime/Routine.h"
#include "platform/scene/Assets.h"
#include "utility/PersistentSingleton.h"

namespace zr {

template <class T>
class TypeBuilder;

class LocalPushNotificationController {
 public:
  static constexpr const char* NOTIFICATION_PERMISSION_SYNTAX = "android.permission.POST_NOTIFICATIONS";
  static constexpr const char* SMALL_NOTIFICATION_ICON_ID = "small_notification_icon";
  static constexpr const char* LARGE_NOTIFICATION_ICON_ID = "large_notification_icon";

  static void RegisterNotificationChannel(const std::string& id, const std::string& name, const std::string& description);
  static bool CheckNotificationPermitted();
  static void RequestPermission();
  // fireTime in seconds since the epoch, repeatInterval in seconds. False when nothing was scheduled (an
  // empty text, an unknown channel, no engine).
  static bool AddNotification(const std::string& title, const std::string& description, int64_t fireTime,
                              int64_t repeatInterval, const std::string& channelId);
  static bool AddNotificationForAndroid(const std::string& title, const std::string& description, int64_t fireTime,
                                        int64_t repeatInterval, const std::string& channelId) {
    return AddNotification(title, description, fireTime, repeatInterval, channelId);
  }
  static void ClearScheduledNotification();
};

class LocalPushNotificationManager : public PersistentSingleton<LocalPushNotificationManager> {
 public:
  static constexpr const char* DEFAULT_DESCRIPTION = "ProgressIdに応じたヒント";
  static constexpr int ELAPSED_HOUR = 32;
  static constexpr int ANDROID_REPEAT_INTERVAL_DAY = 7;
  struct ChannelInformation {
    static constexpr const char* ID = "notification_comeback";
    static constexpr const char* NAME = "ComebackNotification";
    static constexpr const char* DESCRIPTION = "ユーザーの帰還を催促するための通知";
  };

  // The fire time (seconds since the epoch) and the repeat interval (seconds).
  using NotifyTimes = std::pair<int64_t, int64_t>;
  NotifyTimes GetNotifyTimes() const { return GetNotifyTimesAt(std::time(nullptr)); }
  NotifyTimes GetNotifyTimesAt(std::time_t now) const;

  // Follows the level's hint: true when the description is a hint text.
  bool IsHintDescription();
  // Replaces the scheduled notifications by the comeback one (when there is a hint to bring back).
  void RegisterNotification();
  // The menu's open and restart events.
  void OnMenuOpened() { IsHintDescription(); }
  void OnMenuRestart() { _description = DEFAULT_DESCRIPTION; }

  const std::string& Description() const { return _description; }
  void SetTitle(std::string title) { _title = std::move(title); }
  void SetDebugMode(bool on) { _debugMode = on; }

  void OnFocusChanged(bool focused) override;
  static void Describe(TypeBuilder<LocalPushNotificationManager>& t);

 protected:
  void OnAwake() override;

 private:
  static Routine InitializeNotification(LocalPushNotificationManager* self);

  std::string _title;
  bool _debugMode = false;
  std::vector<Asset<Sprite>> _icons = std::vector<Asset<Sprite>>(2);
  std::string _description = DEFAULT_DESCRIPTION;
};

}  // namespace zr
