#pragma once

#include <atomic>
#include <memory>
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
// a later answer is ignored and logged. A caller with its own way to deliver the outcome (the script
// runtime) derives from it; any other passes a settle function.
class ScriptPromise {
 public:
  using Settle = std::function<void(ScriptPromiseOutcome)>;
  using Description = std::shared_ptr<const std::string>;

  // description names the call in the log ("RNVideo.requestPip"); settle receives the one outcome
  // on the thread that settles; ignored is told of every later answer.
  static std::shared_ptr<ScriptPromise> withSettle(Description description, Settle settle,
                                                   std::function<void()> ignored = {});
  static std::pair<PromiseResolver, PromiseRejecter> make(std::string description, Settle settle,
                                                          std::function<void()> ignored = {});

  virtual ~ScriptPromise() = default;
  ScriptPromise(const ScriptPromise&) = delete;
  ScriptPromise& operator=(const ScriptPromise&) = delete;

  void settle(ScriptPromiseOutcome outcome);
  bool isSettled() const { return settled_.load(); }

 protected:
  explicit ScriptPromise(Description description) : description_(std::move(description)) {}
  // Receives the one outcome, on the thread that settles.
  virtual void deliver(ScriptPromiseOutcome outcome) = 0;
  // Told of each answer after the first.
  virtual void ignored() {}

 private:
  const Description description_;
  std::atomic<bool> settled_{false};
};

}  // namespace platform
