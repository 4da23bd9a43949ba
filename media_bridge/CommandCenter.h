#pragma once

#include <memory>

namespace media_bridge {

class RNVideo;

// The lock-screen, control-centre and headphone commands of the player: play, pause and 15-second
// skips; every other command is off. Main thread only, so set-ups and tear-downs run in order.
class CommandCenter {
 public:
  static constexpr double kSkipInterval = 15;

  // Switches every other command off and installs this module's play, pause and skip handlers in
  // place of those of the previous set-up; the skips stay off until enableSkipCommands.
  static void setup(const std::shared_ptr<RNVideo>& module);
  // Switches play, pause and the skips off and removes the handlers the last set-up added.
  static void teardown();
  static void enableSkipCommands();
};

}  // namespace media_bridge
