/*
 * Brings content bundles from a base address into a disk cache and serves assets out of them
 * through handles that finish later. An operation waits for the catalogue through AfterInit, gives
 * slow file and network work to one worker thread, and gets the outcome back as a closure that
 * DrainMain runs in the engine's callback phase. The worker uses copies taken beforehand; the
 * catalogue, handle results and tables of assets and holds are changed without a lock, so that
 * must stay on the frame thread. A load runs through PrepareBundles (check, fetch, unpack), then
 * Open and LoadFromBundle.
 */
#include "platform/services/AssetDelivery.h"

#include <condition_variable>
#include <deque>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "platform/core/Log.h"
#include "platform/runtime/Engine.h"
#include "platform/scene/SceneFile.h"
#include "platform/services/BundleArchive.h"
#include "platform/services/Sha256.h"

namespace zr {

namespace fs = std::filesystem;
using delivery_detail::Core;
using delivery_detail::TypedCore;

// Kept behind a shared pointer because the worker thread and queued jobs hold it too.
struct AssetDeliverySystem::Shared {
  // Guards jobs, stop and verified, while mainMutex guards main. ClearDependencyCache takes
  // mainMutex first and then this one, so code holding this one must not wait for mainMutex, or
  // the two threads could block each other.
  std::mutex mutex;
  std::condition_variable wake;
  std::deque<std::function<void()>> jobs;
  bool stop = false;
  std::atomic<bool> cancel{false};
  std::mutex mainMutex;
  std::vector<std::function<void()>> main;
  std::set<std::string> verified;  // "name:sha256" of bundles whose bytes were checked this session
  std::atomic<int> running{0};      // jobs taken by the worker and not yet finished
  std::thread worker;
};

namespace {

// A file that is missing or cannot be read gives an empty text, which never equals a recorded
// hash, so callers need no separate check for a missing marker.
std::string ReadFileText(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

// Writes a neighbouring ".writing" file and renames it over the target only after a good flush, so
// a failed write leaves the previous file in place. A folder that cannot be created shows up as a
// failed write.
bool WriteFileAtomically(const fs::path& p, const std::string& text) {
  std::error_code ec;
  fs::create_directories(p.parent_path(), ec);
  fs::path temp = p.string() + ".writing";
  {
    // The inner block closes the stream before the rename, which Windows would otherwise refuse
    // for an open file.
    std::ofstream out(temp, std::ios::binary | std::ios::trunc);
    out << text;
    if (!out.flush()) return false;
  }
  fs::rename(temp, p, ec);
  return !ec;
}

// What the worker knows of one bundle.
struct BundleJob {
  CatalogBundle record;
  std::string address;
};

// Paths of a bundle in the cache.
struct CachePaths {
  // archive is the bundle as fetched and part the same file while it is still coming in. unpacked
  // is the folder of its contents, and the two hash files record which SHA-256 the archive and the
  // folder belong to.
  fs::path archive, hash, part, unpacked, unpackedHash;
  CachePaths(const std::string& folder, const std::string& name) {
    fs::path b = fs::path(folder) / name;
    archive = b;
    hash = b.string() + ".sha256";
    part = b.string() + ".part";
    unpacked = b.string() + ".d";
    unpackedHash = b.string() + ".d.sha256";
  }
};

// A cached bundle as its marker says (no bytes read): its size and its recorded hash match the catalogue.
bool LooksCached(const std::string& folder, const CatalogBundle& b) {
  CachePaths p(folder, b.name);
  std::error_code ec;
  // If the size cannot be read, file_size gives the largest unsigned value, which becomes -1 here
  // and never equals a catalogue size, as Parse refuses negative ones.
  if (!fs::is_regular_file(p.archive, ec) || static_cast<int64_t>(fs::file_size(p.archive, ec)) != b.size) return false;
  return ReadFileText(p.hash) == b.sha256;
}

// Errors are ignored, so a bundle that is only partly in the cache, or not there at all, is
// handled the same way.
void RemoveCached(const std::string& folder, const std::string& name) {
  CachePaths p(folder, name);
  std::error_code ec;
  for (auto& f : {p.archive, p.hash, p.part, p.unpackedHash}) fs::remove(f, ec);
  fs::remove_all(p.unpacked, ec);
}

template <class A>
void ResolveToFullPaths(AssetStore& store) {
  // Wraps the loader already set for A, so that the asset it returns carries its full path instead
  // of the one relative to the bundle. The cast relies on the loader registered under typeid(A)
  // really returning an A. A type without a loader is left as it is.
  auto inner = store.GetLoader(typeid(A));
  if (!inner) return;
  store.SetLoader(typeid(A), [inner](const std::string& full, const std::string& path) -> Result<std::shared_ptr<void>> {
    auto r = inner(full, path);
    if (r && r.Value()) static_cast<A*>(r.Value().get())->path = full;
    return r;
  });
}

}  // namespace

// --- handles ---

const std::string& DeliveryHandle::Error() const {
  // The result is a reference, so an empty handle needs a text that outlives the call.
  static const std::string none;
  return _core ? _core->error : none;
}

// The byte counts are atomic because the worker updates them during a fetch; done is a plain field
// set in Complete.
DownloadStatus DeliveryHandle::GetDownloadStatus() const {
  DownloadStatus s;
  if (!_core) return s;
  s.downloadedBytes = _core->downloaded.load();
  s.totalBytes = _core->total.load();
  s.isDone = _core->done;
  return s;
}

float DeliveryHandle::PercentComplete() const {
  if (!_core) return 0;
  // A finished operation counts as complete even if it failed or had nothing to fetch, so success
  // has to be read from the status.
  if (_core->done) return 1;
  return GetDownloadStatus().Percent();
}

bool DeliveryHandle::Release() const {
  if (!IsValid()) return false;
  // Without its system the handle can only be marked as released. The release action is dropped
  // unrun, because it works on members of the system.
  if (_core->owner.expired() || !_system) {
    _core->valid = false;
    _core->onRelease = nullptr;
    return true;
  }
  return _system->Release(*this);
}

// Before completion the callback is stored and run inside Complete. Afterwards it goes through the
// main queue, so it runs at the next drain and not inside this call; if the system is gone by
// then, it is dropped.
void DeliveryHandle::OnCompleted(std::function<void()> fn) const {
  if (!_core || !fn) return;
  if (_core->done) {
    if (_system && !_core->owner.expired()) _system->Deliver(std::move(fn));
    return;
  }
  _core->completed.push_back(std::move(fn));
}

// --- the system ---

AssetDeliverySystem::AssetDeliverySystem(Engine& engine, AssetDeliverySettings settings)
    : _engine(engine), _settings(std::move(settings)), _shared(std::make_shared<Shared>()) {
  // Asset paths from bundles are full paths, so the cache folder is made absolute once.
  if (!_settings.cacheFolder.empty()) {
    std::error_code ec;
    fs::path full = fs::absolute(_settings.cacheFolder, ec);
    if (!ec) _settings.cacheFolder = full.lexically_normal().string();
  }
  _hook = _engine.AddFrameHook(FramePhase::Callbacks, [this] { DrainMain(); });
  // The thread captures the shared state and not the system, so its loop touches no member of the
  // system.
  auto shared = _shared;
  _shared->worker = std::thread([shared] {
    for (;;) {
      std::function<void()> job;
      {
        std::unique_lock lock(shared->mutex);
        // The condition is checked again after each wake-up, so a job queued before the wait began
        // is not missed. Stop is looked at first: jobs still queued at that point are not run.
        shared->wake.wait(lock, [&] { return shared->stop || !shared->jobs.empty(); });
        if (shared->stop) return;
        job = std::move(shared->jobs.front());
        shared->jobs.pop_front();
        // Counted under the same lock that removes the job, so WaitForWorker cannot find an empty
        // queue while a job just taken is still uncounted.
        ++shared->running;
      }
      job();
      // Destroys the job's captures, such as handles, before it stops counting as running.
      job = nullptr;
      --shared->running;
    }
  });
}

// The order matters: cancel lets a fetch in progress give up, stop ends the loop, and the join
// waits for the current job. Only then are the queues emptied, since until the join the worker
// could still add a closure that uses this system.
AssetDeliverySystem::~AssetDeliverySystem() {
  _shared->cancel = true;
  {
    std::lock_guard lock(_shared->mutex);
    _shared->stop = true;
  }
  _shared->wake.notify_all();
  if (_shared->worker.joinable()) _shared->worker.join();
  _engine.RemoveFrameHook(_hook);
  // Queued work holds the shared state; dropping it here breaks the cycle.
  std::deque<std::function<void()>> jobs;
  std::vector<std::function<void()>> main;
  {
    std::lock_guard lock(_shared->mutex);
    jobs.swap(_shared->jobs);
  }
  {
    std::lock_guard lock(_shared->mainMutex);
    main.swap(_shared->main);
  }
  // Callbacks of operations that never completed hold their own handles.
  for (auto& weak : _live)
    if (auto core = weak.lock()) {
      core->completed.clear();
      core->onRelease = nullptr;
    }
}

AssetDeliverySystem* AssetDeliverySystem::Of(Engine& engine) { return engine.FindService<AssetDeliverySystem>(); }

// Covers the whole way of an operation: those not yet completed, the job being run, the jobs
// waiting, and the closures waiting for the next drain.
bool AssetDeliverySystem::IsIdle() const {
  if (_pending > 0 || _shared->running > 0) return false;
  {
    std::lock_guard lock(_shared->mutex);
    if (!_shared->jobs.empty()) return false;
  }
  std::lock_guard lock(_shared->mainMutex);
  return _shared->main.empty();
}

// Polls every 200 microseconds and checks at least once, even with a timeout of 0. True means only
// that the worker has nothing left; its results may still wait in the main queue for DrainMain.
bool AssetDeliverySystem::WaitForWorker(int timeoutMs) const {
  auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  for (;;) {
    {
      std::lock_guard lock(_shared->mutex);
      if (_shared->jobs.empty() && _shared->running == 0) return true;
    }
    if (std::chrono::steady_clock::now() >= end) return false;
    std::this_thread::sleep_for(std::chrono::microseconds(200));
  }
}

std::string AssetDeliverySystem::BundleFolder() const { return (fs::path(_settings.cacheFolder) / "bundles").string(); }

void AssetDeliverySystem::SetInternalIdTransform(std::function<std::string(const std::string&)> transform) {
  _transform = std::move(transform);
}

// Settles an operation once; a second call for the same handle does nothing. The status, error and
// result flag are set before the callbacks run, so these see the final state. A failure is also
// logged.
void AssetDeliverySystem::Complete(const DeliveryHandle& h, bool ok, std::string error, bool hasResult) {
  Core& c = *h._core;
  if (c.done) return;
  c.done = true;
  c.status = ok ? OperationStatus::Succeeded : OperationStatus::Failed;
  c.error = ok ? std::string() : std::move(error);
  c.hasResult = hasResult;
  // The rfind call with position 0 tests whether the text starts with the prefix, so that it does
  // not appear twice in the log.
  if (!ok) Log::Warning(c.error.rfind("asset delivery: ", 0) == 0 ? c.error : "asset delivery: " + c.error);
  if (_pending > 0) --_pending;
  // The list is moved out first, so the callbacks, which may hold handles to this same operation,
  // are destroyed on return and no longer keep it alive.
  auto callbacks = std::move(c.completed);
  c.completed.clear();
  for (auto& fn : callbacks) fn();
}

void AssetDeliverySystem::Deliver(std::function<void()> fn) {
  std::lock_guard lock(_shared->mainMutex);
  _shared->main.push_back(std::move(fn));
}

void AssetDeliverySystem::DrainMain() {
  // The limit keeps callbacks that queue new ones endlessly from blocking the frame; what is left
  // after 64 rounds waits for the next drain.
  for (int round = 0; round < 64; ++round) {  // callbacks queued by callbacks run in the same step
    std::vector<std::function<void()>> now;
    {
      std::lock_guard lock(_shared->mainMutex);
      // The callbacks run after the lock is released, because they may call Deliver, which takes
      // the same mutex.
      now.swap(_shared->main);
    }
    if (now.empty()) return;
    for (auto& fn : now) fn();
  }
}

// There is one worker and it takes jobs from the front, so jobs run one at a time in the order
// queued. A download queued after a cache clearing therefore sees the cleared folder.
void AssetDeliverySystem::RunOnWorker(std::function<void()> job) {
  {
    std::lock_guard lock(_shared->mutex);
    _shared->jobs.push_back(std::move(job));
  }
  _shared->wake.notify_one();
}

DeliveryHandle AssetDeliverySystem::Initialize() {
  // Callers share a start that is running or has succeeded; after a failure the next call begins a
  // new one.
  if (_init && (!_init.IsDone() || _init.Status() == OperationStatus::Succeeded)) return _init;
  auto h = Make<bool>();
  _init = h;
  if (_settings.baseAddress.empty()) {
    // The failure is queued and not set at once, so the caller gets a handle that is still open,
    // as it does with a real fetch.
    Deliver([this, h] { Complete(h, false, "asset delivery: no content address is set", false); });
    return h;
  }
  if (_settings.cacheFolder.empty()) {
    Deliver([this, h] { Complete(h, false, "asset delivery: no data folder is set for the bundle cache", false); });
    return h;
  }
  const std::string address = JoinAddress(_settings.baseAddress, _settings.catalogName);
  const fs::path copy = fs::path(_settings.cacheFolder) / _settings.catalogName;
  auto shared = _shared;
  auto options = _settings.fetch;
  RunOnWorker([this, h, address, copy, shared, options] {
    auto text = FetchText(address, options, &shared->cancel);
    std::string warning;
    std::error_code ec;
    Result<AssetCatalog> parsed = MakeError("");
    if (text) {
      // The kept copy is used only when the fetch itself fails. A catalogue that arrives but does
      // not parse fails the start, and only a text that parsed replaces the copy.
      parsed = AssetCatalog::Parse(text.Value(), address);
      if (parsed && !WriteFileAtomically(copy, text.Value()))
        warning = copy.string() + ": the catalogue cannot be kept for later starts";
    } else if (fs::is_regular_file(copy, ec)) {
      parsed = AssetCatalog::Parse(ReadFileText(copy), copy.string());
      warning = text.ErrorMessage() + "; the catalogue kept from the last start is used";
      // If the kept copy is unusable too, the fetch error is returned, since that is the original
      // cause.
      if (!parsed) parsed = text.GetError();
    } else {
      parsed = text.GetError();
    }
    // Held through a shared pointer so that copying the closure does not copy the whole catalogue.
    auto result = std::make_shared<Result<AssetCatalog>>(std::move(parsed));
    std::lock_guard lock(shared->mainMutex);
    shared->main.push_back([this, h, result, warning] {
      if (!warning.empty()) Log::Warning("asset delivery: " + warning);
      if (*result) _catalog = std::make_shared<AssetCatalog>(std::move(result->Value()));
      Complete(h, result->Ok(), result->Ok() ? "" : result->ErrorMessage(), result->Ok());
    });
  });
  return h;
}

// Exactly one of the two functions is called, and not before this call returns: a start still open
// stores the callback, and one already done queues it. An earlier failed start is tried again
// here.
void AssetDeliverySystem::AfterInit(std::function<void()> then, std::function<void(const std::string&)> failed) {
  DeliveryHandle init = Initialize();
  init.OnCompleted([init, then = std::move(then), failed = std::move(failed)] {
    if (init.Status() == OperationStatus::Succeeded) then();
    else failed(init.Error());
  });
}

DeliveryOperation<std::vector<std::string>> AssetDeliverySystem::CheckForCatalogUpdates() {
  auto h = Make<std::vector<std::string>>();
  AfterInit(
      [this, h] {
        auto shared = _shared;
        std::string address = JoinAddress(_settings.baseAddress, _settings.catalogName);
        std::string digest = _catalog->digest, id = _settings.catalogName;
        auto options = _settings.fetch;
        RunOnWorker([this, h, shared, address, digest, id, options] {
          auto text = FetchText(address, options, &shared->cancel);
          // Compares digests without parsing, so the result names the catalogue as soon as its
          // text differs, even if the new text would turn out to be invalid. A failed fetch fails
          // the operation instead of reporting no change.
          bool changed = text && Sha256::OfText(text.Value()) != digest;
          std::string error = text ? "" : text.ErrorMessage();
          std::lock_guard lock(shared->mainMutex);
          shared->main.push_back([this, h, changed, error, id] {
            if (changed) h.MutableResult().push_back(id);
            Complete(h, error.empty(), error, error.empty());
          });
        });
      },
      [this, h](const std::string& e) { Complete(h, false, e, false); });
  return h;
}

DeliveryOperation<bool> AssetDeliverySystem::UpdateCatalogs(const std::vector<std::string>& catalogs) {
  auto h = Make<bool>();
  AfterInit(
      [this, h, catalogs] {
        // An empty list succeeds without a fetch. An unknown name fails the operation before
        // anything is fetched.
        if (catalogs.empty()) return Complete(h, true, "", true);
        for (auto& id : catalogs)
          if (id != _settings.catalogName) return Complete(h, false, "asset delivery: no catalogue \"" + id + "\"", false);
        auto shared = _shared;
        std::string address = JoinAddress(_settings.baseAddress, _settings.catalogName);
        fs::path copy = fs::path(_settings.cacheFolder) / _settings.catalogName;
        auto options = _settings.fetch;
        RunOnWorker([this, h, shared, address, copy, options] {
          auto text = FetchText(address, options, &shared->cancel);
          Result<AssetCatalog> parsed = text ? AssetCatalog::Parse(text.Value(), address) : Result<AssetCatalog>(text.GetError());
          if (parsed) WriteFileAtomically(copy, text.Value());
          auto result = std::make_shared<Result<AssetCatalog>>(std::move(parsed));
          std::lock_guard lock(shared->mainMutex);
          shared->main.push_back([this, h, result] {
            bool changed = false;
            if (*result) {
              // The digests must be compared before the next line, which moves the new catalogue
              // over the old one. If fetch or parse failed, the catalogue in use stays.
              changed = result->Value().digest != _catalog->digest;
              _catalog = std::make_shared<AssetCatalog>(std::move(result->Value()));
            }
            h.MutableResult() = changed;
            Complete(h, result->Ok(), result->Ok() ? "" : result->ErrorMessage(), result->Ok());
          });
        });
      },
      [this, h](const std::string& e) { Complete(h, false, e, false); });
  return h;
}

// Gives an empty list before a catalogue is loaded and for an unknown key.
LocationList AssetDeliverySystem::Locate(const std::string& keyOrLabel) const {
  LocationList out;
  if (!_catalog) return out;
  for (const CatalogEntry* e : _catalog->Lookup(keyOrLabel)) {
    ResourceLocation l;
    l.primaryKey = e->key;
    l.bundle = e->bundle;
    l.path = e->path;
    std::string address = JoinAddress(_settings.baseAddress, e->bundle);
    l.internalId = _transform ? _transform(address) : address;
    // The entry's own bundle comes first and repeats are skipped: bundle "A.zip" with dependencies
    // "B.zip" and "A.zip" gives "A.zip", "B.zip".
    l.dependencies.push_back(e->bundle);
    for (auto& d : e->dependencies)
      if (std::find(l.dependencies.begin(), l.dependencies.end(), d) == l.dependencies.end()) l.dependencies.push_back(d);
    out.push_back(std::move(l));
  }
  return out;
}

// Joins the needs of several locations in the order first met, each bundle once, so a shared
// bundle is neither fetched nor counted twice. Needs of A, B and then B, C give A, B, C.
std::vector<std::string> AssetDeliverySystem::BundlesOf(const LocationList& locations) const {
  std::vector<std::string> out;
  for (auto& l : locations)
    for (auto& d : l.dependencies)
      if (std::find(out.begin(), out.end(), d) == out.end()) out.push_back(d);
  return out;
}

DeliveryOperation<LocationList> AssetDeliverySystem::LoadResourceLocations(const std::string& keyOrLabel) {
  auto h = Make<LocationList>();
  AfterInit(
      [this, h, keyOrLabel] {
        // An unknown key or label still succeeds; the caller sees it as an empty list.
        h.MutableResult() = Locate(keyOrLabel);
        Complete(h, true, "", true);
      },
      [this, h](const std::string& e) { Complete(h, false, e, false); });
  return h;
}

DeliveryOperation<int64_t> AssetDeliverySystem::GetDownloadSize(const LocationList& locations) {
  auto h = Make<int64_t>();
  AfterInit(
      [this, h, locations] {
        std::vector<CatalogBundle> records;
        for (auto& name : BundlesOf(locations)) {
          const CatalogBundle* b = _catalog->FindBundle(name);
          if (!b) return Complete(h, false, "asset delivery: no bundle \"" + name + "\" in the catalogue", false);
          // The records are copied because the worker must not read the catalogue, which an update
          // can replace meanwhile.
          records.push_back(*b);
        }
        auto shared = _shared;
        std::string folder = BundleFolder();
        RunOnWorker([this, h, records, shared, folder] {
          int64_t size = 0;
          // Goes by size and marker file alone to stay quick. PrepareBundles hashes the bytes, so
          // it may still fetch a bundle counted here as present.
          for (auto& b : records)
            if (!LooksCached(folder, b)) size += b.size;
          std::lock_guard lock(shared->mainMutex);
          shared->main.push_back([this, h, size] {
            h.MutableResult() = size;
            Complete(h, true, "", true);
          });
        });
      },
      [this, h](const std::string& e) { Complete(h, false, e, false); });
  return h;
}

// Makes the bundles ready in the cache and calls done on the main queue, with an empty text on
// success. The names are resolved here, before the worker starts, and one unknown name fails the
// whole call without a fetch.
void AssetDeliverySystem::PrepareBundles(const std::vector<std::string>& bundles, bool unpack,
                                         std::shared_ptr<Core> progress,
                                         std::function<void(const std::string& error)> done) {
  std::vector<BundleJob> jobs;
  for (auto& name : bundles) {
    const CatalogBundle* b = _catalog ? _catalog->FindBundle(name) : nullptr;
    if (!b) {
      Deliver([done, name] { done("asset delivery: no bundle \"" + name + "\" in the catalogue"); });
      return;
    }
    std::string address = JoinAddress(_settings.baseAddress, name);
    jobs.push_back({*b, _transform ? _transform(address) : address});
  }
  auto shared = _shared;
  std::string folder = BundleFolder();
  auto options = _settings.fetch;
  RunOnWorker([shared, jobs, folder, options, unpack, progress, done] {
    std::vector<std::string> warnings;
    std::string error;
    std::vector<const BundleJob*> fetch;
    auto verifiedKey = [](const CatalogBundle& b) { return b.name + ":" + b.sha256; };
    for (auto& j : jobs) {
      CachePaths p(folder, j.record.name);
      std::error_code ec;
      bool sized = fs::is_regular_file(p.archive, ec) && static_cast<int64_t>(fs::file_size(p.archive, ec)) == j.record.size;
      bool known;
      {
        // The lock covers only the lookup, so hashing and fetching do not hold up the frame
        // thread.
        std::lock_guard lock(shared->mutex);
        known = shared->verified.count(verifiedKey(j.record)) > 0;
      }
      // A bundle is hashed at most once per session while its size and catalogue hash stay the
      // same; later calls rely on the entry in verified.
      if (sized && known) continue;
      if (sized) {
        auto digest = Sha256::OfFile(p.archive.string());
        if (digest && digest.Value() == j.record.sha256) {
          // Writes the marker anew, so that LooksCached counts this archive as present even if its
          // marker was lost.
          WriteFileAtomically(p.hash, j.record.sha256);
          std::lock_guard lock(shared->mutex);
          shared->verified.insert(verifiedKey(j.record));
          continue;
        }
        warnings.push_back(p.archive.string() + ": the cached bundle does not match the catalogue's SHA-256; it is "
                                                "fetched again");
      }
      // The unpacked folder and its marker go with the archive, as they came from bytes that are
      // no longer wanted. The ".part" file is not touched here.
      for (auto& f : {p.archive, p.hash, p.unpackedHash}) fs::remove(f, ec);
      fs::remove_all(p.unpacked, ec);
      fetch.push_back(&j);
    }
    int64_t total = 0;
    // Only bundles to be fetched count. With one of 50 bytes cached and two of 100 and 30 to
    // fetch, the total is 130, and 10 bytes into the second fetch the progress is 100 + 10 = 110.
    for (auto* j : fetch) total += j->record.size;
    if (progress) progress->total = total;
    int64_t before = 0;
    for (auto* j : fetch) {
      if (!error.empty()) break;
      CachePaths p(folder, j->record.name);
      std::error_code ec;
      // The second round is only for a hash that did not match; a failed fetch or rename ends the
      // attempt at once. A second mismatch leaves error set, and the remaining bundles are not
      // fetched.
      for (int round = 0; round < 2; ++round) {
        Sha256 digest;
        auto got = FetchToFile(
            j->address, p.part.string(), j->record.size, options,
            [&](int64_t bytes) {
              if (progress) progress->downloaded = before + bytes;
            },
            &digest, &shared->cancel);
        if (!got) {
          error = got.ErrorMessage();
          break;
        }
        std::string hex = digest.HexDigest();
        if (hex != j->record.sha256) {
          fs::remove(p.part, ec);
          // The refused bytes no longer count, so the progress goes back to the sum of the bundles
          // before this one.
          if (progress) progress->downloaded = before;
          error = j->address + ": SHA-256 " + hex + " differs from the catalogue's " + j->record.sha256 +
                  "; the bundle is refused";
          if (round == 0) warnings.push_back(error + " and fetched again");
          continue;
        }
        // The file takes its final name only after its hash matched, so an interrupted or refused
        // download never stands under the archive's name.
        fs::rename(p.part, p.archive, ec);
        if (ec) {
          error = p.archive.string() + ": the bundle cannot be put in the cache (" + ec.message() + ")";
          break;
        }
        WriteFileAtomically(p.hash, j->record.sha256);
        std::lock_guard lock(shared->mutex);
        shared->verified.insert(verifiedKey(j->record));
        // A first round with a wrong hash left its message here; without this the successful
        // second round would still be reported as a failure.
        error.clear();
        break;
      }
      before += j->record.size;
      if (progress && error.empty()) progress->downloaded = before;
    }
    if (error.empty() && unpack) {
      for (auto& j : jobs) {
        CachePaths p(folder, j.record.name);
        std::error_code ec;
        // Goes over all bundles asked for, not just the fetched ones, since a bundle may have been
        // downloaded earlier without being unpacked.
        if (fs::is_directory(p.unpacked, ec) && ReadFileText(p.unpackedHash) == j.record.sha256) continue;
        // The marker is removed before unpacking and written after it, so a folder left half
        // filled by an interruption has no marker and is unpacked again.
        fs::remove(p.unpackedHash, ec);
        auto r = UnpackBundle(p.archive.string(), p.unpacked.string());
        if (!r) {
          error = r.ErrorMessage();
          break;
        }
        WriteFileAtomically(p.unpackedHash, j.record.sha256);
      }
    }
    std::lock_guard lock(shared->mainMutex);
    shared->main.push_back([warnings, error, done] {
      for (auto& w : warnings) Log::Warning("asset delivery: " + w);
      done(error);
    });
  });
}

DeliveryHandle AssetDeliverySystem::DownloadDependencies(const LocationList& locations) {
  auto h = Make<std::vector<std::string>>();
  AfterInit(
      [this, h, locations] {
        std::vector<std::string> bundles = BundlesOf(locations);
        // Fetches the archives without unpacking them; that is left to the first load. The
        // handle's core is passed along so that it shows the progress in bytes.
        PrepareBundles(bundles, false, h._core, [this, h, bundles](const std::string& error) {
          if (error.empty()) {
            h.MutableResult() = bundles;
            // Each successful download holds its bundles, and ClearDependencyCache keeps held
            // ones. If two downloads share a bundle its count is 2, and it is free again only when
            // both handles have been released.
            for (auto& b : bundles) ++_holds[b];
            h._core->onRelease = [this, bundles] {
              for (auto& b : bundles)
                if (--_holds[b] <= 0) _holds.erase(b);
            };
          }
          Complete(h, error.empty(), error, error.empty());
        });
      },
      [this, h](const std::string& e) { Complete(h, false, e, false); });
  return h;
}

DeliveryOperation<bool> AssetDeliverySystem::ClearDependencyCache(const std::string& keyOrLabel) {
  auto h = Make<bool>();
  AfterInit(
      [this, h, keyOrLabel] {
        std::vector<std::string> remove;
        bool kept = false;
        for (auto& b : BundlesOf(Locate(keyOrLabel))) {
          // Bundles that are open or held by a download stay on disk. The result is true only if
          // nothing had to be kept, which includes a key that names no bundles.
          if (_loaded.count(b) || _holds.count(b)) kept = true;
          else remove.push_back(b);
        }
        auto shared = _shared;
        std::string folder = BundleFolder();
        RunOnWorker([this, h, shared, folder, remove, kept] {
          for (auto& b : remove) RemoveCached(folder, b);
          std::lock_guard lock(shared->mainMutex);
          {
            std::lock_guard vlock(shared->mutex);
            for (auto& b : remove)
              for (auto it = shared->verified.begin(); it != shared->verified.end();)
                it = it->rfind(b + ":", 0) == 0 ? shared->verified.erase(it) : std::next(it);
          }
          shared->main.push_back([this, h, kept] {
            h.MutableResult() = !kept;
            Complete(h, true, "", true);
          });
        });
      },
      [this, h](const std::string& e) { Complete(h, false, e, false); });
  return h;
}

// Closes the open bundles but leaves loaded assets and instances alone, then deletes the whole
// bundle folder whatever holds exist. The kept catalogue lies one folder higher and stays.
void AssetDeliverySystem::ClearCache() {
  UnloadAllBundles(false);
  auto shared = _shared;
  std::string folder = BundleFolder();
  RunOnWorker([shared, folder] {
    std::error_code ec;
    fs::remove_all(folder, ec);
    std::lock_guard lock(shared->mutex);
    shared->verified.clear();
  });
}

// Gives each bundle a store of its own, copied from the engine's store if there is one and rooted
// in the bundle's unpacked folder. That folder must be filled before anything is loaded;
// LoadErased sees to it by asking PrepareBundles to unpack.
AssetDeliverySystem::Loaded& AssetDeliverySystem::Open(const std::string& bundle) {
  auto it = _loaded.find(bundle);
  if (it != _loaded.end()) return it->second;
  Loaded l;
  AssetStore* base = _engine.FindService<AssetStore>();
  l.store = base ? std::make_shared<AssetStore>(*base) : std::make_shared<AssetStore>();
  l.store->Clear();
  l.store->SetRoot(CachePaths(BundleFolder(), bundle).unpacked.string());
  ResolveToFullPaths<Sprite>(*l.store);
  ResolveToFullPaths<TextureAsset>(*l.store);
  ResolveToFullPaths<AudioClip>(*l.store);
  ResolveToFullPaths<VideoClip>(*l.store);
  ResolveToFullPaths<FontAsset>(*l.store);
  return _loaded.emplace(bundle, std::move(l)).first->second;
}

Result<std::shared_ptr<void>> AssetDeliverySystem::LoadFromBundle(const ResourceLocation& at, std::type_index type,
                                                                   bool prefab) {
  // The type is part of the key, so one file loaded as two types gives two assets, while a
  // repeated load of the same type shares the first one. Failures are not stored and are tried
  // again.
  auto key = std::make_tuple(at.bundle, at.path, type);
  if (auto it = _assets.find(key); it != _assets.end()) return it->second;
  Loaded& b = Open(at.bundle);
  Result<std::shared_ptr<void>> r = MakeError("");
  if (prefab) {
    auto p = LoadPrefabFile(*b.store, at.path);
    if (!p) return MakeError(at.bundle + ": " + p.ErrorMessage());
    r = std::static_pointer_cast<void>(p.Value());
  } else {
    r = b.store->LoadOfType(type, at.path);
    if (!r) return MakeError(at.bundle + ": " + r.ErrorMessage());
  }
  _assets[key] = r.Value();
  return r;
}

void AssetDeliverySystem::LoadErased(const LocationList& locations, std::type_index type, bool prefab,
                                     std::function<void(std::shared_ptr<void>)> perAsset,
                                     std::function<void(std::vector<std::shared_ptr<void>>, std::string)> done) {
  // Preparation happens on the worker, but the assets themselves are loaded in this callback,
  // during a drain on the frame thread.
  PrepareBundles(BundlesOf(locations), true, nullptr, [this, locations, type, prefab, perAsset, done](const std::string& error) {
    if (!error.empty()) return done({}, error);
    std::vector<std::shared_ptr<void>> got;
    std::string first;
    for (auto& l : locations) {
      auto r = LoadFromBundle(l, type, prefab);
      if (!r) {
        // Loading goes on after a failure, so done can receive assets together with an error; the
        // error is the first one met.
        if (first.empty()) first = r.ErrorMessage();
        continue;
      }
      got.push_back(r.Value());
      if (perAsset) perAsset(r.Value());
    }
    // Reached with an empty list of locations: no bundle is needed, preparation succeeds, and
    // without this the operation would look like a success with no result.
    if (first.empty() && got.empty()) first = "asset delivery: nothing to load";
    done(std::move(got), first);
  });
}

DeliveryOperation<Ref<SceneObject>> AssetDeliverySystem::Instantiate(const std::string& key, SceneObject* parent,
                                                                  bool instantiateInWorldSpace) {
  (void)instantiateInWorldSpace;  // copies keep the prefab's local pose either way
  auto h = Make<Ref<SceneObject>>();
  Ref<SceneObject> parentRef(parent);
  // Remembered apart from the reference, because after the load an empty reference alone could
  // mean either that no parent was asked for or that it was destroyed meanwhile.
  const bool underParent = parent != nullptr;
  auto load = LoadAsset<SceneObject>(key);
  load.OnCompleted([this, h, load, parentRef, underParent] {
    if (load.Status() != OperationStatus::Succeeded || !load.Result())
      return Complete(h, false, load.Error().empty() ? "asset delivery: nothing was loaded" : load.Error(), false);
    if (underParent && !parentRef) return Complete(h, false, "asset delivery: the parent was destroyed", false);
    SceneObject* copy = _engine.Instantiate(*load.Result(), parentRef.Get());
    h.MutableResult() = Ref<SceneObject>(copy);
    // Only copies noted here can be destroyed through ReleaseInstance.
    if (copy) _instances.push_back(Ref<SceneObject>(copy));
    Complete(h, copy != nullptr, copy ? "" : "asset delivery: the copy failed", copy != nullptr);
  });
  return h;
}

bool AssetDeliverySystem::Release(const DeliveryHandle& handle) {
  ++_releaseCalls;
  if (!handle.IsValid()) return false;
  handle._core->valid = false;
  if (handle._core->onRelease) {
    // Moved out and cleared before the call, so the release action runs once even if it leads back
    // here.
    auto fn = std::move(handle._core->onRelease);
    handle._core->onRelease = nullptr;
    fn();
  }
  return true;
}

// Destroys only objects that Instantiate made; for any other object it returns false and leaves it
// alone.
bool AssetDeliverySystem::ReleaseInstance(SceneObject* instance) {
  ++_instanceReleaseCalls;
  if (!instance) return false;
  for (auto it = _instances.begin(); it != _instances.end(); ++it)
    if (it->Get() == instance) {
      _instances.erase(it);
      _engine.Destroy(instance);
      return true;
    }
  return false;
}

// Closing the bundles drops their stores, while assets already loaded stay in the table and are
// still served from it. With true, the copies are destroyed and the asset table is emptied as
// well.
void AssetDeliverySystem::UnloadAllBundles(bool unloadAllLoadedObjects) {
  ++_unloadBundleCalls;
  if (unloadAllLoadedObjects) {
    for (auto& i : _instances)
      if (i) _engine.Destroy(i.Get());
    _instances.clear();
    _assets.clear();
  }
  _loaded.clear();
}

void AssetDeliverySystem::UnloadUnusedAssets() {
  ++_unloadUnusedCalls;
  // A use count of 1 means that only this table still holds the asset, so nobody outside is using
  // it.
  for (auto it = _assets.begin(); it != _assets.end();) it = it->second.use_count() <= 1 ? _assets.erase(it) : std::next(it);
  // Clears away references to copies that were destroyed by other means than ReleaseInstance.
  std::erase_if(_instances, [](const Ref<SceneObject>& r) { return !r; });
}

}  // namespace zr
