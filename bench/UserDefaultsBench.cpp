#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <filesystem>
#include <string>

#include "bench/DownloadStoreShape.h"
#include "platform/Foundation/UserDefaults.h"

using platform::Dictionary;
using platform::UserDefaults;

namespace {

// A defaults file in a fresh temporary directory, removed afterwards.
class DefaultsFixture {
 public:
  DefaultsFixture() : directory_((std::filesystem::temp_directory_path() / "veltaro-bench-XXXXXX").string()) {
    if (!mkdtemp(directory_.data())) directory_.clear();
  }
  ~DefaultsFixture() {
    std::error_code ignored;
    if (!directory_.empty()) std::filesystem::remove_all(directory_, ignored);
  }
  bool ready() const { return !directory_.empty(); }
  std::string plistPath() const { return directory_ + "/Library/Preferences/app.plist"; }

 private:
  std::string directory_;
};

// One set of "downloadedAssets" with one title changed, as its caller waits for it (the file follows
// behind); with synchronize, until the store is on disk.
void setDownloadStore(benchmark::State& state, bool synchronize) {
  DefaultsFixture fixture;
  if (!fixture.ready()) return state.SkipWithError("cannot make a temporary directory");
  UserDefaults defaults(fixture.plistPath());
  Dictionary store = bench_support::downloadStore(static_cast<int>(state.range(0)));
  int64_t counter = 0;
  for (auto _ : state) {
    store.set(bench_support::titleUri(0), Dictionary{{"status", "DOWNLOADED"}, {"retryCounter", counter++}});
    defaults.set("downloadedAssets", store);
    if (synchronize) defaults.synchronize();
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}

void BM_SetDownloadStore(benchmark::State& state) { setDownloadStore(state, false); }
void BM_SetAndSynchronizeDownloadStore(benchmark::State& state) { setDownloadStore(state, true); }

}  // namespace

BENCHMARK(BM_SetDownloadStore)->Arg(10)->Arg(100)->Arg(1000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_SetAndSynchronizeDownloadStore)->Arg(10)->Arg(100)->Arg(1000)->Unit(benchmark::kMicrosecond);
