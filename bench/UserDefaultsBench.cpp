#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <filesystem>
#include <string>

#include "platform/Foundation/UserDefaults.h"

using platform::Dictionary;
using platform::UserDefaults;

namespace {

// A download store of count titles, each with two licences, shaped as the download manager keeps it.
Dictionary downloadStore(int count) {
  Dictionary store;
  for (int i = 0; i < count; ++i) {
    std::string title = "https://cdn.example.com/titles/" + std::to_string(i) + "/master.m3u8";
    Dictionary licenses;
    for (int key = 0; key < 2; ++key) {
      licenses.set("skd://keys.example.com/" + std::to_string(i) + "/" + std::to_string(key),
                   "6F9619FF-8B86-D011-B42D-00C04FC9" + std::to_string(1000 + i) + ".key");
    }
    store.set(title, Dictionary{{"status", i % 3 == 0 ? "DOWNLOADING" : "DOWNLOADED"},
                                {"retryCounter", i % 5},
                                {"downloadLocation", "Library/com.apple.UserManagedAssets/title_" + std::to_string(i) + ".movpkg"},
                                {"licenses", std::move(licenses)}});
  }
  return store;
}

// One set of "downloadedAssets": the whole store encoded and written to disk atomically.
void BM_SetAndPersistDownloadStore(benchmark::State& state) {
  std::string directory = (std::filesystem::temp_directory_path() / "veltaro-bench-XXXXXX").string();
  if (!mkdtemp(directory.data())) {
    state.SkipWithError("cannot make a temporary directory");
    return;
  }
  UserDefaults defaults(directory + "/Library/Preferences/app.plist");
  Dictionary store = downloadStore(static_cast<int>(state.range(0)));
  int64_t counter = 0;
  for (auto _ : state) {
    store.set("https://cdn.example.com/titles/0/master.m3u8",
              Dictionary{{"status", "DOWNLOADED"}, {"retryCounter", counter++}});
    defaults.set("downloadedAssets", store);
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
  std::error_code ignored;
  std::filesystem::remove_all(directory, ignored);
}

}  // namespace

BENCHMARK(BM_SetAndPersistDownloadStore)->Arg(10)->Arg(100)->Arg(1000)->Unit(benchmark::kMicrosecond);
