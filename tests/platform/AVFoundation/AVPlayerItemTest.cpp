/*
 * Drives AVPlayerItem through a simulated playback world on a manual clock. The tests check how
 * preparation fails or succeeds, which bitrate variant is presented, how access-log entries and
 * media selections change, and how seeks issued before the item is ready resolve. Each test builds
 * an item over a StubAsset and attaches it to an AVPlayer to start preparation, then pumps the
 * main loop until an observable condition holds. PlaybackRecorder captures key-value changes and
 * notifications in arrival order, so tests can assert their sequence. StubAsset hooks such as
 * requireContentKeys, holdLoad and answerContentKeys let a test pause preparation at a chosen
 * step.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <memory>

#include "platform/AVFoundation/AVPlayer.h"
#include "platform/AVFoundation/SimulatedNetwork.h"
#include "tests/platform/AVFoundation/PlaybackRecorder.h"
#include "tests/support/MainLoop.h"
#include "tests/support/ManualClockScope.h"
#include "tests/support/PlaybackSimulationScope.h"
#include "tests/support/StubAsset.h"

using namespace platform;
using namespace std::chrono_literals;
using test_support::StubAsset;

namespace {

// Three variants listed out of bitrate order (3, 1 and 6 Mbit/s), so the selection expectations
// below depend on comparing bitrates rather than on position in the list.
const std::vector<std::pair<double, CGSize>> kLadder = {
    {3'000'000, {1280, 720}}, {1'000'000, {640, 360}}, {6'000'000, {1920, 1080}}};

// The scopes are members, so each test gets its own manual clock and simulation scope, built
// before the test body and destroyed after it; recorder is for tests that assert the order of
// events across objects.
class AVPlayerItemTest : public ::testing::Test {
 protected:
  // Every asset made here is a 60-second title carrying the whole ladder.
  std::shared_ptr<StubAsset> makeAsset() {
    return std::make_shared<StubAsset>(StubAsset::contents(CMTimeMake(60, 1), kLadder));
  }

  // Passes on pumpUntil's result; callers wrap it in ASSERT_TRUE so a status that is never reached
  // ends the test before it reads a half-prepared item.
  bool pumpUntilStatus(const AVPlayerItemPtr& item, AVPlayerItem::Status status) {
    return test_support::pumpUntil([&] { return item->status() == status; });
  }

  // Declared before world, so it is constructed before the simulation scope and destroyed after
  // it.
  test_support::ManualClockScope clock;
  test_support::PlaybackSimulationScope world;
  PlaybackRecorder recorder;
};

// One preparation failure per row: the asset's load error, an unplayable asset, and a refused
// content key. Each must surface as the item's error with its domain and code and reach the error
// log. Status must turn failed only after error is set, and the player must be left paused.
TEST_F(AVPlayerItemTest, FailsWithTheReasonItCouldNotBePrepared) {
  struct Case {
    const char* name;
    std::function<std::shared_ptr<StubAsset>()> asset;
    std::string domain;
    int64_t code;
  };
  // Captured by reference in the content-key row and handed to answerContentKeys, so its code must
  // match that row's expected code.
  auto keyError = Error::make("AVFoundationErrorDomain", -11835);
  const Case cases[] = {
      {"asset cannot load", [] { return std::make_shared<StubAsset>(Error::make("NSURLErrorDomain", -1009)); },
       "NSURLErrorDomain", -1009},
      {"media not playable",
       [] {
         AVAssetContents contents = StubAsset::contents(CMTimeMake(60, 1));
         contents.playable = false;
         return std::make_shared<StubAsset>(contents);
       },
       "AVFoundationErrorDomain", -11828},
      {"content key refused",
       [&] {
         auto asset = std::make_shared<StubAsset>(StubAsset::contents(CMTimeMake(60, 1)));
         asset->requireContentKeys();
         return asset;
       },
       "AVFoundationErrorDomain", -11835},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto asset = c.asset();
    auto item = std::make_shared<AVPlayerItem>(asset);
    PlaybackRecorder order;
    // Both watchers share one recorder, so the test can check that error changes before status.
    order.watch(*item, "error", "error", [item] { return item->error() ? item->error()->domain() : "none"; });
    order.watch(*item, "status", "status", [item] { return std::to_string(static_cast<int>(item->status())); });
    auto player = AVPlayer::make(item);
    player->play();
    // Only the content-key row stalls on a key request; the test waits until the asset reports the
    // request, then refuses it with keyError so preparation can fail.
    if (c.code == -11835) {
      ASSERT_TRUE(test_support::pumpUntil([&] { return asset->contentKeysRequested(); }));
      asset->answerContentKeys(keyError);
    }
    ASSERT_TRUE(pumpUntilStatus(item, AVPlayerItem::Status::failed));
    // Status 2 is the failed value cast to int, and the error entry must come first.
    EXPECT_EQ(order.entries(), (std::vector<std::string>{"error=" + c.domain, "status=2"}));
    EXPECT_EQ(item->error()->code(), c.code);
    ASSERT_NE(item->errorLog(), nullptr);
    // The first error-log event carries the same code as the item's error.
    EXPECT_EQ(item->errorLog()->events().at(0)->errorStatusCode(), c.code);
    EXPECT_EQ(player->timeControlStatus(), AVPlayer::TimeControlStatus::paused);
  }
}

// A title needing content keys stays in unknown status with an indefinite duration until its keys
// are answered; meanwhile the player waits rather than plays.
TEST_F(AVPlayerItemTest, ProtectedMediaBecomesReadyOnlyOnceItsKeysAreIn) {
  auto asset = makeAsset();
  asset->requireContentKeys();
  auto item = std::make_shared<AVPlayerItem>(asset);
  EXPECT_TRUE(item->duration().isIndefinite());
  auto player = AVPlayer::make(item);
  player->play();

  ASSERT_TRUE(test_support::pumpUntil([&] { return asset->contentKeysRequested(); }));
  // Runs the work queued after the key request, so the unknown status checked next is not just a
  // step the item has yet to reach.
  test_support::pumpPending();
  EXPECT_EQ(item->status(), AVPlayerItem::Status::unknown);
  EXPECT_EQ(player->timeControlStatus(), AVPlayer::TimeControlStatus::waitingToPlayAtSpecifiedRate);

  // A null error grants the keys, letting preparation finish and the real 60 s duration appear.
  asset->answerContentKeys(nullptr);
  ASSERT_TRUE(pumpUntilStatus(item, AVPlayerItem::Status::readyToPlay));
  EXPECT_EQ(item->duration(), CMTimeMake(60, 1));
  EXPECT_EQ(item->error(), nullptr);
}

TEST_F(AVPlayerItemTest, PresentsTheHighestVariantWithinTheLimits) {
  struct Case {
    double preferredPeak;
    double throughput;
    double expectedBitrate;
    CGSize expectedSize;
  };
  // Each row sets a preferred peak (0 meaning no limit) and a throughput. The item must present
  // the highest variant fitting under both, or the lowest when none fits. For example, a 4 Mbit/s
  // peak with 20 Mbit/s throughput rules out 6 Mbit/s and leaves 3 Mbit/s at 1280x720. With 2.5
  // Mbit/s throughput and no peak, only the 1 Mbit/s variant fits.
  const Case cases[] = {
      {0, 20'000'000, 6'000'000, {1920, 1080}},  // no limit but the network
      {4'000'000, 20'000'000, 3'000'000, {1280, 720}},
      {0, 2'500'000, 1'000'000, {640, 360}},
      {500'000, 20'000'000, 1'000'000, {640, 360}},  // nothing fits: the lowest
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.preferredPeak);
    SimulatedNetwork::setThroughput(c.throughput);
    auto item = std::make_shared<AVPlayerItem>(makeAsset());
    item->setPreferredPeakBitRate(c.preferredPeak);
    PlaybackRecorder entries;
    entries.listen(AVPlayerItemNewAccessLogEntryNotification, item, "log");
    auto player = AVPlayer::make(item);
    player->play();
    // The access log appears once playback starts on a variant; its latest event describes that
    // variant and the observed network rate.
    ASSERT_TRUE(test_support::pumpUntil([&] { return item->accessLog() != nullptr; }));
    EXPECT_EQ(item->presentationSize(), c.expectedSize);
    auto event = item->accessLog()->events().back();
    EXPECT_EQ(event->indicatedBitrate(), c.expectedBitrate);
    // The stub ladder gives one bitrate per variant, and the event reports -1 for the average.
    EXPECT_EQ(event->indicatedAverageBitrate(), -1);
    EXPECT_EQ(event->observedBitrate(), c.throughput);
    EXPECT_EQ(event->playbackType(), "VOD");
    // Flushes pending notifications before counting, so a duplicate entry posted late would still
    // be caught.
    test_support::pumpPending();
    EXPECT_EQ(entries.count("log"), 1u);
  }
}

// Before play, lowering the peak only changes presentationSize. Once playing, each variant change
// posts an access-log entry. Expected order: 1080 at readiness, 720 after the 3 Mbit/s peak, a log
// on play, then 360 and another log when throughput falls to 1.5 Mbit/s, below the 3 Mbit/s
// variant.
TEST_F(AVPlayerItemTest, SwitchingVariantsDuringPlaybackAddsAnAccessLogEntry) {
  auto item = std::make_shared<AVPlayerItem>(makeAsset());
  recorder.listen(AVPlayerItemNewAccessLogEntryNotification, item, "log");
  recorder.watch(*item, "presentationSize", "size",
                 [item] { return std::to_string(static_cast<int>(item->presentationSize().height)); });
  auto player = AVPlayer::make(item);
  ASSERT_TRUE(pumpUntilStatus(item, AVPlayerItem::Status::readyToPlay));
  // Before playback starts a variant change only moves the picture size.
  item->setPreferredPeakBitRate(3'000'000);
  ASSERT_TRUE(test_support::pumpUntil([&] { return item->presentationSize().height == 720; }));
  EXPECT_EQ(item->accessLog(), nullptr);

  player->play();
  ASSERT_TRUE(test_support::pumpUntil([&] { return recorder.count("log") == 1; }));
  SimulatedNetwork::setThroughput(1'500'000);
  ASSERT_TRUE(test_support::pumpUntil([&] { return recorder.count("log") == 2; }));
  EXPECT_EQ(recorder.entries(), (std::vector<std::string>{"size=1080", "size=720", "log", "size=360", "log"}));
  EXPECT_EQ(item->accessLog()->events().back()->indicatedBitrate(), 1'000'000);
}

TEST_F(AVPlayerItemTest, SelectsMediaOptionsWithinTheirGroups) {
  auto english = std::make_shared<AVMediaSelectionOption>(AVMediaTypeAudio, "en",
                                                          std::vector<AVMediaCharacteristic>{}, "English");
  auto french = std::make_shared<AVMediaSelectionOption>(AVMediaTypeAudio, "fr",
                                                         std::vector<AVMediaCharacteristic>{}, "Français");
  auto subtitles = std::make_shared<AVMediaSelectionOption>(AVMediaTypeSubtitle, "en",
                                                            std::vector<AVMediaCharacteristic>{}, "English");
  auto audible = std::make_shared<AVMediaSelectionGroup>(std::vector<AVMediaSelectionOptionPtr>{english, french},
                                                         false, english);
  auto legible = std::make_shared<AVMediaSelectionGroup>(std::vector<AVMediaSelectionOptionPtr>{subtitles}, true,
                                                         nullptr);
  AVAssetContents contents = StubAsset::contents(CMTimeMake(60, 1));
  // The audible group requires a selection and defaults to English; the legible group allows an
  // empty selection and has no default.
  contents.mediaSelectionGroups = {{AVMediaCharacteristicAudible, audible}, {AVMediaCharacteristicLegible, legible}};
  auto item = std::make_shared<AVPlayerItem>(std::make_shared<StubAsset>(contents));
  recorder.watch(*item, "currentMediaSelection", "selection", [] { return ""; });

  // Defaults before any choice, without waiting for the item to be prepared.
  EXPECT_EQ(item->currentMediaSelection()->selectedMediaOption(audible), english);
  EXPECT_EQ(item->currentMediaSelection()->selectedMediaOption(legible), nullptr);

  item->selectMediaOption(french, audible);
  item->selectMediaOption(subtitles, legible);
  item->selectMediaOption(subtitles, audible);  // not an option of that group
  item->selectMediaOption(nullptr, audible);    // the audible group needs a selection
  EXPECT_EQ(item->currentMediaSelection()->selectedMediaOption(audible), french);
  EXPECT_EQ(item->currentMediaSelection()->selectedMediaOption(legible), subtitles);
  item->selectMediaOption(nullptr, legible);
  EXPECT_EQ(item->currentMediaSelection()->selectedMediaOption(legible), nullptr);
  // French, subtitles, then clearing subtitles; the two rejected calls change nothing and post
  // nothing.
  EXPECT_EQ(recorder.entries().size(), 3u);
}

// Two seeks are issued before readiness: the second cuts the first at once, and it finishes only
// after the load is released, clamped to the 60 s duration. A seek still pending on an item
// removed from its player is then cut.
TEST_F(AVPlayerItemTest, SeekBeforeReadyFinishesWhenTheItemIsReadyAndOnlyTheLatest) {
  auto asset = makeAsset();
  asset->holdLoad();
  auto item = std::make_shared<AVPlayerItem>(asset);
  auto player = AVPlayer::make(item);
  std::vector<std::string> results;
  item->seekToTime(CMTimeMake(10, 1), [&](bool finished) { results.push_back(finished ? "first done" : "first cut"); });
  item->seekToTime(CMTimeMake(90, 1), [&](bool finished) { results.push_back(finished ? "second done" : "second cut"); });
  // Runs queued callbacks while the load is still held, so only the superseded seek has reported.
  test_support::pumpPending();
  EXPECT_EQ(results, (std::vector<std::string>{"first cut"}));

  asset->releaseLoad();
  ASSERT_TRUE(test_support::pumpUntil([&] { return results.size() == 2; }));
  EXPECT_EQ(results[1], "second done");
  EXPECT_EQ(item->currentTime(), CMTimeMake(60, 1));  // held within the duration once it is known

  // A seek still waiting when the item leaves its player does not finish.
  auto waiting = makeAsset();
  waiting->holdLoad();
  auto next = std::make_shared<AVPlayerItem>(waiting);
  player->replaceCurrentItemWithPlayerItem(next);
  next->seekToTime(CMTimeMake(5, 1), [&](bool finished) { results.push_back(finished ? "third done" : "third cut"); });
  player->replaceCurrentItemWithPlayerItem(nullptr);
  ASSERT_TRUE(test_support::pumpUntil([&] { return results.size() == 3; }));
  EXPECT_EQ(results[2], "third cut");
  // Released after the check, so the cut result above can only have come from removing the item.
  waiting->releaseLoad();
}

}  // namespace
