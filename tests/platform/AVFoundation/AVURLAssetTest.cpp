/*
 * Loads AVURLAsset from HLS fixture playlists, over a loopback HTTP server or file URLs, and
 * checks what it reports. That covers duration, playability, variants with their video and audio
 * attributes, tracks and format descriptions, media selection groups, load failures by error
 * domain, and where content keys are requested. Asynchronous loads and key answers are awaited by
 * pumping the main loop until an atomic flag set in the completion becomes true. Two small
 * delegates stand in for key providers: one refuses every resource-loading request, the other
 * holds key requests so the test decides when to answer.
 */
#include "platform/AVFoundation/AVURLAsset.h"

#include <gtest/gtest.h>

#include <atomic>

#include "platform/AVFoundation/AVContentKeySession.h"
#include "platform/AVFoundation/AVError.h"
#include "platform/Foundation/NSURLError.h"
#include "tests/support/FixturePath.h"
#include "tests/support/LoopbackServer.h"
#include "tests/support/MainLoop.h"

namespace {

using namespace platform;
using test_support::LoopbackServer;

// Unpacks a four-character code, most significant byte first, into text, so codec mismatches show
// readably in failures.
std::string fourCharText(FourCharCode code) {
  return {char(code >> 24), char(code >> 16), char(code >> 8), char(code)};
}

// Options without an extended language tag appear as '-'.
std::vector<std::string> languagesOf(const AVMediaSelectionGroupPtr& group) {
  std::vector<std::string> languages;
  for (const auto& option : group->options()) languages.push_back(option->extendedLanguageTag().value_or("-"));
  return languages;
}

// Keeps the asset's track order, filtered to one media type.
std::vector<AVAssetTrackPtr> tracksOf(const AVURLAssetPtr& asset, const AVMediaType& mediaType) {
  std::vector<AVAssetTrackPtr> matching;
  for (const auto& track : asset->tracks()) {
    if (track->mediaType() == mediaType) matching.push_back(track);
  }
  return matching;
}

// Builds an asset over a fixture file, with no server involved.
AVURLAssetPtr fixtureAsset(const std::string& relativePath) {
  return std::make_shared<AVURLAsset>(URL::fileURLWithPath(test_support::fixturePath(relativePath)));
}

// Records the loading requests it is asked for and finishes each with a fixed error.
class RefusingLoaderDelegate : public AVAssetResourceLoaderDelegate {
 public:
  // Records the requested URL under the lock and releases it before finishing the request with a
  // fixed error, then returns true to take the request on.
  bool shouldWaitForLoadingOfRequestedResource(const std::shared_ptr<AVAssetResourceLoader>&,
                                               const std::shared_ptr<AVAssetResourceLoadingRequest>& request) override {
    {
      std::lock_guard lock(mutex);
      urls.push_back(request->request().absoluteString());
    }
    request->finishLoadingWithError(Error::make("Test", 7));
    return true;
  }

  std::mutex mutex;  // guards urls, written on the delegate queue
  std::vector<std::string> urls;
};

// Holds every key request it is given, unanswered.
class HoldingSessionDelegate : public AVContentKeySessionDelegate {
 public:
  void didProvideContentKeyRequest(const std::shared_ptr<AVContentKeySession>&,
                                   const std::shared_ptr<AVContentKeyRequest>& request) override {
    std::lock_guard lock(mutex);
    requests.push_back(request);
  }

  std::mutex mutex;  // guards requests, written on the delegate queue
  std::vector<std::shared_ptr<AVContentKeyRequest>> requests;
};

// Loads a clear title over HTTP and checks what the fixture describes: a 4 s duration, no asset
// cache, two variants, one video and one audio track, and audible and legible selection groups.
TEST(AVURLAssetTest, ClearTitleOverHttpOffersItsVariantsTracksAndRenditions) {
  LoopbackServer server;
  server.start();
  auto asset = std::make_shared<AVURLAsset>(*URL::fromString(server.url("hls/clear/master.m3u8")));
  std::atomic<bool> loaded = false;
  asset->loadValuesAsynchronously({"duration", "tracks", "playable"}, [&] { loaded = true; });
  ASSERT_TRUE(test_support::pumpUntil([&] { return loaded.load(); }));
  // Confirms that duration actually loaded, not merely that the completion ran.
  ASSERT_EQ(asset->statusOfValue("duration"), AVKeyValueStatus::loaded);

  EXPECT_TRUE(asset->isPlayable());
  EXPECT_EQ(asset->duration(), CMTimeMake(4, 1));
  EXPECT_FALSE(asset->assetCache());

  const auto variants = asset->variants();
  ASSERT_EQ(variants.size(), 2u);
  EXPECT_EQ(variants[0]->peakBitRate(), 900000);
  EXPECT_EQ(variants[0]->averageBitRate(), 800000);
  EXPECT_EQ(variants[1]->videoAttributes()->presentationSize, (CGSize{1280, 720}));
  EXPECT_EQ(variants[1]->videoAttributes()->nominalFrameRate, 25.0);
  EXPECT_EQ(variants[1]->videoAttributes()->codecTypes, std::vector<FourCharCode>{fourCharCode("avc1")});
  EXPECT_EQ(variants[1]->audioAttributes()->formatIDs, std::vector<FourCharCode>{fourCharCode("mp4a")});

  const auto video = tracksOf(asset, AVMediaTypeVideo);
  const auto audio = tracksOf(asset, AVMediaTypeAudio);
  ASSERT_EQ(video.size(), 1u);
  ASSERT_EQ(audio.size(), 1u);
  auto videoFormat = std::dynamic_pointer_cast<const CMFormatDescription>(video[0]->formatDescriptions().at(0));
  ASSERT_TRUE(videoFormat);
  EXPECT_EQ(fourCharText(videoFormat->mediaSubType()), "avc1");

  EXPECT_EQ(asset->availableMediaCharacteristicsWithMediaSelectionOptions(),
            (std::vector<AVMediaCharacteristic>{AVMediaCharacteristicAudible, AVMediaCharacteristicLegible}));
  const auto audible = asset->mediaSelectionGroupForMediaCharacteristic(AVMediaCharacteristicAudible);
  ASSERT_TRUE(audible);
  // Two English options: the third differs by describing video for accessibility.
  EXPECT_EQ(languagesOf(audible), (std::vector<std::string>{"en", "fr", "en"}));
  EXPECT_FALSE(audible->allowsEmptySelection());
  EXPECT_EQ(audible->defaultOption(), audible->options()[0]);
  EXPECT_EQ(audible->options()[1]->displayName(), "Français");
  EXPECT_FALSE(audible->options()[0]->hasMediaCharacteristic(AVMediaCharacteristicDescribesVideoForAccessibility));
  EXPECT_TRUE(audible->options()[2]->hasMediaCharacteristic(AVMediaCharacteristicDescribesVideoForAccessibility));

  const auto legible = asset->mediaSelectionGroupForMediaCharacteristic(AVMediaCharacteristicLegible);
  ASSERT_TRUE(legible);
  EXPECT_EQ(languagesOf(legible), (std::vector<std::string>{"en", "fr", "es"}));
  EXPECT_TRUE(legible->allowsEmptySelection());
  // Unlike the audible group, the legible group allows an empty selection and has no default.
  EXPECT_FALSE(legible->defaultOption());
  EXPECT_EQ(legible->options()[0]->mediaType(), AVMediaTypeSubtitle);
  EXPECT_TRUE(legible->options()[0]->hasMediaCharacteristic(AVMediaCharacteristicTranscribesSpokenDialogForAccessibility));
  EXPECT_TRUE(legible->options()[1]->hasMediaCharacteristic(AVMediaCharacteristicContainsOnlyForcedSubtitles));
  EXPECT_FALSE(legible->options()[2]->hasMediaCharacteristic(AVMediaCharacteristicContainsOnlyForcedSubtitles));
}

// Live playlists, master or media, report an indefinite duration, and 800/1000 is a 0.8 s title. A
// protected title still reports its duration and is playable without its keys loaded.
TEST(AVURLAssetTest, DurationTellsLiveAndShortTitles) {
  const struct {
    const char* path;
    CMTime duration;
  } cases[] = {
      {"hls/live/master.m3u8", CMTime::indefinite()},
      {"hls/live/video.m3u8", CMTime::indefinite()},
      {"hls/short/master.m3u8", CMTimeMake(800, 1000)},
      {"hls/protected/master.m3u8", CMTimeMake(4, 1)},
  };
  for (const auto& testCase : cases) {
    auto asset = fixtureAsset(testCase.path);
    EXPECT_EQ(asset->duration(), testCase.duration) << testCase.path << " " << asset->duration().description();
    EXPECT_TRUE(asset->isPlayable()) << testCase.path;
  }
  // A media playlist on its own lists no variants.
  EXPECT_TRUE(fixtureAsset("hls/live/video.m3u8")->variants().empty());
}

// A malformed playlist fails in the AVFoundation domain, and a missing one fails in the URL
// domain, whether served or read from disk. Loading keys afterwards must report the very error the
// failed load produced.
TEST(AVURLAssetTest, MalformedOrUnreachablePlaylistFailsTheLoad) {
  LoopbackServer server;
  server.start();
  const struct {
    std::string url;
    std::string domain;
  } cases[] = {
      {server.url("hls/malformed/master.m3u8"), kAVFoundationErrorDomain},
      {server.url("hls/absent/master.m3u8"), kNSURLErrorDomain},
      {"file://" + test_support::fixturePath("hls/absent/master.m3u8"), kNSURLErrorDomain},
  };
  for (const auto& testCase : cases) {
    auto asset = std::make_shared<AVURLAsset>(*URL::fromString(testCase.url));
    std::atomic<bool> loaded = false;
    asset->loadValuesAsynchronously({"playable"}, [&] { loaded = true; });
    ASSERT_TRUE(test_support::pumpUntil([&] { return loaded.load(); })) << testCase.url;
    ErrorPtr error;
    EXPECT_EQ(asset->statusOfValue("playable", &error), AVKeyValueStatus::failed) << testCase.url;
    ASSERT_TRUE(error) << testCase.url;
    EXPECT_EQ(error->domain(), testCase.domain) << testCase.url;
    EXPECT_FALSE(asset->isPlayable());

    std::atomic<bool> keysAnswered = false;
    ErrorPtr keyError;
    asset->loadContentKeys([&](ErrorPtr result) {
      keyError = result;
      keysAnswered = true;
    });
    ASSERT_TRUE(test_support::pumpUntil([&] { return keysAnswered.load(); }));
    // Compares pointers, so the key load must hand back the load's own error object.
    EXPECT_EQ(keyError, error);
  }
}

// With a resource loader delegate set, the key request goes to it on the loader queue. Its refusal
// in the Test domain reaches the completion, and the delegate saw exactly one request: the key URL
// named in the fixture.
TEST(AVURLAssetTest, ContentKeysComeFromTheResourceLoaderDelegate) {
  auto asset = fixtureAsset("hls/protected/master.m3u8");
  auto delegate = std::make_shared<RefusingLoaderDelegate>();
  asset->resourceLoader()->setDelegate(delegate, DispatchQueue::make("loader"));

  std::atomic<bool> answered = false;
  ErrorPtr keyError;
  asset->loadContentKeys([&](ErrorPtr error) {
    keyError = error;
    answered = true;
  });
  ASSERT_TRUE(test_support::pumpUntil([&] { return answered.load(); }));
  ASSERT_TRUE(keyError);
  EXPECT_EQ(keyError->domain(), "Test");
  // Locks because the delegate wrote urls on the loader queue.
  std::lock_guard lock(delegate->mutex);
  EXPECT_EQ(delegate->urls, std::vector<std::string>{"skd://keys.veltaro.test/protected-title"});
}

// When the asset is a recipient of a content key session, its key request goes to the session's
// delegate, and the asset's completion waits until that request is answered.
TEST(AVURLAssetTest, ContentKeysComeFromTheSessionTheAssetWasAddedTo) {
  auto asset = fixtureAsset("hls/session-key/master.m3u8");
  auto session = AVContentKeySession::make(kAVContentKeySystemFairPlayStreaming);
  auto delegate = std::make_shared<HoldingSessionDelegate>();
  session->setDelegate(delegate, DispatchQueue::make("keys"));
  session->addContentKeyRecipient(asset);

  std::atomic<bool> answered = false;
  asset->loadContentKeys([&](ErrorPtr) { answered = true; });
  ASSERT_TRUE(test_support::pumpUntil([&] {
    std::lock_guard lock(delegate->mutex);
    return delegate->requests.size() == 1;
  }));
  std::shared_ptr<AVContentKeyRequest> request;
  {
    std::lock_guard lock(delegate->mutex);
    request = delegate->requests[0];
  }
  EXPECT_EQ(request->identifier(), Value("skd://keys.veltaro.test/session-title"));
  // Still false while the request is held, which shows the completion waits for the answer.
  EXPECT_FALSE(answered);
  request->processContentKeyResponseError(Error::make("Test", 1));
  ASSERT_TRUE(test_support::pumpUntil([&] { return answered.load(); }));
}

// keyError starts non-null, so the check passes only if the completion really cleared it; a clear
// title answers with no error.
TEST(AVURLAssetTest, ClearTitleNeedsNoKeys) {
  auto asset = fixtureAsset("hls/clear/master.m3u8");
  std::atomic<bool> answered = false;
  ErrorPtr keyError = Error::make("Unset", 0);
  asset->loadContentKeys([&](ErrorPtr error) {
    keyError = error;
    answered = true;
  });
  ASSERT_TRUE(test_support::pumpUntil([&] { return answered.load(); }));
  EXPECT_FALSE(keyError);
}

}  // namespace
