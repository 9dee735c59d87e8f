// `zuravi collect` and the analytics of scripted runs of the sample posted to it over loopback: every event
// arrives once, in order, also after a run that could not reach the collector and after a run killed with
// SIGKILL; and with every address unreachable the sample's first level plays as before.
#include <fcntl.h>
#include <httplib.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <thread>

#include <nlohmann/json.hpp>

#include "app/AppTestSupport.h"

namespace {

using namespace app_test;

// `zuravi collect DIR --port N` as a child process (port 0: any free one).
struct CollectProcess : LoopbackVerbProcess {
  explicit CollectProcess(const std::string& dir, int port = 0) : LoopbackVerbProcess("collect", dir, port) {}
  std::string Address() const { return Url() + "/events"; }
};

int FreePort() {
  int fd = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
  socklen_t len = sizeof a;
  getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len);
  int port = ntohs(a.sin_port);
  close(fd);
  return port;
}

std::string ClosedAddress() { return "http://127.0.0.1:" + std::to_string(FreePort()) + "/events"; }

// The stored events as "seq name parameter" (the parameter's name; its value is the level's progress).
std::vector<std::string> Stored(const fs::path& file) {
  std::vector<std::string> out;
  for (auto& line : Lines(ReadText(file))) {
    auto e = nlohmann::json::parse(line);
    std::string param = e["params"].empty() ? "" : " " + e["params"].begin().key();
    out.push_back(std::to_string(e["seq"].get<int64_t>()) + " " + e["name"].get<std::string>() + param);
  }
  return out;
}

const std::string SAMPLE = std::string(ZR_CONTENT_DIR) + "/sample";
const std::string SCRIPTS = std::string(ZR_TEST_DATA_DIR) + "/app/scripts/";

Output Play(const TempDir& dir, const std::string& address, const std::string& script = "services_play.zrs") {
  return RunZuravi({"run", SAMPLE, "--script", SCRIPTS + script, "--save-dir", dir / "save"},
                   {"ZURAVI_ANALYTICS_ADDRESS=" + address});
}

const std::vector<std::string> ONE_PLAY = {
    "suspend_go go_suspend_progress_id", "suspend_back resume_suspend_progress_id",
    "suspend_go go_suspend_progress_id", "suspend_back resume_suspend_progress_id", "game_end end_progress_id"};

std::vector<std::string> Numbered(const std::vector<std::vector<std::string>>& runs) {
  std::vector<std::string> out;
  int seq = 1;
  for (auto& run : runs)
    for (auto& e : run) out.push_back(std::to_string(seq++) + " " + e);
  return out;
}

TEST(ServicesProgram, EventsOfAPlayArriveOnceEachInOrderAfterAnOfflineStartAndAKilledRun) {
  TempDir dir;
  // First run: the collector is not there; the events stay in the save folder.
  Output offline = Play(dir, ClosedAddress());
  ASSERT_EQ(offline.code, 0) << Describe(offline);

  // Second run: starts while the collector is still down, finds it once it is up (after a failed post and a
  // pause), sends the first run's events and its own, and is killed in the middle of play.
  const int port = FreePort();
  const std::string address = "http://127.0.0.1:" + std::to_string(port) + "/events";
  pid_t pid = fork();
  if (pid == 0) {
    setenv("ZURAVI_ANALYTICS_ADDRESS", address.c_str(), 1);
    int devnull = open("/dev/null", O_WRONLY);
    dup2(devnull, 1);
    dup2(devnull, 2);
    // A tiny step makes the script's long wait last far longer than the test in real time.
    execl(ZURAVI_EXE, "zuravi", "run", SAMPLE.c_str(), "--script", (SCRIPTS + "services_long.zrs").c_str(),
          "--save-dir", (dir / "save").c_str(), "--dt", "0.00001", static_cast<char*>(nullptr));
    _exit(127);
  }
  const fs::path queue = fs::path(dir / "save") / "analytics/queue";
  for (int i = 0; i < 400 && Lines(ReadText(queue)).size() < 7; ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(25));
  ASSERT_EQ(Lines(ReadText(queue)).size(), 7u) << "both runs' events wait in the queue";
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  CollectProcess collect(dir / "collected", port);
  ASSERT_EQ(collect.Port(), port);
  const fs::path stored = fs::path(dir / "collected") / "events.jsonl";
  for (int i = 0; i < 400 && Stored(stored).size() < 7; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(25));
  kill(pid, SIGKILL);
  int status = 0;
  waitpid(pid, &status, 0);
  ASSERT_TRUE(WIFSIGNALED(status)) << "the second run was still playing when it was killed";
  ASSERT_EQ(Stored(stored).size(), 7u);

  // Third run: plays to the end.
  Output online = Play(dir, collect.Address());
  ASSERT_EQ(online.code, 0) << Describe(online);
  EXPECT_EQ(collect.Stop(), 0);
  const std::vector<std::string> killed = {ONE_PLAY[0], ONE_PLAY[1]};
  EXPECT_EQ(Stored(stored), Numbered({ONE_PLAY, killed, ONE_PLAY}));
}

TEST(ServicesProgram, ABatchPostedAgainIsStoredOnce) {
  TempDir dir;
  CollectProcess collect(dir / "c");
  ASSERT_GT(collect.Port(), 0);
  const std::string batch = R"({"events":[{"install":"ab","seq":1,"name":"a","params":{}},{"install":"ab","seq":2,"name":"b","params":{}}]})";
  for (int i = 0; i < 2; ++i) {
    httplib::Client client("127.0.0.1", collect.Port());
    auto res = client.Post("/events", batch, "application/json");
    ASSERT_TRUE(res);
    EXPECT_EQ(res->status, 200);
  }
  collect.Stop();
  EXPECT_EQ(Stored(fs::path(dir / "c") / "events.jsonl"),
            (std::vector<std::string>{"1 a", "2 b"}));
}

TEST(ServicesProgram, WithEveryAddressUnreachableTheFirstLevelPlaysAsBefore) {
  TempDir dir;
  // The sample's own room walk-through, with the collector, the remote values and the probe pointing nowhere.
  for (const char* run : {"room_restart.1.zrs", "room_restart.2.zrs"}) {
    auto start = std::chrono::steady_clock::now();
    Output o = RunZuravi({"run", SAMPLE, "--script", std::string(ZR_TEST_DATA_DIR) + "/scripts/" + run, "--save-dir",
                          dir / "save"},
                         {"ZURAVI_ANALYTICS_ADDRESS=" + ClosedAddress(), "ZURAVI_OFFLINE=1"});
    auto seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    EXPECT_EQ(o.code, 0) << run << "\n" << Describe(o);
    EXPECT_LT(seconds, 60) << run;
  }
  EXPECT_FALSE(Lines(ReadText(dir / "save/analytics/queue")).empty()) << "the events wait for a later run";

  // And the way out: through the exit door to the clear scene, whose clear events wait in the queue too.
  Output cleared = RunZuravi({"run", SAMPLE, "--script", std::string(ZR_TEST_DATA_DIR) + "/scripts/level1_exit.zrs",
                              "--save-dir", dir / "cleared"},
                             {"ZURAVI_ANALYTICS_ADDRESS=" + ClosedAddress(), "ZURAVI_OFFLINE=1"});
  EXPECT_EQ(cleared.code, 0) << Describe(cleared);
  EXPECT_NE(ReadText(dir / "cleared/analytics/queue").find("\"game_clear\""), std::string::npos)
      << ReadText(dir / "cleared/analytics/queue");
}

TEST(ServicesProgram, NotificationsListsTheScheduleOfASaveFolder) {
  TempDir dir;
  dir.Write("save/notifications.json",
            R"({"permission":"granted","channels":[{"id":"notification_comeback"}],
                "scheduled":[{"id":1,"channel":"notification_comeback","title":"T","text":"ヒント","fireTime":100,"repeatSeconds":604800}]})");
  Output o = RunZuravi({"notifications", dir / "save"});
  ASSERT_EQ(o.code, 0) << Describe(o);
  auto j = nlohmann::json::parse(o.out);
  EXPECT_EQ(j["scheduled"][0]["text"], "ヒント");
  EXPECT_EQ(j["scheduled"][0]["repeatSeconds"], 604800);
  dir.Write("bad/notifications.json", "[1,2]");
  Output bad = RunZuravi({"notifications", dir / "bad"});
  EXPECT_EQ(bad.code, 2);
  EXPECT_NE(bad.err.find("bad/notifications.json"), std::string::npos) << Describe(bad);
}

}  // namespace
