/*
 * Tests the subject's subscription rules. sink delivers the current value at once, then every sent
 * value, repeats included, until its token is cancelled or destroyed. A receiver may send and
 * cancel from inside its own callback while other subscribers still see values in order. A
 * subscriber added while another thread is sending sees strictly increasing values that end with
 * the last one.
 */
#include "platform/Combine/CurrentValueSubject.h"

#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

using namespace platform;

TEST(CurrentValueSubjectTest, SubscriberGetsTheCurrentValueThenEachSentValueUntilCancelled) {
  CurrentValueSubject<int> subject(1);
  std::vector<int> received;
  AnyCancellable token = subject.sink([&](const int& value) { received.push_back(value); });
  subject.send(2);
  // Sending the same value twice delivers it twice, since there is no de-duplication.
  subject.send(2);
  token.cancel();
  subject.send(3);
  EXPECT_EQ(received, (std::vector<int>{1, 2, 2}));
  // The current value still changes after the subscriber has cancelled.
  EXPECT_EQ(subject.value(), 3);
}

TEST(CurrentValueSubjectTest, DestroyingTheTokenEndsTheSubscription) {
  CurrentValueSubject<int> subject;
  int calls = 0;
  { AnyCancellable token = subject.sink([&](const int&) { ++calls; }); }
  subject.send(5);
  // The one call is the default value delivered at subscription. The send after the token is
  // destroyed reaches no one.
  EXPECT_EQ(calls, 1);
}

TEST(CurrentValueSubjectTest, AReceiverMaySendAndCancelWithoutDeadlockAndOrderHolds) {
  CurrentValueSubject<int> subject(0);
  std::vector<int> first;
  std::vector<int> second;
  std::optional<AnyCancellable> firstToken;
  firstToken.emplace(subject.sink([&](const int& value) {
    first.push_back(value);
    // A send made from inside a delivery: 2 reaches both subscribers before the outer send of 1
    // returns.
    if (value == 1) subject.send(2);
    // Cancelled while 2 is being delivered, so the first subscriber never sees 3.
    if (value == 2) firstToken->cancel();
  }));
  AnyCancellable secondToken = subject.sink([&](const int& value) { second.push_back(value); });
  subject.send(1);
  subject.send(3);
  EXPECT_EQ(first, (std::vector<int>{0, 1, 2}));
  // The second subscriber gets 2 before 3, so a nested send is delivered in full before the next
  // outer one.
  EXPECT_EQ(second, (std::vector<int>{0, 1, 2, 3}));
}

TEST(CurrentValueSubjectTest, LateSubscriberNeverSeesAnOlderValueAfterANewerOne) {
  constexpr int kLast = 2000;
  CurrentValueSubject<int> subject(0);
  std::thread sender([&] {
    for (int i = 1; i <= kLast; ++i) subject.send(i);
  });
  std::mutex mutex;
  std::vector<int> received;  // guarded by mutex: filled by whichever thread delivers
  // Subscribes while the sender thread is already running, so the initial value and the sent
  // values race.
  AnyCancellable token = subject.sink([&](const int& value) {
    std::lock_guard lock(mutex);
    received.push_back(value);
  });
  sender.join();
  std::lock_guard lock(mutex);
  ASSERT_FALSE(received.empty());
  // Strictly increasing, so the late subscriber never sees a value repeated or an older value
  // after a newer one.
  for (size_t i = 1; i < received.size(); ++i) ASSERT_LT(received[i - 1], received[i]);
  EXPECT_EQ(received.back(), kLast);
}
