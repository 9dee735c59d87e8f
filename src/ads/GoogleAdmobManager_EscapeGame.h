#pragma once
// The ads of a level: banners at the level's start, an interstitial and a rewarded ad preloaded, the rewarded
// hint and answer (each granted once per progress step after a watched ad), interstitials when the menu opens or
// the application comes back, at most once per cooldown, and the audio put right after a rewarded ad.
//
// Ad callbacks only set flags; the late-frame step carries them out on the main thread.
#include <string>

#include "platform/core/Object.h"
#include "platform/runtime/Routine.h"
#include "platform/scene/SceneEvent.h"
#include "platform/services/AdNetwork.h"
#include "platform/tween/TweenEngine.h"

namespace zr {

template <class T>
class TypeBuilder;
class AudioSource;
class AudioMixerController;
class GoogleAdmobManager;

class GoogleAdmobManager_EscapeGame : public Component {
 public:
  // Seconds the wait window stays up before a few-wait ad.
  static constexpr float WAIT_INTERSTITIAL_ON_MENU_OPEN = 2.0f;

  void Initialize();

  // ---- rewarded flows
  void ShowHintWithRewardAd();
  void ShowHintWithRewardAdFewWait();
  void ShowAnswerWithRewardAd();
  void ShowAnswerWithRewardAdFewWait();
  void ShowSimpleHintRewardAd();
  void ShowSimpleAnswerRewardAd();
  void OnFailedHintReward(bool isSuccess);
  void OnFailedAnswerReward(bool isSuccess);
  // Gives up the rewarded ad being prepared: the held ad is destroyed, a waiting show is cancelled and the wait
  // window goes away.
  void CancelReward();

  // ---- interstitials
  void ShowInterstitialIfCooldown();
  void ShowInterstitial();
  void ShowInterstitialFewWait();
  void StartTimerMenuOpenInterstitial();
  void DontLoadInterstitial(bool dontLoad) { _dontLoadInterstitial = dontLoad; }

  // ---- banners and native ads
  void ShowFooterBanner();
  void ChangeMidRecBannerToFooterBanner();
  void DisableBanner();
  void ShowMidRecBanner() {}
  void DisableMidRecBanner() {}
  void DisableNativeAd();

  // ---- ad callbacks handed to the manager
  void OnEarnHintRewardedAd();
  void OnEarnAnswerRewardedAd();
  void OnClosedRewardedAd();
  void OnFailedToLoadRewardedAd(const AdError& error);
  void OnFailedRequestRewardedAd(const AdError& error);
  void OnCloseInterstitialAd();
  void OnFailedToLoadInterstitialAd(const AdError& error);
  void OnFailedRequestInterstitialAd();
  void OnFailedShowInterstitialAd(const AdError& error);

  // ---- state (tests, scripts)
  int HintIndexSeen() const { return _hintIndexSeen; }
  int AnswerIndexSeen() const { return _answerIndexSeen; }
  double WaitTimerInterstitial() const { return _waitTimerInterstitial; }
  void SetWaitTimerInterstitial(double seconds) { _waitTimerInterstitial = seconds; }
  static bool IsStartInterstitialWaitTimer() { return _isStartInterstatialWaitTimer; }
  static float InterstitialFrequency() { return _interstitialFrequency; }
  static void SetInterstitialFrequency(float seconds) { _interstitialFrequency = seconds; }
  bool IsDontLoadInterstitial() const { return _dontLoadInterstitial; }
  AudioSource* ShortestSource() const { return _shortestSource.Get(); }
  AudioSource* BgmSource() const { return _bgmSource.Get(); }
  void SetAudioMixerController(AudioMixerController* c);
  void SetAdWaitWindow(SceneObject* o) { _adWaitWindow.Reset(o); }
  void SetNativeAdObject(SceneObject* o) { _nativeAdObject.Reset(o); }
  SceneEvent<>& OnEarnHintRewardAdEvent() { return _onEarnHintRewardAd; }
  SceneEvent<>& OnEarnAnswerRewardAdEvent() { return _onEarnAnswerRewardAd; }
  SceneEvent<>& OnFailedRewardAdEvent() { return _onFailedRewardAd; }

  void OnCreate() override;
  void OnUpdate() override;
  void OnPostUpdate() override;
  void OnDisable() override;
  void OnPauseChanged(bool paused) override;
  static void Describe(TypeBuilder<GoogleAdmobManager_EscapeGame>& t);

 private:
  SceneEvent<> _onEarnHintRewardAd, _onEarnAnswerRewardAd, _onFailedRewardAd;
  Ref<SceneObject> _adWaitWindow, _nativeAdObject;
  Ref<AudioMixerController> _audioMixerController;

  int _hintIndexSeen = -1, _answerIndexSeen = -1;
  int _temporaryHintProgressId = -1, _temporaryAnswerProgressId = -1;
  bool _invokeEarnHintReward = false, _invokeEarnAnswerReward = false, _closeAdWait = false, _loadReward = false,
       _preloadInterstitial = false;
  bool _dontLoadInterstitial = false, _onOutFocused = false;
  // A rewarded flow waits for its ad; a failure to load or show it then tells the player (_onFailedRewardAd).
  bool _rewardFlowPending = false, _invokeFailedReward = false;
  TweenHandle _delayedReward, _delayedInterstitial;
  double _waitTimerInterstitial = 0;
  static inline bool _isStartInterstatialWaitTimer = false;
  static inline float _interstitialFrequency = 120;
  Ref<AudioSource> _shortestSource, _bgmSource;
  float _previewsVolume_BGM = 1, _previewsVolume_SE = 1;
  std::shared_ptr<BannerView> _midRecCenterBanner;

  GoogleAdmobManager* Manager() const;
  int CurrentProgressIndex() const;
  void FindAudioSources();
  void SetWaitWindow(bool shown);
  void StartRewardedFlow(bool answer, bool fewWait);
  void ShowSimpleRewardAd(bool answer);
  void PreloadNextReward();
  void ShowSimpleInterstial();
  void ApplyEarned(bool answer);
  void RepairAudio();
  static Routine LoadAdsWhenReady(GoogleAdmobManager_EscapeGame* self);
};

}  // namespace zr
