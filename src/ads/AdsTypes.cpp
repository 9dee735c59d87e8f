#include "ads/AdsTypes.h"

#include <memory>

#include "ads/AdScreens.h"
#include "ads/GoogleAdmobManager.h"
#include "ads/GoogleAdmobManager_EscapeGame.h"
#include "container/AssetDeliverySDK.h"
#include "level_flow/LevelFlowSeams.h"
#include "platform/runtime/Engine.h"
#include "platform/scene/Registry.h"
#include "services/ServiceSeams.h"

namespace zr {

void ConnectAdsSeams() {
  LevelFlowHooks& flow = LevelFlowSeams();
  flow.initializeInGameAds = [](Component* admob) {
    if (auto* ads = dynamic_cast<GoogleAdmobManager_EscapeGame*>(admob)) ads->Initialize();
  };
  // A menu placed from a prefab cannot name the level's ad object: without one it asks the level's ad component.
  flow.showInterstitialIfCooldown = [](Component* admob) {
    auto* ads = dynamic_cast<GoogleAdmobManager_EscapeGame*>(admob);
    if (!admob)
      if (Engine* engine = Engine::Current()) ads = engine->FindFirstLive<GoogleAdmobManager_EscapeGame>();
    if (ads) ads->ShowInterstitialIfCooldown();
  };
  flow.initializeClearSceneAds = [] { GoogleAdmobManager_ClearScene::Initialize(); };
  ServiceSeams().applyRemoteSettings = [](RemoteFetchStatus status, const nlohmann::json& body) {
    GoogleAdmobManager::SetAdsTestFlag(status, body);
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
