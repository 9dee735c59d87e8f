// The small desktop services: the analytics queue and its sender, remote values, local notifications, the URL
// opener, the HTTP GET time-out and the service dialog.
#include <httplib.h>
#include <sys/socket.h>
#include <netinet/in.h>
#include <unistd.h>

#include <chrono>
#include <deque>
#include <fstream>
#include <mutex>
#include <thread>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "platform/PlatformTypes.h"
#include "platform/services/Analytics.h"
#include "platform/services/Desktop.h"
#include "platform/services/Http.h"
#include "platform/services/Notifications.h"
#include "platform/services/RemoteValues.h"
#include "platform/ui/Widgets.h"
#include "support/TestWorld.h"

namespace zr {
namespace {

namespace fs = std::filesystem;
using test::TempDir;

// A collector on 127.0.0.1 that keeps every posted event and answers the queued statuses first (then 200).
class PostCollector {
 public:
  // Port 0 takes any free port; another number asks for that port and leaves _port at 0 if it
  // cannot be bound. The handler runs on the server's own threads, so it and the accessors share
  // _mutex.
  explicit PostCollector(int port = 0) {
    _server.Post("/events", [this](const httplib::Request& req, httplib::Response& res) {
      std::lock_guard lock(_mutex);
      ++_posts;
      if (!_statuses.empty()) {
        // A queued status ends the request before its events are read: the post is counted but
        // nothing is kept. A sender that retries the same events therefore leaves no duplicates in
        // _events.
        res.status = _statuses.front();
        _statuses.pop_front();
        return;
      }
      const nlohmann::json body = nlohmann::json::parse(req.body);
      for (auto& e : body["events"]) _events.push_back(e);
      res.set_content("{}", "application/json");
    });
    _port = port == 0 ? _server.bind_to_any_port("127.0.0.1") : (_server.bind_to_port("127.0.0.1", port) ? port : 0);
    _thread = std::thread([this] { _server.listen_after_bind(); });
    // Waits up to about 1 s (500 times 2 ms) for the listening thread to run, so that a test does
    // not post to, or stop, a server that has not started.
    for (int i = 0; i < 500 && !_server.is_running(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  ~PostCollector() {
    // Stopping first makes listen_after_bind return; without it the join would wait for ever. The
    // join must come before the members go, because the thread uses _server and a joinable
    // std::thread may not be destroyed.
    _server.stop();
    _thread.join();
  }
  std::string Address() const { return "http://127.0.0.1:" + std::to_string(_port) + "/events"; }
  void QueueStatuses(std::vector<int> s) {
    std::lock_guard lock(_mutex);
    _statuses.insert(_statuses.end(), s.begin(), s.end());
  }
  // Builds one string per kept event in order of arrival, with the parameters as compact JSON,
  // such as a={"n":1}. The tests can thus compare names, values and order in one step.
  std::vector<std::string> Names() {
    std::lock_guard lock(_mutex);
    std::vector<std::string> out;
    for (auto& e : _events) out.push_back(e["name"].get<std::string>() + "=" + e["params"].dump());
    return out;
  }
  int Posts() {
    std::lock_guard lock(_mutex);
    return _posts;
  }

 private:
  httplib::Server _server;
  int _port = 0;
  std::thread _thread;
  std::mutex _mutex;
  std::deque<int> _statuses;
  std::vector<nlohmann::json> _events;
  int _posts = 0;
};

// A port on 127.0.0.1 where nothing listens.
std::string ClosedAddress() {
  // The port in the zeroed address is 0, so bind lets the system choose a free one and getsockname
  // reads it back. The socket never listens and is closed before returning, so a connection to the
  // port is refused, and a collector can bind it later.
  int fd = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
  socklen_t len = sizeof a;
  getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len);
  int port = ntohs(a.sin_port);
  close(fd);
  return "http://127.0.0.1:" + std::to_string(port) + "/events";
}

// Services built with the same dir share one analytics folder, which is how a test hands a queue
// from one service to the next. The pauses are a few dozen milliseconds so that retries fit into a
// test run.
AnalyticsSettings Settings(const TempDir& dir, const std::string& collector) {
  AnalyticsSettings s;
  s.folder = dir / "analytics";
  s.collector = collector;
  s.backoffMs = 20;
  s.maxBackoffMs = 80;
  s.flushOnExitMs = 500;
  return s;
}

TEST(Analytics, EventsArriveOnceEachInOrderAfterFailedPostsAndAnOfflineRun) {
  TempDir dir;
  {
    // Offline: the collector cannot be reached; everything stays queued in the save folder.
    AnalyticsService offline(Settings(dir, ClosedAddress()));
    offline.CustomData("a", {{"n", 1}});
    offline.CustomData("b", {{"n", 2}});
    EXPECT_EQ(offline.QueuedCount(), 2u);
  }
  PostCollector collector;
  // The first two posts get 500 and 503, so the events can only be accepted from the third post
  // on.
  collector.QueueStatuses({500, 503});  // two failed posts, retried after a pause
  // Declared after the collector, so it is destroyed first and still has a live server to talk to
  // while it shuts down.
  AnalyticsService online(Settings(dir, collector.Address()));
  EXPECT_EQ(online.QueuedCount(), 2u) << "the queue survives the end of the program";
  online.CustomData("c", {{"flag", true}});
  ASSERT_TRUE(online.WaitUntilSent(5000));
  EXPECT_EQ(collector.Names(), (std::vector<std::string>{"a={\"n\":1}", "b={\"n\":2}", "c={\"flag\":true}"}));
  // Two refused posts and at least one accepted make three. The exact number depends on timing,
  // since "c" may travel with the older events or in a post of its own.
  EXPECT_GE(collector.Posts(), 3);
  online.CustomData("d", {{"n", 4}});
  ASSERT_TRUE(online.WaitUntilSent(5000));
  // The total of four below shows that the events already accepted were not sent again along with
  // "d".
  EXPECT_EQ(collector.Names().back(), "d={\"n\":4}");
  EXPECT_EQ(collector.Names().size(), 4u);
}

TEST(Analytics, ACollectorThatComesUpLaterGetsTheQueueAfterAPause) {
  TempDir dir;
  const std::string address = ClosedAddress();
  // Reads the digits after the last colon; atoi stops at the slash, so ":4321/events" gives 4321.
  // The late collector needs this very port because the service keeps the address it was built
  // with.
  const int port = std::atoi(address.c_str() + address.rfind(':') + 1);
  AnalyticsSettings settings = Settings(dir, address);
  settings.backoffMs = 100;
  AnalyticsService s(settings);
  s.CustomData("a", {{"n", 1}});
  s.CustomData("b", {{"n", 2}});
  std::this_thread::sleep_for(std::chrono::milliseconds(150));
  // Nothing listens yet, so both events must still be counted as queued: a failed post may not
  // remove them.
  EXPECT_EQ(s.QueuedCount(), 2u);
  PostCollector collector(port);
  // The pause doubles after each failed post (0.1 s, 0.2 s, ...): a busy machine may need several rounds.
  ASSERT_TRUE(s.WaitUntilSent(30000));
  EXPECT_EQ(collector.Names(), (std::vector<std::string>{"a={\"n\":1}", "b={\"n\":2}"}));
}

TEST(Analytics, ACutLastLineIsDroppedAndNumberingGoesOn) {
  TempDir dir;
  {
    AnalyticsService s(Settings(dir, ""));
    s.CustomData("a", {{"n", 1}});
  }
  // A crash in the middle of a write leaves half a line.
  {
    std::ofstream out(dir / "analytics/queue", std::ios::app);
    // The fragment has no line end. If reopening left it in place, the next event would be
    // appended to the same line and the parse below would throw.
    out << "{\"install\":\"x\",\"seq\":";
  }
  AnalyticsService s(Settings(dir, ""));
  EXPECT_EQ(s.QueuedCount(), 1u);
  s.CustomData("b", {{"n", 2}});
  // The file is read while the service is still alive, so an event must be on disk once CustomData
  // has returned. The cut line used up no number: "a" has 1 and "b" gets 2.
  std::ifstream in(dir / "analytics/queue");
  std::vector<int64_t> seqs;
  std::string line;
  while (std::getline(in, line)) seqs.push_back(nlohmann::json::parse(line)["seq"].get<int64_t>());
  EXPECT_EQ(seqs, (std::vector<int64_t>{1, 2}));
}

TEST(Analytics, RefusedOptInConsentKeepsNothing) {
  TempDir dir;
  AnalyticsService s(Settings(dir, ""));
  s.ProvideOptInConsent("pipl", false);
  s.CustomData("a", {{"n", 1}});
  EXPECT_EQ(s.QueuedCount(), 0u);
  s.ProvideOptInConsent("pipl", true);
  s.CustomData("b", {{"n", 1}});
  // The count is 1 and not 2: consent given later does not bring back the event that was dropped
  // while it was refused.
  EXPECT_EQ(s.QueuedCount(), 1u);
}

TEST(UrlOpener, OnlyHttpAndHttpsAddressesAreOpenedWithoutAShell) {
  struct Case {
    std::string url;
    bool opened;
  };
  // The cases fix the rules: the scheme matches in either case, a host must follow the slashes,
  // and a space or line break refuses the whole address.
  for (auto& c : std::vector<Case>{{"https://example.com/a?b=1", true},
                                   {"HTTP://example.com", true},
                                   {"http://", false},
                                   {"https:///path", false},
                                   {"file:///etc/passwd", false},
                                   {"javascript:alert(1)", false},
                                   {"mailto:a@b.c", false},
                                   {"ftp://example.com", false},
                                   {"https://example.com/a b", false},
                                   {"https://example.com/;rm -rf ~\n", false},
                                   {"", false}}) {
    // A new object for each case starts with an empty launch list, so the size checks see this
    // address alone.
    DesktopServices d;
    EXPECT_EQ(d.OpenUrl(c.url), c.opened) << c.url;
    if (c.opened) {
      ASSERT_EQ(d.Launched().size(), 1u);
      EXPECT_EQ(d.Launched()[0], (std::vector<std::string>{"xdg-open", c.url})) << "the address is one argument";
    } else {
      EXPECT_TRUE(d.Launched().empty()) << c.url;
    }
  }
}

TEST(HttpClient, GetEndsAtItsTimeOutAndRefusesOtherSchemes) {
  // A listening socket that never answers.
  int fd = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ASSERT_EQ(bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
  // The system completes connections for a listening socket even though accept is never called.
  // The client can thus connect and then waits for a reply, which tests the time-out and not a
  // refused connection.
  listen(fd, 4);
  socklen_t len = sizeof a;
  getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len);
  auto start = std::chrono::steady_clock::now();
  HttpResponse r = HttpGet("http://127.0.0.1:" + std::to_string(ntohs(a.sin_port)) + "/", 300);
  auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count();
  close(fd);
  EXPECT_FALSE(r.ok);
  EXPECT_EQ(r.status, 0);
  // The limit is well above the 300 ms asked for, so a slow machine does not fail the test, while
  // a call that ignores its time-out does.
  EXPECT_LT(ms, 2000);
  EXPECT_FALSE(HttpGet("file:///etc/hostname", 300).ok);
}

TEST(RemoteValues, FetchThenActivateKeepsTheLastValuesWhenAFetchFails) {
  TempDir dir;
  test::TestWorld w;
  dir.Write("remote.json", R"({ "menu_window_adname_string": "ad2", "count_int": 3 })");
  RemoteValuesSettings s{dir / "remote.json", dir / "cache.json", 1000};
  {
    RemoteValues v(&w.engine, s);
    v.SetDefaults({{"menu_window_adname_string", ""}});
    EXPECT_EQ(v.StringValue("menu_window_adname_string"), "") << "the default before any fetch";
    // None serves as a marker that the callback has not run. WaitForFetch only waits for the work
    // to end; the callback is delivered by w.Step().
    RemoteFetchStatus got = RemoteFetchStatus::None;
    v.Fetch([&](RemoteFetchStatus st, const nlohmann::json&) { got = st; });
    EXPECT_EQ(v.LastFetchStatus(), RemoteFetchStatus::Pending);
    ASSERT_TRUE(v.WaitForFetch(2000));
    EXPECT_EQ(got, RemoteFetchStatus::None) << "results come in the frame loop";
    w.Step();
    EXPECT_EQ(got, RemoteFetchStatus::Success);
    EXPECT_EQ(v.StringValue("menu_window_adname_string"), "") << "fetched values wait for activation";
    EXPECT_TRUE(v.Activate());
    EXPECT_EQ(v.StringValue("menu_window_adname_string"), "ad2");
  }
  // The next run starts from the activated values, and a failed fetch leaves them in force.
  fs::remove(dir / "remote.json");
  // No defaults are set on this object, so the values checked next can only come from what the
  // first one stored. The source file is already gone.
  RemoteValues v(&w.engine, s);
  EXPECT_EQ(v.Value("count_int"), 3);
  v.Fetch();
  ASSERT_TRUE(v.WaitForFetch(2000));
  w.Step();
  EXPECT_EQ(v.LastFetchStatus(), RemoteFetchStatus::Failure);
  // Activate returns true after a successful fetch, as above, and false here, where the failed
  // fetch brought nothing to put in force.
  EXPECT_FALSE(v.Activate());
  EXPECT_EQ(v.StringValue("menu_window_adname_string"), "ad2");
  // The keys are expected in alphabetical order, not in the order of the JSON file.
  EXPECT_EQ(v.Keys(), (std::vector<std::string>{"count_int", "menu_window_adname_string"}));
  // A broken file is reported by name.
  dir.Write("remote.json", "[1, 2]");
  // The text is valid JSON this time but an array, so it passes the parser and must be refused for
  // its type.
  v.Fetch();
  ASSERT_TRUE(v.WaitForFetch(2000));
  w.Step();
  EXPECT_EQ(v.LastFetchStatus(), RemoteFetchStatus::Failure);
  auto warnings = w.log->Texts(LogLevel::Warning);
  ASSERT_EQ(warnings.size(), 2u) << "the missing file, then the broken one";
  EXPECT_NE(warnings[0].find(dir / "remote.json" + ": cannot be read"), std::string::npos) << warnings[0];
  EXPECT_NE(warnings[1].find(dir / "remote.json" + ": expected a JSON object"), std::string::npos) << warnings[1];
}

TEST(LocalNotifications, TheScheduleIsKeptShownWhenDueAndNeverEmpty) {
  TempDir dir;
  test::TestWorld w;
  const std::string path = dir / "notifications.json";
  {
    LocalNotificationService n(path);
    // Schedule returns 0 for a refusal and another number on success. The channel must be
    // registered first, so the same service accepts "c" only after the next line.
    EXPECT_EQ(n.Schedule({0, "c", "T", "text", 100, 0, "", ""}), 0) << "no such channel";
    n.RegisterChannel({"c", "Channel", "about", 4});
    EXPECT_EQ(n.Schedule({0, "c", "T", "", 100, 0, "", ""}), 0) << "an empty text";
    EXPECT_NE(n.Schedule({0, "c", "Once", "one", 100, 0, "", ""}), 0);
    // The repeat interval is 7 * 86400 = 604800 seconds, one week.
    EXPECT_NE(n.Schedule({0, "c", "Weekly", "every week", 150, 7 * 86400, "", ""}), 0);
    n.RequestPermission();
  }
  // A second service on the same path must find both entries and the permission. The channel is
  // not registered again, yet the entries can still be shown.
  LocalNotificationService n(path);
  ASSERT_EQ(n.Scheduled().size(), 2u);
  EXPECT_EQ(n.Permission(), NotificationPermission::Granted);
  EXPECT_EQ(n.ShowDue(w.engine, 99), 0);
  // At 200 both fire times, 100 and 150, have passed. The weekly entry moves on by one interval
  // from its own fire time, not from 200: 150 + 604800 = 604950.
  EXPECT_EQ(n.ShowDue(w.engine, 200), 2);
  auto& launched = Desktop(w.engine).Launched();
  ASSERT_EQ(launched.size(), 2u);
  EXPECT_EQ(launched[0], (std::vector<std::string>{"notify-send", "--app-name=zuravi", "Once", "one"}));
  ASSERT_EQ(n.Scheduled().size(), 1u) << "the one-off is gone, the weekly one moved on";
  EXPECT_EQ(n.Scheduled()[0].fireTime, 150 + 7 * 86400);
  n.CancelAll();
  // A fresh service reads the path again, which shows that CancelAll also emptied the stored
  // schedule.
  EXPECT_TRUE(LocalNotificationService(path).Scheduled().empty());
}

TEST(LocalNotifications, ADamagedScheduleIsSetAside) {
  TempDir dir;
  dir.Write("notifications.json", "{ not json");
  LocalNotificationService n(dir / "notifications.json");
  EXPECT_TRUE(n.Scheduled().empty());
  // The damaged file is kept under a longer name, while the service starts with an empty schedule.
  EXPECT_TRUE(fs::exists(dir / "notifications.json.damaged"));
}

TEST(ServiceDialog, ShowsItsMessageAndGoesAtItsButton) {
  RegisterPlatformTypes();
  test::TestWorld w;
  // -1 is no button index, so it shows whether the callback ran.
  int pressed = -1;
  SceneObject* d = ShowServiceDialog(w.engine, "Hello", {"Yes", "No"}, [&](int i) { pressed = i; });
  ASSERT_NE(d, nullptr);
  EXPECT_EQ(ShownServiceDialogMessage(w.engine), "Hello");
  // Buttons are named from zero, so "Button1" is the second label, "No", and the callback receives
  // 1.
  SceneObject* no = d->FindChild("Panel")->FindChild("Button1");
  ASSERT_NE(no, nullptr);
  no->GetComponent<Button>()->OnClickEvent().Invoke();
  w.Step();
  EXPECT_EQ(pressed, 1);
  EXPECT_EQ(ShownServiceDialogMessage(w.engine), "");
}

}  // namespace
}  // namespace zr
