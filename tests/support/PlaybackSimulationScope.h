#pragma once

namespace test_support {

// Starts and ends with a fresh playback world: the simulated network at its default throughput
// and a fresh shared audio session (built-in speaker route, no failure).
class PlaybackSimulationScope {
 public:
  PlaybackSimulationScope();
  ~PlaybackSimulationScope();
  PlaybackSimulationScope(const PlaybackSimulationScope&) = delete;
  PlaybackSimulationScope& operator=(const PlaybackSimulationScope&) = delete;
};

}  // namespace test_support
