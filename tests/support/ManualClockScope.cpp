/*
 * Installs a fresh ManualClock as the shared clock and, on destruction, restores the clock that
 * was shared before.
 */
#include "tests/support/ManualClockScope.h"

namespace test_support {

ManualClockScope::ManualClockScope()
    : clock_(std::make_shared<platform::ManualClock>()), previous_(platform::Clock::shared()) {
  platform::Clock::setShared(clock_);
}

ManualClockScope::~ManualClockScope() { platform::Clock::setShared(previous_); }

}  // namespace test_support
