#include <chrono>

#include "platform/Dispatch/DispatchQueue.h"
#include "platform/Dispatch/RunLoop.h"
#include "platform/Foundation/Log.h"

// Minimal program entry until the application delegate lands: start the main run loop, stop cleanly.
int main() {
  platform::DispatchQueue::main()->async([] {
    platform::print("Veltaro started");
    platform::RunLoop::main().stop();
  });
  platform::RunLoop::main().run();
  platform::print("Veltaro stopped");
  return 0;
}
