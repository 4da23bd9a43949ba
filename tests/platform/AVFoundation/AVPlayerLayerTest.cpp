/*
 * Checks how AVPlayerLayer maps the current item's picture into its own bounds: the rectangle for
 * each video gravity, and the sequence of videoRect changes as the item arrives, the frame
 * resizes, the variant drops and the item goes away. Each test attaches a player to a layer and
 * gives it an item from makeItem, then pumps the main loop until videoRect is non-empty or has
 * changed the expected number of times.
 */
#include <gtest/gtest.h>

#include <memory>

#include "platform/AVFoundation/AVPlayerLayer.h"
#include "platform/Dispatch/DispatchQueue.h"
#include "platform/AVFoundation/SimulatedNetwork.h"
#include "tests/platform/AVFoundation/PlaybackRecorder.h"
#include "tests/support/MainLoop.h"
#include "tests/support/ManualClockScope.h"
#include "tests/support/PlaybackSimulationScope.h"
#include "tests/support/StubAsset.h"

using namespace platform;
using test_support::StubAsset;

namespace {

// Rounds to one decimal, so fractional edges such as 711.1 compare as stable text.
std::string rectText(const CGRect& rect) {
  char text[96];
  std::snprintf(text, sizeof text, "%.1f,%.1f %.1fx%.1f", rect.origin.x, rect.origin.y, rect.width(), rect.height());
  return text;
}

class AVPlayerLayerTest : public ::testing::Test {
 protected:
  // An item whose variants show 1920x1080 and, below 2 Mbit/s, 640x480.
  static AVPlayerItemPtr makeItem() {
    return std::make_shared<AVPlayerItem>(std::make_shared<StubAsset>(
        StubAsset::contents(CMTimeMake(60, 1), {{1'000'000, {640, 480}}, {5'000'000, {1920, 1080}}})));
  }

  test_support::ManualClockScope clock;
  test_support::PlaybackSimulationScope world;
};

TEST_F(AVPlayerLayerTest, FitsThePictureByGravity) {
  struct Case {
    AVLayerVideoGravity gravity;
    std::string expected;
  };
  // For the 400x400 frame and the 1920x1080 picture, aspect fits the width at 400 and the height
  // at 225, centred at y (400-225)/2 = 87.5. Aspect-fill fits the height at 400 and the width at
  // 711.1, centred at x -155.6. Resize stretches to 400x400, and an unknown gravity behaves like
  // aspect. Origins are relative to the layer, so the 30,40 frame origin does not appear.
  const Case cases[] = {
      {AVLayerVideoGravityResizeAspect, "0.0,87.5 400.0x225.0"},
      {AVLayerVideoGravityResizeAspectFill, "-155.6,0.0 711.1x400.0"},
      {AVLayerVideoGravityResize, "0.0,0.0 400.0x400.0"},
      {"no such gravity", "0.0,87.5 400.0x225.0"},
  };
  auto player = AVPlayer::make();
  auto layer = AVPlayerLayer::playerLayerWithPlayer(player);
  layer->setFrame(CGRect::make(30, 40, 400, 400));
  player->replaceCurrentItemWithPlayerItem(makeItem());
  ASSERT_TRUE(test_support::pumpUntil([&] { return layer->videoRect().width() > 0; }));
  for (const auto& c : cases) {
    layer->setVideoGravity(c.gravity);
    EXPECT_EQ(rectText(layer->videoRect()), c.expected) << c.gravity;
  }
}

TEST_F(AVPlayerLayerTest, ReportsVideoRectAsThePictureBoundsAndItemChange) {
  auto player = AVPlayer::make();
  auto layer = AVPlayerLayer::playerLayerWithPlayer(player);
  layer->setFrame(CGRect::make(0, 0, 960, 540));
  PlaybackRecorder recorder;
  recorder.watch(*layer, "videoRect", "rect", [layer] { return rectText(layer->videoRect()); });
  EXPECT_EQ(layer->videoRect(), CGRect{});

  // The item arrives from another queue, as the player's owner may replace it anywhere.
  DispatchQueue::global()->sync([&] { player->replaceCurrentItemWithPlayerItem(makeItem()); });
  ASSERT_TRUE(test_support::pumpUntil([&] { return recorder.entries().size() == 1; }));
  layer->setFrame(CGRect::make(0, 0, 480, 540));
  SimulatedNetwork::setThroughput(1'500'000);  // the picture drops to 640x480
  ASSERT_TRUE(test_support::pumpUntil([&] { return recorder.entries().size() == 3; }));
  player->replaceCurrentItemWithPlayerItem(nullptr);
  ASSERT_TRUE(test_support::pumpUntil([&] { return recorder.entries().size() == 4; }));

  // For the 480x540 frame, the 16:9 picture is 480x270 at y 135, and the 4:3 picture at 480 wide
  // is 480x360 at y 90; with no item the rect is empty.
  EXPECT_EQ(recorder.entries(), (std::vector<std::string>{"rect=0.0,0.0 960.0x540.0", "rect=0.0,135.0 480.0x270.0",
                                                          "rect=0.0,90.0 480.0x360.0", "rect=0.0,0.0 0.0x0.0"}));
}

}  // namespace
