#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <string>

#include "bench/LatencyCounters.h"
#include "platform/ScriptHost/ScriptHost.h"
#include "platform/ScriptHost/ScriptModuleRegistry.h"

using namespace platform;
using WallClock = std::chrono::steady_clock;

namespace {

// Receives a script object converted to a native dictionary, and says how many keys it had.
class ObjectBenchModule : public ScriptModule {
 public:
  static std::vector<ScriptMethodDescriptor> scriptMethods() {
    return {exportScriptMethod("keyCount:", &ObjectBenchModule::keyCount, "", true)};
  }
  int64_t keyCount(Value object) {
    int64_t count = object.isDictionary() ? static_cast<int64_t>(object.asDictionary().size()) : -1;
    counts.put(count);
    return count;
  }
  bench_support::Handoff<int64_t> counts;
};
SCRIPT_REGISTER_MODULE(ObjectBenchModule);

// Milliseconds the script thread spends handing an object of keys keys to a synchronous native method.
double handOverMilliseconds(ScriptHost& host, ObjectBenchModule& module, int keys, bool* complete) {
  const std::string name = "object" + std::to_string(keys);
  bench_support::Handoff<bool> made;
  host.evaluateScript("var " + name + " = {}; for (let i = 0; i < " + std::to_string(keys) + "; i++) " + name +
                          "['title-' + i] = i;",
                      "bench.js", [&made](bool ran) { made.put(ran); });
  if (!made.take()) {
    *complete = false;
    return 0;
  }
  auto start = WallClock::now();
  host.evaluateScript("NativeModules.ObjectBenchModule.keyCount(" + name + ");", "bench.js");
  *complete = module.counts.take() == keys;
  return std::chrono::duration<double, std::milli>(WallClock::now() - start).count();
}

}  // namespace

// A script object of many keys converted for a native method, beside one of a tenth of the keys: a
// conversion that grows no faster than the keys shows a growth near ten.
static void BM_ScriptObjectToNative(benchmark::State& state) {
  const int keys = static_cast<int>(state.range(0));
  auto host = ScriptHost::make();
  auto module = host->module<ObjectBenchModule>("ObjectBenchModule");
  // The quickest of the iterations, the one a busy machine disturbed least.
  double larger = 1e9;
  double smaller = 1e9;
  for (auto _ : state) {
    bool complete = false;
    smaller = std::min(smaller, handOverMilliseconds(*host, *module, keys / 10, &complete));
    double milliseconds = handOverMilliseconds(*host, *module, keys, &complete);
    if (!complete) {
      state.SkipWithError("the native method did not receive every key");
      break;
    }
    larger = std::min(larger, milliseconds);
    state.SetIterationTime(milliseconds / 1000);
  }
  state.counters["keys_ms"] = larger;
  state.counters["tenth_of_the_keys_ms"] = smaller;
  state.counters["growth"] = larger / smaller;
  host->invalidate();
}
BENCHMARK(BM_ScriptObjectToNative)->Arg(100000)->Iterations(5)->UseManualTime()->Unit(benchmark::kMillisecond);
