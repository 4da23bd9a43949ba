#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "bench/LatencyCounters.h"
#include "platform/Dispatch/DispatchQueue.h"
#include "platform/ScriptHost/JavaScriptRuntime.h"
#include "platform/ScriptHost/ScriptEngineHost.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr char kMarker[] = "first script line";

// The app program built beside the benchmarks.
std::string appProgram() {
  return (std::filesystem::read_symlink("/proc/self/exe").parent_path().parent_path() / "veltaro").string();
}

// The engine alone running a bundle, built beside the benchmarks (bench/programs).
std::string bareEngineProgram() {
  return (std::filesystem::read_symlink("/proc/self/exe").parent_path() / "bare_engine_program").string();
}

// The sample bundle the app runs by default.
std::string sampleBundle() { return VELTARO_SOURCE_DIR "/Veltaro/Resources/main.jsbundle"; }

constexpr char kSampleMarker[] = "Veltaro script layer started";
constexpr size_t kLargeBundleBytes = 5 * 1024 * 1024;

// A modern bundle of about size bytes whose first line prints the marker; the rest is classes,
// arrow functions and template strings that are parsed but not run.
std::string largeBundle(size_t size) {
  std::string bundle = std::string("console.log('") + kMarker + "');\n" +
                       "AppRegistry.registerComponent('qel', () => () => {});\n";
  for (int i = 0; bundle.size() < size; ++i) {
    std::string n = std::to_string(i);
    bundle += "class Item" + n + " {\n  #value = " + n + ";\n  static of = (x) => new Item" + n + "(x);\n" +
              "  constructor(x) { this.label = `item-${x ?? " + n + "}`; }\n" +
              "  get value() { return this.#value; }\n" +
              "  async load(ids) { const [first, ...rest] = ids; return { first, rest, total: rest.length }; }\n}\n";
  }
  return bundle;
}

// A scratch folder with the marker bundle and the large one.
struct Scratch {
  std::filesystem::path folder;
  std::string bundle;
  std::string large;
  Scratch() {
    std::string pattern = (std::filesystem::temp_directory_path() / "veltaro-launch-XXXXXX").string();
    folder = mkdtemp(pattern.data());
    bundle = (folder / "marker.jsbundle").string();
    std::ofstream(bundle) << "console.log('" << kMarker << "');\n"
                          << "AppRegistry.registerComponent('qel', () => () => {});\n";
    large = (folder / "large.jsbundle").string();
    std::ofstream(large) << largeBundle(kLargeBundleBytes);
  }
  ~Scratch() { std::filesystem::remove_all(folder); }
};

// Starts a program and answers the time until its standard output carries the marker (zero when it
// never does); stops it then.
std::chrono::nanoseconds timeToMarker(const std::vector<std::string>& command, const char* marker) {
  int output[2];
  if (pipe(output) != 0) return {};
  auto start = Clock::now();
  pid_t child = fork();
  if (child == 0) {
    dup2(output[1], STDOUT_FILENO);
    int nothing = open("/dev/null", O_RDONLY);
    dup2(nothing, STDIN_FILENO);
    close(output[0]);
    std::vector<char*> argv;
    for (const auto& argument : command) argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    execv(argv[0], argv.data());
    _exit(127);
  }
  close(output[1]);
  std::string seen;
  char buffer[512];
  ssize_t count;
  while (seen.find(marker) == std::string::npos && (count = read(output[0], buffer, sizeof buffer)) > 0) {
    seen.append(buffer, static_cast<size_t>(count));
  }
  auto elapsed = Clock::now() - start;
  kill(child, SIGTERM);
  waitpid(child, nullptr, 0);
  close(output[0]);
  return seen.find(marker) == std::string::npos ? std::chrono::nanoseconds::zero() : elapsed;
}

// Starts the app on a bundle (empty: its own) and answers the time until its script printed the marker.
std::chrono::nanoseconds launchToFirstScriptLine(const std::string& program, const Scratch& scratch,
                                                 const std::string& bundle, const char* marker) {
  std::vector<std::string> command{program, "--home", (scratch.folder / "home").string(), "--timeout", "30"};
  if (!bundle.empty()) command.insert(command.end(), {"--bundle", bundle});
  return timeToMarker(command, marker);
}

double median(std::vector<std::chrono::nanoseconds> values) {
  std::sort(values.begin(), values.end());
  return std::chrono::duration<double, std::milli>(values[values.size() / 2]).count();
}

}  // namespace

// From starting the app program to the first line its script bundle prints: a one-line bundle (0),
// the sample bundle (1), a 5 MB modern bundle (2).
static void BM_LaunchToFirstScriptLine(benchmark::State& state) {
  std::string program = appProgram();
  if (!std::filesystem::exists(program)) {
    state.SkipWithError("the app program is not built beside the benchmarks");
    return;
  }
  Scratch scratch;
  const std::string bundles[] = {scratch.bundle, "", scratch.large};
  const char* markers[] = {kMarker, kSampleMarker, kMarker};
  std::vector<std::chrono::nanoseconds> latencies;
  for (auto _ : state) {
    auto elapsed = launchToFirstScriptLine(program, scratch, bundles[state.range(0)], markers[state.range(0)]);
    if (elapsed == std::chrono::nanoseconds::zero()) {
      state.SkipWithError("the app stopped before its script printed");
      return;
    }
    state.SetIterationTime(std::chrono::duration<double>(elapsed).count());
    latencies.push_back(elapsed);
  }
  bench_support::setLatencyCounters(state, std::move(latencies));
}
BENCHMARK(BM_LaunchToFirstScriptLine)->Arg(0)->Arg(1)->Arg(2)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);

// The engine alone, in this process, with no host or modules: a new runtime (its context and the
// prelude) and the evaluation of the 5 MB bundle. The first iteration pays the process's first context.
static void BM_BareEngineStartAndEvaluate(benchmark::State& state) {
  std::string source = largeBundle(kLargeBundleBytes);
  auto queue = platform::DispatchQueue::make("bench.engine");
  std::vector<std::chrono::nanoseconds> starts, evaluations;
  for (auto _ : state) {
    queue->sync([&] {
      auto start = Clock::now();
      auto runtime = platform::JavaScriptRuntime::make(std::weak_ptr<platform::ScriptEngineHost>(), queue);
      auto made = Clock::now();
      bool ran = runtime && runtime->evaluate(source, "large.jsbundle");
      auto evaluated = Clock::now();
      if (!ran) state.SkipWithError("the bundle did not run");
      starts.push_back(made - start);
      evaluations.push_back(evaluated - made);
      state.SetIterationTime(std::chrono::duration<double>(evaluated - start).count());
    });
  }
  auto milliseconds = [](std::chrono::nanoseconds duration) { return std::chrono::duration<double, std::milli>(duration).count(); };
  state.counters["first_start_ms"] = milliseconds(starts.front());
  std::sort(starts.begin(), starts.end());
  std::sort(evaluations.begin(), evaluations.end());
  state.counters["start_median_ms"] = milliseconds(starts[starts.size() / 2]);
  state.counters["evaluate_median_ms"] = milliseconds(evaluations[evaluations.size() / 2]);
}
BENCHMARK(BM_BareEngineStartAndEvaluate)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);

// Launch to the first script line of the app against the engine alone running the same bundle in a
// program of its own, alternating the two in each iteration so both see the same machine: the sample
// bundle (1, aim: at most 1.6x) and the 5 MB bundle (2, aim: at most 1.1x).
static void BM_LaunchAgainstBareEngine(benchmark::State& state) {
  std::string program = appProgram(), bare = bareEngineProgram();
  if (!std::filesystem::exists(program) || !std::filesystem::exists(bare)) {
    state.SkipWithError("the app or the bare engine program is not built beside the benchmarks");
    return;
  }
  Scratch scratch;
  bool sample = state.range(0) == 1;
  std::string bundle = sample ? sampleBundle() : scratch.large;
  const char* marker = sample ? kSampleMarker : kMarker;
  std::vector<std::chrono::nanoseconds> app, engine;
  for (auto _ : state) {
    auto launched = launchToFirstScriptLine(program, scratch, bundle, marker);
    auto reference = timeToMarker({bare, bundle}, marker);
    if (launched == std::chrono::nanoseconds::zero() || reference == std::chrono::nanoseconds::zero()) {
      state.SkipWithError("a program stopped before its script printed");
      return;
    }
    state.SetIterationTime(std::chrono::duration<double>(launched).count());
    app.push_back(launched);
    engine.push_back(reference);
  }
  state.counters["app_ms"] = median(app);
  state.counters["bare_engine_ms"] = median(engine);
  state.counters["app_vs_bare"] = median(app) / median(engine);
  state.SetLabel(sample ? "sample bundle, aim app_vs_bare <= 1.6" : "5 MB bundle, aim app_vs_bare <= 1.1");
}
BENCHMARK(BM_LaunchAgainstBareEngine)->Arg(1)->Arg(2)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(15);
