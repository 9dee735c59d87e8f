#pragma once
// The one way to the ad network: GoogleAdmobManager, kept across scenes, holds at most one ad of each kind,
// picks each request's unit id from its unit id list, paces rewarded-ad loads with a back-off table and
// carries the test switch of the remote settings. Screens decide when ads are shown; the manager never does.
//
// GoogleAdmobManagerSDK is the static façade for screens that do not hold the manager; GDPR runs the consent
// flow at start.
#include <array>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "platform/runtime/Routine.h"
#include "platform/scene/Assets.h"
#include "platform/scene/FieldCodec.h"
#include "platform/services/AdNetwork.h"
#include "platform/services/RemoteValues.h"
#include "utility/PersistentSingleton.h"

namespace zr {

template <class T>
class TypeBuilder;

using AdErrorCallback = std::function<void(const AdError&)>;

// The ad network's unit ids per kind of ad and platform (one list per application or per episode). An empty id
// stands for the network's published test unit of that kind and platform.
struct GoogleAdmobUnitIdList : RecordBase {
  std::string BannerId_Android, BannerId_iOS, InterstitialId_Android, InterstitialId_iOS, RewardId_Android,
      RewardId_iOS, RewardedInterstitialId_Android, RewardedInterstitialId_iOS, OpenAppId_Android, OpenAppId_iOS,
      NativeId_Android, NativeId_iOS;
  // The asset's name ("Prefix_Ep1"); when empty, the name of the data file it was read from.
  std::string name;

  // Each argument: entry 0 for Android, entry 1 for iOS.
  void Initialize(const std::array<std::string, 2>& bannerIds, const std::array<std::string, 2>& interstitialIds,
                  const std::array<std::string, 2>& rewardIds);
  // The configured id of a kind for a platform ("" when not set).
  const std::string& Configured(AdKind kind, DevicePlatform platform) const;
  // The id a request uses: the configured one, or the published test unit when that is empty.
  std::string UnitId(AdKind kind, DevicePlatform platform) const;
  std::string Name() const;
  static void Describe(TypeBuilder<GoogleAdmobUnitIdList>& t);
};

class GoogleAdmobManager : public PersistentSingleton<GoogleAdmobManager> {
 public:
  static constexpr const char* RESOURCE_NAME = "GoogleAdmobManager";

  // The instance, or one made from the resource "GoogleAdmobManager" when there is none (null when the
  // resource is missing).
  static GoogleAdmobManager* InstanceOrCreate();

  // ---- initialisation and switches
  void Initialize();
  void UpdateUnitIdList(std::shared_ptr<GoogleAdmobUnitIdList> unitIdList);
  bool IsEmptyUnitIdList() const { return !_unitIdList; }
  const std::shared_ptr<GoogleAdmobUnitIdList>& UnitIdList() const { return _unitIdList.Shared(); }
  bool IsInitialized() const { return _isInitialized; }
  static bool IsTest() { return _testFlag; }
  // The remote settings' answer: with success, "AdsTest" true in "settings" of "configs" turns test mode on for
  // the rest of the process. A body of any other shape changes nothing; nothing ever turns it off.
  static void SetAdsTestFlag(RemoteFetchStatus status, const nlohmann::json& configResponse);
  static void ResetTestFlagForTests() { _testFlag = false; }
  // The unit id a request of this kind uses on the running platform.
  std::string UnitId(AdKind kind) const;

  // ---- banners
  void CreateHeaderBanner();
  void CreateFooterBanner();
  std::shared_ptr<BannerView> CreateBanner(std::optional<AdSize> size, AdPosition position, bool isAdaptive,
                                           AdErrorCallback onFailed);
  std::shared_ptr<BannerView> RequestBanner(AdSize size, AdPosition position, AdErrorCallback onFailed);
  void DestroyHeaderBanner();
  void DestroyFooterBanner();
  BannerView* HeaderBanner() const { return _headerBanner.get(); }
  BannerView* FooterBanner() const { return _footerBanner.get(); }

  // ---- interstitials
  std::shared_ptr<FullScreenAd> RequestInterstitial();
  void PreloadInterstitial();
  // Shows the held interstitial when it can be shown; onAdClosed runs when it is closed, onFailedShow when the
  // show fails. Returns whether a show was started (nothing is called back otherwise).
  bool ShowLoadedInterstitial(std::function<void()> onAdClosed, AdErrorCallback onFailedShow = nullptr);
  void DestroyInterstitial();
  FullScreenAd* Interstitial() const { return _interstitial.get(); }

  // ---- rewarded ads
  std::shared_ptr<FullScreenAd> RequestRewardAd(AdErrorCallback onFailedLoad,
                                                std::function<void(FullScreenAd&)> onLoaded = nullptr);
  void PreloadRewardAd(std::function<void()> onAdClosed, AdErrorCallback onFailedLoad, AdErrorCallback onFailedRequest);
  void ShowIfLoadedRewardAd(std::function<void()> onEarn, std::function<void()> onAdClosed, AdErrorCallback onFailedLoad,
                            AdErrorCallback onRequestFailed);
  void ResetLoadRewardAd() { _isStartedLoad = false; }
  void CancelShowReward() { _isCancelledShowReward = true; }
  void OnAdClosed() { _isShowingReward = false; }
  void DestroyReward();
  FullScreenAd* Reward() const { return _reward.get(); }
  // Whether a rewarded ad is held that can no longer be shown (already shown or expired).
  bool HoldsUsedReward() const { return _reward && !_reward->CanShowAd(); }

  // ---- app-open and rewarded-interstitial ads (no screen asks for them)
  void PreloadAppOpenAd(AdErrorCallback onRequestFailed = nullptr);
  void ShowAppOpenAd();
  void DestroyAppOpenAd();
  void PreloadRewardedInterstitialAd(AdErrorCallback onRequestFailed = nullptr);
  void ShowRewardedInterstitialAd(std::function<void(const AdReward&)> userEarnedRewardCallback);
  std::optional<AdReward> GetReward() const;
  void DestroyRewardedInterstitialAd();

  // ---- back-off (read by tests and the debug log)
  static constexpr std::array<float, 5> DELAYED_CALL_TIME_TABLE{0, 1, 2, 3, 5};
  int DelayedCallTimeTableIndex() const { return _delayedCallTimeTableIndex; }
  float DelayedCallTimer() const { return _delayedCallTimer; }
  bool IsShowingReward() const { return _isShowingReward; }
  bool IsStartedLoad() const { return _isStartedLoad; }
  bool IsCancelledShowReward() const { return _isCancelledShowReward; }

  void OnUpdate() override;
  void OnDestroy() override;
  bool WantsPostUpdate() const override { return false; }
  static void Describe(TypeBuilder<GoogleAdmobManager>& t);

 protected:
  void OnAwake() override;

 private:
  Asset<GoogleAdmobUnitIdList> _unitIdList;
  bool _isInitialized = false;
  static inline bool _testFlag = false;
  bool _isShowingReward = false;
  std::vector<float> _delayedCallTimeTable{DELAYED_CALL_TIME_TABLE.begin(), DELAYED_CALL_TIME_TABLE.end()};
  int _delayedCallTimeTableIndex = 0;
  float _delayedCallTimer = 0;
  bool _isStartedLoad = false;
  bool _isCancelledShowReward = false;
  int _initializeGeneration = 0;
  std::shared_ptr<BannerView> _headerBanner, _footerBanner;
  std::shared_ptr<FullScreenAd> _interstitial, _reward, _appOpen, _rewardedInterstitial;

  // Loads an ad of `kind` into `slot` (app-open and rewarded interstitial: kept until shown or destroyed).
  void PreloadInto(AdKind kind, std::shared_ptr<FullScreenAd> GoogleAdmobManager::*slot, AdErrorCallback onRequestFailed);
  void InitDelayedCallTime();
  void LoadRewardNow(std::function<void()> onAdClosed, AdErrorCallback onFailedLoad, AdErrorCallback onFailedRequest);
  void DestroyBanner(std::shared_ptr<BannerView> GoogleAdmobManager::*field);
  static Routine LoadAfterOneFrame(GoogleAdmobManager* self, std::function<void()> onAdClosed,
                                   AdErrorCallback onFailedLoad, AdErrorCallback onFailedRequest);
  static Routine ShowRewardUntilLoadComplete(GoogleAdmobManager* self, std::function<void()> onEarn,
                                             std::function<void()> onAdClosed, AdErrorCallback onFailedLoad,
                                             AdErrorCallback onRequestFailed);
};

// Whether the device has a network connection (the reachability flag of the desktop services).
bool AdsNetworkReachable();

class GoogleAdmobManagerSDK {
 public:
  enum class BannerType { Both = 0, Header = 1, Footer = 2 };
  static bool IsTestMode();
  // True without a network connection, else whether test mode is on.
  static bool CancelShowAd();
  static void CreateBanner(BannerType type);
  static void DisableBanner();
};

// The consent flow at start: consent information updated with the debug geography of the European Economic
// Area for the listed test devices, then the form when one is required, then the CCPA status of the mediated
// network. Any error ends the flow silently; ads do not wait for it.
class GDPR : public Component {
 public:
  void OnStart() override;
  bool WantsUpdate() const override { return false; }
  bool WantsPostUpdate() const override { return false; }
  static void Describe(TypeBuilder<GDPR>& t);

 private:
  std::vector<std::string> _testDeviceHashedIds{
      "33BE2250B43518CCDA7DE426D04EE231", "2077EF9A63D2B398840261C8221A0C9B", "5A2C1AF3E7D84B3C9E0F6A1B2C3D4E5F",
      "8E1F2A3B4C5D6E7F8091A2B3C4D5E6F7", "0F1E2D3C4B5A69788796A5B4C3D2E1F0", "C0FFEE00C0FFEE00C0FFEE00C0FFEE00",
      "1234ABCD5678EF901234ABCD5678EF90", "DEADBEEF00112233DEADBEEF00112233", "ABCDEF0123456789ABCDEF0123456789"};
};

}  // namespace zr
