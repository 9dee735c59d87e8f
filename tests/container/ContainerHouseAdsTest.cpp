// The container's house ads as the menus receive them: the catalogue's downloadable list, and the list shipped
// with the application when the catalogue has none or cannot be reached.
#include <chrono>
#include <optional>
#include <thread>

#include <gtest/gtest.h>

#include "ads/AdScreens.h"
#include "ads/AdsTypes.h"
#include "container/AssetDeliverySDK.h"
#include "container/ContainerAppManager.h"
#include "container/DataStore.h"
#include "game_registry.h"
#include "support/DeliveryContent.h"
#include "support/DeliveryTestSupport.h"
#include "support/LoopbackServer.h"
#include "support/TestWorld.h"

namespace zr::test {
namespace {

const char* SVG = "<svg xmlns='http://www.w3.org/2000/svg' width='8' height='8'><rect width='8' height='8'/></svg>";

const char* REMOTE_LIST = R"({ "type": "AdDataBase", "itemList": [
  { "$type": "AdData", "id": "lighthouse", "name": "AdData_lighthouse",
    "_links": ["https://example.org/a/lighthouse", "https://example.org/i/lighthouse"], "_sprite": "images/ad.svg" },
  { "$type": "AdData", "id": "short", "name": "AdData_short", "_links": ["https://example.org/a/short"] } ] })";

class ContainerHouseAdsTest : public DeliveryTest {
 public:
  void SetUp() override {
    RegisterAllTypes();
    ContainerAppManager::LocalAdDataBase = nullptr;
  }
  void TearDown() override { ContainerAppManager::LocalAdDataBase = nullptr; }

  void Serve(bool withRemoteList) {
    std::map<std::string, std::string> files = {{"images/ad.svg", SVG}};
    if (withRemoteList) files["data/AdDataBase_Remote.json"] = REMOTE_LIST;
    content.AddBundle("Catalog.zip", files);
    content.AddEntry("Catalog/images/ad.svg", "Catalog.zip", "images/ad.svg", {"Catalog"});
    if (withRemoteList)
      content.AddEntry(REMOTE_AD_DATA_BASE_KEY, "Catalog.zip", "data/AdDataBase_Remote.json", {"Catalog"});
    server.Put("catalog.json", content.CatalogText());
    server.Put("Catalog.zip", content.Bytes("Catalog.zip"));
    AssetDeliverySettings s;
    s.baseAddress = server.Base();
    s.cacheFolder = dir / "data";
    s.fetch.attempts = 1;
    s.fetch.connectTimeoutMs = 500;
    system = std::make_shared<AssetDeliverySystem>(world.engine, s);
    world.engine.SetService(system);
  }
  void Settle() { SettleDeliveries(world, system.get()); }

  // Asks for the catalogue's list; the outcome: the list, or nullopt when the failure callback ran.
  struct Outcome {
    int loadedCalls = 0, failedCalls = 0;
    HouseAdList list;
  };
  Outcome LoadRemote() {
    Outcome out;
    auto& load = AdsSeams().loadRemoteAdDataBase;
    EXPECT_TRUE(static_cast<bool>(load)) << "the ads connect the catalogue's house-ad list";
    if (!load) return out;
    load(
        [&out](HouseAdList list) {
          ++out.loadedCalls;
          out.list = std::move(list);
        },
        [&out] { ++out.failedCalls; });
    Settle();
    return out;
  }
};

TEST_F(ContainerHouseAdsTest, TheMenusGetTheCataloguesHouseAdsWithTheirLinksAndPictures) {
  Serve(true);
  Outcome got = LoadRemote();
  EXPECT_EQ(got.loadedCalls, 1);
  EXPECT_EQ(got.failedCalls, 0);
  ASSERT_EQ(got.list.size(), 2u);
  EXPECT_EQ(got.list[0].id, "lighthouse");
  EXPECT_EQ(got.list[0].links[0], "https://example.org/a/lighthouse");
  EXPECT_EQ(got.list[0].links[1], "https://example.org/i/lighthouse");
  EXPECT_TRUE(static_cast<bool>(got.list[0].sprite)) << "the picture comes from the catalogue's bundle";
  // A record with one link: the other platform's link is empty (the opener refuses it), not taken from elsewhere.
  EXPECT_EQ(got.list[1].links[0], "https://example.org/a/short");
  EXPECT_EQ(got.list[1].links[1], "");
}

TEST_F(ContainerHouseAdsTest, WithoutTheCataloguesListTheMenusFallBackToTheShippedOne) {
  Serve(false);
  Outcome got = LoadRemote();
  EXPECT_EQ(got.loadedCalls, 0);
  EXPECT_EQ(got.failedCalls, 1);

  // The shipped list (ContainerAppManager._localAdDataBase) is what the menu then shows; a missing record in it
  // is skipped. Without one, there is nothing to show.
  auto& local = AdsSeams().localAdDataBase;
  ASSERT_TRUE(static_cast<bool>(local));
  EXPECT_FALSE(local().has_value());
  auto shipped = std::make_shared<DataStore::AdDataBase>();
  auto study = std::make_shared<DataStore::AdData>();
  study->Initialize("study", {"https://example.org/a/study", "https://example.org/i/study"}, Asset<Sprite>());
  shipped->itemList = {nullptr, study};
  ContainerAppManager::LocalAdDataBase = shipped;
  std::optional<HouseAdList> list = local();
  ASSERT_TRUE(list.has_value());
  ASSERT_EQ(list->size(), 1u);
  EXPECT_EQ((*list)[0].id, "study");
  EXPECT_EQ((*list)[0].links[1], "https://example.org/i/study");
}

}  // namespace
}  // namespace zr::test
