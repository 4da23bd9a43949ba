/*
 * Exercises a remote command's handler list. Pressing calls each added handler in order; here the
 * result is the second handler's failure. A disabled or handler-less command reports nothing, and
 * removal goes by the token addTarget returned.
 */
#include "platform/MediaPlayer/MPRemoteCommand.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <vector>

using namespace platform;

TEST(MPRemoteCommandTest, PressReachesTheHandlersOfAnEnabledCommandOnly) {
  MPRemoteCommand command;
  EXPECT_EQ(command.press(), std::nullopt) << "no handler: the system delivers nothing";

  std::vector<std::string> calls;
  auto first = command.addTarget([&](const MPRemoteCommandEvent&) {
    calls.push_back("first");
    return MPRemoteCommandHandlerStatus::success;
  });
  command.addTarget([&](const MPRemoteCommandEvent& event) {
    calls.push_back("second " + std::to_string(static_cast<int>(event.interval.value_or(0))));
    return MPRemoteCommandHandlerStatus::commandFailed;
  });
  // The interval reaches the second handler, which prints it as 15.
  EXPECT_EQ(command.press({.interval = 15, .positionTime = std::nullopt}), MPRemoteCommandHandlerStatus::commandFailed);
  EXPECT_EQ(calls, (std::vector<std::string>{"first", "second 15"}));

  command.setEnabled(false);
  EXPECT_EQ(command.press(), std::nullopt);
  // While disabled, no handler ran, so the call list is unchanged.
  EXPECT_EQ(calls.size(), 2u);

  // A target names one handler: removing it leaves the other, and removing it again is a fault.
  command.setEnabled(true);
  command.removeTarget(first);
  EXPECT_EQ(command.targetCount(), 1u);
  EXPECT_THROW(command.removeTarget(first), std::logic_error);
}
