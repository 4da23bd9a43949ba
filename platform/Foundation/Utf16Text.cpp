/*
 * Checks and writes UTF-8. utf8SequenceLength decodes one multibyte sequence and rejects any
 * malformed one, isUtf8 walks a whole string with it, and appendUtf8 encodes one code point.
 */
#include "platform/Foundation/Utf16Text.h"

namespace platform {

size_t utf8SequenceLength(std::string_view text, size_t index) {
  const auto byte = static_cast<uint8_t>(text[index]);
  size_t length = 0;
  uint32_t codePoint = 0;
  // The lead byte's high bits give the length: 110xxxxx means two bytes, 1110xxxx three and
  // 11110xxx four. A lone continuation byte (10xxxxxx) or a byte of 0xF8 or more falls through to
  // 0.
  if ((byte & 0xE0) == 0xC0) {
    length = 2;
    codePoint = byte & 0x1F;
  } else if ((byte & 0xF0) == 0xE0) {
    length = 3;
    codePoint = byte & 0x0F;
  } else if ((byte & 0xF8) == 0xF0) {
    length = 4;
    codePoint = byte & 0x07;
  } else {
    return 0;
  }
  if (index + length > text.size()) return 0;
  for (size_t offset = 1; offset < length; ++offset) {
    const auto continuation = static_cast<uint8_t>(text[index + offset]);
    // Each continuation byte must be 10xxxxxx and adds six bits below those already gathered.
    if ((continuation & 0xC0) != 0x80) return 0;
    codePoint = (codePoint << 6) | (continuation & 0x3F);
  }
  // This rejects overlong forms: C0 80 decodes to 0, which is below the 0x80 that two bytes need,
  // so it gives 0.
  const uint32_t smallest = length == 2 ? 0x80 : length == 3 ? 0x800 : 0x10000;
  if (codePoint < smallest || codePoint > 0x10FFFF || (codePoint >= 0xD800 && codePoint <= 0xDFFF)) return 0;
  return length;
}

bool isUtf8(std::string_view text) {
  size_t index = 0;
  while (index < text.size()) {
    if (static_cast<uint8_t>(text[index]) < 0x80) {
      ++index;
      continue;
    }
    const size_t length = utf8SequenceLength(text, index);
    if (length == 0) return false;
    index += length;
  }
  return true;
}

// For example, U+20AC needs three bytes: 0xE0|2, 0x80|0x02 and 0x80|0x2C, which give E2 82 AC.
void appendUtf8(std::string& text, uint32_t code) {
  if (code < 0x80) {
    text.push_back(static_cast<char>(code));
  } else if (code < 0x800) {
    text.push_back(static_cast<char>(0xC0 | (code >> 6)));
    text.push_back(static_cast<char>(0x80 | (code & 0x3F)));
  } else if (code < 0x10000) {
    text.push_back(static_cast<char>(0xE0 | (code >> 12)));
    text.push_back(static_cast<char>(0x80 | ((code >> 6) & 0x3F)));
    text.push_back(static_cast<char>(0x80 | (code & 0x3F)));
  } else {
    text.push_back(static_cast<char>(0xF0 | (code >> 18)));
    text.push_back(static_cast<char>(0x80 | ((code >> 12) & 0x3F)));
    text.push_back(static_cast<char>(0x80 | ((code >> 6) & 0x3F)));
    text.push_back(static_cast<char>(0x80 | (code & 0x3F)));
  }
}

}  // namespace platform
