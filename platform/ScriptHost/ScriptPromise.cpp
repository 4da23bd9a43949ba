#include "platform/ScriptHost/ScriptPromise.h"

#include "platform/Foundation/Log.h"
#include "platform/ScriptHost/PromiseRejecter.h"
#include "platform/ScriptHost/PromiseResolver.h"

namespace platform {

std::pair<PromiseResolver, PromiseRejecter> ScriptPromise::make(std::string description, Settle settle,
                                                                 std::function<void()> ignored) {
  auto promise = std::make_shared<ScriptPromise>(std::make_shared<const std::string>(std::move(description)),
                                                 std::move(settle), std::move(ignored));
  return {PromiseResolver(promise), PromiseRejecter(promise)};
}

ScriptPromise::ScriptPromise(Description description, Settle settle, std::function<void()> ignored)
    : description_(std::move(description)), settle_(std::move(settle)), ignored_(std::move(ignored)) {}

void ScriptPromise::settle(ScriptPromiseOutcome outcome) {
  if (settled_.exchange(true)) {
    NSLog("Ignoring a second answer to the promise of `" + *description_ + "`: it is already settled.");
    if (ignored_) ignored_();
    return;
  }
  deliver(std::move(outcome));
}

void ScriptPromise::deliver(ScriptPromiseOutcome outcome) {
  // Released as soon as it ran, so whatever it holds on the script side goes with it.
  Settle settle = std::move(settle_);
  if (settle) settle(std::move(outcome));
}

}  // namespace platform
