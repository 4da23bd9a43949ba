#pragma once

namespace platform {

// The network that simulated streaming playback fetches its media over. Safe from any thread.
class SimulatedNetwork {
 public:
  // Posted on the default notification center, with no sender, after the throughput changed.
  static constexpr char kThroughputDidChangeNotification[] = "SimulatedNetworkThroughputDidChange";
  static constexpr double kDefaultThroughput = 20'000'000;

  // Bits per second at which media arrive; 0 means none arrives, so streaming playback stalls.
  static double throughput();
  // Negative values count as 0.
  static void setThroughput(double bitsPerSecond);
};

}  // namespace platform
