/*
 * Exercises AVPlayer against a simulated network and a manual clock. It covers play and pause
 * timing, the end-of-item notification, live items, seeking, stalls, replacing items, external
 * playback routing, calls from another queue and the volume range. Time moves only through
 * clock.advance, so playhead expectations are exact sums of the advanced durations. The watch
 * helper routes the item's status, the player's timeControlStatus and rate, and the end
 * notification into one recorder, so tests can assert the order of these changes.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <stdexcept>

#include "platform/AVFoundation/AVAudioSession.h"
#include "platform/AVFoundation/AVPlayer.h"
#include "platform/Dispatch/DispatchQueue.h"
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

// Maps each status to the short word used in recorded entries; '?' covers a value outside the
// three enumerators.
std::string statusText(AVPlayer::TimeControlStatus status) {
  switch (status) {
    case AVPlayer::TimeControlStatus::paused: return "paused";
    case AVPlayer::TimeControlStatus::waitingToPlayAtSpecifiedRate: return "waiting";
    case AVPlayer::TimeControlStatus::playing: return "playing";
  }
  return "?";
}

class AVPlayerTest : public ::testing::Test {
 protected:
  // Each item has one 2 Mbit/s 1280x720 variant, so these tests never switch variants.
  AVPlayerItemPtr makeItem(CMTime duration) {
    return std::make_shared<AVPlayerItem>(
        std::make_shared<StubAsset>(StubAsset::contents(duration, {{2'000'000, {1280, 720}}})));
  }

  void watch(const AVPlayerPtr& player, const AVPlayerItemPtr& item) {
    recorder.watch(*item, "status", "status", [item] { return std::to_string(static_cast<int>(item->status())); });
    recorder.watch(*player, "timeControlStatus", "time",
                   [player] { return statusText(player->timeControlStatus()); });
    recorder.watch(*player, "rate", "rate", [player] { return std::to_string(static_cast<int>(player->rate())); });
    recorder.listen(AVPlayerItemDidPlayToEndTimeNotification, item, "end");
  }

  bool pumpUntilPlaying(const AVPlayerPtr& player) {
    return test_support::pumpUntil([&] { return player->timeControlStatus() == AVPlayer::TimeControlStatus::playing; });
  }

  test_support::ManualClockScope clock;
  test_support::PlaybackSimulationScope world;
  PlaybackRecorder recorder;
};

TEST_F(AVPlayerTest, WaitsForTheItemThenPlaysUntilTheEndWithTheClock) {
  auto item = makeItem(CMTimeMake(10, 1));
  auto player = AVPlayer::make(item);
  watch(player, item);

  player->play();
  EXPECT_EQ(player->timeControlStatus(), AVPlayer::TimeControlStatus::waitingToPlayAtSpecifiedRate);
  ASSERT_TRUE(pumpUntilPlaying(player));
  // The item is ready before the player reports playing.
  EXPECT_EQ(recorder.entries(), (std::vector<std::string>{"rate=1", "time=waiting", "status=1", "time=playing"}));

  clock.advance(4s);
  EXPECT_DOUBLE_EQ(player->currentTime().seconds(), 4.0);
  player->pause();
  clock.advance(3s);
  EXPECT_DOUBLE_EQ(player->currentTime().seconds(), 4.0);

  recorder.clear();
  player->play();
  // The 4 s played before the pause plus 5.9 s is 9.9 s, short of the 10 s end; 200 ms more
  // crosses it.
  clock.advance(5900ms);
  test_support::pumpPending();
  EXPECT_EQ(recorder.count("end"), 0u);
  clock.advance(200ms);
  ASSERT_TRUE(test_support::pumpUntil([&] { return player->rate() == 0; }));
  // The end is announced before the player pauses, once.
  EXPECT_EQ(recorder.entries(),
            (std::vector<std::string>{"rate=1", "time=playing", "end", "rate=0", "time=paused"}));
  // The playhead stops at the duration, not at the 10.1 s the clock would give.
  EXPECT_EQ(player->currentTime(), CMTimeMake(10, 1));
  // More clock time after the end posts no second notification.
  clock.advance(5s);
  test_support::pumpPending();
  EXPECT_EQ(recorder.count("end"), 1u);
}

TEST_F(AVPlayerTest, LiveItemKeepsPlaying) {
  auto item = makeItem(CMTime::indefinite());
  auto player = AVPlayer::make(item);
  watch(player, item);
  player->play();
  ASSERT_TRUE(pumpUntilPlaying(player));

  // Three hours of clock time is 10800 s of playhead with no end, since the duration is
  // indefinite.
  clock.advance(3h);
  test_support::pumpPending();
  EXPECT_EQ(recorder.count("end"), 0u);
  EXPECT_DOUBLE_EQ(player->currentTime().seconds(), 3 * 3600.0);
  EXPECT_TRUE(item->duration().isIndefinite());
}

TEST_F(AVPlayerTest, SeekMovesThePlayheadAndTheEnd) {
  auto item = makeItem(CMTimeMake(60, 1));
  auto player = AVPlayer::make(item);
  watch(player, item);
  player->play();
  ASSERT_TRUE(pumpUntilPlaying(player));

  std::vector<bool> results;
  // 58 s is two seconds before the 60 s end, so advancing the clock 2 s must post the end
  // notification.
  player->seekToTime(CMTimeMakeWithSeconds(58, 600), [&](bool finished) { results.push_back(finished); });
  ASSERT_TRUE(test_support::pumpUntil([&] { return results.size() == 1; }));
  EXPECT_TRUE(results[0]);
  clock.advance(2s);
  ASSERT_TRUE(test_support::pumpUntil([&] { return recorder.count("end") == 1; }));

  // Past either bound the playhead stays inside the item.
  player->seekToTime(CMTimeMakeWithSeconds(-5, 600), nullptr);
  // Clamping is immediate: the playhead is read back without pumping the loop.
  EXPECT_EQ(player->currentTime(), CMTime::zero());
  player->seekToTime(CMTimeMakeWithSeconds(500, 600), nullptr);
  EXPECT_EQ(player->currentTime(), CMTimeMake(60, 1));
}

TEST_F(AVPlayerTest, StallsWhileTheNetworkCarriesNothing) {
  auto item = makeItem(CMTimeMake(60, 1));
  auto player = AVPlayer::make(item);
  player->play();
  ASSERT_TRUE(pumpUntilPlaying(player));

  // With no throughput the player drops to waiting and the playhead freezes at 0; once throughput
  // is restored, one more second reads 1.0.
  SimulatedNetwork::setThroughput(0);
  ASSERT_TRUE(test_support::pumpUntil(
      [&] { return player->timeControlStatus() == AVPlayer::TimeControlStatus::waitingToPlayAtSpecifiedRate; }));
  clock.advance(5s);
  EXPECT_DOUBLE_EQ(player->currentTime().seconds(), 0.0);
  EXPECT_FALSE(item->isPlaybackLikelyToKeepUp());

  SimulatedNetwork::setThroughput(5'000'000);
  ASSERT_TRUE(pumpUntilPlaying(player));
  clock.advance(1s);
  EXPECT_DOUBLE_EQ(player->currentTime().seconds(), 1.0);
}

TEST_F(AVPlayerTest, ReplacingTheItemStopsTheOldOneAndPreparesTheNew) {
  auto first = makeItem(CMTimeMake(60, 1));
  auto player = AVPlayer::make(first);
  player->play();
  ASSERT_TRUE(pumpUntilPlaying(player));
  // Puts the first item's playhead at 1 s, so the later check shows it stayed there after the item
  // was replaced.
  first->seekToTime(CMTimeMake(1, 1), nullptr);

  auto second = makeItem(CMTimeMake(30, 1));
  player->replaceCurrentItemWithPlayerItem(second);
  EXPECT_EQ(player->timeControlStatus(), AVPlayer::TimeControlStatus::waitingToPlayAtSpecifiedRate);
  ASSERT_TRUE(pumpUntilPlaying(player));
  clock.advance(2s);
  EXPECT_DOUBLE_EQ(second->currentTime().seconds(), 2.0);
  EXPECT_DOUBLE_EQ(first->currentTime().seconds(), 1.0);  // the old item no longer advances

  // An item is presented by one player at a time.
  auto other = AVPlayer::make();
  // second still belongs to player, so other throws and stays empty; once player lets go of it,
  // other can take it.
  EXPECT_THROW(other->replaceCurrentItemWithPlayerItem(second), std::invalid_argument);
  EXPECT_EQ(other->currentItem(), nullptr);
  player->replaceCurrentItemWithPlayerItem(nullptr);
  other->replaceCurrentItemWithPlayerItem(second);
  EXPECT_EQ(other->currentItem(), second);
}

// External playback follows an AirPlay route only while allowed: on with the route, off when
// disallowed, on again when re-allowed, and off when the route changes to headphones.
TEST_F(AVPlayerTest, ExternalPlaybackFollowsTheAirPlayRouteWhileAllowed) {
  auto player = AVPlayer::make();
  recorder.watch(*player, "externalPlaybackActive", "external",
                 [player] { return player->isExternalPlaybackActive() ? "on" : "off"; });
  auto session = AVAudioSession::sharedInstance();

  session->simulateRouteChange({{AVAudioSessionPortAirPlay, "Living Room"}});
  ASSERT_TRUE(test_support::pumpUntil([&] { return player->isExternalPlaybackActive(); }));
  player->setAllowsExternalPlayback(false);
  EXPECT_FALSE(player->isExternalPlaybackActive());
  player->setAllowsExternalPlayback(true);
  session->simulateRouteChange({{AVAudioSessionPortHeadphones, "Headphones"}});
  ASSERT_TRUE(test_support::pumpUntil([&] { return !player->isExternalPlaybackActive(); }));
  EXPECT_EQ(recorder.entries(),
            (std::vector<std::string>{"external=on", "external=off", "external=on", "external=off"}));
}

// Twenty rounds on one queue each swap in a new 30-second item, play and seek to 3 s; the item
// left in place plays from 3 s, so one clock second later reads 4.0.
TEST_F(AVPlayerTest, CanBeDrivenFromAnotherQueueWhileItsItemsPrepare) {
  auto player = AVPlayer::make();
  auto queue = DispatchQueue::make("test.player");
  // Atomic because it is incremented on the queue and read by the main loop.
  std::atomic<int> rounds = 0;
  for (int round = 0; round < 20; ++round) {
    queue->async([&, this] {
      player->replaceCurrentItemWithPlayerItem(makeItem(CMTimeMake(30, 1)));
      player->play();
      player->seekToTime(CMTimeMake(3, 1), nullptr);
      player->currentTime();
      player->setVolume(0.5f);
      ++rounds;
    });
  }
  ASSERT_TRUE(test_support::pumpUntil([&] { return rounds == 20; }));
  ASSERT_TRUE(pumpUntilPlaying(player));
  clock.advance(1s);
  EXPECT_DOUBLE_EQ(player->currentTime().seconds(), 4.0);
}

TEST_F(AVPlayerTest, VolumeStaysWithinRange) {
  auto player = AVPlayer::make();
  // Values outside 0 to 1 are clamped: 1.5 reads back as 1 and -0.5 as 0.
  for (auto [set, expected] : {std::pair{0.25f, 0.25f}, {1.5f, 1.0f}, {-0.5f, 0.0f}}) {
    player->setVolume(set);
    EXPECT_FLOAT_EQ(player->volume(), expected) << set;
  }
}

}  // namespace
