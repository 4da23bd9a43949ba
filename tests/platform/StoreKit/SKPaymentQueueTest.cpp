/*
 * Exercises the simulated payment queue end to end. Payments go to the store simulation, and
 * observers hear state changes as the main loop is pumped. Transactions that are still unfinished
 * are kept in a JSON journal under Library/StoreKit, and a relaunch delivers them again. Each test
 * gets an installed app, a store simulation and a log capture from the fixture. The tests also
 * write, corrupt and stat the journal directly to check how the queue loads it and what file modes
 * it uses.
 */
#include "platform/StoreKit/SKPaymentQueue.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <stdexcept>

#include "platform/Foundation/FileManager.h"
#include "platform/StoreKit/SKError.h"
#include "platform/StoreKit/SKProductsRequest.h"
#include "platform/StoreKit/SKProductsRequestDelegate.h"
#include "tests/support/AppInstallation.h"
#include "tests/support/LogCapture.h"
#include "tests/support/MainLoop.h"
#include "tests/support/StoreSimulationScope.h"
#include "tests/support/UmaskScope.h"

using namespace platform;
using test_support::pumpUntil;

namespace {

constexpr char kMonthly[] = "com.veltaro.app.premium.monthly";

// Records the transactions it hears, without finishing them; main thread only.
struct RecordingObserver : SKPaymentTransactionObserver {
  std::vector<SKPaymentTransactionPtr> heard;

  void paymentQueueUpdatedTransactions(SKPaymentQueue&, const std::vector<SKPaymentTransactionPtr>& transactions) override {
    heard.insert(heard.end(), transactions.begin(), transactions.end());
  }
  const std::vector<SKPaymentTransactionPtr>& transactions() const { return heard; }
  // Pumps the main loop until the latest update heard is in the given state. Earlier updates, of
  // this or any other transaction, are not checked.
  bool waitFor(SKPaymentTransactionState state) {
    return pumpUntil([&] {
      return !heard.empty() && heard.back()->transactionState == state;
    });
  }
};

// Location of the queue's journal, which the tests below seed, corrupt and inspect directly.
std::string journalPath() {
  return FileManager::defaultManager().libraryDirectory().path() + "/StoreKit/PaymentQueue.json";
}

class SKPaymentQueueTest : public testing::Test {
 protected:
  test_support::AppInstallation app;
  test_support::StoreSimulationScope simulation;
  test_support::LogCapture log;
};

TEST_F(SKPaymentQueueTest, UnfinishedTransactionsOutliveTheProcessAndFinishedOnesDoNot) {
  auto observer = std::make_shared<RecordingObserver>();
  auto queue = SKPaymentQueue::defaultQueue();
  queue->addTransactionObserver(observer);
  SKPayment payment;
  payment.productIdentifier = kMonthly;
  payment.applicationUsername = "user-1";
  // Adding the same payment twice gives two transactions. The wait below needs both of them, with
  // the second already purchased.
  queue->addPayment(payment);
  queue->addPayment(payment);
  ASSERT_TRUE(pumpUntil([&] {
    auto all = queue->transactions();
    return all.size() == 2 && all[1]->transactionState == SKPaymentTransactionState::purchased;
  }));
  // Finishing through the observer's first record must throw a logic_error. Finishing the queue's
  // own first transaction below is accepted, which leaves one unfinished purchase to survive the
  // relaunch.
  EXPECT_THROW(queue->finishTransaction(observer->transactions().front()), std::logic_error) << "purchasing";
  queue->finishTransaction(queue->transactions().front());

  // After the relaunch only the unfinished purchase may come back. Its queue identifier,
  // transaction identifier and payment, username included, must match the entry the old queue
  // still lists first.
  simulation.relaunchApp();
  auto relaunched = std::make_shared<RecordingObserver>();
  SKPaymentQueue::defaultQueue()->addTransactionObserver(relaunched);
  ASSERT_TRUE(relaunched->waitFor(SKPaymentTransactionState::purchased));
  auto delivered = relaunched->transactions();
  ASSERT_EQ(delivered.size(), 1u);
  EXPECT_EQ(delivered[0]->queueIdentifier, queue->transactions()[0]->queueIdentifier);
  EXPECT_EQ(delivered[0]->payment, payment);
  EXPECT_EQ(delivered[0]->transactionIdentifier, queue->transactions()[0]->transactionIdentifier);
}

TEST_F(SKPaymentQueueTest, APaymentTheStoreHadNotAnsweredIsHandedToItAgain) {
  SKPaymentTransaction purchasing;
  purchasing.queueIdentifier = "left-purchasing";
  purchasing.payment.productIdentifier = kMonthly;
  // Seeds the journal with an entry still in purchasing state. The default queue must hand it to
  // the store again and report it purchased under the same queue identifier.
  ASSERT_EQ(SKPaymentQueueJournal(journalPath()).write({purchasing}), nullptr);

  auto observer = std::make_shared<RecordingObserver>();
  SKPaymentQueue::defaultQueue()->addTransactionObserver(observer);
  ASSERT_TRUE(observer->waitFor(SKPaymentTransactionState::purchased));
  EXPECT_EQ(observer->transactions().back()->queueIdentifier, "left-purchasing");
}

TEST_F(SKPaymentQueueTest, AnUnusableQueueFileIsSetAsideAndTheQueueStartsEmpty) {
  // Each case is unusable in a different way: not JSON at all, JSON of the wrong shape, and an
  // entry whose identifier has the wrong type.
  for (const char* contents : {"not json", "{\"a\": 1}", "[{\"queueIdentifier\": 3}]"}) {
    auto& files = FileManager::defaultManager();
    // Recreating the folder empty lets the count below see only what loading the journal left
    // behind.
    files.removeItem(files.libraryDirectory().path() + "/StoreKit");
    files.createDirectory(files.libraryDirectory().path() + "/StoreKit", true);
    ASSERT_EQ(files.write(journalPath(), Data::fromString(contents), true), nullptr);
    simulation.relaunchApp();

    EXPECT_TRUE(SKPaymentQueue::defaultQueue()->transactions().empty()) << contents;
    auto left = files.contentsOfDirectory(files.libraryDirectory().path() + "/StoreKit");
    ASSERT_EQ(left.size(), 1u) << contents;
    // The bad file must be renamed with a corrupt- suffix rather than deleted or left in place,
    // and the move must be logged.
    EXPECT_EQ(left[0].rfind("PaymentQueue.json.corrupt-", 0), 0u) << left[0];
    EXPECT_TRUE(log.contains("moved aside")) << contents;
  }
}

TEST_F(SKPaymentQueueTest, TheQueueFileAndItsFolderArePrivateWhateverTheUmask) {
  // With a zero umask, new files and folders get only the permissions the code asks for. The loop
  // therefore checks for owner-only 0700 on the folder and 0600 on the journal.
  test_support::UmaskScope openMask(0);
  auto& files = FileManager::defaultManager();
  const std::string folder = files.libraryDirectory().path() + "/StoreKit";
  // Removing the folder makes the journal write create it, so the folder's mode is the one it was
  // just created with.
  files.removeItem(folder);
  SKPaymentTransaction purchasing;
  purchasing.queueIdentifier = "left-purchasing";
  ASSERT_EQ(SKPaymentQueueJournal(journalPath()).write({purchasing}), nullptr);

  for (const auto& [path, mode] : {std::pair{folder, 0700}, std::pair{journalPath(), 0600}}) {
    struct stat status {};
    ASSERT_EQ(::stat(path.c_str(), &status), 0) << path;
    EXPECT_EQ(static_cast<int>(status.st_mode & 0777), mode) << path;
  }
}

TEST(SKPaymentQueueWithoutStoreTest, RequestsAndPaymentsFailWhenNoStoreIsReachable) {
  test_support::AppInstallation app;
  // No StoreSimulationScope is set up here, so no store is reachable. The default queue is reset
  // at both ends of the test, so it neither reuses nor leaves behind a queue built under other
  // conditions.
  SKPaymentQueue::resetDefaultQueue();
  struct Delegate : SKProductsRequestDelegate {
    ErrorPtr failure;
    void productsRequestDidReceiveResponse(const std::shared_ptr<SKProductsRequest>&, const SKProductsResponse&) override {}
    void requestDidFailWithError(const std::shared_ptr<SKRequest>&, ErrorPtr error) override { failure = error; }
  };
  auto delegate = std::make_shared<Delegate>();
  auto request = std::make_shared<SKProductsRequest>(std::set<std::string>{kMonthly});
  request->setDelegate(delegate);
  request->start();
  ASSERT_TRUE(pumpUntil([&] { return delegate->failure != nullptr; }));
  // Without a store, the products request fails with the network-connection error, a payment ends
  // failed in the StoreKit error domain, and no storefront is known.
  EXPECT_EQ(delegate->failure->code(), SKErrorCloudServiceNetworkConnectionFailed);

  auto observer = std::make_shared<RecordingObserver>();
  auto queue = SKPaymentQueue::defaultQueue();
  queue->addTransactionObserver(observer);
  SKPayment payment;
  payment.productIdentifier = kMonthly;
  queue->addPayment(payment);
  ASSERT_TRUE(observer->waitFor(SKPaymentTransactionState::failed));
  EXPECT_EQ(observer->transactions().back()->error->domain(), kSKErrorDomain);
  EXPECT_FALSE(queue->storefront().has_value());
  SKPaymentQueue::resetDefaultQueue();
}

}  // namespace
