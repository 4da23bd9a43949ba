/*
 * Tests the in-app purchase worker against a simulated store, including one test that kills a
 * child process mid-purchase. Each test makes a worker over a StoreKitFactory, starts purchases or
 * restores, and records what each callback receives through an Answers instance. It then settles
 * the store and main loop and checks the answers and the payment queue. Every test ends with
 * destroy, so no worker keeps observing the shared default queue into the next test. The crash
 * test forks, buys in the child and dies before finishing, then relaunches the app twice in the
 * parent to check delivery.
 */
#include "Veltaro/InAppPurchase.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>

#include "Veltaro/StoreKitFactory.h"
#include "platform/Foundation/FileManager.h"
#include "platform/Foundation/Log.h"
#include "platform/StoreKit/SKError.h"
#include "platform/StoreKit/SKPaymentQueue.h"
#include "tests/support/AppInstallation.h"
#include "tests/support/LogCapture.h"
#include "tests/support/MainLoop.h"
#include "tests/support/StoreSimulationScope.h"

using namespace platform;
using test_support::pumpUntil;
using veltaro::InAppPurchase;

namespace {

constexpr char kMonthly[] = "com.veltaro.app.premium.monthly";
constexpr char kYearly[] = "com.veltaro.app.premium.yearly";
// Carries the parent's home directory into the death-test child, which otherwise starts with a
// fresh fixture home of its own.
constexpr char kParentHomeVariable[] = "VELTARO_PURCHASE_TEST_PARENT_HOME";

// The answers one callback received.
struct Answers {
  std::mutex mutex;  // guards calls: the worker answers from StoreKit's thread and from the caller's
  std::vector<Array> calls;

  InAppPurchase::Callback callback() {
    return [this](Array arguments) {
      std::lock_guard lock(mutex);
      calls.push_back(std::move(arguments));
    };
  }
  // Returns a copy taken under the lock, so the test can read it while the worker may still be
  // appending.
  std::vector<Array> received() {
    std::lock_guard lock(mutex);
    return calls;
  }
  // Pumps the main loop until at least one answer has arrived; false if pumpUntil gives up first.
  bool waitForOne() {
    return pumpUntil([&] { return !received().empty(); });
  }
};

// Takes the first transaction dictionary from the nested array at answer[1][1] and reads its
// payment's product identifier; it assumes a success answer of that shape.
std::string productOf(const Array& answer) {
  const Value* payment = answer.at(1).asArray().at(1).asArray().at(0).find("payment");
  return payment->find("productIdentifier")->asString();
}

// Reads "code" from the error dictionary in the first argument of a failure answer.
int64_t codeOf(const Array& answer) { return answer.at(0).find("code")->asInteger(); }

class InAppPurchaseTest : public testing::Test {
 protected:
  std::shared_ptr<InAppPurchase> makeWorker() { return InAppPurchase::make(std::make_shared<veltaro::StoreKitFactory>()); }

  // Each round waits for the store to go idle and then runs pending main-loop work; it repeats so
  // that store work queued by a pumped callback also finishes.
  void settle() {
    for (int round = 0; round < 3; ++round) {
      simulation.store().waitUntilIdle();
      test_support::pumpPending();
    }
  }

  // True once every transaction has left the default queue, which here means the worker finished
  // each one it saw.
  static bool queueEmpties() {
    return pumpUntil([] { return SKPaymentQueue::defaultQueue()->transactions().empty(); });
  }

  test_support::AppInstallation app;
  test_support::StoreSimulationScope simulation;
  test_support::LogCapture quiet;
};

// Finishes the monthly purchase first so that monthly is owned and can renew while the yearly
// purchase is pending.
TEST_F(InAppPurchaseTest, AnotherProductsTransactionIsFinishedWithoutAnsweringThePendingPurchase) {
  auto worker = makeWorker();
  Answers bought;
  worker->startPurchase(kMonthly, std::nullopt, std::nullopt, bought.callback());
  ASSERT_TRUE(bought.waitForOne());
  settle();

  // The renewal reaches the queue before the yearly payment is even added.
  Answers yearly;
  worker->startPurchase(kYearly, std::nullopt, std::nullopt, yearly.callback());
  simulation.store().renewSubscription(kMonthly);
  ASSERT_TRUE(yearly.waitForOne());
  settle();

  // Exactly one answer, and for the yearly product: the monthly renewal must not have answered it.
  // The empty queue shows that the renewal was still finished.
  ASSERT_EQ(yearly.received().size(), 1u);
  EXPECT_EQ(productOf(yearly.received()[0]), kYearly);
  EXPECT_TRUE(queueEmpties());
  worker->destroy();
}

// A restore is started and then replaced at once by a purchase; each callback must hear exactly
// once.
TEST_F(InAppPurchaseTest, ARestoreReplacedByAPurchaseIsAnsweredOnceAndItsEndDoesNotAnswerThePurchase) {
  auto worker = makeWorker();
  Answers first;
  worker->startPurchase(kMonthly, std::nullopt, std::nullopt, first.callback());
  ASSERT_TRUE(first.waitForOne());
  settle();

  Answers restore, purchase;
  worker->startRestore(restore.callback());
  worker->startPurchase(kYearly, std::nullopt, std::nullopt, purchase.callback());
  ASSERT_TRUE(purchase.waitForOne());
  settle();

  // The restore's single answer is the superseded error in the purchase error domain, not a
  // restore result.
  ASSERT_EQ(restore.received().size(), 1u);
  EXPECT_EQ(*restore.received()[0].at(0).find("domain"), Value(veltaro::kInAppPurchaseErrorDomain));
  EXPECT_EQ(codeOf(restore.received()[0]), veltaro::kInAppPurchaseSupersededError);
  ASSERT_EQ(purchase.received().size(), 1u);
  EXPECT_EQ(productOf(purchase.received()[0]), kYearly);
  EXPECT_TRUE(queueEmpties());
  worker->destroy();
}

TEST_F(InAppPurchaseTest, DestroyAnswersThePendingCallbackAndStopsObserving) {
  auto worker = makeWorker();
  Answers pending;
  // Ask-to-buy keeps the purchase waiting for approval, so it is still pending when destroy runs.
  simulation.updateSettings([](StoreSettings& settings) { settings.purchaseAnswer = StoreSettings::PurchaseAnswer::askToBuy; });
  worker->startPurchase(kMonthly, std::nullopt, std::nullopt, pending.callback());
  worker->destroy();
  // A second destroy must not answer again or fail; the size check below expects exactly one
  // answer.
  worker->destroy();
  settle();

  ASSERT_EQ(pending.received().size(), 1u);
  EXPECT_EQ(codeOf(pending.received()[0]), veltaro::kInAppPurchaseStoppedError);
  // Checks the queue directly rather than through queueEmpties, because the destroyed worker no
  // longer observes it.
  EXPECT_TRUE(SKPaymentQueue::defaultQueue()->transactions().empty());
}

// A transaction without an identifier or date yields empty strings; the fractional .75 second is
// absent from the expected text.
TEST(InAppPurchaseTransactionDictionariesTest, DatesAreISO8601AndMissingPartsAreEmpty) {
  auto original = std::make_shared<SKPaymentTransaction>();
  auto restored = std::make_shared<SKPaymentTransaction>();
  restored->payment.productIdentifier = kMonthly;
  restored->payment.quantity = 2;
  restored->transactionState = SKPaymentTransactionState::restored;
  restored->transactionIdentifier = "1000000000000007";
  restored->transactionDate = Date::fromTimeIntervalSince1970(1714566896.75);
  restored->originalTransaction = original;
  auto purchasing = std::make_shared<SKPaymentTransaction>();
  purchasing->payment.productIdentifier = kYearly;

  // The restored transaction has state 3 and an "original" entry whose identifier is empty. The
  // purchasing one keeps the defaults (quantity 1, state 0) and has no "original" key.
  EXPECT_EQ(InAppPurchase::transactionDictionaries({restored, purchasing}),
            (Array{Dictionary{{"transactionIdentifier", "1000000000000007"},
                              {"transactionDate", "2024-05-01T12:34:56Z"},
                              {"payment", Dictionary{{"quantity", 2}, {"productIdentifier", kMonthly}}},
                              {"transactionState", 3},
                              {"original", Dictionary{{"transactionIdentifier", ""}}}},
                   Dictionary{{"transactionIdentifier", ""},
                              {"transactionDate", ""},
                              {"payment", Dictionary{{"quantity", 1}, {"productIdentifier", kYearly}}},
                              {"transactionState", 0}}}));
}

// The child buys and is killed once the purchase reached the app, before it was finished.
[[noreturn]] void buyAndDieBeforeFinishing(const std::string& ownHome) {
  // Uses the parent's home so the transaction left unfinished here is stored where the parent's
  // relaunch looks for it.
  FileManager::defaultManager().setHomeDirectory(std::getenv(kParentHomeVariable));
  SKPaymentQueue::resetDefaultQueue();
  // Watches the log for the line that shows the purchase reached the app, and exits there before
  // the transaction can be finished.
  auto killer = Log::subscribe([ownHome](Log::Channel, const std::string& line) {
    if (line.rfind("IAP: purchased product id", 0) != 0) return;
    std::error_code ignored;
    // _exit skips destructors, so the child's own fixture home is removed by hand first.
    std::filesystem::remove_all(ownHome, ignored);
    _exit(0);
  });
  auto worker = InAppPurchase::make(std::make_shared<veltaro::StoreKitFactory>());
  // Exit codes tell the outcomes apart: 0 when the purchase is logged, 2 if the callback is
  // answered first, 1 if nothing happens within 20 seconds.
  worker->startPurchase(kMonthly, "user-1", std::nullopt, [](Array) { _exit(2); });
  pumpUntil([] { return false; }, std::chrono::seconds(20));
  _exit(1);
}

TEST_F(InAppPurchaseTest, APurchaseKilledBeforeItWasFinishedIsDeliveredAndFinishedOnceAfterRelaunch) {
  // The threadsafe style re-executes the test binary for the child, which is why the child
  // rebuilds its fixture and needs the environment variable.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // The child runs this test again from its start: it keeps the parent's home from the environment.
  setenv(kParentHomeVariable, app.home().c_str(), 0);
  EXPECT_EXIT(buyAndDieBeforeFinishing(app.home()), testing::ExitedWithCode(0), "");
  unsetenv(kParentHomeVariable);

  // After relaunch the purchased transaction is still queued, since the child died before
  // finishing it.
  simulation.relaunchApp();
  auto left = SKPaymentQueue::defaultQueue()->transactions();
  ASSERT_EQ(left.size(), 1u);
  EXPECT_EQ(left[0]->transactionState, SKPaymentTransactionState::purchased);

  // Captures the log from here on, so both the first delivery and any repeat after the next
  // relaunch are counted.
  test_support::LogCapture log;
  auto worker = makeWorker();
  EXPECT_TRUE(queueEmpties());
  worker->destroy();

  // A second relaunch and worker must not deliver the purchase again; the count below must stay at
  // one.
  simulation.relaunchApp();
  auto again = makeWorker();
  settle();
  auto lines = log.printedLines();
  EXPECT_EQ(std::count(lines.begin(), lines.end(), std::string("IAP: purchased product id ") + kMonthly), 1)
      << log.allText();
  again->destroy();
}

}  // namespace
