#pragma once
// The ads outside a level's own ad component: the container application's lobby banner and unit id lists, the
// stand-alone clear scene's interstitial, the menu's house ad and the place of a native ad.
#include <array>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "ads/GoogleAdmobManager.h"
#include "platform/runtime/Routine.h"
#include "platform/scene/Assets.h"
#include "platform/scene/FieldCodec.h"
#include "utility/PersistentSingleton.h"

namespace zr {

template <class T>
class TypeBuilder;
class Image;
class RawImage;
class Scene;
class Text;

// One house advertisement as the menu shows it: its id, its store link per platform (0 Android, 1 iOS) and its
// picture. The menu reads house-ad lists through this view, so any list record (the one shipped with a level,
// the container's, a downloaded one) can feed it.
struct HouseAd {
  std::string id;
  std::array<std::string, 2> links;
  Asset<Sprite> sprite;
};
using HouseAdList = std::vector<HouseAd>;

// A house-ad list shipped as a data asset with a level ({ "type": "HouseAdDataBase", "itemList": [...] }).
struct HouseAdData : RecordBase {
  std::string id;
  std::vector<std::string> _links;
  Asset<Sprite> _sprite;
  static void Describe(TypeBuilder<HouseAdData>& t);
};
struct HouseAdDataBase : RecordBase {
  std::vector<HouseAdData> itemList;
  HouseAdList View() const;
  static void Describe(TypeBuilder<HouseAdDataBase>& t);
};

// Points where the ads reach the container application's pieces. Unset: there is no container.
struct AdsHooks {
  // The container's shipped house-ad list (LocalAdDataBase).
  std::function<std::optional<HouseAdList>()> localAdDataBase;
  // Loads the downloadable house-ad list "AdDataBase_Remote"; exactly one of the two callbacks runs.
  std::function<void(std::function<void(HouseAdList)> loaded, std::function<void()> failed)> loadRemoteAdDataBase;
  // Loads every unit id list of the label "AdmobData": each one as it arrives, then done (also after a failure).
  std::function<void(std::function<void(std::shared_ptr<GoogleAdmobUnitIdList>)> each, std::function<void()> done)>
      loadAdmobData;
};
AdsHooks& AdsSeams();

// ---------------------------------------------------------------- container

class GoogleAdmobManager_ContainerApp : public PersistentSingleton<GoogleAdmobManager_ContainerApp> {
 public:
  static constexpr const char* ADMOB_DATA_LABEL = "AdmobData";

  void ShowBannerAd(bool isUpdateUnitIdList);
  void AdmobActionSafety(std::function<void()> onInitialized);
  void RegisterUnitIdList(std::shared_ptr<GoogleAdmobUnitIdList> unitIdList);
  void SetupAd(const std::string& sceneName);
  void UpdateUnitIdList();
  void OnSceneLoaded(Scene* scene);
  const std::map<std::string, std::shared_ptr<GoogleAdmobUnitIdList>>& UnitIdListSet() const { return _unitIdListSet; }
  void SetUnitIdList(std::shared_ptr<GoogleAdmobUnitIdList> list) { _unitIdList = Asset<GoogleAdmobUnitIdList>(std::move(list)); }

  void OnDestroy() override;
  bool WantsUpdate() const override { return false; }
  bool WantsPostUpdate() const override { return false; }
  static void Describe(TypeBuilder<GoogleAdmobManager_ContainerApp>& t);

 protected:
  void OnAwake() override;

 private:
  Asset<GoogleAdmobUnitIdList> _unitIdList;
  std::map<std::string, std::shared_ptr<GoogleAdmobUnitIdList>> _unitIdListSet;
  std::string _prevSceneName;
  bool _subscribed = false;
  static Routine WaitInitialized(GoogleAdmobManager_ContainerApp* self, std::function<void()> action);
};

// ---------------------------------------------------------------- clear scene

// On a stand-alone clear scene, beside its scene-transition component: an interstitial preloaded at creation
// and shown when the player moves on. Moving on asks the transition component on the same object
// (SceneChangeAsyncLoaded); without one, `_nextScene` is loaded.
class GoogleAdmobManager_ClearScene : public Component {
 public:
  static void Initialize();
  void ShowInterstitial();

  bool WantsUpdate() const override { return false; }
  bool WantsPostUpdate() const override { return false; }
  static void Describe(TypeBuilder<GoogleAdmobManager_ClearScene>& t);

 private:
  Ref<SceneObject> _adWaitWindow;
  std::string _nextScene;
  bool _movingOn = false;
  void LoadScene();
};

// ---------------------------------------------------------------- menu house ad

class ShowAdForMenuWindow : public Component {
 public:
  static constexpr const char* AD_CONFIG_NAME = "menu_window_adname_string";
  static constexpr const char* REMOTE_AD_DATA_BASE_NAME = "AdDataBase_Remote";
  static constexpr const char* AD_CLICK_EVENT_NAME = "ad_click_in_menu";

  bool EnableAd() const;
  void Initialize();
  void SetAdInfo(std::optional<HouseAdList> adDataBase);
  void SetAdData(const HouseAd* adData);
  void SetSelectedRemoteConfigAd(HouseAd selectedAdData);
  void OpenUrl();
  void LoggingAdEvent(const std::string& eventName, DevicePlatform platform);

  const std::optional<HouseAd>& SelectedAdData() const { return _selectedAdData; }
  const std::string& RemoteConfigValue() const { return _remoteConfig; }
  bool IsCompletedInitialized() const { return _isCompletedInitialized; }

  void OnCreate() override;
  void OnEnable() override;
  bool WantsUpdate() const override { return false; }
  bool WantsPostUpdate() const override { return false; }
  static void Describe(TypeBuilder<ShowAdForMenuWindow>& t);

 private:
  Asset<HouseAdDataBase> _adDataBase;
  std::optional<HouseAdList> _selectedAdDataBase;
  std::optional<HouseAd> _selectedAdData;
  Ref<Image> _adImage;
  std::string _remoteConfig;
  bool _isCompletedInitialized = false;
  RoutineHandle _selectAd;
  static Routine SelectAd(ShowAdForMenuWindow* self);
};

// ---------------------------------------------------------------- native ad

// The place of a native ad. No native ad is requested: the panel is kept hidden.
class NativeAdObject : public Component {
 public:
  void OnEnable() override;
  bool WantsUpdate() const override { return false; }
  bool WantsPostUpdate() const override { return false; }
  static void Describe(TypeBuilder<NativeAdObject>& t);

 private:
  Ref<SceneObject> adNativePanel;
  Ref<RawImage> _bodyImage, _adChoices, _iconTextures;
  Ref<Text> _adHeadline, _adCallToAction, _adAdvertiser;
};

}  // namespace zr
