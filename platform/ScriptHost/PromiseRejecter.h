#pragma once

#include <memory>

#include "platform/ScriptHost/ScriptPromise.h"

namespace platform {

// Rejects the promise of a method call with a code, a message and an error, each optional.
class PromiseRejecter {
 public:
  explicit PromiseRejecter(std::shared_ptr<ScriptPromise> promise) : promise_(std::move(promise)) {}
  void operator()(std::optional<std::string> code = std::nullopt, std::optional<std::string> message = std::nullopt,
                  ErrorPtr error = nullptr) const {
    promise_->settle(ScriptRejection{std::move(code), std::move(message), std::move(error)});
  }

 private:
  std::shared_ptr<ScriptPromise> promise_;
};

}  // namespace platform
