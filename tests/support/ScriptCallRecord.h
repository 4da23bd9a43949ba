#pragma once

#include <chrono>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "platform/Foundation/Value.h"
#include "platform/ScriptHost/ScriptPromise.h"

namespace test_support {

// What became of one method call made through the ScriptHostDriver. Waits pump the main loop.
class ScriptCallRecord {
 public:
  // Why the host refused the call, if it did.
  std::optional<std::string> refusal() const;

  bool waitSettled(std::chrono::milliseconds timeout = std::chrono::milliseconds(5000));
  bool waitReturned(std::chrono::milliseconds timeout = std::chrono::milliseconds(5000));
  // Waits until callback number index (among the method's callbacks) was called count times.
  bool waitCallbackCalls(size_t count, size_t index = 0,
                         std::chrono::milliseconds timeout = std::chrono::milliseconds(5000));

  bool isResolved() const;
  bool isRejected() const;
  // The resolved value; null (and a test failure) when the promise did not resolve.
  platform::Value resolvedValue() const;
  // The rejection; empty (and a test failure) when the promise was not rejected.
  platform::ScriptRejection rejection() const;
  // Outcomes the promise delivered (the host lets at most one through) and answers it ignored.
  int settleCount() const;
  int ignoredSettleCount() const;
  // The argument arrays of every call of callback number index, in order.
  std::vector<platform::Array> callbackCalls(size_t index = 0) const;

  // Filled by the driver.
  void setRefusal(std::string refusal);
  void recordOutcome(platform::ScriptPromiseOutcome outcome);
  void recordIgnoredSettle();
  void recordCallback(size_t index, platform::Array arguments);
  void recordReturned();

 private:
  mutable std::mutex mutex_;  // guards everything below: written from method queues, read by the test
  std::optional<std::string> refusal_;
  std::vector<platform::ScriptPromiseOutcome> outcomes_;
  int ignoredSettles_ = 0;
  std::vector<std::vector<platform::Array>> callbackCalls_;
  bool returned_ = false;
};

}  // namespace test_support
