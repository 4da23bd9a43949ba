#pragma once

#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "media_bridge/NowPlayable.h"
#include "media_bridge/RNVideo.h"
#include "platform/Foundation/Value.h"
#include "tests/support/LoopbackServer.h"
#include "tests/support/MainLoop.h"
#include "tests/support/ManualClockScope.h"
#include "tests/support/PlaybackSimulationScope.h"
#include "tests/support/ScriptHostDriver.h"
#include "tests/support/TemporaryHome.h"

// A started host over a fresh playback world and the fixture titles on loopback, with helpers that
// drive "RNVideo" the way the script does: a "View" to show the picture, a bound player, states heard.
class MediaBridgeFixture {
 public:
  MediaBridgeFixture() {
    server.start();
    media_bridge::NowPlayable::shared()->clearContentMetadata();
  }
  ~MediaBridgeFixture() {
    driver.callAndWait("RNVideo", "dispose");
    test_support::pumpPending();
  }

  std::shared_ptr<media_bridge::RNVideo> module() { return driver.host().module<media_bridge::RNVideo>("RNVideo"); }

  // A new player bound to a new script-made view.
  void initializeBoundPlayer() {
    auto previous = module()->video();
    driver.callAndWait("RNVideo", "playerInitialize");
    ASSERT_TRUE(test_support::pumpUntil([&] { return module()->video() && module()->video() != previous; }));
    const int64_t tag = driver.host().createView("View", {});
    driver.host().setViewFrame(tag, platform::CGRect{{0, 0}, {320, 180}});
    ASSERT_TRUE(test_support::pumpUntil([&] { return driver.host().viewForScriptTag(tag) != nullptr; }));
    auto view = driver.host().viewForScriptTag(tag);
    driver.callAndWait("RNVideo", "bindView", {tag});
    clock.advance(std::chrono::milliseconds(100));
    ASSERT_TRUE(test_support::pumpUntil([&] { return !view->layer()->sublayers().empty(); }));
  }

  // The states the script heard, in order.
  std::vector<std::string> states() {
    std::vector<std::string> names;
    for (const auto& event : driver.events("RNVideo.playbackStateChanged")) {
      names.push_back(event.body->find("state")->asString());
    }
    return names;
  }
  bool waitForState(const std::string& state) {
    return test_support::pumpUntil([&] {
      auto heard = states();
      return !heard.empty() && heard.back() == state;
    });
  }

  test_support::TemporaryHome home;
  test_support::ManualClockScope clock;
  test_support::PlaybackSimulationScope simulation;
  test_support::LoopbackServer server;
  test_support::ScriptHostDriver driver;
};
