// The layer over the asset delivery system: one callback per operation, the handle registry and its sweep,
// catalogue updates, label loads and the utilities.
#include <chrono>
#include <thread>

#include <gtest/gtest.h>

#include "container/AssetDeliverySDK.h"
#include "support/DeliveryContent.h"
#include "support/DeliveryTestSupport.h"
#include "support/LoopbackServer.h"
#include "support/TestWorld.h"

namespace zr::test {
namespace {

using Releaser = AssetHandleReleaser;

// The fixture prepares and serves the content, but each test calls Start itself, so that it can
// choose the address first. Results are observed in two ways: calls records which callbacks ran
// and in what order, and the static registry lists show which handles were filed. Operations only
// make progress while Settle steps frames, so checks come after it.
class AssetDeliverySDKTest : public DeliveryTest {
 public:
  std::vector<std::string> calls;

  void SetUp() override {
    // The registry's lists are static and outlive a test; handles left by an earlier one would
    // change the sizes checked here.
    ClearHandleRegistry();
    content.AddBundle("Ep1.zip", {{"prefabs/Level1.json", ProbePrefab("Level1", "Level1")},
                                  {"prefabs/Broken.json", "{ \"objects\": [ { \"name\": "}});
    // Both entries lie in the same bundle under different labels. The second file's JSON is cut
    // off, so "Broken" fails when its prefab is built although its download works, while "Ep1"
    // loads.
    content.AddEntry("Ep1/Level1.prefab", "Ep1.zip", "prefabs/Level1.json", {"Ep1"});
    content.AddEntry("Broken/Level.prefab", "Ep1.zip", "prefabs/Broken.json", {"Broken"});
    Serve();
  }
  void TearDown() override { ClearHandleRegistry(); }
  void Serve() {
    // The catalogue text is produced at this moment, so Serve has to be called again after content
    // changes for clients to see the change.
    server.Put("catalog.json", content.CatalogText());
    server.Put("Ep1.zip", content.Bytes("Ep1.zip"));
  }
  void Start(const std::string& base = "") {
    // An empty base means the loopback server. The fixture drops its reference to the previous
    // system before making a new one on the same cache folder; SetService then puts the new one in
    // the engine.
    system.reset();
    AssetDeliverySettings s;
    s.baseAddress = base.empty() ? server.Base() : base;
    s.cacheFolder = dir / "data";
    // Two attempts 5 ms apart and a 500 ms connect timeout keep the cases with an unreachable
    // address short.
    s.fetch.attempts = 2;
    s.fetch.backoffMs = 5;
    s.fetch.connectTimeoutMs = 500;
    system = std::make_shared<AssetDeliverySystem>(world.engine, s);
    world.engine.SetService(system);
  }
  // Steps frames (real time passes for the worker) until nothing is pending, then a few more.
  void Settle() { EXPECT_EQ(SettleDeliveries(world, system.get()), 0u); }
  Action Note(const std::string& what) {
    // The action holds a copy of the text but a plain pointer to the fixture, so it must not run
    // after the test has ended.
    return [this, what] { calls.push_back(what); };
  }
  template <class H>
  std::function<void(H)> NoteWith(const std::string& what) {
    // The handle is ignored, only the call is recorded. H has to be named by the caller, as it
    // can't be deduced from the text.
    return [this, what](H) { calls.push_back(what); };
  }
};

TEST_F(AssetDeliverySDKTest, UpdateCatalogsCallsItsActionExactlyOnceWhateverHappens) {
  struct Case {
    const char* name;
    std::function<void()> arrange;  // after the initialisation
    bool unreachable;               // the initialisation itself fails
    size_t entriesAfter;
  };
  std::vector<Case> cases = {
      {"InitialisationFails", [] {}, true, 0},
      {"CheckFails", [&] {
         // The failure begins only after the first catalogue has loaded, so the check fails but
         // the two entries already held must stay.
         LoopbackServer::Rule r;
         r.status = 500;
         server.SetRule("catalog.json", r);
       }, false, 2},
      {"NothingChanged", [] {}, false, 2},
      {"Updated", [&] {
         // The new entry points to a prefab the bundle already holds, so only the catalogue
         // changes: 2 + 1 = 3 entries. content is shared by the cases, so this one has to come
         // last, or a later one would start with three.
         content.AddEntry("Ep1/Level2.prefab", "Ep1.zip", "prefabs/Level1.json", {"Ep1"});
         Serve();
       }, false, 3},
  };
  for (auto& c : cases) {
    SCOPED_TRACE(c.name);
    // A default rule takes back the status 500 set by CheckFails, so that the next case can
    // initialise.
    server.SetRule("catalog.json", LoopbackServer::Rule());
    calls.clear();
    Start(c.unreachable ? "http://127.0.0.1:1" : "");
    if (!c.unreachable) {
      // Brings the initialisation to its end before arrange changes the server, so the change is
      // met by the update and not by the first load. It also adds its own note, which is why only
      // "completed" is counted below.
      AssetDeliveryBaseSDK::AssetActionSafety(Note("initialised"));
      Settle();
    }
    c.arrange();
    AssetDeliveryCoreSDK::UpdateCatalogs(Note("completed"));
    Settle();
    EXPECT_EQ(std::count(calls.begin(), calls.end(), "completed"), 1);
    // With an unreachable address there is no loaded catalogue to count, so entriesAfter is not
    // used for that case.
    if (!c.unreachable) {
      EXPECT_EQ(system->Catalog()->entries.size(), c.entriesAfter);
    }
  }
}

TEST_F(AssetDeliverySDKTest, FailuresCallTheFailureActionOnceAndNeverTheSuccessAction) {
  struct Case {
    const char* name;
    bool unreachable;
    std::function<void(AssetDeliverySDKTest&)> start;
  };
  using T = AssetDeliverySDKTest;
  std::vector<Case> cases = {
      {"SafetyWithoutInitialisation", true, [](T& t) { AssetDeliveryBaseSDK::AssetActionSafety(t.Note("ok"), t.Note("failed")); }},
      {"SizeWithoutInitialisation", true,
       [](T& t) { AssetDeliveryCoreSDK::GetDownloadSize("Ep1", t.NoteWith<DeliveryOperation<int64_t>>("ok"), t.Note("failed")); }},
      {"SizeOfAnUnknownLabel", false,
       [](T& t) { AssetDeliveryCoreSDK::GetDownloadSize("Ep9", t.NoteWith<DeliveryOperation<int64_t>>("ok"), t.Note("failed")); }},
      {"DownloadOfAnUnknownLabel", false,
       [](T& t) { AssetDeliveryCoreSDK::DownloadingDependencies("Ep9", t.NoteWith<DeliveryHandle>("ok"), t.Note("failed")); }},
      {"DownloadRefused", false,
       [](T& t) {
         // Only the bundle is refused; the catalogue still loads, so the failure comes from the
         // download itself.
         LoopbackServer::Rule r;
         r.status = 404;
         t.server.SetRule("Ep1.zip", r);
         AssetDeliveryCoreSDK::DownloadDependencies("Ep1", t.NoteWith<DeliveryHandle>("ok"), t.Note("failed"));
       }},
      {"InstantiateWithoutInitialisation", true,
       [](T& t) {
         AssetDeliveryCoreSDK::Instantiate("Ep1/Level1.prefab", t.NoteWith<DeliveryOperation<Ref<SceneObject>>>("ok"),
                                           nullptr, false, true, t.Note("failed"));
       }},
      {"InstantiateOfABrokenPrefab", false,
       [](T& t) {
         // The key is known and the bundle can be fetched; what fails is building the object from
         // the cut-off JSON.
         AssetDeliveryCoreSDK::Instantiate("Broken/Level.prefab", t.NoteWith<DeliveryOperation<Ref<SceneObject>>>("ok"),
                                           nullptr, false, true, t.Note("failed"));
       }},
      {"LoadOfAnUnknownKey", false,
       [](T& t) {
         AssetDeliveryCoreSDK::LoadAsset<SceneObject>("Nothing", nullptr,
                                                      t.NoteWith<DeliveryOperation<std::shared_ptr<SceneObject>>>("ok"),
                                                      t.Note("failed"));
       }},
  };
  for (auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Takes back the 404 of DownloadRefused, as the broken prefab case after it needs the bundle.
    server.SetRule("Ep1.zip", LoopbackServer::Rule());
    calls.clear();
    Start(c.unreachable ? "http://127.0.0.1:1" : "");
    // Nothing has been initialised by the test at this point, so the operation has to cope with
    // that itself, in the reachable cases too.
    c.start(*this);
    Settle();
    // Comparing the whole list catches a second "failed" as well as a stray "ok".
    EXPECT_EQ(calls, std::vector<std::string>{"failed"});
  }
}

TEST_F(AssetDeliverySDKTest, EveryHandleIsRegisteredWhenItsOperationCompletesFailuresIncluded) {
  Start();
  DeliveryHandle watched;
  // The callback receives the handle while the download is still running, so a caller can follow
  // its progress; the outcome is read from the kept copy after Settle.
  AssetDeliveryCoreSDK::DownloadingDependencies("Ep1", [&](DeliveryHandle h) {
    watched = h;
    calls.push_back(h.IsDone() ? "handed over done" : "handed over running");
  });
  Settle();
  EXPECT_EQ(calls, std::vector<std::string>{"handed over running"});
  ASSERT_EQ(Releaser::Handle::Handles.size(), 1u);
  EXPECT_TRUE(Releaser::Handle::Handles[0] == watched);
  EXPECT_EQ(watched.Status(), OperationStatus::Succeeded) << watched.Error();

  // Cached now: the size is 0, which is a success.
  AssetDeliveryCoreSDK::GetDownloadSize("Ep1", [&](DeliveryOperation<int64_t> h) {
    calls.push_back("size " + std::to_string(h.Result()));
  }, Note("size failed"));
  // The null success action shows that a caller may leave it out and still receive the failure.
  AssetDeliveryCoreSDK::GetDownloadSize("Ep9", nullptr, Note("unknown"));
  AssetDeliveryCoreSDK::Instantiate("Broken/Level.prefab", nullptr, nullptr, false, true, Note("instance failed"));
  AssetDeliveryCoreSDK::ClearDependencyCache("Nothing", [&](DeliveryOperation<bool> h) {
    calls.push_back(std::string("cleared ") + (h.Result() ? "true" : "false"));
  });
  Settle();
  // The four operations are started together, so the test looks for each note and does not fix the
  // order in which they finish.
  EXPECT_NE(std::find(calls.begin(), calls.end(), "size 0"), calls.end());
  EXPECT_NE(std::find(calls.begin(), calls.end(), "unknown"), calls.end());
  EXPECT_NE(std::find(calls.begin(), calls.end(), "instance failed"), calls.end());
  EXPECT_NE(std::find(calls.begin(), calls.end(), "cleared true"), calls.end());
  EXPECT_EQ(Releaser::Handle::LocationsHandles.size(), 3u) << "two size lookups and the download's, the failed one too";
  // Only the "Ep1" request got as far as a size operation; "Ep9" already failed at its location
  // lookup, so it files a location handle but no size handle.
  EXPECT_EQ(Releaser::Handle::LongHandles.size(), 1u);
  EXPECT_EQ(Releaser::Handle::BooleanHandles.size(), 1u);
  ASSERT_EQ(Releaser::Handle::Instances.size(), 1u) << "a failed instantiation files its null result too";
  EXPECT_FALSE(Releaser::Handle::Instances[0]);
}

TEST_F(AssetDeliverySDKTest, TheSweepUnloadsReleasesEveryListAndSkipsWhatIsAlreadyGone) {
  Start();
  // A Ref turns false once its object is destroyed, which is how the test later sees that the
  // sweep destroyed the kept instance.
  Ref<SceneObject> kept, destroyed;
  AssetDeliveryCoreSDK::Instantiate("Ep1/Level1.prefab", [&](DeliveryOperation<Ref<SceneObject>> h) { kept = h.Result(); });
  AssetDeliveryCoreSDK::Instantiate("Ep1/Level1.prefab", [&](DeliveryOperation<Ref<SceneObject>> h) { destroyed = h.Result(); });
  AssetDeliveryCoreSDK::DownloadDependencies("Ep1", nullptr);
  AssetDeliveryCoreSDK::GetDownloadSize("Ep1", nullptr);
  Settle();
  ASSERT_TRUE(kept && destroyed);
  ASSERT_EQ(Releaser::Handle::Instances.size(), 2u);
  // The registry still lists this instance afterwards, so the sweep meets an entry whose object is
  // gone and must pass over it.
  world.engine.Destroy(destroyed.Get());  // as a scene unload would
  world.Step();
  ASSERT_EQ(Releaser::Handle::Handles.size(), 1u);
  // The released handle stays in the list but is no longer valid, the second kind of entry the
  // sweep has to skip.
  Releaser::Handle::Handles[0].Release();  // released elsewhere already
  EXPECT_FALSE(Releaser::Handle::Handles[0].IsValid());

  // Taken after the release above, so that the difference counts the sweep's releases alone.
  const int releasesBefore = system->ReleaseCalls();
  Releaser::ReleaseAllHandles(false);
  EXPECT_EQ(system->UnloadAllBundlesCalls(), 1);
  EXPECT_EQ(system->UnloadUnusedAssetsCalls(), 1);
  EXPECT_EQ(system->LoadedBundleCount(), 0u);
  EXPECT_EQ(system->ReleaseCalls() - releasesBefore, 3)
      << "two location handles and one size handle; the download handle was no longer valid";
  EXPECT_EQ(system->InstanceReleaseCalls(), 1) << "only the live instance is released";
  EXPECT_FALSE(kept) << "released instances are destroyed";
  for (auto* list : {&Releaser::Handle::Handles, &Releaser::Handle::SpriteAtlasHandles}) EXPECT_TRUE(list->empty());
  EXPECT_TRUE(Releaser::Handle::LocationsHandles.empty());
  EXPECT_TRUE(Releaser::Handle::LongHandles.empty());
  EXPECT_TRUE(Releaser::Handle::Instances.empty());

  // An empty registry: only the two unload calls.
  Releaser::ReleaseAllHandles(false);
  EXPECT_EQ(system->UnloadAllBundlesCalls(), 2);
  EXPECT_EQ(system->UnloadUnusedAssetsCalls(), 2);
  EXPECT_EQ(system->ReleaseCalls() - releasesBefore, 3);
  EXPECT_EQ(system->InstanceReleaseCalls(), 1);
}

TEST_F(AssetDeliverySDKTest, ALabelLoadThatFailsCallsTheFailureThenTheSuccessAction) {
  Start();
  std::vector<std::string> loaded;
  AssetDeliveryCoreSDK::LoadAssetsByLabel<SceneObject>(
      "Broken", [&](std::shared_ptr<SceneObject> o) { loaded.push_back(o->Name()); },
      NoteWith<DeliveryOperation<std::vector<std::shared_ptr<SceneObject>>>>("release"),
      NoteWith<DeliveryOperation<std::vector<std::shared_ptr<SceneObject>>>>("succeeded"), Note("failed"));
  Settle();
  // The success action runs last even though the load failed, so a caller cannot take it as a sign
  // that assets arrived.
  EXPECT_EQ(calls, (std::vector<std::string>{"release", "failed", "succeeded"}));
  calls.clear();
  AssetDeliveryCoreSDK::LoadAssetsByLabel<SceneObject>(
      "Ep1", [&](std::shared_ptr<SceneObject> o) { loaded.push_back(o->Name()); }, nullptr,
      NoteWith<DeliveryOperation<std::vector<std::shared_ptr<SceneObject>>>>("succeeded"), Note("failed"));
  Settle();
  EXPECT_EQ(calls, std::vector<std::string>{"succeeded"});
  // loaded is not cleared between the two loads, so the single name also shows that the failed
  // load handed over no asset.
  EXPECT_EQ(loaded, std::vector<std::string>{"Level1"});
}

TEST_F(AssetDeliverySDKTest, UtilitiesRewriteAddressesDestroyChildrenAndClearTheCache) {
  struct PathCase {
    std::string id, expected;
  };
  // The part from the last slash on is appended to the new base: "a/b" gives the base plus "/b".
  // An id without a slash has no such part and gives the base alone.
  for (auto& c : std::vector<PathCase>{{"Ep1.zip", "http://mirror"},
                                       {"http://host/base/Ep1.zip", "http://mirror/Ep1.zip"},
                                       {"a/b", "http://mirror/b"}})
    EXPECT_EQ(AssetDeliveryUtilitySDK::CustomizedPath("http://mirror", c.id), c.expected) << c.id;

  // Served from a second server under the same names.
  LoopbackServer mirror;
  // The mirror holds the bundle but no catalogue, so the catalogue still has to come from the
  // first server; the request counts below show that the bundle did not.
  mirror.Put("Ep1.zip", content.Bytes("Ep1.zip"));
  Start();
  AssetDeliveryUtilitySDK::CustomizeRemotePath(mirror.Base());
  Settle();
  AssetDeliveryCoreSDK::DownloadDependencies("Ep1", NoteWith<DeliveryHandle>("downloaded"));
  Settle();
  EXPECT_EQ(calls, std::vector<std::string>{"downloaded"});
  EXPECT_EQ(mirror.Requests("Ep1.zip"), 1);
  EXPECT_EQ(server.Requests("Ep1.zip"), 0);

  SceneObject* list = world.Make("List");
  for (int i = 0; i < 3; ++i) world.MakeProbed("Child" + std::to_string(i), list);
  AssetDeliveryUtilitySDK::DestroyChildren(&list->GetTransform());
  // As after Destroy, a frame is stepped before the result is read.
  world.Step();
  EXPECT_EQ(list->ChildCount(), 0u);

  AssetDeliveryUtilitySDK::ClearCacheAll(false);
  // The start value of -1 tells a size of 0 that was reported from a callback that never ran.
  int64_t size = -1;
  AssetDeliveryCoreSDK::GetDownloadSize("Ep1", [&](DeliveryOperation<int64_t> h) { size = h.Result(); });
  Settle();
  // With false the downloaded bundle stays cached, so there is still nothing to download.
  EXPECT_EQ(size, 0);
  AssetDeliveryUtilitySDK::ClearCacheAll(true);
  EXPECT_TRUE(Releaser::Handle::Handles.empty());
  AssetDeliveryCoreSDK::GetDownloadSize("Ep1", [&](DeliveryOperation<int64_t> h) { size = h.Result(); });
  Settle();
  // With true the cache is emptied, so the whole bundle counts as still to be downloaded.
  EXPECT_EQ(size, content.Size("Ep1.zip"));
}

}  // namespace
}  // namespace zr::test
