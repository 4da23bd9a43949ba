/*
 * Tests discovery of simulated Cast receivers by calling startDiscovery and pumping the main loop
 * until the listed devices reach a target. One test starts 100 receivers and, meanwhile, samples
 * how long items wait on the global dispatch queue. Another sets the device profile's receiver
 * entries to check that only entries on a live, answering port with a matching or empty pin are
 * listed. The last stops a receiver and expects it to leave the list. GlobalQueueLatency keeps its
 * counters in a shared State, so an item still queued can outlive the object.
 */
#include "platform/Cast/DiscoveryManager.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <string>
#include <vector>

#include "platform/Dispatch/DispatchQueue.h"
#include "platform/Simulation/SimulatedCastReceiver.h"
#include "tests/support/DeviceProfileScope.h"
#include "tests/support/MainLoop.h"
#include "tests/support/SanitizerDeadline.h"

namespace {

using namespace platform;
using namespace std::chrono_literals;
using test_support::DeviceProfileScope;
using test_support::pumpUntil;

std::shared_ptr<SimulatedCastReceiver> startReceiver(const std::string& deviceId) {
  SimulatedCastReceiver::Configuration configuration;
  configuration.deviceId = deviceId;
  auto started = SimulatedCastReceiver::start(configuration);
  // Returns nullptr when the receiver fails to start, and each caller asserts on that.
  return started ? *started : nullptr;
}

std::vector<std::string> listedIds(const DiscoveryManager& discovery) {
  std::vector<std::string> ids;
  for (size_t index = 0; index < discovery.deviceCount(); ++index) {
    ids.push_back(discovery.deviceAtIndex(index)->uniqueID());
  }
  // Sorted, so comparisons do not depend on the order of listing.
  std::sort(ids.begin(), ids.end());
  return ids;
}

// How long an item given to a global queue waits before it runs, at worst, over samples taken one
// after another; an item still waiting counts for as long as it has waited.
class GlobalQueueLatency {
 public:
  // Gives the queue a new item unless the last one is still waiting.
  void sample() {
    // exchange returns the previous flag. If an item is still waiting, no second one is queued, so
    // at most one is ever outstanding.
    if (state_->waiting.exchange(true)) return;
    // Stored before the item is queued, so the item always reads its own submission time.
    state_->submitted.store(now());
    DispatchQueue::global()->async([state = state_] {
      state->record(now() - state->submitted.load());
      state->waiting.store(false);
    });
  }
  std::chrono::microseconds worst() const {
    // An item still waiting counts for as long as it has waited so far. For example, one queued
    // 700 ms ago that has not yet run makes the worst case at least 700 ms.
    if (state_->waiting.load()) state_->record(now() - state_->submitted.load());
    return std::chrono::microseconds(state_->worst.load());
  }

 private:
  struct State {
    std::atomic<bool> waiting{false};
    std::atomic<int64_t> submitted{0};
    std::atomic<int64_t> worst{0};
    void record(int64_t waited) {
      int64_t known = worst.load();
      // Raises worst only while waited is larger. A failed compare_exchange reloads known with the
      // current value, so the loop ends once the store succeeds or another thread has recorded a
      // larger wait.
      while (waited > known && !worst.compare_exchange_weak(known, waited)) {
      }
    }
  };
  // Microseconds since the steady clock's epoch. Only differences between two readings are used.
  static int64_t now() {
    return std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
  }
  std::shared_ptr<State> state_ = std::make_shared<State>();
};

TEST(DiscoveryManagerTest, ListsEveryReceiverOfALargeRoundWhileTheGlobalQueuesStayPrompt) {
  DeviceProfileScope profile;
  constexpr size_t kReceivers = 100;
  std::vector<std::shared_ptr<SimulatedCastReceiver>> receivers;
  for (size_t index = 0; index < kReceivers; ++index) {
    receivers.push_back(startReceiver("receiver-" + std::to_string(index)));
    ASSERT_TRUE(receivers.back());
  }
  auto discovery = std::make_shared<DiscoveryManager>();
  GlobalQueueLatency latency;

  discovery->startDiscovery();
  EXPECT_TRUE(pumpUntil([&] {
    // One sample per pump iteration measures queue delay across the whole round.
    latency.sample();
    return discovery->deviceCount() == kReceivers;
  }, 10s)) << discovery->deviceCount() << " of " << kReceivers << " listed";
  // Unrelated work is not held up behind the probes' waits.
  EXPECT_LT(latency.worst(), test_support::scaledDeadline(500ms));

  for (auto& receiver : receivers) receiver->stop();
}

TEST(DiscoveryManagerTest, ListsOnlyTheReceiversThatHandShakeWithTheRightCertificateAndAnswerAHeartbeat) {
  auto answering = startReceiver("answering");
  auto stalled = startReceiver("stalled");
  ASSERT_TRUE(answering && stalled);
  stalled->setStalled(true);
  auto entry = [&](const std::string& id, int port, const std::string& fingerprint) {
    return DeviceProfile::CastReceiver{id, id, "Model", "1.0", "127.0.0.1", port, fingerprint, 1};
  };
  const int answeringPort = answering->receiverEntry().port;
  // The answering receiver's own fingerprint, so the pinned entry matches.
  const std::string rightFingerprint = answering->receiverEntry().certificateFingerprint;
  // A port that was just let go: nothing listens there.
  int closedPort;
  {
    auto gone = startReceiver("gone");
    ASSERT_TRUE(gone);
    closedPort = gone->receiverEntry().port;
    gone->stop();
  }
  // Three entries point at the answering port with the right pin, no pin and a wrong pin, and one
  // points at a port with no listener.
  DeviceProfileScope profile([&](DeviceProfile& device) {
    device.castReceivers = {
        entry("pinned", answeringPort, rightFingerprint),
        entry("unpinned", answeringPort, ""),
        entry("impostor", answeringPort, std::string(64, '0')),
        entry("closed", closedPort, ""),
    };
  });
  auto discovery = std::make_shared<DiscoveryManager>();

  discovery->startDiscovery();
  // The stalled receiver is given its full time to answer before the round ends.
  ASSERT_TRUE(pumpUntil([&] { return discovery->deviceCount() > 0; }, 10s));
  // The impostor fails its pin, the closed port cannot be reached, and the stalled receiver never
  // answers a heartbeat, so none of them is listed.
  EXPECT_EQ(listedIds(*discovery), (std::vector<std::string>{"answering", "pinned", "unpinned"}));

  answering->stop();
  stalled->stop();
}

TEST(DiscoveryManagerTest, DropsAReceiverThatStops) {
  DeviceProfileScope profile;
  auto staying = startReceiver("staying");
  auto leaving = startReceiver("leaving");
  ASSERT_TRUE(staying && leaving);
  auto discovery = std::make_shared<DiscoveryManager>();
  discovery->startDiscovery();
  ASSERT_TRUE(pumpUntil([&] { return discovery->deviceCount() == 2; }, 10s));

  leaving->stop();
  // Pumps until the stopped receiver is gone and only the one still running remains.
  EXPECT_TRUE(pumpUntil([&] { return listedIds(*discovery) == std::vector<std::string>{"staying"}; }, 10s));

  staying->stop();
}

}  // namespace
