/*
 * Tests AVPictureInPictureController creation and its start and stop sequence under a manual clock
 * and a playback simulation. Creation depends on device support, a simulated-failure switch and a
 * non-null player layer. A recording delegate keeps callback names in arrival order, and the
 * sequence test drives the main loop with pumpUntil until each state change is seen.
 */
#include <gtest/gtest.h>

#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/AVKit/AVPictureInPictureController.h"
#include "tests/support/DeviceProfileScope.h"
#include "tests/support/MainLoop.h"
#include "tests/support/ManualClockScope.h"
#include "tests/support/PlaybackSimulationScope.h"
#include "tests/support/StubAsset.h"

using namespace platform;
using test_support::StubAsset;

namespace {

// Records each callback by name.
class RecordingPictureInPictureDelegate : public AVPictureInPictureControllerDelegate {
 public:
  void pictureInPictureControllerWillStartPictureInPicture(const ControllerPtr& controller) override {
    // Recording isPictureInPictureActive at each start callback pins when the flag flips: the
    // expected order has it false in will start and true in did start.
    record(controller->isPictureInPictureActive() ? "will start (active)" : "will start");
  }
  void pictureInPictureControllerDidStartPictureInPicture(const ControllerPtr& controller) override {
    record(controller->isPictureInPictureActive() ? "did start (active)" : "did start");
  }
  void pictureInPictureControllerFailedToStartPictureInPicture(const ControllerPtr&, const ErrorPtr& error) override {
    record("failed " + error->domain());
  }
  void pictureInPictureControllerWillStopPictureInPicture(const ControllerPtr&) override { record("will stop"); }
  void pictureInPictureControllerDidStopPictureInPicture(const ControllerPtr&) override { record("did stop"); }

  std::vector<std::string> calls() const {
    std::lock_guard lock(mutex_);
    return calls_;
  }

 private:
  void record(std::string call) {
    std::lock_guard lock(mutex_);
    calls_.push_back(std::move(call));
  }
  mutable std::mutex mutex_;  // guards calls_
  std::vector<std::string> calls_;
};

class AVPictureInPictureControllerTest : public ::testing::Test {
 protected:
  // Members are constructed in declaration order and destroyed in reverse, so the clock exists
  // before the simulation and outlives it.
  test_support::ManualClockScope clock;
  test_support::PlaybackSimulationScope world;
};

TEST_F(AVPictureInPictureControllerTest, IsMadeOnlyWhereTheDeviceAllows) {
  struct Case {
    const char* name;
    bool supported;
    bool simulatedFailure;
    bool withLayer;
    bool made;
  };
  const Case cases[] = {
      {"supported", true, false, true, true},
      {"device without picture in picture", false, false, true, false},
      {"creation fails", true, true, true, false},
      {"no layer", true, false, false, false},
  };
  for (const auto& c : cases) {
    // The device profile change lasts for one loop iteration only. simulateCreationFailure is set
    // on every iteration, and the last case leaves it false.
    test_support::DeviceProfileScope device([&](DeviceProfile& profile) { profile.pictureInPictureSupported = c.supported; });
    AVPictureInPictureController::simulateCreationFailure(c.simulatedFailure);
    // A layer with no player is enough for creation; only a null layer is refused.
    auto layer = c.withLayer ? AVPlayerLayer::playerLayerWithPlayer(nullptr) : nullptr;
    EXPECT_EQ(AVPictureInPictureController::isPictureInPictureSupported(), c.supported) << c.name;
    EXPECT_EQ(AVPictureInPictureController::make(layer) != nullptr, c.made) << c.name;
  }
}

TEST_F(AVPictureInPictureControllerTest, StartsAndStopsInThePlatformsOrderOnceThePictureIsReady) {
  auto item = std::make_shared<AVPlayerItem>(std::make_shared<StubAsset>(StubAsset::contents(CMTimeMake(60, 1))));
  auto layer = AVPlayerLayer::playerLayerWithPlayer(AVPlayer::make(item));
  auto controller = AVPictureInPictureController::make(layer);
  ASSERT_NE(controller, nullptr);
  auto delegate = std::make_shared<RecordingPictureInPictureDelegate>();
  controller->setDelegate(delegate);

  // Starting before the item is ready produces one callback, a failure in AVKitErrorDomain.
  controller->startPictureInPicture();  // the item is not ready yet
  ASSERT_TRUE(test_support::pumpUntil([&] { return delegate->calls().size() == 1; }));
  ASSERT_TRUE(test_support::pumpUntil([&] { return controller->isPictureInPicturePossible(); }));

  // The second start while starting adds no callbacks, since the expected list holds one will/did
  // start pair.
  controller->startPictureInPicture();
  controller->startPictureInPicture();
  ASSERT_TRUE(test_support::pumpUntil([&] { return controller->isPictureInPictureActive(); }));
  controller->stopPictureInPicture();
  ASSERT_TRUE(test_support::pumpUntil([&] { return !controller->isPictureInPictureActive(); }));
  // A stop while already inactive adds nothing. pumpPending runs queued work, so any stray
  // callback would show up in the list.
  controller->stopPictureInPicture();
  test_support::pumpPending();

  EXPECT_EQ(delegate->calls(), (std::vector<std::string>{"failed AVKitErrorDomain", "will start", "did start (active)",
                                                         "will stop", "did stop"}));
}

}  // namespace
