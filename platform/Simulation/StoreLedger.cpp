/*
 * Keeps the simulated store's books in one JSON file in the library directory: purchases, a
 * transaction counter, nonces already used and a device identifier. Every public call reads the
 * whole file into Books, changes that copy and writes it all back, so there is no state in memory
 * between calls. Transaction identifiers, web order line item numbers and standalone identifiers
 * all come from the same counter, so none of them repeats another. A file with the wrong shape is
 * set aside and the books start empty.
 */
#include "platform/Simulation/StoreLedger.h"

#include <algorithm>

#include "platform/Foundation/FileManager.h"

namespace platform {
namespace {

// 10^15, so every identifier has 16 digits: a counter of 5 gives "1000000000000005".
constexpr int64_t kFirstTransactionNumber = 1000000000000000;

// Dates become seconds since 1970. Optional fields are left out when empty, and decodePurchase
// reads a missing key as none.
Value encodePurchase(const StorePurchase& purchase) {
  Dictionary entry{{"transactionIdentifier", purchase.transactionIdentifier},
                   {"originalTransactionIdentifier", purchase.originalTransactionIdentifier},
                   {"productIdentifier", purchase.productIdentifier},
                   {"quantity", purchase.quantity},
                   {"purchaseDate", purchase.purchaseDate.timeIntervalSince1970()},
                   {"originalPurchaseDate", purchase.originalPurchaseDate.timeIntervalSince1970()}};
  if (purchase.expirationDate) entry.set("expirationDate", purchase.expirationDate->timeIntervalSince1970());
  if (purchase.webOrderLineItemIdentifier) entry.set("webOrderLineItemIdentifier", *purchase.webOrderLineItemIdentifier);
  if (purchase.cancellationDate) entry.set("cancellationDate", purchase.cancellationDate->timeIntervalSince1970());
  return entry;
}

// Any of the six required keys missing or of the wrong type gives none, which makes read() set the
// whole file aside.
std::optional<StorePurchase> decodePurchase(const Value& entry) {
  auto text = [&](const char* key) -> const std::string* {
    const Value* value = entry.find(key);
    return value && value->isString() ? &value->asString() : nullptr;
  };
  auto number = [&](const char* key) -> std::optional<double> {
    const Value* value = entry.find(key);
    return value && value->isNumber() ? std::optional<double>(value->asDouble()) : std::nullopt;
  };
  const auto* identifier = text("transactionIdentifier");
  const auto* original = text("originalTransactionIdentifier");
  const auto* product = text("productIdentifier");
  auto quantity = number("quantity");
  auto date = number("purchaseDate");
  auto originalDate = number("originalPurchaseDate");
  if (!identifier || !original || !product || !quantity || !date || !originalDate) return std::nullopt;
  StorePurchase purchase;
  purchase.transactionIdentifier = *identifier;
  purchase.originalTransactionIdentifier = *original;
  purchase.productIdentifier = *product;
  // The cast truncates toward zero, so a stored 2.9 becomes 2.
  purchase.quantity = static_cast<int>(*quantity);
  purchase.purchaseDate = Date::fromTimeIntervalSince1970(*date);
  purchase.originalPurchaseDate = Date::fromTimeIntervalSince1970(*originalDate);
  if (auto expiration = number("expirationDate")) purchase.expirationDate = Date::fromTimeIntervalSince1970(*expiration);
  // Read back as a double; whole numbers below 2^53, such as 1000000000000001, come back exactly.
  if (auto line = number("webOrderLineItemIdentifier")) purchase.webOrderLineItemIdentifier = static_cast<int64_t>(*line);
  if (auto cancelled = number("cancellationDate")) purchase.cancellationDate = Date::fromTimeIntervalSince1970(*cancelled);
  return purchase;
}

JSONFile ledgerFile(const std::string& path) { return JSONFile(path, "SimulatedStore"); }

}  // namespace

std::string StoreLedger::path() {
  return FileManager::defaultManager().libraryDirectory().path() + "/StoreKit/SimulatedStore.json";
}

std::vector<StorePurchase> StoreLedger::purchases() const { return read().purchases; }

StorePurchase StoreLedger::recordPurchase(const std::string& productIdentifier, int quantity, Date date, bool renews,
                                          std::optional<Date> expirationDate) {
  Books books = read();
  StorePurchase purchase;
  // Post-increment: the identifier uses the current counter and the books keep the next value.
  // With an expiration, a second number is used for the line item: a counter of 7 gives
  // transaction "1000000000000007", line item 1000000000000008 and leaves 9.
  purchase.transactionIdentifier = std::to_string(kFirstTransactionNumber + books.nextTransactionNumber++);
  if (expirationDate) {
    purchase.expirationDate = expirationDate;
    purchase.webOrderLineItemIdentifier = kFirstTransactionNumber + books.nextTransactionNumber++;
  }
  purchase.productIdentifier = productIdentifier;
  purchase.quantity = quantity;
  purchase.purchaseDate = date;
  purchase.originalTransactionIdentifier = purchase.transactionIdentifier;
  purchase.originalPurchaseDate = date;
  // The earliest purchase of the product in file order, cancelled or not, becomes the original of
  // a renewal; without renews, or with no earlier purchase, the purchase is its own original.
  auto first = std::find_if(books.purchases.begin(), books.purchases.end(),
                            [&](const StorePurchase& each) { return each.productIdentifier == productIdentifier; });
  if (renews && first != books.purchases.end()) {
    purchase.originalTransactionIdentifier = first->transactionIdentifier;
    purchase.originalPurchaseDate = first->purchaseDate;
  }
  books.purchases.push_back(purchase);
  write(books);
  return purchase;
}

bool StoreLedger::cancelPurchase(const std::string& transactionIdentifier, Date date) {
  Books books = read();
  auto purchase = std::find_if(books.purchases.begin(), books.purchases.end(), [&](const StorePurchase& each) {
    return each.transactionIdentifier == transactionIdentifier;
  });
  // When the identifier is unknown or the purchase is already cancelled, nothing is written and
  // the first cancellation date stays.
  if (purchase == books.purchases.end() || purchase->cancellationDate) return false;
  purchase->cancellationDate = date;
  write(books);
  return true;
}

std::string StoreLedger::makeTransactionIdentifier() {
  Books books = read();
  // Uses up a number from the shared counter even though no purchase is recorded, so a later
  // purchase can never get this identifier.
  std::string identifier = std::to_string(kFirstTransactionNumber + books.nextTransactionNumber++);
  write(books);
  return identifier;
}

bool StoreLedger::useNonce(const UUID& nonce) {
  Books books = read();
  std::string text = nonce.uuidString();
  // Nonces are compared by their uuidString text; a nonce seen before returns false and leaves the
  // file unchanged.
  if (std::find(books.usedNonces.begin(), books.usedNonces.end(), text) != books.usedNonces.end()) return false;
  books.usedNonces.push_back(std::move(text));
  write(books);
  return true;
}

UUID StoreLedger::deviceIdentifier() {
  Books books = read();
  // The identifier is made on the first call and kept in the file, so it stays the same until the
  // file is set aside or removed.
  if (books.deviceIdentifier) return *books.deviceIdentifier;
  books.deviceIdentifier = UUID();
  write(books);
  return *books.deviceIdentifier;
}

StoreLedger::Books StoreLedger::read() const {
  auto file = ledgerFile(path());
  Books books;
  auto document = file.read();
  // With no document, the books start empty and nothing is written until a call changes them.
  if (!document) return books;
  const Value* next = document->find("nextTransactionNumber");
  const Value* purchases = document->find("purchases");
  const Value* nonces = document->find("usedNonces");
  if (!next || !next->isInteger() || !purchases || !purchases->isArray() || !nonces || !nonces->isArray()) {
    // The file is moved aside with the reason and empty books are returned, so the next write
    // starts a new file instead of mixing in old data.
    file.setAside("it is not the store's books");
    return {};
  }
  books.nextTransactionNumber = next->asInteger();
  for (const Value& entry : purchases->asArray()) {
    auto purchase = decodePurchase(entry);
    if (!purchase) {
      file.setAside("a purchase is malformed");
      return {};
    }
    books.purchases.push_back(std::move(*purchase));
  }
  for (const Value& nonce : nonces->asArray()) {
    // Entries that are not strings are dropped without setting the file aside.
    if (nonce.isString()) books.usedNonces.push_back(nonce.asString());
  }
  if (const Value* device = document->find("deviceIdentifier"); device && device->isString()) {
    books.deviceIdentifier = UUID::fromString(device->asString());
  }
  return books;
}

void StoreLedger::write(const Books& books) const {
  Array purchases;
  for (const auto& purchase : books.purchases) purchases.push_back(encodePurchase(purchase));
  Array nonces(books.usedNonces.begin(), books.usedNonces.end());
  Dictionary document{{"nextTransactionNumber", books.nextTransactionNumber},
                      {"purchases", std::move(purchases)},
                      {"usedNonces", std::move(nonces)}};
  if (books.deviceIdentifier) document.set("deviceIdentifier", books.deviceIdentifier->uuidString());
  // The whole document is replaced each time; mode 0600 lets only the owner read or write it.
  ledgerFile(path()).write(document, 0600);
}

}  // namespace platform
