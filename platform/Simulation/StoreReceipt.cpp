/*
 * Builds the unsigned receipt payload as DER bytes by hand. element writes any tag, length and
 * content, and integer, text, set and attribute build on it. inAppReceipt turns one StorePurchase
 * into a SET of attributes, and contents joins the receipt's own attributes and one wrapped in-app
 * receipt per purchase into the outer SET. Nothing is kept between calls, and each call makes a
 * new opaque value, so two receipts over the same purchases differ in their opaque value and hash.
 */
#include "platform/Simulation/StoreReceipt.h"

#include <algorithm>
#include <cstdint>
#include <string>

#include "platform/Foundation/Bundle.h"
#include "platform/Foundation/DictionaryFields.h"
#include "platform/Foundation/ISO8601DateFormatter.h"
#include "platform/Simulation/StoreCrypto.h"

namespace platform {
namespace {

using Bytes = std::vector<uint8_t>;

// Attribute types of the public receipt layout.
enum ReceiptField : int64_t {
  kBundleIdentifier = 2,
  kAppVersion = 3,
  kOpaqueValue = 4,
  kSHA1Hash = 5,
  kCreationDate = 12,
  kInAppPurchaseReceipt = 17,
  kQuantity = 1701,
  kProductIdentifier = 1702,
  kTransactionIdentifier = 1703,
  kPurchaseDate = 1704,
  kOriginalTransactionIdentifier = 1705,
  kOriginalPurchaseDate = 1706,
  kSubscriptionExpirationDate = 1708,
  kWebOrderLineItemIdentifier = 1711,
  kCancellationDate = 1712,
};
constexpr int64_t kAttributeVersion = 1;

enum DerTag : uint8_t {
  kInteger = 0x02,
  kOctetString = 0x04,
  kUTF8String = 0x0C,
  kIA5String = 0x16,
  kSequence = 0x30,
  kSet = 0x31,
};

// Content under 128 bytes takes one length byte. Longer content takes 0x80 plus the count of
// length bytes, then the length big-endian with no leading zero. For 200 bytes the header after
// the tag is 0x81 0xC8; for 300 it is 0x82 0x01 0x2C.
Bytes element(DerTag tag, const Bytes& content) {
  Bytes encoded{tag};
  size_t length = content.size();
  if (length < 0x80) {
    encoded.push_back(static_cast<uint8_t>(length));
  } else {
    Bytes lengthBytes;
    for (; length > 0; length >>= 8) lengthBytes.insert(lengthBytes.begin(), static_cast<uint8_t>(length & 0xFF));
    encoded.push_back(static_cast<uint8_t>(0x80 | lengthBytes.size()));
    encoded.insert(encoded.end(), lengthBytes.begin(), lengthBytes.end());
  }
  encoded.insert(encoded.end(), content.begin(), content.end());
  return encoded;
}

// Two's complement, in as few bytes as keep the sign.
Bytes integer(int64_t value) {
  Bytes content;
  for (int shift = 56; shift >= 0; shift -= 8) content.push_back(static_cast<uint8_t>(value >> shift));
  // A leading byte is dropped only while the next byte's top bit still carries the same sign: 128
  // keeps 00 80, 1 shrinks to 01 and -1 to FF.
  auto redundant = [&] {
    return content.size() > 1 && ((content[0] == 0x00 && !(content[1] & 0x80)) || (content[0] == 0xFF && (content[1] & 0x80)));
  };
  while (redundant()) content.erase(content.begin());
  return element(kInteger, content);
}

Bytes text(DerTag tag, const std::string& value) { return element(tag, Bytes(value.begin(), value.end())); }

// A SET OF in DER order: its elements sorted by their encodings.
Bytes set(std::vector<Bytes> elements) {
  // Byte vectors compare lexicographically, so the output does not depend on the order the
  // attributes were listed in.
  std::sort(elements.begin(), elements.end());
  Bytes content;
  for (const auto& each : elements) content.insert(content.end(), each.begin(), each.end());
  return element(kSet, content);
}

Bytes attribute(ReceiptField type, const Bytes& value) {
  Bytes content = integer(type);
  Bytes version = integer(kAttributeVersion);
  // The value is already a whole DER element, so the OCTET STRING wraps its encoded bytes, not the
  // raw text.
  Bytes wrapped = element(kOctetString, value);
  content.insert(content.end(), version.begin(), version.end());
  content.insert(content.end(), wrapped.begin(), wrapped.end());
  return element(kSequence, content);
}

Bytes inAppReceipt(const StorePurchase& purchase, const ISO8601DateFormatter& formatter) {
  auto date = [&](const Date& value) { return text(kIA5String, formatter.stringFromDate(value)); };
  std::vector<Bytes> attributes{
      attribute(kQuantity, integer(purchase.quantity)),
      attribute(kProductIdentifier, text(kUTF8String, purchase.productIdentifier)),
      attribute(kTransactionIdentifier, text(kUTF8String, purchase.transactionIdentifier)),
      attribute(kOriginalTransactionIdentifier, text(kUTF8String, purchase.originalTransactionIdentifier)),
      attribute(kPurchaseDate, date(purchase.purchaseDate)),
      attribute(kOriginalPurchaseDate, date(purchase.originalPurchaseDate)),
  };
  // Optional fields are added only when set, so a purchase with none of them set has just six
  // attributes.
  if (purchase.expirationDate) attributes.push_back(attribute(kSubscriptionExpirationDate, date(*purchase.expirationDate)));
  if (purchase.webOrderLineItemIdentifier) {
    attributes.push_back(attribute(kWebOrderLineItemIdentifier, integer(*purchase.webOrderLineItemIdentifier)));
  }
  if (purchase.cancellationDate) attributes.push_back(attribute(kCancellationDate, date(*purchase.cancellationDate)));
  return set(std::move(attributes));
}

}  // namespace

Data StoreReceipt::contents(const std::vector<StorePurchase>& purchases, Date creationDate, const UUID& deviceIdentifier) {
  ISO8601DateFormatter formatter;
  auto bundle = Bundle::main();
  // A missing CFBundleIdentifier gives an empty UTF8String, not a missing attribute. The encoded
  // element, tag and length included, is both the attribute's value and the last part of the hash
  // input.
  Bytes bundleIdentifier = text(kUTF8String, stringField(bundle->infoDictionary(), "CFBundleIdentifier").value_or(""));
  const UUID opaqueValue;  // random bytes
  const auto& opaque = opaqueValue.bytes();
  Bytes hashed(deviceIdentifier.bytes().begin(), deviceIdentifier.bytes().end());
  hashed.insert(hashed.end(), opaque.begin(), opaque.end());
  hashed.insert(hashed.end(), bundleIdentifier.begin(), bundleIdentifier.end());

  std::vector<Bytes> attributes{
      attribute(kBundleIdentifier, bundleIdentifier),
      attribute(kAppVersion, text(kUTF8String, stringField(bundle->infoDictionary(), "CFBundleVersion").value_or(""))),
      attribute(kOpaqueValue, Bytes(opaque.begin(), opaque.end())),
      attribute(kSHA1Hash, StoreCrypto::sha1(Data(hashed)).bytes()),
      attribute(kCreationDate, text(kIA5String, formatter.stringFromDate(creationDate))),
  };
  // Each purchase becomes its own attribute 17; the outer set then sorts them among the rest by
  // their bytes.
  for (const auto& purchase : purchases) attributes.push_back(attribute(kInAppPurchaseReceipt, inAppReceipt(purchase, formatter)));
  return Data(set(std::move(attributes)));
}

}  // namespace platform
