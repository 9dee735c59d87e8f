#pragma once
// Local notifications on the desktop: a schedule kept in the save folder ("notifications.json": the
// permission, the channels and the scheduled notifications, written whole after every change). While the
// program runs, a notification that falls due is shown through the desktop's notification service
// (notify-send, started through DesktopServices) and, when it repeats, moved on by its interval; one that does
// not repeat is removed. `zuravi notifications DIR` lists the schedule of a save folder.
//
// A notification with an empty text is never scheduled.
#include <cstdint>
#include <string>
#include <vector>

#include "platform/core/Result.h"

namespace zr {

class Engine;

enum class NotificationPermission { NotAsked, Granted, Denied };

struct NotificationChannel {
  std::string id, name, description;
  int importance = 0;
};

struct ScheduledNotification {
  int id = 0;
  std::string channel, title, text;
  int64_t fireTime = 0;        // seconds since the epoch
  int64_t repeatSeconds = 0;   // 0: once
  std::string smallIcon, largeIcon;
};

class LocalNotificationService {
 public:
  LocalNotificationService() = default;
  // Reads the schedule kept at path ("" keeps it in memory); a damaged file is reported and set aside.
  explicit LocalNotificationService(std::string path);

  NotificationPermission Permission() const { return _permission; }
  // The desktop grants permission when asked.
  void RequestPermission();
  void SetPermission(NotificationPermission p);

  void RegisterChannel(const NotificationChannel& channel);
  const std::vector<NotificationChannel>& Channels() const { return _channels; }
  // Schedules one notification; 0 (and nothing scheduled) when its text is empty or its channel unknown.
  int Schedule(ScheduledNotification n);
  void CancelAll();
  const std::vector<ScheduledNotification>& Scheduled() const { return _scheduled; }

  // Shows what is due at `now` (seconds since the epoch) through the engine's desktop services; returns how
  // many were shown. The frame loop calls it about once a second.
  int ShowDue(Engine& engine, int64_t now);
  // Calls ShowDue in the engine's frame loop about once a second of real time.
  void Attach(Engine& engine);

  const std::string& Path() const { return _path; }
  std::string ToJson() const;
  static Result<LocalNotificationService> FromJson(const std::string& text, const std::string& path);

 private:
  void Save() const;

  std::string _path;
  NotificationPermission _permission = NotificationPermission::NotAsked;
  std::vector<NotificationChannel> _channels;
  std::vector<ScheduledNotification> _scheduled;
  int _nextId = 1;
  double _nextCheck = 0;
};

// The engine's service (an in-memory one is made when the program set none up).
LocalNotificationService& Notifications(Engine& engine);

}  // namespace zr
