/*
 * Handles the ad side of four screen components: banners that follow scene changes, an
 * interstitial between a cleared level and the next scene, a house ad in the menu and the empty
 * place of a native ad. Banner and interstitial work goes through GoogleAdmobManager, while
 * AdsSeams holds optional hooks that supply unit id lists and house-ad lists from outside. Much of
 * the work finishes later, in routines or callbacks, so the callbacks hold a Ref to their
 * component and do nothing once it has gone. Each wait has a condition that must come true first:
 * the ad manager is initialized, a house-ad list has arrived, or Firebase setup has settled.
 */
#include "ads/AdScreens.h"

#include "game_state/Seams.h"
#include "level_flow/LoadSceneManager.h"
#include "platform/core/Log.h"
#include "platform/runtime/Engine.h"
#include "platform/runtime/Random.h"
#include "platform/scene/Registry.h"
#include "platform/scene/Scene.h"
#include "platform/services/Desktop.h"
#include "platform/ui/Graphics.h"
#include "platform/ui/Widgets.h"
#include "services/FirebaseManager.h"

namespace zr {

// The one shared set of hooks, built on first use and returned by reference so that a caller can
// install its own. The code below tests each hook before calling it, so an unset one is allowed.
AdsHooks& AdsSeams() {
  static AdsHooks hooks;
  return hooks;
}

// ---------------------------------------------------------------- house-ad records

void HouseAdData::Describe(TypeBuilder<HouseAdData>& t) {
  t.Doc("One house advertisement: its id, its store links (0 Android, 1 iOS) and its picture.");
  t.Field("id", &HouseAdData::id);
  t.Field("_links", &HouseAdData::_links);
  t.Field("_sprite", &HouseAdData::_sprite);
}

HouseAdList HouseAdDataBase::View() const {
  HouseAdList out;
  for (const HouseAdData& d : itemList) {
    HouseAd ad;
    ad.id = d.id;
    // Copies at most two links, since the index is the platform (0 or 1). A record with a single
    // link leaves links[1] as HouseAd sets it up, and further links are ignored.
    for (size_t i = 0; i < 2 && i < d._links.size(); ++i) ad.links[i] = d._links[i];
    ad.sprite = d._sprite;
    out.push_back(std::move(ad));
  }
  return out;
}

void HouseAdDataBase::Describe(TypeBuilder<HouseAdDataBase>& t) {
  t.Doc("A list of house advertisements shipped with a level (the menu shows one).");
  t.Field("itemList", &HouseAdDataBase::itemList);
}

// ---------------------------------------------------------------- container

void GoogleAdmobManager_ContainerApp::OnAwake() {
  // The argument false keeps the current unit ids. This path does not create the manager, so the
  // routine waits until one exists and is initialized.
  ShowBannerAd(false);
  if (Engine* engine = Engine::Current()) {
    Ref<GoogleAdmobManager_ContainerApp> self(this);
    engine->Scenes().SceneLoaded.Subscribe(
        MemberKey(this, &GoogleAdmobManager_ContainerApp::OnSceneLoaded),
        [self](Scene* scene) {
          if (auto* s = self.Get()) s->OnSceneLoaded(scene);
        },
        weak_from_this());
    // Remembers that there is a subscription to take back. OnDestroy must build the same
    // MemberKey, because that key is what identifies the handler.
    _subscribed = true;
  }
}

void GoogleAdmobManager_ContainerApp::OnDestroy() {
  if (!_subscribed) return;
  if (Engine* engine = Engine::Current())
    engine->Scenes().SceneLoaded.Unsubscribe(MemberKey(this, &GoogleAdmobManager_ContainerApp::OnSceneLoaded));
}

void GoogleAdmobManager_ContainerApp::ShowBannerAd(bool isUpdateUnitIdList) {
  // The unit ids are handed over before the banner routine starts, so the banner is created after
  // the manager has received them. InstanceOrCreate also makes sure there is a manager for the
  // routine to wait for.
  if (isUpdateUnitIdList)
    if (GoogleAdmobManager* m = GoogleAdmobManager::InstanceOrCreate()) m->UpdateUnitIdList(_unitIdList.Shared());
  AdmobActionSafety([] {
    if (GoogleAdmobManager* m = GoogleAdmobManager::Instance()) m->CreateFooterBanner();
  });
}

void GoogleAdmobManager_ContainerApp::AdmobActionSafety(std::function<void()> onInitialized) {
  if (Engine* engine = Engine::Current()) engine->StartRoutine(this, WaitInitialized(this, std::move(onInitialized)));
}

// The action is taken by value so that it lives in the coroutine while it is suspended; a
// reference could dangle by then. CancelShowAd is asked once, before the wait, and drops the
// action altogether.
Routine GoogleAdmobManager_ContainerApp::WaitInitialized(GoogleAdmobManager_ContainerApp*, std::function<void()> action) {
  if (GoogleAdmobManagerSDK::CancelShowAd()) co_return;
  // Looks the manager up anew at each check, so one that is created after the wait began still
  // ends it.
  auto ready = [] {
    GoogleAdmobManager* m = GoogleAdmobManager::Instance();
    return m && m->IsInitialized();
  };
  co_await WaitUntil(ready);
  if (action) action();
}

void GoogleAdmobManager_ContainerApp::OnSceneLoaded(Scene* scene) {
  if (!scene) return;
  std::string name = scene->Name();
  // Loading a scene with the same name again changes nothing: the banners stay up and the lists
  // are not requested a second time.
  if (name == _prevSceneName) return;
  _prevSceneName = name;
  if (GoogleAdmobManager* m = GoogleAdmobManager::Instance()) {
    m->DestroyHeaderBanner();
    m->DestroyFooterBanner();
  }
  // Lists of the previous scene must not be matched against the new one. The loader refills the
  // set through its first callback and then calls done, which picks from it; without a loader,
  // done runs at once on an empty set, so only the lobby gets anything.
  _unitIdListSet.clear();
  Ref<GoogleAdmobManager_ContainerApp> self(this);
  auto done = [self, name] {
    if (auto* s = self.Get()) s->SetupAd(name);
  };
  if (auto& load = AdsSeams().loadAdmobData) {
    load(
        [self](std::shared_ptr<GoogleAdmobUnitIdList> list) {
          if (auto* s = self.Get()) s->RegisterUnitIdList(std::move(list));
        },
        done);
  } else {
    done();
  }
}

void GoogleAdmobManager_ContainerApp::RegisterUnitIdList(std::shared_ptr<GoogleAdmobUnitIdList> unitIdList) {
  if (!unitIdList) return;
  std::string name = unitIdList->Name();
  size_t at = name.find('_');
  // A list whose name has no "_" names no episode: it is skipped.
  if (at == std::string::npos) {
    Log::Warning("ZuraviRozorov: the unit id list \"" + name + "\" names no episode (expected PREFIX_EPISODE); skipped");
    return;
  }
  // Takes the part between the first and second "_", or up to the end when there is no second. For
  // "AD_EP1_X", at is 2 and end is 6, so 3 characters from position 3 give "EP1"; "AD_EP1" gives
  // the same key.
  size_t end = name.find('_', at + 1);
  std::string key = name.substr(at + 1, end == std::string::npos ? std::string::npos : end - at - 1);
  // emplace keeps the entry already there, so of two lists for the same episode the first one
  // registered counts.
  _unitIdListSet.emplace(key, std::move(unitIdList));
}

void GoogleAdmobManager_ContainerApp::SetupAd(const std::string& sceneName) {
  if (sceneName == LoadSceneManager::LOBBY_SCENE_NAME) ShowBannerAd(true);
  else UpdateUnitIdList();
}

void GoogleAdmobManager_ContainerApp::UpdateUnitIdList() {
  auto& selected = GameStateSeams().selectedEpisodeId;
  std::optional<std::string> episode = selected ? selected() : std::nullopt;
  // With no episode selected, no lists or no list for this episode, the manager keeps the unit ids
  // it has. Unlike the lobby path, this one only replaces ids and asks for no banner.
  if (!episode || _unitIdListSet.empty()) return;
  auto it = _unitIdListSet.find(*episode);
  if (it == _unitIdListSet.end()) return;
  if (GoogleAdmobManager* m = GoogleAdmobManager::InstanceOrCreate()) m->UpdateUnitIdList(it->second);
}

void GoogleAdmobManager_ContainerApp::Describe(TypeBuilder<GoogleAdmobManager_ContainerApp>& t) {
  t.Doc("The container application's ads, kept across scenes: a footer banner under the lobby with the lobby's "
        "unit ids, and each episode's unit id list (label \"AdmobData\", names PREFIX_EPISODE) while it plays.");
  t.Field("_unitIdList", &GoogleAdmobManager_ContainerApp::_unitIdList);
}

// ---------------------------------------------------------------- clear scene

void GoogleAdmobManager_ClearScene::Initialize() {
  // ShowInterstitial moves on without an ad in test mode, so there is nothing to preload.
  if (GoogleAdmobManagerSDK::IsTestMode()) return;
  if (GoogleAdmobManager* m = GoogleAdmobManager::InstanceOrCreate()) m->PreloadInterstitial();
}

void GoogleAdmobManager_ClearScene::ShowInterstitial() {
  if (SceneObject* w = _adWaitWindow.Get()) w->SetActive(true);
  // Opens the latch for this run before any path can reach LoadScene; left set from an earlier
  // run, it would make LoadScene return at once.
  _movingOn = false;
  GoogleAdmobManager* m = GoogleAdmobManager::Instance();
  if (!AdsNetworkReachable() || GoogleAdmobManagerSDK::IsTestMode() || !m) {
    LoadScene();
    return;
  }
  Ref<GoogleAdmobManager_ClearScene> self(this);
  bool shown = m->ShowLoadedInterstitial(
      [self] {
        if (auto* s = self.Get()) s->LoadScene();
      },
      [self](const AdError&) {
        if (auto* s = self.Get()) s->LoadScene();
      });
  // No interstitial ready (no fill, a failed load): the player moves on without one.
  if (!shown) LoadScene();
}

void GoogleAdmobManager_ClearScene::LoadScene() {
  // Several paths end here: no ad possible, ad finished, ad failed, ad not shown. The latch lets
  // only the first of them change the scene, even if a callback and the false result both arrive.
  if (_movingOn) return;
  _movingOn = true;
  if (SceneObject* w = _adWaitWindow.Get()) w->SetActive(false);
  SceneObject* owner = Owner();
  // A component on the same object that registers a SceneChangeAsyncLoaded method without an
  // argument takes precedence, and the first one found is used. _nextScene is the fallback.
  if (owner)
    for (size_t i = 0; i < owner->ComponentCount(); ++i) {
      Component* c = owner->ComponentAt(i);
      const TypeInfo* info = c && !c->IsGone() ? c->Type() : nullptr;
      const MethodInfo* change = info ? info->FindMethod("SceneChangeAsyncLoaded") : nullptr;
      if (change && change->arg == ArgKind::None) {
        change->call(info->fromComponent(c), MethodArg::None());
        return;
      }
    }
  if (!_nextScene.empty()) LoadSceneManager::LoadEscapeGameScene(_nextScene);
  else Log::Error("ZuraviRozorov: " + (owner ? owner->Name() : std::string("?")) +
                  ": GoogleAdmobManager_ClearScene has no scene-transition component beside it and no _nextScene");
}

void GoogleAdmobManager_ClearScene::Describe(TypeBuilder<GoogleAdmobManager_ClearScene>& t) {
  t.Doc("The clear scene's interstitial: preloaded by Initialize(), shown by ShowInterstitial() (the clear scene's "
        "button) before moving on; without a network, in test mode or with no ad ready it moves on at once.");
  t.Field("_adWaitWindow", &GoogleAdmobManager_ClearScene::_adWaitWindow);
  t.Field("_nextScene", &GoogleAdmobManager_ClearScene::_nextScene);
  t.Method("ShowInterstitial", &GoogleAdmobManager_ClearScene::ShowInterstitial);
}

// ---------------------------------------------------------------- menu house ad

bool ShowAdForMenuWindow::EnableAd() const { return FirebaseProjectSettingManager::IsEnableFirebaseProject(); }

void ShowAdForMenuWindow::OnCreate() {
  if (!EnableAd()) {
    Owner()->SetActive(false);
    return;
  }
  _adImage.Reset(GetComponent<Image>());
  if (auto* button = GetComponent<Button>()) {
    Ref<ShowAdForMenuWindow> self(this);
    button->OnClickEvent().AddListener([self] {
      if (auto* s = self.Get()) s->OpenUrl();
    });
  }
  Initialize();
}

void ShowAdForMenuWindow::Initialize() {
  auto& selected = GameStateSeams().selectedEpisodeId;
  bool inContainer = selected && selected().has_value();
  auto shipped = [this]() -> std::optional<HouseAdList> {
    if (!_adDataBase) return std::nullopt;
    return _adDataBase->View();
  };
  // The shipped list is used when it is forced, when no episode is selected or when there is no
  // remote loader. Otherwise the remote list is requested, and its failure falls back to the
  // localAdDataBase hook, not to the shipped list.
  if (FirebaseProjectSettingManager::ForceUseLoaclAdDataBase() || !inContainer || !AdsSeams().loadRemoteAdDataBase) {
    SetAdInfo(shipped());
    return;
  }
  Ref<ShowAdForMenuWindow> self(this);
  AdsSeams().loadRemoteAdDataBase(
      [self](HouseAdList list) {
        if (auto* s = self.Get()) s->SetAdInfo(std::move(list));
      },
      [self] {
        auto* s = self.Get();
        if (!s) return;
        auto& local = AdsSeams().localAdDataBase;
        s->SetAdInfo(local ? local() : std::nullopt);
      });
}

void ShowAdForMenuWindow::SetAdInfo(std::optional<HouseAdList> adDataBase) {
  _selectedAdDataBase = std::move(adDataBase);
  if (!_selectedAdDataBase || _selectedAdDataBase->empty()) {
    // With no list or an empty one the object is hidden and the completed flag is not set, so
    // SelectAd does not get past its first wait to index a missing list.
    if (Owner()) Owner()->SetActive(false);
    return;
  }
  _isCompletedInitialized = true;
}

void ShowAdForMenuWindow::OnEnable() {
  Engine* engine = Engine::Current();
  if (!engine || !EnableAd()) return;
  // Stops a selection still running from an earlier enable, so that two of them do not both set
  // the picture. Each enable therefore picks again.
  if (_selectAd) engine->StopRoutine(_selectAd);
  _selectAd = engine->StartRoutine(this, SelectAd(this));
}

Routine ShowAdForMenuWindow::SelectAd(ShowAdForMenuWindow* self) {
  // Clears the picture and the record first, so an ad from the previous enable is neither shown
  // nor opened while this one waits.
  self->SetAdData(nullptr);
  auto initialized = [self] { return self->_isCompletedInitialized; };
  co_await WaitUntil(initialized);
  const HouseAdList& list = *self->_selectedAdDataBase;
  // The pick is a copy because the next wait may be long and SetAdInfo can replace the list
  // meanwhile; the reference is not used after this line.
  HouseAd pick = list[static_cast<size_t>(Random().Range(0, static_cast<int>(list.size())))];
  auto settled = [] { return FirebaseManager::SetupState() != SetupStateEnum::None; };
  co_await WaitUntil(settled);
  // After a failed setup the random pick stands. Otherwise the remote value gets a chance to
  // replace it.
  if (FirebaseManager::SetupState() == SetupStateEnum::Failed) self->SetAdData(&pick);
  else self->SetSelectedRemoteConfigAd(pick);
}

void ShowAdForMenuWindow::SetSelectedRemoteConfigAd(HouseAd selectedAdData) {
  Engine* engine = Engine::Current();
  if (!engine) return;
  std::shared_ptr<PendingOperation> fetch = FirebaseManager::FetchDataAsync();
  Ref<ShowAdForMenuWindow> self(this);
  // The lambda captures nothing and takes all it needs as parameters, which are copied into the
  // coroutine. Captures would belong to the lambda object, which is gone when this function
  // returns while the routine still waits.
  auto task = [](Ref<ShowAdForMenuWindow> owner, std::shared_ptr<PendingOperation> op, HouseAd pick) -> Routine {
    co_await WaitFor(op);
    ShowAdForMenuWindow* s = owner.Get();
    if (!s) co_return;
    s->_remoteConfig = FirebaseManager::GetString(AD_CONFIG_NAME);
    // The remote value names an ad by id. With ads "a" and "b", a random pick of "a" and a remote
    // value of "b", "b" is shown; a value matching no id leaves "a".
    if (s->_selectedAdDataBase)
      for (const HouseAd& ad : *s->_selectedAdDataBase)
        if (ad.id == s->_remoteConfig) {
          pick = ad;
          break;
        }
    s->SetAdData(&pick);
  };
  engine->StartRoutine(this, task(self, fetch, std::move(selectedAdData)));
}

// Null clears both the record and the sprite, which also makes a tap do nothing. The record is
// copied, so callers may pass a pointer to a local.
void ShowAdForMenuWindow::SetAdData(const HouseAd* adData) {
  if (adData) _selectedAdData = *adData;
  else _selectedAdData.reset();
  if (Image* image = _adImage.Get()) image->SetSprite(adData ? adData->sprite : Asset<Sprite>());
}

void ShowAdForMenuWindow::OpenUrl() {
  if (!_selectedAdData) return;
  DevicePlatform platform = Device().Platform();
  LoggingAdEvent(AD_CLICK_EVENT_NAME, platform);
  // Every platform other than iOS, desktop included, uses the Android link at index 0.
  const std::string& link = _selectedAdData->links[platform == DevicePlatform::IOS ? 1 : 0];
  // The opener takes only http and https addresses.
  Desktop().OpenUrl(link);
}

void ShowAdForMenuWindow::LoggingAdEvent(const std::string& eventName, DevicePlatform platform) {
  // Without a remote value there is no name to report, as when setup failed before any fetch, so
  // the click goes unlogged but the link still opens.
  if (_remoteConfig.empty()) return;
  FirebaseManager::LogEvent(eventName, {{"adName", _remoteConfig}, {"platform", DevicePlatformName(platform)}});
}

void ShowAdForMenuWindow::Describe(TypeBuilder<ShowAdForMenuWindow>& t) {
  t.Doc("The menu's house ad on a button with an image: one record of the list, at random or named by the remote "
        "key \"menu_window_adname_string\"; a tap opens its store link (http or https only).");
  t.Field("_adDataBase", &ShowAdForMenuWindow::_adDataBase);
  t.Method("OpenUrl", &ShowAdForMenuWindow::OpenUrl);
}

// ---------------------------------------------------------------- native ad

void NativeAdObject::OnEnable() {
  // Runs at each enable, so a panel saved as active in the scene is hidden too.
  if (SceneObject* panel = adNativePanel.Get()) panel->SetActive(false);
}

void NativeAdObject::Describe(TypeBuilder<NativeAdObject>& t) {
  t.Doc("The place of a native ad; none is requested, so its panel is kept hidden.");
  t.Field("adNativePanel", &NativeAdObject::adNativePanel);
  t.Field("_bodyImage", &NativeAdObject::_bodyImage);
  t.Field("_adChoices", &NativeAdObject::_adChoices);
  t.Field("_iconTextures", &NativeAdObject::_iconTextures);
  t.Field("_adHeadline", &NativeAdObject::_adHeadline);
  t.Field("_adCallToAction", &NativeAdObject::_adCallToAction);
  t.Field("_adAdvertiser", &NativeAdObject::_adAdvertiser);
}

}  // namespace zr
