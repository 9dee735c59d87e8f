// The services' game components: the play events, consent, the app platform's set-up and typed defaults, the
// comeback notification, the share text, the review prompt, the links and the connectivity probe.
#include <httplib.h>

#include <chrono>
#include <fstream>
#include <thread>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "game_registry.h"
#include "game_state/ProgressIndexManager.h"
#include "gimmicks/GimmickSeams.h"
#include "platform/services/Analytics.h"
#include "platform/services/Desktop.h"
#include "platform/services/Device.h"
#include "platform/services/Notifications.h"
#include "platform/services/RemoteValues.h"
#include "platform/services/ServiceSettings.h"
#include "services/AnalyticsManager.h"
#include "services/ExternalApplicationUtility.h"
#include "services/FirebaseManager.h"
#include "services/LocalPushNotification.h"
#include "services/ServiceSeams.h"
#include "services/TweetSystem.h"
#include "support/TestWorld.h"
#include "views/ViewSeams.h"

namespace zr {
namespace {

namespace fs = std::filesystem;
using test::TempDir;
using test::TestWorld;

std::string ReadText(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// Gives each test a temporary folder and a world whose analytics queue and desktop save folder
// both lie in it, so what the services write can be read back from disk.
class ServicesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    RegisterAllTypes();
    AnalyticsSettings s;
    s.folder = dir / "analytics";
    analytics = std::make_shared<AnalyticsService>(s);
    w.engine.SetService(analytics);
    Desktop(w.engine).SetSaveFolder(dir.Root());
  }
  // The seams, the project switch and the set-up state are process-wide and outlive the world.
  // Left alone they would leak into the next test, and the seam functions would hold references to
  // locals of a test body that has ended.
  void TearDown() override {
    GimmickSeams().progress = nullptr;
    ServiceSeams().currentHintText = nullptr;
    FirebaseProjectSettingManager::ResetForTests();
    FirebaseManager::SetSetupStateForTests(SetupStateEnum::None);
  }
  // The queued events as "name {params}".
  std::vector<std::string> Queued() const {
    // The queue is read as one JSON object per line. The parser keeps object keys sorted, so
    // dump() gives the parameters in alphabetical order whatever order they were logged in. If the
    // file cannot be opened the result is an empty list.
    std::vector<std::string> out;
    std::ifstream in(dir / "analytics/queue");
    std::string line;
    while (std::getline(in, line)) {
      auto j = nlohmann::json::parse(line);
      out.push_back(j["name"].get<std::string>() + " " + j["params"].dump());
    }
    return out;
  }
  template <class T>
  T* Add(const std::string& name) {
    return w.Make(name)->AddComponent<T>();
  }

  // Declared before the world so that it is destroyed after it: the services in the world are
  // pointed at paths in this folder.
  TempDir dir;
  TestWorld w;
  std::shared_ptr<AnalyticsService> analytics;
};

TEST_F(ServicesTest, EveryPlayEventGoesOutWithItsParameter) {
  auto* m = Add<AnalyticsManager>("AnalyticsManager");
  // The component is already the shared instance here, before any frame has been stepped.
  ASSERT_EQ(AnalyticsManager::Instance(), m);
  // Each call gets a different number, so a value sent under the wrong event shows in the
  // comparison below. The clear event takes no number and sends a fixed true.
  m->SendProgressEvent(1);
  m->SendHintEvent(2);
  m->SendAnswerEvent(3);
  m->SendClearEvent();
  m->SendClearCountEvent(4);
  m->SendEndEvent(5);
  m->SendSuspendGoEvent(6);
  m->SendResumeFromSuspendEvent(7);
  m->SendRestartEvent(8);
  // The view tracker's events come through the views' seam; the menu's house-ad tap through the app platform.
  ViewSeams().sendAnalytics(ViewAnalyticsEvent::SuspendGo, 9);
  FirebaseManager::LogEvent("ad_click_in_menu", {{"adName", "ad7"}, {"platform", "Android"}});
  EXPECT_EQ(Queued(), (std::vector<std::string>{
                          R"(update_progress {"progress_id":1})",
                          R"(show_hint {"hint_progress":2})",
                          R"(show_answer {"answer_progress":3})",
                          R"(game_clear {"game_clear":true})",
                          R"(game_clear_count {"game_clear_count":4})",
                          R"(game_end {"end_progress_id":5})",
                          R"(suspend_go {"go_suspend_progress_id":6})",
                          R"(suspend_back {"resume_suspend_progress_id":7})",
                          R"(restart {"restart_progress_id":8})",
                          R"(suspend_go {"go_suspend_progress_id":9})",
                          R"(ad_click_in_menu {"adName":"ad7","platform":"Android"})",
                      }));
}

TEST_F(ServicesTest, OnlyAPiplConsentRequirementRefusesConsent) {
  // Consent is refused for pipl alone, but not when gdpr is listed with it, nor when nothing is
  // required.
  for (auto& [required, refused] : std::vector<std::pair<std::vector<std::string>, bool>>{
           {{}, false}, {{"gdpr", "pipl"}, false}, {{"pipl"}, true}}) {
    // Each row has its own folder, world and service, so a refusal in one row cannot carry over to
    // the next.
    TempDir d;
    TestWorld world;
    AnalyticsSettings s;
    s.folder = d / "a";
    s.requiredConsents = required;
    auto service = std::make_shared<AnalyticsService>(s);
    world.engine.SetService(service);
    auto* m = world.Make("AnalyticsManager")->AddComponent<AnalyticsManager>();
    world.Step(2);
    EXPECT_EQ(m->IsOptInConsentRequired(), refused) << ::testing::PrintToString(required);
    EXPECT_EQ(service->ConsentRefused(), refused);
    // The identifier is present exactly when some consent is required, even if that consent is not
    // refused.
    EXPECT_EQ(m->ConsentIdentifier().has_value(), !required.empty());
  }
}

TEST_F(ServicesTest, RemoteDefaultsFollowTheFirstTypeWordOfTheKey) {
  struct Case {
    std::string key;
    nlohmann::json def;
  };
  // Type words are found anywhere in the key, not just at its end: the "int" inside "print" wins
  // over the "string" that follows, so the default is 0 and not an empty text. A key without a
  // type word gives null.
  for (auto& c : std::vector<Case>{{"menu_window_adname_string", ""},
                                   {"count_int", 0},
                                   {"ratio_float", 0.0},
                                   {"on_bool", false},
                                   {"print_string", 0},  // "int" comes first
                                   {"plain", nullptr}}) {
    nlohmann::json d = FirebaseManager::DefaultForKey(c.key);
    EXPECT_EQ(d, c.def) << c.key;
    // The JSON library compares numbers across types, so 0 equals 0.0. Only the type check tells
    // the integer default from the float one.
    EXPECT_EQ(d.type(), c.def.type()) << c.key;
  }
}

// No settings manager is created in this test, so the project counts as switched off even though a
// remote config service is registered.
TEST_F(ServicesTest, InitializeWithTheSwitchOffLeavesTheStateAndNeverCalls) {
  auto config = std::make_shared<AppRemoteConfig>(&w.engine, RemoteValuesSettings{});
  w.engine.SetService(config);
  bool called = false;
  FirebaseManager::Initialize([&] { called = true; });
  w.Step(3);
  EXPECT_EQ(FirebaseManager::SetupState(), SetupStateEnum::None);
  EXPECT_FALSE(called);
}

TEST_F(ServicesTest, InitializeGivesDefaultsThenActivatesTheFetch) {
  // This file plays the remote source: the config service below is given its path and fetches the
  // values from it.
  dir.Write("remote.json", R"({ "menu_window_adname_string": "ad7", "extra_int": 5 })");
  auto config = std::make_shared<AppRemoteConfig>(&w.engine, RemoteValuesSettings{dir / "remote.json", "", 1000});
  w.engine.SetService(config);
  auto settings = std::make_shared<FirebaseProjectSettings>();
  settings->_isEnableFirebaseProject = true;
  // The switch is copied when the instance wakes.
  SceneObject* o = w.engine.CreateObject("Switch");
  // The object stays inactive until the settings are in place. On an active object the manager
  // would wake inside AddComponent and copy a switch that is not set yet.
  o->SetActive(false);
  o->AddComponent<FirebaseProjectSettingManager>()->SetSettings(Asset<FirebaseProjectSettings>(settings), true);
  o->SetActive(true);
  EXPECT_TRUE(FirebaseProjectSettingManager::ForceUseLoaclAdDataBase());
  ASSERT_TRUE(FirebaseProjectSettingManager::IsEnableFirebaseProject());

  bool called = false;
  FirebaseManager::Initialize([&] { called = true; });
  // Initialize returns before anything is decided. One step later the callback has run and the
  // state has gone from None to Success.
  EXPECT_EQ(FirebaseManager::SetupState(), SetupStateEnum::None);
  EXPECT_FALSE(called) << "the check answers on a later frame";
  w.Step();
  EXPECT_TRUE(called);
  EXPECT_EQ(FirebaseManager::SetupState(), SetupStateEnum::Success);
  // The callback does not tell that the fetch is done, so the test waits for the fetch itself and
  // then steps once more, giving the engine a frame in which to activate the fetched values.
  config->WaitForFetch(2000);
  w.Step();
  EXPECT_EQ(FirebaseManager::GetString("menu_window_adname_string"), "ad7");
}

TEST_F(ServicesTest, TheComebackNotificationFallsOnTheFirst20OClockMoreThan32HoursAhead) {
  auto* m = Add<LocalPushNotificationManager>("Notifications");
  auto at = [](int day, int hour, int minute, int second) {
    std::tm t{};
    // tm_year counts from 1900 and tm_mon from 0, while tm_mday counts from 1.
    t.tm_year = 2026 - 1900;
    t.tm_mon = 5;
    t.tm_mday = day;
    t.tm_hour = hour;
    t.tm_min = minute;
    t.tm_sec = second;
    // A negative value lets mktime work out whether daylight saving applies, so the wall clock
    // hour given is the one that is meant.
    t.tm_isdst = -1;
    return std::mktime(&t);
  };
  struct Case {
    int hour, minute, fireDay;
  };
  // Now is day 10 with 17 seconds. From 11:59, 32 hours ahead is 19:59 on day 11, so 20:00 that
  // day still counts. From 12:00 it is 20:00:17 on day 11, exactly 32 hours and not more, so the
  // time moves to day 12. Midnight leads to 08:00 on day 11 and fires that evening; 23:30 leads to
  // 07:30 on day 12 and fires on day 12.
  for (auto& c : std::vector<Case>{{11, 59, 11}, {12, 0, 12}, {0, 0, 11}, {23, 30, 12}}) {
    auto [fire, repeat] = m->GetNotifyTimesAt(at(10, c.hour, c.minute, 17));
    std::time_t t = static_cast<std::time_t>(fire);
    std::tm local{};
    localtime_r(&t, &local);
    EXPECT_EQ(local.tm_mday, c.fireDay) << c.hour << ":" << c.minute;
    EXPECT_EQ(local.tm_hour, 20) << c.hour << ":" << c.minute;
    EXPECT_EQ(local.tm_min, 0);
    EXPECT_EQ(local.tm_sec, 17) << "the seconds of now are kept";
    EXPECT_EQ(repeat, 7 * 24 * 3600);
  }
  // Debug mode skips the 20:00 rule: the notification fires 60 seconds from now, 1000 + 60 = 1060,
  // and repeats every 60 seconds.
  m->SetDebugMode(true);
  auto [fire, repeat] = m->GetNotifyTimesAt(1000);
  EXPECT_EQ(fire, 1060);
  EXPECT_EQ(repeat, 60);
}

// Progress flags held by a stand-in view tracker.
class Flags : public IUnlockData {
 public:
  // Only the first progress is reached. The last flag stands for the end of the level, and the
  // test below sets it to stop the scheduling.
  std::vector<bool> flags = {true, false, false};
  // Hands out the vector itself, so a flag changed by the test is seen at the next call.
  const std::vector<bool>& GetProgressData() const override { return flags; }
  void OnUnlock(int) override {}
  void OnUnLockDirectly(int, bool) override {}
  int GetStatus() const override { return 0; }
};

TEST_F(ServicesTest, TheComebackNotificationIsScheduledOnLeavingAndCancelledOnReturn) {
  Flags flags;
  std::optional<std::string> hint = "棚の裏を見てみよう";
  // Both seams capture by reference: later changes to the flags and the hint reach the manager
  // without setting the seams again.
  GimmickSeams().progress = [&]() -> IUnlockData* { return &flags; };
  ServiceSeams().currentHintText = [&] { return hint; };
  LocalNotificationService& notes = Notifications(w.engine);
  // Granted from the start, so the cancelling further down waits only for the manager's delay and
  // not for an answer about permission.
  notes.SetPermission(NotificationPermission::Granted);

  auto* m = Add<LocalPushNotificationManager>("Notifications");
  m->SetTitle("Come back");
  // Losing the focus is what counts as leaving the game; no explicit call to schedule is needed.
  w.engine.SendApplicationFocus(false);
  ASSERT_EQ(notes.Scheduled().size(), 1u);
  const ScheduledNotification& n = notes.Scheduled()[0];
  EXPECT_EQ(n.channel, "notification_comeback");
  EXPECT_EQ(n.title, "Come back");
  EXPECT_EQ(n.text, "棚の裏を見てみよう");
  EXPECT_EQ(n.repeatSeconds, 7 * 86400);
  EXPECT_EQ(notes.Channels().at(0).name, "ComebackNotification");
  // Leaving again replaces it rather than adding one.
  w.engine.SendApplicationFocus(false);
  EXPECT_EQ(notes.Scheduled().size(), 1u);

  // The next start cancels it once permission is granted (0.2 s after the manager wakes).
  m->Owner()->SetActive(false);
  // The old manager has to be gone before the next one is added, since both would claim the shared
  // instance. The step lets the destruction happen first.
  w.engine.Destroy(m->Owner());
  w.Step();
  Add<LocalPushNotificationManager>("Notifications2");
  // Still within the delay, so the notification left by the first manager must survive these
  // steps.
  w.Step(5);
  EXPECT_EQ(notes.Scheduled().size(), 1u);
  // Twenty frames of 1/60 s are about 0.33 s, enough to pass the 0.2 s delay.
  w.StepTimes(20, 1.0 / 60, 1.0 / 60);
  EXPECT_TRUE(notes.Scheduled().empty());

  // After the level's last progress nothing is scheduled; an empty hint is not scheduled either.
  auto* again = LocalPushNotificationManager::Instance();
  ASSERT_NE(again, nullptr);
  flags.flags.back() = true;
  again->RegisterNotification();
  EXPECT_TRUE(notes.Scheduled().empty());
  // Registration stopped before taking the hint: this second manager still has its default text
  // although the seam offers one.
  EXPECT_EQ(again->Description(), LocalPushNotificationManager::DEFAULT_DESCRIPTION);
  flags.flags.back() = false;
  // The flag is cleared again first, so the empty hint is the only reason left for not scheduling.
  hint = "";
  again->RegisterNotification();
  EXPECT_TRUE(notes.Scheduled().empty());
  // Without a hint component the text stays as it was.
  hint = "x";
  // Despite its name this call copies the current hint into the description. The hint is then
  // changed to "y" with the seam removed, so a description still reading "x" shows that nothing
  // was copied the second time.
  again->IsHintDescription();
  ServiceSeams().currentHintText = nullptr;
  hint = "y";
  again->IsHintDescription();
  EXPECT_EQ(again->Description(), "x");
}

TEST_F(ServicesTest, NotificationPermissionIsAskedWhenNotGranted) {
  LocalNotificationService& notes = Notifications(w.engine);
  Add<LocalPushNotificationManager>("Notifications");
  // The test grants nothing itself. These frames, about a third of a second, take the manager past
  // its delay to the point where it asks, and the request ends as granted.
  w.StepTimes(20, 1.0 / 60, 1.0 / 60);
  EXPECT_EQ(notes.Permission(), NotificationPermission::Granted);
}

TEST_F(ServicesTest, TheShareTextHasTheSentenceTheStoreLinksAndTheHashtags) {
  w.engine.SetService(std::make_shared<ServiceSettings>(nlohmann::ordered_json{
      {"ANDROID_JA_APP_URL", "https://play.example/ja"}, {"IOS_JA_APP_URL", "https://apps.example/jp"}}));
  auto data = std::make_shared<TweetData>();
  // The first argument names the record. The second opens the shared sentence and also becomes the
  // last hashtag.
  data->Initialize("Ep1", "古城");
  EXPECT_EQ(data->name, "TweetData_Ep1");
  SceneObject* o = w.engine.CreateObject("Share");
  // Kept inactive so the record is there when the component wakes; without one it would remove its
  // own object, as the next test shows.
  o->SetActive(false);
  auto* share = o->AddComponent<TweetSystem>();
  share->SetTweetData(Asset<TweetData>(data));
  o->SetActive(true);
  w.Step();
  const std::string links =
      "古城をクリアしました！\n\n▼インストールはこちら :\nAndroid: https://play.example/ja\niOS: https://apps.example/jp";
  EXPECT_EQ(share->ComposeText(), links + "\n\n#Quillmoor\n#Quillmoorクリア\n#古城");

  // On the desktop a share becomes a text file in the save folder set by the fixture, and a dialog
  // names the folder it was written to.
  share->Tweet();
  EXPECT_EQ(ReadText(dir / "share/share.txt"), share->ComposeText());
  EXPECT_NE(ShownServiceDialogMessage(w.engine).find(dir / "share"), std::string::npos);

  // The component is given the changed record explicitly, which rebuilds its contents. The blank
  // line before the hashtags must go together with them.
  data->_hashtags.clear();
  share->SetTweetContents(*data);
  EXPECT_EQ(share->ComposeText(), links) << "without hashtags the text ends with the iOS line";
}

TEST_F(ServicesTest, AShareWithoutItsRecordRemovesItsObject) {
  // Added to an active object, the component wakes with no record; the object is looked up only
  // after a step, when the removal has taken effect.
  Add<TweetSystem>("Share");
  w.Step();
  EXPECT_EQ(w.engine.Find("Share"), nullptr);
}

TEST_F(ServicesTest, TheReviewPromptIsShownOnceAndRemembered) {
  auto* review = Add<StoreReview>("Review");
  review->SendReview();
  w.Step();
  EXPECT_NE(ShownServiceDialogMessage(w.engine), "");
  EXPECT_EQ(w.prefs.GetInt(REVIEW_PROMPTED_KEY), 1);
  SceneObject* dialog = w.engine.Find("ServiceDialog");
  // The first dialog has to be gone, or the last check would find its message and could not tell
  // whether a second one was opened.
  w.engine.Destroy(dialog);
  w.Step();
  review->SendReview();
  w.Step(2);
  EXPECT_EQ(ShownServiceDialogMessage(w.engine), "") << "asked again, it is not shown again";
}

TEST_F(ServicesTest, LinksOpenOnlyHttpAddressesAndTheStorePageFollowsTheLanguage) {
  w.engine.SetService(std::make_shared<ServiceSettings>(nlohmann::ordered_json{
      {"ANDROID_JA_APP_URL", "https://play.example/ja"}, {"ANDROID_EN_APP_URL", "https://play.example/en"},
      {"LINE_FRIEND_URL", "https://line.example/friend"}}));
  // A reference to the live list, so it also shows what is launched after this line.
  auto& launched = Desktop(w.engine).Launched();
  // None of these may launch anything. The last one has an http scheme but a blank in its host, so
  // checking the scheme alone is not enough.
  for (const std::string url : {"", "javascript:alert(1)", "file:///etc/passwd", "intent://x", "http://a b"})
    ExternalApplicationUtility::OpenApplication(url);
  EXPECT_TRUE(launched.empty());
  Device(w.engine).SetLanguage(SystemLanguage::Japanese);
  ExternalApplicationUtility::OpenStorePage();
  // Korean has no store address in these settings, and the English page is opened for it.
  Device(w.engine).SetLanguage(SystemLanguage::Korean);
  ExternalApplicationUtility::OpenStorePage();
  // Without an address the call opens the friend link from the settings.
  ExternalApplicationUtility::OpenApplication();
  ExternalApplicationUtility::OpenTwitterAccount("studio");
  std::vector<std::string> urls;
  // The address is the second word of each recorded command; at() throws if a command has none.
  for (auto& argv : launched) urls.push_back(argv.at(1));
  EXPECT_EQ(urls, (std::vector<std::string>{"https://play.example/ja", "https://play.example/en",
                                            "https://line.example/friend", "https://twitter.com/studio"}));
}

TEST_F(ServicesTest, TheProbeTriesItsAddressesInOrder) {
  httplib::Server server;
  server.Get("/", [](const httplib::Request&, httplib::Response& res) { res.set_content("ok", "text/plain"); });
  // The system picks a free port during the bind, before the thread starts, so the addresses below
  // can be built without waiting for the server.
  int port = server.bind_to_any_port("127.0.0.1");
  std::thread t([&] { server.listen_after_bind(); });
  const std::string up = "http://127.0.0.1:" + std::to_string(port) + "/";
  // Nothing is expected to listen on port 1, so a request there fails.
  const std::string down = "http://127.0.0.1:1/";
  struct Case {
    bool reachable;
    std::vector<std::string> urls;
    bool expected;
  };
  // A dead first address is passed over for the next one, and two dead ones give false. In the
  // last row the server would answer, but a device that reports no network gives false all the
  // same.
  for (auto& c : std::vector<Case>{{true, {down, up}, true}, {true, {down, down}, false}, {false, {up}, false}}) {
    Desktop(w.engine).SetReachable(c.reachable);
    std::optional<bool> got;
    w.engine.RunTask(InternetAccessChecker::CheckRoutine([&](bool ok) { got = ok; }, 1, c.urls));
    // The probe is driven by frames while its requests take real time, so each step is paired with
    // a short sleep. The empty optional tells "no answer yet" from an answer of false, and the
    // count keeps a lost answer from hanging the test.
    for (int i = 0; i < 300 && !got; ++i) {
      w.Step();
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    ASSERT_TRUE(got.has_value());
    EXPECT_EQ(*got, c.expected) << ::testing::PrintToString(c.urls);
  }
  // listen_after_bind returns only once the server is stopped, so stopping has to come before the
  // join.
  server.stop();
  t.join();
}

TEST_F(ServicesTest, RemoteSettingsTurnTheAdsTestSwitchOn) {
  // The flag belongs to the class and not to a component, so it is cleared here and again at the
  // end to keep other tests apart.
  RemoteConfig::ResetForTests();
  auto* rc = Add<RemoteConfig>("Remote");
  rc->ApplyRemoteSettings(RemoteFetchStatus::Success, {{"configs", {{"settings", {{"AdsTest", false}}}}}});
  EXPECT_FALSE(RemoteConfig::AdsTestFlag());
  // A failed fetch comes with null in place of settings; it must be ignored without upsetting the
  // success that follows.
  rc->ApplyRemoteSettings(RemoteFetchStatus::Failure, nullptr);
  rc->ApplyRemoteSettings(RemoteFetchStatus::Success, {{"configs", {{"settings", {{"AdsTest", true}}}}}});
  EXPECT_TRUE(RemoteConfig::AdsTestFlag());
  // The switch only goes one way: a later false does not undo an earlier true.
  rc->ApplyRemoteSettings(RemoteFetchStatus::Success, {{"configs", {{"settings", {{"AdsTest", false}}}}}});
  EXPECT_TRUE(RemoteConfig::AdsTestFlag()) << "on for the rest of the process";
  RemoteConfig::ResetForTests();
}

}  // namespace
}  // namespace zr
