#pragma once
// The clear scene. When created it initialises the clear-scene ads (stand-alone, with an interstitial button
// set), adds one to the clear count (per episode), reports the clear and the new count to analytics, and fades
// the screen out over 0.5 s, then invokes `_onFadeOut`. Its controls ask for the store review, show the
// messenger window with the interstitial button (stand-alone) or the return-to-lobby button (container), and
// open the studio's messenger page.
//
// LINEWindow is the small window that invites the player, once per episode, to follow the studio's messenger
// account. ClearCountText shows the clear count in a text of the clear scene.
#include <string>

#include "platform/core/Object.h"
#include "platform/scene/Registry.h"
#include "platform/scene/SceneEvent.h"

namespace zr {

class FadeInOut;
class StoreReview;
class Text;

class ClearSceneManager : public Component {
 public:
  static constexpr float FADE_TIME = 0.5f;
  static constexpr float LINE_WINDOW_DELAY = 3.0f;

  // Stand-alone (no episode selected) with an interstitial button set.
  bool IsShowInterstitialButton() const;
  void OnFadeOut();
  void SendStoreReview();
  void ActiveLINEWindow();
  void OffWindow();
  void OpenLINEAccount();
  // The return-to-lobby button's action: back to the lobby through LoadSceneManager.
  void ReturnLobby();

  // Scene settings made in code (tests).
  void SetFade(FadeInOut* fade);
  void SetLineWindow(SceneObject* o) { _lineWindow.Reset(o); }
  void SetShowInterstitialButton(SceneObject* o) { _showInterstitialButton.Reset(o); }
  void SetReturnLobbyButton(SceneObject* o) { _returnLobbyButton.Reset(o); }
  SceneEvent<>& OnFadeOutEvent() { return _onFadeOut; }

  void OnCreate() override;
  bool WantsUpdate() const override { return false; }
  bool WantsPostUpdate() const override { return false; }

  static void Describe(TypeBuilder<ClearSceneManager>& t);

 private:
  Ref<StoreReview> _storeReview;
  Ref<FadeInOut> _fade;
  Ref<SceneObject> _lineWindow;
  Ref<SceneObject> _showInterstitialButton;
  Ref<SceneObject> _returnLobbyButton;
  SceneEvent<> _onFadeOut;
};

class LINEWindow : public Component {
 public:
  void OpenLineWindowOnlyOnce();
  void OpenLINEAccount();
  void OnClose();

  void SetWindow(SceneObject* subscribeImage, SceneObject* offArea) {
    _subscribeImage.Reset(subscribeImage);
    _offArea.Reset(offArea);
  }
  SceneEvent<>& OnCloseEvent() { return _onCloseEvent; }

  bool WantsUpdate() const override { return false; }
  bool WantsPostUpdate() const override { return false; }

  static void Describe(TypeBuilder<LINEWindow>& t);

 private:
  SceneEvent<> _onCloseEvent;
  Ref<SceneObject> _subscribeImage;
  Ref<SceneObject> _offArea;
};

// Shows the clear count (per episode) in `_text` on the first frame, after the clear scene has counted this
// clear: `_format` with "{0}" replaced by the count (`_jpFormat` instead on a Japanese device, when set).
class ClearCountText : public Component {
 public:
  void SetText(Text* text);
  void SetFormat(std::string format) { _format = std::move(format); }

  void OnStart() override;
  bool WantsUpdate() const override { return false; }
  bool WantsPostUpdate() const override { return false; }

  static void Describe(TypeBuilder<ClearCountText>& t);

 private:
  Ref<Text> _text;
  std::string _format = "{0}";
  std::string _jpFormat;
};

}  // namespace zr
