#include "platform/ScriptHost/ScriptPromise.h"

#include "platform/Foundation/Log.h"
#include "platform/ScriptHost/PromiseRejecter.h"
#include "platform/ScriptHost/PromiseResolver.h"

namespace platform {

namespace {

// A promise whose outcome goes to a function.
class SettleFunctionPromise final : public ScriptPromise {
 public:
  SettleFunctionPromise(Description description, Settle settle, std::function<void()> ignored)
      : ScriptPromise(std::move(description)), settle_(std::move(settle)), ignored_(std::move(ignored)) {}

 private:
  void deliver(ScriptPromiseOutcome outcome) override {
    // Released as soon as it ran, so whatever it holds on the script side goes with it.
    Settle settle = std::move(settle_);
    if (settle) settle(std::move(outcome));
  }
  void ignored() override {
    if (ignored_) ignored_();
  }

  Settle settle_;  // taken by the one settle that wins
  const std::function<void()> ignored_;
};

}  // namespace

std::shared_ptr<ScriptPromise> ScriptPromise::withSettle(Description description, Settle settle,
                                                         std::function<void()> ignored) {
  return std::make_shared<SettleFunctionPromise>(std::move(description), std::move(settle), std::move(ignored));
}

std::pair<PromiseResolver, PromiseRejecter> ScriptPromise::make(std::string description, Settle settle,
                                                                 std::function<void()> ignored) {
  auto promise = withSettle(std::make_shared<const std::string>(std::move(description)), std::move(settle),
                            std::move(ignored));
  return {PromiseResolver(promise), PromiseRejecter(promise)};
}

void ScriptPromise::settle(ScriptPromiseOutcome outcome) {
  if (settled_.exchange(true)) {
    NSLog("Ignoring a second answer to the promise of `" + *description_ + "`: it is already settled.");
    ignored();
    return;
  }
  deliver(std::move(outcome));
}

}  // namespace platform
