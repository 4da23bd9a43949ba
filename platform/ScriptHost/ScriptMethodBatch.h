#pragma once

#include <memory>
#include <utility>
#include <vector>

#include "platform/Dispatch/DispatchQueue.h"

namespace platform {

// The method calls a script makes in one turn, held until the turn ends and then handed to their
// queues in the order they were made: a run of calls to one queue goes in one handoff instead of one
// per call. A long run is handed on once it reaches kLongestRun calls, so a turn that calls much holds
// a bounded number (a few hundred kilobytes). Far shorter runs kept the module's thread working, and
// freeing what the script thread allocates, while the script still looped: both threads slowed down.
// Used on one thread.
class ScriptMethodBatch {
 public:
  static constexpr size_t kLongestRun = 4096;

  void add(const std::shared_ptr<DispatchQueue>& queue, DispatchQueue::Work work);
  // Hands the calls on in the order they were made.
  void flush();
  bool empty() const { return queued_.empty(); }

 private:
  std::vector<std::pair<std::shared_ptr<DispatchQueue>, std::vector<DispatchQueue::Work>>> queued_;
};

}  // namespace platform
