/*
 * Connects the ads to the rest of the application by filling in hooks for the level flow, the
 * remote settings and the house-ad lists, and adds the ad types to the type registry. The lambdas
 * forward a call to an ad component, to the container's shipped list or to the asset delivery
 * system, and hand the results back through callbacks. RegisterAdsTypes ends by connecting the
 * hooks, so one call to it does both.
 */
#include "ads/AdsTypes.h"

#include <memory>

#include "ads/AdScreens.h"
#include "ads/GoogleAdmobManager.h"
#include "ads/GoogleAdmobManager_EscapeGame.h"
#include "container/AssetDeliverySDK.h"
#include "container/ContainerAppManager.h"
#include "container/DataStore.h"
#include "platform/core/Log.h"
#include "level_flow/LevelFlowSeams.h"
#include "platform/runtime/Engine.h"
#include "platform/scene/Registry.h"
#include "services/ServiceSeams.h"

namespace zr {

HouseAdList HouseAdsFromCatalogue(const DataStore::AdDataBase& list) {
  HouseAdList out;
  for (const auto& record : list.itemList) {
    if (!record) continue;
    HouseAd ad;
    ad.id = record->id;
    // Both bounds matter: a HouseAd has two link places, so a third catalogue link is dropped,
    // while a record with one link leaves the iOS place empty.
    for (size_t i = 0; i < ad.links.size() && i < record->_links.size(); ++i) ad.links[i] = record->_links[i];
    ad.sprite = record->_sprite;
    out.push_back(std::move(ad));
  }
  return out;
}

// Each hook is assigned rather than appended to, so a second call leaves the same connections as
// the first.
void ConnectAdsSeams() {
  LevelFlowHooks& flow = LevelFlowSeams();
  flow.initializeInGameAds = [](Component* admob) {
    if (auto* ads = dynamic_cast<GoogleAdmobManager_EscapeGame*>(admob)) ads->Initialize();
  };
  // A menu placed from a prefab cannot name the level's ad object: without one it asks the level's ad component.
  flow.showInterstitialIfCooldown = [](Component* admob) {
    auto* ads = dynamic_cast<GoogleAdmobManager_EscapeGame*>(admob);
    // The search runs only for a null argument. A component of another type leaves ads null, and
    // then nothing is shown.
    if (!admob)
      if (Engine* engine = Engine::Current()) ads = engine->FindFirstLive<GoogleAdmobManager_EscapeGame>();
    if (ads) ads->ShowInterstitialIfCooldown();
  };
  flow.initializeClearSceneAds = [] { GoogleAdmobManager_ClearScene::Initialize(); };
  ServiceSeams().applyRemoteSettings = [](RemoteFetchStatus status, const nlohmann::json& body) {
    GoogleAdmobManager::SetAdsTestFlag(status, body);
  };
  // The container's house ads: the list shipped with the application (ContainerAppManager._localAdDataBase), and
  // the catalogue's downloadable one.
  AdsSeams().localAdDataBase = []() -> std::optional<HouseAdList> {
    const std::shared_ptr<DataStore::AdDataBase>& local = ContainerAppManager::LocalAdDataBase;
    // The empty optional says that the application ships no list, which differs from a shipped
    // list without entries.
    if (!local) return std::nullopt;
    return HouseAdsFromCatalogue(*local);
  };
  AdsSeams().loadRemoteAdDataBase = [](std::function<void(HouseAdList)> loaded, std::function<void()> failed) {
    // The flag is shared on the heap because the success and failure callbacks are separate
    // objects that must see the same value. Whichever reports first wins, and a later report is
    // ignored.
    auto once = std::make_shared<bool>(false);
    auto fail = [once, failed] {
      if (*once) return;
      *once = true;
      Log::Warning(std::string("ads: the house-ad list \"") + REMOTE_AD_DATA_BASE_KEY +
                   "\" could not be loaded; the shipped list is used");
      if (failed) failed();
    };
    AssetDeliveryCoreSDK::LoadAsset<DataStore::AdDataBase>(
        REMOTE_AD_DATA_BASE_KEY, nullptr,
        [once, loaded, fail](DeliveryOperation<std::shared_ptr<DataStore::AdDataBase>> h) {
          const std::shared_ptr<DataStore::AdDataBase>& list = h.Result();
          // An operation can end without a list, and that counts as a failure too, so the caller
          // still gets an answer.
          if (!list) {
            fail();
            return;
          }
          if (*once) return;
          *once = true;
          if (loaded) loaded(HouseAdsFromCatalogue(*list));
        },
        fail);
  };
  // The unit id lists of the episodes come from the asset delivery system under one label; the completion
  // follows once, whether the load worked or not.
  AdsSeams().loadAdmobData = [](std::function<void(std::shared_ptr<GoogleAdmobUnitIdList>)> each,
                                std::function<void()> done) {
    auto once = std::make_shared<bool>(false);
    auto finish = [once, done] {
      if (*once) return;
      *once = true;
      if (done) done();
    };
    // finish serves as both the completion and the failure callback, and its flag keeps done to a
    // single run if both arrive.
    AssetDeliveryCoreSDK::LoadAssetsByLabel<GoogleAdmobUnitIdList>(
        GoogleAdmobManager_ContainerApp::ADMOB_DATA_LABEL, each, nullptr,
        [finish](DeliveryOperation<std::vector<std::shared_ptr<GoogleAdmobUnitIdList>>>) { finish(); }, finish);
  };
}

void RegisterAdsTypes() {
  auto& r = TypeRegistry::Instance();
  r.Record<GoogleAdmobUnitIdList>("GoogleAdmobUnitIdList");
  r.Component<GoogleAdmobManager>("GoogleAdmobManager");
  r.Component<GDPR>("GDPR");
  r.Component<GoogleAdmobManager_EscapeGame>("GoogleAdmobManager_EscapeGame");
  r.Component<GoogleAdmobManager_ContainerApp>("GoogleAdmobManager_ContainerApp");
  r.Component<GoogleAdmobManager_ClearScene>("GoogleAdmobManager_ClearScene");
  r.Record<HouseAdData>("HouseAdData");
  r.Record<HouseAdDataBase>("HouseAdDataBase");
  r.Component<ShowAdForMenuWindow>("ShowAdForMenuWindow");
  r.Component<NativeAdObject>("NativeAdObject");
  ConnectAdsSeams();
}

}  // namespace zr
