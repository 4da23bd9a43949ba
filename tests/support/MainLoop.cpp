/*
 * Wraps the main RunLoop: pumpUntil stretches its timeout through scaledDeadline, and pumpPending
 * runs only the work already queued.
 */
#include "tests/support/MainLoop.h"

#include "platform/Dispatch/RunLoop.h"
#include "tests/support/SanitizerDeadline.h"

namespace test_support {

bool pumpUntil(const std::function<bool()>& condition, std::chrono::milliseconds timeout) {
  return platform::RunLoop::main().runUntil(condition, scaledDeadline(timeout));
}

void pumpPending() { platform::RunLoop::main().runPending(); }

}  // namespace test_support
