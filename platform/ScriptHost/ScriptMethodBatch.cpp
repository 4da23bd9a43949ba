#include "platform/ScriptHost/ScriptMethodBatch.h"

namespace platform {

void ScriptMethodBatch::add(const std::shared_ptr<DispatchQueue>& queue, DispatchQueue::Work work) {
  if (!queued_.empty() && queued_.back().first == queue) {
    queued_.back().second.push_back(std::move(work));
    if (queued_.back().second.size() >= kLongestRun) flush();
    return;
  }
  queued_.emplace_back(queue, std::vector<DispatchQueue::Work>{});
  queued_.back().second.push_back(std::move(work));
}

void ScriptMethodBatch::flush() {
  if (queued_.empty()) return;
  // Taken first: a call run inline by a queue may not come back to this batch while it is handed on.
  auto queued = std::move(queued_);
  queued_.clear();
  for (auto& [queue, calls] : queued) {
    if (calls.size() == 1) {
      queue->async(std::move(calls.front()));
      continue;
    }
    queue->async([calls = std::move(calls), home = home_]() mutable {
      for (const auto& call : calls) call();
      home->async([spent = std::move(calls)] {});  // freed where they were made (see the class)
    });
  }
}

}  // namespace platform
