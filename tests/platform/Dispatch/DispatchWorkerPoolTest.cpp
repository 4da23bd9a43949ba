#include "platform/Dispatch/DispatchWorkerPool.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <set>
#include <system_error>
#include <thread>
#include <vector>

#include "tests/support/MainLoop.h"

namespace {

using namespace platform;
using namespace std::chrono_literals;

using test_support::pumpUntil;

// Starts threads as the system would, except that it refuses every start beyond `allowed` while
// `refusing` holds. Shared with the pool, which is never destroyed.
struct RefusingStarter {
  std::atomic<int> allowed{0};
  std::atomic<bool> refusing{true};
  std::atomic<int> started{0};
  std::atomic<int> refused{0};

  DispatchWorkerPool::ThreadStarter starter(const std::shared_ptr<RefusingStarter>& self) {
    return [self](std::function<void()> body) {
      if (self->refusing.load() && self->started.load() >= self->allowed.load()) {
        ++self->refused;
        throw std::system_error(std::make_error_code(std::errc::resource_unavailable_try_again));
      }
      ++self->started;
      std::thread(std::move(body)).detach();
    };
  }
};

// What the submitted items did: how often each ran, and on which threads.
struct Runs {
  explicit Runs(size_t count) : counts(count) {
    for (auto& each : counts) each.store(0);
  }
  std::vector<std::atomic<int>> counts;
  std::mutex mutex;  // guards threads
  std::set<std::thread::id> threads;

  void submitAll(DispatchWorkerPool& pool, const std::shared_ptr<Runs>& self) {
    for (size_t index = 0; index < counts.size(); ++index) {
      pool.submit([self, index] {
        ++self->counts[index];
        std::lock_guard lock(self->mutex);
        self->threads.insert(std::this_thread::get_id());
      });
    }
  }
  bool allRan() const {
    for (const auto& each : counts) {
      if (each.load() == 0) return false;
    }
    return true;
  }
  bool eachRanOnce() const {
    for (const auto& each : counts) {
      if (each.load() != 1) return false;
    }
    return true;
  }
};

TEST(DispatchWorkerPoolTest, WorkWaitsForTheThreadsRunningWhenTheSystemRefusesMore) {
  auto threads = std::make_shared<RefusingStarter>();
  threads->allowed = 1;
  auto& pool = DispatchWorkerPool::makeForTesting(threads->starter(threads));
  // The one thread is held by an item that does not tell the pool it waits, so the watcher asks for more.
  auto release = std::make_shared<std::atomic<bool>>(false);
  pool.submit([release] {
    while (!release->load()) std::this_thread::sleep_for(1ms);
  });
  auto runs = std::make_shared<Runs>(20);
  runs->submitAll(pool, runs);
  ASSERT_TRUE(pumpUntil([&] { return threads->refused.load() > 0; }));
  EXPECT_FALSE(runs->allRan());

  release->store(true);
  ASSERT_TRUE(pumpUntil([&] { return runs->allRan(); }));
  std::this_thread::sleep_for(20ms);
  EXPECT_TRUE(runs->eachRanOnce());
  std::lock_guard lock(runs->mutex);
  EXPECT_EQ(runs->threads.size(), 1u) << "the work ran on the thread the pool had";
  EXPECT_EQ(threads->started.load(), 1);
}

TEST(DispatchWorkerPoolTest, APoolRefusedEveryThreadRunsItsWorkOnceAThreadStarts) {
  auto threads = std::make_shared<RefusingStarter>();
  auto& pool = DispatchWorkerPool::makeForTesting(threads->starter(threads));
  auto runs = std::make_shared<Runs>(5);
  runs->submitAll(pool, runs);
  // Refused at the submission, then again at the watcher's ticks.
  ASSERT_TRUE(pumpUntil([&] { return threads->refused.load() >= 3; }));
  EXPECT_FALSE(runs->allRan());

  threads->refusing = false;
  ASSERT_TRUE(pumpUntil([&] { return runs->allRan(); }));
  std::this_thread::sleep_for(20ms);
  EXPECT_TRUE(runs->eachRanOnce());
}

}  // namespace
