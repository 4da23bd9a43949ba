/*
 * Tests the aggregate asset download session against a loopback HLS server, with each test in its
 * own temporary home directory. A test builds a session with a background configuration, loads the
 * asset's media selections off the main thread, and starts a task. It then reads what the delegate
 * recorded, together with the server's request log and the files in the package. The cases cover
 * variant and rendition choice, single fetches, byte counts, file modes and manifest redaction,
 * byte-range splitting, suspend and resume, the in-flight limit, merged progress reports, failure
 * errors, and tasks handed back to a later session. Settings changed by a test are reset in the
 * fixture's destructor.
 */
#include "platform/AVFoundation/AVAssetDownloadURLSession.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cerrno>
#include <filesystem>
#include <map>
#include <mutex>
#include <optional>

#include "platform/AVFoundation/AVAssetDownloadPackage.h"
#include "platform/AVFoundation/AVAssetDownloadStorage.h"
#include "platform/AVFoundation/AVURLAsset.h"
#include "platform/Dispatch/DispatchSemaphore.h"
#include "platform/Foundation/FileManager.h"
#include "platform/Foundation/NSURLError.h"
#include "platform/Foundation/PropertyListSerialization.h"
#include "tests/support/FixturePath.h"
#include "tests/support/HeldProgressReports.h"
#include "tests/support/LoopbackServer.h"
#include "tests/support/MainLoop.h"
#include "tests/support/OffMain.h"
#include "tests/support/TemporaryHome.h"
#include "tests/support/UmaskScope.h"

namespace {

using namespace platform;
using test_support::LoopbackServer;
using test_support::pumpUntil;

// Records what a session tells, on the main queue.
class RecordingDownloadDelegate : public AVAssetDownloadDelegate {
 public:
  // Records the package location the session will write to; the tests expect one location per
  // task.
  void willDownloadToURL(const AVAssetDownloadURLSessionPtr&, const AVAggregateAssetDownloadTaskPtr&,
                         const URL& location) override {
    std::lock_guard lock(mutex);
    locations.push_back(location);
  }
  // Sums the loaded ranges into seconds (ranges of 2 s and 2 s give 4.0), keeps the latest
  // expected length, and snapshots the task's received and expected byte counts at each report.
  void didLoadTimeRange(const AVAssetDownloadURLSessionPtr&, const AVAggregateAssetDownloadTaskPtr& task,
                        const std::vector<CMTimeRange>& loaded, const CMTimeRange& expected,
                        const AVMediaSelectionPtr&) override {
    std::lock_guard lock(mutex);
    double seconds = 0;
    for (const auto& range : loaded) seconds += range.duration.seconds();
    loadedSeconds.push_back(seconds);
    expectedSeconds = expected.duration.seconds();
    bytes.emplace_back(task->countOfBytesReceived(), task->countOfBytesExpectedToReceive());
  }
  // Stores the error as given; a null error is a successful completion.
  void didCompleteWithError(const AVAssetDownloadURLSessionPtr&, const AVAggregateAssetDownloadTaskPtr&,
                            const ErrorPtr& error) override {
    std::lock_guard lock(mutex);
    completions.push_back(error);
  }

  // Pumps the main loop until a completion arrives, taking the lock on every poll because the
  // delegate may run on another queue.
  bool waitCompleted() {
    return pumpUntil([&] {
      std::lock_guard lock(mutex);
      return !completions.empty();
    });
  }
  // First completion, or null when none has arrived; since null also means success, callers wait
  // with waitCompleted first.
  ErrorPtr completion() {
    std::lock_guard lock(mutex);
    return completions.empty() ? nullptr : completions.front();
  }

  std::mutex mutex;  // guards everything below, written on the main queue and read by the test
  std::vector<URL> locations;
  std::vector<double> loadedSeconds;
  double expectedSeconds = 0;
  std::vector<std::pair<int64_t, int64_t>> bytes;
  std::vector<ErrorPtr> completions;
};

class AVAssetDownloadURLSessionTest : public testing::Test {
 protected:
  AVAssetDownloadURLSessionTest() { server.start(); }
  // Settings are set through a static call, so the destructor restores the defaults for the next
  // test.
  ~AVAssetDownloadURLSessionTest() override { AVAssetDownloadURLSession::setSettings({}); }

  // The identifier names the background session; tests that need two sessions, or a relaunch, pass
  // their own.
  AVAssetDownloadURLSessionPtr makeSession(const std::string& identifier = "downloads-test") {
    return AVAssetDownloadURLSession::sessionWithConfiguration(
        URLSessionConfiguration::backgroundSessionConfigurationWithIdentifier(identifier), delegate,
        DispatchQueue::main());
  }

  // Resumes the task only when one was made; a null task fails the test through EXPECT_TRUE and is
  // returned as null.
  AVAggregateAssetDownloadTaskPtr startDownload(const AVAssetDownloadURLSessionPtr& session, const std::string& path) {
    auto asset = std::make_shared<AVURLAsset>(*URL::fromString(server.url(path)));
    // Reading the selections loads the asset, which the main thread may not wait for.
    auto selections = test_support::resultOffMain([&] { return asset->allMediaSelections(); });
    auto task = session->aggregateAssetDownloadTaskWithURLAsset(asset, selections, "Title: one!", std::nullopt,
                                                                std::nullopt);
    EXPECT_TRUE(task);
    if (task) task->resume();
    return task;
  }

  // How often each path was asked for.
  std::map<std::string, int> fetchCounts() const {
    std::map<std::string, int> counts;
    for (const auto& request : server.requests()) ++counts[request.path];
    return counts;
  }

  std::string fileText(const URL& location, const std::string& name) const {
    auto data = FileManager::defaultManager().contents(location.path() + "/" + name);
    return data ? data->toString() : std::string("<missing>");
  }

  // Whether the task's package records that every file is in: the task has ended, whether or not
  // its delegate queue has heard of it yet.
  static bool packageComplete(const AVAggregateAssetDownloadTaskPtr& task) {
    // Any missing piece counts as not complete: no package, no Info.plist, an unreadable list, or
    // a complete key that is not a true bool.
    auto package = task->package();
    auto data = package ? FileManager::defaultManager().contents(package->path() + "/Info.plist") : std::nullopt;
    auto manifest = data ? PropertyListSerialization::propertyList(*data) : std::nullopt;
    const Value* complete = manifest && manifest->isDictionary() ? manifest->asDictionary().find("complete") : nullptr;
    return complete && complete->isBool() && complete->asBool();
  }

  test_support::TemporaryHome home;
  LoopbackServer server;
  std::shared_ptr<RecordingDownloadDelegate> delegate = std::make_shared<RecordingDownloadDelegate>();
};

TEST_F(AVAssetDownloadURLSessionTest, DownloadedTitlePlaysOfflineWithTheHighestVariantAndTheChosenRenditions) {
  auto session = makeSession();
  auto task = startDownload(session, "hls/clear/master.m3u8");
  ASSERT_TRUE(delegate->waitCompleted());
  // The streamed description is evaluated only when the assertion fails, that is, only when an
  // error is there.
  EXPECT_FALSE(delegate->completion()) << delegate->completion()->description();
  EXPECT_EQ(task->state(), AVAggregateAssetDownloadTask::State::completed);

  ASSERT_EQ(delegate->locations.size(), 1u);
  const URL location = delegate->locations.front();
  // The package name begins with the title after its colon, space and exclamation mark are
  // dropped, followed by an underscore.
  EXPECT_EQ(location.lastPathComponent().substr(0, 9), "Titleone_");
  EXPECT_TRUE(location.path().starts_with(home.path() + "/" + std::string(kAssetDownloadsRelativePath) + "/"));
  server.stop();
  // The server is stopped first, so the cache check can use only files on disk.
  AVAssetCache cache(location);
  EXPECT_TRUE(cache.isPlayableOffline());

  const std::string master = fileText(location, "master.m3u8");
  // Only the highest variant survives in the saved master: BANDWIDTH=2500000 is kept and 900000 is
  // dropped.
  EXPECT_NE(master.find("BANDWIDTH=2500000"), std::string::npos) << master;
  EXPECT_EQ(master.find("BANDWIDTH=900000"), std::string::npos) << master;
  // Every audio and subtitle rendition name stays in the saved master, the forced and described
  // ones included.
  for (const char* name : {"English", "Français", "English (Audio Description)", "Français (forced)", "Español"}) {
    EXPECT_NE(master.find("NAME=\"" + std::string(name) + "\""), std::string::npos) << name;
  }
  const auto counts = fetchCounts();
  // The low variant's segments are never fetched, and each chosen file is fetched exactly once.
  EXPECT_FALSE(counts.count("/hls/clear/video_low_0.ts"));
  for (const char* path : {"/hls/clear/video_high_0.ts", "/hls/clear/video_high_1.ts", "/hls/clear/audio_fr_1.aac",
                           "/hls/clear/subs_es_0.vtt"}) {
    EXPECT_EQ(counts.count(path) ? counts.at(path) : 0, 1) << path;
  }

  // Progress grows to the whole title, and the byte counts end equal.
  ASSERT_FALSE(delegate->loadedSeconds.empty());
  // The last report and the expected length both reach the title's 4 s, and the loaded seconds
  // never decrease from one report to the next.
  EXPECT_DOUBLE_EQ(delegate->loadedSeconds.back(), 4.0);
  EXPECT_DOUBLE_EQ(delegate->expectedSeconds, 4.0);
  EXPECT_TRUE(std::is_sorted(delegate->loadedSeconds.begin(), delegate->loadedSeconds.end()));
  EXPECT_EQ(task->countOfBytesReceived(), task->countOfBytesExpectedToReceive());
  EXPECT_GT(task->countOfBytesReceived(), 0);
}

TEST_F(AVAssetDownloadURLSessionTest, PlaylistsTheAssetLoadedAreNotFetchedAgain) {
  auto session = makeSession();
  startDownload(session, "hls/clear/master.m3u8");
  ASSERT_TRUE(delegate->waitCompleted());
  ASSERT_FALSE(delegate->completion()) << delegate->completion()->description();
  // Each playlist the asset loaded while reading its selections is fetched only once in all; more
  // than one playlist must be seen, so the master alone can't satisfy the check.
  int playlists = 0;
  for (const auto& [path, count] : fetchCounts()) {
    if (!path.ends_with(".m3u8")) continue;
    ++playlists;
    EXPECT_EQ(count, 1) << path;
  }
  EXPECT_GT(playlists, 1);
}

TEST_F(AVAssetDownloadURLSessionTest, ExpectedBytesStayAboveTheReceivedWhileAFileIsInFlight) {
  // The title's size, from a download that nothing holds up.
  auto wholeSession = makeSession("whole");
  auto whole = startDownload(wholeSession, "hls/clear/master.m3u8");
  ASSERT_TRUE(delegate->waitCompleted());
  // The whole title's byte size, used to tell when everything except the held file has landed.
  const int64_t total = whole->countOfBytesReceived();

  // The first segment is held up while every other file lands beside it.
  server.delayPath("hls/clear/video_high_0.ts", std::chrono::seconds(5));
  // A fresh delegate keeps the held run's reports apart from the first run's.
  delegate = std::make_shared<RecordingDownloadDelegate>();
  auto heldSession = makeSession("held");
  auto held = startDownload(heldSession, "hls/clear/master.m3u8");
  const auto heldBytes = static_cast<int64_t>(test_support::fixtureText("hls/clear/video_high_0.ts").size());
  // Waits until received bytes equal the total minus the held segment's size; for example, a
  // 1,000-byte title with a 200-byte segment held waits for 800.
  ASSERT_TRUE(pumpUntil([&] { return held->countOfBytesReceived() == total - heldBytes; }));
  EXPECT_GT(held->countOfBytesExpectedToReceive(), held->countOfBytesReceived());
  {
    std::lock_guard lock(delegate->mutex);
    ASSERT_FALSE(delegate->bytes.empty());
    // Every report so far had fewer bytes received than expected, because the held file still
    // counts toward the expected total.
    for (const auto& [received, expected] : delegate->bytes) EXPECT_LT(received, expected);
  }
  held->cancel();
}

TEST_F(AVAssetDownloadURLSessionTest, PackageIsPrivateWhateverTheUmaskAndItsManifestKeepsNoCredentialsOrQuery) {
  // With a zero umask, any narrower modes found below must come from the session itself.
  test_support::UmaskScope openMask(0);
  auto session = makeSession();
  const std::string plain = server.url("hls/byterange/master.m3u8");
  std::string withSecrets = plain + "?token=secret-token";
  withSecrets.insert(withSecrets.find("//") + 2, "viewer:secret-password@");
  auto asset = std::make_shared<AVURLAsset>(*URL::fromString(withSecrets));
  // No media selections are passed.
  auto task = session->aggregateAssetDownloadTaskWithURLAsset(asset, {}, "t", std::nullopt, std::nullopt);
  task->resume();
  ASSERT_TRUE(delegate->waitCompleted());
  ASSERT_FALSE(delegate->completion()) << delegate->completion()->description();

  const URL location = delegate->locations.front();
  // Everything the session made in the home: its folders, the package's files, the bodies in tmp.
  ASSERT_TRUE(std::filesystem::exists(location.path() + "/Info.plist"));
  for (const auto& entry : std::filesystem::recursive_directory_iterator(home.path())) {
    const std::string path = entry.path().string();
    struct stat status {};
    ASSERT_EQ(::stat(path.c_str(), &status), 0) << path;
    // Directories must be exactly 0700 and every other entry exactly 0600.
    EXPECT_EQ(status.st_mode & 0777, S_ISDIR(status.st_mode) ? 0700u : 0600u) << path;
  }
  const std::string manifest = fileText(location, "Info.plist");
  EXPECT_NE(manifest.find(plain), std::string::npos) << manifest;
  // The plain address appears in the manifest, but neither the password nor the token does.
  EXPECT_EQ(manifest.find("secret"), std::string::npos) << manifest;
}

TEST_F(AVAssetDownloadURLSessionTest, SubRangesAreFetchedAsRangeRequestsIntoFilesOfTheirOwn) {
  auto session = makeSession();
  startDownload(session, "hls/byterange/master.m3u8");
  ASSERT_TRUE(delegate->waitCompleted());
  ASSERT_FALSE(delegate->completion()) << delegate->completion()->description();
  std::vector<std::string> ranges;
  for (const auto& request : server.requestsFor("hls/byterange/video.mp4")) ranges.push_back(request.header("Range"));
  std::sort(ranges.begin(), ranges.end());
  // The ranges are sorted because the requests may arrive in any order. Ranges are inclusive, so
  // bytes=0-10 is the 11 bytes of the init text, and bytes=27-42 is the 16 bytes saved as
  // media1/2.mp4.
  EXPECT_EQ(ranges, (std::vector<std::string>{"bytes=0-10", "bytes=11-26", "bytes=27-42"}));

  const URL location = delegate->locations.front();
  server.stop();
  EXPECT_TRUE(AVAssetCache(location).isPlayableOffline());
  const std::string media = fileText(location, "media1.m3u8");
  // The saved media playlist points at whole files, so it keeps no BYTERANGE tags.
  EXPECT_EQ(media.find("BYTERANGE"), std::string::npos) << media;
  EXPECT_EQ(fileText(location, "media1/0.mp4"), "INIT-VIDEO|");
  EXPECT_EQ(fileText(location, "media1/2.mp4"), "SEGMENT-1-VIDEO|");
}

TEST_F(AVAssetDownloadURLSessionTest, SuspendedTaskLetsItsFilesLandAndFetchesOnlyWhatIsMissingOnResume) {
  // One file in flight at a time, with the second setting left unset; the quota case below sets it
  // to 900.
  AVAssetDownloadURLSession::setSettings({1, std::nullopt});
  server.delayPath("hls/clear/video_high_1.ts", std::chrono::milliseconds(300));
  auto session = makeSession();
  auto task = startDownload(session, "hls/clear/master.m3u8");
  // The task is suspended only once the delayed segment has been asked for, so a file is in
  // flight.
  ASSERT_TRUE(pumpUntil([&] { return !server.requestsFor("hls/clear/video_high_1.ts").empty(); }));
  task->suspend();
  const size_t requestsWhenSuspended = server.requests().size();
  // The file already in flight still lands while suspended: received bytes reach 26, yet no new
  // request goes out.
  ASSERT_TRUE(pumpUntil([&] { return task->countOfBytesReceived() >= 26; }));
  EXPECT_EQ(server.requests().size(), requestsWhenSuspended);
  EXPECT_TRUE(delegate->completions.empty());

  task->resume();
  ASSERT_TRUE(delegate->waitCompleted());
  EXPECT_FALSE(delegate->completion());
  // After resuming, every media file has been fetched exactly once, so the file that landed while
  // suspended wasn't fetched again.
  for (const auto& [path, count] : fetchCounts()) {
    if (!path.ends_with(".m3u8")) {
      EXPECT_EQ(count, 1) << path;
    }
  }
}

TEST_F(AVAssetDownloadURLSessionTest, KeepsAsManyFilesInFlightAsTheSettingsAllow) {
  AVAssetDownloadURLSession::setSettings({3, std::nullopt});
  const auto isMedia = [](const std::string& path) { return !path.ends_with(".m3u8"); };
  for (const auto& entry : std::filesystem::directory_iterator(test_support::fixturePath("hls/clear"))) {
    const std::string name = entry.path().filename().string();
    // Every media file is held for 10 s, so requests pile up to the limit and none finishes
    // meanwhile.
    if (isMedia(name)) server.delayPath("hls/clear/" + name, std::chrono::seconds(10));
  }
  auto session = makeSession();
  auto task = startDownload(session, "hls/clear/master.m3u8");
  const auto mediaRequests = [&] {
    const auto requests = server.requests();
    return std::count_if(requests.begin(), requests.end(), [&](const auto& request) { return isMedia(request.path); });
  };
  EXPECT_TRUE(pumpUntil([&] { return mediaRequests() == 3; })) << mediaRequests() << " media files in flight";
  task->cancel();
  ASSERT_TRUE(delegate->waitCompleted());
  // Cancelling ends the task with the cancelled code.
  EXPECT_EQ(delegate->completion()->code(), kNSURLErrorCancelled);
}

TEST_F(AVAssetDownloadURLSessionTest, ReportsWaitingForABusyDelegateMergeIntoOneThatTellsTheLatest) {
  auto delegateQueue = DispatchQueue::make("busy delegate");
  DispatchSemaphore released;
  // The delegate queue's first block waits on the semaphore, so every delegate call queues behind
  // it.
  delegateQueue->async([&] { released.wait(); });
  auto session = AVAssetDownloadURLSession::sessionWithConfiguration(
      URLSessionConfiguration::backgroundSessionConfigurationWithIdentifier("busy-delegate"), delegate, delegateQueue);
  auto task = startDownload(session, "hls/clear/master.m3u8");
  // Waits on the package's record instead of the delegate, which can hear nothing yet.
  ASSERT_TRUE(pumpUntil([&] { return packageComplete(task); }));
  EXPECT_EQ(task->state(), AVAggregateAssetDownloadTask::State::running);  // until the delegate queue hears of the end
  released.signal();
  ASSERT_TRUE(delegate->waitCompleted());

  std::lock_guard lock(delegate->mutex);
  EXPECT_FALSE(delegate->completions.front());
  // All progress reports made while the queue was blocked arrive as one, carrying the latest
  // numbers: 4.0 s and the final byte count.
  ASSERT_EQ(delegate->loadedSeconds.size(), 1u);
  EXPECT_DOUBLE_EQ(delegate->loadedSeconds.front(), 4.0);
  EXPECT_EQ(delegate->bytes.front().first, task->countOfBytesReceived());
}

TEST_F(AVAssetDownloadURLSessionTest, AReportSentAfterTheTaskEndedNeverReachesTheDelegateAfterTheEnd) {
  // The first report is held between the task deciding it is due and sending it; the others merge
  // into it, and the task ends meanwhile.
  test_support::HeldProgressReports held;
  auto session = makeSession();
  auto task = startDownload(session, "hls/clear/master.m3u8");
  ASSERT_TRUE(delegate->waitCompleted());
  ASSERT_FALSE(delegate->completion());

  // Exactly one report was held; releasing it after the completion must not deliver it.
  ASSERT_EQ(held.sendAll(), 1u);
  test_support::pumpPending();
  EXPECT_EQ(task->state(), AVAggregateAssetDownloadTask::State::completed);
  std::lock_guard lock(delegate->mutex);
  EXPECT_TRUE(delegate->loadedSeconds.empty());
}

TEST_F(AVAssetDownloadURLSessionTest, FailuresEndTheTaskWithTheirError) {
  struct Case {
    const char* name;
    std::function<void(LoopbackServer&)> arrange;
    const char* title;
    std::string domain;
    int64_t code;
  };
  // Each case arranges its own server: a 404 for a segment or a subtitle playlist, a 200 with a
  // short body to a range request, or the second setting lowered to 900, which ends with ENOSPC in
  // the POSIX domain.
  const Case cases[] = {
      {"segment answered 404", [](LoopbackServer& s) { s.failPath("hls/clear/audio_en_1.aac", 404); },
       "hls/clear/master.m3u8", kNSURLErrorDomain, kNSURLErrorBadServerResponse},
      {"playlist answered 404", [](LoopbackServer& s) { s.failPath("hls/clear/subs_en.m3u8", 404); },
       "hls/clear/master.m3u8", kNSURLErrorDomain, kNSURLErrorBadServerResponse},
      {"range answered short",
       [](LoopbackServer& s) {
         s.handle("GET", "hls/byterange/audio.mp4", [](const test_support::LoopbackRequest&) {
           return test_support::LoopbackResponse{200, "short", "video/mp4", {}};
         });
       },
       "hls/byterange/master.m3u8", kNSURLErrorDomain, kNSURLErrorBadServerResponse},
      {"out of quota", [](LoopbackServer&) { AVAssetDownloadURLSession::setSettings({6, 900}); },
       "hls/clear/master.m3u8", kNSPOSIXErrorDomain, ENOSPC},
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(test.name);
    // A fresh server for each case keeps one case's arranged failure from reaching the next.
    LoopbackServer failing;
    test.arrange(failing);
    failing.start();
    delegate = std::make_shared<RecordingDownloadDelegate>();
    auto session = makeSession(test.name);
    auto asset = std::make_shared<AVURLAsset>(*URL::fromString(failing.url(test.title)));
    auto selections = test_support::resultOffMain([&] { return asset->allMediaSelections(); });
    auto task = session->aggregateAssetDownloadTaskWithURLAsset(asset, selections, "t", std::nullopt, std::nullopt);
    task->resume();
    ASSERT_TRUE(delegate->waitCompleted());
    ASSERT_TRUE(delegate->completion());
    EXPECT_EQ(delegate->completion()->domain(), test.domain);
    EXPECT_EQ(delegate->completion()->code(), test.code);
    // The task keeps the same error its delegate was handed.
    EXPECT_EQ(task->error(), delegate->completion());
    // Restored every round, so the quota case's settings don't reach later cases.
    AVAssetDownloadURLSession::setSettings({});
  }
}

TEST_F(AVAssetDownloadURLSessionTest, UnfinishedTasksOutliveTheProcessAndTheirPackagesGoWhenCancelled) {
  AVAssetDownloadURLSession::setSettings({1, std::nullopt});
  // With one file in flight and this segment held for 10 s, the task is still unfinished when the
  // second session asks.
  server.delayPath("hls/clear/video_high_1.ts", std::chrono::seconds(10));
  auto session = makeSession();
  auto task = startDownload(session, "hls/clear/master.m3u8");
  ASSERT_TRUE(pumpUntil([&] { return !server.requestsFor("hls/clear/video_high_1.ts").empty(); }));
  const URL location = delegate->locations.front();

  // A new run: a session of the same identifier hands the task back, suspended.
  auto laterDelegate = std::make_shared<RecordingDownloadDelegate>();
  std::vector<AVAssetDownloadURLSessionPtr> laterSessions;  // kept, as a task lives no longer than its session
  const auto relaunch = [&] {
    auto later = AVAssetDownloadURLSession::sessionWithConfiguration(
        URLSessionConfiguration::backgroundSessionConfigurationWithIdentifier("downloads-test"), laterDelegate,
        DispatchQueue::main());
    std::optional<std::vector<AVAggregateAssetDownloadTaskPtr>> tasks;
    // The handler may run later, so the optional tells when it has.
    later->getAllTasksWithCompletionHandler([&](auto all) { tasks = std::move(all); });
    laterSessions.push_back(later);
    EXPECT_TRUE(pumpUntil([&] { return tasks.has_value(); }));
    return tasks.value_or(std::vector<AVAggregateAssetDownloadTaskPtr>{});
  };
  const auto handedBack = relaunch();
  ASSERT_EQ(handedBack.size(), 1u);
  EXPECT_EQ(handedBack[0]->URLAsset()->url().absoluteString(), server.url("hls/clear/master.m3u8"));
  EXPECT_EQ(handedBack[0]->state(), AVAggregateAssetDownloadTask::State::suspended);
  // The handed-back task keeps the first run's URL and identifier, and it starts suspended.
  EXPECT_EQ(handedBack[0]->taskIdentifier(), task->taskIdentifier());

  task->cancel();  // the first run's task, so it stops writing its files and records
  ASSERT_TRUE(delegate->waitCompleted());
  // The package remains after the first run's task is cancelled and is removed only when the
  // handed-back task is cancelled.
  EXPECT_TRUE(std::filesystem::exists(location.path()));
  handedBack[0]->cancel();
  ASSERT_TRUE(laterDelegate->waitCompleted());
  EXPECT_EQ(laterDelegate->completion()->code(), kNSURLErrorCancelled);
  EXPECT_FALSE(std::filesystem::exists(location.path()));

  // Once its delegate heard of the cancellation, the task is not handed back again.
  EXPECT_TRUE(relaunch().empty());
}

TEST_F(AVAssetDownloadURLSessionTest, OnlyFilesAndHttpTitlesMakeTasks) {
  auto session = makeSession();
  auto asset = std::make_shared<AVURLAsset>(*URL::fromString("ftp://example.com/master.m3u8"));
  // An ftp URL gives no task.
  EXPECT_FALSE(session->aggregateAssetDownloadTaskWithURLAsset(asset, {}, "t", std::nullopt, std::nullopt));
}

}  // namespace
