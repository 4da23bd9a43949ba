#pragma once

#include <memory>
#include <utility>
#include <vector>

#include "platform/Dispatch/DispatchQueue.h"

namespace platform {

// The method calls a script makes in one turn, held until the turn ends and then handed to their
// queues in the order they were made: a run of calls to one queue goes in one handoff instead of one
// per call. A long run is handed on once it reaches kLongestRun calls, so a turn that calls much holds
// a bounded number (a few hundred kilobytes). Far shorter runs kept the module's thread working while
// the script still looped: both threads slowed down. A run's spent calls go back to the calling
// thread to be freed there: freed on the module's thread, they took the allocator's lock from under
// the script's next calls. Used on one thread.
class ScriptMethodBatch {
 public:
  // home: the queue of the thread that makes the calls.
  explicit ScriptMethodBatch(std::shared_ptr<DispatchQueue> home) : home_(std::move(home)) {}

  static constexpr size_t kLongestRun = 4096;

  void add(const std::shared_ptr<DispatchQueue>& queue, DispatchQueue::Work work);
  // Hands the calls on in the order they were made.
  void flush();
  bool empty() const { return queued_.empty(); }

 private:
  std::shared_ptr<DispatchQueue> home_;
  std::vector<std::pair<std::shared_ptr<DispatchQueue>, std::vector<DispatchQueue::Work>>> queued_;
};

}  // namespace platform
