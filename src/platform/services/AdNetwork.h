#pragma once
// The mobile advertising service on the desktop: a local ad network that really shows its ads in the window.
//
//  - Banners are drawn across the top or the bottom of the screen once loaded (they are never "shown": a loaded
//    banner is on screen until it is hidden or destroyed).
//  - Interstitial and rewarded ads cover the screen with a creative, a countdown and a close button. An
//    interstitial's close button appears when its countdown ends; a rewarded ad can be closed at any time, and
//    only an ad watched to the end of its countdown gives its reward (once).
//  - Creatives are pictures of the game folder listed in the settings; without any the network draws a plain
//    coloured panel with a caption.
//  - Fill rate, latency and failures come from game.json's "services" object (member "ads", see
//    docs/services.md) and can be changed at any time (scripts: the `ads` command), so that no fill, slow fill
//    and failures to show can be played.
//  - Every answer (initialisation, load, failed show, reward, close) reaches the caller through the engine's
//    main-thread queue (Engine::Post), in the callbacks step of a later frame, never inside the call.
//
// One AdNetwork and one ConsentService per engine: AdNetwork::Of(engine), ConsentService::Of(engine).
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "platform/core/Object.h"
#include "platform/runtime/Random.h"
#include "platform/services/Device.h"

namespace zr {

class Engine;
class AdNetwork;

enum class AdKind { Banner, Interstitial, Rewarded, RewardedInterstitial, AppOpen, Native };
const char* AdKindName(AdKind kind);

// The unit id the network answers with test ads for a kind of ad on a platform (used for empty configured ids).
std::string PublishedTestUnitId(AdKind kind, DevicePlatform platform);

struct AdError {
  int code = 0;
  std::string message;
};
// Error codes of load and show failures.
inline constexpr int AD_ERROR_NO_FILL = 3;
inline constexpr int AD_ERROR_NETWORK = 2;
inline constexpr int AD_ERROR_SHOW_FAILED = 10;
inline constexpr int AD_ERROR_ALREADY_SHOWN = 11;
inline constexpr int AD_ERROR_EXPIRED = 12;
inline constexpr int AD_ERROR_NOT_INITIALIZED = 13;

struct AdRequest {};
struct AdReward {
  std::string type = "reward";
  double amount = 1;
};

struct AdNetworkSettings {
  double fillRate = 1;             // share of loads that get an ad (0..1)
  double latency = 0.3;            // seconds (real time) from a load to its answer
  bool failLoads = false;          // every load fails with a network error
  bool failShows = false;          // every show fails
  double initializeSeconds = 0;    // time until initialisation completes
  double interstitialSeconds = 5;  // an interstitial's countdown before it can be closed
  double rewardedSeconds = 10;     // how long a rewarded ad must be watched for its reward
  double expirySeconds = 3600;     // a loaded full-screen ad that was not shown expires after this long
  uint64_t seed = 0;               // the network's own random source (fill decisions)
  // Pictures of the game folder by kind: "banner", "interstitial", "rewarded" (paths relative to the game).
  std::vector<std::string> bannerCreatives, interstitialCreatives, rewardedCreatives;

  // Takes the members of a JSON object that are present with the right type; every member that is present
  // with another type, or unknown, is named in problems. A non-object changes nothing.
  void Apply(const nlohmann::json& settings, std::vector<std::string>* problems = nullptr);
};

enum class AdPosition { Top, Bottom };
struct AdSize {
  int width = 320;
  int height = 50;
};

// A banner. Loaded: on screen at its position until hidden or destroyed.
class BannerView {
 public:
  BannerView(AdNetwork* network, std::string unitId, AdSize size, AdPosition position);
  ~BannerView();
  void LoadAd(const AdRequest& request);
  void Hide();
  void Show();
  void Destroy();
  void OnAdLoaded(std::function<void()> fn) { _loaded.push_back(std::move(fn)); }
  void OnAdLoadFailed(std::function<void(const AdError&)> fn) { _failed.push_back(std::move(fn)); }
  const std::string& UnitId() const { return _unitId; }
  AdPosition Position() const { return _position; }
  AdSize Size() const { return _size; }
  bool IsLoaded() const { return _isLoaded; }
  bool IsDestroyed() const { return _destroyed; }
  bool IsOnScreen() const;

 private:
  friend class AdNetwork;
  AdNetwork* _network;
  std::string _unitId;
  AdSize _size;
  AdPosition _position;
  bool _isLoaded = false, _hidden = false, _destroyed = false;
  Ref<SceneObject> _overlay;
  std::string _creative;
  std::vector<std::function<void()>> _loaded;
  std::vector<std::function<void(const AdError&)>> _failed;
  std::shared_ptr<int> _alive = std::make_shared<int>(0);
};

// An interstitial, rewarded, rewarded-interstitial or app-open ad, loaded and ready to be shown once.
class FullScreenAd : public std::enable_shared_from_this<FullScreenAd> {
 public:
  FullScreenAd(AdNetwork* network, AdKind kind, std::string unitId, std::string creative, double loadedAt);
  ~FullScreenAd();
  AdKind Kind() const { return _kind; }
  const std::string& UnitId() const { return _unitId; }
  // False once shown, destroyed or expired.
  bool CanShowAd() const;
  // Interstitials and app-open ads; for rewarded kinds this is Show with no reward callback.
  void Show() { Show(nullptr); }
  // Rewarded kinds: onReward runs (through the main-thread queue) when the ad has been watched to its end.
  void Show(std::function<void(const AdReward&)> onReward);
  // Lets the ad go: it cannot be shown any more. One on screen stays until it is closed, and still rewards and
  // reports its closing.
  void Destroy();
  bool IsShown() const { return _shown; }
  bool IsDestroyed() const { return _destroyed; }
  AdReward GetRewardItem() const { return _reward; }

  void OnAdFullScreenContentOpened(std::function<void()> fn) { _opened.push_back(std::move(fn)); }
  void OnAdFullScreenContentClosed(std::function<void()> fn) { _closed.push_back(std::move(fn)); }
  void OnAdFullScreenContentFailed(std::function<void(const AdError&)> fn) { _showFailed.push_back(std::move(fn)); }

 private:
  friend class AdNetwork;
  AdNetwork* _network;
  AdKind _kind;
  std::string _unitId, _creative;
  double _loadedAt;
  bool _shown = false, _destroyed = false, _rewarded = false;
  AdReward _reward;
  std::function<void(const AdReward&)> _onReward;
  std::vector<std::function<void()>> _opened, _closed;
  std::vector<std::function<void(const AdError&)>> _showFailed;
  std::shared_ptr<int> _alive = std::make_shared<int>(0);
};

using FullScreenLoadCallback = std::function<void(std::shared_ptr<FullScreenAd>, std::optional<AdError>)>;

class AdNetwork {
 public:
  explicit AdNetwork(Engine* engine = nullptr);
  ~AdNetwork();
  AdNetwork(const AdNetwork&) = delete;
  AdNetwork& operator=(const AdNetwork&) = delete;

  // The engine's network (made and hooked into the frame loop on first use).
  static AdNetwork& Of(Engine& engine);
  // The current engine's, or null without one.
  static AdNetwork* Current();

  AdNetworkSettings& Settings() { return _settings; }
  void SetSettings(AdNetworkSettings s);

  // Completes after initializeSeconds; the completion runs from the main-thread queue.
  void Initialize(std::function<void()> onComplete);
  bool IsInitialized() const { return _initialized; }

  void Load(AdKind kind, const std::string& unitId, const AdRequest& request, FullScreenLoadCallback callback);
  std::shared_ptr<BannerView> CreateBanner(const std::string& unitId, AdSize size, AdPosition position);
  // The anchored adaptive banner size at the full screen width for the current orientation.
  AdSize AdaptiveBannerSize() const;

  // The full-screen ad on screen (null when none), and how many seconds its countdown still has.
  FullScreenAd* Showing() const { return _showing; }
  double CountdownLeft() const { return _countdown; }
  // The close button of the full-screen ad on screen, as a tap would (an interstitial only after its countdown).
  bool CloseShowing();

  // Every load asked for, as "kind unitId", in order (tests and the log).
  const std::vector<std::string>& Requests() const { return _requests; }

  // Advances latency and countdowns by real time (the frame hook calls it).
  void Update(double realDelta);

 private:
  friend class BannerView;
  friend class FullScreenAd;
  struct Pending {
    double due;
    std::function<void()> fire;
  };
  Engine* _engine;
  int _hook = 0;
  AdNetworkSettings _settings;
  RandomSource _random;
  double _clock = 0;
  bool _initialized = false;
  std::vector<Pending> _pending;
  std::vector<std::string> _requests;
  FullScreenAd* _showing = nullptr;
  std::shared_ptr<FullScreenAd> _showingHold;
  double _countdown = 0;
  Ref<SceneObject> _overlay;
  int _creativeTurn = 0;

  void After(double seconds, std::function<void()> fn);
  void PostToMain(std::function<void()> fn);
  bool DecideFill();
  std::string PickCreative(AdKind kind);
  void LoadBanner(BannerView& banner);
  void DrawBanner(BannerView& banner);
  void ShowFullScreen(FullScreenAd& ad);
  void FinishShowing(bool closedByPlayer);
  void UpdateOverlay();
  SceneObject* BuildOverlay(const std::string& name, int sortOrder);
};

// ---------------------------------------------------------------- consent

enum class DebugGeography { Disabled, EEA, NotEEA };
enum class ConsentStatus { Unknown, NotRequired, Required, Obtained };

struct ConsentDebugSettings {
  DebugGeography geography = DebugGeography::Disabled;
  std::vector<std::string> testDeviceHashedIds;
};
struct ConsentRequestParameters {
  bool tagForUnderAgeOfConsent = false;
  ConsentDebugSettings debugSettings;
};
struct FormError {
  int code = 0;
  std::string message;
};

struct ConsentSettings {
  std::string region = "other";            // where the desktop is: "EEA" or "other"
  std::string deviceHashedId = "ZURAVI-DESKTOP-TEST-DEVICE";
  bool failUpdate = false;                 // the consent information cannot be updated
  bool failForm = false;                   // the form cannot be loaded
  void Apply(const nlohmann::json& settings, std::vector<std::string>* problems = nullptr);
};

// The consent service: whether consent is required where the player is, the consent form (a dialog in the
// window: "Consent" or "Do not consent"), and whether ads may be requested. The answer is kept in the
// preference "zuravi.adConsent" ("obtained" or "declined"), so the form is shown once.
class ConsentService {
 public:
  static constexpr const char* CONSENT_KEY = "zuravi.adConsent";
  explicit ConsentService(Engine* engine = nullptr) : _engine(engine) {}
  static ConsentService& Of(Engine& engine);

  ConsentSettings& Settings() { return _settings; }
  // Answers through the main-thread queue: nullopt on success.
  void Update(const ConsentRequestParameters& request, std::function<void(std::optional<FormError>)> done);
  // Shows the form when consent is required and not yet given; done runs when it is dismissed (or at once,
  // through the queue, when no form is needed).
  void LoadAndShowConsentFormIfRequired(std::function<void(std::optional<FormError>)> done);
  ConsentStatus Status() const { return _status; }
  bool CanRequestAds() const;
  // The privacy call of the one mediated network the game talks to directly: whether it may sell data (CCPA).
  void SetMediationCcpaOptIn(bool optIn);
  std::optional<bool> MediationCcpaOptIn() const { return _ccpa; }

 private:
  Engine* _engine;
  ConsentSettings _settings;
  ConsentStatus _status = ConsentStatus::Unknown;
  std::optional<bool> _ccpa;
  void Post(std::function<void()> fn);
  std::string Stored() const;
};

}  // namespace zr
