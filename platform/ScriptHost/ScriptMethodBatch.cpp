#include "platform/ScriptHost/ScriptMethodBatch.h"

#include "platform/Foundation/Log.h"
#include "platform/ScriptHost/ScriptMethodDescriptor.h"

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

void UnboundPromiseCall::operator()() {
  auto made = std::move(promise).makePromise(name);
  arguments.promise = made;
  auto binding = descriptor->bind(arguments);
  if (!binding) {
    made->settle(ScriptCallRefusal{*name + ": " + binding.error()});
    return;
  }
  BoundScriptCall{std::move(module), std::move(*binding), std::move(made), std::move(name), {}}();
}

namespace {

void runCall(BatchedScriptCall& call) {
  std::visit([](auto& each) { each(); }, call);
}

}  // namespace

void ScriptMethodBatch::add(const std::shared_ptr<DispatchQueue>& queue, BatchedScriptCall call) {
  if (queued_.empty() || queued_.back().queue != queue) queued_.push_back({queue, {}, 0});
  Run& run = queued_.back();
  if (std::holds_alternative<UnboundPromiseCall>(call)) ++run.promiseCalls;
  run.calls.push_back(std::move(call));
  if (run.calls.size() - run.promiseCalls >= kLongestRun) flush();
}

void ScriptMethodBatch::flush() {
  if (queued_.empty()) return;
  // Taken first: a call run inline by a queue may not come back to this batch while it is handed on.
  auto queued = std::move(queued_);
  queued_.clear();
  for (Run& each : queued) {
    // Shared: a queue's work is copied, and a call that is to make its promise cannot be.
    auto run = std::make_shared<std::vector<BatchedScriptCall>>(std::move(each.calls));
    if (run->size() == 1) {
      each.queue->async([run] { runCall(run->front()); });
      continue;
    }
    each.queue->async([run, home = home_]() mutable {
      for (auto& call : *run) runCall(call);
      home->async([spent = std::move(run)] {});  // freed where they were made (see the class)
    });
  }
}

}  // namespace platform
