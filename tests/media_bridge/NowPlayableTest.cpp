/*
 * Tests NowPlayable against the default now-playing center: which keys setContentMetadata
 * publishes, when it republishes, how the rate follows the player and ads, and which artwork
 * downloads are kept. The fixture resets the center, so the entry and publicationCount start from
 * nothing, and makes a fresh NowPlayable. shown reads one key from whatever entry is published,
 * giving null when the entry or key is missing.
 */
#include "media_bridge/NowPlayable.h"

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>

#include "platform/MediaPlayer/MPNowPlayingInfoCenter.h"
#include "platform/MediaPlayer/MPNowPlayingInfoProperty.h"
#include "tests/support/ImageFixtures.h"
#include "tests/support/LogCapture.h"
#include "tests/support/LoopbackServer.h"
#include "tests/support/MainLoop.h"

using namespace platform;
using media_bridge::NowPlayable;

namespace {

// Display dictionary with every text key and a credit start of 100 s.
const Dictionary kEpisode{{"title", "The Crossing"}, {"seriesName", "Harbour Lights"}, {"summary", "Fog rolls in."},
                          {"rating", "TV-14"}, {"creditStartTime", 100.0}};

class NowPlayableTest : public ::testing::Test {
 protected:
  NowPlayableTest() { center->reset(); }

  // The value under key of the published entry; null when there is no entry or no such key.
  Value shown(const char* key) const {
    auto info = center->nowPlayingInfo();
    const Value* value = info ? info->find(key) : nullptr;
    // A null Value stands for "not shown", so tables can expect nullptr for absent keys.
    return value ? *value : Value();
  }

  std::shared_ptr<MPNowPlayingInfoCenter> center = MPNowPlayingInfoCenter::defaultCenter();
  std::shared_ptr<NowPlayable> nowPlaying = std::make_shared<NowPlayable>();
};

TEST_F(NowPlayableTest, PublishesAnEntryOnlyWhenItChanged) {
  nowPlaying->setContentMetadata("mid-1", 1200, 10, false, kEpisode);
  EXPECT_EQ(shown(MPNowPlayingInfoPropertyExternalContentIdentifier), Value("mid-1"));
  EXPECT_EQ(shown(MPMediaItemPropertyTitle), Value("The Crossing"));
  EXPECT_EQ(shown(MPMediaItemPropertyAlbumTitle), Value("Harbour Lights"));
  EXPECT_EQ(shown(MPMediaItemPropertyComments), Value("Fog rolls in."));
  EXPECT_EQ(shown(MPMediaItemPropertyRating), Value("TV-14"));
  EXPECT_EQ(shown(MPMediaItemPropertyPlaybackDuration), Value(1200.0));
  EXPECT_EQ(shown(MPNowPlayingInfoPropertyElapsedPlaybackTime), Value(10.0));
  // Progress is measured against the credit start, not the duration: 10 / 100 = 0.1.
  EXPECT_EQ(shown(MPNowPlayingInfoPropertyPlaybackProgress), Value(0.1));
  EXPECT_EQ(shown(MPNowPlayingInfoPropertyPlaybackRate), Value(1.0));
  // Saved so later calls can be checked for not publishing again.
  const int published = center->publicationCount();

  // The same values, then only a later position: nothing new to show.
  nowPlaying->setContentMetadata("mid-1", 1200, 10, false, kEpisode);
  nowPlaying->setContentMetadata("mid-1", 1200, 50, false, kEpisode);
  // A change only in position does not republish, so the shown time stays at 10.
  EXPECT_EQ(center->publicationCount(), published);
  EXPECT_EQ(shown(MPNowPlayingInfoPropertyElapsedPlaybackTime), Value(10.0));
  // The next publication carries the later position.
  nowPlaying->commit();
  EXPECT_EQ(shown(MPNowPlayingInfoPropertyElapsedPlaybackTime), Value(50.0));
  // After commit, 50 / 100 = 0.5.
  EXPECT_EQ(shown(MPNowPlayingInfoPropertyPlaybackProgress), Value(0.5));

  // Empty id, zero duration and -1 progress clear the entry altogether.
  nowPlaying->setContentMetadata("", 0, -1, false, {});
  EXPECT_EQ(center->nowPlayingInfo(), std::nullopt);
}

TEST_F(NowPlayableTest, OutOfRangeNumbersAndWrongTypesLeaveTheirEntriesAlone) {
  const struct {
    const char* name;
    double duration;
    double progress;
    Dictionary display;
    Value duration_shown;
    Value elapsed_shown;
    Value progress_shown;
    Value title_shown;
  } cases[] = {
      {"no duration", 0, 30, {{"creditStartTime", 60.0}}, nullptr, 30.0, 0.5, ""},
      {"negative duration", -5, 30, {}, nullptr, 30.0, nullptr, ""},
      {"no progress", 60, -1, {{"creditStartTime", 60.0}}, 60.0, nullptr, nullptr, ""},
      {"past the credits", 60, 90, {{"creditStartTime", 60.0}}, 60.0, 90.0, 1.0, ""},
      {"no credits", 60, 30, {{"creditStartTime", 0.0}}, 60.0, 30.0, nullptr, ""},
      {"wrong types", 60, 30, {{"title", 7}, {"creditStartTime", "60"}, {"rating", 14}}, 60.0, 30.0, nullptr, ""},
  };
  int mid = 0;
  for (const auto& test : cases) {
    // Each case gets a new id so its call differs from the previous one and is published, not
    // skipped as unchanged.
    nowPlaying->setContentMetadata("mid-" + std::to_string(++mid), test.duration, test.progress, false, test.display);
    EXPECT_EQ(shown(MPMediaItemPropertyPlaybackDuration), test.duration_shown) << test.name;
    EXPECT_EQ(shown(MPNowPlayingInfoPropertyElapsedPlaybackTime), test.elapsed_shown) << test.name;
    EXPECT_EQ(shown(MPNowPlayingInfoPropertyPlaybackProgress), test.progress_shown) << test.name;
    EXPECT_EQ(shown(MPMediaItemPropertyTitle), test.title_shown) << test.name;
    // No case gives a string rating, so the rating key must be absent in every one.
    EXPECT_EQ(shown(MPMediaItemPropertyRating), Value()) << test.name;
  }
}

TEST_F(NowPlayableTest, TheRateFollowsThePlayerAndIsZeroDuringAnAd) {
  // Reported before any entry: kept, not published, and the entry starts with it.
  nowPlaying->updatePlaybackRate(0);
  EXPECT_EQ(center->publicationCount(), 0);
  nowPlaying->setContentMetadata("mid-1", 60, 0, false, kEpisode);
  EXPECT_EQ(shown(MPNowPlayingInfoPropertyPlaybackRate), Value(0.0));

  nowPlaying->setContentMetadata("mid-1", 60, 0, true, kEpisode);
  EXPECT_EQ(shown(MPNowPlayingInfoPropertyPlaybackRate), Value(0.0));
  // During an ad the player's rate is stored but 0 stays shown until the ad flag goes false.
  nowPlaying->updatePlaybackRate(1);
  EXPECT_EQ(shown(MPNowPlayingInfoPropertyPlaybackRate), Value(0.0)) << "an ad shows no progress";
  nowPlaying->setContentMetadata("mid-1", 60, 0, false, kEpisode);
  EXPECT_EQ(shown(MPNowPlayingInfoPropertyPlaybackRate), Value(1.0)) << "the ad ended: the player's rate again";

  // A new title that starts in an ad shows 0.
  nowPlaying->setContentMetadata("mid-2", 60, 0, true, kEpisode);
  EXPECT_EQ(shown(MPNowPlayingInfoPropertyPlaybackRate), Value(0.0));
}

TEST_F(NowPlayableTest, ArtworkOfAnEarlierTitleThatArrivesLateIsDropped) {
  test_support::LoopbackServer server;
  auto serve = [&](const char* path, const Data& image) {
    server.handle("GET", path, [image](const test_support::LoopbackRequest&) {
      // Each handler returns the image's bytes as a 200 response body.
      return test_support::LoopbackResponse{200, std::string(image.bytes().begin(), image.bytes().end()), "image/png", {}};
    });
  };
  serve("/art/earlier.png", test_support::pngTwoByOne());
  serve("/art/current.jpg", test_support::jpegTwoByTwo());
  // The earlier picture is delayed 300 ms so it can arrive after the current title has replaced
  // it.
  server.delayPath("/art/earlier.png", std::chrono::milliseconds(300));
  server.start();
  test_support::LogCapture log;

  nowPlaying->setContentMetadata("earlier", 60, 0, false, {{"thumbImage", server.url("art/earlier.png")}});
  nowPlaying->setContentMetadata("current", 60, 0, false, {{"thumbImage", server.url("art/current.jpg")}});
  ASSERT_TRUE(log.waitForPrintedLine("[NowPlayable] artwork no longer wanted: " + server.url("art/earlier.png")))
      << log.allText();
  // On a loaded machine the current picture can arrive after the earlier one was dropped.
  ASSERT_TRUE(test_support::pumpUntil([&] {
    auto shownInfo = center->nowPlayingInfo();
    return shownInfo && shownInfo->artwork();
  })) << log.allText();
  auto info = center->nowPlayingInfo();
  // 2×2 is the current JPEG; the earlier PNG would be 2×1.
  EXPECT_EQ(info->artwork()->bounds(), (CGSize{2, 2})) << "the current title's picture";
  // Asking for 600×600 still returns the 2×2 image.
  EXPECT_EQ(info->artwork()->imageWithSize({600, 600})->size(), (CGSize{2, 2}));

  // Only http and https are read.
  nowPlaying->setContentMetadata("local", 60, 0, false, {{"thumbImage", "file:///etc/passwd"}});
  EXPECT_TRUE(log.contains("[NowPlayable] artwork not read (only http and https are): file:///etc/passwd"));
}

}  // namespace
