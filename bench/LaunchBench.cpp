#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "bench/LatencyCounters.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr char kMarker[] = "first script line";

// The app program built beside the benchmarks.
std::string appProgram() {
  return (std::filesystem::read_symlink("/proc/self/exe").parent_path().parent_path() / "veltaro").string();
}

// A scratch folder with a bundle whose first line prints the marker.
struct Scratch {
  std::filesystem::path folder;
  std::string bundle;
  Scratch() {
    std::string pattern = (std::filesystem::temp_directory_path() / "veltaro-launch-XXXXXX").string();
    folder = mkdtemp(pattern.data());
    bundle = (folder / "marker.jsbundle").string();
    std::ofstream(bundle) << "console.log('" << kMarker << "');\n"
                          << "AppRegistry.registerComponent('qel', function () { return function () {}; });\n";
  }
  ~Scratch() { std::filesystem::remove_all(folder); }
};

// Starts the app and answers the time until its standard output carries the marker; stops it then.
std::chrono::nanoseconds launchToFirstScriptLine(const std::string& program, const Scratch& scratch) {
  int output[2];
  if (pipe(output) != 0) return {};
  std::string home = (scratch.folder / "home").string();
  auto start = Clock::now();
  pid_t child = fork();
  if (child == 0) {
    dup2(output[1], STDOUT_FILENO);
    int nothing = open("/dev/null", O_RDONLY);
    dup2(nothing, STDIN_FILENO);
    close(output[0]);
    execl(program.c_str(), program.c_str(), "--home", home.c_str(), "--bundle", scratch.bundle.c_str(), "--timeout",
          "30", static_cast<char*>(nullptr));
    _exit(127);
  }
  close(output[1]);
  std::string seen;
  char buffer[512];
  ssize_t count;
  while (seen.find(kMarker) == std::string::npos && (count = read(output[0], buffer, sizeof buffer)) > 0) {
    seen.append(buffer, static_cast<size_t>(count));
  }
  auto elapsed = Clock::now() - start;
  kill(child, SIGTERM);
  waitpid(child, nullptr, 0);
  close(output[0]);
  return seen.find(kMarker) == std::string::npos ? std::chrono::nanoseconds::zero() : elapsed;
}

}  // namespace

// From starting the app program to the first line its script bundle prints.
static void BM_LaunchToFirstScriptLine(benchmark::State& state) {
  std::string program = appProgram();
  if (!std::filesystem::exists(program)) {
    state.SkipWithError("the app program is not built beside the benchmarks");
    return;
  }
  Scratch scratch;
  std::vector<std::chrono::nanoseconds> latencies;
  for (auto _ : state) {
    auto elapsed = launchToFirstScriptLine(program, scratch);
    if (elapsed == std::chrono::nanoseconds::zero()) {
      state.SkipWithError("the app stopped before its script printed");
      return;
    }
    state.SetIterationTime(std::chrono::duration<double>(elapsed).count());
    latencies.push_back(elapsed);
  }
  bench_support::setLatencyCounters(state, std::move(latencies));
}
BENCHMARK(BM_LaunchToFirstScriptLine)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(20);
