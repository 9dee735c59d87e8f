/*
 * Runs the in-game menu and tells the scene about it through two static events. Menu handlers
 * raise them, and an enabled MenuEventListener passes them on to its own SceneEvents, so the two
 * components need no reference to each other. Opening and closing share one flag that records a
 * volume change in between. A restart depends on its order: announce, hold the keys, delete, then
 * load the title. PrefabInstance stands apart and only adds a prefab copy to the scene.
 */
#include "level_flow/MenuManager.h"

#include "game_state/EscapeEditorUtility.h"
#include "game_state/GameStatePrefs.h"
#include "game_state/PendingErase.h"
#include "game_state/SaveDataInLevel.h"
#include "level_flow/LevelFlowSeams.h"
#include "level_flow/LoadSceneManager.h"
#include "platform/core/Log.h"
#include "platform/prefs/PreferenceStore.h"
#include "platform/runtime/Engine.h"
#include "platform/scene/Resources.h"
#include "platform/scene/Scene.h"
#include "views/SavePlayerPosition.h"

namespace zr {

// ---------------------------------------------------------------- MenuManager

Event<bool>& MenuManager::OnMenuOpenEvent() {
  // One event for all menus, made on the first call, so a listener can subscribe before a menu
  // exists.
  static Event<bool> event;
  return event;
}

Event<>& MenuManager::OnRestartEvent() {
  static Event<> event;
  return event;
}

void MenuManager::Describe(TypeBuilder<MenuManager>& t) {
  t.Doc("The in-game menu: an interstitial when it opens (and on closing after a volume change), restart from the "
        "title with the level's saved state deleted, return to the lobby, the studio's pages. `_admob` is the level's ad "
        "object; a menu without one (placed from a prefab) asks the level's GoogleAdmobManager_EscapeGame.");
  t.Field("_titleSceneName", &MenuManager::_titleSceneName);
  t.Field("_admob", &MenuManager::_admob);
  t.Method("OnMenuOpen", &MenuManager::OnMenuOpen);
  t.Method("OnMenuClose", &MenuManager::OnMenuClose);
  t.Method("OnVolumeChanged", &MenuManager::OnVolumeChanged);
  t.Method("Restart", &MenuManager::Restart);
  t.Method("ReturnLobby", &MenuManager::ReturnLobby);
  t.Method("SendLINEFriend", &MenuManager::SendLINEFriend);
  t.Method("OpenTwitterAccount", &MenuManager::OpenTwitterAccount);
  t.Method("ShowMediumRectangleBanner", &MenuManager::ShowMediumRectangleBanner);
  t.Method("DisableMediumRectangleBanner", &MenuManager::DisableMediumRectangleBanner);
}

void MenuManager::AskInterstitial() {
  if (auto& show = LevelFlowSeams().showInterstitialIfCooldown) show(_admob.Get());
}

void MenuManager::OnMenuOpen() {
  AskInterstitial();
  // Cleared on opening, so only a change made from here on leads to a second request on closing.
  _isChangedVolume = false;
  OnMenuOpenEvent().Raise(true);
}

void MenuManager::OnVolumeChanged() { _isChangedVolume = true; }

void MenuManager::OnMenuClose() {
  if (_isChangedVolume) {
    AskInterstitial();
    // Cleared before the event, so a listener that asks IsChangedVolume() gets false. Two volume
    // changes in one visit still give one request here.
    _isChangedVolume = false;
  }
  OnMenuOpenEvent().Raise(false);
}

void MenuManager::Restart() {
  OnRestartEvent().Raise();

  int buildIndex = -1;
  if (Engine* engine = Engine::Current())
    if (Scene* active = engine->ActiveScene()) buildIndex = active->BuildIndex();
  SaveDataInLevel level;
  SavePlayerPosition positions(buildIndex);
  // Held before deleting, with the keys taken from the same two objects that delete them. The two
  // preference keys below are deleted without a hold.
  PendingErase::Hold({level.GetDataKey(), positions.DataKey()});
  level.Delete();
  positions.Delete();
  if (PreferenceStore* prefs = CurrentPrefs()) {
    prefs->DeleteKey(EscapeEditorUtility::DataKey::SavedLevel());
    prefs->DeleteKey(TUTORIAL_KEY);
  }

  if (_titleSceneName.empty()) {
    Log::Error("ZuraviRozorov: MenuManager on " + Owner()->Name() + " has no _titleSceneName; the level stays");
    // The deletions are already done here. With no load coming to replace the level, the hold has
    // to be lifted by hand, or later saves under these keys would stay blocked.
    PendingErase::Release();
    return;
  }
  LoadSceneManager::LoadEscapeGameScene(_titleSceneName);
}

void MenuManager::ReturnLobby() { LoadSceneManager::LoadLobbyScene(); }

void MenuManager::SendLINEFriend() { EscapeEditorUtility::OpenSubscribeLINEAccount(); }

void MenuManager::OpenTwitterAccount() { EscapeEditorUtility::OpenTwitterAccountHome(); }

// ---------------------------------------------------------------- MenuEventListener

void MenuEventListener::Describe(TypeBuilder<MenuEventListener>& t) {
  t.Doc("Invokes `_onMenuOpen` (true: opened, false: closed) and `_onRestart` when the menu raises its events.");
  t.Field("_onMenuOpen", &MenuEventListener::_onMenuOpen);
  t.Field("_onRestart", &MenuEventListener::_onRestart);
}

void MenuEventListener::OnEnable() {
  // The handlers keep a Ref and check it, not a bare pointer, because the static events outlive
  // the listeners of a scene.
  Ref<MenuEventListener> self(this);
  // OnMenuOpen is the accessor here and serves only to form the key; the lambda does the work.
  // OnDisable must build the same key to remove the subscription.
  MenuManager::OnMenuOpenEvent().Subscribe(
      MemberKey(this, &MenuEventListener::OnMenuOpen),
      [self](bool open) {
        if (MenuEventListener* l = self.Get()) l->_onMenuOpen.Invoke(open);
      },
      weak_from_this());
  MenuManager::OnRestartEvent().Subscribe(
      MemberKey(this, &MenuEventListener::OnRestart),
      [self] {
        if (MenuEventListener* l = self.Get()) l->_onRestart.Invoke();
      },
      weak_from_this());
}

void MenuEventListener::OnDisable() {
  MenuManager::OnMenuOpenEvent().Unsubscribe(MemberKey(this, &MenuEventListener::OnMenuOpen));
  MenuManager::OnRestartEvent().Unsubscribe(MemberKey(this, &MenuEventListener::OnRestart));
}

// ---------------------------------------------------------------- PrefabInstance

void PrefabInstance::Describe(TypeBuilder<PrefabInstance>& t) {
  t.Doc("When created, puts a copy of the prefab `_prefab` (prefabs/NAME.json) at the root of the active scene.");
  t.Field("_prefab", &PrefabInstance::_prefab);
}

void PrefabInstance::OnCreate() {
  Engine* engine = Engine::Current();
  // A call while a copy is still present adds no second one.
  if (!engine || _instance) return;
  if (_prefab.empty()) {
    Log::Error("ZuraviRozorov: PrefabInstance on " + Owner()->Name() + ": _prefab is empty");
    return;
  }
  // A missing or broken prefab is logged by the loader with its file, object and field.
  _instance.Reset(Resources::Of(*engine).Instantiate(_prefab));
}

}  // namespace zr
