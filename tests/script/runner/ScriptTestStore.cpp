#include "tests/script/runner/ScriptTestArea.h"

#include <map>

#include "Veltaro/InAppPurchaseBridge.h"
#include "platform/Foundation/Date.h"
#include "platform/Foundation/UUID.h"
#include "platform/Simulation/StoreSettings.h"
#include "platform/StoreKit/SKPaymentQueue.h"
#include "tests/script/runner/ScriptTestRun.h"
#include "tests/support/AppReceiptReader.h"
#include "tests/support/StoreSimulationScope.h"

namespace script_test {
namespace {

using namespace platform;

// The app's simulated store; each member runs at once, in the order of the script's calls.
class ScriptTestStore : public ScriptModule {
 public:
  static std::vector<ScriptMethodDescriptor> scriptMethods() {
    return {
        exportScriptMethod("storeSettings:", &ScriptTestStore::storeSettings, "", true),
        exportScriptMethod("storeAnswersAskToBuy:", &ScriptTestStore::storeAnswersAskToBuy, "", true),
        exportScriptMethod("storeResolvesInterruptedPurchases", &ScriptTestStore::storeResolvesInterruptedPurchases, "", true),
        exportScriptMethod("storeRenewsSubscription:", &ScriptTestStore::storeRenewsSubscription, "", true),
        exportScriptMethod("signOffer:offer:user:timestamp:", &ScriptTestStore::signOffer, "", true),
        exportScriptMethod("openReceipt:", &ScriptTestStore::openReceipt, "", true),
        exportScriptMethod("unfinishedTransactions", &ScriptTestStore::unfinishedTransactions, "", true),
        exportScriptMethod("stopPurchases", &ScriptTestStore::stopPurchases, "", true),
    };
  }

  // The store's settings, changed by the keys given: "purchaseAnswer" ("buy", "cancel", "fail",
  // "failWithoutError", "askToBuy", "interrupt"), "failureCode", "storefrontCountryCode", and the
  // failure codes of the "productsRequest", "receiptRefresh" and "restore" requests (null: none).
  void storeSettings(Dictionary changes) {
    static const std::map<std::string, StoreSettings::PurchaseAnswer> answers{
        {"buy", StoreSettings::PurchaseAnswer::buy},
        {"cancel", StoreSettings::PurchaseAnswer::cancel},
        {"fail", StoreSettings::PurchaseAnswer::fail},
        {"failWithoutError", StoreSettings::PurchaseAnswer::failWithoutError},
        {"askToBuy", StoreSettings::PurchaseAnswer::askToBuy},
        {"interrupt", StoreSettings::PurchaseAnswer::interrupt}};
    // A value of the wrong type throws, which the host logs.
    auto code = [](const Value& value) { return static_cast<int64_t>(value.asDouble()); };
    auto failureCode = [&](const char* key, std::optional<int64_t>& failure) {
      if (const Value* value = changes.find(key)) failure = value->isNull() ? std::nullopt : std::optional(code(*value));
    };
    run().store->updateSettings([&](StoreSettings& settings) {
      if (const Value* answer = changes.find("purchaseAnswer")) settings.purchaseAnswer = answers.at(answer->asString());
      if (const Value* failure = changes.find("failureCode")) settings.failureCode = code(*failure);
      if (const Value* country = changes.find("storefrontCountryCode")) settings.storefrontCountryCode = country->asString();
      failureCode("productsRequest", settings.productsRequestFailureCode);
      failureCode("receiptRefresh", settings.receiptRefreshFailureCode);
      failureCode("restore", settings.restoreFailureCode);
    });
  }
  void storeAnswersAskToBuy(bool approve) { run().store->store().answerAskToBuy(approve); }
  void storeResolvesInterruptedPurchases() { run().store->store().resolveInterruptedPurchases(); }
  void storeRenewsSubscription(std::string product) { run().store->store().renewSubscription(product); }
  // The developer's server: the offer dictionary the script hands to a purchase, with a fresh nonce and
  // the timestamp in milliseconds since 1970 (now when null).
  Dictionary signOffer(std::string product, std::string offer, std::string user, std::optional<double> timestamp) {
    auto discount = run().store->store().signPromotionalOffer(
        product, offer, user, UUID(), timestamp.value_or(Date::now().timeIntervalSince1970() * 1000));
    return {{"offerIdentifier", discount.identifier},
            {"keyIdentifier", discount.keyIdentifier},
            {"nonce", discount.nonce.uuidString()},
            {"signature", discount.signature},
            {"timestamp", std::to_string(static_cast<int64_t>(discount.timestamp))}};
  }
  // What a receipt holds once its signature is checked against the store's certificate, read with
  // a generic ASN.1 reader under the public field names; null otherwise.
  Value openReceipt(std::string base64) {
    auto container = Data::fromBase64(base64);
    return container ? test_support::readAppReceipt(*container, run().store->store().receiptCertificatePEM()) : Value();
  }
  // The product of each transaction still in the payment queue, unfinished.
  Array unfinishedTransactions() {
    Array products;
    for (const auto& transaction : SKPaymentQueue::defaultQueue()->transactions()) {
      products.push_back(transaction->payment.productIdentifier);
    }
    return products;
  }
  // As if the app were killed: the purchase module and the payment queue go, the queue's journal in the
  // home stays; the next call to the module starts them anew, as a relaunched app would.
  void stopPurchases() {
    veltaro::InAppPurchaseBridge::setIap(nullptr);
    SKPaymentQueue::resetDefaultQueue();
  }
};

}  // namespace

ScriptTestArea storeArea() { return scriptTestArea<ScriptTestStore>(); }

}  // namespace script_test
