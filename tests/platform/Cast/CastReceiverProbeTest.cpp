/*
 * Checks the bound on probes in flight in the shared probe. kMaxInFlight probes go to a receiver
 * set to stall, and one more goes to a receiver that answers. The test then waits until every
 * completion has reported. Each stalled probe must report false and the extra one true, which
 * holds only if the extra probe's timeout is counted from when it starts, not from when it was
 * queued.
 */
#include "platform/Cast/CastReceiverProbe.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <vector>

#include "platform/Simulation/SimulatedCastReceiver.h"
#include "tests/support/SanitizerDeadline.h"

namespace {

using namespace platform;
using namespace std::chrono_literals;

// The outcomes of probes, filled on the probe loop's thread.
struct Outcomes {
  // answered has one empty slot per probe. A slot is filled with what the probe heard once its
  // completion runs.
  explicit Outcomes(size_t count) : answered(count) {}
  std::mutex mutex;  // guards answered
  std::condition_variable changed;
  std::vector<std::optional<bool>> answered;

  CastReceiverProbe::Completion recorder(size_t index) {
    return [this, index](bool heard) {
      std::lock_guard lock(mutex);
      answered[index] = heard;
      changed.notify_all();
    };
  }
  bool waitForAll() {
    std::unique_lock lock(mutex);
    // Returns false if some probe has not reported within the scaled 10 seconds.
    return changed.wait_for(lock, test_support::scaledDeadline(10s), [&] {
      return std::all_of(answered.begin(), answered.end(), [](const auto& each) { return each.has_value(); });
    });
  }
};

TEST(CastReceiverProbeTest, AProbeBeyondTheBoundWaitsItsTurnAndHasItsFullTimeOnceStarted) {
  SimulatedCastReceiver::Configuration configuration;
  configuration.deviceId = "stalled";
  auto stalled = SimulatedCastReceiver::start(configuration);
  configuration.deviceId = "answering";
  auto answering = SimulatedCastReceiver::start(configuration);
  ASSERT_TRUE(stalled && answering);
  (*stalled)->setStalled(true);
  const auto timeout = test_support::scaledDeadline(300ms);
  // Exactly enough probes to fill the bound, so the next probe has to wait for a free slot.
  constexpr size_t kAhead = CastReceiverProbe::kMaxInFlight;
  Outcomes outcomes(kAhead + 1);

  for (size_t index = 0; index < kAhead; ++index) {
    CastReceiverProbe::shared().probe((*stalled)->receiverEntry(), timeout, outcomes.recorder(index));
  }
  // Starts only once a stalled probe has given up, past its own time had that counted from now.
  CastReceiverProbe::shared().probe((*answering)->receiverEntry(), timeout, outcomes.recorder(kAhead));

  ASSERT_TRUE(outcomes.waitForAll());
  for (size_t index = 0; index < kAhead; ++index) EXPECT_EQ(outcomes.answered[index], false) << index;
  // The extra probe waited about one timeout for a slot. It is heard only if its own timeout
  // started afresh when it began.
  EXPECT_EQ(outcomes.answered[kAhead], true);

  (*stalled)->stop();
  (*answering)->stop();
}

}  // namespace
