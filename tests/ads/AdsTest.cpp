// The ads on the local ad network: unit ids, the back-off of rewarded loads, rewards only for ads watched to the
// end, the remote test switch, the level's rewarded flows and interstitial cooldown, the audio repair, consent,
// and the screens outside the level (clear scene, house ad, container lists).
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "ads/AdScreens.h"
#include "ads/GoogleAdmobManager.h"
#include "ads/GoogleAdmobManager_EscapeGame.h"
#include "game_registry.h"
#include "level_flow/LevelFlowSeams.h"
#include "platform/audio/AudioSource.h"
#include "platform/audio/AudioSystem.h"
#include "platform/core/Log.h"
#include "platform/prefs/MemoryPreferenceStore.h"
#include "platform/runtime/Engine.h"
#include "platform/scene/Scene.h"
#include "platform/services/AdNetwork.h"
#include "platform/services/Desktop.h"
#include "platform/services/Device.h"
#include "platform/ui/Widgets.h"
#include "sound/AudioMixerController.h"

namespace zr {
namespace {

constexpr double FRAME = 1.0 / 60.0;

// Gives each test its own engine, preferences and scene, with ads that answer without latency and
// run for 1 s. The test flag, the interstitial frequency and the device platform live outside the
// engine, so they are set before and after each test to keep one test from leaking into the next.
class AdsTest : public ::testing::Test {
 protected:
  // Members are destroyed in reverse order: the engine goes before the preferences it points to,
  // and the log capture goes last, so it still covers the engine's shutdown.
  ScopedLogCapture log;
  MemoryPreferenceStore prefs;
  Engine engine;
  Scene* scene = nullptr;

  void SetUp() override {
    RegisterAllTypes();
    GoogleAdmobManager::ResetTestFlagForTests();
    GoogleAdmobManager_EscapeGame::SetInterstitialFrequency(120);
    Device().SetPlatform(DevicePlatform::Android);
    engine.SetPrefs(&prefs);
    scene = engine.Scenes().CreateEmptySceneNow("Level");
    // Tests that need a missing network switch this off themselves.
    Desktop(engine).SetReachable(true);
    AdNetworkSettings s;
    // Even with no latency a load is answered in a later frame, which is why the tests step the
    // engine after each request.
    s.latency = 0;
    s.rewardedSeconds = 1;
    s.interstitialSeconds = 1;
    Network().SetSettings(s);
    Network().Initialize(nullptr);
    Step(2);
  }
  void TearDown() override {
    GoogleAdmobManager::ResetTestFlagForTests();
    GoogleAdmobManager_EscapeGame::SetInterstitialFrequency(120);
    Device().SetPlatform(DevicePlatform::Android);
  }

  AdNetwork& Network() { return AdNetwork::Of(engine); }
  // Whether a log line holding this text was written.
  bool Logged(const std::string& part) {
    for (const LogEntry& e : log->Entries())
      if (e.text.find(part) != std::string::npos) return true;
    return false;
  }
  void Step(int frames = 1, double dt = FRAME) {
    for (int i = 0; i < frames; ++i) engine.Step(dt);
  }
  // The cast cuts off fractions, so one frame is added and the run is never shorter than asked:
  // 0.5 s gives 30 + 1 = 31 frames.
  void StepSeconds(double seconds) { Step(static_cast<int>(seconds / FRAME) + 1); }

  // Puts up a manager, with its own unit ids if a list is given. The list goes in before the first
  // frame, so the requests that follow already use it.
  GoogleAdmobManager* MakeManager(std::shared_ptr<GoogleAdmobUnitIdList> list = nullptr) {
    SceneObject* o = engine.CreateObject("GoogleAdmobManager");
    auto* m = o->AddComponent<GoogleAdmobManager>();
    if (list) m->UpdateUnitIdList(std::move(list));
    Step(2);  // initialisation answered
    // EXPECT and not ASSERT, because a fatal assertion can only be used in a function that returns
    // void.
    EXPECT_TRUE(m->IsInitialized());
    return m;
  }
  // Builds the level's ad component with a hidden wait window and listeners that count grants and
  // failures. The listeners are added before Initialize so that no event is missed. The counters
  // are not reset here, so a test that calls this more than once has to do that itself.
  GoogleAdmobManager_EscapeGame* MakeLevelAds(GoogleAdmobManager* manager = nullptr) {
    if (!manager) manager = MakeManager();
    SceneObject* o = engine.CreateObject("Admob");
    auto* ads = o->AddComponent<GoogleAdmobManager_EscapeGame>();
    waitWindow = engine.CreateObject("AdWait");
    waitWindow->SetActive(false);
    ads->SetAdWaitWindow(waitWindow);
    ads->OnEarnHintRewardAdEvent().AddListener([this] { ++hints; });
    ads->OnEarnAnswerRewardAdEvent().AddListener([this] { ++answers; });
    ads->OnFailedRewardAdEvent().AddListener([this] { ++failed; });
    ads->Initialize();
    Step(5);  // banners asked for, an interstitial and a rewarded ad loaded
    return ads;
  }
  // Lets the ad on screen run to its end (or only part of it), then closes it as the player would.
  void Watch(double seconds) {
    // A fatal failure here leaves only this helper; the calling test carries on.
    ASSERT_NE(Network().Showing(), nullptr) << "an ad is on screen";
    StepSeconds(seconds);
    // Closing must succeed, so an interstitial has to be watched past its 1 s countdown, while a
    // rewarded ad accepts any time.
    EXPECT_TRUE(Network().CloseShowing());
    Step(3);
  }

  SceneObject* waitWindow = nullptr;
  int hints = 0, answers = 0, failed = 0;
};

// ---------------------------------------------------------------- unit ids

TEST_F(AdsTest, EachRequestUsesTheListsIdForItsKindAndPlatformOrThePublishedTestUnitWhenEmpty) {
  auto list = std::make_shared<GoogleAdmobUnitIdList>();
  // The pairs are Android first, then iOS. Banner and interstitial each leave one side empty, so
  // both the listed id and the fallback are exercised on each platform.
  list->Initialize({"ban-a", ""}, {"", "int-i"}, {"rew-a", "rew-i"});
  list->OpenAppId_iOS = "open-i";
  struct Case {
    AdKind kind;
    DevicePlatform platform;
    std::string expected;
  };
  const Case cases[] = {
      {AdKind::Banner, DevicePlatform::Android, "ban-a"},
      {AdKind::Banner, DevicePlatform::IOS, PublishedTestUnitId(AdKind::Banner, DevicePlatform::IOS)},
      {AdKind::Interstitial, DevicePlatform::Android,
       PublishedTestUnitId(AdKind::Interstitial, DevicePlatform::Android)},
      {AdKind::Interstitial, DevicePlatform::IOS, "int-i"},
      {AdKind::Rewarded, DevicePlatform::IOS, "rew-i"},
      {AdKind::AppOpen, DevicePlatform::IOS, "open-i"},
      {AdKind::AppOpen, DevicePlatform::Android, PublishedTestUnitId(AdKind::AppOpen, DevicePlatform::Android)},
  };
  for (const Case& c : cases)
    EXPECT_EQ(list->UnitId(c.kind, c.platform), c.expected) << AdKindName(c.kind) << " " << DevicePlatformName(c.platform);
  // If these two were equal, a lookup that took the wrong platform's test unit would go unnoticed
  // above.
  EXPECT_NE(PublishedTestUnitId(AdKind::Interstitial, DevicePlatform::IOS),
            PublishedTestUnitId(AdKind::Interstitial, DevicePlatform::Android));

  // What reaches the network: an empty Android interstitial id loads the published Android test interstitial.
  GoogleAdmobManager* m = MakeManager(list);
  m->PreloadInterstitial();
  Step(2);
  ASSERT_FALSE(Network().Requests().empty());
  EXPECT_EQ(Network().Requests().back(),
            "interstitial " + PublishedTestUnitId(AdKind::Interstitial, DevicePlatform::Android));
  ASSERT_NE(m->Interstitial(), nullptr);
  // The platform changes after the manager was made, which shows that the id is chosen for each
  // request and not once at the start.
  Device().SetPlatform(DevicePlatform::IOS);
  m->PreloadInterstitial();
  EXPECT_EQ(Network().Requests().back(), "interstitial int-i");
}

// ---------------------------------------------------------------- back-off

TEST_F(AdsTest, RewardedLoadsArePacedByTheBackOffTable) {
  GoogleAdmobManager* m = MakeManager();
  auto loads = [&] {
    int n = 0;
    // rfind with position 0 matches only at the start of the text, so this counts rewarded
    // requests and leaves out the other kinds.
    for (auto& r : Network().Requests()) n += r.rfind("rewarded ", 0) == 0 ? 1 : 0;
    return n;
  };
  // Two loads in the same frame: the first is accepted, the second refused (the timer is at 1 s).
  m->PreloadRewardAd(nullptr, nullptr, nullptr);
  m->PreloadRewardAd(nullptr, nullptr, nullptr);
  EXPECT_EQ(loads(), 1);
  EXPECT_EQ(m->DelayedCallTimeTableIndex(), 1);
  EXPECT_FLOAT_EQ(m->DelayedCallTimer(), 1);

  // Successive accepted loads are spaced 1, 2, 3, 5, 5 s apart: each is refused just before its time, and each
  // accepted one sets the timer to the next entry of the table (5 s from the last entry on).
  const float spacing[] = {1, 2, 3, 5, 5};
  const float nextTimer[] = {2, 3, 5, 5, 5};
  for (int i = 0; i < 5; ++i) {
    // For 1 s this is 60 - 2 = 58 frames; the 1e-3 keeps a quotient just below 60 from being cut
    // to 59. The first refused call then falls on frame 58, and after 1 + 2 more frames the
    // accepted one falls on frame 61, just past the limit.
    Step(static_cast<int>(spacing[i] / FRAME + 1e-3) - 2);
    int before = loads();
    m->PreloadRewardAd(nullptr, nullptr, nullptr);
    Step();  // a held ad is destroyed first and its load follows a frame later
    EXPECT_EQ(loads(), before) << "refused before " << spacing[i] << " s";
    Step(2);
    m->PreloadRewardAd(nullptr, nullptr, nullptr);
    // Read before the next step, while the timer still holds the full value it was given.
    EXPECT_FLOAT_EQ(m->DelayedCallTimer(), nextTimer[i]);
    Step();
    EXPECT_EQ(loads(), before + 1) << "accepted after " << spacing[i] << " s";
  }
  // Six loads have been accepted by now, yet the index has stopped at 4, so the last waiting time
  // simply repeats.
  EXPECT_EQ(m->DelayedCallTimeTableIndex(), 4);

  // Showing a rewarded ad sets the index back to 0: the next accepted load waits 1 s again. The timer stands
  // still while the ad is on screen.
  Step(2);
  ASSERT_NE(m->Reward(), nullptr);
  StepSeconds(5);
  m->ShowIfLoadedRewardAd(nullptr, nullptr, nullptr, nullptr);
  EXPECT_EQ(m->DelayedCallTimeTableIndex(), 0);
  float frozen = m->DelayedCallTimer();
  Step(10);
  EXPECT_FLOAT_EQ(m->DelayedCallTimer(), frozen) << "frozen while the ad is on screen";
  StepSeconds(1);
  Network().CloseShowing();
  Step(2);
  m->PreloadRewardAd(nullptr, nullptr, nullptr);
  EXPECT_EQ(m->DelayedCallTimeTableIndex(), 1);
  // A wait of 1 s and not 5 s shows that the reset made by the show took effect.
  EXPECT_FLOAT_EQ(m->DelayedCallTimer(), 1);

  // Initialising again starts the table afresh.
  m->Initialize();
  EXPECT_EQ(m->DelayedCallTimeTableIndex(), 0);
  EXPECT_FLOAT_EQ(m->DelayedCallTimer(), 0);
}

TEST_F(AdsTest, AnAlreadyShownRewardedAdThatIsStillHeldIsNotShownAgain) {
  GoogleAdmobManager* m = MakeManager();
  Step();
  m->PreloadRewardAd(nullptr, nullptr, nullptr);
  Step(2);
  ASSERT_NE(m->Reward(), nullptr);
  int earned = 0;
  // The first show uses the ad up: 1.2 s is longer than its 1 s, so the reward is earned once
  // before it is closed.
  m->ShowIfLoadedRewardAd([&] { ++earned; }, nullptr, nullptr, nullptr);
  StepSeconds(1.2);
  Network().CloseShowing();
  Step(2);
  EXPECT_EQ(earned, 1);
  ASSERT_NE(m->Reward(), nullptr);
  // Nothing has asked for another ad since, so the manager still holds the used one. A check for a
  // held ad alone would not be enough; its state matters too.
  EXPECT_TRUE(m->HoldsUsedReward());
  m->ShowIfLoadedRewardAd([&] { ++earned; }, nullptr, nullptr, nullptr);
  Step(3);
  // The second call must neither open a screen nor run its callback, so the count stays at 1.
  EXPECT_EQ(Network().Showing(), nullptr);
  EXPECT_EQ(earned, 1);
}

// ---------------------------------------------------------------- rewards

TEST_F(AdsTest, ARewardedAdRewardsOnceWhenWatchedToItsEndAndNeverWhenClosedEarly) {
  struct Case {
    const char* name;
    double watched;  // seconds before the player closes it (the ad runs 1 s)
    int rewards;
  };
  // The 3 s row checks that staying on does not earn a second reward; the 0.4 s row closes before
  // the 1 s mark.
  const Case cases[] = {{"watched to the end", 1.2, 1}, {"watched long after its end", 3, 1}, {"closed early", 0.4, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    int rewards = 0, closed = 0;
    std::shared_ptr<FullScreenAd> ad;
    // Loads straight from the network, so the manager's back-off and the level's flow play no part
    // in the result.
    Network().Load(AdKind::Rewarded, "unit", AdRequest{}, [&](std::shared_ptr<FullScreenAd> a, std::optional<AdError> e) {
      EXPECT_FALSE(e);
      ad = a;
    });
    Step(2);
    ASSERT_NE(ad, nullptr);
    ad->OnAdFullScreenContentClosed([&] { ++closed; });
    ad->Show([&](const AdReward&) { ++rewards; });
    StepSeconds(c.watched);
    EXPECT_TRUE(Network().CloseShowing()) << "a rewarded ad can be closed at any time";
    Step(3);
    EXPECT_EQ(rewards, c.rewards);
    // The closed event comes once in every case, with or without a reward, so it cannot be used to
    // tell the two apart.
    EXPECT_EQ(closed, 1);
    // An ad can be shown once only; another show needs another load.
    EXPECT_FALSE(ad->CanShowAd());
  }
}

TEST_F(AdsTest, ARewardedAdLetGoWhileOnScreenStaysUntilClosedAndStillRewards) {
  // The level preloads the next rewarded ad as soon as a reward is earned, which lets go of the ad on screen.
  std::shared_ptr<FullScreenAd> ad;
  Network().Load(AdKind::Rewarded, "unit", AdRequest{},
                 [&](std::shared_ptr<FullScreenAd> a, std::optional<AdError>) { ad = a; });
  Step(2);
  ASSERT_NE(ad, nullptr);
  int rewards = 0, closed = 0;
  ad->OnAdFullScreenContentClosed([&] { ++closed; });
  ad->Show([&](const AdReward&) { ++rewards; });
  Step();
  // Both the explicit Destroy and the release of the last pointer held here happen while the ad is
  // up, so the network has to keep the ad and its callbacks going by itself.
  ad->Destroy();
  ad.reset();
  StepSeconds(1.2);
  ASSERT_NE(Network().Showing(), nullptr) << "still on screen";
  EXPECT_EQ(rewards, 1);
  EXPECT_TRUE(Network().CloseShowing());
  Step(2);
  EXPECT_EQ(closed, 1);
  // The ad's screen object must go as well, or it would go on covering the game.
  EXPECT_EQ(engine.Find("AdFullScreen"), nullptr);
}

TEST_F(AdsTest, AnInterstitialCanBeClosedOnlyAfterItsCountdown) {
  std::shared_ptr<FullScreenAd> ad;
  Network().Load(AdKind::Interstitial, "unit", AdRequest{},
                 [&](std::shared_ptr<FullScreenAd> a, std::optional<AdError>) { ad = a; });
  Step(2);
  ASSERT_NE(ad, nullptr);
  int closed = 0;
  ad->OnAdFullScreenContentClosed([&] { ++closed; });
  ad->Show();
  // One frame is well inside the 1 s countdown.
  Step();
  SceneObject* close = engine.Find("AdFullScreen") ? engine.Find("AdFullScreen")->FindChild("Close") : nullptr;
  ASSERT_NE(close, nullptr);
  EXPECT_FALSE(close->ActiveSelf()) << "no close button during the countdown";
  // The button is not the only guard: the network refuses to close the ad as well.
  EXPECT_FALSE(Network().CloseShowing());
  StepSeconds(1.1);
  EXPECT_TRUE(close->ActiveSelf());
  // Goes through the button's own click event, the way a player closes the ad, and not through
  // CloseShowing.
  close->GetComponent<Button>()->OnClickEvent().Invoke();
  Step(2);
  EXPECT_EQ(closed, 1);
  EXPECT_EQ(engine.Find("AdFullScreen"), nullptr);
}

TEST_F(AdsTest, LoadsFailOrGoUnfilledAsTheSettingsSay) {
  struct Case {
    const char* name;
    double fillRate;
    bool failLoads;
    int code;  // 0: an ad
  };
  const Case cases[] = {{"full fill", 1, false, 0}, {"no fill", 0, false, AD_ERROR_NO_FILL},
                        {"network failure", 1, true, AD_ERROR_NETWORK}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Network().Settings().fillRate = c.fillRate;
    Network().Settings().failLoads = c.failLoads;
    // Half a second is 30 frames. The first 20 steps stay below it and the next 20 reach 40, so
    // the answer has to fall in the second batch.
    Network().Settings().latency = 0.5;
    bool answered = false;
    std::shared_ptr<FullScreenAd> ad;
    std::optional<AdError> error;
    Network().Load(AdKind::Rewarded, "unit", AdRequest{}, [&](std::shared_ptr<FullScreenAd> a, std::optional<AdError> e) {
      answered = true;
      ad = a;
      error = e;
    });
    EXPECT_FALSE(answered) << "never inside the call";
    Step(20);
    EXPECT_FALSE(answered) << "not before the latency";
    Step(20);
    ASSERT_TRUE(answered);
    // An answer brings either an ad or an error; code 0 in the table stands for no error.
    EXPECT_EQ(ad != nullptr, c.code == 0);
    EXPECT_EQ(error ? error->code : 0, c.code);
  }
}

// ---------------------------------------------------------------- remote test switch

TEST_F(AdsTest, TheRemoteTestSwitchTurnsOnOnlyForAWellFormedTrueAndNeverOff) {
  using nlohmann::json;
  struct Case {
    const char* name;
    RemoteFetchStatus status;
    json body;
    bool on;
  };
  // Each of the first rows breaks one thing on the path configs, settings, AdsTest. The failed
  // fetch carries a body that would otherwise count, so only its status can turn it down. The row
  // that switches the flag on has to stay last, because the checks after the loop build on it.
  const Case cases[] = {
      {"not an object", RemoteFetchStatus::Success, json::array({1, 2}), false},
      {"no configs", RemoteFetchStatus::Success, json{{"settings", {{"AdsTest", true}}}}, false},
      {"configs not an object", RemoteFetchStatus::Success, json{{"configs", "settings"}}, false},
      {"settings not an object", RemoteFetchStatus::Success, json{{"configs", {{"settings", json::array()}}}}, false},
      {"AdsTest a text", RemoteFetchStatus::Success, json{{"configs", {{"settings", {{"AdsTest", "true"}}}}}}, false},
      {"AdsTest a number", RemoteFetchStatus::Success, json{{"configs", {{"settings", {{"AdsTest", 1}}}}}}, false},
      {"AdsTest false", RemoteFetchStatus::Success, json{{"configs", {{"settings", {{"AdsTest", false}}}}}}, false},
      {"failed fetch", RemoteFetchStatus::Failure, json{{"configs", {{"settings", {{"AdsTest", true}}}}}}, false},
      {"true", RemoteFetchStatus::Success, json{{"configs", {{"settings", {{"AdsTest", true}}}}}}, true},
  };
  for (const Case& c : cases) {
    // The flag never goes back by itself, so without this a row that switched it on would decide
    // the rows after it.
    GoogleAdmobManager::ResetTestFlagForTests();
    GoogleAdmobManager::SetAdsTestFlag(c.status, c.body);
    EXPECT_EQ(GoogleAdmobManager::IsTest(), c.on) << c.name;
  }
  // A false (or missing, or malformed) answer after a true one leaves test mode on.
  GoogleAdmobManager::SetAdsTestFlag(RemoteFetchStatus::Success, json{{"configs", {{"settings", {{"AdsTest", false}}}}}});
  GoogleAdmobManager::SetAdsTestFlag(RemoteFetchStatus::Success, json::object());
  EXPECT_TRUE(GoogleAdmobManager::IsTest());
  // The static entry point reports the same state as the manager.
  EXPECT_TRUE(GoogleAdmobManagerSDK::IsTestMode());
}

// ---------------------------------------------------------------- the level's rewarded flows

TEST_F(AdsTest, TheHintIsGrantedAfterAWatchedAdAndAgainWithoutOneAtTheSameProgress) {
  GoogleAdmobManager_EscapeGame* ads = MakeLevelAds();
  ASSERT_NE(GoogleAdmobManager::Instance()->Reward(), nullptr) << "a rewarded ad is preloaded at level start";
  ads->ShowHintWithRewardAd();
  EXPECT_TRUE(waitWindow->ActiveSelf());
  // Starting a rewarded flow already marks the next interstitial chance to be skipped, before the
  // ad has been watched.
  EXPECT_TRUE(ads->IsDontLoadInterstitial());
  Step(2);
  Watch(1.2);
  EXPECT_EQ(hints, 1);
  EXPECT_FALSE(waitWindow->ActiveSelf());
  // The index is the progress at which the hint was earned; before the first grant it is -1.
  EXPECT_EQ(ads->HintIndexSeen(), 0);

  // The same progress: granted at once, no ad.
  ads->ShowHintWithRewardAd();
  // Checked without a step in between: the repeat is granted inside the call.
  EXPECT_EQ(hints, 2);
  Step(3);
  EXPECT_EQ(Network().Showing(), nullptr);

  // The answer keeps its own index: it still takes an ad.
  StepSeconds(1.1);  // the back-off lets the next rewarded ad load
  ads->ShowAnswerWithRewardAd();
  // Having earned the hint does not open the answer.
  EXPECT_EQ(answers, 0);
  StepSeconds(1.5);
  Watch(1.2);
  EXPECT_EQ(answers, 1);
  EXPECT_EQ(ads->AnswerIndexSeen(), 0);
}

TEST_F(AdsTest, AHintAdClosedEarlyGrantsNothingAndTheNextAttemptShowsAFreshAd) {
  GoogleAdmobManager_EscapeGame* ads = MakeLevelAds();
  ads->ShowHintWithRewardAd();
  Step(2);
  Watch(0.3);
  EXPECT_EQ(hints, 0);
  // Closing early is the player's choice and not a failed ad, so the failure event stays silent.
  EXPECT_EQ(failed, 0);
  EXPECT_FALSE(waitWindow->ActiveSelf()) << "the wait window goes with the ad";
  EXPECT_EQ(ads->HintIndexSeen(), -1);

  // The replacement ad is paced by the back-off, whose first wait is 1 s.
  StepSeconds(1.1);
  ads->ShowHintWithRewardAd();
  StepSeconds(1.5);
  Watch(1.2);
  EXPECT_EQ(hints, 1);
}

TEST_F(AdsTest, WithoutAdsTheRewardedFlowsSaySoAndTheGameCarriesOn) {
  struct Case {
    const char* name;
    double fillRate;
    bool failLoads, failShows, reachable;
  };
  const Case cases[] = {{"no fill", 0, false, false, true},
                        {"every load fails", 1, true, false, true},
                        {"every show fails", 1, false, true, true},
                        {"no network", 1, false, false, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The counters belong to the fixture and would otherwise carry over from the case before.
    hints = answers = failed = 0;
    Network().Settings().fillRate = c.fillRate;
    Network().Settings().failLoads = c.failLoads;
    Network().Settings().failShows = c.failShows;
    Desktop(engine).SetReachable(c.reachable);
    // The first case finds no manager and passes null, so MakeLevelAds builds one; the later cases
    // reuse it. The network settings are in place before this call, so the preloads at level start
    // meet the same conditions as the later show.
    GoogleAdmobManager_EscapeGame* ads = MakeLevelAds(GoogleAdmobManager::Instance() ? GoogleAdmobManager::Instance() : nullptr);
    // Longer than the longest back-off of 5 s, so a load is allowed again by the time the hint is
    // asked for.
    StepSeconds(6);
    ads->ShowHintWithRewardAd();
    // Gives the flow time to wait for an ad and give up. The failure must be reported exactly
    // once, and the wait window must not stay up.
    StepSeconds(7);
    EXPECT_EQ(hints, 0);
    EXPECT_EQ(failed, 1) << "_onFailedRewardAd tells the player";
    EXPECT_FALSE(waitWindow->ActiveSelf());
    EXPECT_EQ(Network().Showing(), nullptr);
    engine.Destroy(ads->Owner());
    engine.Destroy(waitWindow);
    Step();
  }
}

TEST_F(AdsTest, InTestModeBothFlowsGrantWithoutAnAdAndNoInterstitialIsShown) {
  GoogleAdmobManager_EscapeGame* ads = MakeLevelAds();
  // Switched on after the ads were loaded, so ads are at hand and only the flag can hold them
  // back.
  GoogleAdmobManager::SetAdsTestFlag(RemoteFetchStatus::Success,
                                     nlohmann::json{{"configs", {{"settings", {{"AdsTest", true}}}}}});
  ads->ShowHintWithRewardAd();
  ads->ShowAnswerWithRewardAd();
  // Both grants have arrived without a single step, so they come from inside the calls.
  EXPECT_EQ(hints, 1);
  EXPECT_EQ(answers, 1);
  // Far beyond the 120 s limit, so the cooldown cannot be the reason that nothing appears.
  ads->SetWaitTimerInterstitial(500);
  ads->ShowInterstitialIfCooldown();
  Step(3);
  EXPECT_EQ(Network().Showing(), nullptr);
}

// ---------------------------------------------------------------- interstitial cooldown

TEST_F(AdsTest, TheMenuShowsAnInterstitialOnlyOnceTheCooldownHasPassed) {
  GoogleAdmobManager_EscapeGame* ads = MakeLevelAds();
  ASSERT_NE(GoogleAdmobManager::Instance()->Interstitial(), nullptr);
  ads->SetWaitTimerInterstitial(119);
  ads->ShowInterstitialIfCooldown();
  Step();
  EXPECT_EQ(Network().Showing(), nullptr) << "119 s: too early";

  // The step above brought the timer to about 119.02 s; another 61 frames take it just past 120 s.
  StepSeconds(1);
  ads->ShowInterstitialIfCooldown();
  ASSERT_NE(Network().Showing(), nullptr) << "120 s";
  EXPECT_EQ(Network().Showing()->Kind(), AdKind::Interstitial);
  // The timer goes back to 0 when the ad appears, not when it closes.
  EXPECT_DOUBLE_EQ(ads->WaitTimerInterstitial(), 0);
  EXPECT_FALSE(GoogleAdmobManager_EscapeGame::IsStartInterstitialWaitTimer()) << "stopped while the ad is up";
  EXPECT_TRUE(waitWindow->ActiveSelf());
  Watch(1.2);
  Step(2);
  EXPECT_TRUE(GoogleAdmobManager_EscapeGame::IsStartInterstitialWaitTimer()) << "runs again from 0 after closing";
  // Five frames follow the close, about 0.08 s. A timer that had run on during the ad would be
  // above 1 s.
  EXPECT_LT(ads->WaitTimerInterstitial(), 0.2);
  EXPECT_FALSE(waitWindow->ActiveSelf());
  ASSERT_NE(GoogleAdmobManager::Instance()->Interstitial(), nullptr) << "the next one is preloaded";
  // An ad that is merely held could be the used one, so its readiness is checked as well.
  EXPECT_TRUE(GoogleAdmobManager::Instance()->Interstitial()->CanShowAd());

  ads->ShowInterstitialIfCooldown();
  Step();
  EXPECT_EQ(Network().Showing(), nullptr) << "opening the menu again at once shows none";
}

TEST_F(AdsTest, AMenuThatNamesNoAdObjectAsksTheLevelsAdComponent) {
  // A menu placed from a prefab cannot name the level's ad object; the flow's seam finds the level's one.
  GoogleAdmobManager_EscapeGame* ads = MakeLevelAds();
  auto& show = LevelFlowSeams().showInterstitialIfCooldown;
  // Calling an empty std::function throws, so the test stops here if nothing has been connected.
  ASSERT_TRUE(static_cast<bool>(show));
  show(nullptr);
  Step();
  EXPECT_EQ(Network().Showing(), nullptr) << "before the cooldown: none";
  ads->SetWaitTimerInterstitial(120);
  show(nullptr);
  ASSERT_NE(Network().Showing(), nullptr) << "after the cooldown: the level's interstitial";
  EXPECT_EQ(Network().Showing()->Kind(), AdKind::Interstitial);
  Watch(1.2);
  // A component that is not the level's ad component is not taken for it.
  SceneObject* other = engine.CreateObject("Other");
  // The cooldown is over again, so only the type of the component can be the reason that nothing
  // shows. An object of the wrong type must not lead to the search that null leads to.
  ads->SetWaitTimerInterstitial(120);
  show(other->AddComponent<AudioSource>());
  Step();
  EXPECT_EQ(Network().Showing(), nullptr);
}

TEST_F(AdsTest, ARewardedFlowSkipsTheNextInterstitialChanceAndTheOneAfterComes) {
  GoogleAdmobManager_EscapeGame* ads = MakeLevelAds();
  ads->ShowHintWithRewardAd();
  Step(2);
  Watch(1.2);
  // Well past the cooldown, so the refusal below can come only from the mark left by the rewarded
  // flow.
  ads->SetWaitTimerInterstitial(200);
  ads->ShowInterstitialIfCooldown();
  Step();
  EXPECT_EQ(Network().Showing(), nullptr) << "the first check after the rewarded flow";
  EXPECT_FALSE(ads->IsDontLoadInterstitial());
  // The skipped check used the mark up but left the timer alone, so this call succeeds without a
  // new wait.
  ads->ShowInterstitialIfCooldown();
  EXPECT_NE(Network().Showing(), nullptr);
}

TEST_F(AdsTest, ComingBackFromTheBackgroundShowsAnInterstitialAfterTheCooldown) {
  GoogleAdmobManager_EscapeGame* ads = MakeLevelAds();
  ads->SetWaitTimerInterstitial(130);
  // Going to the background must show nothing; the ad belongs to the return.
  engine.SendApplicationPause(true);
  Step();
  EXPECT_EQ(Network().Showing(), nullptr);
  engine.SendApplicationPause(false);
  Step();
  EXPECT_NE(Network().Showing(), nullptr);
}

// ---------------------------------------------------------------- audio repair

TEST_F(AdsTest, AfterARewardedAdTheVolumesComeBackOnceTheShortestClipHasPlayed) {
  auto clip = [](const std::string& name, float length) {
    auto c = std::make_shared<AudioClip>();
    c->name = name;
    c->path = "sounds/" + name + ".wav";
    c->length = length;
    return Asset<AudioClip>(c);
  };
  struct Case {
    const char* name;
    bool withBgm;
  };
  // The second round has no BGM source, to show that the repair works from the mixer's values and
  // does not depend on one.
  for (const Case& c : {Case{"with a BGM source", true}, Case{"without a BGM source", false}}) {
    SCOPED_TRACE(c.name);
    engine.Scenes().CreateEmptySceneNow(std::string("Level ") + c.name);
    // Both rounds start from the same volumes, whatever the round before left behind.
    AudioMixerController::ResetToStartValues();
    SceneObject* sounds = engine.CreateObject("Sounds");
    // At 0.5 s this is the shortest clip in both rounds, so it sets how long the silence lasts.
    auto* click = sounds->AddComponent<AudioSource>();
    click->SetClip(clip("click", 0.5f));
    click->SetOutputGroup("SE");
    if (c.withBgm) {
      auto* music = engine.CreateObject("Music")->AddComponent<AudioSource>();
      music->SetClip(clip("bgm", 30));
      music->SetOutputGroup("BGM");
    }
    auto* mixer = engine.CreateObject("Mixer")->AddComponent<AudioMixerController>();
    auto slider = [&](const char* name) {
      SceneObject* o = engine.CreateObject(name);
      o->GetTransform().SetRect(true);
      auto* s = o->AddComponent<Slider>();
      s->SetMaxValue(AudioMixerController::MAX_VOLUME_SLIDER_VALUE);
      return s;
    };
    mixer->SetSliders(nullptr, slider("BGM"), slider("SE"), nullptr);
    // Two different volumes, neither of them 0, so that a swapped or a lost value shows up in the
    // checks at the end.
    mixer->SetBGMVolume(7);
    mixer->SetSEVolume(3);
    ASSERT_NEAR(mixer->GetBGMVolume(), 7, 1e-3);
    GoogleAdmobManager_EscapeGame* ads = MakeLevelAds(GoogleAdmobManager::Instance());
    ads->SetAudioMixerController(mixer);
    EXPECT_EQ(ads->ShortestSource(), click);
    EXPECT_EQ(ads->BgmSource() != nullptr, c.withBgm);

    // Lets the 1 s back-off run out so that a rewarded ad can be loaded in the second round too.
    StepSeconds(1.1);
    hints = 0;
    ads->ShowHintWithRewardAd();
    // The repair starts in the frame the reward is granted (the ad may still be on screen).
    for (int i = 0; i < 600 && hints == 0; ++i) Step();
    // The wait above ends in the very frame of the grant, or after 600 frames, which is 10 s.
    // Stopping there matters because the clip's half second is measured from that frame.
    ASSERT_EQ(hints, 1);
    EXPECT_NEAR(mixer->GetBGMVolume(), 0, 1e-3) << "silent while the shortest clip plays";
    EXPECT_NEAR(mixer->GetSEVolume(), 0, 1e-3);
    // About 0.42 s after the grant, still inside the clip's 0.5 s; the 0.2 s below takes the total
    // past it.
    StepSeconds(0.4);
    EXPECT_NEAR(mixer->GetBGMVolume(), 0, 1e-3) << "not before the clip's end";
    StepSeconds(0.2);
    EXPECT_NEAR(mixer->GetBGMVolume(), 7, 1e-3);
    EXPECT_NEAR(mixer->GetSEVolume(), 3, 1e-3);
    EXPECT_TRUE(Network().CloseShowing()) << "the ad stays up until the player closes it";
    Step(3);
  }
}

// ---------------------------------------------------------------- consent

TEST_F(AdsTest, TheConsentFlowEndsAsTheRegionTheFormAndThePlayerDecide) {
  struct Case {
    const char* name;
    std::string region;
    bool failUpdate, failForm;
    int button;  // -1: no form expected
    std::optional<bool> ccpa;
  };
  // Button 0 gives consent and button 1 refuses it. An empty `ccpa` means that the flow ended
  // before any choice was passed on, which is different from a refusal.
  const Case cases[] = {
      {"outside the EEA: no form, ads allowed", "other", false, false, -1, true},
      {"EEA, consent given", "EEA", false, false, 0, true},
      {"EEA, consent refused", "EEA", false, false, 1, false},
      {"the update fails: the flow ends", "EEA", true, false, -1, std::nullopt},
      {"the form fails: the flow ends", "EEA", false, true, -1, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Engine fresh;  // a fresh consent service for each case
    MemoryPreferenceStore store;
    fresh.SetPrefs(&store);
    fresh.Scenes().CreateEmptySceneNow("Title");
    ConsentService& consent = ConsentService::Of(fresh);
    consent.Settings().region = c.region;
    consent.Settings().failUpdate = c.failUpdate;
    consent.Settings().failForm = c.failForm;
    fresh.CreateObject("GDPR")->AddComponent<GDPR>();
    for (int i = 0; i < 5; ++i) fresh.Step(FRAME);
    SceneObject* dialog = fresh.Find("ServiceDialog");
    // Checks both directions: a form must appear where a button is named and must stay away where
    // -1 is given.
    ASSERT_EQ(dialog != nullptr, c.button >= 0);
    if (dialog) {
      SceneObject* button = dialog->FindChild("Panel")->FindChild("Button" + std::to_string(c.button));
      ASSERT_NE(button, nullptr);
      button->GetComponent<Button>()->OnClickEvent().Invoke();
      for (int i = 0; i < 5; ++i) fresh.Step(FRAME);
    }
    EXPECT_EQ(consent.MediationCcpaOptIn(), c.ccpa);
    // Where the flow ended early there is no decision to compare with, so whether ads may be
    // requested is left unchecked.
    if (c.ccpa) {
      EXPECT_EQ(consent.CanRequestAds(), *c.ccpa);
    }
  }
}

TEST_F(AdsTest, TheConsentFormIsShownOnlyOnce) {
  ConsentService& consent = ConsentService::Of(engine);
  consent.Settings().region = "EEA";
  engine.CreateObject("GDPR")->AddComponent<GDPR>();
  Step(5);
  SceneObject* dialog = engine.Find("ServiceDialog");
  ASSERT_NE(dialog, nullptr);
  dialog->FindChild("Panel")->FindChild("Button0")->GetComponent<Button>()->OnClickEvent().Invoke();
  Step(5);
  // The answer is kept in the preferences, from where a later start can read it.
  EXPECT_EQ(prefs.GetString(ConsentService::CONSENT_KEY), "obtained");
  // A second component in the same engine plays the part of the next start: it must find the
  // stored answer and open no form.
  engine.CreateObject("GDPR again")->AddComponent<GDPR>();
  Step(5);
  EXPECT_EQ(engine.Find("ServiceDialog"), nullptr);
  EXPECT_TRUE(consent.CanRequestAds());
}

// ---------------------------------------------------------------- settings

TEST_F(AdsTest, AdNetworkSettingsTakeWellTypedMembersAndNameTheOthers) {
  AdNetworkSettings s;
  std::vector<std::string> problems;
  // Mixes two good members with four bad ones: a text for a number, a number for a flag, a name in
  // the wrong case, and a list with a number among its texts.
  s.Apply(nlohmann::json{{"fillRate", 0.5}, {"latency", "slow"}, {"failLoads", 1}, {"rewardedSeconds", 4},
                         {"fillrate", 1}, {"creatives", {{"banner", {"a.svg", 3}}}}},
          &problems);
  EXPECT_DOUBLE_EQ(s.fillRate, 0.5);
  // Compared with a fresh object, so the test does not have to repeat the default value.
  EXPECT_DOUBLE_EQ(s.latency, AdNetworkSettings{}.latency);
  EXPECT_FALSE(s.failLoads);
  EXPECT_DOUBLE_EQ(s.rewardedSeconds, 4);
  // One wrong entry discards the whole list; the valid name beside it is not kept.
  EXPECT_TRUE(s.bannerCreatives.empty());
  std::string all;
  for (auto& p : problems) all += p + "\n";
  for (const char* name : {"latency", "failLoads", "fillrate", "creatives.banner"})
    EXPECT_NE(all.find(name), std::string::npos) << name << " in:\n" << all;
  problems.clear();
  s.Apply(nlohmann::json{{"fillRate", 2}}, &problems);
  // The value from the first Apply stays: a number out of range is neither clamped to 1 nor
  // replaced by the default.
  EXPECT_DOUBLE_EQ(s.fillRate, 0.5) << "out of range";
  EXPECT_EQ(problems.size(), 1u);
}

// ---------------------------------------------------------------- banners

TEST_F(AdsTest, TheLevelPutsUpBothBannersAndTakingThemDownWorksWithOrWithoutThem) {
  MakeLevelAds();
  GoogleAdmobManager* m = GoogleAdmobManager::Instance();
  ASSERT_NE(m->HeaderBanner(), nullptr);
  ASSERT_NE(m->FooterBanner(), nullptr);
  EXPECT_TRUE(m->HeaderBanner()->IsOnScreen());
  EXPECT_TRUE(m->FooterBanner()->IsOnScreen());
  EXPECT_NE(engine.Find("AdBanner_Top"), nullptr);
  EXPECT_NE(engine.Find("AdBanner_Bottom"), nullptr);
  // Takes down both banners through the static entry point.
  GoogleAdmobManagerSDK::DisableBanner();
  Step();
  EXPECT_EQ(m->HeaderBanner(), nullptr);
  EXPECT_EQ(engine.Find("AdBanner_Bottom"), nullptr);
  m->DestroyFooterBanner();  // none held: nothing happens
  Step();
  GoogleAdmobManagerSDK::CreateBanner(GoogleAdmobManagerSDK::BannerType::Footer);
  Step(2);
  // Asking for the footer must not bring the header back with it.
  EXPECT_EQ(m->HeaderBanner(), nullptr);
  ASSERT_NE(m->FooterBanner(), nullptr);
  EXPECT_TRUE(m->FooterBanner()->IsOnScreen());
}

TEST_F(AdsTest, ABannerTakenDownWhileLoadingNeverAppears) {
  GoogleAdmobManager* m = MakeManager();
  Network().Settings().latency = 0.5;
  m->CreateFooterBanner();
  // Five frames are about 0.08 s, so the banner is taken down while its 0.5 s load is still
  // pending. The full second after that lets the late answer arrive, and it must be dropped.
  Step(5);
  m->DestroyFooterBanner();
  StepSeconds(1);
  EXPECT_EQ(engine.Find("AdBanner_Bottom"), nullptr);
  EXPECT_EQ(m->FooterBanner(), nullptr);
}

// ---------------------------------------------------------------- clear scene, house ad, container

TEST_F(AdsTest, TheClearSceneMovesOnAfterItsInterstitialOrAtOnceWithoutOne) {
  // Moving on asks the scene-transition component beside it; this test scene has none and no _nextScene, so the
  // step of moving on is seen in the log line that says so.
  const std::string movedOn = "GoogleAdmobManager_ClearScene has no scene-transition component";
  for (bool fill : {true, false}) {
    SCOPED_TRACE(fill ? "an interstitial loaded" : "no fill");
    // Set before Initialize, because that is where the interstitial for this round is requested.
    Network().Settings().fillRate = fill ? 1 : 0;
    if (!GoogleAdmobManager::Instance()) MakeManager();
    GoogleAdmobManager_ClearScene::Initialize();
    Step(3);
    SceneObject* clear = engine.CreateObject("Clear");
    auto* ads = clear->AddComponent<GoogleAdmobManager_ClearScene>();
    ads->ShowInterstitial();
    if (fill) {
      ASSERT_NE(Network().Showing(), nullptr);
      EXPECT_FALSE(Logged(movedOn)) << "not before the ad is closed";
      StepSeconds(1.2);
      Network().CloseShowing();
      Step(2);
    } else {
      EXPECT_EQ(Network().Showing(), nullptr);
    }
    // Without an ad no frame has passed since ShowInterstitial, so moving on has to happen inside
    // that call.
    EXPECT_TRUE(Logged(movedOn));
    // Otherwise the second round would find the line written by the first and pass without moving
    // on.
    log->Clear();
    engine.Destroy(clear);
    Step();
  }
}

TEST_F(AdsTest, AHouseAdOpensOnlyHttpLinksAndLogsItsTapOnlyWithARemoteName) {
  HouseAdData web, script;
  web.id = "web";
  web._links = {"https://example.org/a", "https://example.org/i"};
  script.id = "bad";
  // A script and a local file: two kinds of link that must not reach the system's opener.
  script._links = {"javascript:alert(1)", "file:///etc/passwd"};
  SceneObject* o = engine.CreateObject("HouseAd");
  o->AddComponent<Image>();
  auto* ad = o->AddComponent<ShowAdForMenuWindow>();
  HouseAdDataBase records;
  records.itemList = {web, script};
  HouseAdList houseAds = records.View();
  ad->SetAdInfo(houseAds);
  EXPECT_TRUE(ad->IsCompletedInitialized());
  // The pointer leads into the list's records, so `records` has to stay alive as long as the ad
  // uses it.
  ad->SetAdData(&houseAds[1]);
  ad->OpenUrl();
  EXPECT_TRUE(Logged("url opener: refused \"javascript:alert(1)\""));
  // The refusal must replace the opening, not just be logged beside it.
  EXPECT_FALSE(Logged("xdg-open javascript"));
  ad->SetAdData(&houseAds[0]);
  ad->OpenUrl();
  EXPECT_FALSE(Logged("url opener: refused \"https://example.org/a\""));

  // An empty list hides the button.
  ad->SetAdInfo(HouseAdList{});
  EXPECT_FALSE(o->ActiveSelf());
}

TEST_F(AdsTest, TheContainerKeepsTheFirstUnitIdListOfEachEpisodeAndSkipsNamesWithoutOne) {
  SceneObject* o = engine.CreateObject("ContainerAds");
  auto* container = o->AddComponent<GoogleAdmobManager_ContainerApp>();
  auto list = [](const std::string& name, const std::string& banner) {
    auto l = std::make_shared<GoogleAdmobUnitIdList>();
    l->name = name;
    l->BannerId_Android = banner;
    return l;
  };
  // The key is the part after the underscore, so this list is filed under ep1. The next one has
  // the same key and must not replace it.
  container->RegisterUnitIdList(list("AdmobData_ep1", "first"));
  container->RegisterUnitIdList(list("AdmobData_ep1", "second"));
  container->RegisterUnitIdList(list("AdmobData_ep2", "other"));
  container->RegisterUnitIdList(list("NoEpisode", "none"));
  // A null list is skipped like one without an episode, so two entries remain from five calls.
  container->RegisterUnitIdList(nullptr);
  const auto& set = container->UnitIdListSet();
  // Fatal, because the lookups below throw when a key is missing.
  ASSERT_EQ(set.size(), 2u);
  EXPECT_EQ(set.at("ep1")->BannerId_Android, "first");
  EXPECT_EQ(set.at("ep2")->BannerId_Android, "other");
  EXPECT_TRUE(Logged("names no episode"));
}

}  // namespace
}  // namespace zr
