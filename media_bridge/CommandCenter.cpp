/*
 * Wires the shared remote command centre to one video module. setup switches off every command but
 * play, pause and the two skips, and drops the previous set-up's handlers through teardown. It
 * then installs new handlers that capture the module, recording their targets in installedTargets
 * so the next teardown removes exactly them. Skips move by the fixed interval from the current
 * position, clamped at zero.
 */
#include "media_bridge/CommandCenter.h"

#include <cstdio>
#include <optional>

#include "media_bridge/RNVideo.h"
#include "platform/Foundation/Log.h"
#include "platform/MediaPlayer/MPRemoteCommandCenter.h"

namespace media_bridge {

using namespace platform;

namespace {

// The handlers the last set-up added, each removed by its own target; main thread only.
struct InstalledTargets {
  MPRemoteCommand::Target play;
  MPRemoteCommand::Target pause;
  MPRemoteCommand::Target skipForward;
  MPRemoteCommand::Target skipBackward;
};
// Empty until the first setup and again after each teardown; teardown reads it to know whether
// there are handlers to remove.
std::optional<InstalledTargets> installedTargets;

void logSeek(double target) {
  char line[64];
  std::snprintf(line, sizeof line, "seekTo position = %f", target);
  NSLog(line);
}

MPRemoteCommandHandlerStatus skipBy(const std::shared_ptr<RNVideo>& module, double seconds) {
  auto video = module->video();
  auto position = video ? video->getCurrentPosition() : std::nullopt;
  // Without a known position the skip counts from zero: forward gives 15, backward gives max(-15,
  // 0) = 0. With position 10, backward gives -5, which the next line raises to 0.
  double target = position ? *position + seconds : std::max(seconds, 0.0);
  if (target <= 0) target = 0;
  logSeek(target);
  // With no video the seek is only logged, yet success is still reported.
  if (video) video->seekTo(target);
  return MPRemoteCommandHandlerStatus::success;
}

}  // namespace

void CommandCenter::setup(const std::shared_ptr<RNVideo>& module) {
  auto center = MPRemoteCommandCenter::shared();
  for (const auto& command :
       {center->previousTrackCommand, center->nextTrackCommand, MPRemoteCommandPtr(center->skipBackwardCommand),
        MPRemoteCommandPtr(center->skipForwardCommand), center->seekBackwardCommand, center->seekForwardCommand,
        center->changePlaybackPositionCommand, center->changePlaybackRateCommand, center->stopCommand,
        center->ratingCommand, center->likeCommand, center->dislikeCommand, center->bookmarkCommand}) {
    command->setEnabled(false);
  }
  // Removes the previous set-up's handlers before new ones are added, so repeated set-ups leave
  // one handler from this file per command.
  teardown();

  InstalledTargets targets{};
  center->playCommand->setEnabled(true);
  targets.play = center->playCommand->addTarget([module](const MPRemoteCommandEvent&) {
    module->play();
    return MPRemoteCommandHandlerStatus::success;
  });
  center->pauseCommand->setEnabled(true);
  targets.pause = center->pauseCommand->addTarget([module](const MPRemoteCommandEvent&) {
    module->pause();
    return MPRemoteCommandHandlerStatus::success;
  });
  // The interval of the press is ignored: the panel offers only 15 seconds.
  targets.skipForward = center->skipForwardCommand->addTarget(
      [module](const MPRemoteCommandEvent&) { return skipBy(module, kSkipInterval); });
  targets.skipBackward = center->skipBackwardCommand->addTarget(
      [module](const MPRemoteCommandEvent&) { return skipBy(module, -kSkipInterval); });
  center->skipBackwardCommand->setPreferredIntervals({kSkipInterval});
  center->skipForwardCommand->setPreferredIntervals({kSkipInterval});
  installedTargets = targets;
}

void CommandCenter::teardown() {
  auto center = MPRemoteCommandCenter::shared();
  center->playCommand->setEnabled(false);
  center->pauseCommand->setEnabled(false);
  center->skipBackwardCommand->setEnabled(false);
  center->skipForwardCommand->setEnabled(false);
  if (!installedTargets) return;
  // Clears the record before removing, so a second teardown in a row returns early above.
  const auto targets = *std::exchange(installedTargets, std::nullopt);
  center->playCommand->removeTarget(targets.play);
  center->pauseCommand->removeTarget(targets.pause);
  center->skipBackwardCommand->removeTarget(targets.skipBackward);
  center->skipForwardCommand->removeTarget(targets.skipForward);
}

void CommandCenter::enableSkipCommands() {
  auto center = MPRemoteCommandCenter::shared();
  center->skipBackwardCommand->setEnabled(true);
  center->skipForwardCommand->setEnabled(true);
}

}  // namespace media_bridge
