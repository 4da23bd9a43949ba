#pragma once

#include <functional>
#include <memory>
#include <vector>

#include "platform/Foundation/Value.h"
#include "platform/ScriptHost/ScriptCallback.h"
#include "platform/ScriptHost/ScriptMethodBatch.h"
#include "platform/ScriptHost/ScriptPromise.h"

namespace platform {

// One call of an exported method as a caller (the script runtime, a test driver) makes it.
struct ScriptCall {
  Array values;                           // plain arguments, in order
  std::vector<ScriptCallback> callbacks;  // function arguments, in order; an empty one stands for null
  ScriptPromise::Settle settle;           // a promise method's one outcome, on the thread that settles
  ScriptPromiseSlot promise;              // in place of settle: the slot of the caller's own promise
  std::function<void()> settleIgnored;    // each later answer to the promise
  std::function<void(Value)> result;      // once the method returned: what it returned (null for nothing), on its queue
  ScriptMethodBatch* batch = nullptr;     // set: a method of a queue joins it instead of being handed on at once;
                                          // with promise, it is bound there too, and a refusal rejects the promise
};

}  // namespace platform
