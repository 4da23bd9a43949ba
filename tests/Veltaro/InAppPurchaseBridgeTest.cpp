/*
 * Runs InAppPurchaseBridge against a simulated store, through the script host's callback-style
 * methods: purchases, promotional offers, restores, receipt reads with or without refresh, and the
 * storefront country. The fixture owns an app installation, the store simulation, a log capture
 * and the driver. answer calls a method, settles the store and main loop, and returns the
 * arguments of its single callback, shaped as [error, result], where result is usually [base64
 * receipt, transactions]. Receipts are opened against the store certificate, and one test also
 * hands them to the openssl command-line tool to verify the signature and walk the ASN.1. errorOf
 * reduces error answers to a (domain, code) pair.
 */
#include "Veltaro/InAppPurchaseBridge.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <map>
#include <sstream>

#include "platform/Foundation/Bundle.h"
#include "platform/Foundation/FileManager.h"
#include "platform/Simulation/StoreCrypto.h"
#include "platform/StoreKit/SKError.h"
#include "platform/StoreKit/SKPaymentQueue.h"
#include "tests/support/AppInstallation.h"
#include "tests/support/AppReceiptReader.h"
#include "tests/support/DeviceProfileScope.h"
#include "tests/support/LogCapture.h"
#include "tests/support/MainLoop.h"
#include "tests/support/ProgramRun.h"
#include "tests/support/ScriptHostDriver.h"
#include "tests/support/StoreSimulationScope.h"

using namespace platform;
using test_support::pumpUntil;

namespace {

constexpr char kMonthlyPlan[] = "com.veltaro.app.premium.monthly";
constexpr char kYearlyPlan[] = "com.veltaro.app.premium.yearly";
constexpr char kWeekPass[] = "com.veltaro.app.weekpass";
constexpr char kWinBackOffer[] = "premium.monthly.winback";
constexpr char kUser[] = "user-7f3a";
constexpr char kOpenSSL[] = "/usr/bin/openssl";  // the command-line tools of scripts/setup

// "2024-05-01T12:34:56Z": digits where the pattern has 9.
bool isInternetDateTime(const std::string& text) {
  // Each '9' in the pattern must match one digit and every other character must match exactly, so
  // fractional seconds or a numeric zone offset fail on length alone.
  const std::string pattern = "9999-99-99T99:99:99Z";
  if (text.size() != pattern.size()) return false;
  for (size_t i = 0; i < text.size(); ++i) {
    if (pattern[i] == '9' ? !std::isdigit(static_cast<unsigned char>(text[i])) : text[i] != pattern[i]) return false;
  }
  return true;
}

class InAppPurchaseBridgeTest : public testing::Test {
 protected:
  // Calls a method and answers the arguments of its callback, after checking that it came exactly once.
  Array answer(const std::string& method, Array values) {
    // A refusal is recorded as a test failure, but the answer is still read so the test can go on.
    auto record = driver.callAndWait("InAppPurchase", method, std::move(values));
    if (record->refusal()) ADD_FAILURE() << *record->refusal();
    // Settling before reading the callbacks lets a late second answer show up and fail the
    // exactly-once check.
    settle();
    auto calls = record->callbackCalls();
    EXPECT_EQ(calls.size(), 1u) << method << " was not answered exactly once";
    return calls.empty() ? Array{} : calls.front();
  }

  Array purchase(const std::string& sku, Value offer = Value(), Value userId = Value(kUser)) {
    return answer("purchase", {sku, std::move(userId), std::move(offer)});
  }

  // Lets the store, StoreKit's deliveries and the method queue run out.
  void settle() {
    // Waits for the store and pumps the main loop three times, so work that one side queues for
    // the other in one round is also run.
    for (int round = 0; round < 3; ++round) {
      simulation.store().waitUntilIdle();
      test_support::pumpPending();
    }
  }

  bool queueEmpties() {
    // pumpUntil reports whether the default payment queue emptied, meaning every transaction was
    // finished.
    return pumpUntil([] { return SKPaymentQueue::defaultQueue()->transactions().empty(); });
  }

  // The signed receipt's contents, checked against the store's certificate.
  Value openReceipt(const std::string& base64) {
    auto container = Data::fromBase64(base64);
    // Undecodable base64 gives a null Value, which fails the isDictionary checks in the callers.
    if (!container) return Value();
    return test_support::readAppReceipt(*container, simulation.store().receiptCertificatePEM());
  }

  Value offerFor(const std::string& sku, const std::string& offer, const std::string& user, const UUID& nonce,
                 double timestamp) {
    // The timestamp is in milliseconds and is sent back as a decimal string with the fractional
    // part dropped.
    auto discount = simulation.store().signPromotionalOffer(sku, offer, user, nonce, timestamp);
    return Dictionary{{"offerIdentifier", discount.identifier},
                      {"keyIdentifier", discount.keyIdentifier},
                      {"nonce", discount.nonce.uuidString()},
                      {"signature", discount.signature},
                      {"timestamp", std::to_string(static_cast<int64_t>(discount.timestamp))}};
  }

  static double nowMilliseconds() { return Date::now().timeIntervalSince1970() * 1000; }

  static std::pair<std::string, int64_t> errorOf(const Array& answer) {
    // Any answer not shaped as [dictionary, result] maps to ("<no error>", 0), so comparisons
    // against an expected error fail with a readable value.
    if (answer.size() != 2 || !answer[0].isDictionary()) return {"<no error>", 0};
    const Value* domain = answer[0].find("domain");
    const Value* code = answer[0].find("code");
    const Value* message = answer[0].find("message");
    EXPECT_TRUE(message && message->isString() && !message->asString().empty());
    // Error answers must carry an empty array as their result.
    EXPECT_EQ(answer[1], Value(Array()));
    // domain and code are dereferenced unchecked, so every error dictionary is expected to contain
    // both.
    return {domain->asString(), code->asInteger()};
  }

  // Members are built top to bottom and destroyed in reverse, so the installation, store and log
  // capture exist before the driver and outlive it.
  test_support::AppInstallation app;
  test_support::StoreSimulationScope simulation;
  test_support::LogCapture log;
  test_support::ScriptHostDriver driver;
};

TEST_F(InAppPurchaseBridgeTest, PurchaseAnswersTheSignedReceiptAndTheTransactionThenFinishesIt) {
  Array answered = purchase(kMonthlyPlan);

  ASSERT_EQ(answered.size(), 2u);
  EXPECT_TRUE(answered[0].isNull());
  // result holds the base64 receipt at index 0 and the transactions at index 1.
  const Array& result = answered[1].asArray();
  const Array& transactions = result.at(1).asArray();
  ASSERT_EQ(transactions.size(), 1u);
  const Value& transaction = transactions[0];
  EXPECT_EQ(*transaction.find("transactionState"), Value(1));
  EXPECT_EQ(*transaction.find("payment"), Value(Dictionary{{"quantity", 1}, {"productIdentifier", kMonthlyPlan}}));
  EXPECT_FALSE(transaction.find("transactionIdentifier")->asString().empty());
  EXPECT_TRUE(isInternetDateTime(transaction.find("transactionDate")->asString()))
      << transaction.find("transactionDate")->asString();
  // A fresh purchase carries no "original" entry; restored transactions do.
  EXPECT_EQ(transaction.find("original"), nullptr);

  Value receipt = openReceipt(result.at(0).asString());
  ASSERT_TRUE(receipt.isDictionary());
  EXPECT_EQ(*receipt.find("bundle_id"), Value("com.veltaro.app"));
  EXPECT_EQ(*receipt.find("application_version"), Value("412"));
  ASSERT_EQ(receipt.find("in_app")->asArray().size(), 1u);
  EXPECT_EQ(*receipt.find("in_app")->asArray()[0].find("transaction_id"), *transaction.find("transactionIdentifier"));
  EXPECT_TRUE(queueEmpties());
}

TEST_F(InAppPurchaseBridgeTest, ReceiptHoldsEachPurchaseWithItsSubscriptionFieldsAndTheDevicesHash) {
  // Index path: [1] is the result, [1] its transactions, [0] the only one, then its identifier.
  std::string monthly = purchase(kMonthlyPlan)[1].asArray()[1].asArray()[0].find("transactionIdentifier")->asString();
  Array answered = purchase(kWeekPass);
  // The second purchase's receipt must list both purchases.
  Value receipt = openReceipt(answered[1].asArray()[0].asString());
  ASSERT_TRUE(receipt.isDictionary());
  EXPECT_EQ(*receipt.find("application_version"), Value("412"));
  EXPECT_TRUE(isInternetDateTime(receipt.find("receipt_creation_date")->asString()));

  std::map<std::string, Value> byProduct;
  for (const Value& each : receipt.find("in_app")->asArray()) byProduct[each.find("product_id")->asString()] = each;
  ASSERT_EQ(byProduct.size(), 2u) << receipt;
  const Value& subscription = byProduct[kMonthlyPlan];
  EXPECT_EQ(*subscription.find("transaction_id"), Value(monthly));
  EXPECT_EQ(*subscription.find("original_transaction_id"), Value(monthly));
  EXPECT_EQ(*subscription.find("quantity"), Value(1));
  // Bought on the 15th of a month, it runs to the 15th of the next: a month to the day.
  std::string bought = subscription.find("purchase_date")->asString();
  std::string expires = subscription.find("expires_date")->asString();
  int boughtMonth = std::stoi(bought.substr(5, 2)), expiresMonth = std::stoi(expires.substr(5, 2));
  // Month arithmetic wraps: bought in month 12, 12 % 12 + 1 expects month 1.
  EXPECT_EQ(expiresMonth, boughtMonth % 12 + 1) << bought << " " << expires;
  EXPECT_TRUE(subscription.find("web_order_line_item_id")->isInteger());
  const Value& pass = byProduct[kWeekPass];
  EXPECT_EQ(*pass.find("original_purchase_date"), *pass.find("purchase_date"));
  EXPECT_EQ(pass.find("expires_date"), nullptr) << "a subscription that does not renew has no expiration in the receipt";
  EXPECT_EQ(pass.find("web_order_line_item_id"), nullptr);

  // The hash an app checks: SHA-1 of its vendor identifier, the opaque value and the bundle id's DER.
  UUID device = simulation.store().deviceIdentifier();
  // Hash input, in order: the device identifier's bytes, the opaque value, then the bundle id as
  // DER.
  std::vector<uint8_t> hashed(device.bytes().begin(), device.bytes().end());
  auto opaque = Data::fromBase64(receipt.find("opaque_value")->asString());
  ASSERT_TRUE(opaque);
  hashed.insert(hashed.end(), opaque->bytes().begin(), opaque->bytes().end());
  // Tag 0C is followed by the one-byte length of the 15-character identifier.
  std::string bundleIdentifier = "\x0C\x0F" "com.veltaro.app";
  hashed.insert(hashed.end(), bundleIdentifier.begin(), bundleIdentifier.end());
  EXPECT_EQ(*receipt.find("sha1_hash"), Value(StoreCrypto::sha1(Data(hashed)).base64EncodedString()));
}

TEST_F(InAppPurchaseBridgeTest, RefundedPurchaseShowsItsCancellationInTheReceiptAndIsNotRestored) {
  std::string monthly = purchase(kMonthlyPlan)[1].asArray()[1].asArray()[0].find("transactionIdentifier")->asString();
  purchase(kYearlyPlan);
  // The refund comes after both purchases, and settling lets the receipt reflect it before it is
  // read.
  simulation.store().refund(monthly);
  settle();

  // false reads the stored receipt without asking the store for a refresh.
  Value receipt = openReceipt(answer("getReceipts", {false})[1].asArray()[0].asString());
  ASSERT_TRUE(receipt.isDictionary());
  for (const Value& each : receipt.find("in_app")->asArray()) {
    bool refunded = each.find("transaction_id")->asString() == monthly;
    const Value* cancelled = each.find("cancellation_date");
    EXPECT_EQ(cancelled != nullptr, refunded) << each;
    if (cancelled) {
      EXPECT_TRUE(isInternetDateTime(cancelled->asString())) << *cancelled;
    }
  }
  // Only the yearly plan comes back; the refunded monthly one is not restored.
  Array restoreAnswer = answer("restorePurchase", {});
  const Array& restored = restoreAnswer[1].asArray()[1].asArray();
  ASSERT_EQ(restored.size(), 1u);
  EXPECT_EQ(*restored[0].find("payment")->find("productIdentifier"), Value(kYearlyPlan));
  EXPECT_TRUE(queueEmpties());
}

// An outside reader: the crypto library's command-line tools check the PKCS#7 signature and dump
// the content's ASN.1; the bundle id and one in-app purchase receipt per purchase must be there.
TEST_F(InAppPurchaseBridgeTest, ReceiptOpensWithTheCryptoLibrarysCommandLineTools) {
  purchase(kMonthlyPlan);
  Array answered = purchase(kWeekPass);
  ASSERT_TRUE(answered.at(0).isNull()) << answered.at(0);
  auto container = Data::fromBase64(answered[1].asArray()[0].asString());
  ASSERT_TRUE(container);

  auto& files = FileManager::defaultManager();
  std::string folder = app.home() + "/receipt-check";
  ASSERT_EQ(files.createDirectory(folder, true), nullptr);
  ASSERT_EQ(files.write(folder + "/receipt", *container, false), nullptr);
  ASSERT_EQ(files.write(folder + "/store.pem", Data::fromString(simulation.store().receiptCertificatePEM()), false), nullptr);
  // Verifies the signature with the store certificate as the trusted CA and writes the signed
  // content, unchanged, to "content".
  auto verified = test_support::runProgram(kOpenSSL, {"cms", "-verify", "-inform", "DER", "-in", folder + "/receipt",
                                                       "-CAfile", folder + "/store.pem", "-binary", "-out",
                                                       folder + "/content"});
  ASSERT_EQ(verified.status, 0) << verified.output;
  // A checker whose clock is half a minute behind still takes the fresh certificate.
  std::string halfAMinuteAgo = std::to_string(static_cast<int64_t>(Date::now().timeIntervalSince1970()) - 30);
  auto behind = test_support::runProgram(kOpenSSL, {"cms", "-verify", "-inform", "DER", "-in", folder + "/receipt",
                                                    "-CAfile", folder + "/store.pem", "-attime", halfAMinuteAgo,
                                                    "-binary", "-out", "/dev/null"});
  EXPECT_EQ(behind.status, 0) << behind.output;
  auto parsed = test_support::runProgram(kOpenSSL, {"asn1parse", "-inform", "DER", "-in", folder + "/content"});
  ASSERT_EQ(parsed.status, 0) << parsed.output;

  // Each attribute is a SEQUENCE at depth 1 whose first INTEGER (depth 2) is its type, in hex.
  std::vector<std::string> types;
  std::istringstream lines(parsed.output);
  bool sequenceOpened = false;
  for (std::string line; std::getline(lines, line);) {
    // Every depth-1 line resets the flag, and only a SEQUENCE sets it, so only the first depth-2
    // INTEGER of each attribute is taken.
    if (line.find("d=1") != std::string::npos) sequenceOpened = line.find("SEQUENCE") != std::string::npos;
    if (sequenceOpened && line.find("d=2") != std::string::npos && line.find("INTEGER") != std::string::npos) {
      // The INTEGER's value is printed after the last colon, in hex.
      types.push_back(line.substr(line.rfind(':') + 1));
      sequenceOpened = false;
    }
  }
  EXPECT_EQ(std::count(types.begin(), types.end(), "11"), 2) << parsed.output;  // 17: in-app purchase receipt
  EXPECT_EQ(std::count(types.begin(), types.end(), "02"), 1) << parsed.output;  // 2: bundle id
  // The bundle id's value: a UTF8String (tag 0C) of the main bundle's identifier.
  std::string bundleIdentifier = "com.veltaro.app";
  std::string hex = "0C0F";
  for (unsigned char c : bundleIdentifier) {
    static const char kDigits[] = "0123456789ABCDEF";
    // Upper-case digits, to match the dump's format.
    hex += kDigits[c >> 4];
    hex += kDigits[c & 0xF];
  }
  // The whole value must be one dump line, ending at the newline.
  EXPECT_NE(parsed.output.find("[HEX DUMP]:" + hex + "\n"), std::string::npos) << parsed.output;
}

TEST_F(InAppPurchaseBridgeTest, PromotionalOfferIsHonouredOnceAndNoSecretReachesTheLog) {
  UUID nonce;
  // A fresh nonce, signed with the current time, for the user the purchase is made for.
  Value offer = offerFor(kMonthlyPlan, kWinBackOffer, kUser, nonce, nowMilliseconds());
  Array first = purchase(kMonthlyPlan, offer);
  ASSERT_TRUE(first.at(0).isNull()) << first.at(0);
  // Reusing the same signed offer and nonce must fail with an invalid signature.
  Array again = purchase(kMonthlyPlan, offer);
  EXPECT_EQ(errorOf(again), std::make_pair(std::string(kSKErrorDomain), int64_t(SKErrorInvalidSignature)));
  auto receipts = answer("getReceipts", {true});

  std::string text = log.allText();
  EXPECT_NE(text.find("IAP: purchased product id com.veltaro.app.premium.monthly"), std::string::npos) << text;
  // None of the user id, the offer signature or either receipt may appear anywhere in the captured
  // log.
  for (const std::string& secret : {std::string(kUser), offer.find("signature")->asString(),
                                    first[1].asArray()[0].asString(), receipts[1].asArray()[0].asString()}) {
    EXPECT_EQ(text.find(secret), std::string::npos) << "logged: " << secret;
  }
}

TEST_F(InAppPurchaseBridgeTest, OfferTheStoreRefusesAnswersItsErrorAndChargesNothing) {
  double now = nowMilliseconds();
  struct Case {
    const char* name;
    Value offer;
    int64_t code;
  };
  // The key identifier is changed after signing, so the signature no longer matches it.
  Value wrongKey = offerFor(kMonthlyPlan, kWinBackOffer, kUser, UUID(), now);
  wrongKey.asDictionary().set("keyIdentifier", "ANOTHER-KEY");
  Value otherUser = offerFor(kMonthlyPlan, kWinBackOffer, "someone-else", UUID(), now);
  std::vector<Case> cases{
      {"signed for another user", otherUser, SKErrorInvalidSignature},
      {"another key id", wrongKey, SKErrorInvalidSignature},
      {"signed a day and more ago", offerFor(kMonthlyPlan, kWinBackOffer, kUser, UUID(), now - 25 * 3600 * 1000.0),
       SKErrorInvalidSignature},
      {"signed for later", offerFor(kMonthlyPlan, kWinBackOffer, kUser, UUID(), now + 3600 * 1000.0),
       SKErrorInvalidSignature},
      {"an offer of another product", offerFor(kMonthlyPlan, "premium.yearly.loyalty", kUser, UUID(), now),
       SKErrorInvalidOfferIdentifier},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(errorOf(purchase(kMonthlyPlan, c.offer)), std::make_pair(std::string(kSKErrorDomain), c.code)) << c.name;
  }
  // Nothing was charged: the receipt is empty and there are no transactions.
  EXPECT_EQ(answer("getReceipts", {false})[1], Value(Array{"", Array()}));
  EXPECT_TRUE(queueEmpties());
}

TEST_F(InAppPurchaseBridgeTest, OfferDictionaryThatDoesNotFitIsAnsweredWithAnError) {
  Value good = offerFor(kMonthlyPlan, kWinBackOffer, kUser, UUID(), nowMilliseconds());
  // A null value removes the key, and any other value replaces it.
  auto changed = [&](const char* key, Value value) {
    Value offer = good;
    if (value.isNull()) {
      offer.asDictionary().erase(key);
    } else {
      offer.asDictionary().set(key, std::move(value));
    }
    return offer;
  };
  // Cases: a missing signature, a numeric timestamp instead of a string, a nonce that is not a
  // UUID, a timestamp with a leading space or a non-digit tail, and an array offer id. Each must
  // get the bridge's own invalid-offer error.
  for (const Value& offer : {changed("signature", Value()), changed("timestamp", Value(12.0)),
                             changed("nonce", "not-a-uuid"), changed("timestamp", " 1700000000000"),
                             changed("timestamp", "17e"), changed("offerIdentifier", Value(Array()))}) {
    EXPECT_EQ(errorOf(purchase(kMonthlyPlan, offer)),
              std::make_pair(std::string(veltaro::kInAppPurchaseErrorDomain), int64_t(veltaro::kInAppPurchaseInvalidOfferError)))
        << offer;
  }
}

TEST_F(InAppPurchaseBridgeTest, UnsuccessfulPurchasesAnswerTheirErrorAndAreFinished) {
  using Answer = StoreSettings::PurchaseAnswer;
  struct Case {
    const char* name;
    Answer answer;
    const char* sku;
    int64_t code;
  };
  for (const Case& c : std::initializer_list<Case>{
           {"cancelled", Answer::cancel, kMonthlyPlan, SKErrorPaymentCancelled},
           {"failed", Answer::fail, kMonthlyPlan, SKErrorCloudServiceNetworkConnectionFailed},
           {"failed without an error", Answer::failWithoutError, kMonthlyPlan, SKErrorUnknown},
           {"deferred", Answer::askToBuy, kMonthlyPlan, SKErrorPaymentNotAllowed},
           {"interrupted", Answer::interrupt, kMonthlyPlan, SKErrorPaymentCancelled},
           {"unknown product", Answer::buy, "com.veltaro.app.nothing", SKErrorStoreProductNotAvailable},
       }) {
    // failureCode supplies the error for the "failed" case, so that case expects the network code.
    simulation.updateSettings([&](StoreSettings& settings) {
      settings.purchaseAnswer = c.answer;
      settings.failureCode = SKErrorCloudServiceNetworkConnectionFailed;
    });
    EXPECT_EQ(errorOf(purchase(c.sku)), std::make_pair(std::string(kSKErrorDomain), c.code)) << c.name;
    // Every failed, cancelled or deferred transaction must still be finished.
    EXPECT_TRUE(queueEmpties()) << c.name;
  }
}

TEST_F(InAppPurchaseBridgeTest, ApprovedAskToBuyAndResolvedInterruptionAreFinishedWithoutASecondAnswer) {
  simulation.updateSettings([](StoreSettings& settings) { settings.purchaseAnswer = StoreSettings::PurchaseAnswer::askToBuy; });
  EXPECT_EQ(errorOf(purchase(kMonthlyPlan)).second, SKErrorPaymentNotAllowed);
  simulation.updateSettings([](StoreSettings& settings) { settings.purchaseAnswer = StoreSettings::PurchaseAnswer::interrupt; });
  EXPECT_EQ(errorOf(purchase(kWeekPass)).second, SKErrorPaymentCancelled);

  // A new capture is started here, so the waits below look for lines printed once the held
  // purchases complete.
  test_support::LogCapture later;
  simulation.store().answerAskToBuy(true);
  simulation.store().resolveInterruptedPurchases();
  EXPECT_TRUE(later.waitForPrintedLine("IAP: purchased product id com.veltaro.app.premium.monthly"));
  EXPECT_TRUE(later.waitForPrintedLine("IAP: purchased product id com.veltaro.app.weekpass"));
  EXPECT_TRUE(queueEmpties());

  Value receipt = openReceipt(answer("getReceipts", {false})[1].asArray()[0].asString());
  ASSERT_TRUE(receipt.isDictionary());
  // Both purchases completed later are in the receipt, although neither call was answered a second
  // time.
  EXPECT_EQ(receipt.find("in_app")->asArray().size(), 2u) << receipt;
}

TEST_F(InAppPurchaseBridgeTest, ProductsRequestFailureAnswersItsError) {
  // The product request fails, so the purchase is answered with that error.
  simulation.updateSettings([](StoreSettings& settings) { settings.productsRequestFailureCode = SKErrorCloudServiceNetworkConnectionFailed; });
  EXPECT_EQ(errorOf(purchase(kMonthlyPlan)),
            std::make_pair(std::string(kSKErrorDomain), int64_t(SKErrorCloudServiceNetworkConnectionFailed)));
}

TEST_F(InAppPurchaseBridgeTest, TwoPurchasesBackToBackEachGetOneAnswer) {
  // call does not wait, so both purchases are in flight together.
  auto first = driver.call("InAppPurchase", "purchase", {kMonthlyPlan, kUser, Value()});
  auto second = driver.call("InAppPurchase", "purchase", {kYearlyPlan, kUser, Value()});
  ASSERT_TRUE(second->waitCallbackCalls(1));
  ASSERT_TRUE(first->waitCallbackCalls(1));
  settle();
  ASSERT_EQ(first->callbackCalls().size(), 1u);
  ASSERT_EQ(second->callbackCalls().size(), 1u);

  // The earlier purchase is answered with the bridge's superseded error, and only the later one
  // completes.
  EXPECT_EQ(errorOf(first->callbackCalls()[0]),
            std::make_pair(std::string(veltaro::kInAppPurchaseErrorDomain), int64_t(veltaro::kInAppPurchaseSupersededError)));
  Array bought = second->callbackCalls()[0];
  EXPECT_TRUE(bought[0].isNull());
  EXPECT_EQ(*bought[1].asArray()[1].asArray()[0].find("payment")->find("productIdentifier"), Value(kYearlyPlan));
}

TEST_F(InAppPurchaseBridgeTest, RestoreAnswersTheRestoredTransactionsWithTheirOriginals) {
  Array empty = answer("restorePurchase", {});
  // With nothing bought, restore answers a null error, an empty receipt string and no
  // transactions.
  EXPECT_EQ(empty, (Array{Value(), Array{"", Array()}}));

  std::string monthly = purchase(kMonthlyPlan)[1].asArray()[1].asArray()[0].find("transactionIdentifier")->asString();
  std::string weekPass = purchase(kWeekPass)[1].asArray()[1].asArray()[0].find("transactionIdentifier")->asString();
  Array restored = answer("restorePurchase", {});
  ASSERT_TRUE(restored[0].isNull());
  const Array& transactions = restored[1].asArray()[1].asArray();
  ASSERT_EQ(transactions.size(), 2u);
  // Originals come back in purchase order and point at the first purchases' identifiers.
  EXPECT_EQ(*transactions[0].find("original"), Value(Dictionary{{"transactionIdentifier", monthly}}));
  EXPECT_EQ(*transactions[1].find("original"), Value(Dictionary{{"transactionIdentifier", weekPass}}));
  for (const Value& transaction : transactions) EXPECT_EQ(*transaction.find("transactionState"), Value(3));
  EXPECT_TRUE(queueEmpties());

  simulation.updateSettings([](StoreSettings& settings) { settings.restoreFailureCode = SKErrorCloudServiceNetworkConnectionFailed; });
  EXPECT_EQ(errorOf(answer("restorePurchase", {})).second, SKErrorCloudServiceNetworkConnectionFailed);
}

TEST_F(InAppPurchaseBridgeTest, ReceiptsWithAndWithoutRefresh) {
  std::string receiptPath = Bundle::main()->appStoreReceiptURL()->path();
  // Before any refresh there is no receipt file, and the answer is an empty receipt with no
  // transactions.
  EXPECT_EQ(answer("getReceipts", {false}), (Array{Value(), Array{"", Array()}}));
  EXPECT_FALSE(FileManager::defaultManager().fileExists(receiptPath));

  simulation.updateSettings([](StoreSettings& settings) { settings.receiptRefreshFailureCode = SKErrorUnknown; });
  // A failed refresh must not leave a receipt file behind.
  EXPECT_EQ(errorOf(answer("getReceipts", {true})).second, SKErrorUnknown);
  EXPECT_FALSE(FileManager::defaultManager().fileExists(receiptPath));

  simulation.updateSettings([](StoreSettings& settings) { settings.receiptRefreshFailureCode.reset(); });
  Array refreshed = answer("getReceipts", {true});
  ASSERT_TRUE(refreshed[0].isNull());
  Value receipt = openReceipt(refreshed[1].asArray()[0].asString());
  ASSERT_TRUE(receipt.isDictionary());
  EXPECT_EQ(*receipt.find("in_app"), Value(Array()));
  EXPECT_EQ(refreshed[1].asArray()[1], Value(Array()));
  // After a refresh, a read without refresh returns the same receipt and transactions.
  EXPECT_EQ(answer("getReceipts", {false})[1], refreshed[1]);
}

TEST_F(InAppPurchaseBridgeTest, CountryCodeOfTheStorefront) {
  EXPECT_EQ(answer("getCountryCode", {}), (Array{Value(), "USA"}));
  // An empty storefront code is passed through. On system 12.4, even "FRA" comes back empty.
  simulation.updateSettings([](StoreSettings& settings) { settings.storefrontCountryCode = ""; });
  EXPECT_EQ(answer("getCountryCode", {}), (Array{Value(), ""}));
  simulation.updateSettings([](StoreSettings& settings) { settings.storefrontCountryCode = "FRA"; });
  test_support::DeviceProfileScope oldSystem([](DeviceProfile& device) { device.systemVersion = "12.4"; });
  EXPECT_EQ(answer("getCountryCode", {}), (Array{Value(), ""}));
}

TEST_F(InAppPurchaseBridgeTest, ArgumentsThatDoNotFitAreRefused) {
  struct Case {
    const char* method;
    Array values;
  };
  // Cases: missing arguments, wrong argument types, an offer that is a string rather than a
  // dictionary, and extra arguments; each must be refused.
  for (const Case& c : std::initializer_list<Case>{
           {"purchase", {}},
           {"purchase", {kMonthlyPlan}},
           {"purchase", {7, kUser, Value()}},
           {"purchase", {kMonthlyPlan, 7, Value()}},
           {"purchase", {kMonthlyPlan, kUser, "offer"}},
           {"purchase", {kMonthlyPlan, kUser, Value(), 1}},
           {"restorePurchase", {true}},
           {"getReceipts", {}},
           {"getReceipts", {"yes"}},
           {"getReceipts", {true, false}},
           {"getCountryCode", {"USA"}},
       }) {
    auto record = driver.call("InAppPurchase", c.method, c.values);
    EXPECT_TRUE(record->refusal().has_value()) << c.method << " " << Value(c.values);
  }
  // The bridge still answers normally after all those refusals.
  EXPECT_EQ(answer("getCountryCode", {}), (Array{Value(), "USA"}));
}

}  // namespace
