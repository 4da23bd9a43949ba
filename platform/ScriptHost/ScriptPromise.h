#pragma once

#include <atomic>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <variant>

#include "platform/Foundation/Error.h"
#include "platform/Foundation/Value.h"

namespace platform {

class PromiseResolver;
class PromiseRejecter;

// A rejection as a module gives it: each part may be absent.
struct ScriptRejection {
  std::optional<std::string> code;
  std::optional<std::string> message;
  ErrorPtr error;
};

// How a promise settled: the resolved value or the rejection.
using ScriptPromiseOutcome = std::variant<Value, ScriptRejection>;

// The promise of one method call, shared by its resolver and rejecter. It settles at most once:
// a later answer is ignored and logged.
class ScriptPromise {
 public:
  using Settle = std::function<void(ScriptPromiseOutcome)>;

  // description names the call in the log ("RNVideo.requestPip"); settle receives the one outcome
  // on the thread that settles; ignored is told of every later answer.
  static std::pair<PromiseResolver, PromiseRejecter> make(std::string description, Settle settle,
                                                          std::function<void()> ignored = {});

  ScriptPromise(std::string description, Settle settle, std::function<void()> ignored);
  void settle(ScriptPromiseOutcome outcome);
  bool isSettled() const { return settled_.load(); }

 private:
  const std::string description_;
  std::atomic<bool> settled_{false};
  Settle settle_;                  // taken by the one settle that wins settled_
  const std::function<void()> ignored_;
};

}  // namespace platform
