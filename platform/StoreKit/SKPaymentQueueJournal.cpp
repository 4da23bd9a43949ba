/*
 * Stores the payment queue's unfinished transactions as a JSON array, one dictionary per
 * transaction, in the file the journal wraps. encodeTransaction and decodeTransaction mirror each
 * other field for field, with dates as seconds since 1970 and the state as its enum number. read
 * is all or nothing: a file that is not an array, or one with any entry that fails to decode, is
 * set aside and the queue starts empty. write replaces the whole file.
 */
#include "platform/StoreKit/SKPaymentQueueJournal.h"

#include <optional>

namespace platform {
namespace {

Value dateValue(const Date& date) { return date.timeIntervalSince1970(); }

// Null when the key is absent or holds something other than a string, so a wrong type counts the
// same as a missing key.
const std::string* journalStringAt(const Value& entry, const char* key) {
  const Value* value = entry.find(key);
  return value && value->isString() ? &value->asString() : nullptr;
}

std::optional<double> journalNumberAt(const Value& entry, const char* key) {
  const Value* value = entry.find(key);
  if (!value || !value->isNumber()) return std::nullopt;
  return value->asDouble();
}

std::optional<Date> dateAt(const Value& entry, const char* key) {
  auto seconds = journalNumberAt(entry, key);
  if (!seconds) return std::nullopt;
  return Date::fromTimeIntervalSince1970(*seconds);
}

Value encodeDiscount(const SKPaymentDiscount& discount) {
  // The nonce is kept as its UUID string and read back with UUID::fromString.
  return Dictionary{{"identifier", discount.identifier},
                    {"keyIdentifier", discount.keyIdentifier},
                    {"nonce", discount.nonce.uuidString()},
                    {"signature", discount.signature},
                    {"timestamp", discount.timestamp}};
}

std::optional<SKPaymentDiscount> decodeDiscount(const Value& entry) {
  const auto* identifier = journalStringAt(entry, "identifier");
  const auto* keyIdentifier = journalStringAt(entry, "keyIdentifier");
  const auto* nonceText = journalStringAt(entry, "nonce");
  const auto* signature = journalStringAt(entry, "signature");
  auto timestamp = journalNumberAt(entry, "timestamp");
  if (!identifier || !keyIdentifier || !nonceText || !signature || !timestamp) return std::nullopt;
  auto nonce = UUID::fromString(*nonceText);
  if (!nonce) return std::nullopt;
  return SKPaymentDiscount{*identifier, *keyIdentifier, *nonce, *signature, *timestamp};
}

Value encodeTransaction(const SKPaymentTransaction& transaction) {
  Dictionary entry{{"queueIdentifier", transaction.queueIdentifier},
                   {"state", static_cast<int>(transaction.transactionState)},
                   {"productIdentifier", transaction.payment.productIdentifier},
                   {"quantity", transaction.payment.quantity}};
  // Optional fields are written only when set, and decodeTransaction leaves them unset when they
  // are absent.
  if (transaction.payment.applicationUsername) entry.set("applicationUsername", *transaction.payment.applicationUsername);
  if (transaction.payment.paymentDiscount) entry.set("discount", encodeDiscount(*transaction.payment.paymentDiscount));
  if (transaction.transactionIdentifier) entry.set("transactionIdentifier", *transaction.transactionIdentifier);
  if (transaction.transactionDate) entry.set("transactionDate", dateValue(*transaction.transactionDate));
  if (transaction.error) {
    // Only the domain, code and localized description survive; any other userInfo is not written.
    entry.set("error", Dictionary{{"domain", transaction.error->domain()},
                                  {"code", transaction.error->code()},
                                  {"description", transaction.error->localizedDescription()}});
  }
  if (const auto& original = transaction.originalTransaction) {
    // Only the original's identifier and date are written; decodeTransaction rebuilds the rest.
    Dictionary originalEntry;
    if (original->transactionIdentifier) originalEntry.set("transactionIdentifier", *original->transactionIdentifier);
    if (original->transactionDate) originalEntry.set("transactionDate", dateValue(*original->transactionDate));
    entry.set("original", std::move(originalEntry));
  }
  return entry;
}

std::optional<SKPaymentTransaction> decodeTransaction(const Value& entry) {
  const auto* queueIdentifier = journalStringAt(entry, "queueIdentifier");
  const auto* productIdentifier = journalStringAt(entry, "productIdentifier");
  auto state = journalNumberAt(entry, "state");
  auto quantity = journalNumberAt(entry, "quantity");
  // The four required keys must be present with the right type, or the entry is malformed.
  if (!queueIdentifier || !productIdentifier || !state || !quantity) return std::nullopt;
  // Accepts numbers from 0 up to deferred's value. The cast below truncates a fractional value, so
  // 1.5 becomes 1.
  if (*state < 0 || *state > static_cast<int>(SKPaymentTransactionState::deferred)) return std::nullopt;

  SKPaymentTransaction transaction;
  transaction.queueIdentifier = *queueIdentifier;
  transaction.transactionState = static_cast<SKPaymentTransactionState>(static_cast<int>(*state));
  transaction.payment.productIdentifier = *productIdentifier;
  transaction.payment.quantity = static_cast<int>(*quantity);
  if (const auto* username = journalStringAt(entry, "applicationUsername")) transaction.payment.applicationUsername = *username;
  // A discount key that is present but fails to decode makes the whole entry malformed, rather
  // than dropping only the discount.
  if (const Value* discount = entry.find("discount")) {
    transaction.payment.paymentDiscount = decodeDiscount(*discount);
    if (!transaction.payment.paymentDiscount) return std::nullopt;
  }
  if (const auto* identifier = journalStringAt(entry, "transactionIdentifier")) transaction.transactionIdentifier = *identifier;
  // A missing or non-numeric date leaves it unset.
  transaction.transactionDate = dateAt(entry, "transactionDate");
  if (const Value* error = entry.find("error")) {
    const auto* domain = journalStringAt(*error, "domain");
    auto code = journalNumberAt(*error, "code");
    // An error needs a domain and a numeric code. The description is optional and goes back under
    // kNSLocalizedDescriptionKey.
    if (!domain || !code) return std::nullopt;
    Dictionary userInfo;
    if (const auto* description = journalStringAt(*error, "description")) userInfo.set(kNSLocalizedDescriptionKey, *description);
    transaction.error = Error::make(*domain, static_cast<int64_t>(*code), std::move(userInfo));
  }
  if (const Value* original = entry.find("original")) {
    auto originalTransaction = std::make_shared<SKPaymentTransaction>();
    // The original is not stored in full: it takes this transaction's payment and the purchased
    // state, plus whatever identifier and date were saved.
    originalTransaction->payment = transaction.payment;
    originalTransaction->transactionState = SKPaymentTransactionState::purchased;
    if (const auto* identifier = journalStringAt(*original, "transactionIdentifier")) {
      originalTransaction->transactionIdentifier = *identifier;
    }
    originalTransaction->transactionDate = dateAt(*original, "transactionDate");
    transaction.originalTransaction = std::move(originalTransaction);
  }
  return transaction;
}

}  // namespace

std::vector<SKPaymentTransaction> SKPaymentQueueJournal::read() const {
  auto document = file_.read();
  // No document gives an empty queue without setting anything aside.
  if (!document) return {};
  if (!document->isArray()) {
    file_.setAside("it is not a JSON array");
    return {};
  }
  std::vector<SKPaymentTransaction> transactions;
  for (const Value& entry : document->asArray()) {
    auto transaction = decodeTransaction(entry);
    if (!transaction) {
      file_.setAside("an entry is malformed");
      // One bad entry also discards the entries already decoded, so the queue never starts from a
      // partial journal.
      return {};
    }
    transactions.push_back(std::move(*transaction));
  }
  return transactions;
}

ErrorPtr SKPaymentQueueJournal::write(const std::vector<SKPaymentTransaction>& transactions) const {
  Array entries;
  for (const auto& transaction : transactions) entries.push_back(encodeTransaction(transaction));
  // Mode 0600 makes the file readable and writable by its owner only. The file layer's error is
  // returned to the caller.
  return file_.write(Value(std::move(entries)), 0600);
}

}  // namespace platform
