#pragma once
// The in-game menu. Opening it asks the level's in-game ads for an interstitial when the cool-down allows, and so
// does closing it after a volume change; both raise OnMenuOpenEvent. Restart() raises OnRestartEvent, deletes the
// level's saved state (the level store, the player positions of the active scene, SavedLevel and the tutorial
// flag) and loads the title scene; the deletion holds until that load replaces the level, so saves in between
// write nothing back. ReturnLobby() goes back to the lobby; two more controls open the studio's pages.
//
// MenuEventListener hands the two static events to listeners set in a scene (to restart the level's start-up
// with the menu's restart, for instance). PrefabInstance puts a copy of a prefab into the scene when created,
// so one entry places a shared piece such as the menu.
#include <string>

#include "platform/core/Event.h"
#include "platform/core/Object.h"
#include "platform/scene/Registry.h"
#include "platform/scene/SceneEvent.h"

namespace zr {

class MenuManager : public Component {
 public:
  static constexpr const char* TUTORIAL_KEY = "Tutorial";

  // true when the menu opens, false when it closes.
  static Event<bool>& OnMenuOpenEvent();
  static Event<>& OnRestartEvent();

  void OnMenuOpen();
  void OnMenuClose();
  void OnVolumeChanged();
  void Restart();
  void ReturnLobby();
  void SendLINEFriend();
  void OpenTwitterAccount();
  void ShowMediumRectangleBanner() {}
  void DisableMediumRectangleBanner() {}

  bool IsChangedVolume() const { return _isChangedVolume; }
  void SetTitleSceneName(std::string name) { _titleSceneName = std::move(name); }
  void SetAdmob(Component* admob) { _admob.Reset(admob); }

  bool WantsUpdate() const override { return false; }
  bool WantsPostUpdate() const override { return false; }

  static void Describe(TypeBuilder<MenuManager>& t);

 private:
  std::string _titleSceneName;
  Ref<Component> _admob;  // the in-game ad manager
  bool _isChangedVolume = false;

  void AskInterstitial();
};

class MenuEventListener : public Component {
 public:
  SceneEvent<bool>& OnMenuOpen() { return _onMenuOpen; }
  SceneEvent<>& OnRestart() { return _onRestart; }

  void OnEnable() override;
  void OnDisable() override;
  bool WantsUpdate() const override { return false; }
  bool WantsPostUpdate() const override { return false; }

  static void Describe(TypeBuilder<MenuEventListener>& t);

 private:
  SceneEvent<bool> _onMenuOpen;
  SceneEvent<> _onRestart;
};

class PrefabInstance : public Component {
 public:
  void SetPrefab(std::string name) { _prefab = std::move(name); }
  SceneObject* Instance() const { return _instance.Get(); }

  void OnCreate() override;
  bool WantsUpdate() const override { return false; }
  bool WantsPostUpdate() const override { return false; }

  static void Describe(TypeBuilder<PrefabInstance>& t);

 private:
  std::string _prefab;  // a prefab name: prefabs/NAME.json
  Ref<SceneObject> _instance;
};

}  // namespace zr
