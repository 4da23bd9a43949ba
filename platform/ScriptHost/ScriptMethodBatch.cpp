#include "platform/ScriptHost/ScriptMethodBatch.h"

#include "platform/Foundation/Log.h"

namespace platform {

void BoundScriptCall::operator()() const {
  Value value;
  try {
    value = run(*module);
  } catch (const std::exception& exception) {
    NSLog("Exception in script method " + *name + ": " + exception.what());
    if (promise && !promise->isSettled()) promise->settle(ScriptRejection{"EXCEPTION", exception.what(), nullptr});
  }
  if (result) result(std::move(value));
}

void ScriptMethodBatch::add(const std::shared_ptr<DispatchQueue>& queue, BoundScriptCall call) {
  if (!queued_.empty() && queued_.back().first == queue) {
    queued_.back().second.push_back(std::move(call));
    if (queued_.back().second.size() >= kLongestRun) flush();
    return;
  }
  queued_.emplace_back(queue, std::vector<BoundScriptCall>{});
  queued_.back().second.push_back(std::move(call));
}

void ScriptMethodBatch::flush() {
  if (queued_.empty()) return;
  // Taken first: a call run inline by a queue may not come back to this batch while it is handed on.
  auto queued = std::move(queued_);
  queued_.clear();
  for (auto& [queue, calls] : queued) {
    if (calls.size() == 1) {
      queue->async([call = std::move(calls.front())] { call(); });
      continue;
    }
    queue->async([calls = std::move(calls), home = home_]() mutable {
      for (const auto& call : calls) call();
      home->async([spent = std::move(calls)] {});  // freed where they were made (see the class)
    });
  }
}

}  // namespace platform
