#pragma once

#include <functional>
#include <memory>
#include <utility>
#include <variant>
#include <vector>

#include "platform/Dispatch/DispatchQueue.h"
#include "platform/Foundation/Value.h"
#include "platform/ScriptHost/ScriptMethodDescriptor.h"
#include "platform/ScriptHost/ScriptPromise.h"

namespace platform {

class ScriptModule;

// A call bound to its module instance, ready to run on the module's queue. An exception the method
// throws does not cross the queue: it becomes a log line and, if the promise is still open, a
// rejection.
struct BoundScriptCall {
  std::shared_ptr<ScriptModule> module;
  std::function<Value(ScriptModule&)> run;   // the method with its parameters; answers its return value
  std::shared_ptr<ScriptPromise> promise;    // a promise method's
  ScriptPromise::Description name;           // "Module.method", for the log
  std::function<void(Value)> result;         // given the method's return value once it returned

  void operator()() const;
};

// A promise method's call from the script, bound where it runs, off the script's thread: its promise
// is made there from the slot the script took, and arguments that do not fit reject that promise.
struct UnboundPromiseCall {
  std::shared_ptr<ScriptModule> module;
  const ScriptMethodDescriptor* descriptor;
  ScriptPromise::Description name;
  ScriptMethodArguments arguments;  // what bind leaves of them is freed with the spent call, where it was made
  ScriptPromiseSlot promise;

  void operator()();
};

using BatchedScriptCall = std::variant<BoundScriptCall, UnboundPromiseCall>;

// The method calls a script makes in one turn, held until the turn ends and then handed to their
// queues in the order they were made: a run of calls to one queue goes in one handoff instead of one
// per call. A long run is handed on once it holds kLongestRun calls besides its promise calls, so a
// turn that calls much holds a bounded number (a few hundred kilobytes). Promise calls do not count:
// their answers reach the script only once the turn is over, and what such a call holds here is about
// what its answer would hold waiting on the script's queue. A run handed on while the script still
// loops keeps the module's thread working beside it, and both threads slow down: a promise call cost
// the script 1.6 times as much. A run's spent calls go back to the calling thread to be freed there:
// freed on the module's thread, they took the allocator's lock from under the script's next calls.
// Used on one thread.
class ScriptMethodBatch {
 public:
  // home: the queue of the thread that makes the calls.
  explicit ScriptMethodBatch(std::shared_ptr<DispatchQueue> home) : home_(std::move(home)) {}

  static constexpr size_t kLongestRun = 4096;

  void add(const std::shared_ptr<DispatchQueue>& queue, BatchedScriptCall call);
  // Hands the calls on in the order they were made.
  void flush();
  bool empty() const { return queued_.empty(); }

 private:
  // The calls to one queue that follow each other.
  struct Run {
    std::shared_ptr<DispatchQueue> queue;
    std::vector<BatchedScriptCall> calls;
    size_t promiseCalls = 0;  // made and bound where they run
  };

  std::shared_ptr<DispatchQueue> home_;
  std::vector<Run> queued_;
};

}  // namespace platform
