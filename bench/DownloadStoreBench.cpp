#include <benchmark/benchmark.h>

#include <memory>
#include <string>

#include "TarselAVFoundation/PlayItemStorage.h"
#include "bench/DownloadStoreShape.h"
#include "platform/Foundation/FileManager.h"
#include "platform/Foundation/PropertyListSerialization.h"
#include "platform/Foundation/UserDefaults.h"
#include "tests/support/TemporaryHome.h"

using platform::Dictionary;
using platform::UserDefaults;
using tarsel::PlayItemStorage;

namespace {

// A store of titles in a fresh home directory, removed afterwards.
class StoreFixture {
 public:
  explicit StoreFixture(int titles) {
    UserDefaults::standard()->set("downloadedAssets", bench_support::downloadStore(titles));
    UserDefaults::standard()->synchronize();
    middleUri_ = bench_support::titleUri(titles / 2);
  }

  const std::string& middleUri() const { return middleUri_; }
  const std::string& home() const { return home_.path(); }

 private:
  test_support::TemporaryHome home_;  // in place before the constructor writes the store
  std::string middleUri_;
};

std::shared_ptr<PlayItemStorage> makeStorage() {
  return PlayItemStorage::make("RNOfflineDownload", nullptr, nullptr, nullptr);
}

// Every iteration changes one title's status, so every iteration changes the whole store.
void setAlternatingStatus(PlayItemStorage& storage, const std::string& uri, int64_t iteration) {
  storage.setStatus(uri, iteration % 2 ? PlayItemStorage::kDownloading : PlayItemStorage::kDownloadPaused);
}

}  // namespace

// One status change of one title while the store is already open, as its caller waits for it; the
// file follows behind.
static void BM_StatusUpdate(benchmark::State& state) {
  StoreFixture fixture(static_cast<int>(state.range(0)));
  auto storage = makeStorage();
  int64_t iteration = 0;
  for (auto _ : state) setAlternatingStatus(*storage, fixture.middleUri(), iteration++);
  UserDefaults::standard()->synchronize();
}
BENCHMARK(BM_StatusUpdate)->Arg(10)->Arg(100)->Arg(1000)->Unit(benchmark::kMicrosecond);

// The reference for the figure above: one crash-safe write (temporary file, fsync, rename, directory
// fsync) of the bytes of the same store.
static void BM_CrashSafeWriteOfTheStore(benchmark::State& state) {
  StoreFixture fixture(static_cast<int>(state.range(0)));
  auto bytes = platform::PropertyListSerialization::data(
      Dictionary{{"downloadedAssets", bench_support::downloadStore(static_cast<int>(state.range(0)))}},
      platform::PropertyListSerialization::Format::binary);
  std::string path = fixture.home() + "/store.plist";
  for (auto _ : state) platform::FileManager::defaultManager().write(path, *bytes, true, 0600);
  state.counters["bytes"] = static_cast<double>(bytes->size());
}
BENCHMARK(BM_CrashSafeWriteOfTheStore)->Arg(10)->Arg(100)->Arg(1000)->Unit(benchmark::kMicrosecond);

// Opening the store after a relaunch: the defaults are read from disk, then one entry is looked up.
static void BM_OpenStoreAndReadEntry(benchmark::State& state) {
  StoreFixture fixture(static_cast<int>(state.range(0)));
  for (auto _ : state) {
    UserDefaults::resetStandard();
    auto status = PlayItemStorage::queue()->sync([&] {
      Dictionary store = PlayItemStorage::loadDownloadedAssets();
      return store.find(fixture.middleUri())->find("status")->asString();
    });
    benchmark::DoNotOptimize(status);
  }
}
BENCHMARK(BM_OpenStoreAndReadEntry)->Arg(10)->Arg(100)->Arg(1000)->Unit(benchmark::kMicrosecond);

// The first status change after a relaunch, which also reads the store from disk.
static void BM_StatusUpdateAfterRelaunch(benchmark::State& state) {
  StoreFixture fixture(static_cast<int>(state.range(0)));
  auto storage = makeStorage();
  int64_t iteration = 0;
  for (auto _ : state) {
    state.PauseTiming();
    UserDefaults::resetStandard();  // writes the change of the iteration before
    state.ResumeTiming();
    setAlternatingStatus(*storage, fixture.middleUri(), iteration++);
  }
}
BENCHMARK(BM_StatusUpdateAfterRelaunch)->Arg(10)->Arg(100)->Arg(1000)->Unit(benchmark::kMicrosecond);
