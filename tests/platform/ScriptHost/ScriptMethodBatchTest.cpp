#include "platform/ScriptHost/ScriptMethodBatch.h"

#include <gtest/gtest.h>

#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "platform/ScriptHost/ScriptModule.h"
#include "tests/support/MainLoop.h"

using namespace platform;
using test_support::pumpUntil;

namespace {

class BatchProbe : public ScriptModule {
 public:
  void add(double a, double b, PromiseResolver resolve, PromiseRejecter) { resolve(a + b); }
};

// The slots of a caller's promises: what each promise made in one settled with, and which slots were let go of.
class RecordingPromiseSlots final : public ScriptPromiseSlots {
 public:
  std::shared_ptr<ScriptPromise> makePromise(ScriptPromise::Description description, size_t slot) const override {
    return ScriptPromise::withSettle(std::move(description), [this, slot](ScriptPromiseOutcome outcome) {
      std::lock_guard lock(mutex_);
      outcomes_.emplace_back(slot, std::move(outcome));
    });
  }
  void release(size_t slot) const override {
    std::lock_guard lock(mutex_);
    released_.push_back(slot);
  }

  std::vector<std::pair<size_t, ScriptPromiseOutcome>> outcomes() const {
    std::lock_guard lock(mutex_);
    return outcomes_;
  }
  std::vector<size_t> released() const {
    std::lock_guard lock(mutex_);
    return released_;
  }

 private:
  mutable std::mutex mutex_;  // guards both lists: written on the method queue, read by the test
  mutable std::vector<std::pair<size_t, ScriptPromiseOutcome>> outcomes_;
  mutable std::vector<size_t> released_;
};

const ScriptMethodDescriptor& addDescriptor() {
  static const ScriptMethodDescriptor descriptor = exportScriptMethod("add:to:resolver:rejecter:", &BatchProbe::add);
  return descriptor;
}

UnboundPromiseCall promiseCall(const std::shared_ptr<const RecordingPromiseSlots>& slots, size_t slot, Array values) {
  return {std::make_shared<BatchProbe>(), &addDescriptor(), std::make_shared<const std::string>("BatchProbe.add"),
          {std::move(values), {}, nullptr}, ScriptPromiseSlot(slots, slot)};
}

}  // namespace

// Each call is bound where it runs, in its slot's promise: a misfit argument is that promise's refusal.
TEST(ScriptMethodBatchTest, PromiseCallsAreBoundOnTheirQueueAndAnswerTheirOwnSlots) {
  auto slots = std::make_shared<const RecordingPromiseSlots>();
  auto queue = DispatchQueue::make("BatchProbe");
  ScriptMethodBatch batch(DispatchQueue::main());
  batch.add(queue, promiseCall(slots, 0, {1.0, 2.0}));
  batch.add(queue, promiseCall(slots, 1, {"one", 2.0}));
  batch.add(queue, promiseCall(slots, 2, {4.0, 5.0}));
  batch.flush();
  ASSERT_TRUE(pumpUntil([&] { return slots->outcomes().size() == 3; }));

  auto outcomes = slots->outcomes();
  EXPECT_EQ(outcomes[0].first, 0u);
  EXPECT_EQ(std::get<Value>(outcomes[0].second), Value(3.0));
  EXPECT_EQ(outcomes[1].first, 1u);
  ASSERT_TRUE(std::holds_alternative<ScriptCallRefusal>(outcomes[1].second));
  EXPECT_EQ(std::get<ScriptCallRefusal>(outcomes[1].second).message,
            "BatchProbe.add: argument 1 must be a number, not a string");
  EXPECT_EQ(outcomes[2].first, 2u);
  EXPECT_EQ(std::get<Value>(outcomes[2].second), Value(9.0));
  EXPECT_TRUE(slots->released().empty());  // the promises were answered: none lets go of its slot
}

TEST(ScriptMethodBatchTest, PromiseCallDroppedBeforeItRanLetsGoOfItsSlotOnce) {
  auto slots = std::make_shared<const RecordingPromiseSlots>();
  {
    ScriptMethodBatch batch(DispatchQueue::main());
    batch.add(DispatchQueue::make("BatchProbe"), promiseCall(slots, 7, {1.0, 2.0}));
  }
  EXPECT_EQ(slots->released(), std::vector<size_t>{7});
  EXPECT_TRUE(slots->outcomes().empty());
}

// A turn's promise calls wait for its end however many there are; its other calls are handed on, with
// everything before them, once a run holds the longest run of them.
TEST(ScriptMethodBatchTest, OnlyCallsBesidesPromiseCallsHandALongRunOnBeforeTheTurnEnds) {
  auto slots = std::make_shared<const RecordingPromiseSlots>();
  auto queue = DispatchQueue::make("BatchProbe");
  auto module = std::make_shared<BatchProbe>();
  size_t voidCallsRun = 0;  // method queue only, read after a sync with it
  auto voidCall = [&] {
    return BoundScriptCall{module, [&voidCallsRun](ScriptModule&) { ++voidCallsRun; return Value(); }, nullptr,
                           std::make_shared<const std::string>("BatchProbe.count"), {}};
  };
  ScriptMethodBatch batch(DispatchQueue::main());
  const size_t longest = ScriptMethodBatch::kLongestRun;
  for (size_t slot = 0; slot < longest + 1; ++slot) batch.add(queue, promiseCall(slots, slot, {1.0, 2.0}));
  for (size_t i = 0; i + 1 < longest; ++i) batch.add(queue, voidCall());
  queue->sync([] {});
  EXPECT_TRUE(slots->outcomes().empty());
  EXPECT_EQ(voidCallsRun, 0u);

  batch.add(queue, voidCall());
  EXPECT_TRUE(batch.empty());
  queue->sync([] {});
  EXPECT_EQ(slots->outcomes().size(), longest + 1);
  EXPECT_EQ(voidCallsRun, longest);
}
