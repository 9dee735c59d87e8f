/*
 * Counts a clear when the clear scene is created, reports it and leads the player through the
 * closing steps. OnCreate stores the raised count, sends it to analytics and starts the fade,
 * whose end raises the scene's event. SendStoreReview asks for a review and opens the messenger
 * window later, with a button chosen by how the game was launched. The count text reads the same
 * preference key in OnStart, so it relies on OnCreate having run before. The invitation window
 * stands apart and keeps its own mark in the preferences.
 */
#include "level_flow/ClearSceneManager.h"

#include "game_state/EscapeEditorUtility.h"
#include "game_state/GameStatePrefs.h"
#include "level_flow/LevelFlowSeams.h"
#include "level_flow/LoadSceneManager.h"
#include "platform/prefs/PreferenceStore.h"
#include "platform/runtime/Engine.h"
#include "platform/services/Device.h"
#include "platform/tween/TweenEngine.h"
#include "platform/ui/Graphics.h"
#include "services/AnalyticsManager.h"
#include "services/TweetSystem.h"
#include "utility/FadeInOut.h"

namespace zr {

// ---------------------------------------------------------------- ClearSceneManager

void ClearSceneManager::Describe(TypeBuilder<ClearSceneManager>& t) {
  t.Doc("The clear scene: counts the clear (per episode), reports it to analytics, fades out, and offers the store "
        "review, the messenger window and the interstitial (stand-alone) or return-to-lobby (container) button.");
  t.Field("_storeReview", &ClearSceneManager::_storeReview);
  t.Field("_fade", &ClearSceneManager::_fade);
  t.Field("_lineWindow", &ClearSceneManager::_lineWindow);
  t.Field("_showInterstitialButton", &ClearSceneManager::_showInterstitialButton);
  t.Field("_returnLobbyButton", &ClearSceneManager::_returnLobbyButton);
  t.Field("_onFadeOut", &ClearSceneManager::_onFadeOut);
  t.Method("OnFadeOut", &ClearSceneManager::OnFadeOut);
  t.Method("SendStoreReview", &ClearSceneManager::SendStoreReview);
  t.Method("ActiveLINEWindow", &ClearSceneManager::ActiveLINEWindow);
  t.Method("OffWindow", &ClearSceneManager::OffWindow);
  t.Method("OpenLINEAccount", &ClearSceneManager::OpenLINEAccount);
  t.Method("ReturnLobby", &ClearSceneManager::ReturnLobby);
}

void ClearSceneManager::SetFade(FadeInOut* fade) { _fade.Reset(fade); }

// A launch from the lobby gives false even when the button is set, so the ads set-up in OnCreate
// and the button in ActiveLINEWindow follow the same rule.
bool ClearSceneManager::IsShowInterstitialButton() const {
  return !LoadSceneManager::IsLaunchedFromLobby() && _showInterstitialButton;
}

void ClearSceneManager::OnCreate() {
  if (IsShowInterstitialButton())
    if (auto& init = LevelFlowSeams().initializeClearSceneAds) init();

  // Without a preference store the clear is still reported, as number 1. With a store holding 4, 5
  // is written and sent; a missing key reads as 0 and gives 1.
  int clearCount = 1;
  if (PreferenceStore* prefs = CurrentPrefs()) {
    const std::string key = EscapeEditorUtility::DataKey::KeyClearCount();
    clearCount = prefs->GetInt(key, 0) + 1;
    prefs->SetInt(key, clearCount);
  }

  if (AnalyticsManager* analytics = AnalyticsManager::Instance()) {
    analytics->SendClearEvent();
    analytics->SendClearCountEvent(clearCount);
  }

  if (FadeInOut* fade = _fade.Get()) {
    Ref<ClearSceneManager> self(this);
    Ref<FadeInOut> fadeRef(fade);
    // The first argument is a speed: 1 / 0.5 = 2 per second, so a full fade takes half a second.
    // The callback runs later, when either object may be gone, hence the two Refs. The fade's
    // object is switched off before the event is raised, so listeners already find it inactive.
    // Without a fade the event is not raised from here.
    fade->StartFadeOut(1.0f / FADE_TIME, [self, fadeRef] {
      if (FadeInOut* f = fadeRef.Get()) f->Owner()->SetActive(false);
      if (ClearSceneManager* m = self.Get()) m->OnFadeOut();
    });
  }
}

void ClearSceneManager::OnFadeOut() { _onFadeOut.Invoke(); }

void ClearSceneManager::SendStoreReview() {
  if (StoreReview* review = _storeReview.Get()) review->SendReview();
  Engine* engine = Engine::Current();
  if (!engine) return;
  // The delayed call can outlive this component. The weak pointer lets the tween engine ask
  // whether the component still exists without keeping it alive, and the callback checks its Ref
  // once more before using it.
  std::weak_ptr<const EngineObject> life = weak_from_this();
  Ref<ClearSceneManager> self(this);
  DelayedCallOptions options;
  // Unscaled time lets the 3 seconds pass even while the game's time scale is 0.
  options.time = TimeMode::Unscaled;
  options.alive = [life] { return !life.expired(); };
  engine->Tweens().DelayedCall(
      LINE_WINDOW_DELAY,
      [self] {
        if (ClearSceneManager* m = self.Get()) m->ActiveLINEWindow();
      },
      options);
}

// At most one button is switched on, and the lobby case is tested first. A stand-alone game
// without an interstitial button shows the window alone. Nothing is switched off here, so a button
// that is already active stays so.
void ClearSceneManager::ActiveLINEWindow() {
  if (SceneObject* window = _lineWindow.Get()) window->SetActive(true);
  if (LoadSceneManager::IsLaunchedFromLobby()) {
    if (SceneObject* button = _returnLobbyButton.Get()) button->SetActive(true);
  } else if (IsShowInterstitialButton()) {
    if (SceneObject* button = _showInterstitialButton.Get()) button->SetActive(true);
  }
}

void ClearSceneManager::OffWindow() {
  Owner()->SetActive(false);
  if (StoreReview* review = _storeReview.Get()) review->SendReview();
}

void ClearSceneManager::OpenLINEAccount() { EscapeEditorUtility::OpenSubscribeLINEAccount(); }

void ClearSceneManager::ReturnLobby() { LoadSceneManager::LoadLobbyScene(); }

// ---------------------------------------------------------------- LINEWindow

void LINEWindow::Describe(TypeBuilder<LINEWindow>& t) {
  t.Doc("The invitation to follow the studio's messenger account: opened at most once per episode.");
  t.Field("_onCloseEvent", &LINEWindow::_onCloseEvent);
  t.Field("_subscribeImage", &LINEWindow::_subscribeImage);
  t.Field("_offArea", &LINEWindow::_offArea);
  t.Method("OpenLineWindowOnlyOnce", &LINEWindow::OpenLineWindowOnlyOnce);
  t.Method("OpenLINEAccount", &LINEWindow::OpenLINEAccount);
  t.Method("OnClose", &LINEWindow::OnClose);
}

void LINEWindow::OpenLineWindowOnlyOnce() {
  PreferenceStore* prefs = CurrentPrefs();
  if (!prefs) return;
  const std::string key = EscapeEditorUtility::DataKey::SaveKeyOpenedTitleLineWindow();
  if (prefs->GetInt(key, 0) == 1) return;
  // The mark is written before the objects are shown, so later calls return early even if neither
  // object is set. Without a store the function has already returned, because the opening could
  // not be remembered.
  prefs->SetInt(key, 1);
  if (SceneObject* image = _subscribeImage.Get()) image->SetActive(true);
  if (SceneObject* area = _offArea.Get()) area->SetActive(true);
}

void LINEWindow::OpenLINEAccount() {
  EscapeEditorUtility::OpenSubscribeLINEAccount();
  // The window is hidden before the close event is raised, so listeners find it inactive. OnClose
  // raises the same event but hides nothing itself.
  Owner()->SetActive(false);
  _onCloseEvent.Invoke();
}

void LINEWindow::OnClose() { _onCloseEvent.Invoke(); }

// ---------------------------------------------------------------- ClearCountText

void ClearCountText::Describe(TypeBuilder<ClearCountText>& t) {
  t.Doc("Shows the clear count (per episode) in `_text` on the first frame: `_format` with {0} replaced "
        "(`_jpFormat` on a Japanese device, when it is not empty).");
  t.Field("_text", &ClearCountText::_text);
  t.Field("_format", &ClearCountText::_format);
  t.Field("_jpFormat", &ClearCountText::_jpFormat);
}

void ClearCountText::SetText(Text* text) { _text.Reset(text); }

// Only reads the count; the raising is done by ClearSceneManager::OnCreate. If no text is set, one
// on the same object is used, and without a store the count shown is 0.
void ClearCountText::OnStart() {
  Text* text = _text.Get();
  if (!text) text = Owner()->GetComponent<Text>();
  if (!text) return;
  int count = 0;
  if (PreferenceStore* prefs = CurrentPrefs()) count = prefs->GetInt(EscapeEditorUtility::DataKey::KeyClearCount(), 0);
  std::string shown = Device().Language() == SystemLanguage::Japanese && !_jpFormat.empty() ? _jpFormat : _format;
  const std::string slot = "{0}";
  // Replaces each slot and moves past the inserted digits, so they are not searched again. With
  // count 12, "{0}/{0}" becomes "12/{0}" and the search resumes at index 2, finds the slot at 3
  // and ends with "12/12". A format without a slot is shown unchanged.
  for (size_t at = shown.find(slot); at != std::string::npos; at = shown.find(slot, at)) {
    shown.replace(at, slot.size(), std::to_string(count));
    at += std::to_string(count).size();
  }
  text->SetText(shown);
}

}  // namespace zr
