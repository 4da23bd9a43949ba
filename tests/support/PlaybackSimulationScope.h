#pragma once

namespace test_support {

// Starts and ends with a fresh playback world: the simulated network at its default throughput
// a fresh shared audio session (built-in speaker route, no failure) and picture-in-picture
// controllers that can be made.
class PlaybackSimulationScope {
 public:
  PlaybackSimulationScope();
  ~PlaybackSimulationScope();
  PlaybackSimulationScope(const PlaybackSimulationScope&) = delete;
  PlaybackSimulationScope& operator=(const PlaybackSimulationScope&) = delete;
};

}  // namespace test_support
