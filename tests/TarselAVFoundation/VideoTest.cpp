/*
 * Drives Video playback of clear HLS fixtures under a manual clock and simulated playback. It
 * checks the reported states, the player shown in the bound view's layer, the reported metrics,
 * and the ordering rules among load, bindView and dispose. The fixture makes one Video with a
 * recorder attached and a 320x180 view, but leaves binding to each test; TearDown disposes
 * whatever video holds and pumps the main queue. Several tests call Video methods from a dispatch
 * queue named like the script layer's method queue, to check that calls from that queue and from
 * main both take effect.
 */
#include "TarselAVFoundation/Video.h"

#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <memory>
#include <string>
#include <vector>

#include "platform/Dispatch/DispatchQueue.h"
#include "platform/Foundation/URL.h"
#include "platform/AVFoundation/SimulatedNetwork.h"
#include "platform/UIKit/UIView.h"
#include "tests/TarselAVFoundation/VideoEventRecorder.h"
#include "tests/support/FixturePath.h"
#include "tests/support/LogCapture.h"
#include "tests/support/LoopbackServer.h"
#include "tests/support/MainLoop.h"
#include "tests/support/ManualClockScope.h"
#include "tests/support/PlaybackSimulationScope.h"
#include "tests/support/SanitizerDeadline.h"
#include "tests/support/TemporaryHome.h"

using namespace tarsel;
using namespace platform;
using namespace std::chrono_literals;

namespace {

// The states a clear title reports from creation through playing to its end.
const std::vector<std::string> kFullRun = {"IDLE", "PREPARING", "PREPARED", "PLAYING", "ENDED"};

class VideoTest : public ::testing::Test {
 protected:
  void SetUp() override { server.start(); }
  void TearDown() override {
    // Disposes only the video the member holds at the end; a test that swaps videos disposes the
    // earlier ones itself.
    video->dispose();
    test_support::pumpPending();
  }

  // The player the layer in view shows, or none.
  AVPlayerPtr shownPlayer() const {
    // Only the first sublayer is looked at: null comes back when the view has no sublayers or the
    // first one is not a player layer.
    if (view->layer()->sublayers().empty()) return nullptr;
    auto layer = std::dynamic_pointer_cast<AVPlayerLayer>(view->layer()->sublayers().front());
    return layer ? layer->player() : nullptr;
  }

  test_support::TemporaryHome home;
  test_support::ManualClockScope clock;
  test_support::PlaybackSimulationScope simulation;
  test_support::LoopbackServer server;
  std::shared_ptr<UIView> view = std::make_shared<UIView>(CGRect{{0, 0}, {320, 180}});
  std::shared_ptr<Video> video = Video::make();
  // Members are set up in order, so the recorder listens to the initial video; a test that
  // replaces video must attach a new recorder.
  std::shared_ptr<VideoEventRecorder> events = VideoEventRecorder::attach(*video);
};

TEST_F(VideoTest, ClearTitlePlaysToTheEndOverFileAndHttp) {
  struct Case {
    const char* name;
    std::string manifestUri;
  };
  const Case cases[] = {
      {"file", test_support::fixtureUrl("hls/clear/master.m3u8")},
      {"http", server.url("hls/clear/master.m3u8")},
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(test.name);
    video = Video::make();
    events = VideoEventRecorder::attach(*video);
    view = std::make_shared<UIView>(CGRect{{0, 0}, {320, 180}});
    video->bindView(view);
    video->load(test.manifestUri, std::nullopt, std::nullopt, 0);
    ASSERT_TRUE(events->waitForState("PLAYING")) << events->lastState();
    ASSERT_TRUE(shownPlayer());
    EXPECT_EQ(video->getDuration(), 4.0);
    EXPECT_EQ(video->isLiveStream(), false);
    EXPECT_EQ(video->getVideoCodec(), "avc1");
    EXPECT_EQ(video->getAudioCodec(), "mp4a");

    // The title lasts 4 seconds, so moving the manual clock 5 seconds passes its end and ENDED
    // follows.
    clock.advance(5s);
    ASSERT_TRUE(events->waitForState("ENDED")) << events->lastState();
    EXPECT_EQ(events->states(), kFullRun);
    ASSERT_TRUE(events->waitForCount("load", 1));
    EXPECT_EQ(events->count("load"), 1u);
    // The variant in use states its average bit rate; the bandwidth is what the network carried.
    ASSERT_TRUE(events->waitForCount("bitrate", 1));
    ASSERT_TRUE(events->waitForCount("bandwidth", 1));
    // 2,200,000 is the variant's stated average bit rate, while bandwidth equals the simulated
    // network's default throughput.
    EXPECT_EQ(events->payloads("bitrate").front(), (Dictionary{{"bitrate", 2'200'000.0}}));
    EXPECT_EQ(events->payloads("bandwidth").front(), (Dictionary{{"bandwidth", SimulatedNetwork::kDefaultThroughput}}));
    ASSERT_TRUE(events->waitForCount("videoSize", 1));
    auto size = events->payloads("videoSize").back();
    // pixelRatio is checked to equal width / height.
    EXPECT_DOUBLE_EQ(size.find("pixelRatio")->asDouble(), size.find("width")->asDouble() / size.find("height")->asDouble());
    video->dispose();
  }
}

TEST_F(VideoTest, LoadsBeforeBindWaitForTheViewAndOnlyTheLastRuns) {
  test_support::LogCapture log;
  // Neither load runs before a view is bound: each stores itself as pending and reports an IDLE
  // state, which is why two states are awaited.
  video->load(server.url("hls/malformed/master.m3u8"), std::nullopt, std::nullopt, 0);
  video->load(test_support::fixtureUrl("hls/clear/master.m3u8"), std::nullopt, std::nullopt, 0);
  EXPECT_TRUE(log.contains("Video not yet available, store pending load data"));
  ASSERT_TRUE(events->waitForCount("state", 2));
  // No position exists before a view is bound.
  EXPECT_FALSE(video->getCurrentPosition());

  video->bindView(view);
  ASSERT_TRUE(events->waitForState("PLAYING")) << events->lastState();
  EXPECT_EQ(events->states(), (std::vector<std::string>{"IDLE", "IDLE", "PREPARING", "PREPARED", "PLAYING"}));
  ASSERT_TRUE(events->waitForCount("load", 1));
  EXPECT_EQ(events->count("error"), 0u);
  EXPECT_TRUE(shownPlayer());
  // The first, malformed title was never fetched, because the second load replaced it while both
  // were pending.
  EXPECT_TRUE(server.requestsFor("hls/malformed/master.m3u8").empty());
}

TEST_F(VideoTest, DisposeBeforeBindDropsThePendingLoadOnce) {
  video->load(test_support::fixtureUrl("hls/clear/master.m3u8"), std::nullopt, std::nullopt, 0);
  // Disposing before bind drops the pending load, so binding afterwards shows nothing and adds no
  // sublayer.
  video->dispose();
  video->bindView(view);
  test_support::pumpPending();
  EXPECT_FALSE(video->getCurrentPosition());
  EXPECT_FALSE(shownPlayer());
  EXPECT_TRUE(view->layer()->sublayers().empty());

  // The set-up that disposed instead used the flag up: the next load plays.
  events = VideoEventRecorder::attach(*video);
  video->load(test_support::fixtureUrl("hls/clear/master.m3u8"), std::nullopt, std::nullopt, 0);
  ASSERT_TRUE(events->waitForState("PLAYING")) << events->lastState();
}

TEST_F(VideoTest, DisposeBeforeTheLayerGetsThePlayerKeepsItOff) {
  video->bindView(view);
  auto layer = std::dynamic_pointer_cast<AVPlayerLayer>(view->layer()->sublayers().front());
  ASSERT_TRUE(layer);
  // Set up on the module's queue: the layer gets its player later, on main, after this dispose.
  std::promise<void> loaded;
  // load runs on the method queue, and the layer receives its player later through work queued on
  // main.
  DispatchQueue::make("RNVideo.methodQueue")->async([&] {
    video->load(test_support::fixtureUrl("hls/clear/master.m3u8"), std::nullopt, std::nullopt, 0);
    loaded.set_value();
  });
  // Waited for without running the main queue, where the layer's hand-over now waits.
  ASSERT_EQ(loaded.get_future().wait_for(test_support::scaledDeadline(std::chrono::seconds(10))), std::future_status::ready);
  video->dispose();
  test_support::pumpPending();
  EXPECT_FALSE(layer->player());
}

TEST_F(VideoTest, ReloadKeepsThePlayerAndStartsAtTheInitialPosition) {
  video->bindView(view);
  video->load(test_support::fixtureUrl("hls/short/master.m3u8"), std::nullopt, std::nullopt, 0);
  ASSERT_TRUE(events->waitForState("PLAYING"));
  ASSERT_TRUE(events->waitForCount("load", 1));
  const AVPlayerPtr player = shownPlayer();
  // Clearing the recorder lets the reload's states and load count be checked on their own.
  events->clear();

  test_support::LogCapture log;
  // Reload from 2.5 seconds; with the manual clock not moved, the position still reads 2.5 once
  // playing.
  video->load(server.url("hls/clear/master.m3u8"), std::nullopt, std::nullopt, 2.5);
  ASSERT_TRUE(events->waitForState("PLAYING")) << events->lastState();
  EXPECT_EQ(events->states(), (std::vector<std::string>{"IDLE", "PREPARING", "PREPARED", "PLAYING"}));
  ASSERT_TRUE(events->waitForCount("load", 1));
  EXPECT_EQ(events->count("load"), 1u);
  // The reload reuses the same player object.
  EXPECT_EQ(shownPlayer(), player);
  EXPECT_EQ(video->getDuration(), 4.0);
  EXPECT_EQ(video->getCurrentPosition(), 2.5);
  EXPECT_TRUE(log.contains("Loading at initial position."));
}

TEST_F(VideoTest, SecondViewShowsThePlayerAndTheFirstKeepsItsLayer) {
  video->bindView(view);
  video->load(test_support::fixtureUrl("hls/clear/master.m3u8"), std::nullopt, std::nullopt, 0);
  ASSERT_TRUE(events->waitForState("PLAYING"));
  const auto firstLayer = view->layer()->sublayers().front();

  auto secondView = std::make_shared<UIView>(CGRect{{0, 0}, {640, 360}});
  // The second view already has a plain sublayer; the player layer is expected first in its
  // sublayers all the same.
  secondView->layer()->addSublayer(CALayer::layer());
  video->bindView(secondView);
  auto secondLayer = std::dynamic_pointer_cast<AVPlayerLayer>(secondView->layer()->sublayers().front());
  ASSERT_TRUE(secondLayer);
  EXPECT_EQ(secondLayer->player(), shownPlayer());
  EXPECT_EQ(secondLayer->frame(), secondView->frame());
  // Binding a second view leaves the first view's layer in place.
  EXPECT_EQ(view->layer()->sublayers().front(), firstLayer);

  // The layer follows its view's size.
  secondView->setFrame(CGRect{{0, 0}, {1280, 720}});
  // The player layer's frame follows the view's frame as it changes.
  EXPECT_EQ(secondLayer->frame(), (CGRect{{0, 0}, {1280, 720}}));
}

TEST_F(VideoTest, MalformedPlaylistFailsWithTheErrorDictionary) {
  video->bindView(view);
  video->load(server.url("hls/malformed/master.m3u8"), std::nullopt, std::nullopt, 0);
  ASSERT_TRUE(events->waitForCount("error", 1));
  const Dictionary error = events->payloads("error").front();
  const std::string message = error.find("message")->asString();
  EXPECT_EQ(message.rfind("type: unknown, domain: ", 0), 0u) << message;
  // The code in the message must match the code field of the same dictionary.
  EXPECT_NE(message.find(" code: " + error.find("code")->asString() + ", userInfo: "), std::string::npos) << message;
  EXPECT_FALSE(events->reached("PREPARED"));
}

TEST_F(VideoTest, MethodQueueAndMainThreadCallsMeet) {
  // The script layer's module calls load, tracks, seeks and stop on its queue, binding and settings on main.
  auto methodQueue = DispatchQueue::make("RNVideo.methodQueue");
  const std::string title = server.url("hls/clear/master.m3u8");
  methodQueue->async([&] { video->load(title, std::nullopt, std::nullopt, 0); });
  // These main-thread calls are made while the load queued on the method queue may still be
  // running.
  video->setVolume(0.5);
  video->enablePip(false);
  video->bindView(view);
  ASSERT_TRUE(events->waitForState("PLAYING")) << events->lastState();
  ASSERT_TRUE(events->waitForCount("volume", 1));

  methodQueue->async([&] {
    video->setAudioTrack("fr", "Program");
    video->setTextTrack("es", "Subtitles");
    video->seekTo(1);
    video->setLicense("0", "AAAA");
    video->requestPip(true);
  });
  video->zoomIn();
  ASSERT_TRUE(events->waitForCount("pipDidStart", 1));
  ASSERT_TRUE(events->waitForCount("seekCompleted", 1));
  // stop is called from the method queue and is seen as PAUSED.
  methodQueue->async([&] { video->stop(); });
  ASSERT_TRUE(events->waitForState("PAUSED")) << events->lastState();
  // An empty sync block returns only after earlier work on the queue has run, including
  // setAudioTrack.
  methodQueue->sync([] {});
  ASSERT_TRUE(events->waitForCount("audioTrack", 1));
  EXPECT_EQ(events->payloads("audioTrack").back(), (Dictionary{{"language", "fr"}, {"type", "Program"}}));
  auto layer = std::dynamic_pointer_cast<AVPlayerLayer>(view->layer()->sublayers().front());
  // Polled because zoomIn's gravity change may land after pending main-queue work.
  EXPECT_TRUE(test_support::pumpUntil([&] { return layer->videoGravity() == AVLayerVideoGravityResizeAspectFill; }));
}

}  // namespace
