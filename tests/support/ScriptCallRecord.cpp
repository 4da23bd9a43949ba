/*
 * Keeps what one script call produced, written under one mutex from whatever queue the host
 * answers on and read by the test. The wait methods pump the main loop through pumpUntil and
 * re-check their condition with a fresh locked read each time, so the lock is never held while
 * pumping and recorders on other threads can go on.
 */
#include "tests/support/ScriptCallRecord.h"

#include <gtest/gtest.h>

#include "tests/support/MainLoop.h"

namespace test_support {

std::optional<std::string> ScriptCallRecord::refusal() const {
  std::lock_guard lock(mutex_);
  return refusal_;
}

bool ScriptCallRecord::waitSettled(std::chrono::milliseconds timeout) {
  return pumpUntil([this] { return settleCount() > 0; }, timeout);
}

bool ScriptCallRecord::waitReturned(std::chrono::milliseconds timeout) {
  return pumpUntil(
      [this] {
        std::lock_guard lock(mutex_);
        return returned_;
      },
      timeout);
}

bool ScriptCallRecord::waitCallbackCalls(size_t count, size_t index, std::chrono::milliseconds timeout) {
  return pumpUntil([&] { return callbackCalls(index).size() >= count; }, timeout);
}

bool ScriptCallRecord::isResolved() const {
  std::lock_guard lock(mutex_);
  // Only the first outcome decides; any later ones still count in settleCount.
  return !outcomes_.empty() && std::holds_alternative<platform::Value>(outcomes_.front());
}

bool ScriptCallRecord::isRejected() const {
  std::lock_guard lock(mutex_);
  return !outcomes_.empty() && std::holds_alternative<platform::ScriptRejection>(outcomes_.front());
}

platform::Value ScriptCallRecord::resolvedValue() const {
  std::lock_guard lock(mutex_);
  if (outcomes_.empty() || !std::holds_alternative<platform::Value>(outcomes_.front())) {
    // ADD_FAILURE marks the test failed but lets it go on, so the caller gets a null value it can
    // still check.
    ADD_FAILURE() << "the promise did not resolve";
    return nullptr;
  }
  return std::get<platform::Value>(outcomes_.front());
}

platform::ScriptRejection ScriptCallRecord::rejection() const {
  std::lock_guard lock(mutex_);
  if (outcomes_.empty() || !std::holds_alternative<platform::ScriptRejection>(outcomes_.front())) {
    ADD_FAILURE() << "the promise was not rejected";
    return {};
  }
  return std::get<platform::ScriptRejection>(outcomes_.front());
}

int ScriptCallRecord::settleCount() const {
  std::lock_guard lock(mutex_);
  return static_cast<int>(outcomes_.size());
}

int ScriptCallRecord::ignoredSettleCount() const {
  std::lock_guard lock(mutex_);
  return ignoredSettles_;
}

std::vector<platform::Array> ScriptCallRecord::callbackCalls(size_t index) const {
  std::lock_guard lock(mutex_);
  // An index no callback has reached yet gives an empty list rather than an error; the result is a
  // copy taken under the lock.
  return index < callbackCalls_.size() ? callbackCalls_[index] : std::vector<platform::Array>{};
}

void ScriptCallRecord::setRefusal(std::string refusal) {
  std::lock_guard lock(mutex_);
  refusal_ = std::move(refusal);
}

void ScriptCallRecord::recordOutcome(platform::ScriptPromiseOutcome outcome) {
  std::lock_guard lock(mutex_);
  outcomes_.push_back(std::move(outcome));
}

void ScriptCallRecord::recordIgnoredSettle() {
  std::lock_guard lock(mutex_);
  ++ignoredSettles_;
}

void ScriptCallRecord::recordCallback(size_t index, platform::Array arguments) {
  std::lock_guard lock(mutex_);
  // Growing to index + 1 lets callbacks arrive in any order: a first call of callback 2 leaves
  // empty lists for 0 and 1.
  if (callbackCalls_.size() <= index) callbackCalls_.resize(index + 1);
  callbackCalls_[index].push_back(std::move(arguments));
}

void ScriptCallRecord::recordReturned() {
  std::lock_guard lock(mutex_);
  returned_ = true;
}

}  // namespace test_support
