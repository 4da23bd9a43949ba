/*
 * Exercises protected playback of a Video. Each test builds a bound Video through makeBoundVideo
 * and loads a title with a licence URL and certificate. It answers the "license" event by passing
 * the request's serverPlaybackContext to the simulated LicenseServer and handing the base64 answer
 * back through setLicense. Results are read from the recorder attached to each video: state
 * sequences, error dictionaries, bit rates and request identifiers. storeDownloadedCopy fakes a
 * finished download in the temporary home and in UserDefaults, so tests can tell whether a title
 * plays from disk or is streamed. The fixture resets the shared simulated key system around every
 * test and disposes each video it made.
 */
#include "TarselAVFoundation/Video.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>

#include "platform/AVFoundation/AVAssetDownloadStorage.h"
#include "platform/Foundation/Data.h"
#include "platform/Foundation/UserDefaults.h"
#include "platform/Simulation/LicenseServer.h"
#include "platform/AVFoundation/SimulatedKeySystem.h"
#include "platform/UIKit/UIView.h"
#include "tests/TarselAVFoundation/VideoEventRecorder.h"
#include "tests/support/FixturePath.h"
#include "tests/support/LogCapture.h"
#include "tests/support/LoopbackServer.h"
#include "tests/support/MainLoop.h"
#include "tests/support/ManualClockScope.h"
#include "tests/support/PlaybackSimulationScope.h"
#include "tests/support/TemporaryHome.h"

using namespace tarsel;
using namespace platform;

namespace {

// The licence URL carries a token query parameter; the first test checks that the logged request
// shows the URL but never the token.
constexpr char kVideoLicenseUri[] = "https://licence.veltaro.test/fps?token=secret-token";
// The content identifier the protected fixture's key request reports as inventoryId, and for a
// downloaded copy also as requestId.
constexpr char kVideoInventoryId[] = "keys.veltaro.test/protected-title";
// Never fetched: a title the store holds a downloaded copy of plays from disk.
constexpr char kDownloadedManifestUri[] = "https://cdn.veltaro.test/protected/master.m3u8";

class VideoLicenseTest : public ::testing::Test {
 protected:
  // Resets the shared key system before anything else, so keys or state left by an earlier test
  // cannot leak in. It then starts the loopback server that serves the fixtures.
  VideoLicenseTest() {
    SimulatedKeySystem::shared().reset();
    server.start();
  }
  ~VideoLicenseTest() override {
    // Disposes every video makeBoundVideo created, then pumps the main queue so work queued by
    // those disposes runs before the key system is reset and the members are destroyed.
    for (const auto& player : videos) player->dispose();
    test_support::pumpPending();
    SimulatedKeySystem::shared().reset();
  }

  struct BoundVideo {
    std::shared_ptr<Video> video;
    std::shared_ptr<VideoEventRecorder> events;
  };
  // The recorder is attached before bindView, so no event sent during binding is missed. Keeping
  // the video in videos lets the destructor dispose it even when an assertion ends the test early.
  BoundVideo makeBoundVideo() {
    auto video = Video::make();
    auto events = VideoEventRecorder::attach(*video);
    video->bindView(std::make_shared<UIView>(CGRect{{0, 0}, {320, 180}}));
    videos.push_back(video);
    return {video, events};
  }

  // The certificate is handed to load as the base64 of the licence server's application
  // certificate.
  std::string certificate() const { return licenseServer.settings().applicationCertificate.base64EncodedString(); }

  // What the script layer does with a licence request: ask the licence server, hand back base64.
  std::string licenseFor(const Dictionary& licenseRequest) const {
    // A failed base64 decode is flagged, but an empty Data is still sent on, so the server's
    // answer is checked as well. With no answer, the caller gets an empty string as the licence.
    auto spc = Data::fromBase64(licenseRequest.find("serverPlaybackContext")->asString());
    EXPECT_TRUE(spc);
    auto answer = licenseServer.handleLicenseRequest(spc.value_or(Data()));
    EXPECT_TRUE(answer);
    return answer ? answer->base64EncodedString() : std::string();
  }

  // A downloaded copy of the protected title in the download folder, recorded as downloaded.
  void storeDownloadedCopy() {
    // The location is stored relative to the home as downloadLocation, while the files are copied
    // under the home's absolute path.
    const std::string location = std::string(kAssetDownloadsRelativePath) + "/protected";
    const std::filesystem::path folder = std::filesystem::path(home.path()) / location;
    // Only the parent folder is created, so filesystem::copy makes the "protected" folder itself.
    std::filesystem::create_directories(folder.parent_path());
    std::filesystem::copy(test_support::fixturePath("hls/protected"), folder);
    // Replaces the whole downloadedAssets value with one entry for kDownloadedManifestUri, marked
    // DOWNLOADED. Its licenses dictionary is empty, so there is no licence file yet.
    UserDefaults::standard()->set(
        "downloadedAssets",
        Value(Dictionary{{kDownloadedManifestUri, Dictionary{{"status", "DOWNLOADED"},
                                                            {"downloadLocation", location},
                                                            {"licenses", Dictionary()}}}}));
  }

  // Each test gets fresh copies: a temporary home that storeDownloadedCopy writes into and that
  // relaunch restarts, a manual clock, the playback simulation and the fixture server.
  test_support::TemporaryHome home;
  test_support::ManualClockScope clock;
  test_support::PlaybackSimulationScope simulation;
  test_support::LoopbackServer server;
  LicenseServer licenseServer;
  // Every video makeBoundVideo created, all disposed by the destructor.
  std::vector<std::shared_ptr<Video>> videos;
};

TEST_F(VideoLicenseTest, StreamedTitlePlaysOnceTheLicenceFromTheServerIsSet) {
  auto [video, events] = makeBoundVideo();
  test_support::LogCapture log;
  video->load(server.url("hls/protected/master.m3u8"), kVideoLicenseUri, certificate(), 0);
  ASSERT_TRUE(events->waitForCount("license", 1));
  const Dictionary request = events->payloads("license").front();
  // "0" is the player's own number for its first streaming key request, and setLicense must be
  // given that same id.
  EXPECT_EQ(*request.find("requestId"), Value("0"));
  EXPECT_EQ(*request.find("inventoryId"), Value(kVideoInventoryId));
  EXPECT_EQ(*request.find("licenseUri"), Value(kVideoLicenseUri));
  // With no licence yet, the title cannot get ready, so the last state is still PREPARING.
  EXPECT_EQ(events->lastState(), "PREPARING");

  const std::string license = licenseFor(request);
  video->setLicense("0", license);
  ASSERT_TRUE(events->waitForState("PLAYING")) << events->lastState();
  EXPECT_EQ(events->states(), (std::vector<std::string>{"IDLE", "PREPARING", "PREPARED", "PLAYING"}));
  EXPECT_EQ(events->count("error"), 0u);
  // The title states no average bit rate: its peak is reported.
  ASSERT_TRUE(events->waitForCount("bitrate", 1));
  // 3,000,000 is the title's peak rate, which is reported because no average is stated.
  EXPECT_EQ(events->payloads("bitrate").front(), (Dictionary{{"bitrate", 3'000'000.0}}));

  // The licence URL's token and the licence itself stay out of the logs.
  EXPECT_TRUE(log.contains("makeLicenseRequest - https://licence.veltaro.test/fps")) << log.allText();
  EXPECT_FALSE(log.contains("secret-token")) << log.allText();
  // Only the first 24 base64 characters of the licence are searched for, which is enough to show
  // the licence text never reaches the log.
  EXPECT_FALSE(log.contains(license.substr(0, 24)));
}

TEST_F(VideoLicenseTest, WrongLicenceFailsTheItemWithTheErrorDictionary) {
  auto [video, events] = makeBoundVideo();
  video->load(server.url("hls/protected/master.m3u8"), kVideoLicenseUri, certificate(), 0);
  ASSERT_TRUE(events->waitForCount("license", 1));
  // The answer is well-formed base64 but not a licence from the server.
  video->setLicense("0", Data::fromString("not a licence").base64EncodedString());

  ASSERT_TRUE(events->waitForCount("error", 1));
  const Dictionary error = events->payloads("error").front();
  ASSERT_TRUE(error.contains("code"));
  const std::string message = error.find("message")->asString();
  // rfind with position 0 returns 0 only when the message begins with this prefix, and the prefix
  // includes the code taken from the same dictionary.
  EXPECT_EQ(message.rfind("type: unknown, domain: AVFoundationErrorDomain code: " + error.find("code")->asString() +
                              ", userInfo: ",
                          0),
            0u)
      << message;
  EXPECT_FALSE(events->reached("PLAYING"));
}

TEST_F(VideoLicenseTest, LoadFailuresAreReportedWithAMessage) {
  struct Case {
    const char* name;
    std::string manifestUri;
    std::optional<std::string> licenseUri;
    std::optional<std::string> certificate;
    std::string message;
  };
  // Each bad input should produce an error holding only a message: a manifest that is not a URL, a
  // missing certificate, and a downloaded copy whose licence URL is not a URL.
  const Case cases[] = {
      {"manifest not a url", "not a url", std::nullopt, std::nullopt, "Invalid manifest url"},
      {"no certificate", server.url("hls/protected/master.m3u8"), kVideoLicenseUri, std::nullopt,
       "Invalid Fairplay certificate"},
      {"downloaded copy, licence not a url", kDownloadedManifestUri, "not a url", "", "Invalid Fairplay license url"},
  };
  // The copy is stored before the loop, so the third case's manifest resolves to the downloaded
  // copy and the licence URL check is reached; that case passes an empty certificate.
  storeDownloadedCopy();
  for (const Case& test : cases) {
    SCOPED_TRACE(test.name);
    auto [video, events] = makeBoundVideo();
    video->load(test.manifestUri, test.licenseUri, test.certificate, 0);
    ASSERT_TRUE(events->waitForCount("error", 1));
    EXPECT_EQ(events->payloads("error").front(), (Dictionary{{"message", test.message}}));
    // The set-up goes on without an item.
    ASSERT_TRUE(events->waitForState("PREPARING"));
    ASSERT_TRUE(events->waitForCount("load", 1));
    EXPECT_EQ(events->count("license"), 0u);
  }
}

TEST_F(VideoLicenseTest, DownloadedCopyWithAMissingSegmentIsStreamedInstead) {
  storeDownloadedCopy();
  // Deleting one segment leaves the copy incomplete.
  std::filesystem::remove(std::filesystem::path(home.path()) / kAssetDownloadsRelativePath / "protected" /
                          "video_low_1.m4s");
  const std::string manifestUri = server.url("hls/protected/master.m3u8");
  // Re-keys the stored record to the loopback URL the test loads, overwriting the entry
  // storeDownloadedCopy wrote.
  UserDefaults::standard()->set(
      "downloadedAssets",
      Value(Dictionary{{manifestUri, Dictionary{{"status", "DOWNLOADED"},
                                                {"downloadLocation", std::string(kAssetDownloadsRelativePath) +
                                                                         "/protected"},
                                                {"licenses", Dictionary()}}}}));
  // makeAssetContainer does not mark the incomplete copy offline.
  EXPECT_FALSE(Video::makeAssetContainer(*URL::fromString(manifestUri))->isOffline);

  auto [video, events] = makeBoundVideo();
  video->load(manifestUri, kVideoLicenseUri, certificate(), 0);
  ASSERT_TRUE(events->waitForCount("license", 1));
  // A streaming key request: numbered by the player, not named by its content.
  EXPECT_EQ(*events->payloads("license").front().find("requestId"), Value("0"));
  // The server saw the manifest request, so the title was streamed.
  EXPECT_FALSE(server.requestsFor("hls/protected/master.m3u8").empty());
}

TEST_F(VideoLicenseTest, DownloadedCopyTakesItsKeyFromTheLicenceFileOnceItHasOne) {
  storeDownloadedCopy();
  // The complete copy, with its record, is treated as offline.
  EXPECT_TRUE(Video::makeAssetContainer(*URL::fromString(kDownloadedManifestUri))->isOffline);
  {
    // First playback: no licence file yet, so the key is asked for under its content identifier.
    auto [video, events] = makeBoundVideo();
    video->load(kDownloadedManifestUri, kVideoLicenseUri, certificate(), 0);
    ASSERT_TRUE(events->waitForCount("license", 1));
    const Dictionary request = events->payloads("license").front();
    // For a downloaded copy, the request id is the content identifier rather than a number, and
    // setLicense below uses that id.
    EXPECT_EQ(*request.find("requestId"), Value(kVideoInventoryId));
    EXPECT_EQ(*request.find("inventoryId"), Value(kVideoInventoryId));
    video->setLicense(kVideoInventoryId, licenseFor(request));
    ASSERT_TRUE(events->waitForState("PLAYING")) << events->lastState();
    // Disposed inside the block, before the simulated relaunch.
    video->dispose();
  }

  // Next run: the licence file answers the key, no licence request goes out.
  SimulatedKeySystem::shared().relaunch();
  home.relaunch();
  auto [video, events] = makeBoundVideo();
  video->load(kDownloadedManifestUri, kVideoLicenseUri, certificate(), 0);
  ASSERT_TRUE(events->waitForState("PLAYING")) << events->lastState();
  EXPECT_EQ(events->count("license"), 0u);
  EXPECT_EQ(events->count("error"), 0u);
}

}  // namespace
