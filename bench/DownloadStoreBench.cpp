#include <benchmark/benchmark.h>

#include <memory>
#include <string>

#include "TarselAVFoundation/PlayItemStorage.h"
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
    Dictionary store;
    for (int title = 0; title < titles; ++title) {
      std::string key = "keys.example.com/" + std::to_string(title);
      store.set(uriOf(title),
                Dictionary{{"status", "DOWNLOADED"},
                           {"downloadLocation", "Library/AssetDownloads/" + std::to_string(title) + ".movpkg"},
                           {"licenses", Dictionary{{key, PlayItemStorage::newLicenseFileName()}}},
                           {"retryCounter", 0}});
    }
    UserDefaults::standard()->set("downloadedAssets", std::move(store));
    middleUri_ = uriOf(titles / 2);
  }

  const std::string& middleUri() const { return middleUri_; }

 private:
  static std::string uriOf(int title) {
    return "https://cdn.example.com/titles/" + std::to_string(title) + "/master.m3u8";
  }

  test_support::TemporaryHome home_;  // in place before the constructor writes the store
  std::string middleUri_;
};

std::shared_ptr<PlayItemStorage> makeStorage() {
  return PlayItemStorage::make("RNOfflineDownload", nullptr, nullptr, nullptr);
}

// Every iteration changes one title's status, so every iteration writes the whole store.
void setAlternatingStatus(PlayItemStorage& storage, const std::string& uri, int64_t iteration) {
  storage.setStatus(uri, iteration % 2 ? PlayItemStorage::kDownloading : PlayItemStorage::kDownloadPaused);
}

}  // namespace

// One status change of one title while the store is already open.
static void BM_StatusUpdate(benchmark::State& state) {
  StoreFixture fixture(static_cast<int>(state.range(0)));
  auto storage = makeStorage();
  int64_t iteration = 0;
  for (auto _ : state) setAlternatingStatus(*storage, fixture.middleUri(), iteration++);
}
BENCHMARK(BM_StatusUpdate)->Arg(10)->Arg(100)->Arg(1000)->Unit(benchmark::kMicrosecond);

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
    UserDefaults::resetStandard();
    setAlternatingStatus(*storage, fixture.middleUri(), iteration++);
  }
}
BENCHMARK(BM_StatusUpdateAfterRelaunch)->Arg(10)->Arg(100)->Arg(1000)->Unit(benchmark::kMicrosecond);
