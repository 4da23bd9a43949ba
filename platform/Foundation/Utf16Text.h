#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace platform {

// The length of the UTF-8 sequence at text[index] (a lead byte of 0x80 or more), or 0 when it is not
// a valid one: truncated, overlong, a surrogate or beyond U+10FFFF.
size_t utf8SequenceLength(std::string_view text, size_t index);
// Whether text is well-formed UTF-8: no overlong forms, surrogates or code points past U+10FFFF.
bool isUtf8(std::string_view text);

// Appends the UTF-8 bytes of one code point.
void appendUtf8(std::string& text, uint32_t code);

// The UTF-8 of count UTF-16 units, unitAt(i) giving the i-th; a surrogate without its other half
// becomes U+FFFD.
template <typename UnitAt>
std::string utf8OfUtf16(size_t count, UnitAt unitAt) {
  constexpr uint32_t kReplacement = 0xFFFD;
  std::string text;
  text.reserve(count);
  for (size_t i = 0; i < count; ++i) {
    auto unit = static_cast<uint32_t>(unitAt(i));
    if (unit >= 0xD800 && unit <= 0xDBFF && i + 1 < count) {
      auto next = static_cast<uint32_t>(unitAt(i + 1));
      if (next >= 0xDC00 && next <= 0xDFFF) {
        appendUtf8(text, 0x10000 + ((unit - 0xD800) << 10) + (next - 0xDC00));
        ++i;
        continue;
      }
    }
    appendUtf8(text, unit >= 0xD800 && unit <= 0xDFFF ? kReplacement : unit);
  }
  return text;
}

}  // namespace platform
