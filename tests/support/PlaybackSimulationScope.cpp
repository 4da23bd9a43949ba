/*
 * Resets the simulated network throughput, the shared audio session simulation and the
 * picture-in-picture creation failure, both on construction and on destruction, so a test neither
 * inherits these global settings nor leaves them behind.
 */
#include "tests/support/PlaybackSimulationScope.h"

#include "platform/AVFoundation/AVAudioSession.h"
#include "platform/AVKit/AVPictureInPictureController.h"
#include "platform/AVFoundation/SimulatedNetwork.h"

namespace test_support {
namespace {

void resetPlaybackWorld() {
  platform::SimulatedNetwork::setThroughput(platform::SimulatedNetwork::kDefaultThroughput);
  platform::AVAudioSession::sharedInstance()->resetSimulation();
  platform::AVPictureInPictureController::simulateCreationFailure(false);
}

}  // namespace

PlaybackSimulationScope::PlaybackSimulationScope() { resetPlaybackWorld(); }

PlaybackSimulationScope::~PlaybackSimulationScope() { resetPlaybackWorld(); }

}  // namespace test_support
