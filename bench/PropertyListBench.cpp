#include <benchmark/benchmark.h>
#include <plist/plist.h>

#include <cstdlib>
#include <cstring>

#include "bench/DownloadStoreShape.h"
#include "platform/Foundation/PropertyListSerialization.h"

using platform::Data;
using platform::PropertyListSerialization;
using platform::Value;

// Encoding the download store as a binary property list: our writer (what the app uses) beside the
// property-list library. The library is given its node tree ready made, so its figure leaves out the
// conversion from our values that using it would also cost.
namespace {

Value storeOf(const benchmark::State& state) {
  return platform::Dictionary{{"downloadedAssets", bench_support::downloadStore(static_cast<int>(state.range(0)))}};
}

}  // namespace

static void BM_EncodeStoreWithOurWriter(benchmark::State& state) {
  Value store = storeOf(state);
  size_t bytes = 0;
  for (auto _ : state) {
    auto encoded = PropertyListSerialization::data(store, PropertyListSerialization::Format::binary);
    bytes = encoded->size();
    benchmark::DoNotOptimize(encoded);
  }
  state.counters["bytes"] = static_cast<double>(bytes);
}
BENCHMARK(BM_EncodeStoreWithOurWriter)->Arg(10)->Arg(100)->Arg(1000)->Unit(benchmark::kMicrosecond);

static void BM_EncodeStoreWithTheLibrary(benchmark::State& state) {
  Data ours = *PropertyListSerialization::data(storeOf(state), PropertyListSerialization::Format::binary);
  plist_t tree = nullptr;
  plist_from_bin(reinterpret_cast<const char*>(ours.data()), static_cast<uint32_t>(ours.size()), &tree);
  for (auto _ : state) {
    char* bytes = nullptr;
    uint32_t length = 0;
    plist_to_bin(tree, &bytes, &length);
    state.PauseTiming();
    bool same = length == ours.size() && std::memcmp(bytes, ours.data(), length) == 0;
    free(bytes);
    state.ResumeTiming();
    if (!same) {
      state.SkipWithError("the library wrote other bytes than our writer");
      break;
    }
  }
  plist_free(tree);
}
BENCHMARK(BM_EncodeStoreWithTheLibrary)->Arg(10)->Arg(100)->Arg(1000)->Unit(benchmark::kMicrosecond);
