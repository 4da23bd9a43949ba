/*
 * Checks that the remote command center drives the RNVideo player: the offered commands, play and
 * pause, 15 s skips, handler counts across reloads, and teardown on dispose. The fixture combines
 * gtest with MediaBridgeFixture, which provides the host driver, loopback titles and simulated
 * playback. Each test binds a player, loads a title and waits for PLAYING. It then presses
 * commands and reads back the state events, the rate shown in the now-playing entry and the
 * player's position.
 */
#include "media_bridge/CommandCenter.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/MediaPlayer/MPNowPlayingInfoCenter.h"
#include "platform/MediaPlayer/MPNowPlayingInfoProperty.h"
#include "platform/MediaPlayer/MPRemoteCommandCenter.h"
#include "tests/media_bridge/MediaBridgeFixture.h"
#include "tests/support/LogCapture.h"

using namespace platform;
using test_support::pumpUntil;

namespace {

class CommandCenterTest : public ::testing::Test, public MediaBridgeFixture {
 protected:
  void loadAndPlay(const char* title) {
    driver.callAndWait("RNVideo", "load", {server.url(title), nullptr, nullptr, 0});
    ASSERT_TRUE(waitForState("PLAYING")) << testing::PrintToString(states());
  }
  // Gives -1 when there is no entry or no rate key, so a missing rate is not mistaken for the
  // paused rate 0.
  double shownRate() {
    auto info = MPNowPlayingInfoCenter::defaultCenter()->nowPlayingInfo();
    const Value* rate = info ? info->find(MPNowPlayingInfoPropertyPlaybackRate) : nullptr;
    return rate ? rate->asDouble() : -1;
  }
  // Gives -1 while the player reports no position.
  double position() { return module()->video()->getCurrentPosition().value_or(-1); }

  std::shared_ptr<MPRemoteCommandCenter> commands = MPRemoteCommandCenter::shared();
};

TEST_F(CommandCenterTest, PanelCommandsMoveThePlayerAndOnlyPlayPauseAndSkipsAreOffered) {
  driver.addListener("RNVideo", "RNVideo.playbackStateChanged");
  initializeBoundPlayer();
  loadAndPlay("hls/clear/master.m3u8");
  // Content id "mid-1", duration 4, progress 0, not an ad, with a display title.
  driver.callAndWait("MediaController", "setContentMetadata",
                     {"mid-1", 4, 0, false, Dictionary{{"title", "The Crossing"}}});
  ASSERT_TRUE(pumpUntil([&] { return commands->skipForwardCommand->isEnabled(); })) << "ready and not live";
  EXPECT_EQ(commands->skipForwardCommand->preferredIntervals(), std::vector<double>{15.0});
  EXPECT_EQ(commands->skipBackwardCommand->preferredIntervals(), std::vector<double>{15.0});
  // A nullopt press result means no handler answered, i.e. the command is not offered.
  for (const auto& off : {commands->changePlaybackPositionCommand, commands->nextTrackCommand,
                          commands->changePlaybackRateCommand, commands->stopCommand}) {
    EXPECT_EQ(off->press(), std::nullopt);
  }

  // Pause shows rate 0 in the entry and play shows 1.
  EXPECT_EQ(commands->pauseCommand->press(), MPRemoteCommandHandlerStatus::success);
  ASSERT_TRUE(waitForState("PAUSED"));
  EXPECT_EQ(shownRate(), 0.0);
  EXPECT_EQ(commands->playCommand->press(), MPRemoteCommandHandlerStatus::success);
  ASSERT_TRUE(waitForState("PLAYING"));
  EXPECT_EQ(shownRate(), 1.0);

  driver.callAndWait("RNVideo", "seekTo", {3});
  ASSERT_TRUE(pumpUntil([&] { return position() == 3; }));
  // The press carries interval 30, but the expected result follows the 15 s step: 3 − 15 = −12,
  // held at 0.
  commands->skipBackwardCommand->press({.interval = 30, .positionTime = std::nullopt});
  ASSERT_TRUE(pumpUntil([&] { return position() == 0; })) << "15 s back from 3 s stops at 0";
  // Capture starts before the press so its seek line is caught: 0 + 15 logs 15.000000.
  test_support::LogCapture log;
  commands->skipForwardCommand->press();
  EXPECT_TRUE(log.contains("seekTo position = 15.000000"));

  // Every load sets the commands up afresh: still one handler each, and one play press plays once.
  loadAndPlay("hls/short/master.m3u8");
  ASSERT_TRUE(pumpUntil([&] { return commands->skipForwardCommand->isEnabled(); }));
  // A count of 1 after a second load shows handlers are replaced, not added on top.
  EXPECT_EQ(commands->playCommand->targetCount(), 1u);
  EXPECT_EQ(commands->skipBackwardCommand->targetCount(), 1u);

  driver.callAndWait("RNVideo", "dispose");
  ASSERT_TRUE(pumpUntil([&] { return !commands->playCommand->isEnabled(); }));
  // The skip commands are wrapped in MPRemoteCommandPtr so the initializer list has a single
  // element type.
  for (const auto& command : {commands->playCommand, commands->pauseCommand,
                              MPRemoteCommandPtr(commands->skipForwardCommand),
                              MPRemoteCommandPtr(commands->skipBackwardCommand)}) {
    EXPECT_FALSE(command->isEnabled());
    EXPECT_EQ(command->targetCount(), 0u);
  }
}

TEST_F(CommandCenterTest, ALiveTitleKeepsTheSkipsOff) {
  driver.addListener("RNVideo", "RNVideo.playbackStateChanged");
  initializeBoundPlayer();
  loadAndPlay("hls/live/master.m3u8");
  ASSERT_TRUE(pumpUntil([&] { return commands->playCommand->isEnabled(); }));
  // Runs pending work so that a late enabling of the skips would show before the checks.
  test_support::pumpPending();
  EXPECT_FALSE(commands->skipForwardCommand->isEnabled());
  EXPECT_FALSE(commands->skipBackwardCommand->isEnabled());
  // The handler is present even though the command is disabled for live content.
  EXPECT_EQ(commands->skipForwardCommand->targetCount(), 1u) << "installed, but off";
}

}  // namespace
