#include "tests/support/MainLoop.h"

#include "platform/Dispatch/RunLoop.h"

namespace test_support {

bool pumpUntil(const std::function<bool()>& condition, std::chrono::milliseconds timeout) {
  return platform::RunLoop::main().runUntil(condition, timeout);
}

void pumpPending() { platform::RunLoop::main().runPending(); }

}  // namespace test_support
