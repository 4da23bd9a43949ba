#pragma once

#include <memory>
#include <string>

#include "platform/Dispatch/DispatchQueue.h"

namespace platform {

// A serial queue served by one thread of its own instead of the worker pool: its work always runs
// on the same thread, as a library that tracks the threads it ran on needs (the script engine's
// collector stops every such thread). A sync onto it also runs on that thread.
std::shared_ptr<DispatchQueue> makeQueueWithOwnThread(std::string label);

}  // namespace platform
