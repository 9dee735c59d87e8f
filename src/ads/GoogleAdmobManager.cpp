/*
 * Requests, holds and shows the ad network's banners and full-screen ads for one manager object,
 * and runs the consent flow at start. Unit ids come from the current list, with test ids where
 * none is set. A request first checks the engine and the network; the callback of a full-screen
 * load then stores the ad in a field, from which the show methods take it. Callbacks look the
 * manager up again through a Ref, since it may be gone by then. Rewarded loads are also paced by a
 * timer that OnUpdate counts down and PreloadRewardAd sets again.
 */
#include "ads/GoogleAdmobManager.h"

#include <filesystem>

#include "platform/core/Log.h"
#include "platform/runtime/Engine.h"
#include "platform/scene/Registry.h"
#include "platform/scene/Resources.h"
#include "platform/services/Desktop.h"
#include "platform/services/Device.h"

namespace zr {

bool AdsNetworkReachable() { return Desktop().Reachable(); }

// ---------------------------------------------------------------- unit id list

void GoogleAdmobUnitIdList::Initialize(const std::array<std::string, 2>& bannerIds,
                                       const std::array<std::string, 2>& interstitialIds,
                                       const std::array<std::string, 2>& rewardIds) {
  // Index 0 is Android and index 1 is iOS. The rewarded interstitial, app-open and native ids are
  // not touched and keep their values.
  BannerId_Android = bannerIds[0];
  BannerId_iOS = bannerIds[1];
  InterstitialId_Android = interstitialIds[0];
  InterstitialId_iOS = interstitialIds[1];
  RewardId_Android = rewardIds[0];
  RewardId_iOS = rewardIds[1];
}

const std::string& GoogleAdmobUnitIdList::Configured(AdKind kind, DevicePlatform platform) const {
  // Every platform other than iOS gets the Android id.
  bool ios = platform == DevicePlatform::IOS;
  switch (kind) {
    case AdKind::Banner: return ios ? BannerId_iOS : BannerId_Android;
    case AdKind::Interstitial: return ios ? InterstitialId_iOS : InterstitialId_Android;
    case AdKind::Rewarded: return ios ? RewardId_iOS : RewardId_Android;
    case AdKind::RewardedInterstitial: return ios ? RewardedInterstitialId_iOS : RewardedInterstitialId_Android;
    case AdKind::AppOpen: return ios ? OpenAppId_iOS : OpenAppId_Android;
    case AdKind::Native: return ios ? NativeId_iOS : NativeId_Android;
  }
  // Reached for a kind without a case above. The result is a reference, so it has to name a member
  // that outlives the call, not a temporary.
  return BannerId_Android;
}

// The replacement is made per kind and platform, so a list may fill in its banner ids alone and
// still get test ids for the rest.
std::string GoogleAdmobUnitIdList::UnitId(AdKind kind, DevicePlatform platform) const {
  const std::string& id = Configured(kind, platform);
  return id.empty() ? PublishedTestUnitId(kind, platform) : id;
}

// An explicit name wins. Otherwise the name is that of the asset's file without folder and last
// extension, so "ads/Level3.json" gives "Level3"; without a known path it is empty.
std::string GoogleAdmobUnitIdList::Name() const {
  if (!name.empty()) return name;
  std::string path = AssetPathOf(this, typeid(GoogleAdmobUnitIdList));
  return path.empty() ? "" : std::filesystem::path(path).stem().string();
}

void GoogleAdmobUnitIdList::Describe(TypeBuilder<GoogleAdmobUnitIdList>& t) {
  t.Doc("The ad network's unit ids per kind of ad and platform; an empty id requests the network's test ads.");
  t.Field("name", &GoogleAdmobUnitIdList::name);
  t.Field("BannerId_Android", &GoogleAdmobUnitIdList::BannerId_Android);
  t.Field("BannerId_iOS", &GoogleAdmobUnitIdList::BannerId_iOS);
  t.Field("InterstitialId_Android", &GoogleAdmobUnitIdList::InterstitialId_Android);
  t.Field("InterstitialId_iOS", &GoogleAdmobUnitIdList::InterstitialId_iOS);
  t.Field("RewardId_Android", &GoogleAdmobUnitIdList::RewardId_Android);
  t.Field("RewardId_iOS", &GoogleAdmobUnitIdList::RewardId_iOS);
  t.Field("RewardedInterstitialId_Android", &GoogleAdmobUnitIdList::RewardedInterstitialId_Android);
  t.Field("RewardedInterstitialId_iOS", &GoogleAdmobUnitIdList::RewardedInterstitialId_iOS);
  t.Field("OpenAppId_Android", &GoogleAdmobUnitIdList::OpenAppId_Android);
  t.Field("OpenAppId_iOS", &GoogleAdmobUnitIdList::OpenAppId_iOS);
  t.Field("NativeId_Android", &GoogleAdmobUnitIdList::NativeId_Android);
  t.Field("NativeId_iOS", &GoogleAdmobUnitIdList::NativeId_iOS);
}

// ---------------------------------------------------------------- manager

GoogleAdmobManager* GoogleAdmobManager::InstanceOrCreate() {
  if (GoogleAdmobManager* m = Instance()) return m;
  Engine* engine = Engine::Current();
  if (!engine) return nullptr;
  Resources::Of(*engine).Instantiate(RESOURCE_NAME);
  // The manager is read back through Instance instead of from the Instantiate result, so a prefab
  // that lacks the component ends as null with an error in the log. Callers have to handle null.
  GoogleAdmobManager* m = Instance();
  if (!m) Log::Error("ZuraviRozorov: there is no prefab \"GoogleAdmobManager\" with a GoogleAdmobManager to show ads");
  return m;
}

void GoogleAdmobManager::OnAwake() { Initialize(); }

void GoogleAdmobManager::Initialize() {
  _isInitialized = false;
  Engine* engine = Engine::Current();
  if (engine) {
    // Each start takes a new number, and its completion compares it. If start 1 completes after
    // start 2 has begun, the field holds 2 and the late completion cannot mark the manager as
    // ready.
    int generation = ++_initializeGeneration;
    Ref<GoogleAdmobManager> self(this);
    AdNetwork::Of(*engine).Initialize([self, generation] {
      GoogleAdmobManager* m = self.Get();
      if (m && m->_initializeGeneration == generation) m->_isInitialized = true;
    });
  }
  // Placed outside the engine check, so the pacing starts over even when there is no engine.
  InitDelayedCallTime();
}

void GoogleAdmobManager::InitDelayedCallTime() {
  _delayedCallTimeTableIndex = 0;
  // With the delays 0, 1, 2, 3, 5 the timer starts at 0. PreloadRewardAd wants it below zero, so
  // the first load still waits for an update in which some time passes.
  _delayedCallTimer = _delayedCallTimeTable.empty() ? 0 : _delayedCallTimeTable[0];
}

void GoogleAdmobManager::UpdateUnitIdList(std::shared_ptr<GoogleAdmobUnitIdList> unitIdList) {
  _unitIdList = Asset<GoogleAdmobUnitIdList>(std::move(unitIdList));
  // The new list must be in place before this restart. Ads already held are not touched here;
  // later requests use the new ids.
  Initialize();
}

void GoogleAdmobManager::SetAdsTestFlag(RemoteFetchStatus status, const nlohmann::json& response) {
  // Each level is checked before the next is opened, so a response of another shape changes
  // nothing. {"configs":{"settings":{"AdsTest":true}}} sets the flag, while 1 or "true" is not a
  // boolean and is ignored.
  if (status != RemoteFetchStatus::Success || !response.is_object()) return;
  auto configs = response.find("configs");
  if (configs == response.end() || !configs->is_object()) return;
  auto settings = configs->find("settings");
  if (settings == configs->end() || !settings->is_object()) return;
  auto flag = settings->find("AdsTest");
  // The flag is only switched on here: a false or absent value leaves an earlier true in place.
  if (flag != settings->end() && flag->is_boolean() && flag->get<bool>()) _testFlag = true;
}

std::string GoogleAdmobManager::UnitId(AdKind kind) const {
  DevicePlatform platform = Device().Platform();
  // Having no list at all is treated like a list of empty ids. The id is looked up at each
  // request, so nothing has to be refreshed when the list changes.
  if (!_unitIdList) return PublishedTestUnitId(kind, platform);
  return _unitIdList->UnitId(kind, platform);
}

void GoogleAdmobManager::OnUpdate() {
  // Time spent in a rewarded ad does not count towards the next load's delay.
  if (_isShowingReward) return;
  if (Engine* engine = Engine::Current()) _delayedCallTimer -= engine->Time().Delta();
}

void GoogleAdmobManager::OnDestroy() {
  // The loops go over pointers to the fields, so that reset empties the manager's own members and
  // not copies of them.
  for (auto* banner : {&_headerBanner, &_footerBanner})
    if (*banner) {
      (*banner)->Destroy();
      banner->reset();
    }
  for (auto* ad : {&_interstitial, &_reward, &_rewardedInterstitial, &_appOpen})
    if (*ad) {
      (*ad)->Destroy();
      ad->reset();
    }
}

// ---- banners

void GoogleAdmobManager::CreateHeaderBanner() {
  // A banner already held there is taken down first, so that two never overlap.
  if (_headerBanner) _headerBanner->Destroy();
  // If no banner can be requested the result is null, which leaves the field empty instead of
  // pointing at the destroyed banner.
  _headerBanner = CreateBanner(std::nullopt, AdPosition::Top, true, nullptr);
}

void GoogleAdmobManager::CreateFooterBanner() {
  if (_footerBanner) _footerBanner->Destroy();
  _footerBanner = CreateBanner(std::nullopt, AdPosition::Bottom, true, nullptr);
}

std::shared_ptr<BannerView> GoogleAdmobManager::CreateBanner(std::optional<AdSize> size, AdPosition position,
                                                             bool isAdaptive, AdErrorCallback onFailed) {
  Engine* engine = Engine::Current();
  AdSize s = size.value_or(AdSize{});
  // An adaptive size replaces the one the caller passed. Otherwise the passed size is used, or a
  // default AdSize when there is none.
  if (isAdaptive && engine) s = AdNetwork::Of(*engine).AdaptiveBannerSize();
  return RequestBanner(s, position, std::move(onFailed));
}

std::shared_ptr<BannerView> GoogleAdmobManager::RequestBanner(AdSize size, AdPosition position,
                                                              AdErrorCallback onFailed) {
  Engine* engine = Engine::Current();
  // Here onFailed is not called; the null result is the only sign that nothing was requested.
  if (!engine || !AdsNetworkReachable()) return nullptr;
  auto banner = AdNetwork::Of(*engine).CreateBanner(UnitId(AdKind::Banner), size, position);
  banner->LoadAd(AdRequest{});
  if (onFailed) banner->OnAdLoadFailed(onFailed);
  return banner;
}

void GoogleAdmobManager::DestroyBanner(std::shared_ptr<BannerView> GoogleAdmobManager::*field) {
  // The place is passed as a pointer to a member, so header and footer share this code and the
  // callbacks can look at the field again later.
  std::shared_ptr<BannerView> banner = this->*field;
  if (!banner) return;
  // A load still under way ends by taking down whatever banner holds this place by then.
  Ref<GoogleAdmobManager> self(this);
  auto takeDown = [self, field] {
    GoogleAdmobManager* m = self.Get();
    // The field is emptied at the end of DestroyBanner, so a late callback normally finds nothing
    // here and does nothing, unless a new banner was created in between.
    if (!m || !(m->*field)) return;
    (m->*field)->Hide();
    (m->*field)->Destroy();
    (m->*field).reset();
  };
  banner->OnAdLoaded(takeDown);
  banner->OnAdLoadFailed([takeDown](const AdError&) { takeDown(); });
  banner->Hide();
  banner->Destroy();
  (this->*field).reset();
}

void GoogleAdmobManager::DestroyHeaderBanner() { DestroyBanner(&GoogleAdmobManager::_headerBanner); }
void GoogleAdmobManager::DestroyFooterBanner() { DestroyBanner(&GoogleAdmobManager::_footerBanner); }

// ---- interstitials

std::shared_ptr<FullScreenAd> GoogleAdmobManager::RequestInterstitial() {
  Engine* engine = Engine::Current();
  if (!engine || !AdsNetworkReachable()) return nullptr;
  Ref<GoogleAdmobManager> self(this);
  AdNetwork::Of(*engine).Load(AdKind::Interstitial, UnitId(AdKind::Interstitial), AdRequest{},
                              [self](std::shared_ptr<FullScreenAd> ad, std::optional<AdError> error) {
                                GoogleAdmobManager* m = self.Get();
                                // A failed load leaves the field as it was and is not reported to
                                // the caller.
                                if (!m || error || !ad) return;
                                m->_interstitial = std::move(ad);
                              });
  // Returns what the field holds at this moment. If the load reports later, that is null or the ad
  // held before, so the result does not tell whether the new ad has arrived.
  return _interstitial;
}

void GoogleAdmobManager::PreloadInterstitial() {
  // The field is emptied first, so ShowLoadedInterstitial returns false until the new load has
  // delivered an ad.
  DestroyInterstitial();
  RequestInterstitial();
}

bool GoogleAdmobManager::ShowLoadedInterstitial(std::function<void()> onAdClosed, AdErrorCallback onFailedShow) {
  // On false neither callback has been registered, so the caller must carry on by itself. True
  // means only that the show was started.
  if (!_interstitial || !_interstitial->CanShowAd()) return false;
  // The handlers are attached before Show, so that an ad which fails or closes at once is still
  // reported.
  if (onAdClosed) _interstitial->OnAdFullScreenContentClosed(std::move(onAdClosed));
  if (onFailedShow) _interstitial->OnAdFullScreenContentFailed(std::move(onFailedShow));
  _interstitial->Show();
  return true;
}

void GoogleAdmobManager::DestroyInterstitial() {
  if (_interstitial) _interstitial->Destroy();
  _interstitial.reset();
}

// ---- rewarded ads

std::shared_ptr<FullScreenAd> GoogleAdmobManager::RequestRewardAd(AdErrorCallback onFailedLoad,
                                                                   std::function<void(FullScreenAd&)> onLoaded) {
  Engine* engine = Engine::Current();
  if (!engine || !AdsNetworkReachable()) return nullptr;
  Ref<GoogleAdmobManager> self(this);
  AdNetwork::Of(*engine).Load(
      AdKind::Rewarded, UnitId(AdKind::Rewarded), AdRequest{},
      [self, onFailedLoad, onLoaded](std::shared_ptr<FullScreenAd> ad, std::optional<AdError> error) {
        GoogleAdmobManager* m = self.Get();
        if (!m) return;
        if (error || !ad) {
          // A load may bring neither an ad nor an error; a no-fill error is then made up so that
          // the callback has one to receive.
          if (onFailedLoad) onFailedLoad(error.value_or(AdError{AD_ERROR_NO_FILL, "no ad"}));
          return;
        }
        // The field is set before onLoaded runs, so code called from there already finds the new
        // ad in the manager.
        m->_reward = ad;
        if (onLoaded) onLoaded(*ad);
      });
  return _reward;
}

void GoogleAdmobManager::PreloadRewardAd(std::function<void()> onAdClosed, AdErrorCallback onFailedLoad,
                                         AdErrorCallback onFailedRequest) {
  // Cleared before the timer is tested, so even a call that is refused below lets OnUpdate count
  // down again.
  _isShowingReward = false;
  // A call that comes too early is dropped and none of its callbacks is kept. A timer of exactly
  // zero still counts as too early.
  if (_delayedCallTimer >= 0) return;
  int last = static_cast<int>(_delayedCallTimeTable.size()) - 1;
  // With the delays 0, 1, 2, 3, 5 the first load moves to index 1 and sets 1 s. At index 4 the
  // result of min(5, 4) stays 4, so 5 s repeats. An empty table gives last = -1, index 0 and no
  // delay.
  _delayedCallTimeTableIndex = std::min(_delayedCallTimeTableIndex + 1, std::max(0, last));
  _delayedCallTimer = last >= 0 ? _delayedCallTimeTable[_delayedCallTimeTableIndex] : 0;
  // A rewarded ad still held is destroyed first, and its replacement is requested one frame later.
  if (_reward) {
    DestroyReward();
    if (Engine* engine = Engine::Current())
      engine->StartRoutine(this, LoadAfterOneFrame(this, std::move(onAdClosed), std::move(onFailedLoad),
                                                   std::move(onFailedRequest)));
    return;
  }
  LoadRewardNow(std::move(onAdClosed), std::move(onFailedLoad), std::move(onFailedRequest));
}

Routine GoogleAdmobManager::LoadAfterOneFrame(GoogleAdmobManager* self, std::function<void()> onAdClosed,
                                              AdErrorCallback onFailedLoad, AdErrorCallback onFailedRequest) {
  // The callbacks are parameters by value, so they live in the coroutine's frame and survive this
  // wait.
  co_await NextFrame{};
  self->LoadRewardNow(std::move(onAdClosed), std::move(onFailedLoad), std::move(onFailedRequest));
}

void GoogleAdmobManager::LoadRewardNow(std::function<void()> onAdClosed, AdErrorCallback onFailedLoad,
                                       AdErrorCallback onFailedRequest) {
  Ref<GoogleAdmobManager> self(this);
  // The two failure callbacks differ: onFailedRequest reports a load that fails, while
  // onFailedLoad is attached to the loaded ad and reports that it could not be shown.
  RequestRewardAd(onFailedRequest, [self, onAdClosed, onFailedLoad](FullScreenAd& ad) {
    if (onAdClosed) ad.OnAdFullScreenContentClosed(onAdClosed);
    // Registered besides the caller's handler, so the manager learns of the closing even when
    // onAdClosed is empty.
    ad.OnAdFullScreenContentClosed([self] {
      if (GoogleAdmobManager* m = self.Get()) m->OnAdClosed();
    });
    if (onFailedLoad) ad.OnAdFullScreenContentFailed(onFailedLoad);
  });
}

void GoogleAdmobManager::ShowIfLoadedRewardAd(std::function<void()> onEarn, std::function<void()> onAdClosed,
                                              AdErrorCallback onFailedLoad, AdErrorCallback onRequestFailed) {
  if (!_reward) {
    // Cleared before the routine starts, because an earlier show leaves it true and the routine
    // would end on its first pass.
    _isCancelledShowReward = false;
    if (Engine* engine = Engine::Current())
      engine->StartRoutine(this, ShowRewardUntilLoadComplete(this, std::move(onEarn), std::move(onAdClosed),
                                                             std::move(onFailedLoad), std::move(onRequestFailed)));
    return;
  }
  // An ad that is held but cannot be shown ends the call without any callback. From here on only
  // onEarn is used; the closing and failure handlers were attached when the ad was loaded.
  if (!_reward->CanShowAd()) return;
  _isStartedLoad = false;
  // A show ends the growing delays: the next load moves from index 0 to 1 and so sets the 1 s
  // delay again.
  _delayedCallTimeTableIndex = 0;
  _isShowingReward = true;
  _reward->Show([onEarn](const AdReward&) {
    if (onEarn) onEarn();
  });
  // Ends a routine still waiting from another call at its next pass, so that it does not show a
  // second ad.
  _isCancelledShowReward = true;
}

Routine GoogleAdmobManager::ShowRewardUntilLoadComplete(GoogleAdmobManager* self, std::function<void()> onEarn,
                                                        std::function<void()> onAdClosed, AdErrorCallback onFailedLoad,
                                                        AdErrorCallback onRequestFailed) {
  while (true) {
    if (self->_isCancelledShowReward) co_return;
    // Each time the delay runs out another load is tried, so a failed one is repeated at growing
    // intervals. The callbacks are copied, not moved, because a later pass may need them again.
    if (self->_delayedCallTimer < 0) {
      self->_isStartedLoad = true;
      self->PreloadRewardAd(onAdClosed, onFailedLoad, onRequestFailed);
    }
    // Covers a first pass while the timer is not yet below zero. PreloadRewardAd then loads
    // nothing, but it clears the showing flag, so the timer can run down.
    if (!self->_isStartedLoad) {
      self->_isStartedLoad = true;
      self->PreloadRewardAd(onAdClosed, onFailedLoad, onRequestFailed);
    }
    if (self->_reward && self->_reward->CanShowAd()) {
      // The ad is known to be ready here, so this call shows it directly and does not start
      // another routine.
      self->ShowIfLoadedRewardAd(onEarn, onAdClosed, onFailedLoad, onRequestFailed);
      co_return;
    }
    co_await WaitSeconds{0.5};
  }
}

void GoogleAdmobManager::DestroyReward() {
  if (_reward) _reward->Destroy();
  _reward.reset();
}

// ---- app-open and rewarded interstitial

void GoogleAdmobManager::PreloadInto(AdKind kind, std::shared_ptr<FullScreenAd> GoogleAdmobManager::*slot,
                                     AdErrorCallback onRequestFailed) {
  Engine* engine = Engine::Current();
  // As with the other requests, nothing is reported to the callback when there is no engine or
  // network.
  if (!engine || !AdsNetworkReachable()) return;
  Ref<GoogleAdmobManager> self(this);
  AdNetwork::Of(*engine).Load(kind, UnitId(kind), AdRequest{},
                              [self, slot, onRequestFailed](std::shared_ptr<FullScreenAd> ad, std::optional<AdError> error) {
                                GoogleAdmobManager* m = self.Get();
                                if (!m) return;
                                if (error || !ad) {
                                  if (onRequestFailed) onRequestFailed(error.value_or(AdError{}));
                                  return;
                                }
                                // slot names the field to fill, which lets app-open and rewarded
                                // interstitial ads share this code. On a failed load the field
                                // keeps what it held.
                                m->*slot = std::move(ad);
                              });
}

void GoogleAdmobManager::PreloadAppOpenAd(AdErrorCallback onRequestFailed) {
  PreloadInto(AdKind::AppOpen, &GoogleAdmobManager::_appOpen, std::move(onRequestFailed));
}

void GoogleAdmobManager::ShowAppOpenAd() {
  // Without a loaded ad this does nothing, and the caller is not told.
  if (_appOpen) _appOpen->Show();
}

void GoogleAdmobManager::DestroyAppOpenAd() {
  if (_appOpen) _appOpen->Destroy();
  _appOpen.reset();
}

void GoogleAdmobManager::PreloadRewardedInterstitialAd(AdErrorCallback onRequestFailed) {
  PreloadInto(AdKind::RewardedInterstitial, &GoogleAdmobManager::_rewardedInterstitial, std::move(onRequestFailed));
}

void GoogleAdmobManager::ShowRewardedInterstitialAd(std::function<void(const AdReward&)> callback) {
  // When no ad is held the callback is dropped without being called.
  if (_rewardedInterstitial) _rewardedInterstitial->Show(std::move(callback));
}

std::optional<AdReward> GoogleAdmobManager::GetReward() const {
  // No value means that no ad is loaded, so the reward can be read only between a successful load
  // and the ad's removal.
  if (!_rewardedInterstitial) return std::nullopt;
  return _rewardedInterstitial->GetRewardItem();
}

void GoogleAdmobManager::DestroyRewardedInterstitialAd() {
  if (_rewardedInterstitial) _rewardedInterstitial->Destroy();
  _rewardedInterstitial.reset();
}

void GoogleAdmobManager::Describe(TypeBuilder<GoogleAdmobManager>& t) {
  t.Doc("Kept across scenes, one at a time: the ad network's banners, interstitials and rewarded ads with the "
        "unit ids of _unitIdList (an empty id or list asks for test ads), rewarded loads paced 0, 1, 2, 3, 5 s "
        "apart, and the remote \"AdsTest\" switch.");
  t.Field("_unitIdList", &GoogleAdmobManager::_unitIdList);
  t.Method("CreateHeaderBanner", &GoogleAdmobManager::CreateHeaderBanner);
  t.Method("CreateFooterBanner", &GoogleAdmobManager::CreateFooterBanner);
  t.Method("DestroyHeaderBanner", &GoogleAdmobManager::DestroyHeaderBanner);
  t.Method("DestroyFooterBanner", &GoogleAdmobManager::DestroyFooterBanner);
  t.Method("PreloadInterstitial", &GoogleAdmobManager::PreloadInterstitial);
}

// ---------------------------------------------------------------- façade

bool GoogleAdmobManagerSDK::IsTestMode() { return GoogleAdmobManager::IsTest(); }

// True tells the caller to skip the ad, either because the network cannot be reached or because
// test mode is on.
bool GoogleAdmobManagerSDK::CancelShowAd() { return !AdsNetworkReachable() || IsTestMode(); }

void GoogleAdmobManagerSDK::CreateBanner(BannerType type) {
  GoogleAdmobManager* m = GoogleAdmobManager::Instance();
  // Uses Instance, not InstanceOrCreate, so asking for a banner does not bring a manager into
  // being.
  if (!m) return;
  if (type == BannerType::Both || type == BannerType::Header) m->CreateHeaderBanner();
  if (type == BannerType::Both || type == BannerType::Footer) m->CreateFooterBanner();
}

void GoogleAdmobManagerSDK::DisableBanner() {
  GoogleAdmobManager* m = GoogleAdmobManager::Instance();
  if (!m) return;
  m->DestroyHeaderBanner();
  m->DestroyFooterBanner();
}

// ---------------------------------------------------------------- consent

void GDPR::OnStart() {
  Engine* engine = Engine::Current();
  if (!engine) return;
  ConsentRequestParameters request;
  request.tagForUnderAgeOfConsent = false;
  request.debugSettings.geography = DebugGeography::EEA;
  request.debugSettings.testDeviceHashedIds = _testDeviceHashedIds;
  ConsentService* consent = &ConsentService::Of(*engine);
  // The steps are nested because each needs the one before it to have finished; an error at either
  // step leaves the opt-in status unset.
  consent->Update(request, [consent](std::optional<FormError> error) {
    if (error) return;
    consent->LoadAndShowConsentFormIfRequired([consent](std::optional<FormError> formError) {
      if (formError) return;
      // CanRequestAds is read only now, after the form step, so that the value reflects the
      // player's answer.
      consent->SetMediationCcpaOptIn(consent->CanRequestAds());
    });
  });
}

void GDPR::Describe(TypeBuilder<GDPR>& t) {
  t.Doc("Runs the consent flow at start: the consent information (the European Economic Area as the debug "
        "geography of the listed test devices), the consent form when one is required, then the mediated "
        "network's CCPA status. Errors end it silently.");
  t.Field("_testDeviceHashedIds", &GDPR::_testDeviceHashedIds);
}

}  // namespace zr
