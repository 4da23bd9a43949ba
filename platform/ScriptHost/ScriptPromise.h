#pragma once

#include <atomic>
#include <cstddef>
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

// A call whose arguments did not fit its method, so it did not run: the script sees a TypeError with
// message.
struct ScriptCallRefusal {
  std::string message;
};

// How a promise settled: the resolved value, the module's rejection, or the call's refusal.
using ScriptPromiseOutcome = std::variant<Value, ScriptRejection, ScriptCallRefusal>;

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

// Where a caller's promises wait, by slot (the script's pending promises): it makes the promise of a
// slot, and lets go of a slot whose promise was never made. Any thread.
class ScriptPromiseSlots {
 public:
  virtual std::shared_ptr<ScriptPromise> makePromise(ScriptPromise::Description description, size_t slot) const = 0;
  virtual void release(size_t slot) const = 0;

 protected:
  ~ScriptPromiseSlots() = default;
};

// A slot taken for a call whose promise is made later, where the call runs. Dropped before it became
// that promise, it lets go of the slot.
class ScriptPromiseSlot {
 public:
  ScriptPromiseSlot() = default;
  ScriptPromiseSlot(std::shared_ptr<const ScriptPromiseSlots> slots, size_t slot)
      : slots_(std::move(slots)), slot_(slot) {}
  ScriptPromiseSlot(ScriptPromiseSlot&&) noexcept = default;
  ScriptPromiseSlot& operator=(ScriptPromiseSlot other) noexcept {
    std::swap(slots_, other.slots_);
    std::swap(slot_, other.slot_);
    return *this;
  }
  ~ScriptPromiseSlot() {
    if (slots_) slots_->release(slot_);
  }

  explicit operator bool() const { return slots_ != nullptr; }
  // The call's promise; from now on the promise lets go of the slot.
  std::shared_ptr<ScriptPromise> makePromise(ScriptPromise::Description description) && {
    return std::exchange(slots_, nullptr)->makePromise(std::move(description), slot_);
  }

 private:
  std::shared_ptr<const ScriptPromiseSlots> slots_;
  size_t slot_ = 0;
};

}  // namespace platform
