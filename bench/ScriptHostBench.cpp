#include <JavaScriptCore/JavaScript.h>
#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "bench/LatencyCounters.h"
#include "platform/ScriptHost/ScriptHost.h"
#include "platform/ScriptHost/ScriptModuleRegistry.h"

using namespace platform;
using WallClock = std::chrono::steady_clock;

namespace {

// The far end of every measurement: a promise that resolves at once, a burst of events, and
// synchronous marks the script uses to time itself.
class BenchModule : public ScriptEventEmitter {
 public:
  static std::vector<ScriptMethodDescriptor> scriptMethods() {
    return {exportScriptMethod("echo:resolver:rejecter:", &BenchModule::echo),
            exportScriptMethod("mark", &BenchModule::mark, "", true),
            exportScriptMethod("finish", &BenchModule::finish, "", true),
            exportScriptMethod("delivered:inOrder:", &BenchModule::delivered, "", true),
            exportScriptMethod("nothing:", &BenchModule::nothing, "", true),
            exportScriptMethod("calls:", &BenchModule::calls, "", true),
            exportScriptMethod("lap", &BenchModule::lap, "", true),
            exportScriptMethod("count:", &BenchModule::count),
            exportScriptMethod("settled", &BenchModule::settled, "", true)};
  }
  std::vector<std::string> supportedEventNames() const override { return {"BenchModule.tick"}; }

  void echo(Value value, PromiseResolver resolve, PromiseRejecter) { resolve(std::move(value)); }
  void mark() { markedAt = WallClock::now(); }
  void finish() { roundTrips.put(WallClock::now() - markedAt); }
  void delivered(int64_t count, bool inOrder) { bursts.put(inOrder ? count : -1); }
  int64_t nothing(int64_t value) { return value; }
  void calls(int64_t count) { callBatches.put(count); }
  // The time since mark(), kept for the benchmark to read (script queue).
  void lap() { laps.put(WallClock::now() - markedAt); }
  // A void method run on the module's queue: it counts, and hands the count on at each batch's end.
  void count(int64_t batch) {
    if (++counted == batch) {
      counted = 0;
      countedBatches.put(batch);
    }
  }
  void settled() { settledBatches.put(true); }

  void burst(int count) {
    for (int i = 0; i < count; ++i) sendScriptEvent("BenchModule.tick", Value(Dictionary{{"n", i}}));
  }

  WallClock::time_point markedAt;  // script queue only
  bench_support::Handoff<std::chrono::nanoseconds> roundTrips;
  bench_support::Handoff<int64_t> bursts;
  bench_support::Handoff<int64_t> callBatches;
  bench_support::Handoff<std::chrono::nanoseconds> laps;
  int64_t counted = 0;  // method queue only
  bench_support::Handoff<int64_t> countedBatches;
  bench_support::Handoff<bool> settledBatches;
};
SCRIPT_REGISTER_MODULE(BenchModule);

constexpr int kBurst = 1000;

}  // namespace

// A C++ caller (as the test driver calls) to a promise method and back to the caller's settle.
static void BM_PromiseRoundTripFromCpp(benchmark::State& state) {
  auto host = ScriptHost::make();
  bench_support::Handoff<WallClock::time_point> settled;
  std::vector<std::chrono::nanoseconds> latencies;
  for (auto _ : state) {
    ScriptCall call;
    call.values = {1};
    call.settle = [&settled](ScriptPromiseOutcome) { settled.put(WallClock::now()); };
    auto start = WallClock::now();
    host->callMethod("BenchModule", "echo", std::move(call));
    latencies.push_back(settled.take() - start);
  }
  bench_support::setLatencyCounters(state, std::move(latencies));
  host->invalidate();
}
BENCHMARK(BM_PromiseRoundTripFromCpp)->UseRealTime();

// The two queue hops of a promise round trip with no script: script queue to a module's method queue
// and back, the yardstick of the round trip from the script below.
static void BM_PromiseRoundTripQueueHopsOnly(benchmark::State& state) {
  auto scriptQueue = DispatchQueue::make("bench.script");
  auto methodQueue = DispatchQueue::make("bench.method");
  bench_support::Handoff<WallClock::time_point> back;
  std::vector<std::chrono::nanoseconds> latencies;
  for (auto _ : state) {
    auto start = WallClock::now();
    scriptQueue->async([&] {
      methodQueue->async([&] { scriptQueue->async([&] { back.put(WallClock::now()); }); });
    });
    latencies.push_back(back.take() - start);
  }
  bench_support::setLatencyCounters(state, std::move(latencies));
}
BENCHMARK(BM_PromiseRoundTripQueueHopsOnly)->UseRealTime();

// The script calls a promise method and its then() runs: from the call to the reaction.
static void BM_PromiseRoundTripFromScript(benchmark::State& state) {
  auto host = ScriptHost::make();
  auto module = host->module<BenchModule>("BenchModule");
  host->evaluateScript(
      "var bench = NativeModules.BenchModule;"
      "function roundTrip() { bench.mark(); bench.echo(1).then(function () { bench.finish(); }); }",
      "bench.js");
  std::vector<std::chrono::nanoseconds> latencies;
  for (auto _ : state) {
    host->evaluateScript("roundTrip();", "bench.js");
    latencies.push_back(module->roundTrips.take());
  }
  bench_support::setLatencyCounters(state, std::move(latencies));
  host->invalidate();
}
BENCHMARK(BM_PromiseRoundTripFromScript)->UseRealTime();

// Events sent from a native thread and delivered, in order, to a C++ listener of the host.
static void BM_EventsToCppListener(benchmark::State& state) {
  auto host = ScriptHost::make();
  auto module = host->module<BenchModule>("BenchModule");
  module->addScriptListener("BenchModule.tick");
  bench_support::Handoff<bool> inOrder;
  std::atomic<int64_t> next{0};
  auto subscription = host->observeEvents([&](const std::string&, const std::optional<Value>& body) {
    int64_t n = body->find("n")->asInteger();
    int64_t expected = next.fetch_add(1);
    if (n != expected) inOrder.put(false);
    if (n == kBurst - 1) inOrder.put(true);
  });
  for (auto _ : state) {
    next = 0;
    module->burst(kBurst);
    if (!inOrder.take()) {
      state.SkipWithError("events arrived out of order");
      break;
    }
  }
  state.SetItemsProcessed(state.iterations() * kBurst);
  subscription.reset();
  host->invalidate();
}
BENCHMARK(BM_EventsToCppListener)->UseRealTime();

// Events sent from a native thread and delivered, in order, to a listener of the script.
static void BM_EventsToScriptListener(benchmark::State& state) {
  auto host = ScriptHost::make();
  auto module = host->module<BenchModule>("BenchModule");
  host->evaluateScript(
      "var bench = NativeModules.BenchModule, expected = 0, inOrder = true;"
      "new NativeEventEmitter(bench).addListener('BenchModule.tick', function (body) {"
      "  if (body.n !== expected) inOrder = false;"
      "  expected++;"
      "  if (body.n === " + std::to_string(kBurst - 1) + ") { bench.delivered(expected, inOrder); expected = 0; }"
      "});",
      "bench.js");
  while (module->listenerCount() == 0) std::this_thread::yield();
  for (auto _ : state) {
    module->burst(kBurst);
    if (module->bursts.take() != kBurst) {
      state.SkipWithError("events arrived out of order");
      break;
    }
  }
  state.SetItemsProcessed(state.iterations() * kBurst);
  host->invalidate();
}
BENCHMARK(BM_EventsToScriptListener)->UseRealTime();

// Synchronous native calls the script makes in a loop: the cost of crossing into native code and back.
static void BM_NativeCallsFromScript(benchmark::State& state) {
  constexpr int kCalls = 10000;
  auto host = ScriptHost::make();
  auto module = host->module<BenchModule>("BenchModule");
  host->evaluateScript(
      "var bench = NativeModules.BenchModule;"
      "function callMany() { let sum = 0; for (let i = 0; i < " + std::to_string(kCalls) + "; i++) sum += bench.nothing(1);"
      "  bench.calls(sum); }",
      "bench.js");
  for (auto _ : state) {
    host->evaluateScript("callMany();", "bench.js");
    if (module->callBatches.take() != kCalls) {
      state.SkipWithError("a call was lost");
      break;
    }
  }
  state.SetItemsProcessed(state.iterations() * kCalls);
  host->invalidate();
}
BENCHMARK(BM_NativeCallsFromScript)->UseRealTime();

namespace {

constexpr int kBoundaryCalls = 10000;
constexpr int kWarmUpRounds = 8;

// A bare engine callback that takes a number and returns it, called from a script loop of the same
// shape as the host's: the floor of any crossing into native code.
class BareCallback {
 public:
  BareCallback() : context_(JSGlobalContextCreate(nullptr)) {
    JSStringRef name = JSStringCreateWithUTF8CString("nothing");
    auto nothing = [](JSContextRef ctx, JSObjectRef, JSObjectRef, size_t count, const JSValueRef arguments[],
                      JSValueRef* exception) -> JSValueRef {
      return JSValueMakeNumber(ctx, count > 0 ? JSValueToNumber(ctx, arguments[0], exception) : 0);
    };
    JSObjectSetProperty(context_, JSContextGetGlobalObject(context_), name,
                        JSObjectMakeFunctionWithCallback(context_, name, nothing), kJSPropertyAttributeNone, nullptr);
    JSStringRelease(name);
    run("var bench = { nothing: nothing };"
        "function synchronousCalls() { let sum = 0; for (let i = 0; i < " + std::to_string(kBoundaryCalls) +
        "; i++) sum += bench.nothing(1); return sum; }");
  }
  ~BareCallback() { JSGlobalContextRelease(context_); }

  // The time per call of one loop.
  double nanosecondsPerCall() {
    auto start = WallClock::now();
    run("synchronousCalls();");
    return std::chrono::duration<double, std::nano>(WallClock::now() - start).count() / kBoundaryCalls;
  }

 private:
  void run(const std::string& source) {
    JSStringRef script = JSStringCreateWithUTF8CString(source.c_str());
    JSEvaluateScript(context_, script, nullptr, nullptr, 1, nullptr);
    JSStringRelease(script);
  }

  JSGlobalContextRef context_;
};

double medianOf(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

// The median of each iteration's own ratio: a pair measured moments apart shares the machine's state,
// which drifts between iterations on a shared machine.
double medianRatioOf(const std::vector<double>& numerators, const std::vector<double>& denominators) {
  std::vector<double> ratios;
  for (size_t i = 0; i < numerators.size(); ++i) ratios.push_back(numerators[i] / denominators[i]);
  return medianOf(std::move(ratios));
}

}  // namespace

// What the script thread pays per call of each kind, beside the bare engine callback measured in the
// same iteration: a synchronous method (aim: at most 3x the bare callback), a void method handed to
// its module's queue, and a promise method up to the promise in hand (aim: at most 2x a synchronous
// call). Each loop is timed on the script thread by the module's own clock marks; a batch's queued
// work and promises finish before the next loop starts (answers come back in the order of the calls,
// so the last promise settles last; waiting on all of them would leave garbage of the benchmark's own
// for the next loop's collector).
static void BM_ScriptBoundary(benchmark::State& state) {
  auto host = ScriptHost::make();
  auto module = host->module<BenchModule>("BenchModule");
  std::string calls = std::to_string(kBoundaryCalls);
  host->evaluateScript(
      "var bench = NativeModules.BenchModule;"
      "function synchronousCalls() { let sum = 0; bench.mark();"
      "  for (let i = 0; i < " + calls + "; i++) sum += bench.nothing(1);"
      "  bench.lap(); }"
      "function voidCalls() { bench.mark(); for (let i = 0; i < " + calls + "; i++) bench.count(" + calls + ");"
      "  bench.lap(); }"
      "function promiseCalls() { const promises = new Array(" + calls + "); bench.mark();"
      "  for (let i = 0; i < " + calls + "; i++) promises[i] = bench.echo(i);"
      "  bench.lap(); promises[promises.length - 1].then(function () { bench.settled(); }); }",
      "bench.js");
  auto perCall = [](std::chrono::nanoseconds lap) {
    return std::chrono::duration<double, std::nano>(lap).count() / kBoundaryCalls;
  };
  BareCallback bareCallback;
  std::vector<double> bare, synchronous, voids, promises;
  auto round = [&] {
    bare.push_back(bareCallback.nanosecondsPerCall());
    host->evaluateScript("synchronousCalls();", "bench.js");
    synchronous.push_back(perCall(module->laps.take()));
    host->evaluateScript("voidCalls();", "bench.js");
    voids.push_back(perCall(module->laps.take()));
    module->countedBatches.take();
    host->evaluateScript("promiseCalls();", "bench.js");
    promises.push_back(perCall(module->laps.take()));
    module->settledBatches.take();
  };
  // The first rounds run while the engine still compiles the loops: they are not counted.
  for (int i = 0; i < kWarmUpRounds; ++i) round();
  for (auto* kept : {&bare, &synchronous, &voids, &promises}) kept->clear();
  for (auto _ : state) round();
  state.counters["bare_callback_ns"] = medianOf(bare);
  state.counters["sync_call_ns"] = medianOf(synchronous);
  state.counters["sync_vs_bare"] = medianRatioOf(synchronous, bare);
  state.counters["void_call_ns"] = medianOf(voids);
  state.counters["promise_issue_ns"] = medianOf(promises);
  state.counters["promise_vs_sync"] = medianRatioOf(promises, synchronous);
  state.SetLabel("aims: sync_vs_bare <= 3, promise_vs_sync <= 2");
  host->invalidate();
}
BENCHMARK(BM_ScriptBoundary)->UseRealTime()->Unit(benchmark::kMillisecond)->Iterations(30);
