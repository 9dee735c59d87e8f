// Downloading and verifying a 50 MB episode from `zuravi serve` on loopback with the asset delivery system,
// against the floor of fetching the same bytes with the curl command-line tool from the same server.
//
// The episode (one bundle of 50 MB of incompressible bytes and a prefab) is packed by `zuravi pack` and served
// by a `zuravi serve` child process. Each iteration times, interleaved: DownloadDependencies of the episode's
// label into an empty cache (fetch, size and SHA-256 check, the bundle put in place, completion delivered on
// the main thread), and `curl -s -o FILE URL` of the bundle. The catalogue is read before the clock starts.
// Counters: the two times in milliseconds and their ratio (target: at most 1.3).
#include "BenchSupport.h"
#include <benchmark/benchmark.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "app/Pack.h"
#include "platform/runtime/Engine.h"
#include "platform/services/AssetDelivery.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;
using zr::bench::BenchDir;
using Clock = std::chrono::steady_clock;

constexpr size_t EPISODE_BYTES = 50 * 1000 * 1000;

int RunProcess(const std::vector<std::string>& args) {
  std::vector<char*> argv;
  for (auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  pid_t pid = 0;
  if (posix_spawn(&pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0) return -1;
  int status = 0;
  waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

std::string FindCurl() {
  for (const char* p : {"/usr/bin/curl", "/bin/curl", "/usr/local/bin/curl"})
    if (access(p, X_OK) == 0) return p;
  return "";
}

// A packed episode served by `zuravi serve` for the length of the benchmark.
class ServedEpisode {
 public:
  ServedEpisode() {
    if (!_dir.Ok()) {
      Fail("no scratch folder");
      return;
    }
    fs::path episode = fs::path(_dir.Root()) / "game/episodes/Ep50";
    fs::create_directories(episode / "prefabs");
    fs::create_directories(episode / "images");
    std::ofstream(episode / "prefabs/Level1.json") << R"({ "objects": [ { "name": "Level1" } ] })";
    {
      std::ofstream big(episode / "images/wall.bin", std::ios::binary);
      std::mt19937_64 rng(5);
      std::vector<uint64_t> block(1 << 16);
      for (size_t written = 0; written < EPISODE_BYTES; written += block.size() * 8) {
        for (auto& w : block) w = rng();
        big.write(reinterpret_cast<const char*>(block.data()), static_cast<std::streamsize>(block.size() * 8));
      }
    }
    std::FILE* quiet = std::fopen("/dev/null", "w");
    auto packed = zr::PackGame((fs::path(_dir.Root()) / "game").string(), _dir.File("served"), quiet);
    if (quiet) std::fclose(quiet);
    if (!packed) {
      Fail(packed.ErrorMessage());
      return;
    }
    _bundleBytes = static_cast<int64_t>(fs::file_size(_dir.File("served/Ep50.zip")));

    int fds[2];
    if (pipe(fds) != 0) {
      Fail("no pipe");
      return;
    }
    _pid = fork();
    if (_pid == 0) {
      dup2(fds[1], 1);
      close(fds[0]);
      close(fds[1]);
      std::string served = _dir.File("served");
      execl(ZURAVI_EXE, "zuravi", "serve", served.c_str(), "--port", "0", static_cast<char*>(nullptr));
      _exit(127);
    }
    close(fds[1]);
    _out = fdopen(fds[0], "r");
    char line[512] = {};
    std::string first = _out && std::fgets(line, sizeof line, _out) ? line : "";
    auto at = first.find("127.0.0.1:");
    if (at == std::string::npos) {
      Fail("zuravi serve did not start: " + first);
      return;
    }
    _base = "http://127.0.0.1:" + std::to_string(std::atoi(first.c_str() + at + 10));
    // The server's request lines are read and dropped so that its pipe never fills.
    _drain = std::thread([out = _out] {
      char l[512];
      while (std::fgets(l, sizeof l, out)) {
      }
    });
  }
  ~ServedEpisode() {
    if (_pid > 0) {
      kill(_pid, SIGTERM);
      int status = 0;
      waitpid(_pid, &status, 0);
    }
    if (_drain.joinable()) _drain.join();
    if (_out) std::fclose(_out);
  }
  const std::string& Error() const { return _error; }
  const std::string& Base() const { return _base; }
  int64_t BundleBytes() const { return _bundleBytes; }
  std::string Scratch(const std::string& name) const { return _dir.File(name); }

 private:
  BenchDir _dir;
  pid_t _pid = -1;
  std::FILE* _out = nullptr;
  std::thread _drain;
  std::string _base, _error;
  int64_t _bundleBytes = 0;
  void Fail(const std::string& e) { _error = e; }
};

// One download and check of the episode into an empty cache; seconds, or -1 on failure.
double DeliverOnce(const ServedEpisode& served, std::string* error) {
  std::string cache = served.Scratch("cache");
  std::error_code ec;
  fs::remove_all(cache, ec);
  zr::Engine engine;
  zr::AssetDeliverySettings settings;
  settings.baseAddress = served.Base();
  settings.cacheFolder = cache;
  auto system = std::make_shared<zr::AssetDeliverySystem>(engine, settings);
  engine.SetService(system);
  auto step = [&](const zr::DeliveryHandle& h) {
    while (!h.IsDone()) {
      system->WaitForWorker(60000);
      engine.Step(1.0 / 60.0);
    }
  };
  auto locations = system->LoadResourceLocations("Ep50");
  step(locations);
  if (locations.Result().empty()) {
    *error = "no locations: " + locations.Error();
    return -1;
  }
  const auto t0 = Clock::now();
  auto download = system->DownloadDependencies(locations.Result());
  step(download);
  const auto t1 = Clock::now();
  if (download.Status() != zr::OperationStatus::Succeeded || download.GetDownloadStatus().downloadedBytes != served.BundleBytes()) {
    *error = "download failed: " + download.Error();
    return -1;
  }
  return std::chrono::duration<double>(t1 - t0).count();
}

double CurlOnce(const ServedEpisode& served, const std::string& curl) {
  std::string file = served.Scratch("curl.zip");
  std::error_code ec;
  fs::remove(file, ec);
  const auto t0 = Clock::now();
  int code = RunProcess({curl, "-s", "-f", "-o", file, served.Base() + "/Ep50.zip"});
  const auto t1 = Clock::now();
  if (code != 0 || static_cast<int64_t>(fs::file_size(file, ec)) != served.BundleBytes()) return -1;
  return std::chrono::duration<double>(t1 - t0).count();
}

void BM_DeliverEpisodeVsCurlTool(benchmark::State& state) {
  static ServedEpisode served;
  const std::string curl = FindCurl();
  if (!served.Error().empty() || curl.empty()) {
    state.SkipWithError(curl.empty() ? "the curl tool is missing" : served.Error().c_str());
    return;
  }
  double ours = 0, theirs = 0;
  std::string error;
  for (auto _ : state) {
    double a = DeliverOnce(served, &error);
    double b = CurlOnce(served, curl);
    if (a < 0 || b < 0) {
      state.SkipWithError(a < 0 ? error.c_str() : "curl failed");
      return;
    }
    ours += a;
    theirs += b;
  }
  const double n = static_cast<double>(state.iterations());
  state.counters["delivery_ms"] = ours / n * 1000;
  state.counters["curl_ms"] = theirs / n * 1000;
  state.counters["ratio"] = theirs > 0 ? ours / theirs : 0;
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * served.BundleBytes() * 2);
}
BENCHMARK(BM_DeliverEpisodeVsCurlTool)->Unit(benchmark::kMillisecond)->Iterations(12);

}  // namespace
