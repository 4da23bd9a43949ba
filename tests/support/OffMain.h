#pragma once

#include <future>
#include <type_traits>

#include "platform/Dispatch/DispatchQueue.h"

namespace test_support {

// Runs work on a global queue and waits for its result, for calls refused on the main thread.
// The work must not need the main queue, which stays unserved meanwhile.
template <typename Work>
std::invoke_result_t<Work> resultOffMain(Work work) {
  std::promise<std::invoke_result_t<Work>> result;
  platform::DispatchQueue::global()->async([&] { result.set_value(work()); });
  return result.get_future().get();
}

}  // namespace test_support
