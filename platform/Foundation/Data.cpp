/*
 * Base64 coding for Data over the standard alphabet. A 256-entry table built at compile time maps
 * each alphabet character to its 6-bit value and everything else, '=' included, to -1. Both
 * decoders go through one strict routine; the lenient one first drops the characters it does not
 * know.
 */
#include "platform/Foundation/Data.h"

#include <array>

namespace platform {
namespace {

constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

constexpr std::array<int8_t, 256> makeDecodeTable() {
  std::array<int8_t, 256> table{};
  for (auto& entry : table) entry = -1;
  for (int i = 0; i < 64; ++i) table[static_cast<uint8_t>(kAlphabet[i])] = static_cast<int8_t>(i);
  return table;
}
constexpr auto kDecodeTable = makeDecodeTable();

// Decodes a run of alphabet characters followed by at most two '=' (total length a multiple of 4).
std::optional<Data> decodeCanonical(std::string_view text) {
  if (text.size() % 4 != 0) return std::nullopt;
  size_t padding = 0;
  while (padding < 2 && padding < text.size() && text[text.size() - 1 - padding] == '=') ++padding;
  std::vector<uint8_t> out;
  out.reserve(text.size() / 4 * 3);
  uint32_t accumulator = 0;
  int bits = 0;
  // For example, TWE= leaves 2 bits from E (value 4), which are 00, and yields 'M','a'; TWF=
  // leaves 01 and is refused.
  for (size_t i = 0; i < text.size() - padding; ++i) {
    int8_t sextet = kDecodeTable[static_cast<uint8_t>(text[i])];
    if (sextet < 0) return std::nullopt;
    accumulator = (accumulator << 6) | static_cast<uint32_t>(sextet);
    bits += 6;
    // A byte is taken each time 8 bits are pending. Only the low bits + 8 bits are ever read, so
    // bits shifted out of the 32-bit accumulator do not matter.
    if (bits >= 8) {
      bits -= 8;
      out.push_back(static_cast<uint8_t>((accumulator >> bits) & 0xFF));
    }
  }
  // Leftover bits must be zero, or the text was not made by an encoder.
  if ((accumulator & ((1u << bits) - 1)) != 0) return std::nullopt;
  return Data(std::move(out));
}

}  // namespace

Data Data::fromString(std::string_view text) { return Data(std::vector<uint8_t>(text.begin(), text.end())); }

std::optional<Data> Data::fromBase64(std::string_view text) { return decodeCanonical(text); }

std::optional<Data> Data::fromBase64IgnoringUnknown(std::string_view text) {
  std::string kept;
  kept.reserve(text.size());
  for (char c : text) {
    // '=' is kept wherever it appears, so an '=' in the middle still fails the strict decode;
    // whitespace and line breaks are dropped.
    if (kDecodeTable[static_cast<uint8_t>(c)] >= 0 || c == '=') kept.push_back(c);
  }
  return decodeCanonical(kept);
}

std::string Data::base64EncodedString() const {
  std::string out;
  out.reserve((bytes_.size() + 2) / 3 * 4);
  size_t i = 0;
  for (; i + 2 < bytes_.size(); i += 3) {
    uint32_t triple = (bytes_[i] << 16) | (bytes_[i + 1] << 8) | bytes_[i + 2];
    out.push_back(kAlphabet[(triple >> 18) & 63]);
    out.push_back(kAlphabet[(triple >> 12) & 63]);
    out.push_back(kAlphabet[(triple >> 6) & 63]);
    out.push_back(kAlphabet[triple & 63]);
  }
  size_t rest = bytes_.size() - i;
  // One or two leftover bytes still make four characters: 'M','a' (0x4D6100) gives TWE=, and a
  // single byte gets two '='.
  if (rest > 0) {
    uint32_t triple = bytes_[i] << 16;
    if (rest == 2) triple |= bytes_[i + 1] << 8;
    out.push_back(kAlphabet[(triple >> 18) & 63]);
    out.push_back(kAlphabet[(triple >> 12) & 63]);
    out.push_back(rest == 2 ? kAlphabet[(triple >> 6) & 63] : '=');
    out.push_back('=');
  }
  return out;
}

}  // namespace platform
