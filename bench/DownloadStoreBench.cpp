#include <benchmark/benchmark.h>

#include <time.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "TarselAVFoundation/DownloadStore.h"
#include "TarselAVFoundation/PlayItemStorage.h"
#include "bench/DownloadStoreShape.h"
#include "platform/Foundation/FileManager.h"
#include "platform/Foundation/PropertyListSerialization.h"
#include "platform/Foundation/UserDefaults.h"
#include "tests/support/TemporaryHome.h"

using platform::Dictionary;
using platform::UserDefaults;
using tarsel::DownloadStore;
using tarsel::PlayItemStorage;
using WallClock = std::chrono::steady_clock;

namespace {

// A store of titles in a fresh home directory, removed afterwards.
class StoreFixture {
 public:
  explicit StoreFixture(int titles) : titles_(titles) {
    UserDefaults::standard()->set("downloadedAssets", bench_support::downloadStore(titles));
    UserDefaults::standard()->synchronize();
    middleUri_ = bench_support::titleUri(titles / 2);
  }

  const std::string& middleUri() const { return middleUri_; }
  const std::string& home() const { return home_.path(); }

  // One crash-safe write (temporary file, fsync, rename, directory fsync) of the bytes of this store,
  // in microseconds: the median of a few.
  double crashSafeWriteMicroseconds() const {
    auto bytes = platform::PropertyListSerialization::data(
        Dictionary{{"downloadedAssets", bench_support::downloadStore(titles_)}},
        platform::PropertyListSerialization::Format::binary);
    std::string path = home() + "/store.plist";
    return medianMicroseconds(5, [&] { platform::FileManager::defaultManager().write(path, *bytes, true, 0600); });
  }

  static double medianMicroseconds(int repetitions, const std::function<void()>& work) {
    std::vector<double> times;
    for (int i = 0; i < repetitions; ++i) {
      auto start = WallClock::now();
      work();
      times.push_back(std::chrono::duration<double, std::micro>(WallClock::now() - start).count());
    }
    std::sort(times.begin(), times.end());
    return times[times.size() / 2];
  }

  // The calling thread's processor time for work, in microseconds: the median of a few. Unlike the
  // wall clock it does not grow when a busy machine leaves the thread waiting for a processor.
  static double medianThreadMicroseconds(int repetitions, const std::function<void()>& work) {
    auto threadMicroseconds = [] {
      timespec now{};
      clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
      return double(now.tv_sec) * 1e6 + double(now.tv_nsec) / 1e3;
    };
    std::vector<double> times;
    for (int i = 0; i < repetitions; ++i) {
      double start = threadMicroseconds();
      work();
      times.push_back(threadMicroseconds() - start);
    }
    std::sort(times.begin(), times.end());
    return times[times.size() / 2];
  }

 private:
  test_support::TemporaryHome home_;  // in place before the constructor writes the store
  int titles_;
  std::string middleUri_;
};

std::shared_ptr<PlayItemStorage> makeStorage() {
  return PlayItemStorage::make("RNOfflineDownload", nullptr, nullptr, nullptr);
}

// Every iteration changes one title's status, so every iteration changes the store.
void setAlternatingStatus(PlayItemStorage& storage, const std::string& uri, int64_t iteration) {
  storage.setStatus(uri, iteration % 2 ? PlayItemStorage::kDownloading : PlayItemStorage::kDownloadPaused);
}

// Status changes of one title, as their caller waits for them, in processor microseconds of the
// caller each: the mean over the changes of a while, so the copies a write under way makes some of
// them pay are counted.
double statusChangeMicroseconds(const StoreFixture& fixture, int changes) {
  auto storage = makeStorage();
  return StoreFixture::medianThreadMicroseconds(1, [&] {
           for (int i = 0; i < changes; ++i) setAlternatingStatus(*storage, fixture.middleUri(), i);
         }) /
         changes;
}

// Opens the store as after a relaunch and reads the status of one title.
std::string openStoreAndReadEntry(const StoreFixture& fixture) {
  UserDefaults::resetStandard();
  return DownloadStore::entry(fixture.middleUri())->find("status")->asString();
}

std::optional<platform::URL> offlineLookup(const platform::URL& manifest) {
  return DownloadStore::downloadedLocation(manifest);
}

void setRatioCounters(benchmark::State& state, double subjectMicroseconds, double referenceMicroseconds,
                      const char* referenceName) {
  state.counters["subject_us"] = subjectMicroseconds;
  state.counters[referenceName] = referenceMicroseconds;
  state.counters["ratio"] = subjectMicroseconds / referenceMicroseconds;
}

}  // namespace

// One status change of one title while the store is already open, as its caller waits for it; the
// file follows behind. Beside it: one crash-safe write of the same store, and the ratio.
static void BM_StatusUpdate(benchmark::State& state) {
  StoreFixture fixture(static_cast<int>(state.range(0)));
  auto storage = makeStorage();
  int64_t iteration = 0;
  auto start = WallClock::now();
  for (auto _ : state) setAlternatingStatus(*storage, fixture.middleUri(), iteration++);
  double subject = std::chrono::duration<double, std::micro>(WallClock::now() - start).count() /
                   static_cast<double>(state.iterations());
  UserDefaults::standard()->synchronize();
  setRatioCounters(state, subject, fixture.crashSafeWriteMicroseconds(), "crash_safe_write_us");
}
BENCHMARK(BM_StatusUpdate)->Arg(10)->Arg(100)->Arg(1000)->Arg(10000)->Unit(benchmark::kMicrosecond);

// How a status change grows with the store: the change at ten times the titles against the change
// at the titles given, in the caller's processor time, in the same run.
static void BM_StatusUpdateGrowthForTenTimesTheTitles(benchmark::State& state) {
  const int titles = static_cast<int>(state.range(0));
  constexpr int kChanges = 20000;
  double smaller = 0;
  double larger = 0;
  for (auto _ : state) {
    {
      StoreFixture fixture(titles);
      smaller = statusChangeMicroseconds(fixture, kChanges);
    }
    StoreFixture fixture(titles * 10);
    larger = statusChangeMicroseconds(fixture, kChanges);
  }
  state.counters["titles_cpu_us"] = smaller;
  state.counters["ten_times_the_titles_cpu_us"] = larger;
  state.counters["growth"] = larger / smaller;
}
BENCHMARK(BM_StatusUpdateGrowthForTenTimesTheTitles)->Arg(1000)->Iterations(1)->Unit(benchmark::kMillisecond);

// The reference for the figures here: one crash-safe write (temporary file, fsync, rename, directory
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
BENCHMARK(BM_CrashSafeWriteOfTheStore)->Arg(10)->Arg(100)->Arg(1000)->Arg(10000)->Unit(benchmark::kMicrosecond);

// Opening the store after a relaunch: the defaults are read from disk, then one entry is looked up.
// Beside it: one crash-safe write of the same store, and the ratio. It runs for a quarter of a second
// even in a brief pass: a single iteration at 10,000 titles was the process's first, cold one.
static void BM_OpenStoreAndReadEntry(benchmark::State& state) {
  StoreFixture fixture(static_cast<int>(state.range(0)));
  auto start = WallClock::now();
  for (auto _ : state) benchmark::DoNotOptimize(openStoreAndReadEntry(fixture));
  double subject = std::chrono::duration<double, std::micro>(WallClock::now() - start).count() /
                   static_cast<double>(state.iterations());
  setRatioCounters(state, subject, fixture.crashSafeWriteMicroseconds(), "crash_safe_write_us");
  state.counters["subject_cpu_us"] =
      StoreFixture::medianThreadMicroseconds(5, [&] { benchmark::DoNotOptimize(openStoreAndReadEntry(fixture)); });
}
BENCHMARK(BM_OpenStoreAndReadEntry)->Arg(10)->Arg(100)->Arg(1000)->Arg(10000)->MinTime(0.25)->Unit(benchmark::kMicrosecond);

// How opening the store grows: at ten times the titles against the titles given, in the opening
// thread's processor time, in the same run.
static void BM_OpenStoreGrowthForTenTimesTheTitles(benchmark::State& state) {
  const int titles = static_cast<int>(state.range(0));
  double smaller = 0;
  double larger = 0;
  for (auto _ : state) {
    {
      StoreFixture fixture(titles);
      smaller = StoreFixture::medianThreadMicroseconds(9, [&] { openStoreAndReadEntry(fixture); });
    }
    StoreFixture fixture(titles * 10);
    larger = StoreFixture::medianThreadMicroseconds(9, [&] { openStoreAndReadEntry(fixture); });
  }
  state.counters["titles_cpu_us"] = smaller;
  state.counters["ten_times_the_titles_cpu_us"] = larger;
  state.counters["growth"] = larger / smaller;
}
BENCHMARK(BM_OpenStoreGrowthForTenTimesTheTitles)->Arg(1000)->Iterations(1)->Unit(benchmark::kMillisecond);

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

// The player's offline lookup of one title (its downloaded copy, when its entry says so), as its
// caller waits for it. Beside it: one crash-safe write of the same store, and the ratio.
static void BM_OfflineLookup(benchmark::State& state) {
  StoreFixture fixture(static_cast<int>(state.range(0)));
  const platform::URL manifest = *platform::URL::fromString(fixture.middleUri());
  auto start = WallClock::now();
  for (auto _ : state) benchmark::DoNotOptimize(offlineLookup(manifest));
  double subject = std::chrono::duration<double, std::micro>(WallClock::now() - start).count() /
                   static_cast<double>(state.iterations());
  setRatioCounters(state, subject, fixture.crashSafeWriteMicroseconds(), "crash_safe_write_us");
}
BENCHMARK(BM_OfflineLookup)->Arg(10)->Arg(1000)->Arg(10000)->Unit(benchmark::kMicrosecond);

// The entry holding an inventory id that only the last title holds, so every entry before it is
// looked at, as the key session manager's caller waits for it. Beside it: one crash-safe write of
// the same store, and the ratio.
static void BM_EntryForInventoryId(benchmark::State& state) {
  const int titles = static_cast<int>(state.range(0));
  StoreFixture fixture(titles);
  const std::string inventoryId = "skd://keys.example.com/" + std::to_string(titles - 1) + "/1";
  auto start = WallClock::now();
  for (auto _ : state) benchmark::DoNotOptimize(DownloadStore::entryForInventoryId(inventoryId));
  double subject = std::chrono::duration<double, std::micro>(WallClock::now() - start).count() /
                   static_cast<double>(state.iterations());
  setRatioCounters(state, subject, fixture.crashSafeWriteMicroseconds(), "crash_safe_write_us");
}
BENCHMARK(BM_EntryForInventoryId)->Arg(10)->Arg(1000)->Arg(10000)->Unit(benchmark::kMicrosecond);
