/*
 * Runs one level's ads on top of the shared ad manager: loads them at start, ties a rewarded ad to
 * the hint or answer of the current progress step, and spaces interstitials by a timer. Show
 * requests and pause changes lead to the manager, whose callbacks mostly just raise flags.
 * OnPostUpdate takes those flags up: it invokes the reward events, closes the wait window and
 * starts the next loads. The step last paid for with an ad is remembered, so asking again on it
 * costs nothing. Initialize has to run for the first ads to be loaded.
 */
#include "ads/GoogleAdmobManager_EscapeGame.h"

#include <cmath>

#include "ads/GoogleAdmobManager.h"
#include "game_state/ProgressIndexManager.h"
#include "hints/ProgressHint.h"
#include "platform/audio/AudioSource.h"
#include "platform/audio/AudioSystem.h"
#include "platform/core/Log.h"
#include "platform/runtime/Engine.h"
#include "platform/scene/Registry.h"
#include "platform/scene/Resources.h"
#include "services/AnalyticsManager.h"
#include "sound/AudioMixerController.h"
#include "views/SlideImagePlayer.h"

namespace zr {

namespace {
// Timers grow by frame times; a cooldown counts as reached within this much of its length.
constexpr double COOLDOWN_EPSILON = 1e-6;
}  // namespace

void GoogleAdmobManager_EscapeGame::SetAudioMixerController(AudioMixerController* c) { _audioMixerController.Reset(c); }

GoogleAdmobManager* GoogleAdmobManager_EscapeGame::Manager() const { return GoogleAdmobManager::Instance(); }

// Asks the view tracker first and searches the scene for a hint source only when the tracker gives
// no progress. With neither, the result is 0, the same value as the first step.
int GoogleAdmobManager_EscapeGame::CurrentProgressIndex() const {
  SlideImagePlayer* tracker = SlideImagePlayer::Instance();
  IUnlockData* progress = tracker ? tracker->Progress() : nullptr;
  // A 3D level has no view tracker: its progress flags are its hint source's. Without them every step would
  // read as step 0, and each later hint would be given without an ad.
  if (!progress)
    if (Engine* engine = Engine::Current())
      if (ProgressHint* hint = engine->FindFirstLive<ProgressHint>()) progress = hint->Progress();
  return progress ? progress->GetStatus() : 0;
}

void GoogleAdmobManager_EscapeGame::SetWaitWindow(bool shown) {
  if (SceneObject* w = _adWaitWindow.Get()) w->SetActive(shown);
}

// ---------------------------------------------------------------- creation and start

void GoogleAdmobManager_EscapeGame::OnCreate() {
  // The timer runs from creation, so play time before the first interstitial already counts toward
  // the cooldown.
  _isStartInterstatialWaitTimer = true;
  FindAudioSources();
}

// Picks the two sources RepairAudio plays: a short one to restart the sound with, and the music.
// The search runs once, at creation; sources added later are not considered.
void GoogleAdmobManager_EscapeGame::FindAudioSources() {
  Engine* engine = Engine::Current();
  if (!engine) return;
  std::vector<AudioSource*> sources = engine->FindAllLive<AudioSource>();
  AudioSource* shortest = sources.empty() ? nullptr : sources.front();
  AudioSource* bgm = nullptr;
  for (AudioSource* s : sources) {
    if (!s || !s->Clip()) continue;
    // The first source may have no clip. The first one that has a clip then takes its place, so
    // the length comparison below has a clip on both sides.
    if (!shortest || !shortest->Clip()) shortest = s;
    if (!s->HasOutputGroup()) continue;
    // Only an active source with an output group can replace the current pick. With a first clip
    // of 90 s, an active grouped one of 2 s wins, while a disabled one of 1 s does not. On equal
    // lengths the earlier source stays.
    if (s->IsActiveAndEnabled() && s->Clip()->length < shortest->Clip()->length) shortest = s;
    // When several sources play into the "BGM" group, the last one found is kept.
    if (s->OutputGroup() == "BGM") bgm = s;
  }
  _shortestSource.Reset(shortest);
  _bgmSource.Reset(bgm);
}

void GoogleAdmobManager_EscapeGame::Initialize() {
  GoogleAdmobManager::InstanceOrCreate();
  if (Engine* engine = Engine::Current()) engine->StartRoutine(this, LoadAdsWhenReady(this));
}

Routine GoogleAdmobManager_EscapeGame::LoadAdsWhenReady(GoogleAdmobManager_EscapeGame* self) {
  // Also false while no manager exists, so if its resource is missing the routine goes on waiting
  // and requests no ads.
  auto ready = [] {
    GoogleAdmobManager* m = GoogleAdmobManager::Instance();
    return m && m->IsInitialized();
  };
  co_await WaitUntil(ready);
  GoogleAdmobManager* m = self->Manager();
  if (!m) co_return;
  m->CreateHeaderBanner();
  m->CreateFooterBanner();
  m->PreloadInterstitial();
  self->PreloadNextReward();
}

void GoogleAdmobManager_EscapeGame::PreloadNextReward() {
  GoogleAdmobManager* m = Manager();
  if (!m) return;
  // The manager is kept across scenes and can outlive this component. The callbacks therefore hold
  // a Ref and do nothing once it no longer resolves, where a captured this would dangle.
  Ref<GoogleAdmobManager_EscapeGame> self(this);
  m->PreloadRewardAd(
      [self] {
        if (auto* s = self.Get()) s->OnClosedRewardedAd();
      },
      [self](const AdError& e) {
        if (auto* s = self.Get()) s->OnFailedToLoadRewardedAd(e);
      },
      [self](const AdError& e) {
        if (auto* s = self.Get()) s->OnFailedRequestRewardedAd(e);
      });
}

// ---------------------------------------------------------------- frames

void GoogleAdmobManager_EscapeGame::OnUpdate() {
  if (!_isStartInterstatialWaitTimer) return;
  if (Engine* engine = Engine::Current()) _waitTimerInterstitial += engine->Time().delta;
}

// Serves the flags raised by the ad callbacks. Earned rewards come first, so their events run
// before the next loads are started. The reward flags are cleared before their event is invoked,
// so a listener that raises the same flag again is served next frame instead of being lost.
void GoogleAdmobManager_EscapeGame::OnPostUpdate() {
  if (_invokeEarnHintReward) ApplyEarned(false);
  if (_invokeEarnAnswerReward) ApplyEarned(true);
  if (_invokeFailedReward) {
    _invokeFailedReward = false;
    _onFailedRewardAd.Invoke();
  }
  if (_loadReward) {
    _loadReward = false;
    PreloadNextReward();
  }
  // Without a window the flag stays raised and is tried again each frame.
  if (_closeAdWait && _adWaitWindow) {
    SetWaitWindow(false);
    _closeAdWait = false;
  }
  if (_preloadInterstitial) {
    _preloadInterstitial = false;
    if (GoogleAdmobManager* m = Manager()) m->PreloadInterstitial();
  }
}

// Hands out an earned hint (false) or answer (true): event first, then the window, the next ad,
// the analytics and the sound. The caller checks the flag; this method only clears it.
void GoogleAdmobManager_EscapeGame::ApplyEarned(bool answer) {
  (answer ? _invokeEarnAnswerReward : _invokeEarnHintReward) = false;
  (answer ? _onEarnAnswerRewardAd : _onEarnHintRewardAd).Invoke();
  SetWaitWindow(false);
  if (Engine* engine = Engine::Current()) Resources::Of(*engine).UnloadUnused();
  PreloadNextReward();
  // A reference, so that writing -1 below resets the right member. An answer earned on step 4
  // leaves 4 here: SendAnswerEvent(4) goes out once and the value returns to -1. Step 0 is a real
  // step, hence the test for >= 0.
  int& pending = answer ? _temporaryAnswerProgressId : _temporaryHintProgressId;
  if (pending >= 0) {
    if (AnalyticsManager* analytics = AnalyticsManager::Instance()) {
      if (answer) analytics->SendAnswerEvent(pending);
      else analytics->SendHintEvent(pending);
    }
    pending = -1;
  }
  RepairAudio();
}

// Restarts the audio system and plays the shortest clip with the mixer at zero, then puts the
// volumes back when that clip is over. Without a mixer the sources are just played again. Does
// nothing when no source was found at creation.
void GoogleAdmobManager_EscapeGame::RepairAudio() {
  AudioSource* shortest = _shortestSource.Get();
  if (!shortest) return;
  AudioMixerController* mixer = _audioMixerController.Get();
  // The volumes must be read before they are set to 0 below, or there would be nothing to restore.
  if (mixer) {
    _previewsVolume_BGM = mixer->GetBGMVolume();
    _previewsVolume_SE = mixer->GetSEVolume();
  }
  if (AudioSystem* audio = AudioSystem::Current()) audio->Reset();
  if (mixer) {
    mixer->SetBGMVolume(0);
    mixer->SetSEVolume(0);
  }
  shortest->Play();
  if (AudioSource* bgm = _bgmSource.Get()) bgm->Play();
  Engine* engine = Engine::Current();
  if (!engine) return;
  float length = shortest->Clip() ? shortest->Clip()->length : 0;
  // The delayed call uses copies of the volumes and a Ref to the mixer, not this component, so the
  // sound comes back even if the component is gone by then. With a music volume of 0.8 and a clip
  // of 0.3 s, the mixer is at 0 for 0.3 s and then at 0.8 again.
  Ref<AudioMixerController> keep(mixer);
  float bgmVolume = _previewsVolume_BGM, seVolume = _previewsVolume_SE;
  engine->Tweens().DelayedCall(length, [keep, bgmVolume, seVolume] {
    if (AudioMixerController* m = keep.Get()) {
      m->SetBGMVolume(bgmVolume);
      m->SetSEVolume(seVolume);
    }
  });
}

// Only the banner held here is destroyed. The header and footer banners belong to the manager and
// stay.
void GoogleAdmobManager_EscapeGame::OnDisable() {
  if (_midRecCenterBanner) {
    _midRecCenterBanner->Destroy();
    _midRecCenterBanner.reset();
  }
}

// Offers an interstitial on return to the application, but only after a pause that was noted in
// _onOutFocused.
void GoogleAdmobManager_EscapeGame::OnPauseChanged(bool paused) {
  if (!AdsNetworkReachable()) {
    SetWaitWindow(false);
    return;
  }
  // A rewarded flow sets _dontLoadInterstitial. The next pause clears it and returns without
  // noting the pause, so the matching resume finds _onOutFocused false and shows nothing. The
  // pause after that counts as usual.
  if (GoogleAdmobManager::IsTest() || _dontLoadInterstitial) {
    if (paused) _dontLoadInterstitial = false;
    return;
  }
  if (paused) {
    _onOutFocused = true;
  } else if (_onOutFocused) {
    _onOutFocused = false;
    ShowInterstitialIfCooldown();
  }
}

// ---------------------------------------------------------------- rewarded flows

void GoogleAdmobManager_EscapeGame::StartRewardedFlow(bool answer, bool fewWait) {
  int index = CurrentProgressIndex();
  // A hint earned on step 3 stores 3, so asking again on step 3 invokes the event at once; on step
  // 4 an ad is needed. Hint and answer keep separate steps. Test mode skips the ad on every step.
  if (index == (answer ? _answerIndexSeen : _hintIndexSeen) || GoogleAdmobManager::IsTest()) {
    (answer ? _onEarnAnswerRewardAd : _onEarnHintRewardAd).Invoke();
    return;
  }
  GoogleAdmobManager* m = Manager();
  if (!AdsNetworkReachable() || !m) {
    SetWaitWindow(false);
    _onFailedRewardAd.Invoke();
    return;
  }
  SetWaitWindow(true);
  _dontLoadInterstitial = true;
  // Marks that the player is waiting for a reward. Background preloads report to the same failure
  // handler, and this flag decides whether a failure reaches _onFailedRewardAd.
  _rewardFlowPending = true;
  if (fewWait) {
    Engine* engine = Engine::Current();
    if (!engine) return;
    Ref<GoogleAdmobManager_EscapeGame> self(this);
    // The handle is kept so that CancelReward can stop the ad before the delay is over.
    _delayedReward = engine->Tweens().DelayedCall(WAIT_INTERSTITIAL_ON_MENU_OPEN, [self, answer] {
      if (auto* s = self.Get()) s->ShowSimpleRewardAd(answer);
    });
    return;
  }
  ShowSimpleRewardAd(answer);
}

void GoogleAdmobManager_EscapeGame::ShowSimpleRewardAd(bool answer) {
  GoogleAdmobManager* m = Manager();
  if (!m) return;
  // An ad already shown but still held cannot be shown again: let it go so that a fresh one is loaded, rather
  // than leave the wait window up for an ad that never comes.
  if (m->HoldsUsedReward()) m->DestroyReward();
  Ref<GoogleAdmobManager_EscapeGame> self(this);
  m->ShowIfLoadedRewardAd(
      [self, answer] {
        if (auto* s = self.Get()) answer ? s->OnEarnAnswerRewardedAd() : s->OnEarnHintRewardedAd();
      },
      [self] {
        if (auto* s = self.Get()) s->OnClosedRewardedAd();
      },
      [self](const AdError& e) {
        if (auto* s = self.Get()) s->OnFailedToLoadRewardedAd(e);
      },
      [self](const AdError& e) {
        if (auto* s = self.Get()) s->OnFailedRequestRewardedAd(e);
      });
}

void GoogleAdmobManager_EscapeGame::ShowHintWithRewardAd() { StartRewardedFlow(false, false); }
void GoogleAdmobManager_EscapeGame::ShowHintWithRewardAdFewWait() { StartRewardedFlow(false, true); }
void GoogleAdmobManager_EscapeGame::ShowAnswerWithRewardAd() { StartRewardedFlow(true, false); }
void GoogleAdmobManager_EscapeGame::ShowAnswerWithRewardAdFewWait() { StartRewardedFlow(true, true); }
// Called directly, these two skip the step check, the wait window and the pending mark, so a load
// failure does not invoke _onFailedRewardAd unless a full flow is also pending.
void GoogleAdmobManager_EscapeGame::ShowSimpleHintRewardAd() { ShowSimpleRewardAd(false); }
void GoogleAdmobManager_EscapeGame::ShowSimpleAnswerRewardAd() { ShowSimpleRewardAd(true); }

// Invokes the events directly: no step is remembered and no analytics event is sent.
void GoogleAdmobManager_EscapeGame::OnFailedHintReward(bool isSuccess) {
  if (isSuccess) _onEarnHintRewardAd.Invoke();
  else _onFailedRewardAd.Invoke();
}

void GoogleAdmobManager_EscapeGame::OnFailedAnswerReward(bool isSuccess) {
  if (isSuccess) _onEarnAnswerRewardAd.Invoke();
  else _onFailedRewardAd.Invoke();
}

// Stops a flow at whichever stage it has reached: the delayed start is killed, the held ad
// destroyed and the manager told to give up its show. The window and the replacement ad follow
// through flags in OnPostUpdate.
void GoogleAdmobManager_EscapeGame::CancelReward() {
  _delayedReward.Kill();
  _rewardFlowPending = false;
  _closeAdWait = true;
  if (GoogleAdmobManager* m = Manager()) {
    m->DestroyReward();
    m->CancelShowReward();
    m->ResetLoadRewardAd();
  }
  _loadReward = true;
}

void GoogleAdmobManager_EscapeGame::OnEarnHintRewardedAd() {
  _closeAdWait = true;
  _invokeEarnHintReward = true;
  _rewardFlowPending = false;
  // The step is taken when the reward is earned, so the analytics report this step even if a
  // listener of the reward event moves the progress on.
  int index = CurrentProgressIndex();
  _hintIndexSeen = index;
  _temporaryHintProgressId = index;
}

void GoogleAdmobManager_EscapeGame::OnEarnAnswerRewardedAd() {
  _closeAdWait = true;
  _invokeEarnAnswerReward = true;
  _rewardFlowPending = false;
  int index = CurrentProgressIndex();
  _answerIndexSeen = index;
  DisableNativeAd();
  _delayedReward.Complete();
  _temporaryAnswerProgressId = index;
}

// Leaves the earned flags alone, so a reward earned before the closing is still given. A closing
// without a reward does not invoke _onFailedRewardAd.
void GoogleAdmobManager_EscapeGame::OnClosedRewardedAd() {
  _closeAdWait = true;
  _loadReward = true;
  // Closed before its end: no reward, and nothing more to wait for.
  _rewardFlowPending = false;
  if (GoogleAdmobManager* m = Manager()) {
    m->ResetLoadRewardAd();
    m->CancelShowReward();
  }
}

void GoogleAdmobManager_EscapeGame::OnFailedToLoadRewardedAd(const AdError&) {
  _closeAdWait = true;
  _loadReward = true;
  if (_rewardFlowPending) _invokeFailedReward = true;
  _rewardFlowPending = false;
  if (GoogleAdmobManager* m = Manager()) {
    m->ResetLoadRewardAd();
    m->CancelShowReward();
  }
}

void GoogleAdmobManager_EscapeGame::OnFailedRequestRewardedAd(const AdError& error) { OnFailedToLoadRewardedAd(error); }

// ---------------------------------------------------------------- interstitials

void GoogleAdmobManager_EscapeGame::ShowInterstitialIfCooldown() {
  if (!AdsNetworkReachable()) {
    SetWaitWindow(false);
    return;
  }
  if (GoogleAdmobManager::IsTest() || _dontLoadInterstitial) {
    _dontLoadInterstitial = false;
    return;
  }
  Log::Debug("****** _interstitialFrequency ******");
  Log::Debug(std::to_string(_interstitialFrequency));
  // With a frequency of 120, a timer at 119.9 returns here, while one short of 120 by no more than
  // the epsilon passes.
  if (_waitTimerInterstitial + COOLDOWN_EPSILON < _interstitialFrequency) return;
  GoogleAdmobManager* m = Manager();
  // Nothing loaded to show: the cooldown stays reached, so the next chance shows the one loading now.
  if (!m || !m->Interstitial() || !m->Interstitial()->CanShowAd()) {
    _preloadInterstitial = true;
    return;
  }
  SetWaitWindow(true);
  // The timer stands still while the ad is up and restarts from 0 in OnCloseInterstitialAd, so the
  // cooldown is measured from the end of the ad, not from its start.
  _isStartInterstatialWaitTimer = false;
  _waitTimerInterstitial = 0;
  ShowSimpleInterstial();
}

void GoogleAdmobManager_EscapeGame::ShowSimpleInterstial() {
  GoogleAdmobManager* m = Manager();
  Ref<GoogleAdmobManager_EscapeGame> self(this);
  bool shown = m && m->ShowLoadedInterstitial(
                        [self] {
                          if (auto* s = self.Get()) s->OnCloseInterstitialAd();
                        },
                        [self](const AdError& e) {
                          if (auto* s = self.Get()) s->OnFailedShowInterstitialAd(e);
                        });
  // No interstitial ready: no closing callback will come, so the wait window goes and the timer runs again.
  if (!shown) OnCloseInterstitialAd();
}

void GoogleAdmobManager_EscapeGame::ShowInterstitial() { ShowSimpleInterstial(); }

// Checks neither the cooldown nor _dontLoadInterstitial. The wait window is up during the delay
// and is closed through OnCloseInterstitialAd, whether or not an ad could be shown.
void GoogleAdmobManager_EscapeGame::ShowInterstitialFewWait() {
  if (!AdsNetworkReachable() || GoogleAdmobManager::IsTest()) return;
  Engine* engine = Engine::Current();
  if (!engine) return;
  SetWaitWindow(true);
  Ref<GoogleAdmobManager_EscapeGame> self(this);
  _delayedInterstitial = engine->Tweens().DelayedCall(WAIT_INTERSTITIAL_ON_MENU_OPEN, [self] {
    if (auto* s = self.Get()) s->ShowSimpleInterstial();
  });
}

void GoogleAdmobManager_EscapeGame::StartTimerMenuOpenInterstitial() {
  _isStartInterstatialWaitTimer = true;
  _waitTimerInterstitial = 0;
}

// The common end of an interstitial, whether closed, failed or not ready. A failure thus also
// requests a new ad and starts a full cooldown.
void GoogleAdmobManager_EscapeGame::OnCloseInterstitialAd() {
  _preloadInterstitial = true;
  _closeAdWait = true;
  StartTimerMenuOpenInterstitial();
}

void GoogleAdmobManager_EscapeGame::OnFailedToLoadInterstitialAd(const AdError&) { OnCloseInterstitialAd(); }
void GoogleAdmobManager_EscapeGame::OnFailedRequestInterstitialAd() { OnCloseInterstitialAd(); }
void GoogleAdmobManager_EscapeGame::OnFailedShowInterstitialAd(const AdError&) { OnCloseInterstitialAd(); }

// ---------------------------------------------------------------- banners and native ads

void GoogleAdmobManager_EscapeGame::ShowFooterBanner() {
  if (GoogleAdmobManager* m = Manager()) {
    // The old banner is destroyed first, so the footer is built anew and not just kept.
    m->DestroyFooterBanner();
    m->CreateFooterBanner();
  }
}

void GoogleAdmobManager_EscapeGame::ChangeMidRecBannerToFooterBanner() {
  if (GoogleAdmobManager* m = Manager()) m->CreateFooterBanner();
}

void GoogleAdmobManager_EscapeGame::DisableBanner() { GoogleAdmobManagerSDK::DisableBanner(); }

// Only deactivates the object, so it can be activated again. Earning an answer calls this too.
void GoogleAdmobManager_EscapeGame::DisableNativeAd() {
  if (SceneObject* o = _nativeAdObject.Get()) o->SetActive(false);
}

void GoogleAdmobManager_EscapeGame::Describe(TypeBuilder<GoogleAdmobManager_EscapeGame>& t) {
  t.Doc("A level's ads: banners at start, the rewarded hint and answer (once per progress step after a watched "
        "ad; _onFailedRewardAd when no ad can be had), interstitials on menu open and on return from the "
        "background at most once per 120 s, and the audio put right after a rewarded ad.");
  // The registered names are strings, separate from the member pointers: renaming a member in C++
  // leaves its registered name unchanged until the string is edited as well. Flags, timers and
  // remembered steps are not registered here.
  t.Field("_onEarnHintRewardAd", &GoogleAdmobManager_EscapeGame::_onEarnHintRewardAd);
  t.Field("_onEarnAnswerRewardAd", &GoogleAdmobManager_EscapeGame::_onEarnAnswerRewardAd);
  t.Field("_onFailedRewardAd", &GoogleAdmobManager_EscapeGame::_onFailedRewardAd);
  t.Field("_adWaitWindow", &GoogleAdmobManager_EscapeGame::_adWaitWindow);
  t.Field("_nativeAdObject", &GoogleAdmobManager_EscapeGame::_nativeAdObject);
  t.Field("_audioMixerController", &GoogleAdmobManager_EscapeGame::_audioMixerController);
  t.Method("Initialize", &GoogleAdmobManager_EscapeGame::Initialize);
  t.Method("ShowHintWithRewardAd", &GoogleAdmobManager_EscapeGame::ShowHintWithRewardAd);
  t.Method("ShowHintWithRewardAdFewWait", &GoogleAdmobManager_EscapeGame::ShowHintWithRewardAdFewWait);
  t.Method("ShowAnswerWithRewardAd", &GoogleAdmobManager_EscapeGame::ShowAnswerWithRewardAd);
  t.Method("ShowAnswerWithRewardAdFewWait", &GoogleAdmobManager_EscapeGame::ShowAnswerWithRewardAdFewWait);
  t.Method("ShowSimpleHintRewardAd", &GoogleAdmobManager_EscapeGame::ShowSimpleHintRewardAd);
  t.Method("ShowSimpleAnswerRewardAd", &GoogleAdmobManager_EscapeGame::ShowSimpleAnswerRewardAd);
  t.Method("OnFailedHintReward", &GoogleAdmobManager_EscapeGame::OnFailedHintReward);
  t.Method("OnFailedAnswerReward", &GoogleAdmobManager_EscapeGame::OnFailedAnswerReward);
  t.Method("CancelReward", &GoogleAdmobManager_EscapeGame::CancelReward);
  t.Method("ShowInterstitialIfCooldown", &GoogleAdmobManager_EscapeGame::ShowInterstitialIfCooldown);
  t.Method("ShowInterstitial", &GoogleAdmobManager_EscapeGame::ShowInterstitial);
  t.Method("ShowInterstitialFewWait", &GoogleAdmobManager_EscapeGame::ShowInterstitialFewWait);
  t.Method("StartTimerMenuOpenInterstitial", &GoogleAdmobManager_EscapeGame::StartTimerMenuOpenInterstitial);
  t.Method("DontLoadInterstitial", &GoogleAdmobManager_EscapeGame::DontLoadInterstitial);
  t.Method("ShowFooterBanner", &GoogleAdmobManager_EscapeGame::ShowFooterBanner);
  t.Method("ChangeMidRecBannerToFooterBanner", &GoogleAdmobManager_EscapeGame::ChangeMidRecBannerToFooterBanner);
  t.Method("DisableBanner", &GoogleAdmobManager_EscapeGame::DisableBanner);
  t.Method("ShowMidRecBanner", &GoogleAdmobManager_EscapeGame::ShowMidRecBanner);
  t.Method("DisableMidRecBanner", &GoogleAdmobManager_EscapeGame::DisableMidRecBanner);
  t.Method("DisableNativeAd", &GoogleAdmobManager_EscapeGame::DisableNativeAd);
}

}  // namespace zr
