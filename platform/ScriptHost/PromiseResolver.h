#pragma once

#include <memory>

#include "platform/ScriptHost/ScriptPromise.h"

namespace platform {

// Resolves the promise of a method call with one value (none becomes null).
class PromiseResolver {
 public:
  explicit PromiseResolver(std::shared_ptr<ScriptPromise> promise) : promise_(std::move(promise)) {}
  void operator()(Value value = nullptr) const { promise_->settle(std::move(value)); }

 private:
  std::shared_ptr<ScriptPromise> promise_;
};

}  // namespace platform
