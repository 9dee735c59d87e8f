// The program as a player's machine starts it: `zuravi shot` of the sample's start scene against
// `zuravi run` of the sample for one frame, both timed as whole processes (start-up, loading the game, the
// frame, writing the picture, exit). Target: the shot takes at most 3x the run.
//
// Each iteration runs both, one after the other, so machine noise hits both alike; a process that does not
// exit with 0, or a shot that leaves no picture, skips the benchmark with the command named.
#include "BenchSupport.h"
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;

// Runs the program with its output sent to /dev/null; the exit code, or -1 when it could not be started.
int RunProgram(std::vector<std::string> args) {
  std::vector<char*> argv;
  argv.push_back(const_cast<char*>(ZURAVI_EXE));
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  pid_t pid = 0;
  const int started = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (started != 0) return -1;
  int status = 0;
  if (waitpid(pid, &status, 0) != pid) return -1;
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

void BM_ShotVsRunProcess(benchmark::State& state) {
  zr::bench::BenchDir dir;
  if (!dir.Ok()) {
    state.SkipWithError("no temporary folder");
    return;
  }
  const std::string game = std::string(ZR_SOURCE_DIR) + "/content/sample";
  const std::string picture = dir.File("start.png");
  Clock::duration shotTime{}, runTime{};
  for (auto _ : state) {
    std::error_code ec;
    std::filesystem::remove(picture, ec);
    const auto t0 = Clock::now();
    const int run = RunProgram({"run", game, "--frames", "1"});
    const auto t1 = Clock::now();
    const int shot = RunProgram({"shot", game, "--out", picture});
    const auto t2 = Clock::now();
    if (run != 0) {
      state.SkipWithError(("zuravi run " + game + " --frames 1 exited with " + std::to_string(run)).c_str());
      return;
    }
    if (shot != 0 || !std::filesystem::exists(picture)) {
      state.SkipWithError(("zuravi shot " + game + " --out " + picture + " exited with " + std::to_string(shot) +
                           " or left no picture")
                              .c_str());
      return;
    }
    runTime += t1 - t0;
    shotTime += t2 - t1;
  }
  const double n = static_cast<double>(state.iterations());
  const double runMs = std::chrono::duration<double, std::milli>(runTime).count() / n;
  const double shotMs = std::chrono::duration<double, std::milli>(shotTime).count() / n;
  const double ratio = runMs > 0 ? shotMs / runMs : 0;
  state.counters["run_ms"] = runMs;
  state.counters["shot_ms"] = shotMs;
  state.counters["ratio"] = ratio;
  std::printf("zuravi shot of the sample's start scene: %.1f ms; zuravi run of the sample for one frame: %.1f ms; "
              "ratio %.2f (target at most 3) over %lld iterations\n",
              shotMs, runMs, ratio, static_cast<long long>(state.iterations()));
}
BENCHMARK(BM_ShotVsRunProcess)->Iterations(20)->Unit(benchmark::kMillisecond);

}  // namespace
