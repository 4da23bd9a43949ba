/*
 * Checks a notification center that delivers posts by name and sender. Registrations are made
 * either for an observer object with a handler or as a block that returns a token. Observer
 * registrations are held weakly and removed by observer, optionally narrowed by name and sender.
 * Block registrations stay until their token is removed and may run on a given queue. The tests
 * cover filtering, payload, removal rules, observer lifetime, queued delivery, handlers that
 * change registrations during a post, and posting from several threads.
 */
#include "platform/Foundation/NotificationCenter.h"

#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/Dispatch/DispatchQueue.h"
#include "tests/support/MainLoop.h"

using namespace platform;
using test_support::pumpUntil;

namespace {

// Counts what reaches one registration.
struct Counter {
  std::atomic<int> count{0};
  // Captures this, so each test removes the registration before its Counter goes out of scope.
  NotificationCenter::Handler handler() {
    return [this](const Notification&) { ++count; };
  }
};

}  // namespace

TEST(NotificationCenterTest, NameAndSenderFiltersSelectRegistrations) {
  auto center = std::make_shared<NotificationCenter>();
  auto observer = std::make_shared<NSObject>();
  auto sender = std::make_shared<NSObject>();
  auto otherSender = std::make_shared<NSObject>();
  struct Case {
    const char* what;
    std::string name;
    NSObjectPtr object;
    std::string postedName;
    NSObjectPtr postedObject;
    bool delivered;
  };
  // A null object matches any sender, including none. A sender filter rejects posts without a
  // sender. An empty name matches any name.
  std::vector<Case> cases{
      {"name, any sender", "A", nullptr, "A", sender, true},
      {"name, no sender", "A", nullptr, "A", nullptr, true},
      {"other name", "A", nullptr, "B", sender, false},
      {"name and its sender", "A", sender, "A", sender, true},
      {"another sender", "A", sender, "A", otherSender, false},
      {"no sender for a sender filter", "A", sender, "A", nullptr, false},
      {"any name from the sender", "", sender, "B", sender, true},
  };
  for (const auto& testCase : cases) {
    Counter counter;
    center->addObserver(observer, counter.handler(), testCase.name, testCase.object);
    center->post(testCase.postedName, testCase.postedObject);
    // Removal before the next iteration keeps a destroyed Counter from being called.
    center->removeObserver(observer);
    EXPECT_EQ(counter.count, testCase.delivered ? 1 : 0) << testCase.what;
  }
}

TEST(NotificationCenterTest, HandlerGetsNameSenderAndUserInfo) {
  auto center = std::make_shared<NotificationCenter>();
  auto observer = std::make_shared<NSObject>();
  auto sender = std::make_shared<NSObject>();
  std::vector<Notification> received;
  center->addObserver(observer, [&](const Notification& notification) { received.push_back(notification); }, "A",
                      nullptr);
  center->post("A", sender, Dictionary{{"key", 7}});
  ASSERT_EQ(received.size(), 1u);
  EXPECT_EQ(received[0].name, "A");
  EXPECT_EQ(received[0].object, sender);
  EXPECT_EQ(received[0].userInfo, (Dictionary{{"key", 7}}));
  // defaultCenter returns the same instance on each call.
  EXPECT_EQ(NotificationCenter::defaultCenter(), NotificationCenter::defaultCenter());
}

TEST(NotificationCenterTest, RemovalMatchesNameAndSender) {
  auto center = std::make_shared<NotificationCenter>();
  auto observer = std::make_shared<NSObject>();
  auto sender = std::make_shared<NSObject>();
  struct Case {
    const char* what;
    std::string name;
    NSObjectPtr object;
    // Still delivered afterwards: registrations for (A, sender), (A, any), (B, sender).
    std::vector<int> remaining;
  };
  // Example, "any name, sender": this removes the (A, sender) and (B, sender) registrations but
  // keeps (A, any), which counts the A post once, giving {0, 1, 0}.
  std::vector<Case> cases{
      {"name and sender", "A", sender, {0, 1, 1}},
      {"name, any sender", "A", nullptr, {0, 0, 1}},
      {"any name, sender", "", sender, {0, 1, 0}},
      {"everything", "", nullptr, {0, 0, 0}},
  };
  for (const auto& testCase : cases) {
    Counter forASender, forAAny, forBSender;
    center->addObserver(observer, forASender.handler(), "A", sender);
    center->addObserver(observer, forAAny.handler(), "A", nullptr);
    center->addObserver(observer, forBSender.handler(), "B", sender);
    center->removeObserver(observer, testCase.name, testCase.object);
    // Posting from the sender under both names reaches each remaining registration once.
    center->post("A", sender);
    center->post("B", sender);
    EXPECT_EQ((std::vector<int>{forASender.count, forAAny.count, forBSender.count}), testCase.remaining)
        << testCase.what;
    // Clears whatever remains, so the next iteration's counters start alone.
    center->removeObserver(observer);
  }
}

TEST(NotificationCenterTest, ObserverIsHeldWeaklyAndDroppedOnceDead) {
  auto center = std::make_shared<NotificationCenter>();
  auto observer = std::make_shared<NSObject>();
  auto capturedByHandler = std::make_shared<int>(0);
  std::weak_ptr<int> handlerState = capturedByHandler;
  int calls = 0;
  // After the reset, only the handler holds this copy. handlerState expiring therefore shows that
  // the center released the handler once its observer died.
  center->addObserver(observer, [&calls, capturedByHandler](const Notification&) { ++calls; }, "A", nullptr);
  capturedByHandler.reset();

  center->post("A", nullptr);
  observer.reset();
  // No delivery is expected here because the observer is gone.
  center->post("A", nullptr);

  EXPECT_EQ(calls, 1);
  EXPECT_TRUE(handlerState.expired()) << "the dead observer's registration was kept";
}

TEST(NotificationCenterTest, BlockTokenNeedsExplicitRemoval) {
  auto center = std::make_shared<NotificationCenter>();
  Counter counter;
  // Only the center keeps the returned token, so it stays alive until removed.
  std::weak_ptr<NSObject> weakToken = center->addObserver("A", nullptr, nullptr, counter.handler());
  EXPECT_FALSE(weakToken.expired()) << "the centre keeps its token";
  center->post("A", nullptr);
  EXPECT_EQ(counter.count, 1);

  center->removeObserver(weakToken.lock());
  center->post("A", nullptr);
  EXPECT_EQ(counter.count, 1);
  EXPECT_TRUE(weakToken.expired());
}

TEST(NotificationCenterTest, BlockWithQueueRunsThereAndNotAfterRemoval) {
  auto center = std::make_shared<NotificationCenter>();
  std::atomic<int> onMain{0};
  std::atomic<int> elsewhere{0};
  auto token = center->addObserver("A", nullptr, DispatchQueue::main(), [&](const Notification&) {
    (isMainThread() ? onMain : elsewhere)++;
  });
  // With the main queue given, a post from another thread only enqueues the block, and the block
  // runs when the main loop is pumped.
  std::thread([&] { center->post("A", nullptr); }).join();
  EXPECT_EQ(onMain + elsewhere, 0) << "ran before the queue served it";
  ASSERT_TRUE(pumpUntil([&] { return onMain == 1; }));
  EXPECT_EQ(elsewhere, 0);

  center->post("A", nullptr);
  // The post has not been delivered yet. Removing the token first means the queued delivery must
  // be dropped, so onMain stays 1.
  center->removeObserver(token);
  test_support::pumpPending();
  EXPECT_EQ(onMain, 1);
}

TEST(NotificationCenterTest, HandlersMayChangeRegistrationsDuringAPost) {
  auto center = std::make_shared<NotificationCenter>();
  auto first = std::make_shared<NSObject>();
  auto second = std::make_shared<NSObject>();
  int secondCalls = 0;
  int addedCalls = 0;
  // While A is being posted, this handler removes the second observer and adds a B registration.
  // The removed one must not run, and the added one takes effect for the next post.
  center->addObserver(first, [&](const Notification&) {
    center->removeObserver(second);
    center->addObserver(first, [&](const Notification&) { ++addedCalls; }, "B", nullptr);
  }, "A", nullptr);
  center->addObserver(second, [&](const Notification&) { ++secondCalls; }, "A", nullptr);

  center->post("A", nullptr);
  center->post("B", nullptr);

  EXPECT_EQ(secondCalls, 0) << "a registration removed during the post still ran";
  EXPECT_EQ(addedCalls, 1);
}

TEST(NotificationCenterTest, PostingFromSeveralThreadsWhileRegistrationsChange) {
  auto center = std::make_shared<NotificationCenter>();
  auto steady = std::make_shared<NSObject>();
  std::atomic<int> steadyCalls{0};
  center->addObserver(steady, [&](const Notification&) { ++steadyCalls; }, "A", nullptr);
  constexpr int kPosters = 4;
  constexpr int kPostsEach = 500;

  std::atomic<bool> posting{true};
  std::vector<std::thread> churners;
  for (int i = 0; i < 2; ++i) {
    // Two threads keep adding and removing both kinds of registration for "A" while four threads
    // post 500 times each. The steady observer must be called 2000 times.
    churners.emplace_back([&] {
      while (posting) {
        auto observer = std::make_shared<NSObject>();
        center->addObserver(observer, [](const Notification&) {}, "A", nullptr);
        auto token = center->addObserver("A", nullptr, nullptr, [](const Notification&) {});
        center->removeObserver(observer, "A", nullptr);
        center->removeObserver(token);
      }
    });
  }
  std::vector<std::thread> posters;
  for (int i = 0; i < kPosters; ++i) {
    posters.emplace_back([&] {
      for (int post = 0; post < kPostsEach; ++post) center->post("A", nullptr);
    });
  }
  for (auto& poster : posters) poster.join();
  posting = false;
  for (auto& churner : churners) churner.join();

  EXPECT_EQ(steadyCalls, kPosters * kPostsEach);
}
