// The asset delivery system against a loopback server of the test's own: downloads with progress, the cache,
// hash checks, resumption, time-outs and refusals, catalogue problems, loads, instances and unloading.
#include <zip.h>

#include <chrono>
#include <filesystem>
#include <thread>

#include <gtest/gtest.h>

#include "platform/PlatformTypes.h"
#include "platform/services/AssetDelivery.h"
#include "platform/ui/Graphics.h"
#include "support/DeliveryContent.h"
#include "support/LoopbackServer.h"
#include "support/TestWorld.h"

namespace zr::test {
namespace {

namespace fs = std::filesystem;

// A test fills content with bundles and entries, publishes them with Serve, creates the system
// with Start and steps frames with Wait until a handle is done. Members are built from top to
// bottom and destroyed in reverse: content needs dir, and dir outlives everything that works in
// it. The server and the world last for the whole test, so request counts and log entries add up
// over several Starts.
class AssetDeliveryTest : public ::testing::Test {
 protected:
  TempDir dir;
  TestWorld world;
  LoopbackServer server;
  DeliveryContent content{dir};
  std::shared_ptr<AssetDeliverySystem> system;

  // Two bundles for label "Ep1": the level (a prefab) and a large picture bundle it depends on.
  void MakeEpisode() {
    content.AddBundle("Ep1.zip", {{"prefabs/Level1.json", ProbePrefab("Level1", "Level1")},
                                  {"prefabs/Level2.json", ProbePrefab("Level2", "Level2")}});
    content.AddBundle("Ep1_pictures.zip", {{"images/wall.bin", NoiseBytes(300000)}});
    content.AddEntry("Ep1/Level1.prefab", "Ep1.zip", "prefabs/Level1.json", {"Ep1"}, {"Ep1_pictures.zip"});
    // Level2 does not need the picture bundle, so tests that ask for Level2 alone involve Ep1.zip
    // only, and those that ask for Level1 involve both.
    content.AddEntry("Ep1/Level2.prefab", "Ep1.zip", "prefabs/Level2.json", {"Ep1"});
    Serve();
  }
  void Serve() {
    // The catalogue text is made at this moment, so entries added later reach the server only when
    // Serve is called again.
    server.Put("catalog.json", content.CatalogText());
    for (auto& b : content.Catalog().bundles) server.Put(b.name, content.Bytes(b.name));
  }
  int64_t EpisodeSize() const { return content.Size("Ep1.zip") + content.Size("Ep1_pictures.zip"); }

  // The limits fit the tests' rules: a reply delayed by 2000 ms exceeds the 300 ms stall limit,
  // and three attempts 10 ms apart stay quick.
  FetchOptions QuickFetch() const {
    FetchOptions o;
    o.connectTimeoutMs = 1000;
    o.stallTimeoutMs = 300;
    o.attempts = 3;
    o.backoffMs = 10;
    return o;
  }
  // May be called repeatedly within a test to act as a restart. The same data name keeps the cache
  // of the earlier run; another name begins with an empty one.
  void Start(const std::string& base = "", const std::string& data = "data") {
    system.reset();
    AssetDeliverySettings s;
    s.baseAddress = base.empty() ? server.Base() : base;
    s.cacheFolder = dir / data;
    s.fetch = QuickFetch();
    system = std::make_shared<AssetDeliverySystem>(world.engine, s);
    // Registering with the engine replaces the system of an earlier Start and lets the frames
    // stepped in Wait complete its operations.
    world.engine.SetService(system);
  }
  // Steps frames until the handle is done (real time passes for the worker); each frame runs probe.
  void Wait(const DeliveryHandle& h, const std::function<void()>& probe = nullptr) {
    // The limit is wall-clock time, not a number of frames, because the transfers run on a worker
    // that does not follow the test's frames.
    auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!h.IsDone() && std::chrono::steady_clock::now() < end) {
      world.Step();
      // The probe also runs after the frame in which the handle completes, so the last progress
      // value is seen too.
      if (probe) probe();
      if (!h.IsDone()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    // A failed ASSERT leaves this helper only; the calling test goes on and has to check the
    // status itself.
    ASSERT_TRUE(h.IsDone()) << "the operation never completed";
  }
  // Takes a key or a label. Tests call it straight after Start without Initialize, so the first
  // call also waits for the catalogue to be read.
  LocationList Locations(const std::string& keyOrLabel) {
    auto h = system->LoadResourceLocations(keyOrLabel);
    Wait(h);
    EXPECT_EQ(h.Status(), OperationStatus::Succeeded) << h.Error();
    return h.Result();
  }
  static LoopbackServer::Rule Rule(int status, int delayMs) {
    LoopbackServer::Rule r;
    r.status = status;
    r.delayMs = delayMs;
    return r;
  }
  // Searches the entries of the whole test, including those written before the latest Start.
  bool Logged(const std::string& part) {
    for (auto& e : world.log->Entries())
      if (e.text.find(part) != std::string::npos) return true;
    return false;
  }
  // Catalogue requests are left out, as every new start may ask for the catalogue again without
  // downloading a bundle.
  int BundleRequests() const { return server.Requests("Ep1.zip") + server.Requests("Ep1_pictures.zip"); }
};

TEST_F(AssetDeliveryTest, DownloadReportsGrowingProgressInBytesEndingAtTheCatalogueSize) {
  MakeEpisode();
  Start();
  auto at = Locations("Ep1");
  ASSERT_EQ(at.size(), 2u);
  // The entry named only the picture bundle as a dependency; the location puts the entry's own
  // bundle in front of it.
  EXPECT_EQ(at[0].dependencies, (std::vector<std::string>{"Ep1.zip", "Ep1_pictures.zip"}));

  auto size = system->GetDownloadSize(at);
  Wait(size);
  // Both locations need Ep1.zip, yet it is counted once: the total is one Ep1.zip plus one picture
  // bundle.
  EXPECT_EQ(size.Result(), EpisodeSize());

  auto download = system->DownloadDependencies(at);
  std::vector<int64_t> seen;
  // Read before any frame has run, so it shows whether the call itself completed the handle.
  bool doneInsideStart = download.IsDone();
  Wait(download, [&] { seen.push_back(download.GetDownloadStatus().downloadedBytes); });
  EXPECT_FALSE(doneInsideStart) << "completion comes in a later frame";
  ASSERT_EQ(download.Status(), OperationStatus::Succeeded) << download.Error();
  ASSERT_FALSE(seen.empty());
  // Equal neighbours are allowed, since a frame may pass without new bytes; a drop is not.
  EXPECT_TRUE(std::is_sorted(seen.begin(), seen.end()));
  DownloadStatus status = download.GetDownloadStatus();
  EXPECT_EQ(status.totalBytes, EpisodeSize());
  EXPECT_EQ(status.downloadedBytes, EpisodeSize());
  EXPECT_FLOAT_EQ(download.PercentComplete(), 1.0f);
  EXPECT_EQ(ReadBytes(fs::path(system->BundleFolder()) / "Ep1_pictures.zip"), content.Bytes("Ep1_pictures.zip"));
}

TEST_F(AssetDeliveryTest, ASecondStartUsesTheCacheAndRefetchesACachedBundleWhoseBytesChanged) {
  MakeEpisode();
  Start();
  auto first = system->DownloadDependencies(Locations("Ep1"));
  Wait(first);
  ASSERT_EQ(first.Status(), OperationStatus::Succeeded) << first.Error();
  // The server outlives the restart below, so its counter can be compared before and after.
  const int requests = BundleRequests();

  Start();  // a new start over the same data folder
  auto size = system->GetDownloadSize(Locations("Ep1"));
  Wait(size);
  EXPECT_EQ(size.Status(), OperationStatus::Succeeded);
  EXPECT_EQ(size.Result(), 0);
  auto again = system->DownloadDependencies(Locations("Ep1"));
  Wait(again);
  EXPECT_EQ(again.Status(), OperationStatus::Succeeded) << again.Error();
  // The total covers what has to be fetched and not what the locations need, so a full cache gives
  // 0.
  EXPECT_EQ(again.GetDownloadStatus().totalBytes, 0);
  EXPECT_EQ(BundleRequests(), requests) << "nothing is downloaded";

  // One byte of the cached copy changes: the next start checks the bytes, refuses them and fetches again.
  fs::path cached = fs::path(system->BundleFolder()) / "Ep1.zip";
  std::string bytes = ReadBytes(cached);
  // XOR with a non-zero value always changes the byte and leaves the length alone, so a check of
  // the file size cannot notice it.
  bytes[bytes.size() / 2] ^= 0x55;
  // The temporary stream is closed at the end of this statement, so the changed bytes are on disk
  // before the next Start reads them.
  std::ofstream(cached, std::ios::binary) << bytes;
  Start();
  // Only Ep1.zip is needed for this key, so the damaged bundle is the one that is fetched.
  auto repaired = system->DownloadDependencies(Locations("Ep1/Level2.prefab"));
  Wait(repaired);
  EXPECT_EQ(repaired.Status(), OperationStatus::Succeeded) << repaired.Error();
  // One request from the first download and one for the repair; the second start added none.
  EXPECT_EQ(server.Requests("Ep1.zip"), 2);
  EXPECT_EQ(ReadBytes(cached), content.Bytes("Ep1.zip"));
  EXPECT_TRUE(Logged("does not match the catalogue's SHA-256"));
}

struct HashCase {
  const char* name;
  int wrongTimes;  // requests that get other bytes
  bool succeeds;
};
// GoogleTest finds this by name and prints the case's name in messages in place of its raw bytes.
void PrintTo(const HashCase& c, std::ostream* os) { *os << c.name; }

class WrongHash : public AssetDeliveryTest, public ::testing::WithParamInterface<HashCase> {};

TEST_P(WrongHash, BytesThatDoNotMatchAreRefusedAndFetchedAgain) {
  MakeEpisode();
  const auto& c = GetParam();
  LoopbackServer::Rule rule;
  // The replacement has the length of the real bundle, so only the hash can tell them apart.
  rule.otherBytes = NoiseBytes(static_cast<size_t>(content.Size("Ep1.zip")), 99);
  // With 1 the second request gets the right bytes; with -1 every request gets wrong ones.
  rule.times = c.wrongTimes;
  server.SetRule("Ep1.zip", rule);
  Start();
  auto download = system->DownloadDependencies(Locations("Ep1/Level2.prefab"));
  int completions = 0;
  download.OnCompleted([&] { ++completions; });
  Wait(download);
  // Two further frames give a wrongly repeated completion the chance to show up in the count.
  world.Step(2);
  EXPECT_EQ(completions, 1);
  // Two requests in both cases: wrong then right, or wrong twice and given up. A hash refusal is
  // therefore retried once, even though the fetch options allow three attempts.
  EXPECT_EQ(server.Requests("Ep1.zip"), 2) << "fetched a second time after the refusal";
  fs::path cached = fs::path(system->BundleFolder()) / "Ep1.zip";
  if (c.succeeds) {
    EXPECT_EQ(download.Status(), OperationStatus::Succeeded) << download.Error();
    EXPECT_EQ(ReadBytes(cached), content.Bytes("Ep1.zip"));
  } else {
    EXPECT_EQ(download.Status(), OperationStatus::Failed);
    EXPECT_NE(download.Error().find("SHA-256"), std::string::npos) << download.Error();
    EXPECT_NE(download.Error().find("refused"), std::string::npos) << download.Error();
    EXPECT_FALSE(fs::exists(cached)) << "refused bytes are never kept";
    // The rule is still in force here, so a load that asks the server again gets the same wrong
    // bytes and has to fail as well.
    auto load = system->LoadAsset<SceneObject>("Ep1/Level2.prefab");
    Wait(load);
    EXPECT_EQ(load.Status(), OperationStatus::Failed) << "nor used";
  }
}

// The last argument names each case in the test list; GoogleTest requires such names to be unique
// and without spaces.
INSTANTIATE_TEST_SUITE_P(Cases, WrongHash,
                         ::testing::Values(HashCase{"OnceThenRight", 1, true}, HashCase{"Always", -1, false}),
                         [](const auto& info) { return std::string(info.param.name); });

struct ResumeCase {
  const char* name;
  bool cut;  // the connection is cut (else the body is complete but short)
};
void PrintTo(const ResumeCase& c, std::ostream* os) { *os << c.name; }

class Resume : public AssetDeliveryTest, public ::testing::WithParamInterface<ResumeCase> {};

TEST_F(AssetDeliveryTest, AServerThatIgnoresRangeRequestsIsAskedForTheWholeFileAgain) {
  MakeEpisode();
  LoopbackServer::Rule cut, whole;
  // The first reply breaks off after a third of the file, which leaves a partial download to
  // resume.
  cut.cutAfter = content.Size("Ep1_pictures.zip") / 3;
  whole.ignoreRange = true;
  // One rule per request, in order: a cut reply, the whole file in answer to the range request,
  // then the whole file in answer to a plain request. Adding the second reply to the third already
  // held would give a damaged file, so the partial download has to be dropped.
  server.QueueRules("Ep1_pictures.zip", {cut, whole, whole});
  Start();
  auto download = system->DownloadDependencies(Locations("Ep1/Level1.prefab"));
  Wait(download);
  ASSERT_EQ(download.Status(), OperationStatus::Succeeded) << download.Error();
  auto ranges = server.Ranges("Ep1_pictures.zip");
  EXPECT_EQ(server.Ranges("Ep1_pictures.zip"),
            (std::vector<std::string>{"", "bytes=" + std::to_string(content.Size("Ep1_pictures.zip") / 3) + "-", ""}))
      << "after the whole file came back for a range, the next attempt starts from the first byte";
  EXPECT_EQ(ReadBytes(fs::path(system->BundleFolder()) / "Ep1_pictures.zip"), content.Bytes("Ep1_pictures.zip"));
}

TEST_P(Resume, AnInterruptedTransferGoesOnWithARangeRequestFromWhereItStopped) {
  MakeEpisode();
  const int64_t size = content.Size("Ep1_pictures.zip");
  const int64_t half = size / 2;
  // The rule applies to one request, so the second is answered normally. The conditional below
  // yields the field itself, so half is stored either as the point of the cut or as the shortened
  // length.
  LoopbackServer::Rule rule;
  rule.times = 1;
  (GetParam().cut ? rule.cutAfter : rule.truncateTo) = half;
  server.SetRule("Ep1_pictures.zip", rule);
  Start();
  auto download = system->DownloadDependencies(Locations("Ep1/Level1.prefab"));
  Wait(download);
  ASSERT_EQ(download.Status(), OperationStatus::Succeeded) << download.Error();
  auto ranges = server.Ranges("Ep1_pictures.zip");
  for (auto& r : ranges) std::printf("range [%s]\n", r.c_str());
  for (auto& e : world.log->Entries()) std::printf("log %s\n", e.text.c_str());
  ASSERT_EQ(ranges.size(), 2u);
  EXPECT_EQ(ranges[0], "");
  // Byte positions count from 0, so after half bytes the next one needed has the number half. For
  // a file of 301 bytes, half is 150 and "bytes=150-" brings the remaining 151.
  EXPECT_EQ(ranges[1], "bytes=" + std::to_string(half) + "-");
  // The sum of both replies, half and size minus half, is exactly the file.
  EXPECT_EQ(server.BytesSent("Ep1_pictures.zip"), size) << "no byte is sent twice";
  EXPECT_EQ(ReadBytes(fs::path(system->BundleFolder()) / "Ep1_pictures.zip"), content.Bytes("Ep1_pictures.zip"));
}

INSTANTIATE_TEST_SUITE_P(Cases, Resume,
                         ::testing::Values(ResumeCase{"TruncatedBody", false}, ResumeCase{"CutConnection", true}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(AssetDeliveryTest, FailedTransfersEndWithOneFailureNamingTheAddress) {
  MakeEpisode();
  struct Case {
    const char* name;
    std::function<void()> arrange;
    std::string base;      // "" for the server
    std::string reason;    // part of the error
    int requests;          // requests the server sees for the bundle (-1: not counted)
  };
  const std::string closed = "http://127.0.0.1:1";
  // Time-outs and 503 may pass, so they use all three attempts; 404 is taken as final after one
  // request.
  std::vector<Case> cases = {
      {"SlowServer", [&] { server.SetRule("Ep1.zip", Rule(0, 2000)); }, "", "timed out", 3},
      {"NotFound", [&] { server.SetRule("Ep1.zip", Rule(404, 0)); }, "", "HTTP 404", 1},
      {"ServerError", [&] { server.SetRule("Ep1.zip", Rule(503, 0)); }, "", "HTTP 503", 3},
  };
  for (auto& c : cases) {
    SCOPED_TRACE(c.name);
    c.arrange();
    // The counter runs on across the cases, so each case looks at the difference.
    int before = server.Requests("Ep1.zip");
    // The data folder is shared by the cases. That works because each one fails and leaves no
    // cached Ep1.zip that would spare the next its requests.
    Start();
    auto download = system->DownloadDependencies(Locations("Ep1/Level2.prefab"));
    int completions = 0;
    download.OnCompleted([&] { ++completions; });
    Wait(download);
    world.Step();
    EXPECT_EQ(download.Status(), OperationStatus::Failed);
    EXPECT_EQ(completions, 1);
    EXPECT_NE(download.Error().find(server.Base() + "/Ep1.zip"), std::string::npos) << download.Error();
    EXPECT_NE(download.Error().find(c.reason), std::string::npos) << download.Error();
    EXPECT_EQ(server.Requests("Ep1.zip") - before, c.requests);
    // A default rule takes the place of the case's fault, so the next case begins with a normal
    // server.
    server.SetRule("Ep1.zip", LoopbackServer::Rule());
  }
  // Nothing listens and no catalogue was kept: the initialisation fails, and so does everything waiting on it.
  Start(closed, "fresh");
  // An empty list needs no bytes at all, so a failure here can come only from the initialisation.
  // The new folder name matters, as the earlier cases have already read a catalogue into "data".
  auto size = system->GetDownloadSize({});
  Wait(size);
  EXPECT_EQ(size.Status(), OperationStatus::Failed);
  EXPECT_NE(size.Error().find(closed + "/catalog.json"), std::string::npos) << size.Error();
}

TEST_F(AssetDeliveryTest, ABadCatalogueIsReportedWithItsAddressAndField) {
  struct Case {
    const char* name;
    std::string text;
    std::string error;  // after "<address>: "
  };
  // The first raw string ends just after the quote that opens the hash value. Sixty-four hex
  // digits have the form of a SHA-256, so this bundle passes its own checks and the error comes
  // from the entry.
  const std::string bundle = R"({ "name": "Ep1.zip", "size": 10, "sha256": ")" + std::string(64, 'a') + R"(" })";
  // Each text breaks one rule, and the expected error gives the field with its index, such as
  // bundles[0].size.
  std::vector<Case> cases = {
      {"NotJson", "{ \"format\": 1, ", "not a JSON catalogue"},
      {"NoBundles", R"({ "format": 1, "entries": [] })", "bundles: missing"},
      {"NoHash", R"({ "format": 1, "bundles": [ { "name": "a.zip", "size": 3 } ], "entries": [] })",
       "bundles[0].sha256: missing"},
      {"NegativeSize", R"({ "format": 1, "bundles": [ { "name": "a.zip", "size": -3, "sha256": ")" + std::string(64, 'a') +
                           R"(" } ], "entries": [] })",
       "bundles[0].size: expected a whole number of bytes"},
      {"UnknownBundle", R"({ "format": 1, "bundles": [ )" + bundle +
                            R"( ], "entries": [ { "key": "k", "bundle": "Other.zip", "path": "a.json" } ] })",
       "entries[0].bundle: no bundle \"Other.zip\""},
      {"PathLeavingTheBundle", R"({ "format": 1, "bundles": [ )" + bundle +
                                   R"( ], "entries": [ { "key": "k", "bundle": "Ep1.zip", "path": "../a.json" } ] })",
       "entries[0].path: \"../a.json\" is not a path inside the bundle"},
  };
  for (auto& c : cases) {
    SCOPED_TRACE(c.name);
    server.Put("catalog.json", c.text);
    Start();
    auto init = system->Initialize();
    Wait(init);
    EXPECT_EQ(init.Status(), OperationStatus::Failed);
    // rfind with position 0 requires the message to begin with the address and the error; further
    // detail may follow.
    EXPECT_EQ(init.Error().rfind(server.Base() + "/catalog.json: " + c.error, 0), 0u) << init.Error();
  }
}

TEST_F(AssetDeliveryTest, ABundleEntryThatWouldLeaveTheCacheFolderRefusesTheBundle) {
  // Written by hand: the program's own writer refuses such names.
  fs::create_directories(dir / "evil");
  int error = 0;
  // ZIP_TRUNCATE drops the contents of an existing archive, so it holds just the two entries added
  // below.
  zip_t* z = zip_open((dir / "evil/Evil.zip").c_str(), ZIP_CREATE | ZIP_TRUNCATE, &error);
  ASSERT_NE(z, nullptr);
  // zip_source_buffer does not copy the data, and libzip reads it in zip_close, so both strings
  // have to live until then.
  const std::string prefab = ProbePrefab("Evil", "Evil"), escape = "escaped";
  zip_file_add(z, "prefabs/Evil.json", zip_source_buffer(z, prefab.data(), prefab.size(), 0), 0);
  zip_file_add(z, "../../escaped.txt", zip_source_buffer(z, escape.data(), escape.size(), 0), 0);
  // Closing writes the archive, so the bytes can be read only after this.
  ASSERT_EQ(zip_close(z), 0);
  std::string bytes = ReadBytes(dir / "evil/Evil.zip");
  AssetCatalog catalog;
  // Size and hash are the true ones, so the bundle passes the download checks and only its entry
  // name can cause the refusal.
  catalog.bundles.push_back({"Evil.zip", static_cast<int64_t>(bytes.size()), Sha256::OfText(bytes)});
  catalog.entries.push_back({"Evil.prefab", "Evil.zip", "prefabs/Evil.json", {}, {}});
  server.Put("catalog.json", catalog.ToJson());
  server.Put("Evil.zip", bytes);
  Start();
  auto h = system->Instantiate("Evil.prefab");
  Wait(h);
  EXPECT_EQ(h.Status(), OperationStatus::Failed);
  EXPECT_NE(h.Error().find("would leave the cache folder"), std::string::npos) << h.Error();
  // The prefab asked for is a proper entry, but it is not created either: one bad name rules out
  // the whole bundle.
  EXPECT_FALSE(world.journal.Has("Evil:Create"));
  // The walk covers the whole temporary folder and not just the cache, because the entry climbs
  // two levels.
  for (auto& f : fs::recursive_directory_iterator(dir.Path())) EXPECT_NE(f.path().filename(), "escaped.txt");
}

TEST_F(AssetDeliveryTest, LoadsInstancesReleasesAndUnloads) {
  MakeEpisode();
  Start();
  std::vector<std::string> perAsset;
  // Called once per location, in their order; the null check turns a prefab that did not load into
  // a visible "null" in the list.
  auto all = system->LoadAssets<SceneObject>(Locations("Ep1"), [&](std::shared_ptr<SceneObject> o) {
    perAsset.push_back(o ? o->Name() : "null");
  });
  Wait(all);
  ASSERT_EQ(all.Status(), OperationStatus::Succeeded) << all.Error();
  EXPECT_EQ(perAsset, (std::vector<std::string>{"Level1", "Level2"}));
  // Both prefabs come from Ep1.zip. The picture bundle was needed only as a dependency and is not
  // counted.
  EXPECT_EQ(system->LoadedBundleCount(), 1u);

  SceneObject* parent = world.Make("Holder");
  auto made = system->Instantiate("Ep1/Level1.prefab", parent);
  Wait(made);
  ASSERT_EQ(made.Status(), OperationStatus::Succeeded) << made.Error();
  ASSERT_TRUE(made.Result());
  EXPECT_EQ(made.Result()->Parent(), parent);
  EXPECT_TRUE(world.journal.Has("Level1:Create"));

  // This key is not in the catalogue. The call still returns a handle, which fails with the key in
  // its error.
  auto missing = system->Instantiate("Ep1/Level9.prefab");
  Wait(missing);
  EXPECT_EQ(missing.Status(), OperationStatus::Failed);
  EXPECT_NE(missing.Error().find("Ep1/Level9.prefab"), std::string::npos);

  EXPECT_TRUE(system->ReleaseInstance(made.Result().Get()));
  // The second call comes before the next frame, so the system forgets the instance at the first
  // release and not when a later frame has passed.
  EXPECT_FALSE(system->ReleaseInstance(made.Result().Get())) << "released once";
  world.Step();
  EXPECT_TRUE(world.journal.Has("Level1:Destroy"));

  EXPECT_TRUE(system->Release(all));
  // Release also clears the caller's handle, which is why the second Release returns false.
  EXPECT_FALSE(all.IsValid());
  EXPECT_FALSE(system->Release(all)) << "an invalid handle is not released again";
  system->UnloadAllBundles(false);
  EXPECT_EQ(system->LoadedBundleCount(), 0u);
  // Order matters here: the instance and the handle were released above, so no holder is left to
  // keep the prefabs loaded.
  system->UnloadUnusedAssets();
  EXPECT_EQ(system->LoadedAssetCount(), 0u) << "nothing holds the prefabs any more";
}

TEST_F(AssetDeliveryTest, CatalogueUpdatesAreFoundAndReadAndALabelsCacheCanBeCleared) {
  MakeEpisode();
  Start();
  auto none = system->CheckForCatalogUpdates();
  Wait(none);
  EXPECT_EQ(none.Status(), OperationStatus::Succeeded);
  // An unchanged catalogue is a success with an empty list, not a failure.
  EXPECT_TRUE(none.Result().empty());

  // The new entry points at a prefab already in Ep1.zip, so the catalogue changes while the
  // bundles and their sizes stay the same.
  content.AddEntry("Ep1/Extra.prefab", "Ep1.zip", "prefabs/Level2.json", {"Ep1"});
  Serve();
  auto found = system->CheckForCatalogUpdates();
  Wait(found);
  ASSERT_EQ(found.Result(), (std::vector<std::string>{"catalog.json"}));
  // The names found by the check are what the update takes as its argument.
  auto update = system->UpdateCatalogs(found.Result());
  Wait(update);
  EXPECT_EQ(update.Status(), OperationStatus::Succeeded) << update.Error();
  EXPECT_TRUE(update.Result());
  // The two levels and the new entry, seen without a restart of the system.
  EXPECT_EQ(Locations("Ep1").size(), 3u);

  auto download = system->DownloadDependencies(Locations("Ep1"));
  Wait(download);
  auto cleared = system->ClearDependencyCache("Ep1");
  Wait(cleared);
  EXPECT_EQ(cleared.Status(), OperationStatus::Succeeded);
  // The operation itself succeeds; the result tells whether the cache was really cleared.
  EXPECT_FALSE(cleared.Result()) << "bundles held by a download handle are kept";
  system->Release(download);
  cleared = system->ClearDependencyCache("Ep1");
  Wait(cleared);
  EXPECT_TRUE(cleared.Result());
  auto size = system->GetDownloadSize(Locations("Ep1"));
  Wait(size);
  // The full size has to be downloaded again, so both bundles have left the cache.
  EXPECT_EQ(size.Result(), EpisodeSize());
}

TEST_F(AssetDeliveryTest, PicturesOfAnInstantiatedPrefabComeFromItsBundle) {
  // The prefab names its component type as the text "Image", so the type has to be registered
  // before the prefab is read.
  RegisterPlatformTypes();
  const std::string svg = "<svg xmlns='http://www.w3.org/2000/svg' width='8' height='4'/>";
  // The picture exists only inside the bundle, and the prefab refers to it by its path there.
  content.AddBundle("Ep1.zip", {{"images/only_here.svg", svg},
                                {"prefabs/Room.json", R"({ "objects": [ { "name": "Room", "rect": {},
                                   "components": [ { "type": "Image", "sprite": "images/only_here.svg" } ] } ] })"}});
  content.AddEntry("Ep1/Room.prefab", "Ep1.zip", "prefabs/Room.json", {"Ep1"});
  Serve();
  Start();
  auto made = system->Instantiate("Ep1/Room.prefab");
  Wait(made);
  ASSERT_EQ(made.Status(), OperationStatus::Succeeded) << made.Error();
  Image* image = made.Result()->GetComponent<Image>();
  ASSERT_NE(image, nullptr);
  ASSERT_TRUE(image->SpriteAsset()) << "the copy keeps the picture loaded from the bundle";
  // A bundle is unpacked into a folder named after it with ".d" added, beside the zip file.
  EXPECT_EQ(image->SpriteAsset()->path, (fs::path(system->BundleFolder()) / "Ep1.zip.d/images/only_here.svg").string());
  // The picture must be found without a log entry that names it, whatever the entry's level.
  for (auto& e : world.log->Entries()) EXPECT_EQ(e.text.find("only_here.svg"), std::string::npos) << e.text;
}

TEST_F(AssetDeliveryTest, AFolderServesAsBaseAddress) {
  content.AddBundle("Ep1.zip", {{"prefabs/Level1.json", ProbePrefab("Level1", "FromFolder")}});
  content.AddEntry("Ep1/Level1.prefab", "Ep1.zip", "prefabs/Level1.json", {"Ep1"});
  // Serve is not called, so the server has neither catalogue nor bundle and the content can come
  // only from the folder.
  Start(content.Folder());
  auto made = system->Instantiate("Ep1/Level1.prefab");
  Wait(made);
  ASSERT_EQ(made.Status(), OperationStatus::Succeeded) << made.Error();
  // The journal shows the probe's label, "FromFolder", and not the object's name, "Level1".
  EXPECT_TRUE(world.journal.Has("FromFolder:Create"));
}

}  // namespace
}  // namespace zr::test
