#include <benchmark/benchmark.h>
#include <plist/plist.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "bench/DownloadStoreShape.h"
#include "platform/Foundation/PropertyListSerialization.h"

using platform::Data;
using platform::PropertyListSerialization;
using platform::Value;

// Encoding and decoding the download store as a binary property list: ours (what the app uses) beside
// the property-list library. To encode, the library is given its node tree ready made, so its figure
// leaves out the conversion from our values that using it would also cost.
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

// Decoding the download store from the binary format, as opening it does: our reader (what the app
// uses), beside the library building its node tree alone, without the conversion to our values that
// reading through it also cost. The reference is the median of a few runs of the library.
static void BM_DecodeStoreWithOurReader(benchmark::State& state) {
  Data bytes = *PropertyListSerialization::data(storeOf(state), PropertyListSerialization::Format::binary);
  auto start = std::chrono::steady_clock::now();
  for (auto _ : state) benchmark::DoNotOptimize(PropertyListSerialization::propertyList(bytes));
  double ours = std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start).count() /
                static_cast<double>(state.iterations());

  std::vector<double> libraryTimes;
  for (int i = 0; i < 5; ++i) {
    auto libraryStart = std::chrono::steady_clock::now();
    plist_t tree = nullptr;
    plist_from_bin(reinterpret_cast<const char*>(bytes.data()), static_cast<uint32_t>(bytes.size()), &tree);
    plist_free(tree);
    libraryTimes.push_back(
        std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - libraryStart).count());
  }
  std::sort(libraryTimes.begin(), libraryTimes.end());
  state.counters["subject_us"] = ours;
  state.counters["library_tree_us"] = libraryTimes[libraryTimes.size() / 2];
  state.counters["ratio"] = ours / libraryTimes[libraryTimes.size() / 2];
  state.counters["bytes"] = static_cast<double>(bytes.size());
}
BENCHMARK(BM_DecodeStoreWithOurReader)->Arg(1000)->Arg(10000)->Unit(benchmark::kMicrosecond);
