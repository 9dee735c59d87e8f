/*
 * Moves from the title to a game scene, either at once or through a background load that is held
 * back until the player starts. The base class owns the version label and the one pending load,
 * `_asyncLoad`; the two derived classes differ mainly in how they choose the scene name. The usual
 * path is a held load started at the first frame or by a listener, then SceneChangeAsyncLoaded()
 * to let it activate. Outside a lobby launch that last call needs a load started earlier, since it
 * starts none itself.
 */
#include "level_flow/SceneTransition.h"

#include "game_state/EscapeEditorUtility.h"
#include "game_state/GameStatePrefs.h"
#include "level_flow/LoadSceneManager.h"
#include "platform/prefs/PreferenceStore.h"
#include "platform/runtime/Engine.h"
#include "platform/scene/Resources.h"
#include "platform/scene/Scene.h"
#include "platform/ui/Canvas.h"
#include "platform/ui/Graphics.h"

namespace zr {

// ---------------------------------------------------------------- BaseSceneTransition

void BaseSceneTransition::Describe(TypeBuilder<BaseSceneTransition>& t) {
  t.Doc("Recognises a title scene (its name contains \"Title\") and shows the version label there.");
  t.Field("_bundleVersionLabel", &BaseSceneTransition::_bundleVersionLabel);
}

void BaseSceneTransition::OnStart() {
  Engine* engine = Engine::Current();
  Scene* active = engine ? engine->ActiveScene() : nullptr;
  // The search is case-sensitive and matches anywhere in the name: "Stage1Title" counts, "title"
  // does not.
  _isInTitleScene = active && active->Name().find(TITLE_SCENE_WORD) != std::string::npos;
  // The label text is read only here, so a text set after the first frame does not reach the
  // screen.
  if (_isInTitleScene && !_bundleVersionLabel.empty()) ShowVersionLabel();
}

void BaseSceneTransition::OnEnable() {
  // The label is a root object, not a child of the owner, so it has to be switched along with this
  // component by hand. Before OnStart has made it, there is nothing to switch.
  if (SceneObject* label = _label.Get()) label->SetActive(true);
}

void BaseSceneTransition::OnDisable() {
  if (SceneObject* label = _label.Get()) label->SetActive(false);
}

void BaseSceneTransition::OnDestroy() {
  // For the same reason the label would not go away with the owner and is destroyed explicitly.
  if (SceneObject* label = _label.Get())
    if (Engine* engine = Engine::Current()) engine->Destroy(label);
}

void BaseSceneTransition::ShowVersionLabel() {
  Engine* engine = Engine::Current();
  if (!engine || _label) return;
  // A canvas of its own in screen pixels, over the title's canvases, holding one text at the top-left corner.
  SceneObject* root = engine->CreateObject("VersionLabel", nullptr, true);
  auto* canvas = root->AddComponent<Canvas>();
  canvas->SetSortOrder(1000);
  SceneObject* textObject = engine->CreateObject("Label", root, true);
  Transform& tr = textObject->GetTransform();
  tr.SetAnchorMin({0, 1});
  tr.SetAnchorMax({0, 1});
  tr.SetPivot({0, 1});
  // The anchor and pivot are the top-left corner and y grows upwards, so the offset (10, -10) lies
  // 10 pixels right of and below that corner.
  tr.SetAnchoredPosition({LABEL_X, -LABEL_Y});
  tr.SetSizeDelta({0, 0});
  auto* text = textObject->AddComponent<Text>();
  text->SetText(_bundleVersionLabel);
  text->SetFontSize(LABEL_FONT_SIZE);
  text->SetColor({1, 1, 1, 1});
  text->SetAlignment(TextAnchor::UpperLeft);
  // The label lies over the title's canvases and must not take clicks meant for the buttons
  // beneath.
  text->SetRaycastTarget(false);
  _label.Reset(root);
  // If the component was disabled before the label existed, OnDisable had nothing to hide, so the
  // state is applied here.
  if (!IsActiveAndEnabled()) root->SetActive(false);
}

void BaseSceneTransition::StartHeldLoad(const std::string& scene) {
  if (_asyncLoad && !_asyncLoad->IsDone()) {
    // The pending load keeps its own scene, and `scene` is ignored on this path. Activation is
    // held back again even if it had been allowed before.
    _asyncLoad->SetAllowSceneActivation(false);
    return;
  }
  _asyncLoad = LoadSceneManager::LoadEscapeGameSceneAsync(scene);
  if (_asyncLoad) _asyncLoad->SetAllowSceneActivation(false);
}

void BaseSceneTransition::AllowHeldLoad() {
  if (_asyncLoad) _asyncLoad->SetAllowSceneActivation(true);
}

// `scene` is taken by value because the routine outlives the call that starts it, and a reference
// could dangle after the first wait. `self` is used only before the first co_await; from then on
// the local shared pointer keeps the load alive.
Routine BaseSceneTransition::LoadAndWait(BaseSceneTransition* self, std::string scene) {
  self->StartHeldLoad(scene);
  std::shared_ptr<SceneLoadOperation> load = self->_asyncLoad;
  if (!load) co_return;
  // The loader prepares a scene at the end of a frame: look once it has had that chance (two frame starts from
  // now, wherever in a frame the routine began), then every 3 seconds.
  co_await NextFrame{};
  co_await NextFrame{};
  while (load->Progress() < 0.9f && !load->IsDone()) co_await WaitSeconds{3.0};
  // Readiness is noticed only at a look: a load at 0.5 on the first look and at 0.9 one second
  // later is allowed to activate 3 seconds after that first look.
  load->SetAllowSceneActivation(true);
}

void BaseSceneTransition::UnloadUnusedAssets() {
  if (Engine* engine = Engine::Current()) Resources::Of(*engine).UnloadUnused();
}

// ---------------------------------------------------------------- SceneTransition

void SceneTransition::Describe(TypeBuilder<SceneTransition>& t) {
  t.Doc("Title transition to one fixed scene (`_androidScene`), optionally preloaded in the background at the "
        "first frame; every load goes through LoadSceneManager.");
  t.Base<BaseSceneTransition>();
  t.Field("_androidScene", &SceneTransition::_androidScene);
  t.Field("_iosScene", &SceneTransition::_iosScene);
  t.Field("_defaultScene", &SceneTransition::_defaultScene);
  t.Field("_isLoadStartOnAwake", &SceneTransition::_isLoadStartOnAwake);
  t.Method("SceneChange", &SceneTransition::SceneChange);
  t.Method("SceneChangeDependencePlatform", &SceneTransition::SceneChangeDependencePlatform);
  t.Method("SceneChangeByATT", &SceneTransition::SceneChangeByATT);
  t.Method("StartLoadSceneAsync", &SceneTransition::StartLoadSceneAsync);
  t.Method("StartLoadSceneAsyncByATT", &SceneTransition::StartLoadSceneAsyncByATT);
  t.Method("AsyncLoadByPlatform", &SceneTransition::AsyncLoadByPlatform);
  t.Method("StartLoadSceneAsyncWait", &SceneTransition::StartLoadSceneAsyncWait);
  t.Method("SceneChangeAsyncLoaded", &SceneTransition::SceneChangeAsyncLoaded);
}

void SceneTransition::OnStart() {
  BaseSceneTransition::OnStart();
  // A launch from the lobby gets no preload; SceneChangeAsyncLoaded() makes up for it by loading
  // directly.
  if (_isLoadStartOnAwake && !LoadSceneManager::IsLaunchedFromLobby()) StartHeldLoad(_androidScene);
}

void SceneTransition::SceneChange(const std::string& sceneName) {
  LoadSceneManager::LoadEscapeGameScene(sceneName);
  UnloadUnusedAssets();
}

void SceneTransition::SceneChangeDependencePlatform(const std::string&) {
  LoadSceneManager::LoadEscapeGameScene(_androidScene);
  UnloadUnusedAssets();
}

void SceneTransition::SceneChangeByATT(const std::string&) { LoadSceneManager::LoadEscapeGameScene(_androidScene); }

void SceneTransition::StartLoadSceneAsync() { StartHeldLoad(_androidScene); }

void SceneTransition::StartLoadSceneAsyncByATT(const std::string&) { StartHeldLoad(_androidScene); }

void SceneTransition::AsyncLoadByPlatform() {
  // A load still pending is released instead of starting a second one. Otherwise the new load
  // below is not held back, unlike the one from StartLoadSceneAsync(), and needs no further call
  // to activate.
  if (_asyncLoad && !_asyncLoad->IsDone()) {
    AllowHeldLoad();
    return;
  }
  _asyncLoad = LoadSceneManager::LoadEscapeGameSceneAsync(_androidScene);
}

void SceneTransition::StartLoadSceneAsyncWait() {
  if (Engine* engine = Engine::Current()) engine->StartRoutine(this, LoadAndWait(this, _androidScene));
}

void SceneTransition::SceneChangeAsyncLoaded() {
  // After a lobby launch OnStart has preloaded nothing, so the scene is loaded here. In the other
  // case AllowHeldLoad() does nothing unless a load was started before.
  if (LoadSceneManager::IsLaunchedFromLobby())
    LoadSceneManager::LoadEscapeGameScene(_androidScene);
  else
    AllowHeldLoad();
  UnloadUnusedAssets();
}

std::string SceneTransition::GetSceneName(const std::string&, bool) const { return _androidScene; }

// ---------------------------------------------------------------- SceneTransition_EscapeGameLevel

void SceneTransition_EscapeGameLevel::Describe(TypeBuilder<SceneTransition_EscapeGameLevel>& t) {
  t.Doc("Title transition to the main scene of the level recorded under SavedLevel (`_mainGameScenes`, first "
        "entry for level 1), optionally preloaded in the background at the first frame.");
  t.Base<BaseSceneTransition>();
  t.Field("_mainGameScenes", &SceneTransition_EscapeGameLevel::_mainGameScenes);
  t.Field("_trackingScene", &SceneTransition_EscapeGameLevel::_trackingScene);
  t.Field("_isLoadStartOnAwake", &SceneTransition_EscapeGameLevel::_isLoadStartOnAwake);
  t.Method("SceneChange", &SceneTransition_EscapeGameLevel::SceneChange);
  t.Method("SceneChangeByATT", &SceneTransition_EscapeGameLevel::SceneChangeByATT);
  t.Method("StartLoadSceneAsyncByATT", &SceneTransition_EscapeGameLevel::StartLoadSceneAsyncByATT);
  t.Method("StartLoadSceneAsyncWait", &SceneTransition_EscapeGameLevel::StartLoadSceneAsyncWait);
  t.Method("SceneChangeAsyncLoaded", &SceneTransition_EscapeGameLevel::SceneChangeAsyncLoaded);
}

std::string SceneTransition_EscapeGameLevel::GetLoadSceneName() const {
  if (_mainGameScenes.empty()) return {};
  int saved = 0;
  // Without a preference store `saved` stays 0, which selects the first scene.
  if (PreferenceStore* prefs = CurrentPrefs()) saved = prefs->GetInt(EscapeEditorUtility::DataKey::SavedLevel(), 0);
  size_t index = 0;
  // With three scenes, saved 2 gives index 1, while 0 and 4 both give index 0. The test for saved
  // > 0 is needed for 0 itself: it would pass the size test, and saved - 1 would become a huge
  // index.
  if (saved > 0 && static_cast<size_t>(saved) <= _mainGameScenes.size()) index = static_cast<size_t>(saved - 1);
  return _mainGameScenes[index];
}

void SceneTransition_EscapeGameLevel::OnStart() {
  BaseSceneTransition::OnStart();
  // The level is read now. A SavedLevel written later does not change the scene of a load already
  // pending.
  if (_isLoadStartOnAwake) StartHeldLoad(GetLoadSceneName());
}

void SceneTransition_EscapeGameLevel::SceneChange(const std::string& sceneName) {
  LoadSceneManager::LoadEscapeGameScene(sceneName);
  UnloadUnusedAssets();
}

void SceneTransition_EscapeGameLevel::SceneChangeByATT(const std::string&) {
  LoadSceneManager::LoadEscapeGameScene(GetLoadSceneName());
}

void SceneTransition_EscapeGameLevel::StartLoadSceneAsyncByATT(const std::string&) {
  StartHeldLoad(GetLoadSceneName());
}

void SceneTransition_EscapeGameLevel::StartLoadSceneAsyncWait() {
  // The scene name is worked out at this call, not when the wait ends.
  if (Engine* engine = Engine::Current()) engine->StartRoutine(this, LoadAndWait(this, GetLoadSceneName()));
}

void SceneTransition_EscapeGameLevel::SceneChangeAsyncLoaded() {
  // There is no lobby case here, as OnStart preloads whatever the launch. With no load started,
  // the title stays.
  AllowHeldLoad();
  UnloadUnusedAssets();
}

}  // namespace zr
