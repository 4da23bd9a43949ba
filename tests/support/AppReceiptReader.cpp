/*
 * Decodes a signed app receipt into a Value. readAppReceipt opens the container against the given
 * certificate, then decodeAttributes splits the content's DER SET into (type, octets) pairs
 * through attributesOf and turns each known type into a named field through decodeField. The
 * in_app attribute recurses with the in-app table, so each purchase becomes a nested dictionary in
 * one array. Any decoding failure at any depth yields a null Value, while unknown attribute types
 * are skipped.
 */
#include "tests/support/AppReceiptReader.h"

#include <openssl/asn1.h>

#include <map>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include "platform/Simulation/StoreCrypto.h"

namespace test_support {
namespace {

using platform::Array;
using platform::Data;
using platform::Dictionary;
using platform::Value;
using Bytes = std::vector<uint8_t>;

// How a field's octets are read: utf8 and date as one DER string, integer as one DER INTEGER,
// bytes raw, inAppSet as a nested attribute SET.
enum class Kind { utf8, date, integer, bytes, inAppSet };

struct Field {
  const char* name;
  Kind kind;
};

// Top-level attribute type numbers mapped to output names; decodeAttributes skips any type absent
// here.
const std::map<int64_t, Field>& receiptFields() {
  static const std::map<int64_t, Field> fields{
      {2, {"bundle_id", Kind::utf8}},           {3, {"application_version", Kind::utf8}},
      {4, {"opaque_value", Kind::bytes}},       {5, {"sha1_hash", Kind::bytes}},
      {12, {"receipt_creation_date", Kind::date}}, {17, {"in_app", Kind::inAppSet}},
  };
  return fields;
}

const std::map<int64_t, Field>& inAppFields() {
  static const std::map<int64_t, Field> fields{
      {1701, {"quantity", Kind::integer}},
      {1702, {"product_id", Kind::utf8}},
      {1703, {"transaction_id", Kind::utf8}},
      {1704, {"purchase_date", Kind::date}},
      {1705, {"original_transaction_id", Kind::utf8}},
      {1706, {"original_purchase_date", Kind::date}},
      {1708, {"expires_date", Kind::date}},
      {1711, {"web_order_line_item_id", Kind::integer}},
      {1712, {"cancellation_date", Kind::date}},
  };
  return fields;
}

// Deleters that free OpenSSL objects on every early return; the stack deleter also frees each
// element.
struct StackFree {
  void operator()(ASN1_SEQUENCE_ANY* stack) const { sk_ASN1_TYPE_pop_free(stack, ASN1_TYPE_free); }
};
using TypeStack = std::unique_ptr<ASN1_SEQUENCE_ANY, StackFree>;
struct TypeFree {
  void operator()(ASN1_TYPE* type) const { ASN1_TYPE_free(type); }
};
using TypePtr = std::unique_ptr<ASN1_TYPE, TypeFree>;

Bytes stringBytes(const ASN1_STRING* string) {
  const unsigned char* data = ASN1_STRING_get0_data(string);
  return Bytes(data, data + ASN1_STRING_length(string));
}

// The (type, value octets) pairs of a SET of receipt attributes, in the order they are encoded.
std::optional<std::vector<std::pair<int64_t, Bytes>>> attributesOf(const Bytes& encoded) {
  const unsigned char* in = encoded.data();
  // The parse must consume every byte; trailing data after the SET makes the whole receipt
  // invalid.
  TypeStack set(d2i_ASN1_SET_ANY(nullptr, &in, static_cast<long>(encoded.size())));
  if (!set || in != encoded.data() + encoded.size()) return std::nullopt;
  std::vector<std::pair<int64_t, Bytes>> attributes;
  for (int index = 0; index < sk_ASN1_TYPE_num(set.get()); ++index) {
    const ASN1_TYPE* each = sk_ASN1_TYPE_value(set.get(), index);
    if (each->type != V_ASN1_SEQUENCE) return std::nullopt;
    // A SEQUENCE element keeps its full encoding, tag included, so it is parsed again as a
    // SEQUENCE that must hold exactly three items: type, version and value.
    Bytes sequence = stringBytes(each->value.sequence);
    const unsigned char* at = sequence.data();
    TypeStack parts(d2i_ASN1_SEQUENCE_ANY(nullptr, &at, static_cast<long>(sequence.size())));
    if (!parts || sk_ASN1_TYPE_num(parts.get()) != 3) return std::nullopt;
    const ASN1_TYPE* type = sk_ASN1_TYPE_value(parts.get(), 0);
    const ASN1_TYPE* version = sk_ASN1_TYPE_value(parts.get(), 1);
    const ASN1_TYPE* value = sk_ASN1_TYPE_value(parts.get(), 2);
    int64_t number = 0;
    // The version must be an INTEGER but its value is not checked; the type must fit in int64,
    // which ASN1_INTEGER_get_int64 reports by returning 1.
    if (type->type != V_ASN1_INTEGER || version->type != V_ASN1_INTEGER || value->type != V_ASN1_OCTET_STRING ||
        ASN1_INTEGER_get_int64(&number, type->value.integer) != 1) {
      return std::nullopt;
    }
    attributes.emplace_back(number, stringBytes(value->value.octet_string));
  }
  return attributes;
}

// Declared ahead because decodeField recurses into it for the in_app attribute.
std::optional<Value> decodeAttributes(const Bytes& encoded, const std::map<int64_t, Field>& fields);

// One DER value that must fill the octets whole.
TypePtr singleValue(const Bytes& octets) {
  const unsigned char* in = octets.data();
  TypePtr value(d2i_ASN1_TYPE(nullptr, &in, static_cast<long>(octets.size())));
  if (!value || in != octets.data() + octets.size()) return nullptr;
  return value;
}

std::optional<Value> decodeField(Kind kind, const Bytes& octets) {
  // Bytes fields are never parsed as DER; their raw octets come back as base64 text.
  if (kind == Kind::bytes) return Value(Data(octets).base64EncodedString());
  if (kind == Kind::inAppSet) return decodeAttributes(octets, inAppFields());
  TypePtr value = singleValue(octets);
  if (!value) return std::nullopt;
  if (kind == Kind::integer) {
    int64_t number = 0;
    if (value->type != V_ASN1_INTEGER || ASN1_INTEGER_get_int64(&number, value->value.integer) != 1) return std::nullopt;
    return Value(number);
  }
  // Date fields must be an IA5String and are returned as their text, not parsed into a date.
  int expected = kind == Kind::utf8 ? V_ASN1_UTF8STRING : V_ASN1_IA5STRING;
  if (value->type != expected) return std::nullopt;
  Bytes text = stringBytes(value->value.asn1_string);
  return Value(std::string(text.begin(), text.end()));
}

std::optional<Value> decodeAttributes(const Bytes& encoded, const std::map<int64_t, Field>& fields) {
  auto attributes = attributesOf(encoded);
  if (!attributes) return std::nullopt;
  Dictionary decoded;
  Array inApp;
  // Attributes are visited in encoded order, so a repeated field keeps its last value while every
  // in_app entry is kept in order.
  for (const auto& [type, octets] : *attributes) {
    auto field = fields.find(type);
    if (field == fields.end()) continue;  // reserved attributes are ignored, as readers must
    auto value = decodeField(field->second.kind, octets);
    if (!value) return std::nullopt;
    if (field->second.kind == Kind::inAppSet) {
      inApp.push_back(std::move(*value));
    } else {
      decoded.set(field->second.name, std::move(*value));
    }
  }
  // Set only when non-empty; readAppReceipt adds the empty array at the top level.
  if (!inApp.empty()) decoded.set("in_app", std::move(inApp));
  return Value(std::move(decoded));
}

}  // namespace

Value readAppReceipt(const Data& container, const std::string& trustedCertificatePEM) {
  auto content = platform::StoreCrypto::openSignedContainer(container, trustedCertificatePEM);
  if (!content) return Value();
  auto receipt = decodeAttributes(content->bytes(), receiptFields());
  if (!receipt) return Value();
  // The top level always carries in_app, as an empty array when the receipt has no purchases.
  if (!receipt->find("in_app")) receipt->asDictionary().set("in_app", Array());
  return *receipt;
}

}  // namespace test_support
