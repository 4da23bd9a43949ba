/*
 * Encodes and decodes the tag-and-length-prefixed wire form, and adds or checks an HMAC as the
 * last field. encodeSigned and isAuthentic both compute the HMAC over the encoding of the unsigned
 * fields under the same tag. A message therefore verifies only when the tag, the field order and
 * every byte match.
 */
#include "platform/AVFoundation/KeySystem/KeySystemMessage.h"

#include <algorithm>

#include "platform/AVFoundation/KeySystem/KeySystemCrypto.h"

namespace platform {

Data KeySystemMessage::encode(std::string_view tag, const std::vector<Data>& fields) {
  std::vector<uint8_t> out(tag.begin(), tag.end());
  for (const Data& field : fields) {
    // The size is cast to 32 bits and written most significant byte first: a 300-byte field gets
    // the prefix 00 00 01 2C.
    uint32_t length = static_cast<uint32_t>(field.size());
    for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<uint8_t>(length >> shift));
    out.insert(out.end(), field.bytes().begin(), field.bytes().end());
  }
  return Data(std::move(out));
}

std::optional<std::vector<Data>> KeySystemMessage::decode(std::string_view tag, const Data& message,
                                                          size_t fieldCount) {
  const std::vector<uint8_t>& bytes = message.bytes();
  // The tag carries no length of its own. A message holding only the tag decodes to zero fields.
  if (bytes.size() < tag.size() || !std::equal(tag.begin(), tag.end(), bytes.begin())) return std::nullopt;
  size_t offset = tag.size();
  std::vector<Data> fields;
  while (offset < bytes.size()) {
    // Fewer than four bytes left for a length prefix means a truncated message.
    if (bytes.size() - offset < 4) return std::nullopt;
    uint32_t length = 0;
    for (int i = 0; i < 4; ++i) length = (length << 8) | bytes[offset + i];
    offset += 4;
    // Compared against the bytes remaining rather than offset + length, so the check cannot wrap.
    if (bytes.size() - offset < length) return std::nullopt;
    fields.emplace_back(std::vector<uint8_t>(bytes.begin() + offset, bytes.begin() + offset + length));
    offset += length;
  }
  // The count is checked only after all bytes are consumed, so extra trailing fields invalidate
  // the message instead of being ignored.
  if (fields.size() != fieldCount) return std::nullopt;
  return fields;
}

Data KeySystemMessage::encodeSigned(std::string_view tag, std::vector<Data> fields, std::string_view key) {
  // The HMAC covers the tag and all fields before it in encoded form, then becomes the last field,
  // and the whole message is encoded again.
  fields.push_back(KeySystemCrypto::hmacSha256(key, encode(tag, fields)));
  return encode(tag, fields);
}

bool KeySystemMessage::isAuthentic(std::string_view tag, const std::vector<Data>& fields, std::string_view key) {
  if (fields.empty()) return false;
  // Drops the last field, re-encodes the rest under the same tag, and compares the recomputed HMAC
  // in constant time.
  std::vector<Data> body(fields.begin(), fields.end() - 1);
  return KeySystemCrypto::equalInConstantTime(KeySystemCrypto::hmacSha256(key, encode(tag, body)), fields.back());
}

}  // namespace platform
