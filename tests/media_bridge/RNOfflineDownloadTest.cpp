#include "media_bridge/RNOfflineDownload.h"

#include <gtest/gtest.h>
#include <sys/statvfs.h>

#include <cmath>

#include "TarselAVFoundation/Video.h"
#include "platform/AVFoundation/AVAssetDownloadURLSession.h"
#include "platform/Foundation/Data.h"
#include "platform/Simulation/LicenseServer.h"
#include "platform/AVFoundation/SimulatedKeySystem.h"
#include "platform/UIKit/UIView.h"
#include "tests/TarselAVFoundation/VideoEventRecorder.h"
#include "tests/support/LoopbackServer.h"
#include "tests/support/MainLoop.h"
#include "tests/support/ManualClockScope.h"
#include "tests/support/PlaybackSimulationScope.h"
#include "tests/support/ScriptHostDriver.h"
#include "tests/support/TemporaryHome.h"

namespace {

using namespace platform;
using test_support::ScriptHostDriver;

constexpr char kModule[] = "RNOfflineDownload";
// Event names the module declares in its constants; listeners are registered under these exact
// strings.
constexpr char kStatusChange[] = "RNOfflineDownload.statusChange";
constexpr char kLicenseRequest[] = "RNOfflineDownload.licenseRequest";
constexpr char kProgress[] = "RNOfflineDownload.downloadProgress";
// Licence address handed to the module; it is only echoed back in licence requests, which the test
// answers from the in-process licence server.
constexpr char kLicenseUri[] = "https://licence.veltaro.test/fps";

class RNOfflineDownloadTest : public testing::Test {
 protected:
  // Storage and key state are reset before the server starts and listeners are added, so the
  // module begins with an empty store.
  RNOfflineDownloadTest() {
    tarsel::PlayItemStorage::resetProcessState();
    SimulatedKeySystem::shared().reset();
    server.start();
    for (const char* event : {kStatusChange, kLicenseRequest, kProgress}) driver.addListener(kModule, event);
  }
  // Pending main-queue work is drained first, so callbacks still queued by the test run before the
  // shared state is cleared.
  ~RNOfflineDownloadTest() override {
    test_support::pumpPending();
    tarsel::PlayItemStorage::resetProcessState();
    SimulatedKeySystem::shared().reset();
  }

  // The application certificate in base64, the form taken by the module's download call and by the
  // player's load.
  std::string certificate() const { return licenseServer.settings().applicationCertificate.base64EncodedString(); }

  // Pumps for up to ten seconds until any recorded status change for the URI reports the wanted
  // status; events recorded before the call count as well.
  bool waitForStatus(const std::string& uri, const std::string& status) {
    return test_support::pumpUntil(
        [&] {
          for (const auto& event : driver.events(kStatusChange)) {
            const auto& body = event.body->asDictionary();
            if (*body.find("manifestUri") == Value(uri) && *body.find("newStatus") == Value(status)) return true;
          }
          return false;
        },
        std::chrono::seconds(10));
  }

  // What the script does with a licence request: asks the licence server and hands the licence back.
  void answerLicenseRequests(size_t count) {
    // Waits until count requests have arrived, then answers every request recorded so far.
    ASSERT_TRUE(driver.waitForEvents(kLicenseRequest, count));
    for (const auto& event : driver.events(kLicenseRequest)) {
      const auto& body = event.body->asDictionary();
      // The request carries the server playback context in base64; it is decoded and handed to the
      // licence server, and the licence goes back in base64 under the request's id.
      auto license = licenseServer.handleLicenseRequest(*Data::fromBase64(body.find("serverPlaybackContext")->asString()));
      ASSERT_TRUE(license);
      driver.call(kModule, "setLicense", {*body.find("requestId"), license->base64EncodedString()});
    }
  }

  test_support::TemporaryHome home;
  test_support::LoopbackServer server;
  LicenseServer licenseServer;
  ScriptHostDriver driver;
};

TEST_F(RNOfflineDownloadTest, ConstantsNameTheEvents) {
  EXPECT_EQ(driver.host().constants(kModule),
            (Dictionary{{"EVENT_DOWNLOAD_PROGRESS", kProgress},
                        {"EVENT_LICENSE_REQUEST", kLicenseRequest},
                        {"EVENT_STATUS_CHANGE", kStatusChange}}));
  EXPECT_EQ(driver.callAndWait(kModule, "getMaxDownloadQuality")->resolvedValue(), Value("HIGHEST"));
}

TEST_F(RNOfflineDownloadTest, ClearAndProtectedTitlesDownloadAndPlayOfflineWithoutTheServer) {
  const std::string clear = server.url("hls/clear/master.m3u8");
  const std::string protectedTitle = server.url("hls/protected/master.m3u8");
  // The clear title passes null for both the licence address and the certificate; the fourth
  // argument is the title.
  EXPECT_EQ(driver.callAndWait(kModule, "download", {clear, nullptr, nullptr, "Clear"})->resolvedValue(), Value(true));
  EXPECT_EQ(driver.callAndWait(kModule, "download", {protectedTitle, kLicenseUri, certificate(), "Protected"})
                ->resolvedValue(),
            Value(true));
  // Only the protected title asks for a licence, so exactly one request is awaited.
  answerLicenseRequests(1);
  ASSERT_TRUE(waitForStatus(clear, "DOWNLOADED"));
  ASSERT_TRUE(waitForStatus(protectedTitle, "DOWNLOADED"));

  // The first status change has a null old status and a null error: a fresh download starts from
  // no status.
  const auto first = driver.events(kStatusChange).front().body->asDictionary();
  EXPECT_EQ(*first.find("oldStatus"), Value());
  EXPECT_EQ(*first.find("error"), Value());
  for (const auto& event : driver.events(kProgress)) {
    const double progress = event.body->asDictionary().find("progress")->asDouble();
    EXPECT_TRUE(progress >= 0 && progress <= 1) << progress;
  }
  const auto request = driver.events(kLicenseRequest).front().body->asDictionary();
  // The inventory id is checked against the fixture's key identifier, which differs from the
  // manifest URL.
  EXPECT_EQ(*request.find("inventoryId"), Value("keys.veltaro.test/protected-title"));
  EXPECT_EQ(*request.find("licenseUri"), Value(kLicenseUri));

  auto stored = driver.callAndWait(kModule, "getStored")->resolvedValue();
  // The stored titles are expected back in the order they were downloaded.
  EXPECT_EQ(stored, Value(Array{clear, protectedTitle}));
  EXPECT_EQ(driver.callAndWait(kModule, "getStatus", {clear})->resolvedValue(), Value("DOWNLOADED"));

  // With the server stopped, the offline checks and the playback below can use only files on disk.
  server.stop();
  for (const auto& uri : {clear, protectedTitle}) {
    EXPECT_EQ(driver.callAndWait(kModule, "canPlayOffline", {uri})->resolvedValue(), Value(true)) << uri;
  }
  // The protected copy plays from disk with its stored key: no licence request.
  test_support::ManualClockScope clock;
  test_support::PlaybackSimulationScope simulation;
  // The key system is relaunched before playing, so the key must come from what the download
  // stored rather than from this run's state.
  SimulatedKeySystem::shared().relaunch();
  auto video = tarsel::Video::make();
  auto events = VideoEventRecorder::attach(*video);
  video->bindView(std::make_shared<UIView>(CGRect{{0, 0}, {320, 180}}));
  video->load(protectedTitle, kLicenseUri, certificate(), 0);
  EXPECT_TRUE(events->waitForState("PLAYING")) << events->lastState();
  EXPECT_EQ(events->count("license"), 0u);
  video->dispose();
}

TEST_F(RNOfflineDownloadTest, InvalidUrlsAreRejectedBeforeAnythingStarts) {
  struct Case {
    const char* method;
    Array arguments;
    const char* code;
    const char* message;
  };
  // Each row gives a method, its arguments, and the rejection code and message expected. The last
  // renew row has valid URLs for a title never downloaded, so no inventory id can be found.
  const Case cases[] = {
      {"canPlayOffline", {"not a url"}, "ERROR_INVALID_MAINFEST", "Invalid manifest url"},
      {"download", {"not a url", nullptr, nullptr, "t"}, "ERROR_DOWNLOADING", "Invalid manifest url, cancelling"},
      {"download", {"https://cdn.veltaro.test/a.m3u8", "not a url", nullptr, "t"}, "ERROR_DOWNLOADING",
       "Invalid license url"},
      {"renew", {"not a url", "not a url", "c"}, "ERROR_DOWNLOADING", "Invalid manifest url"},
      {"renew", {"https://cdn.veltaro.test/a.m3u8", "not a url", "c"}, "ERROR_DOWNLOADING", "Invalid license url"},
      {"renew", {"https://cdn.veltaro.test/a.m3u8", kLicenseUri, "c"}, "ERROR_DOWNLOADING",
       "Could not find inventory id"},
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(test.method);
    auto call = driver.callAndWait(kModule, test.method, test.arguments);
    ASSERT_TRUE(call->isRejected());
    EXPECT_EQ(call->rejection().code, test.code);
    EXPECT_EQ(call->rejection().message, test.message);
    // None of these rejections carries an underlying error object.
    EXPECT_FALSE(call->rejection().error);
  }
  // The rejected calls stored nothing, and for an unknown URI getStatus resolves null while pause
  // and remove resolve false.
  EXPECT_EQ(driver.callAndWait(kModule, "getStored")->resolvedValue(), Value(Array{}));
  EXPECT_EQ(driver.callAndWait(kModule, "getStatus", {"https://cdn.veltaro.test/a.m3u8"})->resolvedValue(), Value());
  EXPECT_EQ(driver.callAndWait(kModule, "pause", {"https://cdn.veltaro.test/a.m3u8"})->resolvedValue(), Value(false));
  EXPECT_EQ(driver.callAndWait(kModule, "remove", {"https://cdn.veltaro.test/a.m3u8"})->resolvedValue(), Value(false));
}

TEST_F(RNOfflineDownloadTest, StorageSizeIsTheVolumesFreeSpaceInMebibytes) {
  struct statvfs volume {};
  ASSERT_EQ(::statvfs(home.path().c_str(), &volume), 0);
  // Free space for an unprivileged process is f_bavail blocks of f_frsize bytes; for example
  // 2,621,440 blocks of 4096 bytes is 10,737,418,240 bytes, which divided by 1048576 gives 10240
  // MiB.
  const double expected = double(volume.f_bavail) * double(volume.f_frsize) / 1048576.0;
  const double answered = driver.callAndWait(kModule, "getAvailableStorageSizeMB")->resolvedValue().asDouble();
  EXPECT_NEAR(answered, expected, 64.0);  // other processes write meanwhile
}

TEST_F(RNOfflineDownloadTest, CallsWithArgumentsThatDoNotFitAreRefused) {
  // Each pair breaks a declared signature: an extra or missing argument, a number or bool where a
  // string is wanted, or a null where a string is required.
  const std::pair<const char*, Array> cases[] = {
      {"appStartup", {1}},
      {"canPlayOffline", {}},
      {"canPlayOffline", {42}},
      {"download", {"https://a/b.m3u8", nullptr, nullptr}},
      {"download", {"https://a/b.m3u8", 5, nullptr, "t"}},
      {"download", {"https://a/b.m3u8", nullptr, nullptr, "t", "extra"}},
      {"getStatus", {nullptr}},
      {"notifyFailureToRenewLicense", {"id"}},
      {"pause", {true}},
      {"resume", {Array{}}},
      {"remove", {"a", "b"}},
      {"renew", {"https://a/b.m3u8", nullptr, "c"}},
      {"setLicense", {"id", 3}},
      {"getMaxDownloadQuality", {"x"}},
  };
  for (const auto& [method, arguments] : cases) {
    auto call = driver.call(kModule, method, arguments);
    // These calls end in a refusal instead of a settled promise.
    EXPECT_TRUE(call->refusal()) << method;
  }
}

}  // namespace
