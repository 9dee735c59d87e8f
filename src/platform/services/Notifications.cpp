/*
 * Keeps channels and timed notifications in memory, mirrors them to a JSON file and hands due ones
 * to the desktop. The path constructor fills the object through FromJson; the methods that change
 * state then call Save, which writes what ToJson returns. Attach puts ShowDue into the frame loop,
 * where due entries are shown, then moved on or erased. Channels must be registered before
 * Schedule accepts a notification for them. With an empty path the same code runs without touching
 * the disk.
 */
#include "platform/services/Notifications.h"

#include <ctime>
#include <filesystem>
#include <fstream>
#include <sstream>

#include <nlohmann/json.hpp>

#include "platform/core/Log.h"
#include "platform/runtime/Engine.h"
#include "platform/services/Desktop.h"

namespace zr {

namespace fs = std::filesystem;

namespace {

// These words are the ones FromJson compares against, so the two must change together. NotAsked
// takes the default branch.
const char* PermissionName(NotificationPermission p) {
  switch (p) {
    case NotificationPermission::Granted: return "granted";
    case NotificationPermission::Denied: return "denied";
    default: return "notAsked";
  }
}

}  // namespace

LocalNotificationService::LocalNotificationService(std::string path) : _path(std::move(path)) {
  std::error_code ec;
  // A file that does not exist is a normal first start and gives no warning; the error_code
  // overload keeps exists from throwing.
  if (_path.empty() || !fs::exists(_path, ec)) return;
  std::ifstream in(_path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  auto read = FromJson(s.str(), _path);
  if (!read) {
    // The unreadable file is renamed rather than left in place, because the next Save would
    // overwrite it.
    fs::path aside = _path + ".damaged";
    fs::rename(_path, aside, ec);
    Log::Warning(read.ErrorMessage() + "; set aside as " + aside.string() + ", the schedule starts empty");
    return;
  }
  // The object FromJson returns has an empty _path, and the move assignment copies that over too.
  // Without putting the path back, Save would return at once and nothing would be stored.
  std::string keep = _path;
  *this = std::move(read.Value());
  _path = keep;
}

Result<LocalNotificationService> LocalNotificationService::FromJson(const std::string& text, const std::string& path) {
  // With exceptions off, a syntax error yields a discarded value, which is not an object, so one
  // test covers broken text and a wrong top-level type.
  auto j = nlohmann::json::parse(text, nullptr, false);
  if (!j.is_object()) return MakeError(path + ": not a notification schedule (expected a JSON object)");
  LocalNotificationService s;
  std::string p = j.value("permission", std::string("notAsked"));
  s._permission = p == "granted" ? NotificationPermission::Granted
                  : p == "denied" ? NotificationPermission::Denied
                                  : NotificationPermission::NotAsked;
  // at() throws when a required field is missing and value() supplies a default for an optional
  // one. A single bad entry makes the whole text fail; no partial schedule is returned.
  try {
    for (auto& c : j.value("channels", nlohmann::json::array()))
      s._channels.push_back({c.at("id").get<std::string>(), c.value("name", ""), c.value("description", ""),
                             c.value("importance", 0)});
    for (auto& n : j.value("scheduled", nlohmann::json::array())) {
      ScheduledNotification sn;
      sn.id = n.at("id").get<int>();
      sn.channel = n.at("channel").get<std::string>();
      sn.title = n.value("title", "");
      sn.text = n.at("text").get<std::string>();
      sn.fireTime = n.at("fireTime").get<int64_t>();
      sn.repeatSeconds = n.value("repeatSeconds", int64_t{0});
      sn.smallIcon = n.value("smallIcon", "");
      sn.largeIcon = n.value("largeIcon", "");
      // Keeps new ids above the loaded ones: with ids 3 and 7 in the file, the next one given out
      // is 8.
      s._nextId = std::max(s._nextId, sn.id + 1);
      s._scheduled.push_back(std::move(sn));
    }
  } catch (const nlohmann::json::exception& e) {
    return MakeError(path + ": " + e.what());
  }
  return s;
}

std::string LocalNotificationService::ToJson() const {
  nlohmann::ordered_json j;
  j["permission"] = PermissionName(_permission);
  j["channels"] = nlohmann::ordered_json::array();
  for (auto& c : _channels)
    j["channels"].push_back({{"id", c.id}, {"name", c.name}, {"description", c.description}, {"importance", c.importance}});
  j["scheduled"] = nlohmann::ordered_json::array();
  for (auto& n : _scheduled) {
    char when[32] = {};
    // The local time is there for people reading the file. FromJson ignores it and takes fireTime,
    // so editing fireTimeLocal changes nothing.
    std::time_t t = static_cast<std::time_t>(n.fireTime);
    std::tm local{};
    localtime_r(&t, &local);
    std::strftime(when, sizeof when, "%Y-%m-%d %H:%M:%S", &local);
    j["scheduled"].push_back({{"id", n.id}, {"channel", n.channel}, {"title", n.title}, {"text", n.text},
                              {"fireTime", n.fireTime}, {"fireTimeLocal", when}, {"repeatSeconds", n.repeatSeconds},
                              {"smallIcon", n.smallIcon}, {"largeIcon", n.largeIcon}});
  }
  return j.dump(2);
}

// Writes a temporary file beside the target and renames it over the old one, so a failed write
// leaves the previous schedule in place. The inner block closes the stream before the rename.
void LocalNotificationService::Save() const {
  if (_path.empty()) return;
  std::string tmp = _path + ".tmp";
  {
    std::ofstream out(tmp, std::ios::binary | std::ios::trunc);
    out << ToJson() << '\n';
    if (!out.flush()) {
      Log::Warning("notifications: " + _path + " cannot be written");
      return;
    }
  }
  std::error_code ec;
  fs::rename(tmp, _path, ec);
  if (ec) Log::Warning("notifications: " + _path + " cannot be written: " + ec.message());
}

void LocalNotificationService::RequestPermission() { SetPermission(NotificationPermission::Granted); }

void LocalNotificationService::SetPermission(NotificationPermission p) {
  _permission = p;
  Save();
}

void LocalNotificationService::RegisterChannel(const NotificationChannel& channel) {
  // A channel with a known id is replaced where it stands, so ids stay unique and notifications
  // that name it keep working.
  for (auto& c : _channels)
    if (c.id == channel.id) {
      c = channel;
      Save();
      return;
    }
  _channels.push_back(channel);
  Save();
}

int LocalNotificationService::Schedule(ScheduledNotification n) {
  if (n.text.empty()) {
    Log::Warning("notifications: a notification without text is not scheduled");
    return 0;
  }
  bool known = false;
  for (auto& c : _channels) known = known || c.id == n.channel;
  if (!known) {
    Log::Warning("notifications: no channel \"" + n.channel + "\" is registered; nothing is scheduled");
    return 0;
  }
  // Any id the caller set is overwritten. Numbering starts at 1, which leaves 0 free to mean that
  // nothing was scheduled.
  n.id = _nextId++;
  _scheduled.push_back(std::move(n));
  Save();
  return _scheduled.back().id;
}

void LocalNotificationService::CancelAll() {
  // Channels, permission and _nextId stay, so ids already given out are not used again in this
  // run.
  _scheduled.clear();
  Save();
}

int LocalNotificationService::ShowDue(Engine& engine, int64_t now) {
  int shown = 0;
  bool changed = false;
  // The index moves on only when an entry stays; after an erase the next entry has slid into slot
  // i.
  for (size_t i = 0; i < _scheduled.size();) {
    ScheduledNotification& n = _scheduled[i];
    if (n.fireTime > now) {
      ++i;
      continue;
    }
    // Only Denied suppresses the display; NotAsked still shows. A denied entry that is due is
    // moved on or removed all the same, so it does not pile up.
    if (_permission != NotificationPermission::Denied) {
      if (!Desktop(engine).Launch({"notify-send", "--app-name=zuravi", n.title.empty() ? "zuravi" : n.title, n.text}))
        Log::Info("notifications: no desktop notification service (notify-send); due: " + n.title + ": " + n.text);
      ++shown;
    }
    changed = true;
    // Missed intervals are skipped, not shown one by one: with fireTime 100, an interval of 60 and
    // now 250, the entry is handled once and moves to 280.
    if (n.repeatSeconds > 0) {
      while (n.fireTime <= now) n.fireTime += n.repeatSeconds;
      ++i;
    } else {
      _scheduled.erase(_scheduled.begin() + static_cast<std::ptrdiff_t>(i));
    }
  }
  // One write covers the whole pass, and a pass with nothing due writes nothing.
  if (changed) Save();
  return shown;
}

void LocalNotificationService::Attach(Engine& engine) {
  // The hook holds this and the engine by address, so the service must stay where it is while the
  // hook can run. Real elapsed time spaces the checks; the wall clock decides what is due, since
  // fireTime counts from the epoch.
  engine.AddFrameHook(FramePhase::Callbacks, [this, &engine] {
    double t = engine.Time().realElapsed;
    if (t < _nextCheck) return;
    _nextCheck = t + 1;
    if (!_scheduled.empty()) ShowDue(engine, static_cast<int64_t>(std::time(nullptr)));
  });
}

LocalNotificationService& Notifications(Engine& engine) { return engine.Service<LocalNotificationService>(); }

}  // namespace zr
