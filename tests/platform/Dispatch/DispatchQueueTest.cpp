/*
 * Exercises DispatchQueue: serial queues from make and makeWithOwnThread, the main queue served by
 * the thread that pumps the run loop, the concurrent global queues, and asyncAfter on both the
 * manual and the real clock. The test thread waits through pumpUntil, which pumps that run loop
 * while polling a condition, so main-queue work submitted from other threads can run. Data marked
 * as confined to a queue is only touched by blocks on that queue, which is why those vectors and
 * sets go without locks. Several tests push ordering, reentrancy and starvation with hundreds or
 * thousands of items.
 */
#include "platform/Dispatch/DispatchQueue.h"

#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <set>
#include <stdexcept>
#include <thread>
#include <vector>

#include "platform/Dispatch/RunLoop.h"
#include "tests/support/MainLoop.h"
#include "tests/support/ManualClockScope.h"

using namespace platform;
using namespace std::chrono_literals;
using test_support::pumpUntil;

TEST(DispatchQueueTest, SerialQueueRunsWorkInSubmissionOrderOneAtATime) {
  auto queue = DispatchQueue::make("test.serial");
  std::vector<int> order;  // confined to the queue
  std::atomic<int> running{0};
  std::atomic<bool> overlapped{false};
  std::atomic<int> done{0};
  for (int i = 0; i < 500; ++i) {
    // Each block bumps running on entry. A nonzero previous value means another block was still
    // inside, which a serial queue must never allow.
    queue->async([&, i] {
      if (running.fetch_add(1) != 0) overlapped = true;
      order.push_back(i);
      running.fetch_sub(1);
      done.fetch_add(1);
    });
  }
  ASSERT_TRUE(pumpUntil([&] { return done == 500; }));
  EXPECT_FALSE(overlapped);
  // The empty sync runs after every earlier block, which orders their writes to order before this
  // thread reads the vector.
  queue->sync([] {});
  for (int i = 0; i < 500; ++i) ASSERT_EQ(order[i], i);
}

TEST(DispatchQueueTest, SyncReturnsValueAndMarksTheQueueCurrent) {
  auto queue = DispatchQueue::make("test.sync");
  EXPECT_FALSE(queue->isCurrent());
  // sync hands back the block's return value, shown here for a bool and an int. isCurrent is false
  // outside the block and true inside it.
  bool currentInside = queue->sync([&] { return queue->isCurrent(); });
  EXPECT_TRUE(currentInside);
  EXPECT_EQ(queue->sync([] { return 42; }), 42);
}

TEST(DispatchQueueTest, QueueWithItsOwnThreadRunsEverythingThereInOrder) {
  // A queue with its own thread must run every block, async or sync, on that one thread. The set
  // of thread ids must end with exactly one entry, and the caller's id must be absent from it.
  auto queue = DispatchQueue::makeWithOwnThread("test.own-thread");
  std::set<std::thread::id> threads;  // confined to the queue
  std::vector<int> order;
  for (int burst = 0; burst < 20; ++burst) {
    for (int i = 0; i < 10; ++i) {
      queue->async([&, value = burst * 10 + i] {
        threads.insert(std::this_thread::get_id());
        order.push_back(value);
      });
    }
    // A sync onto an idle queue runs on its thread too, not inline on the caller.
    std::this_thread::sleep_for(1ms);
    // The 1 ms sleep gives the queue time to drain the burst, so this sync meets a queue with
    // nothing left to run.
    queue->sync([&] { threads.insert(std::this_thread::get_id()); });
  }
  // The final checks run on the queue itself so the confined containers are read there. Twenty
  // bursts of ten give the values 0 to 199 in order.
  queue->sync([&] {
    EXPECT_EQ(threads.size(), 1u);
    EXPECT_EQ(threads.count(std::this_thread::get_id()), 1u);
    ASSERT_EQ(order.size(), 200u);
    for (int i = 0; i < 200; ++i) ASSERT_EQ(order[i], i);
  });
  EXPECT_EQ(threads.count(std::this_thread::get_id()), 0u);  // never the caller's
}

TEST(DispatchQueueTest, SyncOntoTheQueueYouAreOnFailsLoudly) {
  auto queue = DispatchQueue::make("test.reentrant");
  bool threw = false;
  // A nested sync onto the queue that is already running the block throws logic_error instead of
  // waiting on itself.
  queue->sync([&] {
    try {
      queue->sync([] {});
    } catch (const std::logic_error&) {
      threw = true;
    }
  });
  EXPECT_TRUE(threw);
  // The test thread counts as main (see isMainThread below), so a sync onto main from it throws as
  // well.
  EXPECT_THROW(DispatchQueue::main()->sync([] {}), std::logic_error);
}

TEST(DispatchQueueTest, SyncWaitsBehindQueuedWork) {
  auto queue = DispatchQueue::make("test.behind");
  std::atomic<bool> release{false};
  std::vector<int> order;  // confined to the queue
  // The first block spins until the other thread sets release about 10 ms later. The sync is
  // therefore submitted while the queue is busy, must run after that block, and the order comes
  // out as 1 then 2.
  queue->async([&] {
    while (!release) std::this_thread::yield();
    order.push_back(1);
  });
  std::thread releaser([&] {
    std::this_thread::sleep_for(10ms);
    release = true;
  });
  queue->sync([&] { order.push_back(2); });
  releaser.join();
  EXPECT_EQ(order, (std::vector<int>{1, 2}));
}

TEST(DispatchQueueTest, ManySerialQueuesWaitingOnEachOtherDoNotStarve) {
  // Chains of sync calls across queues, more than the pool's runnable threads.
  std::vector<std::shared_ptr<DispatchQueue>> queues;
  for (int i = 0; i < 64; ++i) queues.push_back(DispatchQueue::make("test.chain." + std::to_string(i)));
  std::atomic<int> finished{0};
  // Each block on queue i waits in sync on queue i+1, so up to 63 blocks can be blocked at once.
  // All 63 must still finish within 10 s.
  for (int i = 0; i < 63; ++i) {
    queues[i]->async([&, i] {
      queues[i + 1]->sync([] { std::this_thread::sleep_for(1ms); });
      finished.fetch_add(1);
    });
  }
  EXPECT_TRUE(pumpUntil([&] { return finished == 63; }, 10s));
}

TEST(DispatchQueueTest, MainQueueWorkRunsOnTheThreadPumpingTheRunLoop) {
  std::thread::id ranOn;
  bool wasCurrent = false;
  // The block is queued from a short-lived thread that is joined before pumping, yet it runs on
  // this pumping test thread, and inside it main reports being current.
  std::thread([&] {
    DispatchQueue::main()->async([&] {
      ranOn = std::this_thread::get_id();
      wasCurrent = DispatchQueue::main()->isCurrent();
    });
  }).join();
  ASSERT_TRUE(pumpUntil([&] { return ranOn != std::thread::id(); }));
  EXPECT_EQ(ranOn, std::this_thread::get_id());
  EXPECT_TRUE(wasCurrent);
  EXPECT_TRUE(isMainThread());
}

TEST(DispatchQueueTest, SyncOntoMainFromAnotherThreadIsServedByTheRunLoop) {
  std::atomic<bool> served{false};
  // The worker blocks in sync until the pumping thread runs the block. join comes after pumpUntil,
  // because joining first would wait on a block that only the pump can run.
  std::thread worker([&] { DispatchQueue::main()->sync([&] { served = isMainThread(); }); });
  EXPECT_TRUE(pumpUntil([&] { return served.load(); }));
  worker.join();
}

TEST(DispatchQueueTest, GlobalQueuesRunWorkConcurrently) {
  std::atomic<int> inside{0};
  std::atomic<bool> sawTwo{false};
  std::atomic<int> done{0};
  for (int i = 0; i < 2; ++i) {
    // Each block waits up to 2 s for the other to arrive. sawTwo is set only if both were inside
    // together, which serial execution could not produce.
    DispatchQueue::global(QoSClass::userInteractive)->async([&] {
      inside.fetch_add(1);
      auto deadline = std::chrono::steady_clock::now() + 2s;
      while (inside < 2 && std::chrono::steady_clock::now() < deadline) std::this_thread::yield();
      if (inside == 2) sawTwo = true;
      done.fetch_add(1);
    });
  }
  ASSERT_TRUE(pumpUntil([&] { return done == 2; }));
  EXPECT_TRUE(sawTwo);
}

// Submitters that find the pool busy hand their work over without its lock; none of it may be lost or
// run twice.
TEST(DispatchQueueTest, EveryItemFromManySubmittersAtOnceRunsExactlyOnce) {
  constexpr int kSubmitters = 8;
  constexpr int kItemsEach = 10000;
  // Eight threads submit 10,000 items each to one global queue at once. Each item owns its slot in
  // runs, so a lost item leaves 0 there and a doubled one leaves 2.
  std::vector<std::atomic<int>> runs(kSubmitters * kItemsEach);
  std::atomic<int> finished{0};
  auto global = DispatchQueue::global();
  std::vector<std::thread> submitters;
  for (int submitter = 0; submitter < kSubmitters; ++submitter) {
    submitters.emplace_back([&, submitter] {
      for (int item = 0; item < kItemsEach; ++item) {
        global->async([&, slot = submitter * kItemsEach + item] {
          runs[slot].fetch_add(1);
          finished.fetch_add(1);
        });
      }
    });
  }
  for (auto& thread : submitters) thread.join();
  ASSERT_TRUE(pumpUntil([&] { return finished == kSubmitters * kItemsEach; }, 60s));
  // The short sleep gives any item that would run a second time the chance to do so before the
  // counts are checked.
  std::this_thread::sleep_for(10ms);
  for (size_t slot = 0; slot < runs.size(); ++slot) ASSERT_EQ(runs[slot], 1) << "item " << slot;
}

// A pool thread never holds an item another thread could run: each first item of a pair waits, without
// telling the pool, for the second, queued right behind it.
TEST(DispatchQueueTest, GlobalQueueItemsWaitingForTheItemAfterThemAllFinish) {
  constexpr int kPairs = 1000;
  std::vector<std::atomic<bool>> secondRan(kPairs);
  std::atomic<int> waitedInVain{0};
  std::atomic<int> finished{0};
  auto global = DispatchQueue::global();
  for (int pair = 0; pair < kPairs; ++pair) {
    global->async([&, pair] {
      // Each first item spins up to 2 s waiting for its pair's second item. waitedInVain counts
      // the ones that timed out, which would mean the second item sat unrun behind a busy thread.
      auto deadline = std::chrono::steady_clock::now() + 2s;
      while (!secondRan[pair] && std::chrono::steady_clock::now() < deadline) std::this_thread::yield();
      if (!secondRan[pair]) waitedInVain.fetch_add(1);
      finished.fetch_add(1);
    });
    global->async([&, pair] {
      secondRan[pair] = true;
      finished.fetch_add(1);
    });
  }
  ASSERT_TRUE(pumpUntil([&] { return finished == 2 * kPairs; }, 60s));
  EXPECT_EQ(waitedInVain, 0);
}

TEST(DispatchQueueTest, AsyncAfterFiresInDeadlineOrderWhenTheManualClockAdvances) {
  test_support::ManualClockScope clock;
  std::vector<std::string> fired;  // confined to the main queue
  // The items are queued latest-first, so the result shows ordering by deadline rather than by
  // submission. The 99 ms advance leaves both short of their deadlines, and the following 1 s
  // advance passes both.
  DispatchQueue::main()->asyncAfter(300ms, [&] { fired.push_back("late"); });
  DispatchQueue::main()->asyncAfter(100ms, [&] { fired.push_back("early"); });
  clock.advance(99ms);
  test_support::pumpPending();
  EXPECT_TRUE(fired.empty());
  clock.advance(1s);
  ASSERT_TRUE(pumpUntil([&] { return fired.size() == 2; }));
  EXPECT_EQ(fired, (std::vector<std::string>{"early", "late"}));
}

TEST(DispatchQueueTest, AsyncAfterOnTheRealClockWaitsForItsDelay) {
  auto start = std::chrono::steady_clock::now();
  std::atomic<bool> fired{false};
  // On the real clock the block must not run before 20 ms have passed. start is taken before the
  // call, so the measured span can only come out longer than the true delay.
  DispatchQueue::global()->asyncAfter(20ms, [&] { fired = true; });
  ASSERT_TRUE(pumpUntil([&] { return fired.load(); }));
  EXPECT_GE(std::chrono::steady_clock::now() - start, 20ms);
}
