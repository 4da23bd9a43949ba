/*
 * Tests that an asset's values are loaded lazily and only once, using StubAsset, a test double
 * whose load can be held and released and which counts its loads. The first test starts two
 * asynchronous loads and a blocking read while the load is held. It then checks that one load
 * served all three, along with key statuses and media selection lookup. The second test checks how
 * an asset reads after a failed load. The third checks that reading a property with nothing loaded
 * performs the load itself.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <thread>

#include "platform/AVFoundation/AVAsset.h"
#include "tests/support/MainLoop.h"
#include "tests/support/StubAsset.h"

using namespace platform;
using test_support::StubAsset;

namespace {

TEST(AVAssetTest, LoadsOnceForEveryCallerAndReportsTheKeysLoaded) {
  AVAssetContents contents = StubAsset::contents(CMTimeMake(90, 1));
  auto audio = std::make_shared<AVMediaSelectionOption>(AVMediaTypeAudio, "en",
                                                        std::vector<AVMediaCharacteristic>{AVMediaCharacteristicAudible},
                                                        "English");
  auto audible = std::make_shared<AVMediaSelectionGroup>(std::vector<AVMediaSelectionOptionPtr>{audio}, false, audio);
  contents.mediaSelectionGroups.emplace_back(AVMediaCharacteristicAudible, audible);
  auto asset = std::make_shared<StubAsset>(contents);
  // holdLoad keeps the load from finishing until releaseLoad, so the statuses and the reader
  // thread below are observed while the load is still running.
  asset->holdLoad();
  EXPECT_EQ(asset->statusOfValue("duration"), AVKeyValueStatus::unknown);

  std::atomic<int> completions = 0;
  asset->loadValuesAsynchronously({"duration", "playable"}, [&] { ++completions; });
  asset->loadValuesAsynchronously({"tracks"}, [&] { ++completions; });
  // tracks reads loading right after it is asked for, because the held load has not finished yet.
  EXPECT_EQ(asset->statusOfValue("tracks"), AVKeyValueStatus::loading);
  // A reader during the load waits for it rather than starting another.
  CMTime readDuration;
  // duration() blocks this thread until the held load finishes, and readDuration is only read
  // after join.
  std::thread reader([&] { readDuration = asset->duration(); });
  asset->releaseLoad();
  reader.join();

  // The test pumps the main loop until both completion callbacks have run.
  ASSERT_TRUE(test_support::pumpUntil([&] { return completions == 2; }));
  EXPECT_EQ(readDuration, CMTimeMake(90, 1));
  // Two load requests and one read were all served by a single load.
  EXPECT_EQ(asset->loadCount(), 1);
  EXPECT_EQ(asset->statusOfValue("duration"), AVKeyValueStatus::loaded);
  EXPECT_EQ(asset->mediaSelectionGroupForMediaCharacteristic(AVMediaCharacteristicAudible), audible);
  // The contents hold no legible group, so the lookup returns null.
  EXPECT_EQ(asset->mediaSelectionGroupForMediaCharacteristic(AVMediaCharacteristicLegible), nullptr);

  // Asked again after loading: answered without loading again.
  asset->loadValuesAsynchronously({"duration"}, [&] { ++completions; });
  ASSERT_TRUE(test_support::pumpUntil([&] { return completions == 3; }));
  EXPECT_EQ(asset->loadCount(), 1);
}

TEST(AVAssetTest, FailedLoadReportsItsErrorAndReadsAsAnEmptyUnplayableAsset) {
  // The stub is built with an error instead of contents, so its load fails with this exact error
  // object.
  auto failure = Error::make("NSURLErrorDomain", -1100);
  auto asset = std::make_shared<StubAsset>(failure);
  std::atomic<bool> done = false;
  asset->loadValuesAsynchronously({"playable"}, [&] { done = true; });
  ASSERT_TRUE(test_support::pumpUntil([&] { return done.load(); }));

  ErrorPtr error;
  // When the status is failed, statusOfValue fills the optional out-parameter with the load's
  // error.
  EXPECT_EQ(asset->statusOfValue("playable", &error), AVKeyValueStatus::failed);
  EXPECT_EQ(error, failure);
  EXPECT_FALSE(asset->isPlayable());
  // Every read after the failure gets an empty default: not playable, an invalid duration and no
  // tracks.
  EXPECT_FALSE(asset->duration().isValid());
  EXPECT_TRUE(asset->tracks().empty());
}

TEST(AVAssetTest, ReadingAValueFirstLoadsOnTheReadersThread) {
  // There is no loadValuesAsynchronously call here, so the first duration() read has to load the
  // asset itself. After that, statusOfValue already reports loaded and loadCount is 1.
  auto asset = std::make_shared<StubAsset>(StubAsset::contents(CMTime::indefinite()));
  EXPECT_TRUE(asset->duration().isIndefinite());
  EXPECT_EQ(asset->statusOfValue("duration"), AVKeyValueStatus::loaded);
  EXPECT_TRUE(asset->isPlayable());
  EXPECT_EQ(asset->loadCount(), 1);
}

}  // namespace
