// The child process of the user-defaults crash test: changes the defaults at argv[1] about once a
// millisecond (one title of a store of titles, then the number of the change), and after each change writes {change number, steady-clock nanoseconds} to standard
// output, until it is killed.
#include <time.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <string>

#include "platform/Foundation/UserDefaults.h"

namespace {

constexpr int kTitles = 200;

std::string titleUri(int64_t title) { return "https://cdn.example.com/titles/" + std::to_string(title) + "/master.m3u8"; }

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) return 2;
  platform::UserDefaults defaults(argv[1]);
  platform::Dictionary store;
  for (int title = 0; title < kTitles; ++title) {
    store.set(titleUri(title), platform::Dictionary{{"status", "DOWNLOADED"}, {"retryCounter", 0}});
  }
  defaults.set("downloadedAssets", store);
  for (int64_t change = 1; change <= 1000000; ++change) {
    // As the download store changes: one title's entry, in its place.
    defaults.setDictionaryEntry("downloadedAssets", titleUri(change % kTitles),
                                platform::Dictionary{{"status", "DOWNLOADING"}, {"retryCounter", change}});
    defaults.set("change", change);
    int64_t record[2] = {change, std::chrono::steady_clock::now().time_since_epoch().count()};
    if (write(STDOUT_FILENO, record, sizeof record) != static_cast<ssize_t>(sizeof record)) return 1;
    // An app's pace rather than a tight loop, so that kills land between writes and inside them.
    timespec pause{0, 1000000};
    nanosleep(&pause, nullptr);
  }
  return 0;
}
