/*
 * Tests Event<T>. addListener subscribes a listener, held weakly, together with a handler, held
 * strongly. emit delivers the value to every subscription on a global queue of the chosen class.
 * The tests cover delivery order, removing one listener or all of them, listeners that die before
 * or during a delivery, payloadless events, and ordering across many emissions from one or several
 * threads. CallLog gathers calls under a mutex because deliveries run on platform queues.
 * pumpUntil waits for a condition and reports whether it held.
 */
#include "TarselAVFoundation/Event.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "tests/support/MainLoop.h"
#include "tests/support/SanitizerDeadline.h"

using namespace tarsel;
using platform::DispatchQueue;
using platform::QoSClass;
using test_support::pumpUntil;
using namespace std::chrono_literals;

namespace {

// Calls seen by every listener of a test, in the order they happened.
class CallLog {
 public:
  void add(std::string call) {
    std::lock_guard lock(mutex_);
    calls_.push_back(std::move(call));
  }
  std::vector<std::string> calls() const {
    std::lock_guard lock(mutex_);
    return calls_;
  }
  // Counts a copy taken under the lock.
  size_t size() const { return calls().size(); }

 private:
  mutable std::mutex mutex_;
  std::vector<std::string> calls_;
};

// Logs each value as name:value, so the log shows which listener was called and in what order.
class Listener {
 public:
  Listener(std::string name, std::shared_ptr<CallLog> log) : name_(std::move(name)), log_(std::move(log)) {}
  void onValue(const int& value) { log_->add(name_ + ":" + std::to_string(value)); }
  const std::string& name() const { return name_; }

 private:
  std::string name_;
  std::shared_ptr<CallLog> log_;
};

// A listener whose first call holds its delivery until released, so a test can act mid-delivery.
class GateListener {
 public:
  void onValue(const int&) {
    // Only the first call blocks. exchange keeps that true even if calls race, and later calls
    // return at once because each promise can be set only once.
    if (enteredOnce_.exchange(true)) return;
    entered_.set_value();
    // Waits for release with a deadline that is scaled for sanitizer builds, so a stuck delivery
    // fails the test instead of hanging it.
    ASSERT_EQ(release_.get_future().wait_for(test_support::scaledDeadline(5s)), std::future_status::ready);
  }
  // A promise gives out its future once, so waitUntilEntered, like release, works only once per
  // GateListener.
  void waitUntilEntered() { ASSERT_EQ(entered_.get_future().wait_for(test_support::scaledDeadline(5s)), std::future_status::ready); }
  void release() { release_.set_value(); }

 private:
  std::atomic<bool> enteredOnce_{false};
  std::promise<void> entered_;
  std::promise<void> release_;
};

}  // namespace

TEST(EventTest, DeliversToEveryListenerInRegistrationOrderOnTheChosenGlobalQueue) {
  auto log = std::make_shared<CallLog>();
  auto a = std::make_shared<Listener>("a", log);
  auto b = std::make_shared<Listener>("b", log);
  std::atomic<bool> onUtilityQueue{false};
  Event<int> event;
  event.addListener(a, &Listener::onValue);
  // A lambda handler gets the listener by reference. This one records whether it runs on the
  // utility global queue.
  event.addListener(b, [&](Listener& listener, const int& value) {
    onUtilityQueue = DispatchQueue::global(QoSClass::utility)->isCurrent();
    listener.onValue(value * 10);
  });
  // Subscribing the same listener again adds a second subscription, so a is called twice, at its
  // positions: a, b, a.
  event.addListener(a, &Listener::onValue);

  event.emit(7, QoSClass::utility);

  ASSERT_TRUE(pumpUntil([&] { return log->size() == 3; }));
  EXPECT_EQ(log->calls(), (std::vector<std::string>{"a:7", "b:70", "a:7"}));
  EXPECT_TRUE(onUtilityQueue);
}

TEST(EventTest, RemoveListenerDropsEverySubscriptionOfItAndEveryDeadOne) {
  auto log = std::make_shared<CallLog>();
  auto a = std::make_shared<Listener>("a", log);
  auto b = std::make_shared<Listener>("b", log);
  auto gone = std::make_shared<Listener>("gone", log);
  auto stranger = std::make_shared<Listener>("stranger", log);
  Event<int> event;
  event.addListener(a, &Listener::onValue);
  event.addListener(b, &Listener::onValue);
  event.addListener(a, &Listener::onValue);
  event.addListener(gone, &Listener::onValue);
  // gone is dead, but its subscription stays until a removal prunes it.
  gone.reset();

  event.removeListener(stranger);
  // Four subscriptions drop to three: removing a listener that never subscribed still prunes the
  // dead one.
  EXPECT_EQ(event.invokerCount(), 3u);

  event.removeListener(a);
  // Both of a's subscriptions go, leaving only b's.
  EXPECT_EQ(event.invokerCount(), 1u);
  event.emit(1, QoSClass::userInteractive);
  ASSERT_TRUE(pumpUntil([&] { return log->size() == 1; }));
  EXPECT_EQ(log->calls(), (std::vector<std::string>{"b:1"}));
}

TEST(EventTest, ListenersAreHeldWeaklyAndHandlersStrongly) {
  auto log = std::make_shared<CallLog>();
  auto listener = std::make_shared<Listener>("a", log);
  std::weak_ptr<Listener> watch = listener;
  auto handlerState = std::make_shared<int>(0);
  std::weak_ptr<int> watchHandlerState = handlerState;
  Event<int> event;
  // The event owns the handler's capture, so handlerState outlives the test's own reset. The
  // listener is not owned by the event, so dropping the last outside pointer frees it.
  event.addListener(listener, [handlerState](Listener&, const int&) {});
  handlerState.reset();

  EXPECT_FALSE(watchHandlerState.expired());
  listener.reset();
  EXPECT_TRUE(watch.expired());
}

TEST(EventTest, ListenerGoneBeforeDeliveryIsSkippedAndDroppedWhileLaterSubscriptionsWait) {
  auto log = std::make_shared<CallLog>();
  auto gate = std::make_shared<GateListener>();
  auto doomed = std::make_shared<Listener>("doomed", log);
  auto late = std::make_shared<Listener>("late", log);
  Event<int> event;
  event.addListener(gate, &GateListener::onValue);
  event.addListener(doomed, &Listener::onValue);

  event.emit(1, QoSClass::utility);
  // The first delivery is held inside the gate's handler. While it waits, doomed dies and late
  // subscribes.
  gate->waitUntilEntered();
  doomed.reset();
  event.addListener(late, &Listener::onValue);
  gate->release();

  // The dead invoker is dropped at the end of that delivery; the late one is not called by it.
  ASSERT_TRUE(pumpUntil([&] { return event.invokerCount() == 2; }));
  // The log stays empty because the gate logs nothing and doomed was skipped rather than called.
  EXPECT_TRUE(log->calls().empty());

  // The next emission reaches late. The gate has used up its one blocking call and logs nothing.
  event.emit(2, QoSClass::utility);
  ASSERT_TRUE(pumpUntil([&] { return log->size() == 1; }));
  EXPECT_EQ(log->calls(), (std::vector<std::string>{"late:2"}));
}

TEST(EventTest, RemoveAllListenersDuringDeliveryLetsTheRunningDeliveryFinish) {
  auto log = std::make_shared<CallLog>();
  auto gate = std::make_shared<GateListener>();
  auto b = std::make_shared<Listener>("b", log);
  Event<int> event;
  event.addListener(gate, &GateListener::onValue);
  event.addListener(b, &Listener::onValue);

  event.emit(1, QoSClass::utility);
  gate->waitUntilEntered();
  // Removing every listener mid-delivery does not stop b, which the running delivery already had
  // in its list. The event is empty afterwards.
  event.removeAllListeners();
  gate->release();

  ASSERT_TRUE(pumpUntil([&] { return log->size() == 1; }));
  EXPECT_EQ(log->calls(), (std::vector<std::string>{"b:1"}));
  EXPECT_EQ(event.invokerCount(), 0u);
}

TEST(EventTest, PayloadlessEventCallsItsHandlers) {
  auto log = std::make_shared<CallLog>();
  auto listener = std::make_shared<Listener>("a", log);
  Event<void> event;
  // Handlers of Event<void> take only the listener.
  event.addListener(listener, [](Listener& l) { l.onValue(0); });
  event.emit(QoSClass::userInteractive);
  ASSERT_TRUE(pumpUntil([&] { return log->size() == 1; }));
}

TEST(EventTest, EmissionsOfOneEventArriveInTheOrderTheyWereEmittedWithoutOverlapping) {
  constexpr int kThreads = 4;
  constexpr int kPerThread = 500;
  // inside counts the handlers running at once. A nonzero value on entry means two deliveries
  // overlapped.
  struct Sequencer {
    std::mutex mutex;
    std::vector<std::pair<int, int>> received;  // (emitter, sequence)
    std::atomic<int> inside{0};
    std::atomic<bool> overlapped{false};
    void onValue(const std::pair<int, int>& value) {
      if (inside.fetch_add(1) != 0) overlapped = true;
      {
        std::lock_guard lock(mutex);
        received.push_back(value);
      }
      inside.fetch_sub(1);
    }
    size_t count() {
      std::lock_guard lock(mutex);
      return received.size();
    }
  };
  auto sequencer = std::make_shared<Sequencer>();
  Event<std::pair<int, int>> event;
  event.addListener(sequencer, &Sequencer::onValue);

  // One emitter: exact order, with the queue's class changing between emissions.
  for (int i = 0; i < kPerThread; ++i) {
    // Alternating queue classes must not reorder the emissions: one event's deliveries stay in
    // order even across different global queues.
    event.emit({-1, i}, i % 2 ? QoSClass::utility : QoSClass::userInteractive);
  }
  ASSERT_TRUE(pumpUntil([&] { return sequencer->count() == kPerThread; }));
  for (int i = 0; i < kPerThread; ++i) ASSERT_EQ(sequencer->received[i], std::make_pair(-1, i));

  // Several emitters: each one's emissions in its own order.
  sequencer->received.clear();
  std::vector<std::thread> emitters;
  for (int t = 0; t < kThreads; ++t) {
    // Threads interleave freely, so only the order within each emitter is checked.
    emitters.emplace_back([&event, t] {
      for (int i = 0; i < kPerThread; ++i) event.emit({t, i}, t % 2 ? QoSClass::utility : QoSClass::defaultClass);
    });
  }
  for (auto& emitter : emitters) emitter.join();
  ASSERT_TRUE(pumpUntil([&] { return sequencer->count() == kThreads * kPerThread; }));
  // next holds each emitter's expected sequence number, so a skipped or swapped emission from any
  // emitter fails.
  std::vector<int> next(kThreads, 0);
  for (const auto& [emitter, sequence] : sequencer->received) {
    ASSERT_EQ(sequence, next[emitter]) << "emitter " << emitter;
    ++next[emitter];
  }
  EXPECT_FALSE(sequencer->overlapped);
}
