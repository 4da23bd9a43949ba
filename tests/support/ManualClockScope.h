#pragma once

#include <chrono>
#include <memory>

#include "platform/Dispatch/Clock.h"

namespace test_support {

// Installs a manual clock as the shared clock for its lifetime, then puts the previous one back.
class ManualClockScope {
 public:
  ManualClockScope();
  ~ManualClockScope();

  platform::ManualClock& clock() { return *clock_; }
  void advance(std::chrono::nanoseconds by) { clock_->advance(by); }

 private:
  std::shared_ptr<platform::ManualClock> clock_;
  std::shared_ptr<platform::Clock> previous_;
};

}  // namespace test_support
